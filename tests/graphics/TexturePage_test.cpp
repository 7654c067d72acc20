// A built game's texture page (TXTR) with page entries (TPAG) loaded on the device and drawn through the
// page-entry and slot draws: 1:1 draws copy the page exactly, scaled, turned, trimmed, partial, tiled and
// user-primitive draws land where the drawing rules put them; the whole scene is compared with the
// expected image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/Runner_GameFile.h"
#include "GraphicsFixture.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace gfx {
namespace {

constexpr int kPage = 16;
constexpr uint32_t kCleared = 0;  // the fixture clears to colour 0 with alpha 0
constexpr float kDegrees = 0.017453292f;

// Every texel of the page its own colour.
uint32_t Texel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 16 + 8) << 16 | static_cast<uint32_t>(y * 16 + 8) << 8 |
         static_cast<uint32_t>((x + y) * 7);
}

class PageScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    if (HasFatalFailure()) return;
    GR_SetTextureInterpolation(false);
    gamebuilder::GameBuilder game;
    std::vector<uint32_t> page;
    for (int y = 0; y < kPage; ++y)
      for (int x = 0; x < kPage; ++x) page.push_back(Texel(x, y));
    game.AddTexture(gamebuilder::EncodePng(kPage, kPage, page));
    using Entry = gamebuilder::TexturePageEntry;
    game.AddTexturePageEntry(Entry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0});  // the whole page
    game.AddTexturePageEntry(Entry{2, 3, 10, 8, 0, 0, 10, 8, 10, 8, 0});     // a part of it
    game.AddTexturePageEntry(Entry{4, 4, 8, 8, 4, 2, 8, 8, 16, 12, 0});      // trimmed: 4 left, 2 above
    game.AddTexturePageEntry(Entry{5, 6, 1, 1, 0, 0, 0, 0, 1, 1, 0});        // target size 0
    game.AddTexturePageEntry(Entry{0, 0, 4, 4, 0, 0, 4, 4, 6, 5, 0});        // tiles 6 x 5 apart
    game.AddTexture(gamebuilder::EncodePng(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF)));
    game.AddTexturePageEntry(Entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1});  // all white, on a page of its own
    ASSERT_TRUE(test::LoadGameBytes(game.Bytes())) << Runner_GetLoadError();
    for (int i = 0; i < 6; ++i) entries[i] = GR_TPE_FromHandle(kFirstPageEntryHandle + i);
    ASSERT_NE(entries[5], nullptr);
  }
  void TearDown() override {
    test::FreeScriptEngine();
    Screen::TearDown();
  }
  TexturePageEntry* entries[6] = {};
};

