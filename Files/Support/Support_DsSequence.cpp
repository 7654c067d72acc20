// Stack, queue and list: growth steps, the queue's move-down rule, list search, sorting and shuffling.
#include "Files/Support/Support_DsSequence.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Files/Support/Support_Random.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kGrowStep = 16;

// Releases slots [0, n) and leaves them undefined.
void ReleaseSlots(ScriptValue* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) ScriptValue_Free(&slots[i]);
}

// Makes room for capacity slots; returns capacity. The containers' capacities grow by small steps, and
// ds_queue_write shows a queue's, but the block under them at least doubles, so that a growing container
// copies its values a logarithmic number of times and not at every step.
int32_t Grow(ScriptValue** slots, int64_t capacity) {
  int64_t held = static_cast<int64_t>(MemoryManager_GetSize(*slots) / sizeof(ScriptValue));
  if (capacity > held) Ds_GrowSlots(slots, std::max(capacity, std::min(held * 2, kDsLargestSlotBlock)));
  return static_cast<int32_t>(capacity);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Stack

CDS_Stack::~CDS_Stack() {
  Clear();
  MemoryManager_Free(slots);
}

void CDS_Stack::Push(const ScriptValue* value) {
  if (count >= capacity) capacity = Grow(&slots, static_cast<int64_t>(count) + kGrowStep);
  ScriptValue_Copy(&slots[count], value);
  ++count;
}

ScriptValue* CDS_Stack::Pop() {
  if (count == 0) return nullptr;
  return &slots[--count];
}

void CDS_Stack::Clear() {
  ReleaseSlots(slots, capacity);
  count = 0;
  capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  Ds_GrowSlots(&slots, source->capacity);
  for (int32_t i = 0; i < source->capacity; ++i) ScriptValue_CopyFresh(&slots[i], &source->slots[i]);
  count = source->count;
  capacity = source->capacity;
}

// ---------------------------------------------------------------------------------------------------------
// Queue

CDS_Queue::~CDS_Queue() {
  Clear();
  MemoryManager_Free(slots);
}

void CDS_Queue::Enqueue(const ScriptValue* value) {
  if (tail >= capacity) capacity = Grow(&slots, static_cast<int64_t>(tail) + kGrowStep);
  ScriptValue_Copy(&slots[tail], value);
  ++tail;
}

ScriptValue* CDS_Queue::Dequeue() {
  if (head == tail) return nullptr;
  ScriptValue* taken = &slots[head++];
  if (head > 16 && head > tail / 2) {
    int32_t live = tail - head;
    for (int32_t i = 0; i < live; ++i) ScriptValue_Copy(&slots[i], &slots[head + i]);
    tail = live;
    head = 0;
  }
  return taken;
}

void CDS_Queue::Clear() {
  ReleaseSlots(slots, capacity);
  tail = head = 0;
  capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  Ds_GrowSlots(&slots, source->capacity);
  for (int32_t i = 0; i < source->capacity; ++i) ScriptValue_CopyFresh(&slots[i], &source->slots[i]);
  tail = source->tail;
  head = source->head;
  capacity = source->capacity;
}

// ---------------------------------------------------------------------------------------------------------
// List. Slots at and past count never own anything (they hold real 0 or undefined), so moving values over
// them needs no release.

CDS_List::~CDS_List() {
  Clear();
  MemoryManager_Free(slots);
}

void CDS_List::Add(const ScriptValue* value) {
  if (count >= capacity) capacity = Grow(&slots, static_cast<int64_t>(capacity) + std::max(capacity / 8, kGrowStep));
  ScriptValue_Copy(&slots[count], value);
  ++count;
}

void CDS_List::Insert(int32_t index, const ScriptValue* value) {
  if (index < 0 || index > count) return;
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, value);  // the value may be an element of this list, which growth moves
  if (count >= capacity) capacity = Grow(&slots, static_cast<int64_t>(count) + kGrowStep);
  std::memmove(&slots[index + 1], &slots[index], static_cast<size_t>(count - index) * sizeof(ScriptValue));
  slots[index] = copy;
  ++count;
}

void CDS_List::Set(int32_t index, const ScriptValue* value, ScriptValue* oldValue) {
  if (index < 0) return;
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, value);
  if (index >= count) {
    int64_t newCount = static_cast<int64_t>(index) + 1;
    if (newCount >= capacity) capacity = Grow(&slots, newCount + kGrowStep);
    count = static_cast<int32_t>(newCount);
  }
  if (oldValue != nullptr) ScriptValue_CopyFresh(oldValue, &slots[index]);
  ScriptValue_Free(&slots[index]);
  slots[index] = copy;
}

void CDS_List::Replace(int32_t index, const ScriptValue* value) {
  if (index >= 0 && index < count) ScriptValue_Copy(&slots[index], value);
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= count) return;
  ScriptValue_Free(&slots[index]);
  std::memmove(&slots[index], &slots[index + 1], static_cast<size_t>(count - index - 1) * sizeof(ScriptValue));
  ScriptValue_InitReal(&slots[count - 1], 0);
  --count;
}

int32_t CDS_List::FindIndex(const ScriptValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (Ds_CompareValues(&slots[i], value) == 0) return i;
  return -1;
}

void CDS_List::Sort(bool ascending) {
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t p = i; p >= 1 && (Ds_CompareValues(&slots[p - 1], &slots[p]) > 0) == ascending; --p)
      std::swap(slots[p - 1], slots[p]);
  }
}

void CDS_List::Shuffle() {
  for (int64_t n = static_cast<int64_t>(count) * 8; n > 0; --n) {
    int32_t a = Random_Int(count);
    int32_t b = Random_Int(count);
    std::swap(slots[a], slots[b]);
  }
}

void CDS_List::Clear() {
  Ds_DestroyOwned(this, kDsList);
  ReleaseSlots(slots, count);
  count = 0;
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  ReleaseSlots(slots, count);
  Ds_GrowSlots(&slots, source->capacity);
  for (int32_t i = 0; i < source->capacity; ++i) ScriptValue_CopyFresh(&slots[i], &source->slots[i]);
  count = source->count;
  capacity = source->capacity;
}
