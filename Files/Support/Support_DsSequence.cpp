// Stack, queue and list: growth steps, the queue's move-down rule, list search, sorting and shuffling.
#include "Files/Support/Support_DsSequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Code/Code_VM.h"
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
  MemoryManager_Grow(reinterpret_cast<void**>(slots), static_cast<uint64_t>(capacity) * sizeof(ScriptValue));
  return static_cast<int32_t>(capacity);
}

// Exchanges of the list sort between two looks at the shut-down signal.
constexpr uint32_t kExchangesPerLook = 1u << 20;

// The list sort by a stable merge, where the container comparison is a consistent order over the values:
// plain reals whose single-precision values are equal or further apart than the precision, and texts none
// of which is null. There it gives the list the exchanges give: ascending keeps equal values in their
// order, and descending, which moves a value past those before it that compare lower or equal, is the
// stable sort of the reversed list. False, with the slots untouched, for any other list.
bool SortByMerge(ScriptValue* slots, int32_t count, bool ascending) {
  if (count < 2) return true;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptValue& v = slots[i];
    bool plainReal = v.kind == kValueReal && !std::isnan(static_cast<float>(v.real));
    if (!plainReal && (v.kind != kValueString || v.text == nullptr)) return false;
  }
  // Reals compare by their single-precision values, before every text; texts by their bytes.
  auto lower = [](const ScriptValue& a, const ScriptValue& b) {
    if (a.kind != b.kind) return a.kind == kValueReal;
    if (a.kind == kValueReal) return static_cast<float>(a.real) < static_cast<float>(b.real);
    return std::strcmp(a.text, b.text) < 0;
  };
  // Bit copies: the slots get them back in their new order, or keep their own.
  std::vector<ScriptValue> sorted(slots, slots + count);
  if (ascending) {
    std::stable_sort(sorted.begin(), sorted.end(), lower);
  } else {
    std::reverse(sorted.begin(), sorted.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&lower](const ScriptValue& a, const ScriptValue& b) { return lower(b, a); });
  }
  // The comparison agrees with that order over the whole list when it does for each two neighbours in it:
  // values further apart differ by at least as much in single precision. It does not where two reals
  // are closer than the precision, or where equal ones do not compare equal (a precision of 0, infinities).
  for (int32_t i = 1; i < count; ++i) {
    const ScriptValue* a = &sorted[static_cast<size_t>(i - 1)];
    const ScriptValue* b = &sorted[static_cast<size_t>(i)];
    if (a->kind != kValueReal || b->kind != kValueReal) continue;
    if (!ascending) std::swap(a, b);
    int32_t expected = static_cast<float>(a->real) == static_cast<float>(b->real) ? 0 : -1;
    if (Ds_CompareValues(a, b) != expected) return false;
  }
  std::memcpy(static_cast<void*>(slots), sorted.data(), static_cast<size_t>(count) * sizeof(ScriptValue));
  return true;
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
  if (!SortByMerge(slots, count, ascending)) SortByTree(ascending);
}

void CDS_List::SortByExchanges(bool ascending) {
  VMLongLoop loop(kExchangesPerLook);
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t p = i; p >= 1 && (Ds_CompareValues(&slots[p - 1], &slots[p]) > 0) == ascending; --p) {
      std::swap(slots[p - 1], slots[p]);
      if (loop.Ending()) return;
    }
  }
}

void CDS_List::Shuffle() {
  VMLongLoop loop(kDsShuffleExchangesPerLook);
  for (int64_t n = static_cast<int64_t>(count) * 8; n > 0; --n) {
    int32_t a = Random_Int(count);
    int32_t b = Random_Int(count);
    std::swap(slots[a], slots[b]);
    if (loop.Ending()) return;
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
