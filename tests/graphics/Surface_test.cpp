// Surfaces on the real device: ids that are never handed out twice, drawing into them and reading them
// back, the target stack (nesting, restoring the view, freeing a target), device resets, the application
// surface's cached size, copies and bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"

namespace gfx {
namespace {

class SurfaceScreen : public Screen {
 protected:
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0 && GR_Surface_ResetTarget()) {
    }
    for (int32_t id : made)
      if (id != g_ApplicationSurface) GR_Surface_Free(id, true);
    Screen::TearDown();
  }
  int32_t Make(int32_t w, int32_t h) {
    int32_t id = GR_Surface_Create(w, h, -1);
    made.push_back(id);
    return id;
  }
  std::vector<int32_t> made;
};

// The surface's pixels as 0xAARRGGBB words.
std::vector<uint32_t> Pixels(int32_t id) {
  int32_t w = 0, h = 0;
  uint8_t* block = GR_Surface_ReadPixels(id, &w, &h);
  if (block == nullptr) return {};
  std::vector<uint32_t> words(static_cast<size_t>(w) * h);
  std::memcpy(words.data(), block, words.size() * 4);
  MemoryManager_Free(block);
  return words;
}

void FillRect(float x1, float y1, float x2, float y2, uint32_t scriptColour) {
  GR_Draw_SetColour(scriptColour);
  GR_Draw_Rectangle(x1, y1, x2, y2, false);
  GR_Batch_Flush();
}

TEST_F(SurfaceScreen, IdsComeFromACounterAndAreNeverHandedOutTwice) {
  int32_t a = Make(4, 4), b = Make(4, 4);
  ASSERT_GE(a, 0);
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(GR_Surface_Free(a, false));
  EXPECT_FALSE(GR_Surface_Exists(a));
  EXPECT_EQ(GR_Surface_GetWidth(a), -1);
  EXPECT_EQ(Make(4, 4), b + 1);
  // A size the device cannot make leaves no record behind.
  int32_t before = Make(4, 4);
  EXPECT_EQ(GR_Surface_Create(9000, 4, -1), -1);
  EXPECT_FALSE(GR_Surface_Exists(before + 1));
  // Re-creating needs an existing id.
  EXPECT_EQ(GR_Surface_Create(4, 4, 100000), -1);
}

