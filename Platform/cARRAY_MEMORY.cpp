// cARRAY_MEMORY: growth through the tracked allocator, freeing only the tracked elements.
#include "Platform/cARRAY_MEMORY.h"

#include "Platform/MemoryManager.h"

void cARRAY_MEMORY::SetLength(int32_t n) {
  if (n <= 0) {
    if (array != nullptr) {
      for (int32_t i = 0; i < length; ++i) {
        if (MemoryManager_IsBlock(array[i])) MemoryManager_Free(array[i]);
        array[i] = nullptr;
      }
      MemoryManager_Free(array);
    }
    array = nullptr;
    length = 0;
    return;
  }
  array = static_cast<void**>(MEM_REALLOC(array, static_cast<uint32_t>(n) * sizeof(void*)));
  length = n;
}
