// The depth-ordered instance list, the instance id table, shut-down, detached instances, and the
// instance access of the variable module and the asynchronous pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Random.h"
#include "Files/Variable/Variable_Instances.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotPool.h"

InstanceIdTable g_InstanceIdTable;

// ---------------------------------------------------------------------------------------------------------
// InstanceList

InstanceList::~InstanceList() { MemoryManager_Free(m_items); }

namespace {

// Whether a, just before b, breaks the order of sort depths (a NaN breaks it whatever stands beside it).
inline int32_t OutOfOrder(const CInstance* a, const CInstance* b) {
  return a != nullptr && b != nullptr && !(a->i_sortdepth <= b->i_sortdepth) ? 1 : 0;
}

}  // namespace

void InstanceList::LinkBefore(CInstance* instance, CInstance* after) {
  CInstance* before = after != nullptr ? after->i_prev : last;
  m_disorder += OutOfOrder(before, instance) + OutOfOrder(instance, after) - OutOfOrder(before, after);
  if (std::isnan(instance->i_sortdepth)) ++m_nanDepths;
  instance->i_list = this;
  instance->i_next = after;
  instance->i_prev = before;
  if (before != nullptr)
    before->i_next = instance;
  else
    first = instance;
  if (after != nullptr)
    after->i_prev = instance;
  else
    last = instance;
  ++count;
  m_itemsStale = true;
}

void InstanceList::InsertByDepth(CInstance* instance) {
  // The place is before the first instance whose sort depth is greater. In a list in order that is just
  // after the last instance whose sort depth is not greater, found from the end, where new instances of
  // equal depth go: creating many costs no walk. A list out of order (NaN depths have no order, and an
  // instance put before a NaN may stay out of order after the NaN has gone), or a NaN depth (which goes
  // first, as no sort depth is at most it), takes the walk from the start.
  float depth = instance->i_depth;
  CInstance* after;
  if (m_disorder == 0 && !std::isnan(depth)) {
    CInstance* before = last;
    while (before != nullptr && before->i_sortdepth > depth) before = before->i_prev;
    after = before != nullptr ? before->i_next : first;
  } else {
    after = first;
    while (after != nullptr && after->i_sortdepth <= depth) after = after->i_next;
  }
  instance->i_sortdepth = depth;
  LinkBefore(instance, after);
}

void InstanceList::InsertSortedByDepth(CInstance* const* sorted, int32_t n) {
  // Each instance goes before the first one whose sort depth is greater, as InsertByDepth puts it; as the
  // depths only grow, the walk goes on from where the previous instance went in.
  CInstance* after = first;
  for (int32_t k = 0; k < n; ++k) {
    CInstance* instance = sorted[k];
    while (after != nullptr && after->i_sortdepth <= instance->i_depth) after = after->i_next;
    instance->i_sortdepth = instance->i_depth;
    LinkBefore(instance, after);
  }
}

void InstanceList::InsertAllByDepth(std::vector<CInstance*>* instances) {
  // From this many instances on they go in in one merge walk, which gives the order of one-by-one
  // insertion; a NaN depth has no order, so then they go in one by one.
  constexpr size_t kMergeFrom = 8;
  bool ordered = instances->size() >= kMergeFrom && !HasNanDepths() &&
                 std::none_of(instances->begin(), instances->end(),
                              [](const CInstance* instance) { return std::isnan(instance->i_depth); });
  if (!ordered) {
    for (CInstance* instance : *instances) InsertByDepth(instance);
    return;
  }
  std::stable_sort(instances->begin(), instances->end(),
                   [](const CInstance* a, const CInstance* b) { return a->i_depth < b->i_depth; });
  InsertSortedByDepth(instances->data(), static_cast<int32_t>(instances->size()));
}

void InstanceList::Append(CInstance* instance) { LinkBefore(instance, nullptr); }

void InstanceList::Remove(CInstance* instance) {
  if (instance->i_list != this) return;
  if (std::isnan(instance->i_sortdepth)) --m_nanDepths;
  m_disorder += OutOfOrder(instance->i_prev, instance->i_next) - OutOfOrder(instance->i_prev, instance) -
                OutOfOrder(instance, instance->i_next);
  if (instance->i_prev != nullptr)
    instance->i_prev->i_next = instance->i_next;
  else
    first = instance->i_next;
  if (instance->i_next != nullptr)
    instance->i_next->i_prev = instance->i_prev;
  else
    last = instance->i_prev;
  instance->i_prev = instance->i_next = nullptr;
  instance->i_list = nullptr;
  --count;
  m_itemsStale = true;
}

void InstanceList::Clear() {
  for (CInstance* instance = first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    instance->i_prev = instance->i_next = nullptr;
    instance->i_list = nullptr;
    instance = next;
  }
  first = last = nullptr;
  count = 0;
  m_nanDepths = 0;
  m_disorder = 0;
  m_itemsStale = true;
}

