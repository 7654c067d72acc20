// The priority queue's operations.
#include "Files/Support/Support_DsPriority.h"

#include "Platform/MemoryManager.h"

namespace {
// Added to the entry count when the arrays are full: the first Add makes room for 16 entries and
// the seventeenth for 32.
constexpr int32_t kGrowStep = 16;

void ReleaseSlots(ScriptValue* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) ScriptValue_Free(&slots[i]);
}
}  // namespace

// Appends at the end without looking for an equal value, so one value may be queued several times.
// Order is left to the searches, which scan the entries.
void CDS_Priority::Add(const ScriptValue* value, const ScriptValue* priority) {
  ScriptValue v, p;  // taken before growth may move what they point into
  ScriptValue_CopyFresh(&v, value);
  ScriptValue_CopyFresh(&p, priority);
  // Both arrays are grown together, so the capacity of the values stands for that of the
  // priorities too.
  if (count >= valuesCapacity) {
    int64_t capacity = static_cast<int64_t>(count) + kGrowStep;
    Ds_GrowSlots(&values, capacity);
    Ds_GrowSlots(&priorities, capacity);
    valuesCapacity = prioritiesCapacity = static_cast<int32_t>(capacity);
  }
  ScriptValue_Free(&values[count]);  // a stale copy left by DeleteValue
  ScriptValue_Free(&priorities[count]);
  // Plain assignment hands what v and p own to the slots, so neither is released here.
  values[count] = v;
  priorities[count] = p;
  ++count;
}

int32_t CDS_Priority::FindIndex(const ScriptValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (Ds_CompareValues(&values[i], value) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const ScriptValue* value, const ScriptValue* priority) {
  int32_t i = FindIndex(value);
  if (i >= 0) ScriptValue_Copy(&priorities[i], priority);
}

// The pointer leads into the priorities array, so an Add that grows it may leave the pointer
// stale.
ScriptValue* CDS_Priority::FindPriority(const ScriptValue* value) {
  int32_t i = FindIndex(value);
  return i >= 0 ? &priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const ScriptValue* value) {
  int32_t i = FindIndex(value);
  if (i < 0) return;
  int32_t last = count - 1;
  if (i != last) {
    // The last slot keeps its own copy past the new count until an Add reuses it or Clear releases
    // it.
    ScriptValue_Copy(&values[i], &values[last]);
    ScriptValue_Copy(&priorities[i], &priorities[last]);
  } else {
    ScriptValue_Free(&values[i]);
    ScriptValue_Free(&priorities[i]);
  }
  --count;
}

// Walks entries 1..count-1 from entry 0, taking one that compares strictly lower (sign -1) or higher (+1).
int32_t CDS_Priority::ExtremeIndex(int32_t sign) const {
  if (count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (Ds_CompareValues(&priorities[i], &priorities[best]) * sign > 0) best = i;
  return best;
}

ScriptValue* CDS_Priority::FindMin() {
  int32_t i = ExtremeIndex(-1);
  return i >= 0 ? &values[i] : nullptr;
}

ScriptValue* CDS_Priority::FindMax() {
  int32_t i = ExtremeIndex(1);
  return i >= 0 ? &values[i] : nullptr;
}

// With 4 entries and index 1, entry 3 moves to slot 1, slot 3 becomes real 0 and the count drops
// to 3.
void CDS_Priority::DeleteAt(int32_t index, ScriptValue* out) {
  ScriptValue_InitReal(out, 0);
  if (index < 0) return;
  ScriptValue_CopyFresh(out, &values[index]);
  ScriptValue_Free(&values[index]);
  ScriptValue_Free(&priorities[index]);
  int32_t last = count - 1;
  if (index != last) {
    values[index] = values[last];  // moved, not copied: the vacated slots become real 0
    priorities[index] = priorities[last];
  }
  // Overwritten without a release, since what the slot held now belongs to the slot at index.
  ScriptValue_InitReal(&values[last], 0);
  ScriptValue_InitReal(&priorities[last], 0);
  --count;
}

void CDS_Priority::DeleteMin(ScriptValue* out) { DeleteAt(ExtremeIndex(-1), out); }
void CDS_Priority::DeleteMax(ScriptValue* out) { DeleteAt(ExtremeIndex(1), out); }

void CDS_Priority::Clear() {
  // Runs to the capacity, not the count, because slots past the count can still hold copies.
  ReleaseSlots(values, valuesCapacity);
  ReleaseSlots(priorities, prioritiesCapacity);
  MemoryManager_Free(values);
  MemoryManager_Free(priorities);
  values = priorities = nullptr;
  valuesCapacity = prioritiesCapacity = 0;
  count = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  // Must come before Clear, which would otherwise empty the very queue being copied.
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  Ds_GrowSlots(&values, source->valuesCapacity);
  Ds_GrowSlots(&priorities, source->prioritiesCapacity);
  // Every slot up to the capacity is copied, those past the count included.
  for (int32_t i = 0; i < source->valuesCapacity; ++i) ScriptValue_CopyFresh(&values[i], &source->values[i]);
  for (int32_t i = 0; i < source->prioritiesCapacity; ++i)
    ScriptValue_CopyFresh(&priorities[i], &source->priorities[i]);
  valuesCapacity = source->valuesCapacity;
  prioritiesCapacity = source->prioritiesCapacity;
  count = source->count;
}
