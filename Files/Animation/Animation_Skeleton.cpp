// The skeleton runtime's data lookups, skins, the skeleton with its setup pose and world transforms.
#include "Files/Animation/Animation_Skeleton.h"

#include <cmath>

#include "Files/Animation/Animation_State.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

bool g_YDown = false;

template <typename T>
int32_t FindIndex(const std::vector<std::unique_ptr<T>>& items, const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->name == name) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name) {
  if (skin == nullptr || name == nullptr) return nullptr;
  auto it = skin->attachments.find({slotIndex, name});
  return it != skin->attachments.end() ? it->second.get() : nullptr;
}

void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const std::string& name,
                        std::unique_ptr<Attachment> attachment) {
  skin->attachments[{slotIndex, name}] = std::move(attachment);
}

SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

void SkeletonData_Dispose(SkeletonData* data) { delete data; }

BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name) {
  int32_t i = SkeletonData_FindBoneIndex(data, name);
  return i >= 0 ? data->bones[static_cast<size_t>(i)].get() : nullptr;
}
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name) { return FindIndex(data->bones, name); }
SlotData* SkeletonData_FindSlot(const SkeletonData* data, const char* name) {
  int32_t i = SkeletonData_FindSlotIndex(data, name);
  return i >= 0 ? data->slots[static_cast<size_t>(i)].get() : nullptr;
}
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name) { return FindIndex(data->slots, name); }
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name) {
  int32_t i = FindIndex(data->skins, name);
  return i >= 0 ? data->skins[static_cast<size_t>(i)].get() : nullptr;
}
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name) {
  int32_t i = FindIndex(data->animations, name);
  return i >= 0 ? data->animations[static_cast<size_t>(i)].get() : nullptr;
}

void Bone_SetYDown(bool yDown) { g_YDown = yDown; }
bool Bone_IsYDown() { return g_YDown; }

void Bone_LocalToWorld(const Bone* bone, float px, float py, float* x, float* y) {
  *x = bone->a * px + bone->b * py + bone->worldX;
  float up = bone->c * px + bone->d * py + bone->worldUpY;
  *y = g_YDown ? -up : up;
}

Skeleton* Skeleton_Create(SkeletonData* data) {
  auto* skeleton = new Skeleton();
  skeleton->data = data;
  for (const auto& boneData : data->bones) {
    auto bone = std::make_unique<Bone>();
    bone->data = boneData.get();
    if (boneData->parent != nullptr) bone->parent = skeleton->bones[static_cast<size_t>(boneData->parent->index)].get();
    skeleton->bones.push_back(std::move(bone));
  }
  for (const auto& slotData : data->slots) {
    auto slot = std::make_unique<Slot>();
    slot->data = slotData.get();
    slot->bone = skeleton->bones[static_cast<size_t>(slotData->bone->index)].get();
    skeleton->drawOrder.push_back(slot.get());
    skeleton->slots.push_back(std::move(slot));
  }
  Skeleton_SetBonesToSetupPose(skeleton);
  Skeleton_SetSlotsToSetupPose(skeleton);
  return skeleton;
}

void Skeleton_Dispose(Skeleton* skeleton) { delete skeleton; }

void Skeleton_SetBonesToSetupPose(Skeleton* skeleton) {
  for (const auto& bone : skeleton->bones) {
    const BoneData* d = bone->data;
    bone->x = d->x;
    bone->y = d->y;
    bone->rotation = d->rotation;
    bone->scaleX = d->scaleX;
    bone->scaleY = d->scaleY;
  }
}

void Skeleton_SetSlotsToSetupPose(Skeleton* skeleton) {
  for (size_t i = 0; i < skeleton->slots.size(); ++i) {
    Slot* slot = skeleton->slots[i].get();
    const SlotData* d = slot->data;
    slot->r = d->r;
    slot->g = d->g;
    slot->b = d->b;
    slot->a = d->a;
    slot->attachment = d->hasAttachment ? Skeleton_GetAttachmentForSlotIndex(skeleton, static_cast<int32_t>(i),
                                                                             d->attachmentName.c_str())
                                        : nullptr;
    skeleton->drawOrder[i] = slot;
  }
}

bool Skeleton_SetSkinByName(Skeleton* skeleton, const char* name) {
  Skin* skin = name != nullptr ? SkeletonData_FindSkin(skeleton->data, name) : nullptr;
  if (skin == nullptr) return false;
  skeleton->skin = skin;
  return true;
}

Bone* Skeleton_FindBone(const Skeleton* skeleton, const char* name) {
  int32_t i = SkeletonData_FindBoneIndex(skeleton->data, name);
  return i >= 0 ? skeleton->bones[static_cast<size_t>(i)].get() : nullptr;
}

Slot* Skeleton_FindSlot(const Skeleton* skeleton, const char* name) {
  int32_t i = Skeleton_FindSlotIndex(skeleton, name);
  return i >= 0 ? skeleton->slots[static_cast<size_t>(i)].get() : nullptr;
}

int32_t Skeleton_FindSlotIndex(const Skeleton* skeleton, const char* name) {
  return SkeletonData_FindSlotIndex(skeleton->data, name);
}

Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* skeleton, int32_t slotIndex, const char* name) {
  if (Attachment* found = Skin_GetAttachment(skeleton->skin, slotIndex, name)) return found;
  return Skin_GetAttachment(skeleton->data->defaultSkin, slotIndex, name);
}

void Skeleton_UpdateWorldTransform(Skeleton* skeleton) {
  for (const auto& owned : skeleton->bones) {
    Bone* bone = owned.get();
    float r = bone->rotation * kDegrees;
    float cs = std::cos(r), sn = std::sin(r);
    float sx = bone->scaleX, sy = bone->scaleY;
    // The skeleton's flips mirror it about its root: they act as the root's scale turned over.
    if (bone->parent == nullptr) {
      if (skeleton->flipX) sx = -sx;
      if (skeleton->flipY) sy = -sy;
    }
    // The bone's own matrix: turn after scale, then the place.
    float la = cs * sx, lb = -sn * sy, lc = sn * sx, ld = cs * sy;
    if (const Bone* p = bone->parent) {
      bone->a = p->a * la + p->b * lc;
      bone->b = p->a * lb + p->b * ld;
      bone->c = p->c * la + p->d * lc;
      bone->d = p->c * lb + p->d * ld;
      bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
      bone->worldUpY = p->c * bone->x + p->d * bone->y + p->worldUpY;
    } else {
      bone->a = la;
      bone->b = lb;
      bone->c = lc;
      bone->d = ld;
      bone->worldX = bone->x;
      bone->worldUpY = bone->y;
    }
    bone->worldY = g_YDown ? -bone->worldUpY : bone->worldUpY;
    bone->worldRotation = std::atan2(bone->c, bone->a) / kDegrees;
    bone->worldScaleX = std::sqrt(bone->a * bone->a + bone->c * bone->c);
    bone->worldScaleY = std::sqrt(bone->b * bone->b + bone->d * bone->d);
  }
}
