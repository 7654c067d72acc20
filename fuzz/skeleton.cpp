// Feeds arbitrary text to the skeleton runtime's readers: the input up to its first zero byte is an atlas
// text, the rest a skeleton text (an input without a zero byte is a skeleton read over a fixed atlas).
// Whatever reads is posed through every animation (each fading into the next), with its bounds and its
// events heard, as a drawn instance would be.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/Animation_Main.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The region names matter: the skeleton texts below attach "body" by name and give "hand" as the
// path of their meshes, so a rename here would leave those attachments without a region. "hand" is
// rotated and has an original size larger than its packed one, which brings in the rotation and
// trimming cases.
const char kAtlas[] =
    "page.png\nsize: 64, 64\nbody\n  xy: 0, 0\n  size: 16, 16\nhand\n  rotate: true\n  xy: 16, 0\n"
    "  size: 8, 4\n  orig: 10, 6\n  offset: 1, 1\n";

// The skinned mesh lists, for each vertex, a bone count and then bone, x, y and weight for each
// bone. Its 14 numbers are one vertex on one bone (1 + 4) and one on two bones (1 + 8), which
// matches the two uv pairs. The mesh "m" is not the slot's setup attachment, so only the
// attachment key at 0.5 brings it into use.
const char kSkeleton[] =
    R"({ "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "x": 4, "rotation": 30 } ],
  "slots": [ { "name": "body", "bone": "root", "attachment": "body" }, { "name": "box", "bone": "arm", "attachment": "box" } ],
  "skins": { "default": { "body": { "body": { "width": 16, "height": 16 },
                                    "m": { "type": "skinnedmesh", "path": "hand", "uvs": [0, 0, 1, 1],
                                           "vertices": [1, 0, 0, 0, 1, 2, 0, 1, 1, 0.5, 1, 2, 2, 0.5], "triangles": [0, 1, 0] } },
                         "box": { "box": { "type": "boundingbox", "vertices": [0, 0, 8, 0, 8, 8] } } } },
  "animations": { "a": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0, "curve": [0.2, 0, 0.8, 1] },
                                                         { "time": 1, "angle": 90 } ] } },
                         "slots": { "body": { "attachment": [ { "time": 0.5, "name": "m" } ] } },
                         "draworder": [ { "time": 0.2, "offsets": [ { "slot": "body", "offset": 1 } ] } ] } } })";

// IK constraints of one and two bones with their keys, bones that do not inherit, bone flips set up and
// keyed.
const char kIkSkeleton[] =
    R"({ "bones": [ { "name": "root" }, { "name": "upper", "parent": "root", "length": 10, "inheritScale": false },
  { "name": "lower", "parent": "upper", "x": 10, "length": 8, "inheritRotation": false, "flipX": true },
  { "name": "target", "parent": "root", "x": 12, "y": 6, "flipY": true }, { "name": "pointer", "parent": "root", "length": 4 } ],
  "ik": [ { "name": "reach", "bones": [ "upper", "lower" ], "target": "target", "mix": 0.75, "bendPositive": false },
          { "name": "point", "bones": [ "pointer" ], "target": "target" } ],
  "slots": [ { "name": "arm", "bone": "lower", "attachment": "body" } ],
  "skins": { "default": { "arm": { "body": { "width": 8, "height": 8 } } } },
  "animations": { "a": { "bones": { "target": { "translate": [ { "time": 0 }, { "time": 1, "x": -8, "y": 4, "curve": [0.1, 0.2, 0.9, 0.8] } ],
                                                "flipX": [ { "time": 0, "x": true }, { "time": 0.5, "x": false } ] },
                                    "upper": { "flipY": [ { "time": 0.25, "y": 1 } ] } },
                         "ik": { "reach": [ { "time": 0, "mix": 0, "curve": "stepped" }, { "time": 0.5, "mix": 1, "bendPositive": true } ],
                                 "point": [ { "time": 0, "mix": 0.5 } ] } } } })";

