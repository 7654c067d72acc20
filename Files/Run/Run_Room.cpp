// Game start and end and room switching.
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Room.h"

#include <cstdio>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Options.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"

int32_t g_CurrentRoomIndex = -1;
std::vector<CInstance*> g_CarriedInstances;

namespace {

// Deletes the running room's marked instances; as at a frame's end, the walk of the room is left out when
// no instance was marked since the last one.
void RemoveMarked(CRoom* room) {
  if (g_InstancesMarked == 0) return;
  g_InstancesMarked = 0;
  room->RemoveMarkedInstances();
}

// A room number that names no room, from outside any event (the room order at the start, a saved game,
// the debugger, a pending room change), ends the game. No event is running: the message is shown alone,
// not as the report of an event and object.
void ReportMissingRoom(int32_t n) {
  char text[64];
  std::snprintf(text, sizeof text, "Unexisting room number: %d", n);
  Error_Show(text, true);
  g_NewRoom = kNewRoomQuit;
}

void FreeStoredRooms() {
  for (CRoom* room : g_StoredRooms) delete room;
  g_StoredRooms.clear();
  g_StoredRooms.shrink_to_fit();
}

// Instances of the running room with this id (active or deactivated); null when none.
CInstance* FindInRoom(CRoom* room, int32_t id) {
  CInstance* instance = Instance_Get(id);
  if (instance == nullptr || !(room->m_Active.Holds(instance) || room->m_Deactivated.Holds(instance))) return nullptr;
  return instance;
}

// The carried copies join the room: an instance of the room with the same id takes the copy's fields, else
// a new instance is made from the copy. Either way it is marked as carried (it gets no create event).
void AdmitCarriedInstances(CRoom* room) {
  for (CInstance* copy : g_CarriedInstances) {
    CInstance* instance = FindInRoom(room, copy->i_id);
    if (instance != nullptr) {
      instance->CopyFrom(copy, true);
      instance->RecreatePhysicsBody(room);
      // The copy's depth may differ from the instance's place in the list.
      if (room->m_Active.Holds(instance) && instance->i_depth != instance->i_sortdepth) {
        room->m_Active.Remove(instance);
        room->m_Active.InsertByDepth(instance);
      }
    } else {
      instance = new CInstance(copy->i_x, copy->i_y, copy->i_id, copy->i_objindex, true);
      instance->CopyFrom(copy, true);
      instance->CreatePhysicsBody(room);
      room->m_Active.InsertByDepth(instance);
      g_InstanceIdTable.Insert(instance->i_id, instance);
    }
    instance->i_carried = 1;
    delete copy;
  }
  g_CarriedInstances.clear();
}

// Create events and creation codes of the instances made from the room's entries, in entry order.
void CreateRoomInstances(CRoom* room) {
  for (int32_t id : room->m_creationList) {
    CInstance* instance = Instance_Get(id);
    if (instance == nullptr) continue;
    if (instance->i_carried != 0) {
      instance->i_carried = 0;
      continue;
    }
    if (instance->i_marked != 0) continue;
    PerformEventForObject(instance, instance, instance->i_objindex, kEventCreate, 0);
    if (instance->i_creationcode != nullptr)
      Code_ExecuteOrReport(instance, instance, instance->i_creationcode, nullptr);
    instance->i_created = 1;
  }
  room->m_creationList.clear();
  room->m_creationList.shrink_to_fit();
}

}  // namespace

void StartGame() {
  g_Console->Output("StartGame()\n");
  ObjectLists_Rebuild();
  RunGameState& s = g_GameState;
  s.score = 0;
  s.lives = -1;
  s.cursorSprite = -1;
  s.frameCounter = 0;
  s.transitionKind = 0;
  if (!Extension_CallInitFunctions()) return;
  GR_Window_SetCursor((g_GameOptions.flags & kOptionShowCursor) != 0 ? 0 : -1);
  FreeStoredRooms();
  g_StoredRooms.assign(static_cast<size_t>(Room_GetCount()), nullptr);
  Run_FreeCarriedInstances();
  if (g_DebuggerStarted == 0) Run_EnterFirstRoom();
  g_Console->Output("StartGame() - DONE\n");
  MemoryManager_ReportTotal();
}

