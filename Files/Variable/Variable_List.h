// CVariableList: the store of script variables by id (ids of 10000 and above): one per instance, one for
// the globals, one per script call for its locals. Nodes come from one shared pool that never shrinks; a
// chain through every node, newest first, holds them all. A list of a few variables is searched along that
// chain; past kVariableListUnbucketed variables it gets bucket heads (id mod the head count, chains newest
// first), 8 of them, doubled while the variables fill more than half of them, up to 64, so that chains
// stay as short as 64 heads made them at the sizes real instances have. Most instances have no variables
// of their own or a handful, and a room of many instances would otherwise hold a block of 64 heads per
// instance. The walk order is visible: dumps, the debugger and save games take the variables bucket by
// bucket of id mod 64, newest first inside a bucket, whatever the list's own head count (ForEachInOrder).
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct tagIConsole;
class IValueBuffer;

struct VariableNode {
  VariableNode* next;     // next in the bucket chain
  VariableNode* allNext;  // next in the all-variables chain; the link of the free pool
  ScriptValue value;      // owned; its address stays put for the node's life (arrays keep it as owner)
  int32_t id;
};

// Set by a read through a target that finds no instance (Variable_GetOnTarget); cleared by every read.
extern uint8_t g_InstanceNotFound;
// The game's option that makes reading an unset variable an error: the read then gives the marker
// 12345678.9 and fails. Written by the options loader.
extern bool g_UnsetVariableIsError;
constexpr double kUnsetVariableMarker = 12345678.9;

// The buckets of the visible walk order, and the most heads a list grows to.
constexpr int32_t kVariableBuckets = 64;
// Up to this many variables a list has no bucket heads.
constexpr int32_t kVariableListUnbucketed = 2;

class CVariableList {
 public:
  CVariableList();
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  void Clear();
  // Reads the variable (or one element of it) into out (raw storage, owned by the caller afterwards). An
  // unset variable reads as real 0 with true, or the marker with false under g_UnsetVariableIsError.
  bool Get(int32_t id, int32_t index, ScriptValue* out);
  // Assigns the variable (or one element), adding it when it is new.
  void Set(int32_t id, int32_t index, const ScriptValue* value);
  VariableNode* FindOrAdd(int32_t id);
  bool Has(int32_t id) const { return Find(id) != nullptr; }
  VariableNode* Find(int32_t id) const {
    if (m_buckets == nullptr) {
      for (VariableNode* node = m_all; node != nullptr; node = node->allNext)
        if (node->id == id) return node;
      return nullptr;
    }
    for (VariableNode* node = m_buckets[id & m_mask]; node != nullptr; node = node->next)
      if (node->id == id) return node;
    return nullptr;
  }
  // Calls visit(node) for every variable in the visible order: bucket id mod 64 from 0 to 63, newest first
  // inside a bucket.
  template <class Visit>
  void ForEachInOrder(Visit visit) const;
  // Replaces this list's content by deep copies of other's variables (each bucket chain comes out reversed).
  void CopyFrom(const CVariableList* other);
  void Save(IValueBuffer* buffer) const;
  // Replaces the content by the saved variables whose names the running game has; false when the data is
  // damaged (what was read before stays loaded).
  bool Load(IValueBuffer* buffer);
  void Dump(tagIConsole* console) const;

  int32_t Count() const { return m_count; }
  VariableNode* Newest() const { return m_all; }

 private:
  void Link(VariableNode* node);
  // Makes m_buckets for the present count (8 heads, doubled up to twice the count, 64 at most) and
  // chains every node into them, each chain newest first.
  void MakeBuckets();
  bool GetUnset(ScriptValue* out);

  VariableNode** m_buckets;  // m_mask + 1 heads once the list outgrew kVariableListUnbucketed, else null
  VariableNode* m_all;       // the node added last
  int32_t m_count;
  int32_t m_mask;  // the head count less one
};

// The pool of free nodes shared by every list, chained through allNext.
extern VariableNode* g_VariableNodeFreeList;
VariableNode* VariableNode_Grow();  // out of line: a fresh node whose free-list link is null

// A node from the pool (or a new one) holding id and the real 0; the caller links it.
inline VariableNode* VariableNode_Take(int32_t id) {
  VariableNode* node = g_VariableNodeFreeList != nullptr ? g_VariableNodeFreeList : VariableNode_Grow();
  g_VariableNodeFreeList = node->allNext;
  node->next = nullptr;
  node->allNext = nullptr;
  ScriptValue_InitReal(&node->value, 0);
  node->id = id;
  return node;
}
// Prints one value as the dumps and traces show it: 3 -> "3", 2.5 -> "2.500000", strings in quotes,
// arrays up to 30 rows of 30 elements.
void Variable_PrintValue(tagIConsole* console, const ScriptValue* value);

inline bool CVariableList::Get(int32_t id, int32_t index, ScriptValue* out) {
  g_ArrayError.flag = 0;
  g_InstanceNotFound = 0;
  VariableNode* node = Find(id);
  if (node == nullptr) return GetUnset(out);
  if (index == kArrayNoIndex && (node->value.kind & kValueKindMask) != kValueArray) {
    ScriptValue_CopyFresh(out, &node->value);
    return true;
  }
  return ScriptValue_ArrayGet(out, &node->value, index);
}

inline void CVariableList::Set(int32_t id, int32_t index, const ScriptValue* value) {
  g_ArrayError.flag = 0;
  ScriptValue_AssignIndexed(&FindOrAdd(id)->value, value, index);
}

inline VariableNode* CVariableList::FindOrAdd(int32_t id) {
  VariableNode* node = Find(id);
  if (node != nullptr) return node;
  node = VariableNode_Take(id);
  Link(node);
  return node;
}

inline void CVariableList::Link(VariableNode* node) {
  node->allNext = m_all;
  m_all = node;
  ++m_count;
  if (m_buckets == nullptr) {
    if (m_count > kVariableListUnbucketed) MakeBuckets();
    return;
  }
  if (2 * m_count > m_mask + 1 && m_mask + 1 < kVariableBuckets) {
    MakeBuckets();
    return;
  }
  VariableNode*& head = m_buckets[node->id & m_mask];
  node->next = head;
  head = node;
}

template <class Visit>
void CVariableList::ForEachInOrder(Visit visit) const {
  if (m_mask == kVariableBuckets - 1) {
    for (int32_t b = 0; b < kVariableBuckets; ++b)
      for (VariableNode* node = m_buckets[b]; node != nullptr; node = node->next) visit(node);
    return;
  }
  // Fewer heads than 64, so at most 16 variables. The all-chain is newest first, as each bucket's chain
  // is: sorted by bucket, keeping that order inside a bucket, it gives the walk order.
  VariableNode* nodes[kVariableBuckets / 2];
  int32_t n = 0;
  for (VariableNode* node = m_all; node != nullptr && n < kVariableBuckets / 2; node = node->allNext) {
    int32_t at = n++;
    int32_t bucket = node->id & (kVariableBuckets - 1);
    for (; at > 0 && (nodes[at - 1]->id & (kVariableBuckets - 1)) > bucket; --at) nodes[at] = nodes[at - 1];
    nodes[at] = node;
  }
  for (int32_t i = 0; i < n; ++i) visit(nodes[i]);
}
