// Reference-counted script texts and the 32-bit handle table of the operand stack's string slots.
#include "Files/Code/Code_Text.h"

#include <cstring>
#include <vector>

#include "Platform/MemoryManager.h"

ScriptTextHandleTable g_ScriptTextHandles;

namespace {

// The longest text a value can hold: the length must fit the header and the block size the allocator takes.
constexpr uint32_t kTextLimit = 0x7FFFFFFFu - sizeof(ScriptTextHeader) - 1;

char* NewText(uint32_t length) {
  if (length > kTextLimit) MemoryManager_OutOfMemory();
  auto* header = static_cast<ScriptTextHeader*>(
      MemoryManager_Alloc(static_cast<uint32_t>(sizeof(ScriptTextHeader) + length + 1), __FILE__, __LINE__, false));
  header->refs = 1;
  header->length = length;
  char* text = reinterpret_cast<char*>(header + 1);
  text[length] = '\0';
  return text;
}

}  // namespace

const char* ScriptText_Create(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  if (length > kTextLimit) MemoryManager_OutOfMemory();
  char* copy = NewText(static_cast<uint32_t>(length));
  std::memcpy(copy, text, length);
  return copy;
}

const char* ScriptText_CreateN(const char* text, uint32_t length) {
  if (text == nullptr) return nullptr;
  const void* nul = std::memchr(text, 0, length);
  if (nul != nullptr) length = static_cast<uint32_t>(static_cast<const char*>(nul) - text);
  char* copy = NewText(length);
  std::memcpy(copy, text, length);
  return copy;
}

char* ScriptText_Alloc(uint32_t length) {
  return NewText(length);
}

void ScriptText_FinishAlloc(char* text) {
  if (text != nullptr) ScriptText_Header(text)->length = static_cast<uint32_t>(std::strlen(text));
}

void ScriptText_FreeBlock(const char* text) { MemoryManager_Free(ScriptText_Header(text)); }

uint32_t ScriptText_HandleGrow() {
  ScriptTextHandleTable& t = g_ScriptTextHandles;
  uint32_t oldCapacity = t.capacity;
  uint32_t capacity = oldCapacity == 0 ? 256 : oldCapacity * 2;
  if (capacity > 0x10000000u) MemoryManager_OutOfMemory();  // 2^28 live stack strings is a runaway program
  t.slots = static_cast<ScriptTextHandleTable::Slot*>(MemoryManager_ReAlloc(
      t.slots, capacity * static_cast<uint32_t>(sizeof(ScriptTextHandleTable::Slot)), __FILE__, __LINE__));
  t.capacity = capacity;
  // Chain the new slots in ascending order; slot 0 stays unused so that handle 0 can mean null.
  uint32_t first = oldCapacity == 0 ? 1 : oldCapacity;
  for (uint32_t i = first; i + 1 < capacity; ++i) t.slots[i].nextFree = i + 1;
  t.slots[capacity - 1].nextFree = t.firstFree;
  t.firstFree = first;
  return first;
}

void ScriptText_HandleTableFree() {
  ScriptTextHandleTable& t = g_ScriptTextHandles;
  if (t.slots != nullptr) {
    std::vector<bool> isFree(t.capacity, false);
    for (uint32_t h = t.firstFree; h != 0 && h < t.capacity && !isFree[h]; h = t.slots[h].nextFree) isFree[h] = true;
    for (uint32_t h = 1; h < t.capacity; ++h)
      if (!isFree[h]) ScriptText_Release(t.slots[h].text);
    MemoryManager_Free(t.slots);
  }
  t = ScriptTextHandleTable{};
}
