// Reference-counted script texts, their walks by character position, and the 32-bit handle table of the
// operand stack's string slots.
#include "Files/Code/Code_Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Base_Strings.h"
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
  header->characters = kScriptTextUncounted;
  header->walkCharacter = 0;
  header->walkByte = 0;
  header->walkRegular = 1;
  char* text = reinterpret_cast<char*>(header + 1);
  text[length] = '\0';
  return text;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void SetWalk(ScriptTextHeader* header, uint32_t character, uint32_t byte, bool regular) {
  header->walkCharacter = character;
  header->walkByte = byte;
  header->walkRegular = regular ? 1 : 0;
}

}  // namespace

uint32_t ScriptText_Characters(const char* text) {
  if (text == nullptr) return 0;
  ScriptTextHeader* header = ScriptText_Header(text);
  // A walk to the end counts them.
  if (header->characters == kScriptTextUncounted) ScriptText_CharacterOffset(text, kScriptTextUncounted - 1);
  return header->characters;
}

uint32_t ScriptText_CharacterOffset(const char* text, uint32_t index) {
  if (text == nullptr) return 0;
  ScriptTextHeader* header = ScriptText_Header(text);
  const uint32_t length = header->length;
  if (header->characters == length) return std::min(index, length);  // one byte a character
  if (index >= header->characters) return length;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  uint32_t character = header->walkCharacter;
  uint32_t byte = header->walkByte;
  bool regular = header->walkRegular != 0;
  if (index < character) {
    if (character == byte) {
      // Every character before the walk point is one byte, and so ASCII: a character of one byte that is
      // not ASCII can only be the last one, cut short by the end.
      SetWalk(header, index, index, true);
      return index;
    }
    if (regular && character - index <= index) {
      // Back over whole characters: each begins at a byte that is no continuation byte.
      uint32_t at = byte;
      for (; character > index; --character) {
        --at;
        while (IsContinuation(bytes[at])) --at;
      }
      SetWalk(header, index, at, true);
      return at;
    }
    character = 0;
    byte = 0;
    regular = true;
  }
  const unsigned char* p = bytes + byte;
  const unsigned char* end = bytes + length;
  while (character < index && p < end) {
    if (*p < 0x80) {
      ++p;
      ++character;
      continue;
    }
    const char* next = reinterpret_cast<const char*>(p);
    Utf8_DecodeChar(&next);
    const auto* after = reinterpret_cast<const unsigned char*>(next);
    if (regular) regular = !IsContinuation(*p) && std::all_of(p + 1, after, IsContinuation);
    p = after;
    ++character;
  }
  if (p == end) header->characters = character;
  SetWalk(header, character, static_cast<uint32_t>(p - bytes), regular);
  return static_cast<uint32_t>(p - bytes);
}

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
