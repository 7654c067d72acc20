// PointerList: lookup-before-append on a doubling block of the tracked allocator.
#include "Platform/List.h"

namespace {
constexpr int32_t kInitialCapacity = 32;
}

PointerList::PointerList()
    : items(static_cast<void**>(MEM_ALLOC(kInitialCapacity * sizeof(void*), true))), capacity(kInitialCapacity) {}

PointerList::~PointerList() { MemoryManager_Free(items); }

int32_t PointerList::AddUnique(void* p) {
  if (count == capacity) {
    capacity *= 2;
    items = static_cast<void**>(MEM_REALLOC(items, static_cast<uint32_t>(capacity) * sizeof(void*)));
  }
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == p) return i;
  items[count] = p;
  return count++;
}
