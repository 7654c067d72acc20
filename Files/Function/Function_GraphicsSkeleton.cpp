// The skeletal animation built-ins: the calling instance's animations, mixes, skin, attachments and
// bones, and the drawing and listing of a skeletal sprite. Each checks its arguments and calls the
// skeleton layer; without a skeleton (the instance's sprite is not skeletal) it keeps its default result.
#include "Files/Animation/Animation_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Gives scripts the skeletal animation functions, in two groups. The first acts on the calling
// instance: it takes the skeleton through SkeletonOf, hands the converted arguments to it and
// turns the outcome into a script value. The second works on the sprite named by argument 0,
// either drawing it through DrawnSkeleton and PoseFrom or filling a list through ListInto. Many
// functions store -1 first, so that an early return leaves that value behind; those of the first
// group overwrite it once the skeleton has been reached. Scripts reach the functions through
// kBuiltIns, which Function_GraphicsSkeleton_Init registers.
CSkeletonInstance* SkeletonOf(CInstance* self) { return self != nullptr ? self->GetSkeleton() : nullptr; }

// A name result: the empty text without a skeleton, else the name, or a text value without text when
// the skeleton has none.
void ReturnName(ScriptValue* result, const CSkeletonInstance* skeleton, const char* name) {
  // The skeleton is tested before the name because callers pass a null name in both cases; testing
  // the name first would merge "no skeleton" with "skeleton without a name", which give different
  // results.
  if (skeleton == nullptr)
    Function_ReturnString(result, "");
  else
    Function_ReturnText(result, name != nullptr ? ScriptText_Create(name) : nullptr);
}

// The count check of a built-in: false after the message when the count differs.
bool CountIs(const BuiltInArgs& a, int32_t count, const char* message) {
  // Reporting does not end the built-in, so the caller has to return on false, before it reads
  // arguments that may not be there.
  if (a.Count() == count) return true;
  Error_Runtime(message, false);
  return false;
}

// The skeletal sprite of a drawing built-in's first argument, or null (no message).
CSkeletonSprite* DrawnSkeleton(const BuiltInArgs& a) {
  // The skeleton pointer of a skeletal sprite may itself be null, so the callers' single null test
  // covers a missing sprite, another sprite kind and a missing skeleton alike.
  const CSprite* sprite = Sprite_Get(a.Round(0));
  return sprite != nullptr && sprite->kind == kSpriteSkeletal ? sprite->skeleton : nullptr;
}

// Packs the frame and five consecutive float arguments, beginning at index first, into a pose. The
// values fill the fields of SkeletonPose by position, so their order here must follow the order of
// its fields. With first = 4 it reads arguments 4 to 8.
SkeletonPose PoseFrom(const BuiltInArgs& a, int32_t frame, int32_t first) {
  return {frame, a.Float(first), a.Float(first + 1), a.Float(first + 2), a.Float(first + 3), a.Float(first + 4)};
}

// Starts the named animation and answers 1, or -1 when a check fails or there is no skeleton. The
// name itself is not checked here, so 1 means only that the request reached the skeleton.
void AnimationSet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 1, "skeleton_animation_set: Illegal argument count")) return;
  // A number is refused rather than converted to a name.
  if (!a.IsString(0)) {
    Error_Runtime("skeleton_animation_set: Illegal argument type", false);
    return;
  }
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // A non-null skeleton also proves that self is non-null, because SkeletonOf returns null for a
  // null instance; the write to self below relies on that.
  skeleton->SetAnimation(a.Text(0));
  // The image index belongs to the instance, not the skeleton, so it is reset here as well;
  // otherwise the new animation would go on from the frame the old one had reached.
  self->i_imageindex = 0;
  Function_ReturnReal(result, 1);
}

// Works as AnimationSet does, with a rounded number as second argument, but leaves the image index
// of the instance as it was.
void AnimationSetExt(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 2, "skeleton_animation_set: Illegal argument count")) return;
  if (!a.IsString(0) || !a.IsReal(1)) {
    Error_Runtime("skeleton_animation_set_ext: Illegal argument type", false);
    return;
  }
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  skeleton->SetAnimationExt(a.Text(0), a.Round(1));
  Function_ReturnReal(result, 1);
}

