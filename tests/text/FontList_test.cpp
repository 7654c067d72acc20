// The font list: the FONT chunk's fonts with their names and settings, fonts added, replaced and deleted by
// the built-ins, sprite fonts, FreeType fonts whose file is missing or damaged, and damaged FONT chunks.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Runner/Runner_GameFile.h"
#include "TextFixture.h"
#include "support/Sandbox.h"
#include "support/SpriteChunk.h"
#include "tools/gamebuilder/VectorData.h"

namespace text {
namespace {

using gamebuilder::GameBuilder;

// The tests build a game in memory with GameBuilder, load it, and call the font built-ins by name
// through Real and Text. What the built-ins answer is checked beside the font list itself, read
// with Font_Get and Font_Find, and failures are recognised by the text in Errors() and
// Diagnostics(). Fonts and sprites are added before the load, and the indices expected afterwards
// follow from the order of adding. The last test expects its loads to fail, so it calls
// test::LoadGameBytes itself and reads the load error.
class FontList : public TextGame {};

TEST_F(FontList, TheChunksFontsKeepTheirSlotsNamesAndSettings) {
  GameBuilder game;
  gamebuilder::Font first = TestFont("fnt_first");
  first.faceName = "Face One";
  first.size = 14;
  first.bold = true;
  // The top byte holds the antialias level plus one: 4 reads back as 3. A top byte of 0, as in the
  // second font's 48, reads back as 0.
  first.range = 32 | 1 << 16 | 4u << 24;  // first 32, charset 1, antialias 3
  first.last = 200;
  game.AddFont(first);
  // The gap takes slot 1, so the second font must come out at index 2 and the count must be 3, gap
  // included.
  game.AddGap(GameBuilder::Kind::Font);
  gamebuilder::Font second = TestFont("fnt_second");
  second.faceName = "";
  second.italic = true;
  second.range = 48;  // no antialias given
  game.AddFont(second);
  Load(game);

  EXPECT_EQ(Font_GetCount(), 3);
  std::vector<std::pair<std::string, double>> cases = {
      {"font_exists", 1},     {"font_get_size", 14},  {"font_get_bold", 1},
      {"font_get_italic", 0}, {"font_get_first", 32}, {"font_get_last", 200},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(Real(name.c_str(), {0}), expected) << name;
  // The same questions asked of the gap: font_exists answers 0 and the getters -1, not a
  // neighbour's values.
  for (const auto& [name, expected] : cases) EXPECT_EQ(Real(name.c_str(), {1}), name == "font_exists" ? 0 : -1) << name;
  EXPECT_EQ(Real("font_get_italic", {2}), 1);
  EXPECT_EQ(Real("font_get_first", {2}), 48);
  EXPECT_EQ(Font_Get(0)->charset, 1);
  EXPECT_EQ(Font_Get(0)->antialias, 3);
  EXPECT_EQ(Font_Get(2)->antialias, 0);

  EXPECT_EQ(Text("font_get_name", {0}), "fnt_first");
  EXPECT_EQ(Text("font_name", {2}), "fnt_second");
  // The name tells an empty slot from a font, but the face name does not: it is "" both for the
  // gap and for the second font, whose face name is empty.
  EXPECT_EQ(Text("font_get_name", {1}), "<undefined>");
  EXPECT_EQ(Text("font_get_fontname", {0}), "Face One");
  EXPECT_EQ(Text("font_get_fontname", {2}), "");
  EXPECT_EQ(Text("font_get_fontname", {1}), "");
  EXPECT_EQ(Font_Find("fnt_second"), 2);
  // Names are compared with case, so the upper-case spelling finds nothing.
  EXPECT_EQ(Font_Find("FNT_SECOND"), -1);
}

TEST_F(FontList, GlyphsOutOfCodeOrderAreFoundAndTheHeightIsTheTallest) {
  GameBuilder game;
  gamebuilder::Font font = TestFont();
  // With the first and last glyphs swapped the table is no longer sorted by code, so a search that
  // relied on that order would miss some of the codes asked for below.
  std::swap(font.glyphs.front(), font.glyphs.back());
  // This glyph is 17 high, which makes it the tallest; the font's height must come from it
  // although it is the last one in the table.
  font.glyphs.push_back({'~', 0, 0, 3, 17, 2, 0});
  game.AddFont(font);
  Load(game);
  const CFontVN* f = Font_Get(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetHeight(), 17);
  for (uint16_t code : {' ', 'A', 'B', 'z', '~'}) {
    ASSERT_NE(f->FindGlyph(code), nullptr) << code;
    EXPECT_EQ(f->FindGlyph(code)->code, code);
  }
  EXPECT_EQ(f->FindGlyph('!'), nullptr);
}

TEST_F(FontList, AddsAppendDeletesLeaveGapsAndReplacesKeepIndexAndName) {
  GameBuilder game;
  for (const char* name : {"fnt_a", "fnt_b", "fnt_c"}) game.AddFont(TestFont(name));
  Load(game);
  // The table starts exactly as large as the chunk's three fonts, so the first add below has to
  // grow it.
  EXPECT_EQ(g_FontCapacity, 3);
  // No such file: the font is still added and named, without glyphs.
  EXPECT_EQ(Real("font_add", {"missing.ttf", 12, 0, 0, 32, 128}), 3);
  // Growing goes from 3 to 8, more than the one slot needed, so the later adds at 4 and 5 fit
  // without growing again.
  EXPECT_EQ(g_FontCapacity, 8);
  // An added font has no name from the game, so its name is made from its index.
  EXPECT_EQ(Text("font_get_name", {3}), "__newfont3");
  EXPECT_NE(Diagnostics().find("FreeType :: unable to find font file missing.ttf\n"), std::string::npos);

  EXPECT_EQ(Real("font_delete", {1}), 1);
  EXPECT_EQ(Real("font_delete", {1}), 0);
  EXPECT_NE(Errors().find("Trying to delete non-existing font."), std::string::npos);
  // Slot 1 is empty by now but is not filled again: an add goes after the last font, so an index a
  // game still holds does not come to mean another font.
  EXPECT_EQ(Real("font_add", {"missing.ttf", 12, 0, 0, 32, 128}), 4);
  EXPECT_EQ(Real("font_add", {"missing.ttf", 12, 0, 0, 32, 128}), 5);
  EXPECT_EQ(Real("font_exists", {1}), 0);

  // The arguments after the file name are size, bold, italic, first and last code. The replace
  // answers 1 and takes over size and file name, while the slot keeps the name fnt_c.
  EXPECT_EQ(Real("font_replace", {2, "other.ttf", 20, 1, 1, 0, 300}), 1);
  EXPECT_EQ(Text("font_get_name", {2}), "fnt_c");
  EXPECT_EQ(Real("font_get_size", {2}), 20);
  EXPECT_EQ(Real("font_get_last", {2}), 255);  // a FreeType font's range stops at 255
  EXPECT_EQ(Text("font_get_fontname", {2}), "other.ttf");
  EXPECT_EQ(Real("font_replace", {1, "other.ttf", 20, 1, 1, 0, 300}), 0);
  EXPECT_NE(Errors().find("Trying to replace non-existing font."), std::string::npos);
  EXPECT_EQ(Real("font_set_cache_size", {0, 100}), 0);
}

TEST_F(FontList, FindingANameSkipsEmptySlotsAndGivesTheLowestIndex) {
  GameBuilder game;
  for (const char* name : {"fnt_x", "fnt_y", "fnt_y"}) game.AddFont(TestFont(name));
  Load(game);
  EXPECT_EQ(Font_Find("fnt_y"), 1);
  // Deleting empties slot 1 without moving slot 2, so the search has to step over an empty slot to
  // reach the second fnt_y.
  Font_Delete(1);
  EXPECT_EQ(Font_Find("fnt_y"), 2);
  EXPECT_EQ(Font_Find("fnt_z"), -1);
}

TEST_F(FontList, ADamagedFontFileIsReportedAndGivesAFontWithoutGlyphs) {
  test::SandboxWorld world;
  test::WriteFile(world.game + "/broken.ttf", "this is no font");
  LoadTestFont();
  int32_t index = static_cast<int32_t>(Real("font_add", {"broken.ttf", 12, 0, 0, 32, 128}));
  // The file is found but cannot be read as a font, so the message differs from the one for a
  // missing file in the test above.
  EXPECT_NE(Diagnostics().find(":: Unable to open font file broken.ttf\n"), std::string::npos) << Diagnostics();
  EXPECT_NE(Diagnostics().find("FreeType :: error = "), std::string::npos);
  // Measuring with the glyphless font selected must give 0 rather than fail.
  Real("draw_set_font", {index});
  EXPECT_EQ(Real("string_width", {"abc"}), 0);
  EXPECT_EQ(Font_Get(index)->glyphCount, 0);
}

TEST_F(FontList, SpriteFontsHaveAGlyphPerFrameAndASpaceAsWideAsTheWidestLetter) {
  GameBuilder game;
  test::SpriteChunk sprites;
  test::TestSprite sprite;
  sprite.width = 10;
  sprite.height = 14;
  sprite.frames = 3;
  int32_t spriteIndex = sprites.Add(game, sprite);
  game.AddFont(TestFont());
  game.fontCodeTable.assign(256, 0);
  // Each code maps to the next one, so a font made through the table can be told from one made
  // without it.
  for (int i = 0; i < 256; ++i) game.fontCodeTable[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
  Load(game);

  int32_t font = static_cast<int32_t>(Real("font_add_sprite_ext", {spriteIndex, "ABC", 0, 2}));
  const CFontVN* f = Font_Get(font);
  ASSERT_NE(f, nullptr);
  // Three frames for A, B and C, plus a space that is added because the string has none.
  EXPECT_EQ(f->glyphCount, 4);
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 36);
  EXPECT_EQ(f->GetHeight(), 14);
  // The frame width of 10 plus the separation of 2; the space gets the same, as the widest letter
  // does.
  EXPECT_EQ(f->GetShift(' '), 12);
  EXPECT_EQ(f->GetShift('C'), 12);
  // In a sprite font w holds the frame number, not a width: 'C' is the third character, so frame
  // 2.
  EXPECT_EQ(f->FindGlyph('C')->w, 2);  // the frame
  EXPECT_EQ(f->GetName(), nullptr);

  // More characters than frames: the first ones; a space given keeps its own frame.
  int32_t spaced = static_cast<int32_t>(Real("font_add_sprite_ext", {spriteIndex, "X YZ", 0, 0}));
  // X, the space and Y use up the three frames, so Z is dropped; as the string has its own space,
  // none is added.
  EXPECT_EQ(Font_Get(spaced)->glyphCount, 3);
  EXPECT_EQ(Font_Get(spaced)->FindGlyph('Z'), nullptr);

  // Through the code table (code i gives i + 1), and without it for a replace.
  int32_t mapped = static_cast<int32_t>(Real("font_add_sprite", {spriteIndex, 65, 0, 0}));
  // The first code, 65, goes through the table to 66, which is 'B'; nothing maps to 'A' here.
  EXPECT_NE(Font_Get(mapped)->FindGlyph('B'), nullptr);
  EXPECT_EQ(Font_Get(mapped)->FindGlyph('A'), nullptr);
  EXPECT_EQ(Real("font_replace_sprite", {mapped, spriteIndex, 65, 0, 0}), 1);
  EXPECT_NE(Font_Get(mapped)->FindGlyph('A'), nullptr);
  // Codes past the table are used as they are.
  int32_t past = static_cast<int32_t>(Real("font_add_sprite", {spriteIndex, 300, 0, 0}));
  EXPECT_NE(Font_Get(past)->FindGlyph(300), nullptr);

  // 0 is also the index of the test font, so the reported error is what shows that the add failed.
  EXPECT_EQ(Real("font_add_sprite", {99, 65, 0, 0}), 0);
  EXPECT_NE(Errors().find("Trying to create font from non-existing sprite."), std::string::npos);
  EXPECT_EQ(Real("font_replace_sprite_ext", {mapped, 99, "A", 0, 0}), 0);
  EXPECT_NE(Errors().find("Trying to replace font from non-existing sprite."), std::string::npos);
}

// A vector sprite has no page entries: a proportional glyph spans the bounds stored with its frame.
TEST_F(FontList, VectorSpriteFontsSpaceTheirGlyphsByTheFramesBounds) {
  using namespace gamebuilder;
  constexpr float kPixel = 20;  // vector units
  VectorData data;
  // The shape is 6 by 10 pixels, 120 by 200 in vector units.
  data.items.push_back(VectorShape(1, {VectorSolid(0xFFFFFFFF)}, {VectorRectangle(0, 0, 6 * kPixel, 10 * kPixel, 0)}));
  // Of a frame 10 pixels wide, 'A' spans columns 2 to 8, 'B' all of them.
  data.frames.push_back({{VectorShow(0, 1, 2 * kPixel, 0)}, {2 * kPixel, 8 * kPixel, 0, 10 * kPixel}});
  // The shape drawn is still only 6 pixels wide, but the stored bounds say 10. The expected shift
  // of 11 for 'B' therefore shows that the bounds count, not the drawing.
  data.frames.push_back({{VectorShow(0, 1)}, {0, 10 * kPixel, 0, 10 * kPixel}});
  data.bounds = {0, 10 * kPixel, 0, 10 * kPixel};
  GameBuilder game;
  Sprite vector;
  vector.name = "spr_vector";
  vector.width = vector.height = 10;
  vector.vectorData = WriteVectorData(data);
  int32_t spriteIndex = game.AddSprite(vector);
  game.AddFont(TestFont());
  Load(game);
  ASSERT_EQ(Real("sprite_get_width", {spriteIndex}), 10);

  struct Case {
    bool proportional;
    // Proportional 'A' advances 8 - 2 + 1 = 7 and is offset by -2, which takes back the two empty
    // columns on its left. Without proportional spacing each letter advances 10 + 1 = 11 with no
    // offset.
    int32_t shiftA, offsetA, shiftB;
  };
  const Case cases[] = {
      {true, 7, -2, 11},   // the separation of 1 and the frame's 6 columns
      {false, 11, 0, 11},  // the sprite's width
  };
  for (const Case& c : cases) {
    int32_t font = static_cast<int32_t>(Real("font_add_sprite_ext", {spriteIndex, "AB", c.proportional ? 1 : 0, 1}));
    const CFontVN* f = Font_Get(font);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetShift('A'), c.shiftA) << c.proportional;
    EXPECT_EQ(f->FindGlyph('A')->offset, c.offsetA) << c.proportional;
    EXPECT_EQ(f->GetShift('B'), c.shiftB) << c.proportional;
    // In the proportional case the letters advance 7 and 11, and the space takes the larger.
    EXPECT_EQ(f->GetShift(' '), 11) << "the widest letter";
  }
}

TEST_F(FontList, FontTexturesOfMissingFontsAreReported) {
  LoadTestFont();
  Real("font_get_texture", {5});
  // Only font 0 is loaded, so index 5 names no font in either call.
  Real("font_get_uvs", {5, 0});
  EXPECT_NE(Errors().find("trying to get texture from non-existing font"), std::string::npos);
  // A font without a page entry and without a texture of its own.
  EXPECT_EQ(Font_Get(0)->GetTexture(), -1);
}

// A FONT chunk whose every offset is checked: each damage below is refused with "Bad game file".
TEST_F(FontList, DamagedChunksAreRefused) {
  struct Damage {
    const char* what;
    std::function<void(gamebuilder::ChunkWriter&)> write;
    // A piece of the load error that belongs to this damage alone, so that a refusal for another
    // cause does not pass.
    const char* reason;
  };
  // Writes one font entry up to its glyph offsets. The count written and the offsets that follow
  // are separate matters, and page is the offset of the texture page entry, 0 for none.
  auto entry = [](gamebuilder::ChunkWriter& w, uint32_t glyphCount, bool glyphZero, uint32_t page) {
    w.String("fnt");
    w.U32(0);
    for (int i = 0; i < 3; ++i) w.U32(0);
    w.U32(32);
    w.U32(127);
    w.U32(page);
    w.F32(1);
    w.F32(1);
    w.U32(glyphCount);
    // At most two offsets are written whatever the count claims, so a count of 100000000 does not
    // make a huge chunk.
    for (uint32_t g = 0; g < std::min(glyphCount, 2u); ++g) {
      if (glyphZero)
        w.U32(0);
      else
        w.Offset("glyph");
    }
  };
  // The code table is 256 words of 16 bits, 512 bytes, and closes the chunk.
  auto table = [](gamebuilder::ChunkWriter& w) {
    for (int i = 0; i < 256; ++i) w.U16(static_cast<uint16_t>(i));
  };
  const std::vector<Damage> damages = {
      {"no code table", [](gamebuilder::ChunkWriter& w) { w.U32(0); }, "no room for its code table"},
      {"more entries than the chunk holds",
       [&](gamebuilder::ChunkWriter& w) {
         // 200 offsets need 800 bytes, but only the 512 bytes of the table follow.
         w.U32(200);
         table(w);
       },
       "does not fit its chunk"},
      {"an entry past the file",
       [&](gamebuilder::ChunkWriter& w) {
         w.U32(1);
         // The count fits the chunk, so the check gets as far as this offset, which lies far past
         // the end of the file.
         w.U32(0x7FFFFFF0);
         table(w);
       },
       "font 0: its entry"},
      {"a glyph offset of 0",
       [&](gamebuilder::ChunkWriter& w) {
         w.U32(1);
         w.Offset("entry");
         w.Bind("entry");
         entry(w, 1, true, 0);
         table(w);
       },
       "glyph 0 (offset 0)"},
      {"more glyphs than the file holds",
       [&](gamebuilder::ChunkWriter& w) {
         w.U32(1);
         w.Offset("entry");
         w.Bind("entry");
         entry(w, 100000000, false, 0);
         w.Bind("glyph");
         // Eight 16-bit words stand as the glyph that the offsets point to.
         for (int i = 0; i < 8; ++i) w.U16(65);
         table(w);
       },
       "glyph offsets do not lie inside the file"},
      {"a page entry past the file",
       [&](gamebuilder::ChunkWriter& w) {
         w.U32(1);
         w.Offset("entry");
         w.Bind("entry");
         // The entry and its glyph are in place here, which leaves the page offset as the thing to
         // refuse.
         entry(w, 1, false, 0x7FFFFFF0);
         w.Bind("glyph");
         for (int i = 0; i < 8; ++i) w.U16(65);
         table(w);
       },
       "texture page entry"},
  };
  for (const Damage& d : damages) {
    GameBuilder game;
    game.AddChunk("FONT", d.write);
    // The capture must exist before the load, since the diagnostics are written during it.
    test::ConsoleCapture console;
    EXPECT_FALSE(test::LoadGameBytes(game.Bytes())) << d.what;
    const char* error = Runner_GetLoadError();
    // The error text is made into a string next, which a null pointer would not survive.
    ASSERT_NE(error, nullptr) << d.what;
    EXPECT_NE(std::string(error).find(d.reason), std::string::npos) << d.what << ": " << error;
    EXPECT_NE(console.diagnostics.text.find("Bad game file: "), std::string::npos) << d.what;
    // Freed after each case, so the next load does not start on what this one left behind.
    test::FreeScriptEngine();
  }
}

}  // namespace
}  // namespace text
