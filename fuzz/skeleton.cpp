// Feeds arbitrary text to the skeleton runtime's readers: the input up to its first zero byte is an atlas
// text, the rest a skeleton text (an input without a zero byte is a skeleton read over a fixed atlas).
// Whatever reads is posed through every animation, with its bounds, as a drawn instance would be.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/Animation_Main.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char kAtlas[] =
    "page.png\nsize: 64, 64\nbody\n  xy: 0, 0\n  size: 16, 16\nhand\n  rotate: true\n  xy: 16, 0\n"
    "  size: 8, 4\n  orig: 10, 6\n  offset: 1, 1\n";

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

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

SkeletonPageImage g_NoImage = {nullptr, 0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  std::string withAtlas = std::string(kAtlas) + '\0' + kSkeleton;
  fuzz::SeedEmptyCorpus(*argc, *argv, {Bytes(withAtlas), Bytes(kSkeleton), Bytes("{ \"bones\": [ { } ] }")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pages get no texture and no file is read: the embedded image is empty.
  g_SkeletonPageImage = &g_NoImage;
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  Atlas* atlas;
  const char* skeleton = text;
  size_t skeletonLength = size;
  if (zero != nullptr) {
    size_t atlasLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
    atlas = Atlas_CreateFromText(text, atlasLength, "");
    skeleton = text + atlasLength + 1;
    skeletonLength = size - atlasLength - 1;
  } else {
    atlas = Atlas_CreateFromText(kAtlas, sizeof kAtlas - 1, "");
  }
  if (atlas == nullptr) return 0;
  SkeletonJson* reader = SkeletonJson_Create(atlas);
  SkeletonData* skeletonData = SkeletonJson_ReadSkeletonData(reader, skeleton, skeletonLength);
  if (skeletonData != nullptr) {
    Skeleton* posed = Skeleton_Create(skeletonData);
    AnimationStateData* mixes = AnimationStateData_Create(skeletonData);
    AnimationState* state = AnimationState_Create(mixes);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    Bone_SetYDown(true);
    for (const auto& animation : skeletonData->animations) {
      AnimationState_SetAnimation(state, 0, animation.get(), true);
      for (int32_t step = 0; step < 4; ++step) {
        AnimationState_Update(state, 0.3f);
        AnimationState_Apply(state, posed);
        Skeleton_UpdateWorldTransform(posed);
        SkeletonBounds_Update(bounds, posed, true);
        SkeletonBounds_ContainsPoint(bounds, 1, 1);
        SkeletonBounds_IntersectsSegment(bounds, -5, -5, 5, 5);
      }
    }
    for (const auto& slot : posed->slots) {
      std::vector<float> vertices(4096);
      const Attachment* a = slot->attachment;
      if (a == nullptr) continue;
      if (a->type == kAttachmentRegion)
        RegionAttachment_ComputeWorldVertices(static_cast<const RegionAttachment*>(a), 0, 0, slot->bone,
                                              vertices.data());
      if (a->type == kAttachmentMesh && static_cast<const MeshAttachment*>(a)->vertices.size() <= vertices.size())
        MeshAttachment_ComputeWorldVertices(static_cast<const MeshAttachment*>(a), 0, 0, slot.get(), vertices.data());
      if (a->type == kAttachmentSkinnedMesh &&
          static_cast<const SkinnedMeshAttachment*>(a)->regionUVs.size() <= vertices.size())
        SkinnedMeshAttachment_ComputeWorldVertices(static_cast<const SkinnedMeshAttachment*>(a), 0, 0, posed,
                                                   vertices.data());
    }
    SkeletonBounds_Dispose(bounds);
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(mixes);
    Skeleton_Dispose(posed);
  }
  SkeletonData_Dispose(skeletonData);
  SkeletonJson_Dispose(reader);
  Atlas_Dispose(atlas);
  return 0;
}
