// The object-list event passes and the changes applied after every pass.
#include "Files/Run/Run_Passes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

void Run_ObjectEventPass(int32_t type, int32_t subType) {
  uint64_t pass = Run_TakePassId();
  // Events may rebuild the object lists, add instances or delete objects: every list is read again
  // through its owner at each step, and instances are only ever appended during a pass.
  for (int32_t k = 0;; ++k) {
    const int32_t* objects = nullptr;
    int32_t count = 0;
    ObjectLists_Get(type, subType, &objects, &count);
    if (k >= count) break;
    int32_t objectIndex = objects[k];
    for (int32_t i = 0;; ++i) {
      CObject* object = Object_Get(objectIndex);
      if (object == nullptr || i >= object->instances.count) break;
      CInstance* instance = object->instances.items[i];
      if (!Instance_IsLive(instance) || instance->i_createdpass > pass) continue;
      PerformEventForInstance(instance, instance, type, subType);
    }
  }
}

void Run_StepEvents(int32_t subType) { Run_ObjectEventPass(kEventStep, subType); }

void Run_MoveChangedInstances() {
  // An object change may queue another instance's change (an event running meanwhile cannot, as none
  // runs here), so the queue is walked by index as it stands.
  for (int32_t i = 0; i < g_ObjectChangeList.count; ++i)
    static_cast<CInstance*>(g_ObjectChangeList.items[i])->ApplyObjectChange();
  g_ObjectChangeList.Clear();
}

namespace {
// From this many moved instances on the re-sort merges them into the list in one walk.
constexpr size_t kMergeFrom = 8;
}  // namespace

void Run_ResortDepthChanges() {
  InstanceList* active = g_RunRoom != nullptr ? &g_RunRoom->m_Active : nullptr;
  static std::vector<CInstance*> moved;  // kept between passes: no allocation once it has grown
  moved.clear();
  for (int32_t i = 0; i < g_DepthChangeList.count; ++i) {
    auto* instance = static_cast<CInstance*>(g_DepthChangeList.items[i]);
    instance->i_depthqueued = 0;
    if (active == nullptr || instance->i_deactivated != 0 || !active->Holds(instance)) continue;
    active->Remove(instance);
    moved.push_back(instance);
  }
  g_DepthChangeList.Clear();
  if (moved.empty()) return;
  // Inserting one by one walks the list from its start each time: many moves (depth := -y on every
  // instance) would cost the square of the room's size. They go in in one merge walk instead, which
  // gives the same order; a NaN depth has no order, so then they go in one by one.
  bool ordered = moved.size() >= kMergeFrom;
  for (size_t i = 0; ordered && i < moved.size(); ++i) ordered = !std::isnan(moved[i]->i_depth);
  for (CInstance* i = active->first; ordered && i != nullptr; i = i->i_next) ordered = !std::isnan(i->i_sortdepth);
  if (!ordered) {
    for (CInstance* instance : moved) active->InsertByDepth(instance);
    return;
  }
  std::stable_sort(moved.begin(), moved.end(),
                   [](const CInstance* a, const CInstance* b) { return a->i_depth < b->i_depth; });
  active->InsertSortedByDepth(moved.data(), static_cast<int32_t>(moved.size()));
}

void Run_ApplyPendingChanges() {
  if (g_ObjectChangeList.count > 0) Run_MoveChangedInstances();
  if (g_DepthChangeList.count > 0) Run_ResortDepthChanges();
  if (g_ActivationChangeList.count > 0) {
    if (g_RunRoom != nullptr) g_RunRoom->ApplyActivation();
    g_ActivationChangeList.Clear();
  }
}