// Deforms of a mesh, a weighted mesh and a bounding box, and events with their values.
const char kDeformSkeleton[] =
    R"({ "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "x": 4 } ],
  "slots": [ { "name": "m", "bone": "root", "attachment": "mesh" }, { "name": "w", "bone": "arm", "attachment": "weighted" },
             { "name": "box", "bone": "arm", "attachment": "box" } ],
  "skins": { "default": {
    "m": { "mesh": { "type": "mesh", "path": "hand", "uvs": [0, 0, 1, 0, 0, 1], "vertices": [0, 0, 4, 0, 0, 4], "triangles": [0, 1, 2] } },
    "w": { "weighted": { "type": "skinnedmesh", "path": "hand", "uvs": [0, 0, 1, 1],
                         "vertices": [1, 0, 0, 0, 1, 2, 0, 1, 1, 0.5, 1, 2, 2, 0.5], "triangles": [0, 1, 0] } },
    "box": { "box": { "type": "boundingbox", "vertices": [0, 0, 8, 0, 8, 8] } } } },
  "events": { "step": { "int": 1, "float": 2.5, "string": "x" }, "land": {} },
  "animations": {
    "a": { "ffd": { "default": {
             "m": { "mesh": [ { "time": 0 }, { "time": 0.5, "offset": 2, "vertices": [1, 1], "curve": [0.25, 0, 0.75, 1] },
                              { "time": 1, "vertices": [0, 0, 2, 2, 0, 1] } ] },
             "w": { "weighted": [ { "time": 0, "vertices": [1, 1] }, { "time": 1, "offset": 4, "vertices": [2, 2], "curve": "stepped" } ] },
             "box": { "box": [ { "time": 0 }, { "time": 1, "offset": 1, "vertices": [3, 3, 3] } ] } } },
           "events": [ { "time": 0, "name": "step" }, { "time": 0.5, "name": "land", "int": 4, "string": "y" },
                       { "time": 0.5, "name": "step" }, { "time": 1, "name": "land" } ] },
    "b": { "slots": { "m": { "attachment": [ { "time": 0.3, "name": null } ] } },
           "ffd": { "default": { "m": { "mesh": [ { "time": 0, "vertices": [5] } ] } } } } } })";

// Copies by the string's length, so a zero byte inside the text survives; a plain char array is
// converted first and ends at its terminator.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Every event heard is read whole.
volatile size_t g_Heard = 0;
void Hear(AnimationState*, int32_t, int32_t kind, const Event* event) {
  // The event is touched only for this kind of callback. Adding to a volatile keeps the compiler
  // from dropping the reads, and the cast makes a negative intValue wrap instead of overflowing.
  if (kind == kAnimationEvent)
    g_Heard = g_Heard + event->data->name.size() + event->stringValue.size() + static_cast<size_t>(event->intValue);
}

