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
#include <string_view>
#include <utility>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_VM.h"
#include "Platform/MemoryManager.h"

namespace {

char* NewText(uint64_t length) {
  if (length > kScriptTextLongest) MemoryManager_OutOfMemory();
  return ScriptText_Alloc(static_cast<uint32_t>(length));
}

const char* EmptyText() { return NewText(0); }

// A copy of a script text.
const char* CopyOf(const char* text) {
  return text != nullptr ? ScriptText_CreateN(text, ScriptText_Length(text)) : EmptyText();
}

// The byte offset of the character at index (from 0, below 0 counting as 0) of a script text; its length
// past the end.
uint32_t CharacterOffset(const char* text, int64_t index) {
  return ScriptText_CharacterOffset(text,
                                    static_cast<uint32_t>(std::clamp<int64_t>(index, 0, kScriptTextUncounted - 1)));
}

// Steps of a search (characters or bytes of the text) between two looks at the shut-down signal.
constexpr uint32_t kSearchStepsPerLook = 1u << 20;

// Occurrences a replacement keeps from its counting search for its writing (8 bytes each).
constexpr size_t kKeptOccurrences = 1u << 20;

// The search of Knuth, Morris and Pratt: the text is read once, element by element, never going back, so a
// search takes time in proportion to the text and the needle however repetitive both are (one restarted at
// every position compares the needle again there: half a million letters a looked for in a million of them
// took for ever).
template <typename T>
class NeedleSearch {
 public:
  explicit NeedleSearch(std::vector<T> needle) : m_needle(std::move(needle)), m_border(m_needle.size(), 0) {
    // m_border[i]: the longest beginning of the needle, shorter than i + 1 elements, that ends needle[0..i].
    uint32_t k = 0;
    for (size_t i = 1; i < m_needle.size(); ++i) {
      while (k > 0 && m_needle[i] != m_needle[k]) k = m_border[k - 1];
      if (m_needle[i] == m_needle[k]) ++k;
      m_border[i] = k;
    }
  }

  uint32_t Size() const { return static_cast<uint32_t>(m_needle.size()); }
  const T& First() const { return m_needle[0]; }

  // The text's next element: how long a beginning of the needle now ends the text (Size() for a whole
  // needle). After a whole needle the search goes on with the part of it that a next one would overlap.
  uint32_t Feed(T c) {
    if (m_matched == Size()) m_matched = m_border[m_matched - 1];
    while (m_matched > 0 && c != m_needle[m_matched]) m_matched = m_border[m_matched - 1];
    if (c == m_needle[m_matched]) ++m_matched;
    return m_matched;
  }
  // The next element starts the needle afresh: occurrences do not overlap.
  void Restart() { m_matched = 0; }
  uint32_t Matched() const { return m_matched; }

  // The longest beginning of the needle that ends the text and that the element follows in the needle; 0
  // when none does. The whole needle does not count.
  uint32_t LongestEndingBefore(T follower) const {
    uint32_t j = m_matched == Size() ? m_border[m_matched - 1] : m_matched;
    for (; j > 0; j = m_border[j - 1])
      if (m_needle[j] == follower) return j;
    return 0;
  }

