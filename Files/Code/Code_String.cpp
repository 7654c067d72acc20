// Script text operations by character and byte, number parsing and fixed-point printing. Nothing here
// changes the process locale: the numbers go through locale-free conversions or a private "C" locale
// object, and case mapping through a private locale object, so other threads are never disturbed.
#include "Files/Code/Code_String.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"

namespace {

char* NewText(uint64_t length) {
  if (length > kScriptTextLongest) MemoryManager_OutOfMemory();
  return ScriptText_Alloc(static_cast<uint32_t>(length));
}

const char* EmptyText() { return NewText(0); }

const char* CopyOf(const char* text) { return text != nullptr ? ScriptText_Create(text) : EmptyText(); }

// The text with the first n characters stepped over (or the end of it).
const char* SkipCharacters(const char* text, int64_t n) {
  while (n > 0 && *text != '\0') {
    Utf8_DecodeChar(&text);
    --n;
  }
  return text;
}

// The first position at or after from where the n characters of sub begin, or null.
const char* FindCharacters(const char* from, const char* sub, int32_t n) {
  for (const char* p = from; *p != '\0'; Utf8_DecodeChar(&p))
    if (utf8_strncmp(sub, p, n) == 0) return p;
  return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

locale_t NumberLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// The user's own locale when its texts are UTF-8, as ours are; otherwise (no locale set up at all, or one
// in another encoding) the "C.UTF-8" locale, so that letters beyond ASCII still change case.
locale_t CaseLocale() {
  static const locale_t chosen = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user != static_cast<locale_t>(nullptr)) {
      if (std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
      freelocale(user);
    }
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr)) return utf8;
    return newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return chosen;
}

const char* ChangeCase(const char* text, bool upper) {
  if (text == nullptr) return EmptyText();
  locale_t locale = CaseLocale();
  auto map = [locale, upper](uint16_t cp) -> uint16_t {
    wint_t c = cp;
    wint_t mapped = c;
    if (upper && iswlower_l(c, locale))
      mapped = towupper_l(c, locale);
    else if (!upper && iswupper_l(c, locale))
      mapped = towlower_l(c, locale);
    return mapped <= 0xFFFF ? static_cast<uint16_t>(mapped) : cp;  // only 16-bit code points are written
  };
  // A mapped character may take more or fewer bytes than the original: size the result first.
  uint64_t length = 0;
  for (const char* p = text; *p != '\0';) length += static_cast<uint64_t>(Utf8_EncodedLength(map(Utf8_DecodeChar(&p))));
  char* result = NewText(length);
  char* out = result;
  for (const char* p = text; *p != '\0';) Utf8_EncodeChar(&out, map(Utf8_DecodeChar(&p)));
  // An overlong zero (C0 80) decodes to 0, and the text ends there.
  if (std::memchr(result, 0, length) != nullptr) ScriptText_FinishAlloc(result);
  return result;
}

// The significant digits a fixed-point double can have after the point (2^-1074 has 1074); further places
// are all zeros.
constexpr int32_t kMostExactDecimals = 1080;
// The longest text string_format makes: padding and places past it are left out.
constexpr uint64_t kFormattedLimit = 255;

}  // namespace

double Code_String_ToReal(const char* text) {
  if (text == nullptr) return 0.0;
  std::string ascii;
  for (const char* p = text; *p != '\0';) {
    uint16_t cp = Utf8_DecodeChar(&p);
    if (cp < 128) ascii += static_cast<char>(cp);
  }
  size_t first = 0;
  size_t last = ascii.size();
  while (first < last && static_cast<unsigned char>(ascii[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(ascii[last - 1]) <= 32) --last;
  const char* s = ascii.c_str() + first;
  size_t n = last - first;

  // Only sign, digits, point and exponent are read: "inf", "nan" and hexadecimal forms are no numbers here.
  size_t i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && IsDigit(s[j])) {
      while (j < n && IsDigit(s[j])) ++j;
      end = j;
    }
  }
  std::string number(s, end);
  return strtod_l(number.c_str(), nullptr, NumberLocale());
}

