// The texts held by script string values: immutable, reference-counted UTF-8, NUL-terminated, and the
// handle table that gives a text a 32-bit handle for the operand stack's 4-byte string slots.
//
// A text is a tracked block holding a small header (reference count, byte length, what the readers by
// character position have learnt of it) followed by the bytes and a NUL. A string value stores the pointer
// to the bytes, so the text reads as an ordinary C string; the null pointer is the valid empty "no text".
// Copying a string value adds a reference instead of duplicating the bytes. Because a text is never written
// once it can be reached from a value, no script can observe that two values share one.
//
// Rules for everyone who handles these pointers:
// - release a text with ScriptText_Release (or free its value with ScriptValue_Free), never with
//   MemoryManager_Free: the pointer is not the start of its block;
// - never write into a text that a value holds; build a new one (ScriptText_Alloc, fill, then store);
// - the reference counts are not atomic: texts, like all script values, belong to the main thread; so do
//   the character fields of the header, which the readers by position write (ScriptText_CharacterOffset).
#pragma once

#include <cstdint>

// The character count of a text no reader has counted yet.
constexpr uint32_t kScriptTextUncounted = UINT32_MAX;

struct ScriptTextHeader {
  int32_t refs;
  uint32_t length;  // bytes before the NUL; always the C string length of the text
  // Learnt by the readers by character position, so that a walk through a text costs the distance moved:
  // the number of characters (kScriptTextUncounted until some reader reached the end), and where the last
  // lookup landed, as a character index from 0 and its byte offset. walkRegular: each character before that
  // offset begins with a byte that is no UTF-8 continuation byte (10xxxxxx) and goes on with continuation
  // bytes only, so that the one before any of them begins at the previous byte that is none. walkTable: the
  // text has a table of where every so many characters begin, kept beside the texts for the steps back
  // where no such rule holds, and freed with the text.
  uint32_t characters;
  uint32_t walkCharacter : 31;  // a text's length, and so its number of characters, always fits 31 bits
  uint32_t walkTable : 1;
  uint32_t walkByte : 31;
  uint32_t walkRegular : 1;
};

inline ScriptTextHeader* ScriptText_Header(const char* text) {
  return reinterpret_cast<ScriptTextHeader*>(const_cast<char*>(text)) - 1;
}

// A new text holding a copy of text (the bytes up to its NUL); null gives null.
const char* ScriptText_Create(const char* text);
// A new text holding the first length bytes of text, cut at an earlier NUL; null text gives null.
const char* ScriptText_CreateN(const char* text, uint32_t length);
// A new text of length bytes to be filled by the caller before anything else sees it; the byte at length
// is already NUL. The caller must not write a NUL before length (the length would then be wrong); see
// ScriptText_FinishAlloc when the final length is only known afterwards.
char* ScriptText_Alloc(uint32_t length);
// Sets the length of a text made by ScriptText_Alloc to the C string length of what was written.
void ScriptText_FinishAlloc(char* text);

inline const char* ScriptText_Retain(const char* text) {
  if (text != nullptr) ++ScriptText_Header(text)->refs;
  return text;
}
void ScriptText_FreeBlock(const char* text);
inline void ScriptText_Release(const char* text) {
  if (text != nullptr && --ScriptText_Header(text)->refs <= 0) ScriptText_FreeBlock(text);
}
inline uint32_t ScriptText_Length(const char* text) { return text != nullptr ? ScriptText_Header(text)->length : 0; }
inline int32_t ScriptText_RefCount(const char* text) { return text != nullptr ? ScriptText_Header(text)->refs : 0; }

// Characters, as Utf8_DecodeChar steps through a text (the lead byte alone decides 1 to 3 bytes, a step never
// passes the end, nothing is validated). Answers for the same text come from where the previous lookup
// landed, so they cost the distance from there (or from the start, when that is nearer), and nothing at all
// in a text found to hold one byte a character. A step back past a character of 4 bytes or a byte that is
// no UTF-8 cannot tell where the character before begins: the first one far enough from the start makes the
// text's walk table, of where every so many characters begin, and a walk back decodes each stretch between
// two entries once. A null text has none.
// The number of characters: counted once, then kept.
uint32_t ScriptText_Characters(const char* text);
// The byte offset of the character at index (from 0); the length for an index at or past the count.
uint32_t ScriptText_CharacterOffset(const char* text, uint32_t index);

// Handles: 32-bit names for texts, for the operand stack's 4-byte string slots. Handle 0 is the null text
// and needs no slot. A handle owns the one reference that was handed to it:
// - ScriptText_HandleTake(text) moves the caller's reference into a new slot and returns its handle;
// - ScriptText_HandleGive(handle) moves the reference back out, frees the slot and returns the text;
// - ScriptText_HandlePeek(handle) reads the text without changing anything.
// Free slots are chained, so taking and giving are a few instructions and allocate nothing once the table
// has grown. A duplicated stack slot needs its own handle: HandleTake(ScriptText_Retain(HandlePeek(h))).
struct ScriptTextHandleTable {
  union Slot {
    const char* text;  // a slot in use
    uint32_t nextFree;  // a free slot: the next free slot, 0 at the end of the chain
  };
  Slot* slots = nullptr;  // slot 0 is never used
  uint32_t capacity = 0;
  uint32_t firstFree = 0;
  uint32_t inUse = 0;
};
extern ScriptTextHandleTable g_ScriptTextHandles;

uint32_t ScriptText_HandleGrow();  // out of line: makes room and returns a free slot
inline uint32_t ScriptText_HandleTake(const char* text) {
  if (text == nullptr) return 0;
  ScriptTextHandleTable& t = g_ScriptTextHandles;
  uint32_t h = t.firstFree != 0 ? t.firstFree : ScriptText_HandleGrow();
  t.firstFree = t.slots[h].nextFree;
  t.slots[h].text = text;
  ++t.inUse;
  return h;
}
inline const char* ScriptText_HandlePeek(uint32_t handle) {
  return handle != 0 ? g_ScriptTextHandles.slots[handle].text : nullptr;
}
inline const char* ScriptText_HandleGive(uint32_t handle) {
  if (handle == 0) return nullptr;
  ScriptTextHandleTable& t = g_ScriptTextHandles;
  const char* text = t.slots[handle].text;
  t.slots[handle].nextFree = t.firstFree;
  t.firstFree = handle;
  --t.inUse;
  return text;
}
// Releases the texts still held by handles and the table itself (shut-down, tests).
void ScriptText_HandleTableFree();