// Asks for the animation at index 0; AnimationGetExt lets the script choose the index.
void AnimationGet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs&) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  ReturnName(result, skeleton, skeleton != nullptr ? skeleton->GetAnimation(0) : nullptr);
}

// The argument is read only when there is a skeleton, since the conditional expression evaluates
// just the chosen side.
void AnimationGetExt(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  ReturnName(result, skeleton, skeleton != nullptr ? skeleton->GetAnimation(a.Round(0)) : nullptr);
}

void AnimationGetDuration(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  // Without a skeleton nothing is written, so result keeps the value it had on entry. No -1 is
  // stored first, unlike in the setters.
  if (CSkeletonInstance* skeleton = SkeletonOf(self))
    Function_ReturnReal(result, skeleton->GetAnimationDuration(a.Text(0)));
}

// Has no result to give: the result parameter is unnamed and stays untouched, with or without a
// skeleton.
void AnimationClear(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->ClearAnimation(a.Round(0));
}

// Sets the mix value for a pair of animation names, passed on in argument order. Only the count is
// checked here; the types are left to the argument readers.
void AnimationMix(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 3, "skeleton_animation_mix: Illegal argument count")) return;
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // The third argument is narrowed to single precision on the way, so a script's 0.1 arrives as
  // the nearest float.
  skeleton->SetMix(a.Text(0), a.Text(1), a.Float(2));
  Function_ReturnReal(result, 1);
}

// Follows the order of AnimationSet: count, type, skeleton, then the call. The messages therefore
// appear even for an instance that has no skeleton.
void SkinSet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 1, "skeleton_skin_set: Illegal argument count")) return;
  if (!a.IsString(0)) {
    Error_Runtime("skeleton_skin_set: Illegal argument type", false);
    return;
  }
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  skeleton->SetSkin(a.Text(0));
  Function_ReturnReal(result, 1);
}

void SkinGet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs&) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  ReturnName(result, skeleton, skeleton != nullptr ? skeleton->GetSkin() : nullptr);
}

// The first argument must be a string, while the second may be a string or a number, which is why
// only argument 0 is type-checked.
void AttachmentSet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 2, "skeleton_attachment_set: Illegal argument count")) return;
  if (!a.IsString(0)) {
    Error_Runtime("skeleton_attachment_set: Illegal argument type", false);
    return;
  }
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // A number names a sprite, whose name is the attachment's; a sprite that does not exist clears the slot.
  const char* name = a.Text(1);
  // The number is rounded before the lookup, so 4.2 means sprite 4. The existence test has to come
  // first, so that the name is asked only of a sprite that is there.
  if (a.IsReal(1)) {
    int32_t sprite = a.Round(1);
    name = Sprite_Exists(sprite) ? Sprite_GetName(sprite) : nullptr;
  }
  skeleton->SetAttachment(a.Text(0), name);
  Function_ReturnReal(result, 1);
}

// Gives the name of what the slot in argument 0 holds, through ReturnName: empty text means no
// skeleton, a text value without text means that the skeleton returned no name.
void AttachmentGet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  ReturnName(result, skeleton, skeleton != nullptr ? skeleton->GetAttachment(a.Text(0)) : nullptr);
}

// Builds an attachment under the name in argument 0 from one frame of a sprite, with five float
// settings taken from arguments 3 to 7.
void AttachmentCreate(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 8, "skeleton_attachment_create: Illegal argument count")) return;
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  const CSprite* sprite = Sprite_Get(a.Round(1));
  int32_t frame = a.Round(2);
  // A missing sprite or a negative frame skips the creation without a message. The frame is not
  // compared with an upper limit here.
  if (sprite != nullptr && frame >= 0)
    skeleton->CreateAttachment(a.Text(0), sprite, frame, a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7));
  Function_ReturnReal(result, 1);
}

