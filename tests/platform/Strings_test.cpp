// Text operations and UTF-8 routines, with the edge cases that every string built-in leans on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"

namespace {
char* Tracked(const char* text) { return StringDuplicate(text); }
}  // namespace

TEST(Strings, DuplicateCopiesIntoATrackedBlock) {
  char* copy = StringDuplicate("abc");
  EXPECT_STREQ(copy, "abc");
  EXPECT_TRUE(MemoryManager_IsBlock(copy));
  EXPECT_EQ(MemoryManager_GetSize(copy), 4u);
  MemoryManager_Free(copy);
  EXPECT_EQ(StringDuplicate(nullptr), nullptr);
}

TEST(Strings, ConcatSkipsNullAndEmptyAndMayReadItsDestination) {
  char* dest = Tracked("ab");
  dest = Common_StringConcat(dest, dest, nullptr, "", "cd");
  EXPECT_STREQ(dest, "abcd");
  EXPECT_GE(MemoryManager_GetSize(dest), 5u);

  dest = Common_StringConcat(dest, "x", dest);
  EXPECT_STREQ(dest, "xabcd");

  EXPECT_EQ(Common_StringConcat(dest, nullptr, "", nullptr), nullptr);
  EXPECT_STREQ(dest, "xabcd");  // left as it was
  MemoryManager_Free(dest);

  char* fresh = Common_StringConcat(nullptr, "one", "-", "two");
  EXPECT_STREQ(fresh, "one-two");
  MemoryManager_Free(fresh);
}

TEST(Strings, AssignTrimmed) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  12.5 \t", "12.5"},
      {"   ", ""},
      {"", ""},
      {"\xC3\xA9t\xC3\xA9", "t"},  // bytes from 0x80 up are blanks, so the accented letters go
      {"a b", "a b"},
  };
  for (const Case& c : cases) {
    char* holder = nullptr;
    VCL_AssignTrimmed(&holder, c.text);
    ASSERT_NE(holder, nullptr) << c.text;
    EXPECT_STREQ(holder, c.expected) << c.text;
    MemoryManager_Free(holder);
  }
  char* holder = Tracked("a long text that leaves room");
  char* block = holder;
  VCL_AssignTrimmed(&holder, " short ");
  EXPECT_EQ(holder, block);  // the block is reused when the text fits
  EXPECT_STREQ(holder, "short");
  VCL_AssignTrimmed(&holder, nullptr);
  EXPECT_EQ(holder, nullptr);
}

TEST(Strings, WidenAndNarrowAreBytewise) {
  char16_t* wide = Common_WidenString("A\xC3\xA9");
  EXPECT_EQ(wide[0], u'A');
  EXPECT_EQ(wide[1], 0xC3);
  EXPECT_EQ(wide[2], 0xA9);
  EXPECT_EQ(wide[3], 0);
  char* narrow = Common_NarrowString(wide);
  EXPECT_STREQ(narrow, "A\xC3\xA9");
  MemoryManager_Free(wide);
  MemoryManager_Free(narrow);
  const char16_t high[] = {0x20AC, 0};
  char* cut = Common_NarrowString(high);
  EXPECT_EQ(static_cast<unsigned char>(cut[0]), 0xAC);
  MemoryManager_Free(cut);
}

TEST(Utf8, DecodeByLeadByte) {
  struct Case {
    const char* bytes;
    uint16_t cp;
    int advance;
  } cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x7D8, 3},  // a 4-byte lead counts as a 3-byte form
      {"\xC3", 0xC0, 1},                          // cut short by the terminator: never read past it
      {"\xE2\x82", 0x2080, 2},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const char* cursor = c.bytes;
    uint16_t cp = Utf8_DecodeChar(&cursor);
    EXPECT_EQ(cp, c.cp) << c.bytes;
    EXPECT_EQ(cursor - c.bytes, c.advance) << c.bytes;
  }
}

TEST(Utf8, EncodeLengths) {
  struct Case {
    uint16_t cp;
    std::string bytes;
  } cases[] = {
      {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    char buffer[4] = {};
    char* cursor = buffer;
    Utf8_EncodeChar(&cursor, c.cp);
    EXPECT_EQ(std::string(buffer, cursor), c.bytes) << c.cp;
    EXPECT_EQ(Utf8_EncodedLength(c.cp), static_cast<int>(c.bytes.size()));
  }
}

// A cut keeps whole characters: it moves back to the lead of a 2- to 4-byte sequence it would split, but a
// continuation byte no lead claims is a character of its own and may end the prefix.
TEST(Utf8, CutLengthEndsOnACharacterBoundary) {
  struct Case {
    std::string bytes;
    size_t limit;
    size_t kept;
  } cases[] = {
      {"abc", 5, 3},
      {"abcd", 2, 2},
      {"a\xC3\xA9z", 2, 1},
      {"a\xE2\x82\xAC", 3, 1},
      {"a\xF0\x9F\x98\x80z", 4, 1},
      {"a\xF0\x9F\x98\x80z", 5, 5},
      {"a\x80\x80\x80\x80\x80", 4, 4},  // stray bytes: cut where the limit falls
      {"\xC3\xA9\x80\x80", 3, 3},       // more continuation bytes than the lead claims
      {"\xE2\x82\x80", 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8_CutLength(c.bytes.data(), c.bytes.size(), c.limit), c.kept) << c.bytes << " " << c.limit;
}

TEST(Utf8, LengthAndCompare) {
  EXPECT_EQ(Utf8_Length("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(Utf8_Length(""), 0);
  EXPECT_EQ(Utf8_Length(nullptr), 0);
  EXPECT_EQ(Utf8_Length("\xE2"), 1);

  EXPECT_EQ(utf8_strncmp("abc", "abd", 2), 0);
  EXPECT_EQ(utf8_strncmp("abc", "abd", 3), -1);
  EXPECT_EQ(utf8_strncmp("abc", "xyz", 0), 0);
  EXPECT_EQ(utf8_strncmp("ab", "abc", 3), -'c');
  EXPECT_EQ(utf8_strncmp("\xE2\x82\xAC", "a", 1), 0x20AC - 'a');
}

TEST(Strings, HashToNewline) {
  struct Case {
    std::string in;
    std::string out;
    int count;
  } cases[] = {
      {"a#b", "a\rb", 3},
      {"a\\#b", "a#b", 3},
      {"#x", "\rx", 2},
      {"\\#", "#", 1},
      {"\xE2\x82\xAC#", "\xE2\x82\xAC\r", 2},
      {"x\xE2\x82", "x\xE2\x82", 2},  // a cut sequence stays as it was
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::string buffer = c.in;
    EXPECT_EQ(Support_HashToNewline(buffer.data()), c.count) << c.in;
    EXPECT_EQ(std::string(buffer.c_str()), c.out) << c.in;
  }
  EXPECT_EQ(Support_HashToNewline(nullptr), 0);
}