// Checks a rectangle of the screen against the page: pixel (x, y) of the screen is expected(x, y).
template <typename Expected>
int CountDifferences(const Image& screen, int left, int top, int width, int height, Expected expected) {
  int differences = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (screen.At(x, y) != expected(x, y) && differences++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << screen.At(x, y) << " expected "
                      << expected(x, y);
  return differences;
}

TEST_F(PageScreen, EntriesAreLoadedWithTheirPageSlot) {
  EXPECT_TRUE(GR_Texture_Exists(entries[0]->texture));
  EXPECT_EQ(entries[0]->texture, entries[4]->texture);
  EXPECT_EQ(GR_TPE_GetHandle(entries[2]), kFirstPageEntryHandle + 2);
  EXPECT_NE(entries[5]->texture, entries[0]->texture);
  EXPECT_EQ(GR_TPE_FromHandle(kFirstPageEntryHandle + 6), nullptr);
  EXPECT_EQ(GR_TPE_FromHandle(kLastTextureId), nullptr);
}

TEST_F(PageScreen, OneToOneAndScaledDrawsCopyThePage) {
  ASSERT_TRUE(GR_TPE_Draw(entries[0], 10, 20));
  ASSERT_TRUE(GR_TPE_Draw(entries[1], 40, 20));
  ASSERT_TRUE(GR_TPE_DrawExt(entries[0], 0, 0, 60, 20, 2, 2, 0, kScriptWhite, 1));
  // Trimmed: the stored rectangle lands at its target offset, scaled with the image.
  ASSERT_TRUE(GR_TPE_DrawExt(entries[2], 0, 0, 100, 20, 1, 1, 0, kScriptWhite, 1));
  ASSERT_TRUE(GR_TPE_DrawExt(entries[2], 8, 6, 140, 30, 2, 2, 0, kScriptWhite, 1));
  Image s = ReadScreen();
  EXPECT_EQ(CountDifferences(
                s, 9, 19, 18, 18,
                [](int x, int y) { return x >= 10 && x < 26 && y >= 20 && y < 36 ? Texel(x - 10, y - 20) : kCleared; }),
            0);
  EXPECT_EQ(CountDifferences(s, 40, 20, 10, 8, [](int x, int y) { return Texel(x - 40 + 2, y - 20 + 3); }), 0);
  EXPECT_EQ(CountDifferences(s, 60, 20, 32, 32, [](int x, int y) { return Texel((x - 60) / 2, (y - 20) / 2); }), 0);
  EXPECT_EQ(CountDifferences(s, 100, 20, 14, 12,
                             [](int x, int y) {
                               return x >= 104 && x < 112 && y >= 22 && y < 30 ? Texel(x - 104 + 4, y - 22 + 4)
                                                                               : kCleared;
                             }),
            0);
  // Origin (8, 6) at (140, 30), scale 2: the stored rectangle starts at 140 + (4 - 8) x 2, 30 + (2 - 6) x 2.
  EXPECT_EQ(CountDifferences(s, 130, 20, 30, 30,
                             [](int x, int y) {
                               return x >= 132 && x < 148 && y >= 22 && y < 38
                                          ? Texel((x - 132) / 2 + 4, (y - 22) / 2 + 4)
                                          : kCleared;
                             }),
            0);
}

TEST_F(PageScreen, TurnedPartialAndZeroSizedDraws) {
  // A quarter turn anticlockwise about (300, 60): texel (u, v) lands at (300 + v, 60 - 1 - u).
  ASSERT_TRUE(GR_TPE_DrawExt(entries[1], 0, 0, 300, 60, 1, 1, 90 * kDegrees, kScriptWhite, 1));
  // The part from the untrimmed image's left edge, 10 wide: the 4 trimmed columns cost nothing, the
  // stored ones are drawn 4 further right.
  ASSERT_TRUE(GR_TPE_DrawPart(entries[2], 0, 2, 10, 8, 340, 40, 1, 1, 0, kScriptWhite, 1));
  // Target size 0 is drawn 1 x 1 and written back.
  ASSERT_TRUE(GR_TPE_Draw(entries[3], 380, 40));
  EXPECT_EQ(entries[3]->targetWidth, 1);
  EXPECT_EQ(entries[3]->targetHeight, 1);
  Image s = ReadScreen();
  EXPECT_EQ(CountDifferences(s, 300, 50, 8, 10, [](int x, int y) { return Texel(2 + (60 - 1 - y), 3 + (x - 300)); }),
            0);
  EXPECT_EQ(CountDifferences(s, 338, 38, 14, 12,
                             [](int x, int y) {
                               return x >= 344 && x < 350 && y >= 40 && y < 48 ? Texel(x - 344 + 4, y - 40 + 4)
                                                                               : kCleared;
                             }),
            0);
  EXPECT_EQ(s.At(380, 40), Texel(5, 6));
  EXPECT_EQ(s.At(381, 40), kCleared);
  EXPECT_EQ(s.At(380, 41), kCleared);
}

TEST_F(PageScreen, RotationBelowTheThresholdIsSkipped) {
  auto draw = [this](float angle) {
    GR_Draw_Clear(0);
    // 640 pixels wide: at 0.001 the far end sinks below the row it started in.
    GR_TPE_DrawExt(entries[0], 0, 0, 0, 200, 40, 2, angle, kScriptWhite, 1);
    return ReadScreen().pixels;
  };
  std::vector<uint32_t> straight = draw(0);
  EXPECT_EQ(draw(0.0009f), straight);
  EXPECT_NE(draw(0.001f), straight);
}

TEST_F(PageScreen, TilesRepeatAtTheUntrimmedSizeOverTheView) {
  GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
  ASSERT_TRUE(GR_TPE_DrawTiled(entries[4], 0, 0, 3, 2, 1, 1, true, true, 0, 0, 0, 0, kScriptWhite, 1));
  Image s = ReadScreen();
  // Tiles of 4 x 4 texels every 6 x 5 pixels through (3, 2), covering the whole view.
  EXPECT_EQ(CountDifferences(s, 0, 0, kWidth, kHeight,
                             [](int x, int y) {
                               int u = ((x - 3) % 6 + 6) % 6, v = ((y - 2) % 5 + 5) % 5;
                               return u < 4 && v < 4 ? Texel(u, v) : kCleared;
                             }),
            0);
  // Without tiling flags it is one plain draw.
  GR_Draw_Clear(0);
  ASSERT_TRUE(GR_TPE_DrawTiled(entries[4], 0, 0, 3, 2, 1, 1, false, false, 0, 0, 0, 0, kScriptWhite, 1));
  EXPECT_EQ(ReadScreen().Where(kCleared).size(), static_cast<size_t>(kWidth * kHeight - 16));
}

TEST_F(PageScreen, CornerIdsMarkEachCornerOfTheQuad) {
  // White quads whose colours carry each corner's code in their lowest red and blue bits: top-left 0 0,
  // top-right 0 1, bottom-right 1 0, bottom-left 1 1 (red, blue). Near each corner the pixel takes that
  // corner's colour, 254 for a bit 0 and 255 for a bit 1; both triangles agree on the shared corners.
  std::vector<uint32_t> white(64, 0xFFFFFFFF);
  int32_t slot = GR_Texture_CreateFromPixels(8, 8, white.data(), 256);
  g_CornerIdEnabled = 1;
  GR_TPE_DrawExt(entries[5], 0, 0, 10, 10, 2, 2, 0, kScriptWhite, 1);
  GR_Texture_Draw(slot, 30, 10);
  GR_Texture_DrawExt(slot, 0, 0, 50, 10, 1, 1, 0, kScriptWhite, 1);  // the other slot draws carry no codes
  g_CornerIdEnabled = 0;
  Image s = ReadScreen();
  for (int left : {10, 30}) {
    EXPECT_EQ(s.At(left, 10), 0xFFFEFFFE) << left;
    EXPECT_EQ(s.At(left + 7, 10), 0xFFFEFFFF) << left;
    EXPECT_EQ(s.At(left + 7, 17), 0xFFFFFFFE) << left;
    EXPECT_EQ(s.At(left, 17), 0xFFFFFFFF) << left;
  }
  EXPECT_EQ(CountDifferences(s, 50, 10, 8, 8, [](int, int) { return kWhite; }), 0);
  GR_Texture_Free(slot);
}

TEST_F(PageScreen, PrimitivesMapTheirUVsIntoTheEntry) {
  // (0, 0)..(1, 1) of the entry's handle spans its target size from its place on the page.
  GR_Primitive_Begin(6, kFirstPageEntryHandle + 1);
  GR_Primitive_VertexTexture(200, 200, 0, 0);
  GR_Primitive_VertexTexture(210, 200, 1, 0);
  GR_Primitive_VertexTexture(210, 208, 1, 1);
  GR_Primitive_VertexTexture(200, 208, 0, 1);
  GR_Primitive_End();
  // A slot id takes its UVs as they are.
  GR_Primitive_Begin(6, entries[0]->texture);
  GR_Primitive_VertexTexture(250, 200, 0, 0);
  GR_Primitive_VertexTexture(266, 200, 1, 0);
  GR_Primitive_VertexTexture(266, 216, 1, 1);
  GR_Primitive_VertexTexture(250, 216, 0, 1);
  GR_Primitive_End();
  Image s = ReadScreen();
  EXPECT_EQ(CountDifferences(s, 200, 200, 10, 8, [](int x, int y) { return Texel(x - 200 + 2, y - 200 + 3); }), 0);
  EXPECT_EQ(CountDifferences(s, 250, 200, 16, 16, [](int x, int y) { return Texel(x - 250, y - 200); }), 0);
}

TEST_F(PageScreen, SceneMatchesTheExpectedImage) {
  GR_TPE_Draw(entries[0], 10, 10);
  GR_TPE_DrawExt(entries[1], 5, 4, 60, 30, 2, 3, 30 * kDegrees, 0x80FFFF, 1);
  GR_TPE_DrawPart(entries[0], 3, 3, 9, 7, 120, 10, 2, 2, 0, kScriptWhite, 0.5f);
  GR_TPE_DrawGeneral(entries[2], 2, 1, 12, 10, 160, 10, 3, 3, 0, kScriptRed, kScriptGreen, kScriptBlue, kScriptWhite,
                     1);
  GR_TPE_DrawPos(entries[0], 220, 10, 300, 20, 290, 70, 230, 60, kScriptWhite, 1);
  GR_Texture_DrawExt(entries[0]->texture, 8, 8, 360, 40, 2, 1, -45 * kDegrees, kScriptWhite, 1);
  GR_Texture_DrawPart(entries[0]->texture, 4, 4, 8, 8, 400, 10, 3, 3, 0, kScriptWhite, 1);
  GR_Texture_DrawGeneral(entries[0]->texture, 0, 0, 16, 16, 450, 10, 2, 2, 15 * kDegrees, kScriptRed, kScriptWhite,
                         kScriptWhite, kScriptBlue, 1);
  GR_Texture_DrawTiled(entries[0]->texture, 0, 0, 17, 105, 1, 1, true, false, 10, 100, 200, 40, kScriptWhite, 1);
  ExpectMatchesFixture(ReadScreen(), "texture_page");
}

}  // namespace
}  // namespace gfx
