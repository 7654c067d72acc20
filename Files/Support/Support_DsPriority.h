// CDS_Priority, the priority queue: two parallel unsorted arrays of values and priorities, searched
// linearly with the container comparison.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

class CDS_Priority : public CDS_Base {
 public:
  CDS_Priority() = default;
  ~CDS_Priority() { Clear(); }
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const ScriptValue* value, const ScriptValue* priority);
  // The first entry whose value compares equal gets the new priority; nothing when none.
  void ChangePriority(const ScriptValue* value, const ScriptValue* priority);
  ScriptValue* FindPriority(const ScriptValue* value);
  // Removes the first entry whose value compares equal; the last entry is copied into its place.
  void DeleteValue(const ScriptValue* value);
  // The value of the first entry of lowest (highest) priority; null when empty.
  ScriptValue* FindMin();
  ScriptValue* FindMax();
  // out (raw storage) receives real 0 when empty, else a copy of the value FindMin (FindMax) gives, whose
  // entry is removed and replaced by the last one.
  void DeleteMin(ScriptValue* out);
  void DeleteMax(ScriptValue* out);
  int32_t Size() const { return count; }
  bool IsEmpty() const { return count == 0; }
  // Releases every slot and frees both arrays.
  void Clear();
  void Copy(const CDS_Priority* source);
  // Text form 501: count, the priorities, then the values, in storage order.
  const char* Write() const;
  bool Read(const char* text, bool legacy);

  int32_t count = 0;
  int32_t valuesCapacity = 0;
  ScriptValue* values = nullptr;
  int32_t prioritiesCapacity = 0;
  ScriptValue* priorities = nullptr;

 private:
  int32_t FindIndex(const ScriptValue* value) const;
  int32_t ExtremeIndex(int32_t sign) const;
  void DeleteAt(int32_t index, ScriptValue* out);
};
