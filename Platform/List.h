// PointerList: a growable list of untyped pointers on the tracked allocator (capacity 32, doubling).
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

struct PointerList {
  void** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;

  PointerList();
  ~PointerList();
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  // Index of p when it is already listed; else appends it and returns its new index.
  int32_t AddUnique(void* p);
  // Appends p without looking for it first (the caller knows it is not listed); returns its index.
  int32_t Add(void* p);
  // Removes the first entry holding p, the later ones moving down; false when it is not listed.
  bool Remove(void* p);
  void Clear() { count = 0; }
};
