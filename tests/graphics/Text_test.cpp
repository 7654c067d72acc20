// Text drawn on the device and read back: a data-file font's glyphs land at the pen with their page pixels,
// the default font draws without any FONT chunk, four-colour and turned draws, alignment offsets, the text
// built-ins' text forms of numbers and arrays, and FreeType fonts rendered through their glyph cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Runner/Runner_GameFile.h"
#include "GraphicsFixture.h"
#include "support/GameFixture.h"
#include "support/Sandbox.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace gfx {
namespace {

constexpr uint32_t kCleared = 0;

// Every texel of the 32 x 16 page its own opaque colour.
uint32_t Texel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 8 + 4) << 16 | static_cast<uint32_t>(y * 16 + 8) << 8 |
         static_cast<uint32_t>((x + y) * 5);
}

Image Crop(const Image& image, int left, int top, int width, int height) {
  Image part;
  part.width = width;
  part.height = height;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) part.pixels.push_back(image.At(x, y));
  return part;
}

// The pixels of two rectangles of the same size that differ.
int Differences(const Image& s, int x1, int y1, int x2, int y2, int width, int height) {
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (s.At(x1 + x, y1 + y) != s.At(x2 + x, y2 + y)) ++differing;
  return differing;
}

int Drawn(const Image& s, int left, int top, int width, int height) {
  int drawn = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (s.At(x, y) != kCleared) ++drawn;
  return drawn;
}

class TextScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    if (HasFatalFailure()) return;
    GR_SetTextureInterpolation(false);
    gamebuilder::GameBuilder game;
    std::vector<uint32_t> page;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) page.push_back(Texel(x, y));
    game.AddTexture(gamebuilder::EncodePng(32, 16, page));
    game.AddTexture(gamebuilder::EncodePng(16, 16, std::vector<uint32_t>(256, 0xFFFFFFFF)));
    game.AddTexturePageEntry({0, 0, 32, 16, 0, 0, 32, 16, 32, 16, 0});
    game.AddTexturePageEntry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 1});
    gamebuilder::Font pageFont;
    pageFont.name = "fnt_page";
    pageFont.pageEntry = 0;
    pageFont.glyphs = {{'A', 2, 1, 8, 12, 9, 0}, {'B', 12, 2, 6, 12, 7, 1}};
    game.AddFont(pageFont);
    gamebuilder::Font white;
    white.name = "fnt_white";
    white.pageEntry = 1;
    white.glyphs = {{'W', 0, 0, 7, 8, 7, 0}, {'X', 0, 0, 8, 8, 8, 0}};
    game.AddFont(white);
    ASSERT_TRUE(test::LoadGameBytes(game.Bytes())) << Runner_GetLoadError();
  }
  void TearDown() override {
    test::FreeScriptEngine();
    Screen::TearDown();
  }

  static void Call(const char* name, std::vector<ScriptValue> args) {
    ScriptValue result;
    test::CallBuiltIn(name, &result, args);
    ScriptValue_Free(&result);
    for (ScriptValue& v : args) ScriptValue_Free(&v);
  }
  static ScriptValue Real(double x) {
    ScriptValue v;
    ScriptValue_InitReal(&v, x);
    return v;
  }
};

