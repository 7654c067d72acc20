// The sequence containers: CDS_Stack (last in, first out), CDS_Queue (first in, first out) and CDS_List
// (indexed, searchable, sortable).
//
// Each keeps its values in one growable block of slots. Slots outside the live range keep what they last
// held (real 0 in storage never written, undefined after a release, or a popped or dequeued value): the
// queue's text form writes its whole storage, so two queues that went through the same operations hold the
// same slots. Every slot below the capacity owns its value, so a stale one is released when it is
// overwritten and when the container is cleared.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

class CDS_Stack : public CDS_Base {
 public:
  CDS_Stack() = default;
  ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const ScriptValue* value);
  // The old top slot, still holding its value (the caller copies it); null when empty.
  ScriptValue* Pop();
  ScriptValue* Top() { return count > 0 ? &slots[count - 1] : nullptr; }
  int32_t Size() const { return count; }
  bool IsEmpty() const { return count == 0; }
  // Releases every slot; the block stays for the next growth.
  void Clear();
  // Takes the source's count, capacity and every slot (stale ones included); null clears.
  void Copy(const CDS_Stack* source);
  // Text form 101: count, then the values from the bottom.
  const char* Write() const;
  // False, with the stack unchanged, for a text of another kind or a cut or damaged one.
  bool Read(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  ScriptValue* slots = nullptr;
};

class CDS_Queue : public CDS_Base {
 public:
  CDS_Queue() = default;
  ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const ScriptValue* value);
  // The old head slot, still holding its value; null when empty. Once the head is past 16 and past half
  // the tail the live values move down to slot 0 (the dequeued slot lies beyond them).
  ScriptValue* Dequeue();
  ScriptValue* Head() { return head < tail ? &slots[head] : nullptr; }
  ScriptValue* Tail() { return head < tail ? &slots[tail - 1] : nullptr; }
  int32_t Size() const { return tail - head; }
  bool IsEmpty() const { return head == tail; }
  void Clear();
  void Copy(const CDS_Queue* source);
  // Text form 201: tail, head, capacity, then every slot of the storage.
  const char* Write() const;
  // As CDS_Stack::Read; a head or tail outside the storage counts as damage.
  bool Read(const char* text, bool legacy);

  int32_t tail = 0;  // the slot the next value goes into
  int32_t head = 0;  // the slot of the first value
  int32_t capacity = 0;
  ScriptValue* slots = nullptr;
};

class CDS_List : public CDS_Base {
 public:
  CDS_List() = default;
  ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const ScriptValue* value);
  // Nothing when index < 0 or index > count.
  void Insert(int32_t index, const ScriptValue* value);
  // Nothing when index < 0; an index at or past the end extends the list to index + 1 values, those passed
  // over holding whatever the storage holds there. oldValue (raw storage, may be null) receives what the
  // slot held before.
  void Set(int32_t index, const ScriptValue* value, ScriptValue* oldValue);
  void Replace(int32_t index, const ScriptValue* value);
  // Removes and releases the value (a structure it owns stays alive); later values move down.
  void Delete(int32_t index);
  ScriptValue* Get(int32_t index) { return index >= 0 && index < count ? &slots[index] : nullptr; }
  // The lowest index whose value compares equal (Ds_CompareValues); -1 when none.
  int32_t FindIndex(const ScriptValue* value) const;
  // The order of an insertion sort by exchanges: ascending is stable; descending moves a value past
  // predecessors that compare lower or equal, so equal values end reversed. Reached by a merge sort where
  // the comparison is a consistent order over the list, else by SortByTree.
  void Sort(bool ascending);
  // The insertion sort itself, one exchange of neighbours at a time. Leaves early, the list partly sorted,
  // when the shut-down signal comes.
  void SortByExchanges(bool ascending);
  // The same order for any list in n log n (Support_DsListSort.cpp); leaves early as the exchanges do.
  void SortByTree(bool ascending);
  // count * 8 exchanges of two positions drawn from the program's random generator. Leaves early, the list
  // partly shuffled, when the shut-down signal comes.
  void Shuffle();
  int32_t Size() const { return count; }
  bool IsEmpty() const { return count == 0; }
  // Destroys the lists and maps the values own, then releases the values; the storage stays.
  void Clear();
  // Values are copied with their marks.
  void Copy(const CDS_List* source);
  // Text form 301: count, then the values in order.
  const char* Write() const;
  bool Read(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  ScriptValue* slots = nullptr;
};