const char* Code_String_FormatFixed(double value, int32_t total, int32_t decimals) {
  int64_t width = static_cast<int64_t>(total) + decimals;
  bool alignLeft = width < 0;
  uint64_t field = static_cast<uint64_t>(alignLeft ? -width : width);
  int32_t places = std::max(decimals, 0);

  // std::to_chars prints exactly as printf does in the "C" locale; places past the exact ones are zeros.
  char body[1500];
  std::to_chars_result printed;
  uint64_t zeros = 0;
  if (std::isfinite(value)) {
    printed = std::to_chars(body, body + sizeof body, value, std::chars_format::fixed,
                            std::min(places, kMostExactDecimals));
    if (places > kMostExactDecimals) zeros = static_cast<uint64_t>(places - kMostExactDecimals);
  } else {
    printed = std::to_chars(body, body + sizeof body, value);
  }
  uint64_t bodyLength = static_cast<uint64_t>(printed.ptr - body);
  uint64_t numberLength = bodyLength + zeros;
  if (numberLength > kFormattedLimit) {
    // Places past the limit go; the digits before the point never do (the number would be another).
    const void* point = std::memchr(body, '.', bodyLength);
    uint64_t whole = point != nullptr ? static_cast<uint64_t>(static_cast<const char*>(point) - body) : bodyLength;
    uint64_t kept = std::max(kFormattedLimit, whole);
    if (kept <= whole + 1) {
      bodyLength = whole;
      zeros = 0;
    } else if (kept <= bodyLength) {
      bodyLength = kept;
      zeros = 0;
    } else {
      zeros = kept - bodyLength;
    }
    numberLength = bodyLength + zeros;
  }
  uint64_t length = std::max(std::min(field, kFormattedLimit), numberLength);

  char* result = NewText(length);
  uint64_t padding = length - numberLength;
  char* out = result;
  if (!alignLeft) {
    std::memset(out, ' ', padding);
    out += padding;
  }
  std::memcpy(out, body, bodyLength);
  std::memset(out + bodyLength, '0', zeros);
  out += numberLength;
  if (alignLeft) std::memset(out, ' ', padding);
  return result;
}

const char* Code_String_FromValue(const ScriptValue* value) {
  if (ScriptValue_Kind(value) == kValueString) return CopyOf(value->text);
  char* buffer = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  ScriptValue_AppendText(&cursor, &buffer, &capacity, value);
  const char* text = CopyOf(buffer);
  MemoryManager_Free(buffer);
  return text;
}

const char* Code_String_Chr(int32_t code) {
  char bytes[3];
  uint32_t length;
  if (code < 128) {
    bytes[0] = static_cast<char>(code & 0x7F);
    length = bytes[0] != 0 ? 1 : 0;
  } else if (code < 2048) {
    bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    length = 2;
  } else {
    // Always three bytes, even when the low 16 bits alone would fit fewer.
    uint32_t low = static_cast<uint32_t>(code) & 0xFFFFu;
    bytes[0] = static_cast<char>(0xE0 | (low >> 12));
    bytes[1] = static_cast<char>(0x80 | ((low >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (low & 0x3F));
    length = 3;
  }
  char* result = NewText(length);
  std::memcpy(result, bytes, length);
  return result;
}

const char* Code_String_AnsiChar(int32_t code) {
  char byte = static_cast<char>(code & 0xFF);
  char* result = NewText(byte != 0 ? 1 : 0);
  if (byte != 0) result[0] = byte;
  return result;
}

int32_t Code_String_Ord(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  return Utf8_DecodeChar(&text);
}

int32_t Code_String_Pos(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr || *sub == '\0' || *text == '\0') return 0;
  int32_t n = Utf8_Length(sub);
  int32_t position = 1;
  for (const char* p = text; *p != '\0'; Utf8_DecodeChar(&p), ++position)
    if (utf8_strncmp(sub, p, n) == 0) return position;
  return 0;
}

bool Code_String_Copy(const char* text, int32_t index, int32_t count, const char** out) {
  if (text == nullptr) text = "";
  int64_t start = index < 1 ? 0 : static_cast<int64_t>(index) - 1;
  int64_t taken = count < 0 ? 0 : count;
  int64_t length = Utf8_Length(text);
  if (start + taken > length) taken = length - start;
  if (taken < 0) return false;
  const char* from = SkipCharacters(text, start);
  const char* to = SkipCharacters(from, taken);
  *out = ScriptText_CreateN(from, static_cast<uint32_t>(to - from));
  return true;
}

const char* Code_String_CharAt(const char* text, int32_t index) {
  if (text == nullptr) return EmptyText();
  int64_t skip = index < 1 ? 0 : static_cast<int64_t>(index) - 1;
  const char* from = SkipCharacters(text, skip);
  if (*from == '\0') return EmptyText();
  const char* to = from;
  Utf8_DecodeChar(&to);
  return ScriptText_CreateN(from, static_cast<uint32_t>(to - from));
}

int32_t Code_String_OrdAt(const char* text, int32_t index) {
  if (text == nullptr) return -1;
  int64_t skip = index < 1 ? 0 : static_cast<int64_t>(index) - 1;
  const char* at = SkipCharacters(text, skip);
  if (*at == '\0') return -1;
  return Utf8_DecodeChar(&at);
}

int32_t Code_String_ByteAt(const char* text, int32_t pos) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length == 0) return 0;
  size_t at = pos < 1 ? 1 : static_cast<size_t>(pos);
  if (at > length) at = length;
  return static_cast<signed char>(text[at - 1]);
}

