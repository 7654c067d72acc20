// The buffer table: scripts and the other modules hold buffers by index. The lowest empty slot is taken
// first (found from a hint below which every slot is in use, so a run of creations costs no scan of the
// table each); the table grows to 32 slots and then doubles, and ids are never renumbered.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/LoadSave_Async.h"
#include "Platform/MemoryManager.h"

namespace {

IBuffer** g_Buffers = nullptr;  // tracked block of g_BufferCapacity slots
int32_t g_BufferCapacity = 0;
int32_t g_LowestFree = 0;  // every slot below it is in use

// A posted event's buffer goes with its event.
[[maybe_unused]] const bool g_PostedBufferDeleteInstalled = (Async_SetPostedBufferDelete(Buffer_Delete), true);

}  // namespace

IBuffer* Buffer_New(int32_t size, int32_t kind, int32_t alignment) {
  switch (kind) {
    case kBufferFast:
      return new Buffer_Fast(size, kind, alignment);
    case kBufferNetwork:
      return new Buffer_Network(size, kind, alignment);
    default:
      return new Buffer_Standard(size, kind, alignment);
  }
}

int32_t Buffer_FindFreeSlot() {
  for (int32_t id = g_LowestFree; id < g_BufferCapacity; ++id)
    if (g_Buffers[id] == nullptr) return g_LowestFree = id;
  int32_t first = g_BufferCapacity;
  int32_t capacity = g_BufferCapacity == 0 ? 32 : g_BufferCapacity * 2;
  g_Buffers = static_cast<IBuffer**>(
      MemoryManager_ReAlloc(g_Buffers, static_cast<uint32_t>(capacity) * sizeof(IBuffer*), __FILE__, __LINE__));
  std::memset(g_Buffers + first, 0, static_cast<size_t>(capacity - first) * sizeof(IBuffer*));
  g_BufferCapacity = capacity;
  return g_LowestFree = first;
}

int32_t Buffer_Store(IBuffer* buffer) {
  int32_t id = Buffer_FindFreeSlot();
  g_Buffers[id] = buffer;
  g_LowestFree = id + 1;
  return id;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  return Buffer_Store(Buffer_New(size, kind, alignment));
}

int32_t Buffer_WrapMemory(void* memory, int32_t size, bool owns) {
  return Buffer_Store(new Buffer_Standard(memory, size, kBufferFixed, 1, owns));
}

IBuffer* Buffer_Get(int32_t id) { return id >= 0 && id < g_BufferCapacity ? g_Buffers[id] : nullptr; }

IBuffer* Buffer_GetIfSame(int32_t id, uint64_t serial) {
  IBuffer* buffer = Buffer_Get(id);
  return buffer != nullptr && buffer->m_serial == serial ? buffer : nullptr;
}

void Buffer_Delete(int32_t id) {
  IBuffer* buffer = Buffer_Get(id);
  if (buffer == nullptr) return;
  g_Buffers[id] = nullptr;
  g_LowestFree = std::min(g_LowestFree, id);
  delete buffer;
}

void Buffer_FreeAll() {
  for (int32_t id = 0; id < g_BufferCapacity; ++id) delete g_Buffers[id];
  MemoryManager_Free(g_Buffers);
  g_Buffers = nullptr;
  g_BufferCapacity = 0;
  g_LowestFree = 0;
  Buffer_AsyncFree();
}