TEST_F(SurfaceScreen, DrawingGoesIntoTheTargetAndReadsBackOneToOne) {
  int32_t id = Make(16, 8);
  ASSERT_TRUE(GR_Surface_SetTarget(id));
  GR_Draw_Clear(0);
  FillRect(2, 2, 5, 5, kScriptRed);
  // The screen read-back reads the target while it is set.
  EXPECT_EQ(GR_GetPixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(GR_GetPixel(8, 3), 0u);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  std::vector<uint32_t> px = Pixels(id);
  ASSERT_EQ(px.size(), 16u * 8u);
  EXPECT_EQ(px[3 * 16 + 3], kRed);
  EXPECT_EQ(px[2 * 16 + 2], kRed);
  EXPECT_EQ(px[5 * 16 + 5], kRed);
  EXPECT_EQ(px[6 * 16 + 6], 0u);
  EXPECT_EQ(px[3 * 16 + 10], 0u);
  // Nothing reached the back buffer.
  EXPECT_EQ(ReadScreen().At(3, 3), 0u);
  // Drawn onto the screen it lands 1:1.
  GR_Surface_Draw(id, 100, 50);
  Image screen = ReadScreen();
  EXPECT_EQ(screen.At(103, 53), kRed);
  EXPECT_EQ(screen.At(101, 51), 0u);
}

TEST_F(SurfaceScreen, NineNestedTargetsRefuseTheNinthAndEightResetsRestoreTheView) {
  GR_SetViewProjection(10.5f, 0.0f, 640.0f, 480.0f, 0.0f);
  // An orthographic projection's culling switch, turned off by a perspective one set inside the targets.
  g_NoViewCulling = 1;
  int32_t ids[9];
  for (int32_t& id : ids) id = Make(8, 8);
  test::ConsoleCapture console;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(GR_Surface_SetTarget(ids[i])) << i;
    g_NoViewCulling = 0;
  }
  EXPECT_FALSE(GR_Surface_SetTarget(ids[8]));
  EXPECT_NE(console.output.text.find(
                "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."),
            std::string::npos)
      << console.output.text;
  EXPECT_EQ(g_SurfaceTarget[0], ids[7]);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
  EXPECT_FALSE(GR_Surface_ResetTarget());
  EXPECT_EQ(g_SurfaceTarget[0], -1);
  EXPECT_EQ(g_ViewRect.x, 10.5f);
  EXPECT_EQ(g_Viewport.width, kWidth);
  EXPECT_EQ(g_NoViewCulling, 1);
  g_NoViewCulling = 0;
  // Setting the current target again pushes nothing.
  ASSERT_TRUE(GR_Surface_SetTarget(ids[0]));
  ASSERT_TRUE(GR_Surface_SetTarget(ids[0]));
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
  EXPECT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(SurfaceScreen, FreeingATargetResetsOnlyItsOwnSlot) {
  int32_t main = Make(8, 8), extra = Make(8, 8), nested = Make(8, 8);
  ASSERT_TRUE(GR_Surface_SetTarget(main));
  ASSERT_TRUE(GR_Surface_SetTargetExt(1, extra));
  EXPECT_EQ(g_SurfaceTarget[1], extra);
  // The extra slot goes alone: the main target stays set.
  EXPECT_TRUE(GR_Surface_Free(extra, false));
  EXPECT_EQ(g_SurfaceTarget[1], -1);
  EXPECT_EQ(g_SurfaceTarget[0], main);
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
  // Freeing the main target resets it first; a nested one brings back the one before it.
  ASSERT_TRUE(GR_Surface_SetTarget(nested));
  EXPECT_TRUE(GR_Surface_Free(nested, false));
  EXPECT_EQ(g_SurfaceTarget[0], main);
  EXPECT_TRUE(GR_Surface_Free(main, false));
  EXPECT_EQ(g_SurfaceTarget[0], -1);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  // Drawing now reaches the back buffer.
  FillRect(0, 0, 3, 3, kScriptGreen);
  EXPECT_EQ(ReadScreen().At(1, 1), kGreen);
}

// A clear drawn as a quad reaches only slot 0's target; every bound target is cleared all the same, and the
// targets are bound as they were afterwards.
TEST_F(SurfaceScreen, AManualClearClearsEveryBoundTarget) {
  int32_t main = Make(8, 8), extra = Make(4, 4);
  ASSERT_TRUE(GR_Surface_SetTarget(main));
  ASSERT_TRUE(GR_Surface_SetTargetExt(1, extra));
  g_ManualClears = 1;
  GR_Draw_ClearAlpha(kScriptRed, 1.0f);
  g_ManualClears = 0;
  EXPECT_EQ(Pixels(extra), std::vector<uint32_t>(16, kRed));
  FillRect(0, 0, 0, 0, kScriptGreen);
  EXPECT_TRUE(GR_Surface_ResetTarget());
  std::vector<uint32_t> drawn(64, kRed);
  drawn[0] = kGreen;
  EXPECT_EQ(Pixels(main), drawn);
}

// A clear in a view clears the view's port and nothing else, on every bound target, whether the device
// clears or the clear is drawn (binding each target to slot 0 in turn makes the viewport the whole target);
// the drawing after it lands where the game's viewport puts it.
TEST_F(SurfaceScreen, AClearInAViewClearsThePortOnEveryTarget) {
  struct Case {
    uint8_t manual;
    bool extraTarget;
  };
  for (Case c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}}) {
    SCOPED_TRACE(testing::Message() << "manual " << int{c.manual} << ", two targets " << c.extraTarget);
    int32_t main = Make(64, 16), extra = Make(64, 16);
    ASSERT_TRUE(GR_Surface_SetTarget(main));
    if (c.extraTarget) {
      ASSERT_TRUE(GR_Surface_SetTargetExt(1, extra));
    }
    GR_Draw_ClearAlpha(kScriptBlue, 1.0f);
    if (!c.extraTarget) {
      ASSERT_TRUE(GR_Surface_SetTarget(extra));
      GR_Draw_ClearAlpha(kScriptBlue, 1.0f);
      ASSERT_TRUE(GR_Surface_ResetTarget());
    }
    // A view 32 x 12 shown one to one at (8, 2) of the surface.
    GR_SetViewport(8, 2, 32, 12);
    GR_SetViewProjection(0.0f, 0.0f, 32.0f, 12.0f, 0.0f);
    g_ManualClears = c.manual;
    GR_Draw_ClearAlpha(kScriptRed, 1.0f);
    g_ManualClears = 0;
    std::vector<uint32_t> port(64 * 16, kBlue);
    for (int32_t y = 2; y < 14; ++y)
      for (int32_t x = 8; x < 40; ++x) port[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] = kRed;
    EXPECT_EQ(Pixels(extra), c.extraTarget ? port : std::vector<uint32_t>(64 * 16, kBlue));
    FillRect(20, 4, 20, 4, kScriptGreen);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    std::vector<uint32_t> drawn = port;
    drawn[6 * 64 + 28] = kGreen;
    EXPECT_EQ(Pixels(main), drawn);
  }
}

