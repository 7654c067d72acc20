// Text operations and the UTF-8 routines by the lead-byte rule.
#include "Files/Base/Base_Strings.h"

#include <cstring>

#include "Platform/MemoryManager.h"

// Text results are built in tracked blocks sized for the text plus its terminator, and null text
// is accepted by the copying and measuring routines. The UTF-8 part centres on Utf8_DecodeChar,
// which moves a caller's cursor one character at a time. Length, comparison and the '#' rewriting
// walk text through it and so count characters alike. Utf8_CharStart works backwards on raw bytes
// instead, and Utf8_CutLength relies on it.
char* StringDuplicate(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  std::memcpy(copy, text, length + 1);
  return copy;
}

void StringFree(char** holder) {
  MemoryManager_Free(*holder);
  *holder = nullptr;
}

char* Common_StringConcat(char* dest, const char* a0, const char* a1, const char* a2, const char* a3,
                          const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
                          const char* a9) {
  const char* parts[10] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  size_t lengths[10];
  size_t total = 0;
  for (int i = 0; i < 10; ++i) {
    lengths[i] = parts[i] != nullptr ? std::strlen(parts[i]) : 0;
    total += lengths[i];
  }
  if (total == 0) return nullptr;

  // Every argument contributes the text it held on entry, even when it is dest: build the result aside.
  auto* result = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(total + 1), false));
  char* out = result;
  for (int i = 0; i < 10; ++i) {
    // The empty string stands in for a null part, so memcpy never receives a null pointer even
    // though its length is 0.
    std::memcpy(out, parts[i] != nullptr ? parts[i] : "", lengths[i]);
    out += lengths[i];
  }
  *out = '\0';

  // The resize may move the block, so it waits until every part has been read, and the caller must
  // go on with the returned pointer.
  dest = static_cast<char*>(MEM_REALLOC(dest, static_cast<uint32_t>(total + 1)));
  std::memcpy(dest, result, total + 1);
  MemoryManager_Free(result);
  return dest;
}

namespace {
// As a signed value a byte from 0x80 up is negative, which puts it below 32 with the control
// bytes.
bool IsBlankByte(char c) { return static_cast<signed char>(c) <= 32; }
}  // namespace

void VCL_AssignTrimmed(char** holder, const char* text) {
  if (text == nullptr) {
    MemoryManager_Free(*holder);
    *holder = nullptr;
    return;
  }
  size_t length = std::strlen(text);
  size_t first = 0;
  while (first < length && IsBlankByte(text[first])) ++first;
  size_t last = length;
  while (last > first && IsBlankByte(text[last - 1])) --last;
  size_t kept = last - first;

  // Text lying inside the holder's own block always fits it again, so that block is freed only
  // when text comes from elsewhere. The copy may then overlap, hence memmove. For "  ab " first is
  // 2, last 4 and kept 2.
  if (*holder == nullptr || MemoryManager_GetSize(*holder) < kept + 1) {
    MemoryManager_Free(*holder);
    *holder = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(kept + 1), false));
  }
  std::memmove(*holder, text + first, kept);
  (*holder)[kept] = '\0';
}

