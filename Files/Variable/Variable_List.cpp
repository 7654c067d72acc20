// CVariableList: clearing, unset reads, deep copies, the save form and its load, the dump and the print
// form of one value; the shared node pool.
#include "Files/Variable/Variable_List.h"

#include <cinttypes>
#include <cmath>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_ValueBuffer.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotPool.h"

// Carries the heavier half of the variable store, while lookup and linking stay inline in the
// header. Cleared nodes go to a free list shared by every list, and a fresh node is taken from the
// slot pool only when that list is empty. Copying, saving and dumping share one walk, so their
// order does not depend on how many heads a list has. Loading goes the other way, turning each
// saved name back into an id before it stores the value.
uint8_t g_InstanceNotFound = 0;
bool g_UnsetVariableIsError = false;
VariableNode* g_VariableNodeFreeList = nullptr;

namespace {

// Fresh nodes, once the free list is empty; the pool is never given back.
constinit SlotPool g_NodePool = SlotPool_Make(sizeof(VariableNode), alignof(VariableNode));

constexpr int32_t kPrintLimit = 30;
// Bounds the recursion through distinct arrays nested in each other, which the walking mark does
// not stop.
constexpr int32_t kPrintNestingLimit = 1000;

void PrintValue(tagIConsole* console, const ScriptValue* value, int32_t depth) {
  switch (value->kind) {  // the whole word: a value carrying flags prints nothing
    case kValueReal: {
      double x = value->real;
      // The range test comes before the cast, which is undefined for a double outside int32. So
      // 3000000000 prints as 3000000000.000000, and infinities and NaN also take the %f branch.
      if (x == std::trunc(x) && x >= -2147483648.0 && x <= 2147483647.0)
        console->Output("%d", static_cast<int32_t>(x));
      else
        console->Output("%f", x);
      return;
    }
    case kValueString:
      console->Output("\"%s\"", value->text != nullptr ? value->text : "");
      return;
    case kValueArray: {
      ScriptArray* record = value->arr;
      if (record != nullptr && (record->walking != 0 || depth >= kPrintNestingLimit)) {
        console->Output("...");
        return;
      }
      console->Output("{ ");
      if (record != nullptr) {
        // Marks the arrays on the current path, so one that contains itself prints "..." there.
        // The mark is cleared after the rows, so an array reached twice side by side prints in
        // full both times.
        record->walking = 1;
        int32_t rows = record->rowCount < kPrintLimit ? record->rowCount : kPrintLimit;
        for (int32_t r = 0; r < rows; ++r) {
          const ScriptArrayRow& row = record->rows[r];
          console->Output("{ ");
          int32_t columns = row.length < kPrintLimit ? row.length : kPrintLimit;
          for (int32_t c = 0; c < columns; ++c) {
            if (c > 0) console->Output(" ,");
            PrintValue(console, &row.elements[c], depth + 1);
          }
          if (row.length > kPrintLimit) console->Output(" ... ");
          console->Output("},  ");
        }
        if (record->rowCount > kPrintLimit) console->Output(" ... ");
        record->walking = 0;
      }
      console->Output(" }");
      return;
    }
    case kValueInt64:
      console->Output("%" PRId64, value->i64);
      return;
    case kValueInt32:
      console->Output("%d", value->i32);
      return;
    case kValueUndefined:
      console->Output("undefined");
      return;
    case kValuePointer:
      console->Output("%p", value->ptr);
      return;
    default:
      return;
  }
}

}  // namespace

VariableNode* VariableNode_Grow() {
  // Taken only when the free list is empty, which the caller leaves as it is by following this node's link.
  auto* node = static_cast<VariableNode*>(SlotPool_Take(&g_NodePool));
  node->allNext = nullptr;
  return node;
}

CVariableList::CVariableList() : m_buckets(nullptr), m_all(nullptr), m_count(0), m_mask(0) {}

CVariableList::~CVariableList() {
  Clear();
  MemoryManager_Free(m_buckets);
}