// Has static lifetime because g_SkeletonPageImage keeps pointing at it between inputs.
SkeletonPageImage g_NoImage = {nullptr, 0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  // The separator is added as a char, since a zero byte at the end of a literal would be lost.
  // This is the one seed that takes the path with its own atlas.
  std::string withAtlas = std::string(kAtlas) + '\0' + kSkeleton;
  // The other seeds hold no zero byte, so they are read over kAtlas.
  fuzz::SeedEmptyCorpus(*argc, *argv,
                        {Bytes(withAtlas), Bytes(kSkeleton), Bytes("{ \"bones\": [ { } ] }"), Bytes(kIkSkeleton),
                         Bytes(kDeformSkeleton)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pages get no texture and no file is read: the embedded image is empty.
  g_SkeletonPageImage = &g_NoImage;
  const char* text = reinterpret_cast<const char*>(data);
  // Only the first zero byte splits the input; later ones stay in the skeleton text.
  const void* zero = std::memchr(data, 0, size);
  Atlas* atlas;
  const char* skeleton = text;
  size_t skeletonLength = size;
  if (zero != nullptr) {
    // For the five bytes "ab", zero, "{}" the atlas length is 2, and the skeleton starts at 3 with
    // length 5 - 2 - 1 = 2. A zero in the last place gives a skeleton length of 0, so the
    // subtraction can't wrap.
    size_t atlasLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
    atlas = Atlas_CreateFromText(text, atlasLength, "");
    skeleton = text + atlasLength + 1;
    skeletonLength = size - atlasLength - 1;
  } else {
    // The length leaves out the literal's terminating zero.
    atlas = Atlas_CreateFromText(kAtlas, sizeof kAtlas - 1, "");
  }
  if (atlas == nullptr) return 0;
  SkeletonJson* reader = SkeletonJson_Create(atlas);
  // The length is passed because the input has no terminator to stop at.
  SkeletonData* skeletonData = SkeletonJson_ReadSkeletonData(reader, skeleton, skeletonLength);
  if (skeletonData != nullptr) {
    Skeleton* posed = Skeleton_Create(skeletonData);
    AnimationStateData* mixes = AnimationStateData_Create(skeletonData);
    // With steps of 0.3, a fade of 0.5 is still partial after the first step and over by the
    // second, so both states get posed.
    mixes->defaultMix = 0.5f;
    AnimationState* state = AnimationState_Create(mixes);
    // Set before the first animation starts, so that events at time 0 are heard too.
    state->listener = Hear;
    SkeletonBounds* bounds = SkeletonBounds_Create();
    Bone_SetYDown(true);
    for (const auto& animation : skeletonData->animations) {
      // Reusing track 0 is what makes each animation fade from the one before. Looping matters as
      // well: four steps reach 1.2, so an animation of length 1 wraps round to 0.2 on the last
      // step.
      AnimationState_SetAnimation(state, 0, animation.get(), true);
      for (int32_t step = 0; step < 4; ++step) {
        // The order counts: time moves first, then the pose is applied, then world transforms are
        // computed from it, and the bounds are built from those transforms.
        AnimationState_Update(state, 0.3f);
        AnimationState_Apply(state, posed);
        Skeleton_UpdateWorldTransform(posed);
        SkeletonBounds_Update(bounds, posed, true);
        // The results of both queries are dropped; the calls are there to walk the polygons.
        SkeletonBounds_ContainsPoint(bounds, 1, 1);
        SkeletonBounds_IntersectsSegment(bounds, -5, -5, 5, 5);
      }
    }
    // Runs once, on the pose the last animation left, not after each step.
    for (const auto& slot : posed->slots) {
      std::vector<float> vertices(4096);
      const Attachment* a = slot->attachment;
      if (a == nullptr) continue;
      // Needs no size check: a region always gives four corners, 8 floats.
      if (a->type == kAttachmentRegion)
        RegionAttachment_ComputeWorldVertices(static_cast<const RegionAttachment*>(a), 0, 0, slot->bone,
                                              vertices.data());
      // A plain mesh writes as many floats as it has vertex numbers, so one too large for the
      // buffer is skipped.
      if (a->type == kAttachmentMesh && static_cast<const MeshAttachment*>(a)->vertices.size() <= vertices.size())
        MeshAttachment_ComputeWorldVertices(static_cast<const MeshAttachment*>(a), 0, 0, slot.get(), vertices.data());
      // The uv count is the measure here, because the weighted vertex data is longer than the
      // output: the mesh in kSkeleton has 14 numbers but writes only 4 floats.
      if (a->type == kAttachmentSkinnedMesh &&
          static_cast<const SkinnedMeshAttachment*>(a)->regionUVs.size() <= vertices.size())
        SkinnedMeshAttachment_ComputeWorldVertices(static_cast<const SkinnedMeshAttachment*>(a), 0, 0, slot.get(),
                                                   vertices.data());
    }
    // Released in reverse order of creation, since the state was made from the mixes, and the
    // mixes and the posed skeleton from skeletonData.
    SkeletonBounds_Dispose(bounds);
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(mixes);
    Skeleton_Dispose(posed);
  }
  // Outside the block because the reader and atlas exist even when the skeleton text was refused;
  // skeletonData is null in that case. The atlas goes last, as the attachments were built from its
  // regions.
  SkeletonData_Dispose(skeletonData);
  SkeletonJson_Dispose(reader);
  Atlas_Dispose(atlas);
  return 0;
}