bool Code_String_SetByteAt(const char* text, int32_t pos, int32_t byte, const char** out) {
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  if (pos < 1 || static_cast<size_t>(pos) > length) {
    *out = ScriptText_Create(text);
    return false;
  }
  char* result = NewText(length);
  std::memcpy(result, text, length);
  result[pos - 1] = static_cast<char>(byte & 0xFF);
  if (result[pos - 1] == '\0') ScriptText_FinishAlloc(result);
  *out = result;
  return true;
}

const char* Code_String_Delete(const char* text, int32_t index, int32_t count) {
  if (text == nullptr) return EmptyText();
  int64_t length = Utf8_Length(text);
  int64_t start = static_cast<int64_t>(index) - 1;
  if (start < 0 || start >= length || count <= 0) return ScriptText_Create(text);
  const char* from = SkipCharacters(text, start);
  const char* to = SkipCharacters(from, count);
  size_t head = static_cast<size_t>(from - text);
  size_t tail = std::strlen(to);
  char* result = NewText(head + tail);
  std::memcpy(result, text, head);
  std::memcpy(result + head, to, tail);
  return result;
}

const char* Code_String_Insert(const char* sub, const char* text, int32_t index) {
  if (text == nullptr || sub == nullptr) return EmptyText();
  if (*sub == '\0') return ScriptText_Create(text);
  int64_t at = std::max<int64_t>(static_cast<int64_t>(index) - 1, 0);
  const char* split = SkipCharacters(text, at);
  size_t head = static_cast<size_t>(split - text);
  size_t middle = std::strlen(sub);
  size_t tail = std::strlen(split);
  char* result = NewText(static_cast<uint64_t>(head) + middle + tail);
  std::memcpy(result, text, head);
  std::memcpy(result + head, sub, middle);
  std::memcpy(result + head + middle, split, tail);
  return result;
}

const char* Code_String_ToLower(const char* text) { return ChangeCase(text, false); }
const char* Code_String_ToUpper(const char* text) { return ChangeCase(text, true); }

const char* Code_String_Repeat(const char* text, int32_t count) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  if (count <= 0 || length == 0) return EmptyText();
  char* result = NewText(static_cast<uint64_t>(length) * static_cast<uint64_t>(count));
  for (int32_t i = 0; i < count; ++i) std::memcpy(result + static_cast<size_t>(i) * length, text, length);
  return result;
}

const char* Code_String_Concat(const char* a, const char* b) {
  uint32_t la = ScriptText_Length(a), lb = ScriptText_Length(b);
  char* text = NewText(static_cast<uint64_t>(la) + lb);
  if (la != 0) std::memcpy(text, a, la);
  if (lb != 0) std::memcpy(text + la, b, lb);
  return text;
}

const char* Code_String_Times(const char* text, int64_t count) {
  uint32_t length = ScriptText_Length(text);
  if (count < 1 || length == 0) return EmptyText();
  if (static_cast<uint64_t>(count) > kScriptTextLongest / length) MemoryManager_OutOfMemory();
  uint64_t total = static_cast<uint64_t>(count) * length;
  char* out = NewText(total);
  for (uint64_t at = 0; at < total; at += length) std::memcpy(out + at, text, length);
  return out;
}

const char* Code_String_Filter(const char* text, bool letters, bool digits) {
  if (text == nullptr) return EmptyText();
  size_t kept = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if ((letters && IsLetter(*p)) || (digits && IsDigit(*p))) ++kept;
  char* result = NewText(kept);
  char* out = result;
  for (const char* p = text; *p != '\0'; ++p)
    if ((letters && IsLetter(*p)) || (digits && IsDigit(*p))) *out++ = *p;
  return result;
}

const char* Code_String_Replace(const char* text, const char* sub, const char* replacement, bool all) {
  if (text == nullptr) return EmptyText();
  if (sub == nullptr || *sub == '\0') return ScriptText_Create(text);
  int32_t n = Utf8_Length(sub);
  std::string result;
  const char* rest = text;
  while (*rest != '\0') {
    const char* found = FindCharacters(rest, sub, n);
    if (found == nullptr) break;
    result.append(rest, static_cast<size_t>(found - rest));
    if (replacement != nullptr) result += replacement;
    rest = SkipCharacters(found, n);
    if (!all) break;
  }
  result += rest;
  if (result.size() > kScriptTextLongest) MemoryManager_OutOfMemory();
  return ScriptText_CreateN(result.data(), static_cast<uint32_t>(result.size()));
}

int32_t Code_String_Count(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr || *sub == '\0' || *text == '\0') return 0;
  int32_t count = 0;
  for (const char* p = std::strstr(text, sub); p != nullptr; p = std::strstr(p + 1, sub)) ++count;
  return count;
}