// With the target stack full the clear cannot push it; the game's own targets stay bound all the same, and
// every one of its resets still finds its entry.
TEST_F(SurfaceScreen, AManualClearWithAFullTargetStackKeepsTheGamesTargets) {
  int32_t ids[8];
  for (int32_t& id : ids) id = Make(8, 8);
  int32_t extra = Make(4, 4);
  for (int32_t id : ids) ASSERT_TRUE(GR_Surface_SetTarget(id));
  ASSERT_TRUE(GR_Surface_SetTargetExt(1, extra));
  g_ManualClears = 1;
  GR_Draw_ClearAlpha(kScriptRed, 1.0f);
  g_ManualClears = 0;
  EXPECT_EQ(Pixels(extra), std::vector<uint32_t>(16, kRed));
  FillRect(0, 0, 0, 0, kScriptGreen);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  std::vector<uint32_t> drawn(64, kRed);
  drawn[0] = kGreen;
  EXPECT_EQ(Pixels(ids[7]), drawn);
  // The rectangle was drawn with extra still bound beside ids[7]: the fixed-function programs have one
  // output, so what a draw leaves in a second target is undefined (the GL driver here sometimes writes the
  // same colour there), and extra is read only before it.
}

TEST_F(SurfaceScreen, TheApplicationSurfaceIsFreedOnlyWithForceAndReadsItsCachedSize) {
  int32_t id = Make(64, 32);
  g_ApplicationSurface = id;
  EXPECT_FALSE(GR_Surface_Free(id, false));
  EXPECT_TRUE(GR_Surface_Exists(id));
  ASSERT_TRUE(GR_Surface_Resize(id, 20, 10));
  EXPECT_EQ(GR_Surface_GetWidth(id), 20);
  EXPECT_EQ(g_ApplicationSurfaceWidth, 20);
  EXPECT_EQ(Pixels(id).size(), 200u);
  EXPECT_TRUE(GR_Surface_Free(id, true));
  g_ApplicationSurface = kNoApplicationSurface;
}

TEST_F(SurfaceScreen, ADeviceResetFreesEverySurfaceAndForgetsTheApplicationSurface) {
  int32_t a = Make(8, 8), b = Make(8, 8);
  g_ApplicationSurface = b;
  ASSERT_TRUE(GR_Surface_SetTarget(a));
  GR_D3D_Finish_Frame(false);
  test::ConsoleCapture console;
  ASSERT_TRUE(GR_D3D_ResetDevice());
  GR_D3D_Start_Frame();
  EXPECT_FALSE(GR_Surface_Exists(a));
  EXPECT_FALSE(GR_Surface_Exists(b));
  EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);
  EXPECT_EQ(g_SurfaceTarget[0], -1);
  // The counter goes on.
  EXPECT_EQ(Make(8, 8), b + 1);
}

TEST_F(SurfaceScreen, CopiesAreUnblendedAndClippedToBothSurfaces) {
  int32_t source = Make(8, 8), destination = Make(8, 8);
  ASSERT_TRUE(GR_Surface_SetTarget(source));
  GR_Draw_ClearAlpha(kScriptRed, 0.5f);
  GR_Surface_ResetTarget();
  ASSERT_TRUE(GR_Surface_SetTarget(destination));
  GR_Draw_Clear(0xFF000000u | kScriptBlue);
  GR_Surface_ResetTarget();
  CDeviceTexture* from = GR_Texture_GetRecord(GR_Surface_GetTexture(source));
  CDeviceTexture* to = GR_Texture_GetRecord(GR_Surface_GetTexture(destination));
  // Starting left of and above the source: only its 2 x 2 top-left corner reaches (6, 6).
  GR_D3D_CopyTexture(to, 4, 4, from, -2, -2, 8, 8);
  std::vector<uint32_t> px = Pixels(destination);
  ASSERT_EQ(px.size(), 64u);
  EXPECT_EQ(px[6 * 8 + 6], 0x7FFF0000u);  // red at alpha 0.5, not mixed with the blue under it
  EXPECT_EQ(px[7 * 8 + 7], 0x7FFF0000u);
  EXPECT_EQ(px[5 * 8 + 5], kBlue);
  EXPECT_EQ(px[0], kBlue);
}

TEST_F(SurfaceScreen, BitmapsAreReadBackAtTheirRectangle) {
  int32_t id = Make(8, 8);
  ASSERT_TRUE(GR_Surface_SetTarget(id));
  GR_Draw_Clear(0);
  FillRect(4, 4, 7, 7, kScriptGreen);
  GR_Surface_ResetTarget();
  std::unique_ptr<TBitmap> bitmap(GR_Surface_ToBitmap(id, 2, 2, 4, 4));
  ASSERT_NE(bitmap, nullptr);
  uint8_t* row = nullptr;
  bitmap->ScanLine(3, &row, nullptr);
  uint32_t word;
  std::memcpy(&word, row + 3 * 4, 4);
  EXPECT_EQ(word, kGreen);
  std::memcpy(&word, row, 4);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(GR_Surface_ToBitmap(100000, 0, 0, 4, 4), nullptr);
}

}  // namespace
}  // namespace gfx
