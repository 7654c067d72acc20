// Text measures and line splitting with the crafted test font: '#' and line breaks, word wrapping to a
// width, and the heights and widths the built-ins give for them.
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Text.h"
#include "TextFixture.h"

namespace text {
namespace {

// Checks how the text built-ins measure and split strings, using a font whose advances are known,
// so an expected width can be added up by hand. Each test starts from a freshly loaded game with
// that font selected. Widths and heights are read by calling the built-ins by name, while the
// split lines come from calling the splitter directly. The last two tests also read the globals
// that the draw_set calls leave behind.
class Layout : public TextGame {
 protected:
  void SetUp() override {
    TextGame::SetUp();
    // The load comes before the selection: font 0 belongs to the loaded game, and loading
    // registers the built-in that Real calls.
    LoadTestFont();
    Real("draw_set_font", {0});
  }

  // The lines of a split as UTF-8 (the test texts are ASCII, plus CR and LF).
  static std::vector<std::string> Lines(const char* text, int32_t wrapWidth) {
    TStringList list;
    // Wrapping depends on glyph advances, so the font is selected before the split.
    GR_Text_SelectFont();
    GR_Text_SplitLines(text, wrapWidth, &list);
    std::vector<std::string> lines;
    for (const uint16_t* line : list.lines) {
      std::string s;
      // Units are 16 bits wide and end at 0; the cast keeps only the low byte, so this works for
      // ASCII texts only.
      for (; *line != 0; ++line) s += static_cast<char>(*line);
      lines.push_back(s);
    }
    return lines;
  }
};

// Widths are sums of advances: the escaped hash gives 9 + 5 + 7 = 21, and 1.50 gives 3 * 6 = 18
// because the dot has no glyph. With separation 10, two lines are 10 + 12 = 22 high, as the last
// line counts with the full font height.
TEST_F(Layout, MeasuresFollowTheFontsAdvancesAndLines) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<Arg> args;
    double expected;
  };
  const std::vector<Case> cases = {
      {"two advances", "string_width", {"AB"}, 16},
      {"the widest line", "string_width", {"ab#abc"}, 18},
      {"an escaped hash is a glyph", "string_width", {"A\\#B"}, 21},
      {"no glyph advances 0", "string_width", {"A!B"}, 16},
      {"the real 12 is measured as its text", "string_width", {12}, 12},
      {"1.5 as 1.50", "string_width", {1.5}, 18},
      {"one line", "string_height", {"A"}, 12},
      {"two lines", "string_height", {"A#B"}, 24},
      {"an escaped hash breaks no line", "string_height", {"A\\#B"}, 12},
      {"a trailing hash adds no line", "string_height", {"abc#"}, 12},
      {"the empty text", "string_height", {""}, 0},
      {"the empty text's width", "string_width", {""}, 0},
      {"separation 10", "string_height_ext", {"x#y", 10, -1}, 22},
      {"separation -1 is the font height", "string_height_ext", {"x#y", -1, -1}, 24},
      {"a separation does not change a width", "string_width_ext", {"ab#abc", 40, -1}, 18},
      {"spaces alone without wrapping", "string_height", {"   "}, 12},
      {"spaces alone when wrapping", "string_height_ext", {"   ", -1, 100}, 0},
      {"width 0 when wrapping", "string_height_ext", {"abc", -1, 0}, 0},
      {"a first unit wider than the width", "string_height_ext", {"abc", -1, 4}, 0},
      {"wrapped at the space", "string_height_ext", {"hello world", -1, 36}, 24},
      {"an over-wide word kept whole", "string_width_ext", {"hi abcdefghij", -1, 36}, 60},
      {"three spaces: the second line keeps two", "string_width_ext", {"hello   world", -1, 36}, 38},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.what;
}

// At width 36, "hello" takes 30 and the space makes 34, so the 'w' would reach 40 and the line
// ends at the space, which is dropped. Of three spaces only one is dropped.
TEST_F(Layout, LinesAreCutAtBreaksAndWrappedAtSpaces) {
  struct Case {
    const char* text;
    int32_t width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a#b", -1, {"a", "b"}},
      {"a\\#b", -1, {"a#b"}},
      {"ab\r\ncd", -1, {"ab", "", "cd"}},
      {"ab\r\ncd", 100, {"ab", "\ncd"}},
      {"#ab", -1, {"", "ab"}},
      {"ab\n", -1, {"ab"}},
      {"hello world", 36, {"hello", "world"}},
      {"hello   world", 36, {"hello", "  world"}},
      {"hi abcdefghij", 36, {"hi", "abcdefghij"}},
      {"hi abcdefghij yo", 36, {"hi", "abcdefghij", "yo"}},
      {"   ", 100, {}},
      {"   ", -1, {"   "}},
      {"ab cd", 0, {}},
      {"ab cd", 6, {"ab", "cd"}},  // the width reached inside a word: the word is kept whole
      {"ab", 10000000, {"ab"}},    // the no-wrapping width
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << "'" << c.text << "' width " << c.width;
}

// Only 0, 1 and 2 are kept; 5 and -1 both become 0.
TEST_F(Layout, AlignmentsOutsideTheirRangeAreLeftAndTop) {
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
  for (auto [given, kept] : cases) {
    Real("draw_set_halign", {given});
    Real("draw_set_valign", {given});
    EXPECT_EQ(g_TextHalign, kept) << given;
    EXPECT_EQ(g_TextValign, kept) << given;
  }
}

TEST_F(Layout, AFontThatIsGoneMeasuresWithTheDefaultFont) {
  // The test font has no 'M', yet a line of it still has that font's height of 12, which tells it
  // apart from the 15 expected below.
  EXPECT_EQ(Real("string_height", {"M"}), 12);
  Real("font_delete", {0});
  EXPECT_EQ(g_TextFont, 0);  // the index is kept
  // The default font: 'M' is 12 wide, the tallest glyph 15.
  EXPECT_EQ(Real("string_width", {"M"}), 12);
  EXPECT_EQ(Real("string_height", {"M"}), 15);
  Real("draw_set_font", {7});
  EXPECT_EQ(g_TextFont, -1);
}

}  // namespace
}  // namespace text