void CollisionDrawSet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 1, "skeleton_collision_draw_set: Illegal argument count")) return;
  if (!a.IsReal(0)) {
    Error_Runtime("skeleton_collision_draw_set: Illegal argument type", false);
    return;
  }
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // The comparison is strict, so exactly 0.5 turns the drawing off and 0.51 turns it on. The field
  // is written directly; the skeleton has to look at it when it draws.
  skeleton->m_drawCollision = a.Real(0) > 0.5 ? 1 : 0;
  Function_ReturnReal(result, 1);
}

// The bone built-ins: -1 without a skeleton, else 1 when the bone (and map) were found and 0 otherwise.
using BoneOperation = bool (*)(CSkeletonInstance* skeleton, const char* bone, int32_t map);

// Shared body of the four bone built-ins. The lambdas they pass capture nothing, which is what
// lets them convert to the plain function pointer BoneOperation; a capturing lambda would not
// compile here.
void BoneCall(ScriptValue* result, CInstance* self, const BuiltInArgs& a, BoneOperation operation,
              const char* countMessage) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 2, countMessage)) return;
  // The -1 stored above survives only when there is no skeleton, so a script can tell that case
  // from 0, where the operation itself returned false.
  if (CSkeletonInstance* skeleton = SkeletonOf(self))
    Function_ReturnReal(result, operation(skeleton, a.Text(0), a.Round(1)) ? 1 : 0);
}

// The map argument is the rounded number of a map, here one that GetBoneData receives along with
// the bone name.
void BoneDataGet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  BoneCall(
      result, self, a, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->GetBoneData(b, m); },
      "skeleton_bone_data_get: Illegal argument count");
}

void BoneDataSet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  BoneCall(
      result, self, a, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->SetBoneData(b, m); },
      "skeleton_bone_data_set: Illegal argument count");
}

void BoneStateGet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  BoneCall(
      result, self, a, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->GetBoneState(b, m); },
      "skeleton_bone_data_get: Illegal argument count");
}

void BoneStateSet(ScriptValue* result, CInstance* self, CInstance*, const BuiltInArgs& a) {
  BoneCall(
      result, self, a, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->SetBoneState(b, m); },
      "skeleton_bone_data_set: Illegal argument count");
}

// Draws at a given frame: argument 3 is the rounded frame, 4 to 8 complete the pose, and 9 and 10
// follow it. The two names in arguments 1 and 2 come first.
void DrawSkeleton(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 11, "draw_skeleton: Illegal argument count")) return;
  if (CSkeletonSprite* skeleton = DrawnSkeleton(a))
    skeleton->Draw(a.Text(1), a.Text(2), PoseFrom(a, a.Round(3), 4), static_cast<uint32_t>(a.Trunc(9)), a.Float(10));
}

// Differs from DrawSkeleton in argument 3, which stays a float time instead of being rounded to a
// frame, so 0.25 is kept. The remaining values go to DrawAtTime one by one, without a
// SkeletonPose.
void DrawSkeletonTime(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 11, "draw_skeleton: Illegal argument count")) return;
  if (CSkeletonSprite* skeleton = DrawnSkeleton(a))
    skeleton->DrawAtTime(a.Text(1), a.Text(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
                         static_cast<uint32_t>(a.Trunc(9)), a.Float(10));
}

void DrawSkeletonCollision(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 9, "draw_skeleton_collision: Illegal argument count")) return;
  // Only one name precedes the frame here, so all positions move down by one against DrawSkeleton:
  // the frame is argument 2 and the pose values are 3 to 7.
  if (CSkeletonSprite* skeleton = DrawnSkeleton(a)) skeleton->DrawCollision(a.Text(1), PoseFrom(a, a.Round(2), 3));
}