void Run_EnterFirstRoom() {
  if (g_RoomOrder.empty()) {
    // A game with nothing to start cannot be started.
    g_Console->Output("No room to start: the room order is empty\n");
    Run_SetFailed();
    g_NewRoom = kNewRoomEndGame;
  } else {
    Run_StartRoom(Room_First(), true);
  }
}

void Run_StartRoom(int32_t n, bool startingGame) {
  g_NewRoom = kNewRoomNone;
  if (startingGame) IO_Clear();
  Effect_Clear();
  if (!Room_Exists(n)) {
    ReportMissingRoom(n);
    return;
  }
  if (static_cast<size_t>(n) >= g_StoredRooms.size()) g_StoredRooms.resize(static_cast<size_t>(n) + 1, nullptr);
  g_CurrentRoomIndex = n;
  CRoom* room = g_StoredRooms[static_cast<size_t>(n)];
  bool fresh = room == nullptr;
  if (fresh) {
    room = new CRoom();
    g_StoredRooms[static_cast<size_t>(n)] = room;
    room->CopyFromResource(Room_Get(n), true);
  } else {
    for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
      instance->JoinObjectLists(instance->i_object);
      g_InstanceIdTable.Insert(instance->i_id, instance);
    }
  }
  g_RunRoom = room;
  room->SetUpViews();
  AdmitCarriedInstances(room);
  if (fresh) CreateRoomInstances(room);
  RemoveMarked(room);
  if (startingGame) {
    PerformEventForAll(kEventOtherType, 2);
    RemoveMarked(room);
  }
  if (fresh && room->m_creationCode != nullptr) {
    CInstance* holder = Instance_CreateDetached(0, 0, 0, 0);
    Code_ExecuteOrReport(holder, holder, room->m_creationCode, nullptr);
    Instance_DeleteDetached(holder);
  }
  PerformEventForAll(kEventOtherType, 4);
  RemoveMarked(room);
}

void Run_EndRoom(bool endingGame) {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  RemoveMarked(room);
  // The events of leaving run even while the change that leaves the room is pending.
  int32_t pending = g_NewRoom;
  g_NewRoom = kNewRoomNone;
  PerformEventForAll(kEventOtherType, 5);
  RemoveMarked(room);
  if (endingGame) {
    PerformEventForAll(kEventOtherType, 3);
    RemoveMarked(room);
  }
  g_NewRoom = pending;
  IO_ClearVirtualKeys();

  Run_FreeCarriedInstances();
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
    if (!Instance_IsLive(instance) || instance->i_persistent == 0) continue;
    auto* copy = new CInstance(instance->i_x, instance->i_y, instance->i_id, instance->i_objindex, false);
    copy->CopyFrom(instance, false);
    g_CarriedInstances.push_back(copy);
    instance->i_marked = 1;
    g_InstancesMarked = 1;
  }
  RemoveMarked(room);

  if (room->m_persistent != 0) {
    // The room is kept with its instances, which leave the object lists and the id table until it is
    // entered again.
    std::vector<CInstance*> kept;
    for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
      if (!Instance_IsLive(instance) || instance->i_persistent != 0) continue;
      kept.push_back(instance);
      g_InstanceIdTable.RemoveInstance(instance->i_id, instance);
    }
    Object_LeaveListsTogether(kept.data(), static_cast<int32_t>(kept.size()));
  } else if (g_CurrentRoomIndex >= 0 && static_cast<size_t>(g_CurrentRoomIndex) < g_StoredRooms.size()) {
    delete g_StoredRooms[static_cast<size_t>(g_CurrentRoomIndex)];
    g_StoredRooms[static_cast<size_t>(g_CurrentRoomIndex)] = nullptr;
  }
  g_RunRoom = nullptr;
}

void Run_SwitchRoom(int32_t n) {
  if (!Room_Exists(n)) {
    ReportMissingRoom(n);
    return;
  }
  Run_EndRoom(false);
  Run_StartRoom(n, false);
}

void EndGame() {
  Run_EndRoom(true);
  g_RunRoom = nullptr;
  FreeStoredRooms();
  if (Extension_CallFinalFunctions()) GR_Window_SetCursor(0);
}

void Run_FreeCarriedInstances() {
  for (CInstance* copy : g_CarriedInstances) delete copy;
  g_CarriedInstances.clear();
  g_CarriedInstances.shrink_to_fit();
}
