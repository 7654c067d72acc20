// The depth-ordered instance list, the instance id table, shut-down, detached instances, and the
// instance access of the variable module and the asynchronous pass.
#include <cstring>

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Instances.h"
#include "Platform/MemoryManager.h"

InstanceIdTable g_InstanceIdTable;

// ---------------------------------------------------------------------------------------------------------
// InstanceList

InstanceList::~InstanceList() { MemoryManager_Free(m_items); }

void InstanceList::InsertByDepth(CInstance* instance) {
  CInstance* after = first;
  while (after != nullptr && after->i_sortdepth <= instance->i_depth) after = after->i_next;
  instance->i_sortdepth = instance->i_depth;
  instance->i_list = this;
  if (after == nullptr) {
    instance->i_prev = last;
    instance->i_next = nullptr;
    if (last != nullptr)
      last->i_next = instance;
    else
      first = instance;
    last = instance;
  } else {
    instance->i_next = after;
    instance->i_prev = after->i_prev;
    if (after->i_prev != nullptr)
      after->i_prev->i_next = instance;
    else
      first = instance;
    after->i_prev = instance;
  }
  ++count;
  m_itemsStale = true;
}

void InstanceList::InsertSortedByDepth(CInstance* const* sorted, int32_t n) {
  // Each instance goes before the first one whose sort depth is greater, as InsertByDepth puts it; as the
  // depths only grow, the walk goes on from where the previous instance went in.
  CInstance* after = first;
  for (int32_t k = 0; k < n; ++k) {
    CInstance* instance = sorted[k];
    while (after != nullptr && after->i_sortdepth <= instance->i_depth) after = after->i_next;
    instance->i_sortdepth = instance->i_depth;
    instance->i_list = this;
    instance->i_next = after;
    instance->i_prev = after != nullptr ? after->i_prev : last;
    if (instance->i_prev != nullptr)
      instance->i_prev->i_next = instance;
    else
      first = instance;
    if (after != nullptr)
      after->i_prev = instance;
    else
      last = instance;
  }
  count += n;
  m_itemsStale = true;
}

void InstanceList::Append(CInstance* instance) {
  instance->i_list = this;
  instance->i_prev = last;
  instance->i_next = nullptr;
  if (last != nullptr)
    last->i_next = instance;
  else
    first = instance;
  last = instance;
  ++count;
  m_itemsStale = true;
}

void InstanceList::Remove(CInstance* instance) {
  if (instance->i_list != this) return;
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

InstanceIdTable::InstanceIdTable() {
  for (int32_t b = 0; b < 512; ++b) m_heads[b] = m_tails[b] = nullptr;
}

InstanceIdTable::~InstanceIdTable() { Clear(0); }

void InstanceIdTable::Insert(int32_t id, CInstance* instance) {
  auto* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node), false));
  int32_t b = id & 511;
  node->previous = m_tails[b];
  node->next = nullptr;
  node->id = id;
  node->instance = instance;
  if (m_tails[b] != nullptr)
    m_tails[b]->next = node;
  else
    m_heads[b] = node;
  m_tails[b] = node;
  ++m_count;
}

CInstance* InstanceIdTable::Find(int32_t id) const {
  for (Node* node = m_heads[id & 511]; node != nullptr; node = node->next)
    if (node->id == id) return node->instance;
  return nullptr;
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
  int32_t b = id & 511;
  for (Node* node = m_heads[b]; node != nullptr; node = node->next) {
    if (node->id != id || (instance != nullptr && node->instance != instance)) continue;
    if (node->previous != nullptr)
      node->previous->next = node->next;
    else
      m_heads[b] = node->next;
    if (node->next != nullptr)
      node->next->previous = node->previous;
    else
      m_tails[b] = node->previous;
    CInstance* instance = node->instance;
    MemoryManager_Free(node);
    --m_count;
    Dispose(instance, mode);
    return true;
  }
  return false;
}

void InstanceIdTable::Clear(int32_t mode) {
  for (int32_t b = 0; b < 512; ++b) {
    for (Node* node = m_heads[b]; node != nullptr;) {
      Node* next = node->next;
      CInstance* instance = node->instance;
      MemoryManager_Free(node);
      Dispose(instance, mode);
      node = next;
    }
    m_heads[b] = m_tails[b] = nullptr;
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
  g_InstanceIdTable.Clear(1);
  g_ObjectChangeList.Clear();
  g_DepthChangeList.Clear();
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
