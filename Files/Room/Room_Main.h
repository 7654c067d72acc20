// The running room as far as instances need it: its active and deactivated instance lists and the room
// operations that add, remove, delete and (de)activate instances.
//
// STAND-IN for the rooms module: until rooms are built this record holds only the two instance lists,
// and nothing but the tests makes one. The rooms module completes CRoom (its resource fields, loading,
// entering and leaving, drawing) and keeps the operations below, which belong to the instances.
#pragma once

#include <cstdint>

#include "Files/Object/Object_Instance.h"

class CRoom {
 public:
  CRoom() = default;
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // A new instance of object at (x, y) with the next instance id: inserted by depth into the active list
  // and into the id table. No event runs.
  CInstance* AddInstance(float x, float y, int32_t objectIndex);
  // Deletes every marked instance of the active list (deactivated ones stay until activated again).
  void RemoveMarkedInstances();
  // Takes the instance out of the id table and its list, cleans it up and frees it.
  void DeleteInstance(CInstance* instance);
  void DeleteActiveInstances();
  void DeleteDeactivatedInstances();
  // Moves instances whose deactivated byte changed during the pass between the two lists.
  void ApplyActivation();

  InstanceList m_Active;
  InstanceList m_Deactivated;
};

// The running room, or null.
extern CRoom* g_RunRoom;
