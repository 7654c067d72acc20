// Shared text operations on zero-terminated UTF-8 in tracked blocks: duplication, concatenation into a
// reused block, trimmed assignment, byte widening and narrowing, the UTF-8 character routines and the
// '#' line-break convention.
#pragma once

#include <cstddef>
#include <cstdint>

char* StringDuplicate(const char* text);
// Frees the tracked text *holder holds (null: nothing) and empties the holder.
void StringFree(char** holder);

// Concatenates the non-empty arguments into dest (grown, never shrunk); any argument may be dest itself.
// Returns null, leaving dest alone, when every argument is null or empty.
char* Common_StringConcat(char* dest, const char* a0, const char* a1 = nullptr, const char* a2 = nullptr,
                          const char* a3 = nullptr, const char* a4 = nullptr, const char* a5 = nullptr,
                          const char* a6 = nullptr, const char* a7 = nullptr, const char* a8 = nullptr,
                          const char* a9 = nullptr);

// Sets *holder to text without leading and trailing blank bytes (0x00-0x20 and 0x80 and above); null
// text frees the holder.
void VCL_AssignTrimmed(char** holder, const char* text);

char16_t* Common_WidenString(const char* text);
char* Common_NarrowString(const char16_t* text);

// The character at *cursor (1- to 3-byte forms); the cursor advances past it but never past a terminator.
uint16_t Utf8_DecodeChar(const char** cursor);
// Writes the 1, 2 or 3 bytes of cp at *cursor and advances it.
void Utf8_EncodeChar(char** cursor, uint16_t cp);
int32_t Utf8_Length(const char* text);
// Number of bytes the UTF-8 encoder writes for cp.
int32_t Utf8_EncodedLength(uint16_t cp);
int32_t utf8_strncmp(const char* a, const char* b, int32_t n);
// The first byte of the character holding byte at of text: at itself, or the lead byte at most three bytes
// before it whose 2- to 4-byte sequence reaches at over continuation bytes. A continuation byte that no
// lead claims is a character of its own, so the answer never lies more than three bytes back.
size_t Utf8_CharStart(const char* text, size_t at);
// The longest prefix of the length bytes at text that is at most limit bytes and ends on a character
// boundary (it never ends after the lead byte of a character whose continuation bytes it would lose).
size_t Utf8_CutLength(const char* text, size_t length, size_t limit);

// Rewrites '#' line breaks as CR in place ("\#" gives '#'); returns the code points of the result.
int32_t Support_HashToNewline(char* text);
