// CVariableList: the store of script variables by id (ids of 10000 and above): one per instance, one for
// the globals, one per script call for its locals. 64 buckets (id mod 64), chains newest first, a second
// chain through every node newest first, nodes from one shared pool that never shrinks. The bucket and
// chain orders are visible: dumps, the debugger and save games walk buckets 0..63, each from its head.
// The bucket heads are a block of their own, made when the first variable is added: most instances have
// no variables of their own, and a room of many instances would otherwise hold a block per instance.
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

constexpr int32_t kVariableBuckets = 64;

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
    if (m_buckets == nullptr) return nullptr;
    for (VariableNode* node = m_buckets[id & (kVariableBuckets - 1)]; node != nullptr; node = node->next)
      if (node->id == id) return node;
    return nullptr;
  }
  // Replaces this list's content by deep copies of other's variables (each bucket chain comes out reversed).
  void CopyFrom(const CVariableList* other);
  void Save(IValueBuffer* buffer) const;
  // Replaces the content by the saved variables whose names the running game has; false when the data is
  // damaged (what was read before stays loaded).
  bool Load(IValueBuffer* buffer);
  void Dump(tagIConsole* console) const;

  int32_t Count() const { return m_count; }
  VariableNode* Bucket(int32_t bucket) const { return m_buckets != nullptr ? m_buckets[bucket] : nullptr; }
  VariableNode* Newest() const { return m_all; }

 private:
  void Link(VariableNode* node);
  void MakeBuckets();
  bool GetUnset(ScriptValue* out);

  VariableNode** m_buckets;  // kVariableBuckets heads once a variable was added, else null
  VariableNode* m_all;  // the node added last
  int32_t m_count;
};

// The pool of free nodes shared by every list, chained through allNext.
extern VariableNode* g_VariableNodeFreeList;
VariableNode* VariableNode_Grow();  // out of line: adds a block of nodes to the pool and returns the first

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
  if (m_buckets == nullptr) MakeBuckets();
  VariableNode*& head = m_buckets[node->id & (kVariableBuckets - 1)];
  node->next = head;
  head = node;
  node->allNext = m_all;
  m_all = node;
  ++m_count;
}