 private:
  std::vector<T> m_needle;
  std::vector<uint32_t> m_border;
  uint32_t m_matched = 0;
};

// The characters of a text as they decode, at most limit of them.
std::vector<uint16_t> DecodeCharacters(const char* text, size_t limit) {
  std::vector<uint16_t> characters;
  while (*text != '\0' && characters.size() < limit) characters.push_back(Utf8_DecodeChar(&text));
  return characters;
}

struct CharacterMatch {
  const char* from;  // the bytes of the text it covers
  const char* to;
  int32_t position;  // of its first character, from 1
};

// The occurrences of sub (not empty) in text, compared character by character as both decode, left to
// right and without overlap: found(match) for each, until it answers false or the run ends. A character
// of sub that decodes to 0 (an overlong zero) equals only a character of the text that decodes to 0 too,
// and it is also compared with the text's end, which reads as 0: a beginning of sub that ends the text and
// is followed in sub by such a character is an occurrence there too (what follows that character in sub is
// never compared). False when the shut-down signal cut the search short. length: the text's bytes.
template <typename Found>
bool FindCharacters(const char* text, size_t length, const char* sub, Found found) {
  // A text of n bytes has at most n characters: sub beyond its first n + 1 is never compared.
  NeedleSearch<uint16_t> search(DecodeCharacters(sub, length + 1));
  VMLongLoop loop(kSearchStepsPerLook);
  // The characters matched so far lie between start and p; start follows p behind them, so the text is
  // decoded at most twice whatever the search does.
  const char* start = text;
  const char* p = text;
  int64_t read = 0;
  uint32_t behind = 0;
  auto catchUp = [&](uint32_t matched) {
    for (; behind > matched; --behind) Utf8_DecodeChar(&start);
  };
  while (*p != '\0') {
    uint16_t c = Utf8_DecodeChar(&p);
    ++read;
    ++behind;
    catchUp(search.Feed(c));
    if (search.Matched() == search.Size()) {
      if (!found(CharacterMatch{start, p, static_cast<int32_t>(read - behind + 1)})) return true;
      search.Restart();
      start = p;
      behind = 0;
    }
    if (loop.Ending()) return false;
  }
  uint32_t j = search.LongestEndingBefore(0);
  if (j == 0) return true;
  catchUp(j);
  found(CharacterMatch{start, p, static_cast<int32_t>(read - behind + 1)});
  return true;
}

// Fills out with total bytes (a whole number of copies, at least one) of the length bytes of text: the
// text once, then what is filled copied after itself, doubling, in pieces of at most kFillPiece bytes. Past
// the first piece, the shut-down signal is looked at between two pieces; false when the run ends first.
constexpr uint64_t kFillPiece = 64u << 20;
bool FillRepeated(char* out, const char* text, uint64_t length, uint64_t total) {
  std::memcpy(out, text, length);
  // Pieces are whole copies of the text, so that each starts where a copy does.
  uint64_t largest = std::max(length, kFillPiece / length * length);
  VMLongLoop loop(1);
  for (uint64_t filled = length; filled < total;) {
    uint64_t piece = std::min({filled, total - filled, largest});
    std::memcpy(out + filled, out, piece);
    filled += piece;
    if (filled >= kFillPiece && filled < total && loop.Ending()) return false;
  }
  return true;
}

// A new text of count copies of text, or the empty text when the run ended before it was made.
const char* Repeated(const char* text, uint64_t length, uint64_t count) {
  uint64_t total = length * count;
  char* result = NewText(total);
  if (FillRepeated(result, text, length, total)) return result;
  ScriptText_Release(result);
  return EmptyText();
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
  // A mapped character may take more or fewer bytes than the original: size the result first. A run that
  // is ending needs no result: the empty text once the shut-down signal came.
  VMLongLoop loop(kSearchStepsPerLook);
  uint64_t length = 0;
  for (const char* p = text; *p != '\0';) {
    length += static_cast<uint64_t>(Utf8_EncodedLength(map(Utf8_DecodeChar(&p))));
    if (loop.Ending()) return EmptyText();
  }
  char* result = NewText(length);
  char* out = result;
  for (const char* p = text; *p != '\0';) {
    Utf8_EncodeChar(&out, map(Utf8_DecodeChar(&p)));
    if (loop.Ending()) {
      ScriptText_Release(result);
      return EmptyText();
    }
  }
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
  const char* text = buffer != nullptr ? ScriptText_Create(buffer) : EmptyText();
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
  int32_t position = 0;
  FindCharacters(text, ScriptText_Length(text), sub, [&position](const CharacterMatch& match) {
    position = match.position;
    return false;
  });
  return position;
}

bool Code_String_Copy(const char* text, int32_t index, int32_t count, const char** out) {
  int64_t start = index < 1 ? 0 : static_cast<int64_t>(index) - 1;
  int64_t taken = count < 0 ? 0 : count;
  int64_t length = ScriptText_Characters(text);
  if (start + taken > length) taken = length - start;
  if (taken < 0) return false;
  if (taken == 0) {
    *out = EmptyText();
    return true;
  }
  uint32_t from = CharacterOffset(text, start);
  uint32_t to = CharacterOffset(text, start + taken);
  *out = ScriptText_CreateN(text + from, to - from);
  return true;
}

const char* Code_String_CharAt(const char* text, int32_t index) {
  if (text == nullptr) return EmptyText();
  uint32_t from = CharacterOffset(text, static_cast<int64_t>(index) - 1);
  if (from == ScriptText_Length(text)) return EmptyText();
  const char* to = text + from;
  Utf8_DecodeChar(&to);
  return ScriptText_CreateN(text + from, static_cast<uint32_t>(to - (text + from)));
}

int32_t Code_String_OrdAt(const char* text, int32_t index) {
  if (text == nullptr) return -1;
  uint32_t from = CharacterOffset(text, static_cast<int64_t>(index) - 1);
  if (from == ScriptText_Length(text)) return -1;
  const char* at = text + from;
  return Utf8_DecodeChar(&at);
}

int32_t Code_String_ByteAt(const char* text, int32_t pos) {
  size_t length = ScriptText_Length(text);
  if (length == 0) return 0;
  size_t at = pos < 1 ? 1 : static_cast<size_t>(pos);
  if (at > length) at = length;
  return static_cast<signed char>(text[at - 1]);
}

bool Code_String_SetByteAt(const char* text, int32_t pos, int32_t byte, const char** out) {
  uint32_t length = ScriptText_Length(text);
  if (pos < 1 || static_cast<uint32_t>(pos) > length) {
    *out = text != nullptr ? ScriptText_CreateN(text, length) : EmptyText();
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
  uint32_t length = ScriptText_Length(text);
  int64_t characters = ScriptText_Characters(text);
  int64_t start = static_cast<int64_t>(index) - 1;
  if (start < 0 || start >= characters || count <= 0) return ScriptText_CreateN(text, length);
  uint32_t head = CharacterOffset(text, start);
  uint32_t to = CharacterOffset(text, start + count);
  uint32_t tail = length - to;
  char* result = NewText(static_cast<uint64_t>(head) + tail);
  std::memcpy(result, text, head);
  std::memcpy(result + head, text + to, tail);
  return result;
}

const char* Code_String_Insert(const char* sub, const char* text, int32_t index) {
  if (text == nullptr || sub == nullptr) return EmptyText();
  uint32_t length = ScriptText_Length(text);
  uint32_t middle = ScriptText_Length(sub);
  if (middle == 0) return ScriptText_CreateN(text, length);
  uint32_t head = CharacterOffset(text, static_cast<int64_t>(index) - 1);
  uint32_t tail = length - head;
  char* result = NewText(static_cast<uint64_t>(length) + middle);
  std::memcpy(result, text, head);
  std::memcpy(result + head, sub, middle);
  std::memcpy(result + head + middle, text + head, tail);
  return result;
}

const char* Code_String_ToLower(const char* text) { return ChangeCase(text, false); }
const char* Code_String_ToUpper(const char* text) { return ChangeCase(text, true); }

const char* Code_String_Repeat(const char* text, int32_t count) {
  size_t length = ScriptText_Length(text);
  if (count <= 0 || length == 0) return EmptyText();
  return Repeated(text, length, static_cast<uint64_t>(count));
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
  return Repeated(text, length, static_cast<uint64_t>(count));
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
  if (sub == nullptr || *sub == '\0') return CopyOf(text);
  // The result's length is counted first, so that one past the longest text is refused before anything is
  // allocated, and the result is written once into a text of its size. The first occurrences found are kept
  // for the writing; past them it searches again from the end of the last one kept (occurrences do not
  // overlap, so a search from there finds the same ones).
  const uint64_t inserted = ScriptText_Length(replacement);
  const uint32_t textLength = ScriptText_Length(text);
  uint64_t length = textLength;
  std::vector<std::pair<uint32_t, uint32_t>> kept;  // byte offsets of each occurrence's start and end
  bool more = false;
  bool searched = FindCharacters(text, textLength, sub, [&](const CharacterMatch& match) {
    length = length - static_cast<uint64_t>(match.to - match.from) + inserted;
    if (kept.size() < kKeptOccurrences)
      kept.emplace_back(static_cast<uint32_t>(match.from - text), static_cast<uint32_t>(match.to - text));
    else
      more = true;
    return all;
  });
  // A run that is ending needs no result.
  if (!searched) return EmptyText();
  char* result = NewText(length);
  char* out = result;
  const char* rest = text;
  auto replace = [&](const char* from, const char* to) {
    std::memcpy(out, rest, static_cast<size_t>(from - rest));
    out += from - rest;
    if (inserted != 0) std::memcpy(out, replacement, inserted);
    out += inserted;
    rest = to;
  };
  for (auto [from, to] : kept) replace(text + from, text + to);
  if (more &&
      !FindCharacters(rest, static_cast<size_t>(text + textLength - rest), sub, [&](const CharacterMatch& match) {
        replace(match.from, match.to);
        return true;
      })) {
    ScriptText_Release(result);
    return EmptyText();
  }
  std::memcpy(out, rest, static_cast<size_t>(result + length - out));
  return result;
}

int32_t Code_String_Count(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr || *sub == '\0' || *text == '\0') return 0;
  std::string_view needle(sub, ScriptText_Length(sub)), haystack(text, ScriptText_Length(text));
  if (needle.size() > haystack.size()) return 0;
  NeedleSearch<char> search(std::vector<char>(needle.begin(), needle.end()));
  VMLongLoop loop(kSearchStepsPerLook);
  int32_t count = 0;
  for (size_t i = 0; i < haystack.size(); ++i) {
    if (search.Matched() == 0) {
      // Nothing is matched: the next byte worth reading is one that begins the needle.
      i = haystack.find(search.First(), i);
      if (i == std::string_view::npos) break;
    }
    if (search.Feed(haystack[i]) == search.Size()) ++count;
    if (loop.Ending()) break;
  }
  return count;
}
