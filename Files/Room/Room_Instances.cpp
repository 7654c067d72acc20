// The room's instance operations: adding an instance, removing marked ones, deleting, and moving
// instances between the active and deactivated lists.
#include <vector>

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

namespace {

// Deletes the instances of the list that pass the test: they leave the object lists together first, so
// that emptying a room of many instances costs one walk of each list rather than one per instance. For
// a test that passes every instance the vector takes room for the whole list at once rather than growing
// by steps.
template <typename Test>
void DeleteWhere(CRoom* room, InstanceList* list, Test test, bool everyone) {
  static std::vector<CInstance*> doomed;
  doomed.clear();
  if (everyone) doomed.reserve(static_cast<size_t>(list->count));
  for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_next)
    if (test(instance)) doomed.push_back(instance);
  if (doomed.empty()) return;
  // A deletion runs no code, so the list cannot change under the walk; the vector is kept for the next
  // call, and taken over here in case a destructor ever empties another room.
  std::vector<CInstance*> taken;
  taken.swap(doomed);
  Object_LeaveListsTogether(taken.data(), static_cast<int32_t>(taken.size()));
  for (CInstance* instance : taken) room->DeleteInstance(instance);
  taken.clear();
  doomed.swap(taken);
}

}  // namespace

void CRoom::RemoveMarkedInstances() {
  DeleteWhere(this, &m_Active, [](const CInstance* instance) { return instance->i_marked != 0; }, false);
}

void CRoom::DeleteInstance(CInstance* instance) {
  g_InstanceIdTable.RemoveInstance(instance->i_id, instance);
  if (instance->i_list != nullptr) instance->i_list->Remove(instance);
  delete instance;  // the destructor cleans up
}

void CRoom::DeleteActiveInstances() {
  DeleteWhere(this, &m_Active, [](const CInstance*) { return true; }, true);
}

void CRoom::DeleteDeactivatedInstances() {
  DeleteWhere(this, &m_Deactivated, [](const CInstance*) { return true; }, true);
}

void CRoom::ApplyActivation() {
  for (CInstance* instance = m_Deactivated.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (instance->i_deactivated == 0) {
      if (instance->i_marked != 0) g_InstancesMarked = 1;
      m_Deactivated.Remove(instance);
      m_Active.InsertByDepth(instance);
      instance->JoinObjectLists(instance->i_object);
    }
    instance = next;
  }
  // The deactivated leave their objects' lists together: deactivating most of a large room costs one
  // walk of each list.
  static std::vector<CInstance*> leaving;
  leaving.clear();
  for (CInstance* instance = m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (instance->i_deactivated != 0) {
      m_Active.Remove(instance);
      m_Deactivated.Append(instance);
      leaving.push_back(instance);
    }
    instance = next;
  }
  Object_LeaveListsTogether(leaving.data(), static_cast<int32_t>(leaving.size()));
}

void Room_MarkSpriteBoxes(int32_t sprite) {
  if (g_RunRoom == nullptr) return;
  for (InstanceList* list : {&g_RunRoom->m_Active, &g_RunRoom->m_Deactivated})
    for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_next)
      if (instance->i_spriteindex == sprite) instance->i_bboxdirty = 1;
}