CInstance* const* InstanceList::Items(int32_t* n) {
  if (m_itemsStale) {
    if (count > m_itemsCapacity) {
      m_itemsCapacity = count + count / 2 + 16;
      m_items = static_cast<CInstance**>(
          MEM_REALLOC(m_items, static_cast<uint32_t>(m_itemsCapacity) * static_cast<uint32_t>(sizeof(CInstance*))));
    }
    int32_t k = 0;
    for (CInstance* instance = first; instance != nullptr; instance = instance->i_next) m_items[k++] = instance;
    m_itemsStale = false;
  }
  *n = count;
  return m_items;
}

// ---------------------------------------------------------------------------------------------------------
// InstanceIdTable

InstanceIdTable::InstanceIdTable() : m_idMix(Random_DeviceSeed()) {
  for (int32_t b = 0; b < 512; ++b) m_heads[b] = m_tails[b] = nullptr;
}

InstanceIdTable::~InstanceIdTable() {
  Clear(0);
  SlotPool_Release(&m_nodes);
  FreeIndex(m_index, m_indexMask + 1);
}

// A large index takes pages of its own, which come zero-filled: growing a large one writes only the slots it
// fills.
InstanceIdTable::Node** InstanceIdTable::AllocIndex(uint32_t slots) {
  size_t bytes = slots * sizeof(Node*);
  if (bytes >= kSlotPoolZeroedFrom) return static_cast<Node**>(SlotPool_MapZeroed(bytes));
  return static_cast<Node**>(MEM_ALLOC(static_cast<uint32_t>(bytes), true));
}

void InstanceIdTable::FreeIndex(Node** index, uint32_t slots) {
  if (index == nullptr) return;
  size_t bytes = slots * sizeof(Node*);
  if (bytes >= kSlotPoolZeroedFrom)
    SlotPool_UnmapZeroed(index, bytes);
  else
    MemoryManager_Free(index);
}

InstanceIdTable::Node* InstanceIdTable::NewNode() { return static_cast<Node*>(SlotPool_Take(&m_nodes)); }

void InstanceIdTable::FreeNode(Node* node) { SlotPool_Give(&m_nodes, node); }

uint32_t InstanceIdTable::Slot(int32_t id) const {
  uint32_t at = Home(id);
  while (m_index[at] != nullptr && m_index[at]->id != id) at = (at + 1) & m_indexMask;
  return at;
}

void InstanceIdTable::IndexGrow() {
  uint32_t oldSize = m_index != nullptr ? m_indexMask + 1 : 0;
  Node** old = m_index;
  uint32_t size = oldSize == 0 ? 1024 : oldSize * 2;
  m_index = AllocIndex(size);
  m_indexMask = size - 1;
  m_indexShift = 32 - static_cast<uint32_t>(__builtin_ctz(size));
  for (uint32_t k = 0; k < oldSize; ++k)
    if (old[k] != nullptr) m_index[Slot(old[k]->id)] = old[k];
  FreeIndex(old, oldSize);
}

void InstanceIdTable::IndexErase(uint32_t at) {
  // Backward shift: each entry after the gap that may not sit between its home and the gap moves into it,
  // so that no probe run is broken and no marker of a removed entry is needed.
  m_index[at] = nullptr;
  --m_indexCount;
  for (uint32_t next = (at + 1) & m_indexMask; m_index[next] != nullptr; next = (next + 1) & m_indexMask) {
    uint32_t home = Home(m_index[next]->id);
    if (((next - home) & m_indexMask) >= ((next - at) & m_indexMask)) {
      m_index[at] = m_index[next];
      m_index[next] = nullptr;
      at = next;
    }
  }
}

void InstanceIdTable::Insert(int32_t id, CInstance* instance) {
  Node* node = NewNode();
  int32_t b = id & 511;
  node->previous = m_tails[b];
  node->next = nullptr;
  node->sameNext = nullptr;
  node->sameLast = node;
  node->id = id;
  node->instance = instance;
  if (m_tails[b] != nullptr)
    m_tails[b]->next = node;
  else
    m_heads[b] = node;
  m_tails[b] = node;
  if (m_index == nullptr || static_cast<uint32_t>(m_indexCount + 1) * 2 > m_indexMask + 1) IndexGrow();
  uint32_t at = Slot(id);
  if (m_index[at] == nullptr) {
    m_index[at] = node;
    ++m_indexCount;
  } else {
    Node* first = m_index[at];
    first->sameLast->sameNext = node;
    first->sameLast = node;
  }
  ++m_count;
}

void InstanceIdTable::Dispose(CInstance* instance, int32_t mode) {
  if (mode == 1) {
    delete instance;  // the destructor cleans up
  } else if (mode == 2) {
    MemoryManager_Free(instance);
  }
}

bool InstanceIdTable::Remove(int32_t id, int32_t mode) { return Unlink(id, nullptr, mode); }

bool InstanceIdTable::RemoveInstance(int32_t id, const CInstance* instance) { return Unlink(id, instance, 0); }

