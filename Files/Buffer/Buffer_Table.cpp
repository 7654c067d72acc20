// The buffer table: scripts and the other modules hold buffers by index. The lowest empty slot is taken
// first; the table grows to 32 slots and then doubles, and ids are never renumbered.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Platform/MemoryManager.h"

namespace {

IBuffer** g_Buffers = nullptr;  // tracked block of g_BufferCapacity slots
int32_t g_BufferCapacity = 0;

int32_t Store(IBuffer* buffer) {
  int32_t id = Buffer_FindFreeSlot();
  g_Buffers[id] = buffer;
  return id;
}

// buffer_sizeof(type): the width of a data type, 0 for text and unknown codes; no buffer involved.
void F_BufferSizeof(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  ScriptValue_InitReal(result, -1);
  if (argc != 1) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  if ((args[0].kind & kValueKindMask) != kValueReal) {
    Error_Runtime("Illegal argument type", false);
    return;
  }
  ScriptValue_InitReal(result, Buffer_TypeSize(Real_RoundInt32(args[0].real)));
}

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
  for (int32_t id = 0; id < g_BufferCapacity; ++id)
    if (g_Buffers[id] == nullptr) return id;
  int32_t first = g_BufferCapacity;
  int32_t capacity = g_BufferCapacity == 0 ? 32 : g_BufferCapacity * 2;
  g_Buffers = static_cast<IBuffer**>(
      MemoryManager_ReAlloc(g_Buffers, static_cast<uint32_t>(capacity) * sizeof(IBuffer*), __FILE__, __LINE__));
  std::memset(g_Buffers + first, 0, static_cast<size_t>(capacity - first) * sizeof(IBuffer*));
  g_BufferCapacity = capacity;
  return first;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  return Store(Buffer_New(size, kind, alignment));
}

int32_t Buffer_WrapMemory(void* memory, int32_t size, bool owns) {
  return Store(new Buffer_Standard(memory, size, kBufferFixed, 1, owns));
}

IBuffer* Buffer_Get(int32_t id) { return id >= 0 && id < g_BufferCapacity ? g_Buffers[id] : nullptr; }

void Buffer_Delete(int32_t id) {
  IBuffer* buffer = Buffer_Get(id);
  if (buffer == nullptr) return;
  g_Buffers[id] = nullptr;
  delete buffer;
}

void Buffer_FreeAll() {
  for (int32_t id = 0; id < g_BufferCapacity; ++id) delete g_Buffers[id];
  MemoryManager_Free(g_Buffers);
  g_Buffers = nullptr;
  g_BufferCapacity = 0;
}

void Buffer_Init() { Code_Function_Add("buffer_sizeof", F_BufferSizeof, 1); }
