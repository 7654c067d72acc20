// The lexer: token kinds, texts and positions of script text, its comment and literal forms, and the
// unknown character.
#include <gtest/gtest.h>

#include "CompilerSupport.h"
#include "Files/Code/Code_Error.h"

namespace test {
namespace {

// Turns short texts into token strings of the form kind:text@position and compares them with the
// expected list. Positions are byte offsets from 0, and the list closes with the end token or,
// after an unknown character, with an error entry. Separate tables go through the keywords and the
// operators one at a time, so that a wrong kind shows up with its spelling.
struct LexCase {
  const char* text;
  std::vector<std::string> tokens;
};

using LexerTest = CompilerTest;

TEST_F(LexerTest, TokenTable) {
  const LexCase cases[] = {
      {"a=b", {"0:a@0", "101:=@1", "0:b@2", "-2@6"}},
      {"a:=b", {"0:a@0", "101::=@1", "0:b@3", "-2@7"}},
      {"x<>y", {"0:x@0", "207:<>@1", "0:y@3", "-2@7"}},
      {"a<<2", {"0:a@0", "221:<<@1", "1:2@3", "-2@7"}},
      {"a< <2", {"0:a@0", "204:<@1", "204:<@3", "1:2@4", "-2@8"}},
      {"$1F $ $fg", {"1:$1F@0", "1:$@4", "1:$f@6", "0:g@8", "-2@12"}},
      {".5 5. 1..2", {"1:.5@0", "1:5.@3", "1:1.@6", "1:.2@8", "-2@13"}},
      {"1.2.3", {"1:1.2@0", "1:.3@3", "-2@8"}},
      {"a.b a.5", {"0:a@0", "112:.@1", "0:b@2", "0:a@4", "1:.5@5", "-2@10"}},
      {"'a\"b'", {"2:a\"b@1", "-2@8"}},
      {"\"it's\"", {"2:it's@1", "-2@9"}},
      {"\"line\nbreak\"x", {"2:line\nbreak@1", "0:x@12", "-2@16"}},
      {"\"abc", {"2:abc  @1", "-2@7"}},  // an unclosed literal keeps two trailing blanks
      {"'' x", {"2:@1", "0:x@3", "-2@7"}},
      {"/*/ x", {"0:x@4", "-2@8"}},
      {"a/**/b /* never closed", {"0:a@0", "0:b@5", "-2@25"}},
      {"x // to the end\ny", {"0:x@0", "0:y@16", "-2@20"}},
      {"x //\r\n y", {"0:x@0", "0:y@7", "-2@11"}},
      {"a /= b / c", {"0:a@0", "105:/=@2", "0:b@5", "213:/@7", "0:c@9", "-2@13"}},
      {"", {"-2@3"}},
      {"  // only a comment", {"-2@22"}},
      {"/* c */ // d", {"-2@15"}},
      {"and or not div mod xor",
       {"201:and@0", "202:or@4", "203:not@7", "214:div@11", "215:mod@15", "216:xor@19", "-2@25"}},
      {"And If BEGIN _x9", {"0:And@0", "0:If@4", "0:BEGIN@7", "0:_x9@13", "-2@19"}},
      {"a\xE9"
       "b",
       {"0:a@0", "0:b@2", "-2@6"}},
      {"'\xE9'", {"2:\xE9@1", "-2@6"}},
      {"{ } begin end", {"11:{@0", "12:}@2", "11:begin@4", "12:end@10", "-2@16"}},
  };
  for (const LexCase& c : cases) EXPECT_EQ(TokenStrings(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, EveryKeyword) {
  const char* keywords[] = {"begin",  "end",    "if",     "then",    "else",  "while",    "do",
                            "for",    "until",  "repeat", "exit",    "break", "continue", "with",
                            "return", "switch", "case",   "default", "var",   "globalvar"};
  // Kinds follow the order of the list without gaps, from 11 for begin to 30 for globalvar, so a
  // keyword moved in the list would be checked against the wrong kind.
  int32_t kind = 11;
  for (const char* keyword : keywords) {
    std::vector<std::string> tokens = TokenStrings(keyword);
    ASSERT_EQ(tokens.size(), 2u) << keyword;
    EXPECT_EQ(tokens[0], std::to_string(kind) + ":" + keyword + "@0");
    ++kind;
  }
}

TEST_F(LexerTest, EveryOperator) {
  // Spellings may share a kind: := and = are both 101, != and <> both 207. Two tokens per text,
  // the operator and the end, also show that a pair such as <= is not split into < and =.
  const std::pair<const char*, int32_t> operators[] = {
      {":=", 101}, {"+=", 102}, {"-=", 103}, {"*=", 104}, {"/=", 105}, {"|=", 114}, {"&=", 115}, {"^=", 116},
      {"&&", 201}, {"||", 202}, {"^^", 216}, {"<=", 205}, {"==", 206}, {"!=", 207}, {"<>", 207}, {">=", 208},
      {"<<", 221}, {">>", 222}, {"=", 101},  {"(", 106},  {")", 107},  {";", 108},  {",", 109},  {"[", 110},
      {"]", 111},  {".", 112},  {":", 113},  {"!", 203},  {"<", 204},  {">", 209},  {"+", 210},  {"-", 211},
      {"*", 212},  {"/", 213},  {"%", 215},  {"|", 217},  {"&", 218},  {"^", 219},  {"~", 220},
  };
  for (const auto& [text, kind] : operators) {
    std::vector<std::string> tokens = TokenStrings(text);
    ASSERT_EQ(tokens.size(), 2u) << text;
    EXPECT_EQ(tokens[0], std::to_string(kind) + ":" + text + "@0");
  }
}

TEST_F(LexerTest, UnknownCharacterStopsWithItsPosition) {
  for (const char* bad : {"#", "?", "\\", "`", "@"}) {
    std::string text = std::string("a ") + bad + " b";
    std::vector<std::string> tokens = TokenStrings(text);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), "error: Unexpected symbol.") << text;
    // The bad character is at offset 2, and the error text counts from 1, hence 3.
    EXPECT_NE(Error().find("at position 3: Unexpected symbol."), std::string::npos) << Error();
  }
  // Inside a literal or a comment the same characters are text.
  EXPECT_EQ(TokenStrings("'#?' /* ` */"), (std::vector<std::string>{"2:#?@1", "-2@15"}));
}

TEST_F(LexerTest, LongIdentifiersAndTextsStayWhole) {
  // A name cut short would leave its remainder as another token and break the count of three. The
  // x comes after 5000 letters and a blank, at offset 5001.
  std::string name(5000, 'n');
  std::vector<std::string> tokens = TokenStrings(name + " x");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "0:" + name + "@0");
  EXPECT_EQ(tokens[1], "0:x@5001");
}

}  // namespace
}  // namespace test