// The listing built-ins: the sprite must be skeletal and the list must exist.
template <void (CSkeletonSprite::*list)(int32_t) const>
void ListInto(ScriptValue* result, const BuiltInArgs& a, const char* countMessage, const char* kindMessage) {
  // The method to run is a template argument, so each listing built-in gets its own instance of
  // this function. The checks run in a fixed order (count, sprite, list), and only the first
  // failure is reported.
  Function_ReturnReal(result, -1);
  if (!CountIs(a, 2, countMessage)) return;
  const CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr || sprite->kind != kSpriteSkeletal || sprite->skeleton == nullptr) {
    Error_Runtime(kindMessage, false);
    return;
  }
  int32_t target = a.Round(1);
  // The list must be created by the script beforehand: this function passes on its number and
  // never makes a list itself.
  if (!Ds_Exists(kDsList, target)) {
    Error_Runtime("Data structure with index does not exist.", false);
    return;
  }
  (sprite->skeleton->*list)(target);
}

void AnimationList(ScriptValue* result, const BuiltInArgs& a) {
  ListInto<&CSkeletonSprite::ListAnimations>(result, a, "skeleton_animation_list: Illegal argument count",
                                             "skeleton_animation_list: Sprite is not a Skeleton");
}

void SkinList(ScriptValue* result, const BuiltInArgs& a) {
  ListInto<&CSkeletonSprite::ListSkins>(result, a, "skeleton_skin_list: Illegal argument count",
                                        "skeleton_skin_list: Sprite is not a Skeleton");
}

void SlotData(ScriptValue* result, const BuiltInArgs& a) {
  ListInto<&CSkeletonSprite::GetSlotData>(result, a, "skeleton_slot_map: Illegal argument count",
                                          "skeleton_slot_map: Sprite is not a Skeleton");
}

// Functions that take the calling instance go through Function_BindInstance, the others through
// Function_Bind. Where a function checks its own count, the number in its row is the same, so the
// two must be changed together.
const BuiltInRegistration kBuiltIns[] = {
    {"skeleton_animation_set", Function_BindInstance<AnimationSet>, 1},
    {"skeleton_animation_set_ext", Function_BindInstance<AnimationSetExt>, 2},
    {"skeleton_animation_get", Function_BindInstance<AnimationGet>, 0},
    {"skeleton_animation_get_ext", Function_BindInstance<AnimationGetExt>, 1},
    {"skeleton_animation_get_duration", Function_BindInstance<AnimationGetDuration>, 1},
    {"skeleton_animation_clear", Function_BindInstance<AnimationClear>, 1},
    {"skeleton_animation_mix", Function_BindInstance<AnimationMix>, 3},
    {"skeleton_skin_set", Function_BindInstance<SkinSet>, 1},
    {"skeleton_skin_get", Function_BindInstance<SkinGet>, 2},
    {"skeleton_attachment_set", Function_BindInstance<AttachmentSet>, 2},
    {"skeleton_attachment_get", Function_BindInstance<AttachmentGet>, 2},
    {"skeleton_attachment_create", Function_BindInstance<AttachmentCreate>, 8},
    {"skeleton_collision_draw_set", Function_BindInstance<CollisionDrawSet>, 1},
    {"skeleton_bone_data_get", Function_BindInstance<BoneDataGet>, 2},
    {"skeleton_bone_data_set", Function_BindInstance<BoneDataSet>, 2},
    {"skeleton_bone_state_get", Function_BindInstance<BoneStateGet>, 2},
    {"skeleton_bone_state_set", Function_BindInstance<BoneStateSet>, 2},
    {"draw_skeleton", Function_Bind<DrawSkeleton>, 11},
    {"draw_skeleton_time", Function_Bind<DrawSkeletonTime>, 11},
    {"draw_skeleton_collision", Function_Bind<DrawSkeletonCollision>, 9},
    {"skeleton_animation_list", Function_Bind<AnimationList>, 2},
    {"skeleton_skin_list", Function_Bind<SkinList>, 2},
    {"skeleton_slot_data", Function_Bind<SlotData>, 2},
};

}  // namespace

// The functions above sit in the unnamed namespace, so a new one stays out of reach of scripts
// until it has a row in the table.
void Function_GraphicsSkeleton_Init() { Function_RegisterTable(kBuiltIns); }
