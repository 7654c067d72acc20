// The activation commands: which instances of the running room a deactivation or activation takes.
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"

namespace {

// Deactivates (or activates) every instance of the room's active list, then of its deactivated list, that
// passes the test. That changes only flags and the change list: the lists stay as they are during the walk.
template <typename Test>
void Walk(bool deactivate, Test test) {
  if (g_RunRoom == nullptr) return;
  for (InstanceList* list : {&g_RunRoom->m_Active, &g_RunRoom->m_Deactivated})
    for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_next)
      if (test(instance)) instance->SetDeactivated(deactivate);
}

bool Deactivatable(const CInstance* instance) { return Instance_IsLive(instance); }
bool Activatable(const CInstance* instance) { return instance->i_deactivated != 0 && instance->i_marked == 0; }

bool OfObject(const CInstance* instance, int32_t object) {
  return instance->i_objindex == object || (instance->i_object != nullptr && instance->i_object->HasAncestor(object));
}

void KeepCaller(CInstance* self) {
  if (self != nullptr && self->i_marked == 0) self->SetDeactivated(false);
}

// Whether the instance lies outside the region: its bounding box (refreshed when stale) when it has a
// sprite or mask, else its position. The box that touches nothing lies outside every region.
bool Outside(CInstance* instance, float left, float top, float right, float bottom) {
  float boxLeft = instance->i_x, boxTop = instance->i_y, boxRight = instance->i_x, boxBottom = instance->i_y;
  if (instance->GetMaskSprite() != nullptr) {
    if (instance->i_bboxdirty != 0) instance->ComputeBoundingBox();
    if (instance->BoxIsNowhere()) return true;
    boxLeft = static_cast<float>(instance->i_bbox[0]);
    boxTop = static_cast<float>(instance->i_bbox[1]);
    boxRight = static_cast<float>(instance->i_bbox[2]);
    boxBottom = static_cast<float>(instance->i_bbox[3]);
  }
  return left > boxRight || boxLeft > right || top > boxBottom || boxTop > bottom;
}

}  // namespace

void Command_DeactivateAll(CInstance* self, bool notMe) {
  Walk(true, Deactivatable);
  if (notMe) KeepCaller(self);
}

void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target) {
  if (target == kTargetSelf || target == kTargetOther) {
    CInstance* instance = target == kTargetSelf ? self : other;
    if (instance != nullptr) instance->SetDeactivated(true);
  } else if (target == kTargetAll) {
    Command_DeactivateAll(self, false);
  } else if (target >= kTargetIdBase) {
    CInstance* instance = Instance_Get(target);
    if (Instance_IsLive(instance)) instance->SetDeactivated(true);
  } else if (Object_Get(target) != nullptr) {
    Walk(true, [target](const CInstance* i) { return Deactivatable(i) && OfObject(i, target); });
  }
}

void Command_ActivateAll() { Walk(false, Activatable); }

void Command_ActivateObject(CInstance* self, CInstance* other, int32_t target) {
  if (target == kTargetSelf || target == kTargetOther) {
    CInstance* instance = target == kTargetSelf ? self : other;
    if (instance != nullptr && instance->i_marked == 0) instance->SetDeactivated(false);
  } else if (target == kTargetAll) {
    Command_ActivateAll();
  } else if (target >= kTargetIdBase) {
    CInstance* instance = Instance_Get(target);
    if (instance != nullptr && Activatable(instance)) instance->SetDeactivated(false);
  } else {
    Walk(false, [target](const CInstance* i) { return Activatable(i) && OfObject(i, target); });
  }
}

void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe) {
  float right = left + width, bottom = top + height;
  Walk(true, [=](CInstance* i) { return Deactivatable(i) && Outside(i, left, top, right, bottom) != inside; });
  // Here the caller is taken back only when the region took it.
  if (notMe && self != nullptr && self->i_deactivated != 0) KeepCaller(self);
}

void Command_ActivateRegion(float left, float top, float width, float height, bool inside) {
  float right = left + width, bottom = top + height;
  Walk(false, [=](CInstance* i) { return Activatable(i) && Outside(i, left, top, right, bottom) != inside; });
}
