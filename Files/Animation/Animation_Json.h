// The skeleton runtime's JSON reader: skeleton data from the editor's skeleton text, its textured
// attachments made from an atlas's regions.
//
// The dialect read (all numbers may be whole or not; every name given must exist where it is used; true
// and false may also be written as numbers):
//   { "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 20, "x": 0, "y": 0,
//                  "rotation": 0, "scaleX": 1, "scaleY": 1, "inheritRotation": true, "inheritScale": true,
//                  "flipX": false, "flipY": false }, ... ]                   parents come before children
//     "ik": [ { "name": "leg", "bones": [ "thigh", "shin" ], "target": "foot", "mix": 1,
//               "bendPositive": true }, ... ]       one or two bones, the second below the first
//     "slots": [ { "name": "body", "bone": "root", "color": "RRGGBBAA", "attachment": "body" }, ... ]
//     "skins": { "default": { "body": { "body": { "type": "region", "x": 0, "y": 0, "rotation": 0,
//                  "scaleX": 1, "scaleY": 1, "width": 32, "height": 32, "path": "body", "color": ".." },
//                  ... } }, "other": { ... } }
//     "events": { "step": { "int": 0, "float": 0, "string": "" }, ... }
//     "animations": { "walk": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0, "curve": .. } ],
//                  "translate": [ { "time": 0, "x": 0, "y": 0 } ], "scale": [ { "time": 0, "x": 1, "y": 1 } ],
//                  "flipX": [ { "time": 0, "x": true } ], "flipY": [ { "time": 0, "y": true } ] } },
//                  "slots": { "body": { "color": [ { "time": 0, "color": "ffffffff" } ],
//                  "attachment": [ { "time": 0, "name": "body" } ] } },
//                  "ik": { "leg": [ { "time": 0, "mix": 1, "bendPositive": true, "curve": .. } ] },
//                  "ffd": { "default": { "body": { "mesh": [ { "time": 0, "offset": 0, "vertices": [ .. ],
//                  "curve": .. } ] } } },
//                  "draworder": [ { "time": 0, "offsets": [ { "slot": "body", "offset": 1 } ] } ],
//                  "events": [ { "time": 0, "name": "step", "int": 0, "float": 0, "string": "" } ] } } }
// Attachment types: "region" (the default), "boundingbox" ("vertices": x, y pairs), "mesh" ("vertices",
// "uvs", "triangles", "hull"), "skinnedmesh" ("vertices": for each vertex its bone count n and n groups
// of bone index, x, y, weight; "uvs", "triangles", "hull"). A key's "curve" is "linear", "stepped" or
// [cx1, cy1, cx2, cy2]. A deform ("ffd") key's "vertices" replace the attachment's values from "offset"
// on: added to a mesh's or a bounding box's own vertices, or offsets of a skinned mesh's weighted places
// (one x, y per bone weight); a key without them puts the vertices back. An event key's values stand in
// for the event's own. Other keys are read past.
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
