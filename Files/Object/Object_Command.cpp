// The instance commands: create, destroy, change, count and find by distance; room changes.
#include "Files/Object/Object_Command.h"

#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"

// Runs instance commands against the running room and records requests to leave it. Creating and
// changing an instance run their events inside the call, so event code can re-enter these
// functions before they return. Destroying only marks the instance, and a room move only stores a
// code in g_NewRoom; both are acted on later. Counting and the distance searches pick candidates
// the same way, from the room's active list or an object's descendants list, and skip instances
// that are not live.
void Command_ErrorWithNumber(const char* message, int32_t number, bool fatal) {
  char text[512];
  // A message too long for the buffer is cut at 511 characters, which drops the number rather than
  // writing past the end.
  std::snprintf(text, sizeof text, "%s%d", message, number);
  Error_Runtime(text, fatal);
}

namespace {

// speedAndDirection is null to leave the motion alone, or points to two floats, speed first.
CInstance* CreateInstance(int32_t objectIndex, float x, float y, const float* speedAndDirection) {
  if (!Object_Exists(objectIndex)) {
    Command_ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
    return nullptr;
  }
  if (g_RunRoom == nullptr) return nullptr;
  CInstance* instance = g_RunRoom->AddInstance(x, y, objectIndex);
  if (speedAndDirection != nullptr) {
    instance->SetSpeed(speedAndDirection[0]);
    instance->SetDirection(speedAndDirection[1]);
  }
  // The motion is already set here, so the create event can read or replace it; i_created stays
  // unset until that event returns.
  PerformEventForInstance(instance, instance, kEventCreate, 0);
  instance->i_created = 1;
  return instance;
}

}  // namespace

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
  return CreateInstance(objectIndex, x, y, nullptr);
}

CInstance* Command_CreateMovingInstance(int32_t objectIndex, float x, float y, float speed, float direction) {
  const float motion[2] = {speed, direction};
  return CreateInstance(objectIndex, x, y, motion);
}

void Command_DestroyInstance(CInstance* instance) {
  if (instance == nullptr || instance->i_destroyed != 0) return;
  // Set before the event runs, so a destroy event that destroys its own instance returns at the
  // check above instead of recursing.
  instance->i_destroyed = 1;
  PerformEventForInstance(instance, instance, kEventDestroy, 0);
  instance->i_marked = 1;
  g_InstancesMarked = 1;
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform) {
  if (!Object_Exists(objectIndex)) {
    Command_ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
    return;
  }
  if (instance == nullptr || objectIndex == instance->i_objindex) return;
  // Command_DestroyInstance sets i_destroyed before its event, so a change requested during or
  // after that event does not run it again.
  if (perform && instance->i_destroyed == 0) PerformEventForInstance(instance, instance, kEventDestroy, 0);
  instance->ChangeObject(objectIndex);
  if (perform) PerformEventForInstance(instance, instance, kEventCreate, 0);
}

int32_t Command_InstanceNumber(int32_t target) {
  int32_t count = 0;
  if (target == kTargetAll) {
    if (g_RunRoom == nullptr) return 0;
    for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
      if (Instance_IsLive(instance)) ++count;
    return count;
  }
  if (target >= kTargetIdBase) return Instance_IsLive(Instance_Get(target)) ? 1 : 0;
  CObject* object = Object_Get(target);
  if (object == nullptr) return 0;
  for (int32_t i = 0; i < object->descendants.count; ++i)
    if (Instance_IsLive(object->descendants.items[i])) ++count;
  // An instance of object 4 changed into 7 during this pass is missing from 7's list, so it is
  // found here by its new i_objindex. The match is exact: a parent of 7 does not count it yet.
  for (int32_t i = 0; i < g_ObjectChangeList.count; ++i) {
    auto* instance = static_cast<CInstance*>(g_ObjectChangeList.items[i]);
    if (Instance_IsLive(instance) && instance->i_objindex == target) ++count;
  }
  return count;
}

namespace {

// Walks the live candidates of -3 or an object; nothing for an instance id or an unknown object.
template <typename Visit>
void VisitCandidates(int32_t target, Visit visit) {
  if (target == kTargetAll) {
    if (g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
      if (Instance_IsLive(instance)) visit(instance);
    return;
  }
  if (target >= kTargetIdBase) return;
  CObject* object = Object_Get(target);
  if (object == nullptr) return;
  for (int32_t i = 0; i < object->descendants.count; ++i)
    if (Instance_IsLive(object->descendants.items[i])) visit(object->descendants.items[i]);
}

// Squares keep the order of distances, so no root is needed: offsets of 3 and 4 give 25. Widening
// to double first keeps large coordinates from overflowing when squared.
double DistanceSquared(const CInstance* instance, float x, float y) {
  double dx = static_cast<double>(instance->i_x) - x, dy = static_cast<double>(instance->i_y) - y;
  return dx * dx + dy * dy;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  CInstance* best = nullptr;
  // Compared with squared distances, so an instance whose square reaches this value is never
  // chosen.
  double bestDistance = 3.4028234663852886e38;  // the largest single-precision float
  VisitCandidates(target, [&](CInstance* instance) {
    double d = DistanceSquared(instance, x, y);
    if (d < bestDistance) {
      bestDistance = d;
      best = instance;
    }
  });
  return best;
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  CInstance* best = nullptr;
  // Below any square, so an instance exactly on the point, at distance 0, can still be chosen.
  double bestDistance = -1;
  VisitCandidates(target, [&](CInstance* instance) {
    double d = DistanceSquared(instance, x, y);
    if (d > bestDistance) {
      bestDistance = d;
      best = instance;
    }
  });
  return best;
}

void Command_RoomGoto(int32_t room) {
  g_NewRoom = room;
  g_GameState.transitionKind = 0;
  if (!Room_Exists(room)) {
    Command_ErrorWithNumber("Unexisting room number: ", room, true);
    // Replaces the invalid index stored above, so the quit code is what remains after the report.
    g_NewRoom = kNewRoomQuit;
  }
}

void Command_RoomGotoPrevious() {
  if (g_CurrentRoomIndex == Room_First()) {
    Error_Runtime("Moving to previous room before the first room.", true);
    g_NewRoom = kNewRoomQuit;
    // Returning here keeps Command_RoomGoto from overwriting the quit code.
    return;
  }
  Command_RoomGoto(Room_Previous(g_CurrentRoomIndex));
}

void Command_RoomGotoNext() {
  if (g_CurrentRoomIndex == Room_Last()) {
    Error_Runtime("Moving to next room after the last room.", true);
    g_NewRoom = kNewRoomQuit;
    return;
  }
  Command_RoomGoto(Room_Next(g_CurrentRoomIndex));
}

// Going through Command_RoomGoto also resets the transition and checks that the room still exists.
void Command_RoomRestart() { Command_RoomGoto(g_CurrentRoomIndex); }

// Shares g_NewRoom with the room moves, so the last request made before the frame acts on it wins.
void Command_GameEnd() { g_NewRoom = kNewRoomEndGame; }

void Command_GameRestart() { g_NewRoom = kNewRoomRestart; }
