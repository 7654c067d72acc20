// The room's instance operations: adding an instance, removing marked ones, deleting, and moving
// instances between the active and deactivated lists.
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

CRoom* g_RunRoom = nullptr;

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex) {
  auto* instance = new CInstance(x, y, ++g_NextInstanceId, objectIndex, true);
  instance->CreatePhysicsBody(this);
  m_Active.InsertByDepth(instance);
  g_InstanceIdTable.Insert(instance->i_id, instance);
  return instance;
}

void CRoom::RemoveMarkedInstances() {
  for (CInstance* instance = m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (instance->i_marked != 0) DeleteInstance(instance);  // it leaves the depth queue as it is cleaned up
    instance = next;
  }
}

void CRoom::DeleteInstance(CInstance* instance) {
  g_InstanceIdTable.RemoveInstance(instance->i_id, instance);
  if (instance->i_list != nullptr) instance->i_list->Remove(instance);
  delete instance;  // the destructor cleans up
}

void CRoom::DeleteActiveInstances() {
  while (m_Active.first != nullptr) DeleteInstance(m_Active.first);
}

void CRoom::DeleteDeactivatedInstances() {
  while (m_Deactivated.first != nullptr) DeleteInstance(m_Deactivated.first);
}

void CRoom::ApplyActivation() {
  for (CInstance* instance = m_Deactivated.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (instance->i_deactivated == 0) {
      m_Deactivated.Remove(instance);
      m_Active.InsertByDepth(instance);
      instance->JoinObjectLists(instance->i_object);
    }
    instance = next;
  }
  for (CInstance* instance = m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (instance->i_deactivated != 0) {
      m_Active.Remove(instance);
      m_Deactivated.Append(instance);
      instance->LeaveObjectLists();
    }
    instance = next;
  }
}