char16_t* Common_WidenString(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  auto* wide = static_cast<char16_t*>(MEM_ALLOC(static_cast<uint32_t>((length + 1) * sizeof(char16_t)), false));
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. The
  // loop includes index length, which copies the terminator.
  for (size_t i = 0; i <= length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

char* Common_NarrowString(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  auto* narrow = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  for (size_t i = 0; i <= length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
  return narrow;
}

uint16_t Utf8_DecodeChar(const char** cursor) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  unsigned lead = p[0];
  if ((lead & 0x80) == 0) {
    if (lead != 0) ++*cursor;  // the terminator is read but never stepped over
    return static_cast<uint16_t>(lead);
  }
  // A continuation byte that is the terminator ends the character there, so nothing past the text is read.
  unsigned second = p[1];
  if (second == 0) {
    *cursor += 1;
    return static_cast<uint16_t>((lead & 0x1F) << 6);
  }
  // Bit 0x20 of the lead separates two-byte from three-byte forms: C3 A9 gives (3 << 6) + 0x29 =
  // 0xE9.
  if ((lead & 0x20) == 0) {
    *cursor += 2;
    return static_cast<uint16_t>(((lead & 0x1F) << 6) + (second & 0x3F));
  }
  // The third byte may be read only because the second is known not to be the terminator.
  unsigned third = p[2];
  if (third == 0) {
    *cursor += 2;
    return static_cast<uint16_t>(((lead & 0x0F) << 12) + ((second & 0x3F) << 6));
  }
  *cursor += 3;
  return static_cast<uint16_t>(((lead & 0x0F) << 12) + ((second & 0x3F) << 6) + (third & 0x3F));
}

int32_t Utf8_EncodedLength(uint16_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; }

void Utf8_EncodeChar(char** cursor, uint16_t cp) {
  auto* p = reinterpret_cast<unsigned char*>(*cursor);
  if (cp < 0x80) {
    p[0] = static_cast<unsigned char>(cp);
    *cursor += 1;
  } else if (cp < 0x800) {
    p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *cursor += 2;
  } else {
    p[0] = static_cast<unsigned char>(0xE0 | ((cp >> 12) & 0x0F));
    p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *cursor += 3;
  }
}

int32_t Utf8_Length(const char* text) {
  if (text == nullptr) return 0;
  int32_t count = 0;
  while (*text != '\0') {
    Utf8_DecodeChar(&text);
    ++count;
  }
  return count;
}

size_t Utf8_CharStart(const char* text, size_t at) {
  auto byte = [text](size_t i) { return static_cast<uint8_t>(text[i]); };
  if ((byte(at) & 0xC0) != 0x80) return at;
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    uint8_t lead = byte(at - back);
    if ((lead & 0xC0) == 0x80) continue;
    size_t sequence = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    // The nearest byte that is not a continuation decides. In E2 82 AC with at 2, back reaches 2,
    // less than the sequence of 3, so the answer is 0.
    return back < sequence ? at - back : at;
  }
  return at;
}

size_t Utf8_CutLength(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  // Byte limit is the first one dropped. For 'a' E2 82 AC cut at 3 it is a continuation byte, so
  // the prefix shrinks to 1.
  return Utf8_CharStart(text, limit);
}

int32_t utf8_strncmp(const char* a, const char* b, int32_t n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  while (n > 0 && *a != '\0' && *b != '\0') {
    const char* nextA = a;
    const char* nextB = b;
    // Decoding moves copies of the cursors, so after a mismatch a and b still stand on the
    // differing characters for the subtraction below.
    if (Utf8_DecodeChar(&nextA) != Utf8_DecodeChar(&nextB)) break;
    a = nextA;
    b = nextB;
    --n;
  }
  if (n <= 0) return 0;
  // An ended text counts as 0 and sorts first: "ab" against "abc" gives 0 - 99 = -99.
  uint16_t ca = *a != '\0' ? Utf8_DecodeChar(&a) : 0;
  uint16_t cb = *b != '\0' ? Utf8_DecodeChar(&b) : 0;
  return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
}

int32_t Support_HashToNewline(char* text) {
  if (text == nullptr) return 0;
  const char* in = text;
  char* out = text;
  int32_t written = 0;
  uint16_t previous = 0;
  // Writing never overtakes reading: every code point is written in at most the bytes it was read from.
  while (*in != '\0') {
    const char* start = in;
    uint16_t cp = Utf8_DecodeChar(&in);
    // A lone E2 before the terminator decodes to 0x80, which needs two bytes where one was read.
    // Encoding it could overwrite the terminator that ends this loop.
    if (Utf8_EncodedLength(cp) > in - start) {
      // A sequence cut short by the terminator: keep its bytes as they were.
      while (start < in) *out++ = *start++;
      ++written;
      previous = cp;
      continue;
    }
    if (cp == '#') {
      if (previous == '\\' && written > 0) {
        out[-1] = '#';  // the backslash already written becomes the '#'
        // The escaped '#' replaces a character already counted, so written stays as it is.
        // Recording '#' rather than the backslash lets a second '#' right after it become a line
        // break.
        previous = '#';
        continue;
      }
      cp = 13;
    }
    Utf8_EncodeChar(&out, cp);
    ++written;
    previous = cp;
  }
  *out = '\0';
  return written;
}