void CVariableList::MakeBuckets() {
  // The head count stays a power of two so that m_mask can pick the bucket. Three variables get 8
  // heads, the fifth makes it 16, the ninth 32 and the seventeenth 64.
  int32_t heads = 8;
  while (heads < 2 * m_count && heads < kVariableBuckets) heads *= 2;
  // The old heads can go first, because the chains are rebuilt from m_all alone.
  MemoryManager_Free(m_buckets);
  m_buckets = static_cast<VariableNode**>(MEM_ALLOC(static_cast<uint32_t>(heads) * sizeof(VariableNode*), true));
  m_mask = heads - 1;
  // Appended at each chain's tail in all-chain order (newest first), so each chain comes out newest first.
  VariableNode* tails[kVariableBuckets] = {};
  for (VariableNode* node = m_all; node != nullptr; node = node->allNext) {
    int32_t bucket = node->id & m_mask;
    // Cuts the link of the old chain, which could lead into another bucket.
    node->next = nullptr;
    (tails[bucket] != nullptr ? tails[bucket]->next : m_buckets[bucket]) = node;
    tails[bucket] = node;
  }
}

void CVariableList::Clear() {
  VariableNode* node = m_all;
  while (node != nullptr) {
    VariableNode* next = node->allNext;
    // Must happen here, as VariableNode_Take overwrites the value without freeing it.
    ScriptValue_Free(&node->value);
    node->next = nullptr;
    node->allNext = g_VariableNodeFreeList;
    g_VariableNodeFreeList = node;
    node = next;
  }
  // The heads and m_mask are kept for refilling, so stale heads would lead into nodes now on the
  // free list.
  if (m_buckets != nullptr)
    for (int32_t b = 0; b <= m_mask; ++b) m_buckets[b] = nullptr;
  m_all = nullptr;
  m_count = 0;
}

bool CVariableList::GetUnset(ScriptValue* out) {
  if (g_UnsetVariableIsError) {
    ScriptValue_InitReal(out, kUnsetVariableMarker);
    return false;
  }
  ScriptValue_InitReal(out, 0);
  return true;
}

void CVariableList::CopyFrom(const CVariableList* other) {
  if (other == this) return;  // clearing first would leave nothing to copy
  Clear();
  if (other == nullptr) return;
  // Link puts each copy in front, which turns the order round: 10064 walked before 10000 (both
  // bucket 16) is walked after it in the copy.
  other->ForEachInOrder([this](const VariableNode* node) {
    VariableNode* copy = VariableNode_Take(node->id);
    ScriptValue_CopyDeep(&copy->value, &node->value);
    Link(copy);
  });
}

void CVariableList::Save(IValueBuffer* buffer) const {
  buffer->WriteS32(m_count);
  ForEachInOrder([buffer](const VariableNode* node) {
    // Saved by name, since Load looks the id up again in the running game.
    buffer->WriteString(Code_Variable_GetName(node->id));
    ScriptValue_Save(&node->value, buffer);
  });
}

bool CVariableList::Load(IValueBuffer* buffer) {
  Clear();
  int32_t count = 0;
  if (!buffer->ReadS32(&count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (!buffer->ReadString(&name)) return false;
    int32_t id = Code_Variable_Find(name);
    if (id < 0) {
      g_Console->Output("WARNING: Load game failed to find variable \"%s\"\n", name != nullptr ? name : "");
      // The value is still read, to bring the buffer to the next name.
      ScriptValue skipped;
      bool ok = ScriptValue_Load(&skipped, buffer);
      ScriptValue_Free(&skipped);
      MemoryManager_Free(name);
      if (!ok) return false;
      continue;
    }
    MemoryManager_Free(name);
    // A damaged save may name one variable twice; the later value replaces the earlier.
    VariableNode* node = FindOrAdd(id);
    ScriptValue_Free(&node->value);
    if (!ScriptValue_Load(&node->value, buffer)) return false;
  }
  return true;
}

void CVariableList::Dump(tagIConsole* console) const {
  ForEachInOrder([console](const VariableNode* node) {
    console->Output("%s(%d) = ", Code_Variable_GetName(node->id), node->id);
    PrintValue(console, &node->value, 0);
    console->Output("\n");
  });
}

void Variable_PrintValue(tagIConsole* console, const ScriptValue* value) { PrintValue(console, value, 0); }
