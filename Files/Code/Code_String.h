// Operations on script texts: numbers to and from text in the "C" locale whatever the user's locale,
// characters and their codes, and texts taken apart and put together by character (UTF-8 characters of 1
// to 3 bytes, positions from 1) or by byte where a caller says so.
//
// Texts given are script texts (Code_Text.h), borrowed, and may be null (no text, read as empty): their
// stored lengths are read, never measured again, and the readers by character position go through
// ScriptText_CharacterOffset, so that a walk through a text costs the distance moved. Every text returned is
// a new reference-counted script text, never null: an empty result is the empty text.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Platform/Settings.h"

// Numbers and text.
// The number at the start of the text once the characters above 127 are dropped and blanks trimmed: sign,
// digits, decimal point, exponent, as far as they go; 0 when there is none.
double Code_String_ToReal(const char* text);
// The value printed fixed-point with decimals places, right-aligned in total + decimals characters (a
// negative sum aligns left in its magnitude; negative decimals count as 0). At most 255 characters: the
// padding stops there, then the places; only the digits before the point (of a number of 1e255 or more)
// may pass it.
const char* Code_String_FormatFixed(double value, int32_t total, int32_t decimals);
// The text form of any value (see ScriptValue_AppendText); a string gives its own text.
const char* Code_String_FromValue(const ScriptValue* value);

// Characters.
// code < 128: one byte of its low 7 bits; < 2048: two bytes; else three bytes from its low 16 bits. A
// zero byte gives the empty text.
const char* Code_String_Chr(int32_t code);
// One byte, the low 8 bits of code, not UTF-8 encoded; 0 gives the empty text.
const char* Code_String_AnsiChar(int32_t code);
// The code point of the first character; 0 for an empty text.
int32_t Code_String_Ord(const char* text);

// Reading by position.
// The character position (from 1) of the first occurrence of sub; 0 when absent or either text is empty.
// Characters are compared as they decode (so a character spelt in more bytes than it needs equals its short
// form), and a character of sub that decodes to 0 compares equal to the end of the text. This search and
// the replacing ones below take time in proportion to the lengths of the texts.
int32_t Code_String_Pos(const char* sub, const char* text);
// count characters from index (below 1 counts as 1; a negative count as 0), cut at the end. False, with
// *out untouched, when index lies more than one past the end.
bool Code_String_Copy(const char* text, int32_t index, int32_t count, const char** out);
// The character at index (below 1 counts as 1); the empty text past the end.
const char* Code_String_CharAt(const char* text, int32_t index);
// Its code point; -1 past the end.
int32_t Code_String_OrdAt(const char* text, int32_t index);
// The byte at pos as a signed value; pos below 1 counts as 1 and past the end as the last byte; 0 for an
// empty text.
int32_t Code_String_ByteAt(const char* text, int32_t pos);
// A copy with the byte at pos (from 1) replaced by the low 8 bits of byte (a zero byte ends the text there).
// False, with the unchanged copy in *out, when pos lies outside the text.
bool Code_String_SetByteAt(const char* text, int32_t pos, int32_t byte, const char** out);

// New texts from old.
// Without count characters from index; unchanged unless index lies in the text and count > 0.
const char* Code_String_Delete(const char* text, int32_t index, int32_t count);
// sub inserted before the character at index (1 or below: at the front; past the end: appended). A null
// text or sub gives the empty text.
const char* Code_String_Insert(const char* sub, const char* text, int32_t index);
// Case mapping of every character by the user's locale (see the source for the locale chosen); the empty
// text once the shut-down signal interrupts it (the run is ending).
const char* Code_String_ToLower(const char* text);
const char* Code_String_ToUpper(const char* text);
// text count times; empty for count <= 0, and for a text of more than 64 MB that the shut-down signal
// interrupts (the run is ending).
const char* Code_String_Repeat(const char* text, int32_t count);
// The longest text made here and by the operators; a longer result ends the program as running out of
// memory does.
constexpr uint64_t kScriptTextLongest = kLargestBlock;
// The operators' + and * of texts, by the lengths the texts' headers hold: a followed by b; text count
// times (empty for a count below 1, or as string_repeat's when the shut-down signal interrupts it).
const char* Code_String_Concat(const char* a, const char* b);
const char* Code_String_Times(const char* text, int64_t count);
// Only the ASCII letters and/or digits.
const char* Code_String_Filter(const char* text, bool letters, bool digits);
// The first (or every, left to right, without overlap) occurrence of sub, found as Code_String_Pos finds
// it, replaced by replacement (null: removed). A null or empty sub gives a copy of text. A result past the
// longest text ends the program as running out of memory does, before anything is allocated for it; the
// empty text once the shut-down signal interrupts it.
const char* Code_String_Replace(const char* text, const char* sub, const char* replacement, bool all);
// Occurrences of sub in text by bytes, overlapping ones included (a count that the shut-down signal
// interrupts stops where it is).
int32_t Code_String_Count(const char* sub, const char* text);
