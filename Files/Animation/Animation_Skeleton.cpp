// The skeleton runtime's data lookups, skins, slots' attachments, and the skeleton with its IK constraints
// and setup pose (its world transforms are Animation_Transform.cpp's).
#include "Files/Animation/Animation_Skeleton.h"

#include "Files/Animation/Animation_State.h"

namespace {

// Resolves names in skeleton data to objects and builds skeletons that can be posed from it. Name
// lookups share one linear search giving an index or -1, and a bone's or slot's index fits both
// the data's vector and a skeleton's, because Skeleton_Create fills them in data order. Creation
// makes bones, then constraints, then slots, and ends with the two setup-pose functions, which
// need all of these in place. A skeleton only points at its data, skins and attachments, so the
// data must outlive it.
template <typename T>
int32_t FindIndex(const std::vector<std::unique_ptr<T>>& items, const char* name) {
  // Comparing a std::string with a null pointer is undefined, so null is turned away first.
  if (name == nullptr) return -1;
  // With duplicate names the lowest index wins.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->name == name) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name) {
  // A null skin is ordinary here: a new skeleton has none until Skeleton_SetSkinByName succeeds,
  // and data may lack a default one.
  if (skin == nullptr || name == nullptr) return nullptr;
  auto it = skin->attachments.find({slotIndex, name});
  return it != skin->attachments.end() ? it->second.get() : nullptr;
}

void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const std::string& name,
                        std::unique_ptr<Attachment> attachment) {
  // A second attachment under the same slot and name destroys the first, so no slot may still be
  // showing that one.
  skin->attachments[{slotIndex, name}] = std::move(attachment);
}

// Defined here because destroying the vector of unique_ptr<Animation> needs the full Animation
// type, which the header only declares.
SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

// Null is allowed, since delete ignores it; CSkeletonSprite::Release relies on this.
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
int32_t SkeletonData_FindIkConstraintIndex(const SkeletonData* data, const char* name) {
  return FindIndex(data->ikConstraints, name);
}
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name) {
  int32_t i = FindIndex(data->events, name);
  return i >= 0 ? data->events[static_cast<size_t>(i)].get() : nullptr;
}

void Slot_SetAttachment(Slot* slot, Attachment* attachment) {
  // Setting the attachment already shown keeps its deform.
  if (slot->attachment == attachment) return;
  slot->attachment = attachment;
  slot->attachmentVertices.clear();
}

Skeleton* Skeleton_Create(SkeletonData* data) {
  auto* skeleton = new Skeleton();
  skeleton->data = data;
  for (const auto& boneData : data->bones) {
    auto bone = std::make_unique<Bone>();
    bone->data = boneData.get();
    bone->skeleton = skeleton;
    // Only earlier bones exist yet, so a parent's index must be lower than its child's.
    if (boneData->parent != nullptr) bone->parent = skeleton->bones[static_cast<size_t>(boneData->parent->index)].get();
    skeleton->bones.push_back(std::move(bone));
  }
  auto boneOf = [skeleton](const BoneData* d) { return skeleton->bones[static_cast<size_t>(d->index)].get(); };
  for (const auto& ikData : data->ikConstraints) {
    IkConstraint ik;
    ik.data = ikData.get();
    for (const BoneData* d : ikData->bones) ik.bones.push_back(boneOf(d));
    ik.target = boneOf(ikData->target);
    // A constraint must list at least one bone.
    const Bone* first = ik.bones[0];
    // Climbs from each bone until it meets the first constrained bone or passes the root. In a
    // chain 0, 1, 2, 3 with bone 1 first, bones 1, 2 and 3 are kept and 0 is not; scanning in bone
    // order keeps parents first.
    for (const auto& bone : skeleton->bones) {
      const Bone* above = bone.get();
      while (above != nullptr && above != first) above = above->parent;
      if (above != nullptr) ik.moved.push_back(bone.get());
    }
    skeleton->ikConstraints.push_back(std::move(ik));
  }
  for (const auto& slotData : data->slots) {
    auto slot = std::make_unique<Slot>();
    slot->data = slotData.get();
    slot->bone = skeleton->bones[static_cast<size_t>(slotData->bone->index)].get();
    // Taken before the move below empties the local pointer; the slot itself stays at the same
    // address. This also gives drawOrder the size that the setup pose writes into by index.
    skeleton->drawOrder.push_back(slot.get());
    skeleton->slots.push_back(std::move(slot));
  }
  // World transforms are not computed here; they wait for Skeleton_UpdateWorldTransform.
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
    bone->flipX = d->flipX;
    bone->flipY = d->flipY;
  }
  for (IkConstraint& ik : skeleton->ikConstraints) {
    ik.mix = ik.data->mix;
    ik.bendDirection = ik.data->bendDirection;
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
    Slot_SetAttachment(slot, d->hasAttachment ? Skeleton_GetAttachmentForSlotIndex(skeleton, static_cast<int32_t>(i),
                                                                                   d->attachmentName.c_str())
                                              : nullptr);
    // Slot_SetAttachment returns early when the setup attachment is already showing, which would
    // leave an old deform in place.
    slot->attachmentVertices.clear();
    skeleton->drawOrder[i] = slot;
  }
}

bool Skeleton_SetSkinByName(Skeleton* skeleton, const char* name) {
  Skin* skin = name != nullptr ? SkeletonData_FindSkin(skeleton->data, name) : nullptr;
  if (skin == nullptr) return false;
  // Slots keep the attachments they show; the new skin counts only at the next lookup, such as
  // Skeleton_SetSlotsToSetupPose.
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
