// The string built-ins through the built-in table: conversions, characters by code, positions counted in
// characters or bytes at and past the ends, the kind-checked defaults, and results of any length.
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Convert.h"
#include "LibraryFixture.h"
#include "Platform/MemoryManager.h"

namespace library {
namespace {

const char* const kE = "\xC3\xA9";         // e with acute accent, 2 bytes
const char* const kEuro = "\xE2\x82\xAC";  // 3 bytes
// A stray continuation byte and "a": one character, as the lead byte alone decides.
const char* const kStrayPair = "\x80\x61";

std::string Cat(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

class StringBuiltIns : public Library {};

TEST_F(StringBuiltIns, RealReadsTheNumberAtTheStart) {
  Expect({
      {"real", {"  12.5xyz "}, 12.5},
      {"real", {"abc"}, 0},
      {"real", {""}, 0},
      {"real", {Val::NullText()}, 0},
      {"real", {"-.5"}, -0.5},
      {"real", {"+3"}, 3},
      {"real", {"5."}, 5},
      {"real", {"1e3"}, 1000},
      {"real", {"2E-2x"}, 0.02},
      {"real", {"1e"}, 1},    // an exponent without digits is not read
      {"real", {"1e+"}, 1},
      {"real", {"0x10"}, 0},  // no hexadecimal
      {"real", {"inf"}, 0},   // no names of numbers
      {"real", {"nan"}, 0},
      {"real", {"1e999"}, INFINITY},
      {"real", {"\t\n 7 \r"}, 7},
      {"real", {Cat({kE, "12"})}, 12},  // characters above 127 are dropped first
      {"real", {Cat({"1", kEuro, "5"})}, 15},
      {"real", {"3,5"}, 3},   // the decimal point is "." whatever the locale
      {"real", {42}, 42},
      {"real", {Val::Int32(-7)}, -7},
      {"real", {Val::Undefined()}, 0},
  });
}

TEST_F(StringBuiltIns, StringGivesTheTextFormOfAnyValue) {
  Expect({
      {"string", {3}, "3"},
      {"string", {-42}, "-42"},
      {"string", {2.5}, "2.50"},
      {"string", {1.0 / 3}, "0.33"},
      {"string", {std::nan("")}, "NaN"},
      {"string", {"abc"}, "abc"},
      {"string", {Val::NullText()}, ""},
      {"string", {Val::Array({{1, 2.5}})}, "{ 1,2.50 }"},
      {"string", {Val::Undefined()}, "undefined"},
      {"string", {Val::Int64(1234567890123LL)}, "1234567890123"},
      {"string", {Val::Int32(-5)}, "-5"},
  });
}

TEST_F(StringBuiltIns, StringFormatPadsToTotalPlusDecimals) {
  Expect({
      {"string_format", {3.14159, 5, 2}, "   3.14"},  // width 7, not 8
      {"string_format", {1, 3, 0}, "  1"},
      {"string_format", {"abc", 3, 0}, "abc"},
      {"string_format", {2.5, 0, 0}, "2"},  // ties to even, as printf
      {"string_format", {-1.25, 2, 1}, "-1.2"},
      {"string_format", {12345.678, 1, 1}, "12345.7"},  // never cut
      {"string_format", {0.1, 0, 20}, "0.10000000000000000555"},
      {"string_format", {1, -8, 2}, "1.00  "},  // a negative width aligns left
      {"string_format", {1, 5, -2}, "  1"},     // negative decimals: none, the width still their sum
      {"string_format", {Val::Int32(7), Val::Int64(3), 1}, " 7.0"},
  });
}

// At most 255 characters, however wide or precise the request: the padding stops there, then the places;
// the digits before the point are never cut.
TEST_F(StringBuiltIns, StringFormatStopsAt255Characters) {
  struct Case {
    const char* what;
    std::vector<Val> args;
    std::string expected;
  };
  const Case cases[] = {
      {"a width of 100,000,002", {1.5, 100000000, 2}, std::string(251, ' ') + "1.50"},
      {"aligned left", {1.5, -100000000, 2}, "1.50" + std::string(251, ' ')},
      {"padding past the places", {1, 300, 10}, std::string(243, ' ') + "1.0000000000"},
      {"3000 places", {1, 0, 3000}, "1." + std::string(253, '0')},
      {"the smallest double's places", {5e-324, 0, 1100}, "0." + std::string(253, '0')},
      {"places cut, not rounded", {-12345.5, 0, 300}, "-12345.5" + std::string(247, '0')},
  };
  for (const Case& c : cases) EXPECT_EQ(Call("string_format", c.args).Text(), c.expected) << c.what;

  std::string huge = Call("string_format", {-1.7976931348623157e308, 0, 2}).Text();
  EXPECT_EQ(huge.size(), 1u + 309) << "every digit before the point, and no point";
  EXPECT_EQ(huge.substr(0, 5), "-1797");
  std::string wide = Call("string_format", {2e254, 0, 2}).Text();
  EXPECT_EQ(wide.size(), 255u) << "255 digits: no room for the point";
  EXPECT_EQ(wide.find('.'), std::string::npos);
}

TEST_F(StringBuiltIns, StringFormatReportsArgumentsThatAreNotNumbers) {
  std::string output = FatalOutput([] { Call("string_format", {1, "3", 0}); });
  EXPECT_NE(output.find("string_format argument 2 incorrect type expecting a Number"), std::string::npos) << output;
}

TEST_F(StringBuiltIns, CharactersAndCodes) {
  Expect({
      {"chr", {65}, "A"},
      {"chr", {65.9}, "A"},  // truncated
      {"chr", {0xE9}, kE},
      {"chr", {0x20AC}, kEuro},
      {"chr", {0x7FF}, "\xDF\xBF"},
      {"chr", {0x800}, "\xE0\xA0\x80"},
      {"chr", {0x10041}, "\xE0\x81\x81"},  // only the low 16 bits, always three bytes
      {"chr", {0}, ""},
      {"chr", {-191}, "A"},  // below 128: the low 7 bits
      {"ansi_char", {200}, "\xC8"},  // one byte, not UTF-8
      {"ansi_char", {65.5}, "B"},    // rounded, ties to even
      {"ansi_char", {0}, ""},
      {"ansi_char", {256 + 66}, "B"},
      {"ord", {"A"}, 65},
      {"ord", {kE}, 0xE9},
      {"ord", {Cat({kEuro, "x"})}, 0x20AC},
      {"ord", {""}, 0},
      {"ord", {"\xE2"}, 0x80},  // a character cut short by the end is read no further
  });
}

TEST_F(StringBuiltIns, LengthsAndPositions) {
  std::string mixed = Cat({"h", kE, "llo", kEuro});
  Expect({
      {"string_length", {mixed}, 6},
      {"string_byte_length", {mixed}, 9},
      {"string_length", {""}, 0},
      {"string_length", {5}, 0},  // a number is no text
      {"string_length", {"ab\xE2"}, 3},
      {"string_pos", {"", "abc"}, 0},
      {"string_pos", {"a", ""}, 0},
      {"string_pos", {"c", "abc"}, 3},
      {"string_pos", {"b", Cat({kE, "b"})}, 2},  // counted in characters
      {"string_pos", {Cat({kEuro, "b"}), Cat({"a", kEuro, "b"})}, 2},
      {"string_pos", {"bc", "abcbc"}, 2},
      {"string_pos", {"x", "abc"}, 0},
      {"string_pos", {"abcd", "abc"}, 0},
      {"string_count", {"aa", "aaaa"}, 3},  // overlapping
      {"string_count", {"", "abc"}, 0},
      {"string_count", {kE, Cat({kE, kE, "e"})}, 2},
      {"string_count", {"x", "abc"}, 0},
      {"string_count", {"abc", "abc"}, 1},
  });
}

TEST_F(StringBuiltIns, CopyCharAndByteAtAndPastTheEnds) {
  std::string accented = Cat({"h", kE, "llo"});
  Expect({
      {"string_copy", {"abc", 1, 2}, "ab"},
      {"string_copy", {"abc", 0, 2}, "ab"},   // below 1 counts as 1
      {"string_copy", {"abc", 2, 100}, "bc"},
      {"string_copy", {"abc", 2, -1}, ""},
      {"string_copy", {"abc", 4, 1}, ""},     // one past the end: empty, no error
      {"string_copy", {accented, 2, 3}, Cat({kE, "ll"})},
      {"string_copy", {"abc", 1.5, 1}, "b"},  // rounded: 1.5 -> 2
      {"string_char_at", {"abc", 0}, "a"},
      {"string_char_at", {"abc", 3}, "c"},
      {"string_char_at", {"abc", 4}, ""},
      {"string_char_at", {Cat({"a", kE, kEuro}), 3}, kEuro},
      {"string_char_at", {"", 1}, ""},
      {"string_ord_at", {"abc", 4}, -1},
      {"string_ord_at", {"abc", -3}, 97},
      {"string_ord_at", {Cat({"a", kE}), 2}, 0xE9},
      {"string_ord_at", {"", 1}, -1},
      {"string_ord_at", {Val::NullText(), 1}, -1},
      {"string_byte_at", {"abc", 9}, 99},  // past the end: the last byte
      {"string_byte_at", {"abc", 0}, 97},
      {"string_byte_at", {kE, 1}, -61},    // 0xC3, signed
      {"string_byte_at", {"", 1}, 0},
  });
  EXPECT_EQ(Output(), "");
}

TEST_F(StringBuiltIns, CopyFurtherPastTheEndReports) {
  Expect({{"string_copy", {"abc", 5, 1}, ""}});
  EXPECT_NE(Output().find("string_copy(abc, 5, 1): Index is out of bounds"), std::string::npos)
      << Output();
}

TEST_F(StringBuiltIns, KindCheckedBuiltInsGiveTheirDefaults) {
  Expect({
      {"string_copy", {"abc", "1", 2}, ""},
      {"string_copy", {"abc", 1}, ""},
      {"string_copy", {5, 1, 1}, ""},
      {"string_copy", {"abc", Val::Int32(1), 1}, ""},
      {"string_char_at", {5, 1}, ""},
      {"string_char_at", {"abc"}, ""},
      {"string_ord_at", {"abc", "1"}, -1},
      {"string_byte_at", {"abc", 1, 2}, 0},
      {"string_set_byte_at", {5, 1, 65}, ""},
      {"string_set_byte_at", {"abc", 1}, "abc"},      // a string first: the unchanged copy
      {"string_set_byte_at", {"abc", "1", 65}, "abc"},
      {"string_lower", {5}, ""},
      {"string_upper", {"a", "b"}, ""},
      {"string_digits", {12}, ""},
      {"string_letters", {5}, ""},
  });
  EXPECT_EQ(Output(), "");
}

TEST_F(StringBuiltIns, SetByteAt) {
  Expect({
      {"string_set_byte_at", {"abc", 2, 88}, "aXc"},
      {"string_set_byte_at", {"abc", 2, 0x158}, "aXc"},  // the low 8 bits
      {"string_set_byte_at", {"abc", 2, 88.9}, "aXc"},   // truncated
      {"string_set_byte_at", {"abc", 3, 0}, "ab"},       // a zero byte ends the text
      {"string_set_byte_at", {kE, 2, 0xA8}, "\xC3\xA8"},
  });
  EXPECT_EQ(Output(), "");
  for (double pos : {0.0, 4.0}) {
    ClearOutput();
    Expect({{"string_set_byte_at", {"abc", pos, 88}, "abc"}});
    EXPECT_NE(Output().find("string_set_byte_at : index beyond end of string"), std::string::npos)
        << pos << ": " << Output();
  }
}

TEST_F(StringBuiltIns, DeleteAndInsert) {
  Expect({
      {"string_delete", {"abcdef", 3, 0}, "abcdef"},
      {"string_delete", {"abcdef", 3, -1}, "abcdef"},
      {"string_delete", {"abcdef", 3, 2}, "abef"},
      {"string_delete", {"abcdef", 7, 1}, "abcdef"},
      {"string_delete", {"abcdef", 0, 1}, "abcdef"},
      {"string_delete", {"abcdef", 5, 100}, "abcd"},
      {"string_delete", {Cat({"a", kE, kEuro, "b"}), 2, 2}, "ab"},
      {"string_insert", {"X", "abc", 0}, "Xabc"},
      {"string_insert", {"X", "abc", 1}, "Xabc"},
      {"string_insert", {"X", "abc", 10}, "abcX"},
      {"string_insert", {kE, "abc", 2}, Cat({"a", kE, "bc"})},
      {"string_insert", {"X", Cat({kE, kE}), 2}, Cat({kE, "X", kE})},
      {"string_insert", {"", "abc", 2}, "abc"},
      {"string_insert", {"X", Val::NullText(), 1}, ""},
      {"string_insert", {"X", "", 1}, "X"},
  });
}

TEST_F(StringBuiltIns, RepeatFilterReplace) {
  Expect({
      {"string_repeat", {"ab", 3}, "ababab"},
      {"string_repeat", {"ab", 0}, ""},
      {"string_repeat", {"ab", -1}, ""},
      {"string_repeat", {"", 5}, ""},
      {"string_repeat", {"ab", 2.5}, "abab"},  // rounded, ties to even
      {"string_letters", {"a-1 b"}, "ab"},
      {"string_digits", {"a1b2"}, "12"},
      {"string_lettersdigits", {"a-1 b"}, "a1b"},
      {"string_lettersdigits", {Cat({kE, "1Z"})}, "1Z"},
      {"string_replace_all", {"aXbXc", "X", "Y"}, "aYbYc"},
      {"string_replace", {"aXbXc", "X", ""}, "abXc"},
      {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},  // no overlap, unlike string_count
      {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},
      {"string_replace_all", {Cat({kE, "a", kE}), kE, "e"}, "eae"},
      {"string_replace_all", {"abc", "", "X"}, "abc"},
      {"string_replace_all", {"abc", "b", 5}, "ac"},  // no replacement text: removed
      {"string_replace", {Val::NullText(), "a", "b"}, ""},
      {"string_replace_all", {"abc", "abc", "Z"}, "Z"},
      {"string_replace", {"abc", "x", "Z"}, "abc"},
  });
}

// string_count compares bytes and counts overlapping occurrences; string_pos and string_replace compare
// characters as they decode, so a byte inside a character is never found by them, a character spelt in more
// bytes than it needs equals its short form, and a character that decodes to 0 (chr(65536)) is taken for
// the end of the text.
TEST_F(StringBuiltIns, SearchesCompareBytesOrDecodedCharacters) {
  const std::string zero = "\xE0\x80\x80";       // chr(65536): three bytes that decode to 0
  const std::string overlongA = "\xC1\x81";      // 'A' in two bytes
  const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes: read as a 3-byte character and a lead byte
  Expect({
      {"string_count", {"aba", "abababa"}, 3},
      {"string_count", {"abcab", "abcabcabcab"}, 3},
      {"string_count", {"\xA9", Cat({kE, kE})}, 2},  // a byte inside a character
      {"string_count", {"A", overlongA}, 0},
      {"string_count", {"b", emoji + "b"}, 1},
      {"string_count", {zero, "a" + zero + zero}, 2},
      {"string_count", {"a", std::string("a") + '\0' + "a"}, 1},  // a text ends at a zero byte
      {"string_pos", {"\xA9", kE}, 0},
      {"string_pos", {"A", "x" + overlongA}, 2},
      {"string_pos", {overlongA, "xA"}, 2},
      {"string_pos", {"b", emoji + "b"}, 0},
      {"string_pos", {"\xC3", Cat({"x", "\xC3\x80"})}, 2},  // a cut lead byte reads as the character C3 80
      {"string_pos", {"a" + zero + "b", "xa"}, 2},
      {"string_pos", {"a" + zero, "a"}, 1},
      {"string_pos", {zero, "a"}, 0},
      {"string_pos", {"a" + zero + "b", "xab"}, 0},
      {"string_pos", {"aab", "aaab"}, 2},
      {"string_pos", {"abab", "abaabab"}, 4},
      {"string_pos", {"abcabd", "abcabcabd"}, 4},
      {"string_replace_all", {overlongA + "A", "A", "x"}, "xx"},
      {"string_replace_all", {"xa", "a" + zero + "b", "Q"}, "xQ"},
      {"string_replace_all", {"xaya", "a" + zero, "Q"}, "xayQ"},
      {"string_replace_all", {"abababab", "aba", "X"}, "XbXb"},
      {"string_replace_all", {"abca", "ab", "X"}, "Xca"},
      {"string_replace_all", {emoji + "b", "b", "X"}, emoji + "b"},
      {"string_replace_all", {Cat({kE, kE}), "\xA9", "X"}, Cat({kE, kE})},
      {"string_replace", {"aaab", "aab", "X"}, "aX"},
      {"string_replace", {"abab", "ab", "X"}, "Xab"},
  });
}

// The searches give what a comparison at every position gives (string_count: strstr from every byte after
// the last find; the others: the characters compared as they decode from every character), on random texts
// of a few letters, multi-byte and overlong characters, cut lead bytes and zeros spelt in three bytes.
TEST_F(StringBuiltIns, SearchesGiveWhatAComparisonAtEveryPositionGives) {
  auto count = [](const std::string& sub, const std::string& text) {
    int n = 0;
    for (const char* p = std::strstr(text.c_str(), sub.c_str()); p != nullptr; p = std::strstr(p + 1, sub.c_str())) ++n;
    return n;
  };
  auto find = [](const char* from, const std::string& sub) -> const char* {
    for (const char* p = from; *p != '\0'; Utf8_DecodeChar(&p))
      if (utf8_strncmp(sub.c_str(), p, Utf8_Length(sub.c_str())) == 0) return p;
    return nullptr;
  };
  auto pos = [&find](const std::string& sub, const std::string& text) {
    const char* found = find(text.c_str(), sub);
    if (found == nullptr) return 0;
    int position = 1;
    for (const char* p = text.c_str(); p < found; Utf8_DecodeChar(&p)) ++position;
    return position;
  };
  auto replace = [&find](const std::string& text, const std::string& sub, bool all) {
    std::string result;
    const char* rest = text.c_str();
    while (*rest != '\0') {
      const char* found = find(rest, sub);
      if (found == nullptr) break;
      result.append(rest, found) += "<>";
      rest = found;
      for (int n = Utf8_Length(sub.c_str()); n > 0 && *rest != '\0'; --n) Utf8_DecodeChar(&rest);
      if (!all) break;
    }
    return result + rest;
  };
  const char* const pieces[] = {"a", "a", "a", "b", "A", "\xC3\xA9", "\xC1\x81", "\xE0\x80\x80", "\xC3", "\xA9"};
  std::mt19937 random(85);
  auto randomText = [&](size_t most) {
    std::string t;
    for (size_t n = random() % (most + 1); n > 0; --n) t += pieces[random() % std::size(pieces)];
    return t;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string sub = randomText(4), text = randomText(14);
    if (sub.empty() || text.empty()) continue;
    SCOPED_TRACE(Val(sub).Describe() + " in " + Val(text).Describe());
    EXPECT_EQ(Call("string_count", {sub, text}).Real(), count(sub, text));
    EXPECT_EQ(Call("string_pos", {sub, text}).Real(), pos(sub, text));
    EXPECT_EQ(Call("string_replace_all", {text, sub, "<>"}).Text(), replace(text, sub, true));
    EXPECT_EQ(Call("string_replace", {text, sub, "<>"}).Text(), replace(text, sub, false));
  }
}

// Searches take time in proportion to the text and the needle, however repetitive: a needle of half a
// million characters in a text of a million, which a search restarted at every character would compare
// 10^11 times over.
TEST_F(StringBuiltIns, SearchesOfAMillionCharactersEnd) {
  const std::string text(1000000, 'a');
  const std::string half(500000, 'a');
  std::string halfAndB = std::string(499999, 'a') + "b";
  Expect({
      {"string_count", {half, text}, 500001},
      {"string_count", {halfAndB, text}, 0},
      {"string_count", {"aa", text}, 999999},
      {"string_pos", {halfAndB, text}, 0},
      {"string_pos", {half, "b" + text}, 2},
      {"string_pos", {"a" + halfAndB, text + "b"}, 500001},
      {"string_replace_all", {text, half, "b"}, "bb"},
      {"string_replace_all", {text + "c", halfAndB, "b"}, text + "c"},
      {"string_replace", {std::string(999999, 'a') + "b", halfAndB, "c"}, std::string(500000, 'a') + "c"},
  });
  std::string multiByte;
  for (int i = 0; i < 300000; ++i) multiByte += kEuro;
  Expect({
      {"string_pos", {multiByte.substr(0, 3 * 150000) + "b", multiByte + "b"}, 150001},
      {"string_count", {multiByte.substr(0, 3 * 150000), multiByte}, 150001},
  });
}

// Texts are filled by doubling what is there, in pieces of whole copies: a result of several pieces (90 MB
// of a 3-byte text) is every copy in place, from both string_repeat and the * operator's worker.
TEST_F(StringBuiltIns, LongRepeatsAreWholeCopies) {
  const std::string euro = kEuro;
  const int32_t copies = 30000000;
  Val made = Call("string_repeat", {euro, copies});
  const char* times = Code_String_Times(made.v.text, 1);
  for (const char* text : {made.v.text, times}) {
    ASSERT_EQ(ScriptText_Length(text), 3u * copies);
    bool whole = true;
    for (size_t at = 0; at < 3u * copies && whole; at += 3) whole = std::memcmp(text + at, kEuro, 3) == 0;
    EXPECT_TRUE(whole);
  }
  ScriptText_Release(times);
}

// Once the shut-down signal came, a long fill or search stops early (a run that is ending needs no result):
// a text of 2 GB ends as the empty text, a count through 100 MB stops before the end.
TEST_F(StringBuiltIns, LongFillsAndSearchesGiveWayToTheShutDownSignal) {
  EXPECT_EXIT(
      {
        Run_WatchTerminationSignals();
        std::raise(SIGTERM);
        Val made = Call("string_repeat", {"ab", 1000000000});
        double counted = Call("string_count", {"a", std::string(100000000, 'a')}).Real();
        std::_Exit(made.Text().empty() && counted < 100000000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(StringBuiltIns, CaseMappingLeavesTheProcessLocaleAlone) {
  std::string before = std::setlocale(LC_ALL, nullptr);
  Expect({
      {"string_upper", {"abc1-z"}, "ABC1-Z"},
      {"string_lower", {"ABC1-Z"}, "abc1-z"},
      {"string_lower", {""}, ""},
  });
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (unicode != static_cast<locale_t>(nullptr)) {
    freelocale(unicode);
    Expect({
        {"string_upper", {Cat({"stra", "\xC3\x9F", "e ", kE})}, Cat({"STRA", "\xC3\x9F", "E ", "\xC3\x89"})},
        {"string_lower", {"\xC3\x80\xCE\x91"}, "\xC3\xA0\xCE\xB1"},  // A grave, Greek alpha
        {"string_lower", {"\xC8\xBA"}, "\xE2\xB1\xA5"},  // a 2-byte capital whose small letter takes 3 bytes
    });
  }
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

TEST_F(StringBuiltIns, TextsAreNeverReadPastTheirEnd) {
  // Lead bytes that promise more bytes than the text has; every result stays inside the text.
  for (const char* cut : {"\xE2", "\xE2\x82", "a\xC3", "\xF0"}) {
    int length = static_cast<int>(Call("string_length", {cut}).Real());
    EXPECT_GE(length, 1) << cut;
    for (int i = 0; i <= length + 1; ++i) {
      Call("string_char_at", {cut, i});
      Call("string_ord_at", {cut, i});
      Call("string_copy", {cut, i, 3});
      Call("string_delete", {cut, i, 1});
      Call("string_insert", {"x", cut, i});
    }
    Call("string_upper", {cut});
    Call("string_pos", {cut, cut});
    Call("string_replace_all", {cut, cut, "x"});
    Call("real", {cut});
  }
}

// The readers by character position as they once were: every call counting from the start of the text.
namespace counted {

const char* Skip(const char* text, int64_t n) {
  while (n > 0 && *text != '\0') {
    Utf8_DecodeChar(&text);
    --n;
  }
  return text;
}

std::string CharAt(const std::string& text, int32_t index) {
  const char* from = Skip(text.c_str(), index < 1 ? 0 : int64_t{index} - 1);
  const char* to = from;
  Utf8_DecodeChar(&to);
  return std::string(from, to);
}

double OrdAt(const std::string& text, int32_t index) {
  const char* at = Skip(text.c_str(), index < 1 ? 0 : int64_t{index} - 1);
  return *at == '\0' ? -1 : Utf8_DecodeChar(&at);
}

std::string Copy(const std::string& text, int32_t index, int32_t count) {
  int64_t start = index < 1 ? 0 : int64_t{index} - 1;
  int64_t taken = count < 0 ? 0 : count;
  int64_t length = Utf8_Length(text.c_str());
  if (start + taken > length) taken = length - start;
  if (taken < 0) return "";
  const char* from = Skip(text.c_str(), start);
  return std::string(from, Skip(from, taken));
}

std::string Delete(const std::string& text, int32_t index, int32_t count) {
  int64_t start = int64_t{index} - 1;
  if (start < 0 || start >= Utf8_Length(text.c_str()) || count <= 0) return text;
  const char* from = Skip(text.c_str(), start);
  return std::string(text.c_str(), from) + Skip(from, count);
}

std::string Insert(const std::string& sub, const std::string& text, int32_t index) {
  if (sub.empty()) return text;
  const char* split = Skip(text.c_str(), std::max<int64_t>(int64_t{index} - 1, 0));
  return std::string(text.c_str(), split) + sub + split;
}

double ByteAt(const std::string& text, int32_t pos) {
  if (text.empty()) return 0;
  size_t at = std::min(static_cast<size_t>(std::max(pos, 1)), text.size());
  return static_cast<signed char>(text[at - 1]);
}

}  // namespace counted

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int n = 0; n < times; ++n) repeated += text;
  return repeated;
}

// A text remembers where the last lookup by position landed, so that the next one costs the distance from
// there; whatever the order of the lookups, every reader answers as counting from the start did. Texts of
// ASCII, of 2-, 3- and 4-byte characters, and of bytes that are no UTF-8 (continuation bytes alone, lead
// bytes followed by ASCII, a lead byte cut by the end), read forward, backward and at random, at every
// position and past both ends, the positions rounded as ever. The long ones are stepped back through from
// where every so many characters begin, which a text learns at its first step back past such bytes.
TEST_F(StringBuiltIns, ReadersByPositionAnswerAsCountingFromTheStart) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string fourBytes = "a" + emoji + "b" + kE + emoji + emoji + "cd" + kEuro + emoji + "e";
  const std::string malformed =
      Cat({"ab\x80", "c\xA9\xA9", kE, "\xC3", "A\xE2", "xy\xFF", "z", kEuro, "\x9F", "q\xBF", "\xE2\x82"});
  const std::string regular = Cat({"Gr", "\xC3\xBC", "\xC3\x9F", "e, ", "\xE4\xB8\x96", kEuro, "! "});
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"ASCII", "The quick brown fox jumps over the lazy dog."},
      {"2 and 3 bytes", Cat({"Gr", "\xC3\xBC", "\xC3\x9F", "e, ", "\xE4\xB8\x96\xE7\x95\x8C", "! 5", kEuro, " h", kE,
                             "llo ", kEuro, kEuro, kE, kE, "."})},
      {"4 bytes", fourBytes},
      {"malformed", malformed},
      {"ASCII, then a cut lead byte", "abcdef\xC3"},
      {"ASCII, then 2 bytes", Cat({"abcdefghij", kE})},
      {"regular, then 4 bytes", Cat({kE, kEuro, "abc", kE}) + emoji + Cat({"def", kE, kEuro})},
      {"empty", ""},
      {"4 bytes, long", Repeated(fourBytes, 25)},
      {"malformed, long", Repeated(malformed, 12) + "\xF0\x9F"},
      {"emoji, long", Repeated(emoji, 70)},
      {"stray bytes, long", Repeated(kStrayPair, 150)},
      {"regular, then emoji, long", Repeated(regular, 15) + emoji + Repeated(regular, 5)},
      {"stray bytes, then regular, long", Repeated(kStrayPair, 70) + Repeated(regular, 10)},
  };
  std::mt19937 random(7);
  for (const auto& t : texts) {
    const int32_t length = Utf8_Length(t.text.c_str());
    std::vector<double> forward, backward, jumps;
    for (int32_t i = -2; i <= length + 2; ++i) forward.push_back(i);
    backward.assign(forward.rbegin(), forward.rend());
    for (int n = 0; n < 300; ++n) jumps.push_back(static_cast<double>(random() % (2 * length + 12)) / 2 - 3);
    const std::vector<double>* orders[] = {&forward, &backward, &jumps};
    Val kept(t.text);  // read in every order in turn, so that each starts where the last one left it
    for (const std::vector<double>* order : orders) {
      Val fresh(t.text);
      for (const Val* text : {&fresh, &kept}) {
        for (double at : *order) {
          SCOPED_TRACE(std::string(t.name) + " at " + std::to_string(at));
          int32_t i = Real_RoundInt32(at);
          EXPECT_EQ(Call("string_char_at", {*text, at}).Text(), counted::CharAt(t.text, i));
          EXPECT_EQ(Call("string_ord_at", {*text, at}).Real(), counted::OrdAt(t.text, i));
          for (int32_t count : {0, 1, 3})
            EXPECT_EQ(Call("string_copy", {*text, at, count}).Text(), counted::Copy(t.text, i, count));
          EXPECT_EQ(Call("string_delete", {*text, at, 2}).Text(), counted::Delete(t.text, i, 2));
          EXPECT_EQ(Call("string_insert", {kE, *text, at}).Text(), counted::Insert(kE, t.text, i));
          EXPECT_EQ(Call("string_byte_at", {*text, at}).Real(), counted::ByteAt(t.text, i));
          EXPECT_EQ(Call("string_length", {*text}).Real(), length);
        }
      }
    }
  }
}

// What a text learns for its steps back past characters of 4 bytes or bytes that are no UTF-8 goes with the
// text.
TEST_F(StringBuiltIns, WhatAWalkBackLearnsIsFreedWithTheText) {
  const MemoryTotals before = MemoryManager_GetTotals();
  {
    Val text(Repeated(kStrayPair, 500));
    for (int32_t i = 500; i >= 1; --i) ASSERT_EQ(Call("string_char_at", {text, i}).Text(), kStrayPair);
  }
  const MemoryTotals after = MemoryManager_GetTotals();
  EXPECT_EQ(after.blockCount, before.blockCount);
  EXPECT_EQ(after.bytesInUse, before.bytesInUse);
}

// A walk through a long text, one character at a time and asking its length at every step as a loop's
// condition does, forward and back: each step costs the distance moved, where counting from the start at
// every call (and measuring the bytes at every string_byte_at) made these walks take many minutes, and so did
// the walks back through texts with characters of 4 bytes or bytes that are no UTF-8. A suite of its own, so
// that the time its test program is given is this test's alone.
class StringWalks : public Library {};

TEST_F(StringWalks, WalksThroughLongTextsEnd) {
  std::string ascii, mixed, emoji, strays, chat;
  while (ascii.size() < 150000) ascii += "The quick brown fox jumps over the lazy dog. ";
  while (mixed.size() < 150000) mixed += Cat({"Gr", "\xC3\xBC", "\xC3\x9F", "e ", "\xE4\xB8\x96", kEuro, "! "});
  // Shorter: the time is the benchmark's to show, these are walked for their answers.
  while (emoji.size() < 40000) emoji += "\xF0\x9F\x98\x80";
  while (strays.size() < 40000) strays += kStrayPair;
  while (chat.size() < 40000) chat += "<Ann> see you! \xF0\x9F\x98\x80\n";
  for (const std::string* text : {&ascii, &mixed, &emoji, &strays, &chat}) {
    std::vector<std::string> characters;  // decoded once
    for (const char* p = text->c_str(); *p != '\0';) {
      const char* from = p;
      Utf8_DecodeChar(&p);
      characters.emplace_back(from, p);
    }
    const int32_t length = static_cast<int32_t>(characters.size());
    Val value(*text);
    int32_t wrong = 0;
    for (int32_t i = 1; i <= Call("string_length", {value}).Real(); ++i)
      if (Call("string_char_at", {value, i}).Text() != characters[static_cast<size_t>(i - 1)]) ++wrong;
    for (int32_t i = length; i >= 1; --i)
      if (Call("string_copy", {value, i, 1}).Text() != characters[static_cast<size_t>(i - 1)]) ++wrong;
    for (int32_t i = 1; i <= static_cast<int32_t>(text->size()); ++i)
      if (Call("string_byte_at", {value, i}).Real() != static_cast<signed char>((*text)[static_cast<size_t>(i - 1)]))
        ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace library
