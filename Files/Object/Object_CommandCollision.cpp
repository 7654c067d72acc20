// The instance commands that ask the collision tests: setting a sprite, destroying and changing what covers
// a point, the place tests and the shape queries over a target.
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// The first live instance of the target that passes test: -3 the room's list in depth order, an instance
// id that instance, any other value an object's list of its own and its descendants' instances. With notMe
// self is skipped, and its own id as the target finds none.
template <typename Test>
CInstance* FindInTarget(int32_t target, const CInstance* self, bool notMe, Test test) {
  if (target == kTargetAll) {
    if (g_RunRoom == nullptr) return nullptr;
    for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
      if (Instance_IsLive(instance) && !(notMe && instance == self) && test(instance)) return instance;
    return nullptr;
  }
  if (target >= kTargetIdBase) {
    if (notMe && self != nullptr && target == self->i_id) return nullptr;
    CInstance* instance = Instance_Get(target);
    return Instance_IsLive(instance) && test(instance) ? instance : nullptr;
  }
  CObject* object = Object_Get(target);
  if (object == nullptr) return nullptr;
  for (int32_t k = 0; k < object->descendants.count; ++k) {
    CInstance* instance = object->descendants.items[k];
    if (Instance_IsLive(instance) && !(notMe && instance == self) && test(instance)) return instance;
  }
  return nullptr;
}

// Runs test with the instance standing at (x, y), then puts it back exactly where it was.
template <typename Test>
auto AtPlace(CInstance* instance, float x, float y, Test test) {
  float oldX = instance->i_x, oldY = instance->i_y;
  instance->SetPosition(x, y);
  auto result = test();
  instance->SetPosition(oldX, oldY);
  return result;
}

// Whether an instance of the room's list that passes filter collides with the instance.
template <typename Filter>
bool AnyColliding(CInstance* instance, Filter filter) {
  if (g_RunRoom == nullptr) return false;
  for (CInstance* other = g_RunRoom->m_Active.first; other != nullptr; other = other->i_next)
    if (filter(other) && instance->CollidesWith(other, true)) return true;
  return false;
}

}  // namespace

void Command_SetSprite(CInstance* instance, int32_t sprite) {
  if (!Sprite_Exists(sprite)) {
    Command_ErrorWithNumber("Setting instance to non-existing sprite: ", sprite, false);
    return;
  }
  if (instance != nullptr) instance->SetSpriteIndex(sprite);
}

void Command_PositionDestroy(float x, float y) {
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;  // destroy events may add instances; none leaves the list meanwhile
    if (instance->i_destroyed == 0 && instance->CollisionPoint(x, y, true)) Command_DestroyInstance(instance);
    instance = next;
  }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform) {
  if (!Object_Exists(objectIndex)) {
    Command_ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
    return;
  }
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (instance->CollisionPoint(x, y, true)) Command_ChangeInstance(instance, objectIndex, perform);
    instance = next;
  }
}

bool Command_PlaceEmpty(CInstance* instance, float x, float y) {
  if (instance == nullptr) return true;
  return AtPlace(instance, x, y, [&] { return !AnyColliding(instance, [](const CInstance*) { return true; }); });
}

bool Command_PlaceFree(CInstance* instance, float x, float y) {
  if (instance == nullptr) return true;
  return AtPlace(instance, x, y,
                 [&] { return !AnyColliding(instance, [](const CInstance* other) { return other->i_solid != 0; }); });
}

CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target) {
  if (instance == nullptr) return nullptr;
  return AtPlace(instance, x, y, [&] {
    return FindInTarget(target, instance, false,
                        [instance](CInstance* other) { return instance->CollidesWith(other, true); });
  });
}

bool Command_PlaceMeeting(CInstance* instance, float x, float y, int32_t target) {
  return Command_InstancePlace(instance, x, y, target) != nullptr;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe) {
  return FindInTarget(target, self, notMe, [=](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe) {
  return FindInTarget(target, self, notMe,
                      [=](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe) {
  return FindInTarget(target, self, notMe,
                      [=](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe) {
  return FindInTarget(target, self, notMe, [=](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  return FindInTarget(target, nullptr, false, [=](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

bool Command_PositionOccupied(float x, float y, int32_t target) {
  return Command_InstancePosition(x, y, target) != nullptr;
}
