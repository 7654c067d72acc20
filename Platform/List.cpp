// PointerList: lookup-before-append on a doubling block of the tracked allocator.
#include "Platform/List.h"

namespace {
// Keeps pointers in the order they were added, finds them by linear scan and frees only its own
// block, not what the entries point to.
constexpr int32_t kInitialCapacity = 32;
}

PointerList::PointerList()
    : items(static_cast<void**>(MEM_ALLOC(kInitialCapacity * sizeof(void*), true))), capacity(kInitialCapacity) {}

PointerList::~PointerList() { MemoryManager_Free(items); }

int32_t PointerList::AddUnique(void* p) {
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == p) return i;
  return Add(p);
}

int32_t PointerList::Add(void* p) {
  // Full at 32, 64, 128 and so on; growing may move the block, so addresses into items do not
  // outlast an Add.
  if (count == capacity) {
    capacity *= 2;
    items = static_cast<void**>(MEM_REALLOC(items, static_cast<uint32_t>(capacity) * sizeof(void*)));
  }
  items[count] = p;
  return count++;
}

bool PointerList::Remove(void* p) {
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] != p) continue;
    for (int32_t k = i + 1; k < count; ++k) items[k - 1] = items[k];
    --count;
    return true;
  }
  return false;
}
