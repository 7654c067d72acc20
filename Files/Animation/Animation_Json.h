// The skeleton runtime's JSON reader: skeleton data from the editor's skeleton text, its textured
// attachments made from an atlas's regions.
//
// The dialect read (all numbers may be whole or not; every name given must exist where it is used):
//   { "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 20, "x": 0, "y": 0,
//                  "rotation": 0, "scaleX": 1, "scaleY": 1 }, ... ]        parents come before children
//     "slots": [ { "name": "body", "bone": "root", "color": "RRGGBBAA", "attachment": "body" }, ... ]
//     "skins": { "default": { "body": { "body": { "type": "region", "x": 0, "y": 0, "rotation": 0,
//                  "scaleX": 1, "scaleY": 1, "width": 32, "height": 32, "path": "body", "color": ".." },
//                  ... } }, "other": { ... } }
//     "animations": { "walk": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0, "curve": .. } ],
//                  "translate": [ { "time": 0, "x": 0, "y": 0 } ], "scale": [ { "time": 0, "x": 1, "y": 1 } ] } },
//                  "slots": { "body": { "color": [ { "time": 0, "color": "ffffffff" } ],
//                  "attachment": [ { "time": 0, "name": "body" } ] } },
//                  "draworder": [ { "time": 0, "offsets": [ { "slot": "body", "offset": 1 } ] } ],
//                  "events": [..], "ffd": {..} } } }
// Attachment types: "region" (the default), "boundingbox" ("vertices": x, y pairs), "mesh" ("vertices",
// "uvs", "triangles", "hull"), "skinnedmesh" ("vertices": for each vertex its bone count n and n groups
// of bone index, x, y, weight; "uvs", "triangles", "hull"). A key's "curve" is "linear", "stepped" or
// [cx1, cy1, cx2, cy2]. Events and mesh deforms ("events", "ffd", "deform") are read past and ignored.
#pragma once

#include <cstddef>
#include <string>

struct Atlas;
struct AtlasAttachmentLoader;
struct SkeletonData;

struct SkeletonJson {
  AtlasAttachmentLoader* loader = nullptr;
  std::string error;  // why the last read failed
  float scale = 1;
};
SkeletonJson* SkeletonJson_Create(Atlas* atlas);
void SkeletonJson_Dispose(SkeletonJson* json);
// The skeleton data of text of that length (it need not end in a zero byte); null, with the reader's
// error set, when it cannot be read.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* json, const char* text, size_t length);
// The same for a file read through the read-file hook.
SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* json, const char* path);