bool InstanceIdTable::Unlink(int32_t id, const CInstance* instance, int32_t mode) {
  if (m_indexCount == 0) return false;
  uint32_t at = Slot(id);
  if (m_index[at] == nullptr) return false;
  // The first node of the id, or with an instance given the node of that instance among them.
  Node* sameBefore = nullptr;
  Node* node = m_index[at];
  while (node != nullptr && instance != nullptr && node->instance != instance) {
    sameBefore = node;
    node = node->sameNext;
  }
  if (node == nullptr) return false;
  if (sameBefore != nullptr) {
    sameBefore->sameNext = node->sameNext;
    if (m_index[at]->sameLast == node) m_index[at]->sameLast = sameBefore;
  } else if (node->sameNext != nullptr) {
    node->sameNext->sameLast = node->sameLast;
    m_index[at] = node->sameNext;
  } else {
    IndexErase(at);
  }
  int32_t b = id & 511;
  if (node->previous != nullptr)
    node->previous->next = node->next;
  else
    m_heads[b] = node->next;
  if (node->next != nullptr)
    node->next->previous = node->previous;
  else
    m_tails[b] = node->previous;
  CInstance* held = node->instance;
  FreeNode(node);
  --m_count;
  Dispose(held, mode);
  return true;
}

void InstanceIdTable::Clear(int32_t mode) {
  if (m_index != nullptr) std::memset(m_index, 0, (m_indexMask + 1) * sizeof(Node*));
  m_indexCount = 0;
  for (int32_t b = 0; b < 512; ++b) {
    Node* node = m_heads[b];
    m_heads[b] = m_tails[b] = nullptr;
    while (node != nullptr) {
      Node* next = node->next;
      CInstance* instance = node->instance;
      FreeNode(node);
      Dispose(instance, mode);
      node = next;
    }
  }
  m_count = 0;
}

// ---------------------------------------------------------------------------------------------------------

void Instance_FreeAll() {
  // The room lists must not keep pointers to the instances freed here.
  if (g_RunRoom != nullptr) {
    g_RunRoom->m_Active.Clear();
    g_RunRoom->m_Deactivated.Clear();
  }
  std::vector<CInstance*> all;
  all.reserve(static_cast<size_t>(g_InstanceIdTable.Count()));
  g_InstanceIdTable.Walk([&all](CInstance* instance) { all.push_back(instance); });
  Object_LeaveListsTogether(all.data(), static_cast<int32_t>(all.size()));
  g_InstanceIdTable.Clear(1);
  g_ObjectChangeList.Clear();
  g_DepthChangeList.Clear();
  Instance_ForgetActivationQueue();
}

void Instance_ForgetActivationQueue() {
  for (int32_t i = 0; i < g_ActivationChangeList.count; ++i)
    static_cast<CInstance*>(g_ActivationChangeList.items[i])->i_activationqueued = 0;
  g_ActivationChangeList.Clear();
}

CInstance* Instance_CreateDetached(float x, float y, int32_t id, int32_t objectIndex) {
  return new CInstance(x, y, id, objectIndex, false);
}

void Instance_DeleteDetached(CInstance* instance) { delete instance; }

namespace {

CVariableList* AccessVariables(CInstance* instance) { return instance->i_variables; }
int32_t AccessId(CInstance* instance) { return instance->i_id; }
int32_t AccessObjectIndex(CInstance* instance) { return instance->i_objindex; }
bool AccessMarked(CInstance* instance) { return instance->i_marked != 0; }
bool AccessDeactivated(CInstance* instance) { return instance->i_deactivated != 0; }
CInstance* AccessFind(int32_t id) { return Instance_Get(id); }

bool AccessRoomInstances(InstanceSpan* out) {
  if (g_RunRoom == nullptr) return false;
  out->items = g_RunRoom->m_Active.Items(&out->count);
  return true;
}

bool AccessObjectDescendants(int32_t objectIndex, InstanceSpan* out) {
  CObject* object = Object_Get(objectIndex);
  if (object == nullptr) return false;
  out->items = object->descendants.items;
  out->count = object->descendants.count;
  return true;
}

bool AccessObjectOwn(int32_t objectIndex, InstanceSpan* out) {
  CObject* object = Object_Get(objectIndex);
  if (object == nullptr) return false;
  out->items = object->instances.items;
  out->count = object->instances.count;
  return true;
}

bool AccessReceives(CInstance* instance, uint64_t pass) {
  return Instance_IsLive(instance) && instance->i_createdpass <= pass;
}

}  // namespace

void Instance_InstallAccess() {
  VariableInstanceAccess& v = g_VariableInstanceAccess;
  v.variables = AccessVariables;
  v.id = AccessId;
  v.objectIndex = AccessObjectIndex;
  v.marked = AccessMarked;
  v.deactivated = AccessDeactivated;
  v.find = AccessFind;
  v.roomInstances = AccessRoomInstances;
  v.objectInstances = AccessObjectDescendants;
  AsyncEventAccess& a = g_AsyncEventAccess;
  a.objectList = ObjectLists_Get;
  a.objectInstances = AccessObjectOwn;
  a.receives = AccessReceives;
  a.takePass = Run_TakePassId;
  a.performEvent = [](CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType) {
    PerformEvent(self, other, objectIndex, type, subType);
  };
}
