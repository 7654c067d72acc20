// Reference-counted script texts, their walks by character position, and the 32-bit handle table of the
// operand stack's string slots.
#include "Files/Code/Code_Text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"

ScriptTextHandleTable g_ScriptTextHandles;

namespace {

// The longest text a value can hold: the length must fit the header and the block size the allocator takes.
constexpr uint32_t kTextLimit = 0x7FFFFFFFu - sizeof(ScriptTextHeader) - 1;

// Characters between two entries of a walk table: the table takes 4 bytes for each such run (a 16th of the
// text at most, as a character is a byte at least; twice that at worst while it grows by doubling), and a
// step back into a run other than the last one stepped back into costs this many steps forward.
constexpr uint32_t kWalkTableInterval = 64;

constexpr uint32_t kNoRun = UINT32_MAX;

// Where every kWalkTableInterval-th character of a text begins, for the steps back where a character's
// bytes do not say where the one before begins: after a character of 4 bytes (the lead byte takes 3, and the
// fourth begins a character of its own) or a stray continuation byte, the same bytes split differently
// depending on where the count began, so only a count from a known start finds it. Filled from the start as
// far as the steps back need.
struct WalkTable {
  uint32_t* offsets;  // offsets[j]: the byte offset of character j * kWalkTableInterval; a tracked block
  uint32_t count;     // the entries filled, offsets[0] = 0 included
  // The run of characters from one entry to the next that the last step back landed in (kNoRun: none yet),
  // and where each of its characters begins, from the entry's offset: so that a walk back one character at
  // a time decodes each run once.
  uint32_t run;
  uint8_t runOffsets[kWalkTableInterval];  // a character is 3 bytes at most: 189 at most
};

// The texts' walk tables, by text. Never destroyed: a text may be released by a destructor at exit.
std::unordered_map<const char*, WalkTable>& WalkTables() {
  static auto* tables = new std::unordered_map<const char*, WalkTable>();
  return *tables;
}

char* NewText(uint32_t length) {
  if (length > kTextLimit) MemoryManager_OutOfMemory();
  auto* header = static_cast<ScriptTextHeader*>(
      MemoryManager_Alloc(static_cast<uint32_t>(sizeof(ScriptTextHeader) + length + 1), __FILE__, __LINE__, false));
  header->refs = 1;
  header->length = length;
  header->characters = kScriptTextUncounted;
  header->walkCharacter = 0;
  header->walkTable = 0;
  header->walkByte = 0;
  header->walkRegular = 1;
  char* text = reinterpret_cast<char*>(header + 1);
  text[length] = '\0';
  return text;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character after the one at p, which is before the end, as Utf8_DecodeChar steps.
inline const unsigned char* NextCharacter(const unsigned char* p) {
  if (*p < 0x80) return p + 1;
  const char* next = reinterpret_cast<const char*>(p);
  Utf8_DecodeChar(&next);
  return reinterpret_cast<const unsigned char*>(next);
}

WalkTable& WalkTableOf(const char* text) {
  ScriptTextHeader* header = ScriptText_Header(text);
  WalkTable& table = WalkTables()[text];
  if (header->walkTable == 0) {
    header->walkTable = 1;
    MemoryManager_Grow(reinterpret_cast<void**>(&table.offsets), sizeof(uint32_t));
    table.offsets[0] = 0;
    table.count = 1;
    table.run = kNoRun;
  }
  return table;
}

// The byte offset of the character at index, which the caller knows the text to hold, from its walk table.
// Out of line, as the rare path, so that the walks that never need it pay nothing for it.
[[gnu::noinline]] uint32_t WalkTableOffset(const char* text, uint32_t index) {
  WalkTable& table = WalkTableOf(text);
  const uint32_t entry = index / kWalkTableInterval;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (entry >= table.count) {
    MemoryManager_Grow(reinterpret_cast<void**>(&table.offsets), (uint64_t{entry} + 1) * sizeof(uint32_t));
    // Every run before the entry is whole, since the text holds characters past them.
    const unsigned char* p = bytes + table.offsets[table.count - 1];
    for (; table.count <= entry; ++table.count) {
      for (uint32_t n = 0; n < kWalkTableInterval; ++n) p = NextCharacter(p);
      table.offsets[table.count] = static_cast<uint32_t>(p - bytes);
    }
  }
  if (table.run != entry) {
    const unsigned char* start = bytes + table.offsets[entry];
    const unsigned char* end = bytes + ScriptText_Length(text);
    const unsigned char* p = start;
    for (uint32_t n = 0; n < kWalkTableInterval && p < end; ++n) {
      table.runOffsets[n] = static_cast<uint8_t>(p - start);
      p = NextCharacter(p);
    }
    table.run = entry;
  }
  return table.offsets[entry] + table.runOffsets[index % kWalkTableInterval];
}

[[gnu::noinline]] void DropWalkTable(const char* text) {
  auto found = WalkTables().find(text);
  MemoryManager_Free(found->second.offsets);
  WalkTables().erase(found);
}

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
    if (index < kWalkTableInterval || (regular && header->walkTable == 0)) {
      // From the start: no farther than the table's first entry, or, in a text without a table, nearer than
      // the walk point.
      character = 0;
      byte = 0;
      regular = true;
    } else {
      // The walk point is past index, so the text holds it. Whether the characters before are regular is
      // not known: the table is asked again at the next step back.
      uint32_t at = WalkTableOffset(text, index);
      SetWalk(header, index, at, false);
      return at;
    }
  }
  const unsigned char* p = bytes + byte;
  const unsigned char* end = bytes + length;
  while (character < index && p < end) {
    if (*p < 0x80) {
      ++p;
      ++character;
      continue;
    }
    const unsigned char* after = NextCharacter(p);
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

void ScriptText_FreeBlock(const char* text) {
  ScriptTextHeader* header = ScriptText_Header(text);
  if (header->walkTable != 0) [[unlikely]]
    DropWalkTable(text);
  MemoryManager_Free(header);
}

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