TEST_F(TextScreen, ADataFileFontPutsEachGlyphsPagePixelsAtItsPen) {
  GR_Text_SetFont(0);
  GR_Text_Draw(100, 50, "AB", -1, -1);
  Image s = ReadScreen();
  // 'A' is the page's (2, 1)-(9, 12) at the pen; 'B' starts 9 further on, one pixel in by its offset.
  int wrong = 0;
  for (int y = 1; y < 11; ++y) {
    for (int x = 1; x < 7; ++x) {
      if (s.At(100 + x, 50 + y) != Texel(2 + x, 1 + y)) ++wrong;
      if (s.At(110 + x, 50 + y) != Texel(12 + x, 2 + y) && x < 5) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Drawn(s, 0, 0, kWidth, 48), 0);
  EXPECT_EQ(Drawn(s, 130, 0, kWidth - 130, kHeight), 0);
  ExpectMatchesFixture(Crop(s, 96, 46, 28, 20), "text_page_font");
}

TEST_F(TextScreen, TheDefaultFontDrawsWithoutAFontOfTheGame) {
  GR_Text_SetFont(-1);
  GR_Text_Draw(200, 100, "MW", -1, -1);
  Image s = ReadScreen();
  // 'M' is 12 wide and 'W' 15, both at most 15 high.
  EXPECT_GT(Drawn(s, 200, 100, 12, 15), 20);
  EXPECT_GT(Drawn(s, 212, 100, 15, 15), 20);
  EXPECT_EQ(Drawn(s, 0, 0, kWidth, 99), 0);
  EXPECT_EQ(Drawn(s, 228, 0, kWidth - 228, kHeight), 0);
}

TEST_F(TextScreen, FourColoursGoToTheCornersOfTheLine) {
  GR_Text_SetFont(1);
  GR_Text_DrawTransformedColour(300, 100, "X", -1, -1, 4, 4, 0, kScriptRed, kScriptGreen, kScriptBlue, kScriptWhite, 1);
  Image s = ReadScreen();
  struct Corner {
    int x, y;
    uint32_t mostly;
  };
  // The glyph covers (300, 100)-(332, 132); each corner pixel is close to its colour.
  for (Corner c :
       {Corner{301, 101, kRed}, Corner{330, 101, kGreen}, Corner{330, 130, kBlue}, Corner{301, 130, kWhite}}) {
    uint32_t p = s.At(c.x, c.y);
    for (int shift : {0, 8, 16}) {
      int got = static_cast<int>((p >> shift) & 0xFF), wanted = static_cast<int>((c.mostly >> shift) & 0xFF);
      EXPECT_LT(std::abs(got - wanted), 40) << c.x << "," << c.y << std::hex << " " << p;
    }
  }
}

TEST_F(TextScreen, AQuarterTurnRunsTheLineUpwards) {
  GR_Text_SetFont(0);
  GR_Text_DrawTransformed(300, 200, "AB", -1, -1, 1, 1, 90);
  Image s = ReadScreen();
  // Anticlockwise: texel (u, v) of 'A' lands at (300 + v, 199 - u); 'B' follows 9 pixels higher, 1 in. The
  // turned margins shear the quad by half a pixel, so a pixel may show the texel beside it along the line.
  auto near = [](uint32_t pixel, int u, int v) {
    return pixel == Texel(u, v) || pixel == Texel(u - 1, v) || pixel == Texel(u + 1, v);
  };
  int wrong = 0, exact = 0;
  for (int u = 1; u < 7; ++u)
    for (int v = 1; v < 11; ++v) {
      uint32_t a = s.At(300 + v, 199 - u);
      if (!near(a, 2 + u, 1 + v)) ++wrong;
      if (a == Texel(2 + u, 1 + v)) ++exact;
      if (u < 5 && !near(s.At(300 + v, 199 - 10 - u), 12 + u, 2 + v)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(exact, 50);
  EXPECT_EQ(Drawn(s, 313, 0, kWidth - 313, kHeight), 0);
  EXPECT_EQ(Drawn(s, 0, 201, kWidth, kHeight - 201), 0);
}

TEST_F(TextScreen, AlignmentsMoveLinesByWholePixels) {
  GR_Text_SetFont(1);
  // A centred line 7 wide moves 3 left; three lines 15 apart, middle-aligned, start 22 up.
  GR_Text_SetHalign(1);
  GR_Text_SetValign(1);
  GR_Text_Draw(100, 300, "W#W#W", 15, -1);
  GR_Text_SetHalign(0);
  GR_Text_SetValign(0);
  GR_Text_Draw(197, 278, "W#W#W", 15, -1);
  // Transformed, centred at scale 2: 3.5 x 2 to the left.
  GR_Text_SetHalign(1);
  GR_Text_DrawTransformed(307, 100, "W", -1, -1, 2, 2, 0);
  GR_Text_SetHalign(0);
  GR_Text_DrawTransformed(400, 100, "W", -1, -1, 2, 2, 0);
  GR_Text_SetHalign(2);
  GR_Text_Draw(507, 200, "W", -1, -1);
  GR_Text_SetHalign(0);
  GR_Text_Draw(600, 200, "W", -1, -1);
  Image s = ReadScreen();
  EXPECT_GT(Drawn(s, 96, 276, 12, 50), 100);
  EXPECT_EQ(Differences(s, 96, 276, 196, 276, 12, 50), 0);
  EXPECT_EQ(Differences(s, 298, 98, 398, 98, 20, 20), 0);
  EXPECT_EQ(Differences(s, 498, 198, 598, 198, 12, 12), 0);
}

TEST_F(TextScreen, NumbersAndArraysAreDrawnAsTheirText) {
  GR_Text_SetFont(-1);
  ScriptValue array;
  ScriptValue_InitUndefined(&array);
  for (int i = 0; i < 2; ++i) {
    ScriptValue element = Real(i + 1);
    ScriptValue_AssignIndexed(&array, &element, i);
  }
  Call("draw_text", {Real(10), Real(10), Real(12)});
  GR_Text_Draw(10, 40, "12", -1, -1);
  Call("draw_text", {Real(100), Real(10), Real(1.5)});
  GR_Text_Draw(100, 40, "1.50", -1, -1);
  Call("draw_text", {Real(200), Real(10), array});
  GR_Text_Draw(200, 40, "{ 1,2 }", -1, -1);
  Image s = ReadScreen();
  for (int x : {10, 100, 200}) {
    EXPECT_GT(Drawn(s, x, 10, 80, 20), 20) << x;
    EXPECT_EQ(Differences(s, x, 10, x, 40, 80, 20), 0) << x;
  }
}

// DejaVu Sans from the system's fonts, copied into the game's folder as a game would ship it.
class FreeTypeScreen : public TextScreen {
 protected:
  void SetUp() override {
    TextScreen::SetUp();
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", world.game + "/DejaVuSans.ttf");
  }
  test::SandboxWorld world;
};

TEST_F(FreeTypeScreen, AFontFileIsMeasuredAndDrawn) {
  int32_t font = Font_Add("DejaVuSans.ttf", 20, false, false, 32, 128);
  const CFontVN* f = Font_Get(font);
  ASSERT_NE(f, nullptr);
  ASSERT_GT(f->glyphCount, 100);
  EXPECT_GE(f->GetTexture(), 0);  // the cache's texture slot
  GR_Text_SetFont(font);
  EXPECT_GT(GR_Text_Width("Hello", -1, -1), 30);
  EXPECT_GT(GR_Text_Height("Hello", -1, -1), 18);
  GR_Text_Draw(50, 50, "Hello", -1, -1);
  Image s = ReadScreen();
  EXPECT_GT(Drawn(s, 50, 50, 80, 30), 60);
  EXPECT_EQ(Drawn(s, 0, 0, kWidth, 45), 0);
}

TEST_F(FreeTypeScreen, MoreCharactersThanCellsEvictTheOldestGlyphFirst) {
  // Large glyphs: few cells of the 512 x 512 cache.
  int32_t font = Font_Add("DejaVuSans.ttf", 120, false, false, 32, 128);
  const CFontVN* f = Font_Get(font);
  ASSERT_NE(f, nullptr);
  int32_t cells = f->glyphCache.cellCount;
  ASSERT_GT(cells, 0);
  ASSERT_LT(cells, 20);
  std::string text;
  for (int32_t i = 0; i <= cells; ++i) text += static_cast<char>('A' + i);
  GR_Text_SetFont(font);
  GR_Text_Draw(0, 0, text.c_str(), -1, -1);
  // 'A' was rendered first: its cell went to the last letter.
  const FontGlyph* a = f->glyphCache.head->glyph;
  EXPECT_EQ(a->code, 'A' + cells);
  FontGlyph* first = f->FindGlyph('A');
  ASSERT_NE(first, nullptr);  // found again: rendered into the cell then oldest, that of 'B'
  EXPECT_NE(first->x, -1);
  EXPECT_EQ(f->glyphCache.head->glyph, first);
  FontGlyph* second = nullptr;
  for (const GlyphCell* cell = f->glyphCache.head; cell != nullptr; cell = cell->next)
    if (cell->glyph != nullptr && cell->glyph->code == 'B') second = cell->glyph;
  EXPECT_EQ(second, nullptr);
}

}  // namespace
}  // namespace gfx
