// Device textures and texture slots on the real device: sizes, "RAW " blocks, uploads that must stay inside
// the CPU copy, binding and its swap count, the render-target stack, render targets drawn into and read
// back, the slot table's reuse and its last id.
#include <gtest/gtest.h>

#include <cmath>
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
#include "Files/Graphics/Graphics_Texture.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace gfx {
namespace {

using DeviceTextureScreen = Screen;
constexpr uint32_t kCleared = 0;  // the fixture clears to colour 0 with alpha 0

uint32_t CpuWord(const CDeviceTexture* record, int32_t x, int32_t y) {
  uint32_t word;
  std::memcpy(&word, record->pixels + (static_cast<size_t>(y) * GR_D3D_TextureWidth(record) + x) * 4, 4);
  return word;
}

// The pixels a texture read-back gives, as 0xAARRGGBB words.
std::vector<uint32_t> Read(CDeviceTexture* record, int32_t x, int32_t y, int32_t w, int32_t h) {
  uint8_t* block = GR_D3D_ReadTexture(record, x, y, w, h);
  if (block == nullptr) return {};
  std::vector<uint32_t> words(static_cast<size_t>(w) * h);
  std::memcpy(words.data(), block, words.size() * 4);
  MemoryManager_Free(block);
  return words;
}

TEST_F(DeviceTextureScreen, TexturesAreRoundedUpAndRenderTargetsKeepTheirSize) {
  const struct {
    int32_t width, height;
    bool renderTarget;
    int32_t expectedWidth, expectedHeight;
    uint32_t pool;
  } cases[] = {
      {300, 200, false, 512, 256, kTexturePoolManaged},
      {300, 200, true, 300, 200, kTexturePoolDefault},
      {5000, 10, false, 4096, 16, kTexturePoolManaged},
      {1, 1, false, 1, 1, kTexturePoolManaged},
  };
  for (const auto& c : cases) {
    CDeviceTexture* record = GR_D3D_CreateTexture(c.width, c.height, 1, c.renderTarget, kTextureFormatARGB8);
    ASSERT_NE(record, nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(GR_D3D_TextureWidth(record), c.expectedWidth);
    EXPECT_EQ(GR_D3D_TextureHeight(record), c.expectedHeight);
    EXPECT_EQ(record->flags, c.pool);
    EXPECT_EQ(record->depthSurface != nullptr, c.renderTarget);
    GR_D3D_FreeTexture(record);
  }
  // A size the record cannot hold is refused with the device's line.
  test::ConsoleCapture console;
  EXPECT_EQ(GR_D3D_CreateTexture(9000, 10, 1, true, kTextureFormatARGB8), nullptr);
  EXPECT_EQ(console.diagnostics.text, "CreateTexture failed - 8876086c\n");
}

TEST_F(DeviceTextureScreen, EveryFormatTypeMakesATexture) {
  // 1..5 (block-compressed) are kept as 32-bit; 7..10 depth and float; 11 16-bit; the device's own
  // numbers pass as they are; 0 has no format.
  for (uint32_t type : {1u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 21u}) {
    CDeviceTexture* record = GR_D3D_CreateTexture(4, 4, 1, false, type);
    ASSERT_NE(record, nullptr) << type;
    EXPECT_EQ(record->formatType, type);
    std::vector<uint32_t> zero(16, 0);
    EXPECT_TRUE(GR_D3D_UploadTexture(record, 0, 4, 4, zero.data())) << type;
    GR_D3D_FreeTexture(record);
  }
  test::ConsoleCapture console;
  EXPECT_EQ(GR_D3D_CreateTexture(4, 4, 1, false, 0), nullptr);
  EXPECT_EQ(console.diagnostics.text, "CreateTexture failed - 8876086c\n");
}

TEST_F(DeviceTextureScreen, RawBlocksConvertTheirPixels) {
  auto raw = [](uint32_t width, uint32_t height, uint32_t type, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
    for (uint32_t v : {width, height, type})
      for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
  };
  TextureInformation info;
  // 32-bit pixels arrive as R, G, B, A and are kept as B, G, R, A.
  std::vector<uint8_t> block = raw(3, 1, 0, {10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8});
  const std::vector<uint8_t> original = block;
  CDeviceTexture* record = GR_D3D_CreateTextureFromData(block.data(), static_cast<uint32_t>(block.size()), &info, 6);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(record->pixels, record->pixels + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ(GR_D3D_TextureWidth(record), 4);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.bits, 32);
  EXPECT_EQ(info.mipLevels, 0);
  EXPECT_EQ(info.formatType, 6);
  EXPECT_EQ(info.resourceType, -1);
  EXPECT_EQ(block, original);  // read, not changed
  EXPECT_EQ(Read(record, 0, 0, 1, 1), std::vector<uint32_t>{0x280A141E});
  GR_D3D_FreeTexture(record);

  // 16-bit pixels have their nibbles reversed: 0x1234 becomes 0x4321.
  block = raw(1, 1, 1, {0x34, 0x12});
  record = GR_D3D_CreateTextureFromData(block.data(), static_cast<uint32_t>(block.size()), &info, 6);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->formatType, kTextureFormatARGB4);
  EXPECT_EQ(info.bits, 16);
  uint16_t converted;
  std::memcpy(&converted, record->pixels, 2);
  EXPECT_EQ(converted, 0x4321);
  GR_D3D_FreeTexture(record);

  // Another type, and a block shorter than its pixels, give no texture.
  block = raw(1, 1, 2, {1, 2, 3, 4});
  EXPECT_EQ(GR_D3D_CreateTextureFromData(block.data(), static_cast<uint32_t>(block.size()), &info, 6), nullptr);
  block = raw(2, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  EXPECT_EQ(GR_D3D_CreateTextureFromData(block.data(), static_cast<uint32_t>(block.size()), &info, 6), nullptr);
  block = raw(0x40000000, 0x40000000, 0, {});
  EXPECT_EQ(GR_D3D_CreateTextureFromData(block.data(), static_cast<uint32_t>(block.size()), &info, 6), nullptr);
}

TEST_F(DeviceTextureScreen, UploadsCopyOnlyWhatFitsTheRecord) {
  // 5000 x 10 pixels into the 4096 x 16 texture made for them.
  std::vector<uint32_t> pixels(5000 * 10);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 5000; ++x) pixels[y * 5000 + x] = 0xFF000000u | y << 16 | x;
  TextureInformation info;
  CDeviceTexture* record = GR_D3D_CreateTextureFromPixels(pixels.data(), 5000, 10, &info);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(info.width, 4096);
  EXPECT_EQ(info.height, 16);
  EXPECT_EQ(CpuWord(record, 4095, 0), 0xFF000FFFu);
  EXPECT_EQ(CpuWord(record, 17, 9), 0xFF090011u);
  EXPECT_EQ(CpuWord(record, 0, 10), 0u);
  EXPECT_EQ(Read(record, 4094, 9, 2, 1), (std::vector<uint32_t>{0xFF090FFE, 0xFF090FFF}));
  GR_D3D_FreeTexture(record);
}

TEST_F(DeviceTextureScreen, ReadBackClipsToTheTexture) {
  const uint32_t pixels[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  TextureInformation info;
  CDeviceTexture* record = GR_D3D_CreateTextureFromPixels(pixels, 2, 2, &info);
  ASSERT_NE(record, nullptr);
  // Wider than the texture: the columns beyond it are zero.
  EXPECT_EQ(Read(record, 1, 0, 3, 2), (std::vector<uint32_t>{0xFF000002, 0, 0, 0xFF000004, 0, 0}));
  EXPECT_EQ(Read(record, -5, -5, 1, 1), std::vector<uint32_t>{0xFF000001});
  EXPECT_EQ(GR_D3D_ReadTexture(record, 2, 0, 1, 1), nullptr);
  EXPECT_EQ(GR_D3D_ReadTexture(record, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(GR_D3D_ReadTexture(nullptr, 0, 0, 1, 1), nullptr);

  // A rectangle of the CPU copy goes to the device; rectangles outside it are nothing to do.
  uint32_t changed = 0xFF0000FF;
  std::memcpy(record->pixels + 4, &changed, 4);
  EXPECT_TRUE(GR_D3D_UploadTextureRect(record, 1, -3, 5, 4));
  EXPECT_EQ(Read(record, 0, 0, 2, 1), (std::vector<uint32_t>{0xFF000001, 0xFF0000FF}));
  EXPECT_TRUE(GR_D3D_UploadTextureRect(record, 2, 0, 1, 1));
  EXPECT_TRUE(GR_D3D_UploadTextureRect(record, -2, 0, 1, 1));
  EXPECT_FALSE(GR_D3D_UploadTextureRect(nullptr, 0, 0, 1, 1));
  GR_D3D_FreeTexture(record);
}

TEST_F(DeviceTextureScreen, BindingCountsChangesOfTexture) {
  const uint32_t pixel = 0xFFFFFFFF;
  TextureInformation info;
  CDeviceTexture* a = GR_D3D_CreateTextureFromPixels(&pixel, 1, 1, &info);
  CDeviceTexture* b = GR_D3D_CreateTextureFromPixels(&pixel, 1, 1, &info);
  GR_D3D_SetTexture(0, b);
  int32_t swaps = g_TextureSwaps;
  GR_D3D_SetTexture(0, a);
  GR_D3D_SetTexture(0, a);
  EXPECT_EQ(g_TextureSwaps, swaps + 1);
  GR_D3D_SetTexture(9, b);  // no such stage
  GR_D3D_SetTexture(0, nullptr);
  EXPECT_EQ(g_TextureSwaps, swaps + 1);
  EXPECT_EQ(g_LastBoundTexture, a->texture);

  // Freeing the texture of the open batch draws that batch first, with the texture: nothing drawn before
  // the free loses it, and nothing is left naming it.
  std::memset(GR_Batch_Alloc(4, a, kLayoutTextured, 3), 0, 3 * kLayoutTextured);
  EXPECT_EQ(g_BatchState.texture, a);
  int32_t calls = g_DrawCalls;
  GR_D3D_FreeTexture(a);
  EXPECT_EQ(g_DrawCalls, calls + 1);
  EXPECT_EQ(g_BatchState.primitiveType, -1);
  EXPECT_NE(g_BatchState.texture, a);
  EXPECT_EQ(g_LastBoundTexture, nullptr);
  GR_D3D_FreeTexture(b);
}

TEST_F(DeviceTextureScreen, TheStackHoldsEightTargets) {
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_D3D_PushRenderTarget()) << i;
  EXPECT_FALSE(GR_D3D_PushRenderTarget());
  EXPECT_EQ(g_RenderTargetTop, 8);
  GR_D3D_PopAllRenderTargets();
  EXPECT_EQ(g_RenderTargetTop, 0);
  EXPECT_FALSE(GR_D3D_PopRenderTarget());
}

// A 30 x 20 render-target texture drawn red with a green square at 10..19, 5..14; -1 when it could not be
// made or drawn into.
int32_t RedTargetWithGreenSquare() {
  int32_t id = GR_Texture_CreateEmpty(30, 20, true);
  if (id < 0) return -1;
  if (!GR_D3D_PushRenderTarget() || !GR_D3D_SetRenderTarget(0, GR_Texture_GetRecord(id))) return -1;
  GR_SetViewProjection(0, 0, 30, 20, 0);
  GR_Draw_ClearAlpha(kScriptRed, 1.0f);
  GR_Draw_SetColour(kScriptGreen);
  GR_Draw_Rectangle(10, 5, 19, 14, 0);
  if (!GR_D3D_PopRenderTarget()) return -1;
  GR_SetViewport(0, 0, kWidth, kHeight);
  GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
  return id;
}

TEST_F(DeviceTextureScreen, RenderTargetsAreDrawnIntoAndSampled) {
  int32_t id = RedTargetWithGreenSquare();
  ASSERT_GE(id, 0);
  CDeviceTexture* target = GR_Texture_GetRecord(id);
  EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 1.0f);
  EXPECT_EQ(g_BoundRenderTargets[0], nullptr);
  EXPECT_TRUE(target->flags & kTextureNeedsResolve);

  std::vector<uint32_t> read = Read(target, 9, 5, 2, 1);
  EXPECT_EQ(read, (std::vector<uint32_t>{kRed, kGreen}));
  // Drawn as a texture, it is resolved first.
  GR_Draw_SetColour(kScriptWhite);
  ASSERT_TRUE(GR_Texture_Draw(id, 100, 100));
  Image screen = ReadScreen();
  EXPECT_FALSE(target->flags & kTextureNeedsResolve);
  EXPECT_EQ(screen.At(100, 100), kRed);
  EXPECT_EQ(screen.At(110, 105), kGreen);
  EXPECT_EQ(screen.At(129, 119), kRed);
  EXPECT_EQ(screen.At(130, 119), kCleared);
  GR_Texture_Free(id);
}

TEST_F(DeviceTextureScreen, TexturedAndUntexturedDrawsInTurnKeepTheirColours) {
  // Draws without a texture take a program of their own: each keeps its colours however they alternate.
  int32_t id = RedTargetWithGreenSquare();
  ASSERT_GE(id, 0);
  GR_Draw_SetColour(kScriptWhite);
  ASSERT_TRUE(GR_Texture_Draw(id, 100, 100));
  GR_Draw_SetColour(kScriptBlue);
  GR_Draw_Rectangle(140, 100, 149, 109, 0);
  ASSERT_TRUE(GR_Texture_DrawExt(id, 0, 0, 200, 100, 1, 1, 0, kScriptGreen, 1.0f));
  GR_Draw_SetColour(kScriptWhite);
  GR_Draw_Rectangle(250, 100, 259, 109, 0);
  Image screen = ReadScreen();
  EXPECT_EQ(screen.At(100, 100), kRed);
  EXPECT_EQ(screen.At(110, 105), kGreen);
  EXPECT_EQ(screen.At(145, 105), kBlue);
  EXPECT_EQ(screen.At(200, 100), kBlack);  // red modulated by green
  EXPECT_EQ(screen.At(210, 105), kGreen);
  EXPECT_EQ(screen.At(255, 105), kWhite);
  EXPECT_EQ(screen.At(260, 105), kCleared);
  GR_Texture_Free(id);
}

TEST_F(DeviceTextureScreen, ScreenRectanglesBecomeBitmaps) {
  GR_Draw_SetColour(kScriptRed);
  GR_Draw_Rectangle(2, 10, 3, 11, 0);
  GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
  // A rectangle starting left of the screen is moved onto it whole; the bitmap is 32-bit, top row first.
  std::unique_ptr<TBitmap> bitmap(GR_ScreenToBitmap(-5, 9, 12, 3));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetPixelFormat(), kPixelFormat32);
  EXPECT_EQ(bitmap->GetWidth(), 12);
  EXPECT_EQ(bitmap->GetHeight(), 3);
  auto at = [&](int x, int y) {
    uint8_t* row = nullptr;
    bitmap->ScanLine(y, &row, nullptr);
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return p;
  };
  EXPECT_EQ(at(2, 0), kCleared);
  EXPECT_EQ(at(1, 1), kCleared);
  EXPECT_EQ(at(2, 1), kRed);
  EXPECT_EQ(at(3, 2), kRed);
  EXPECT_EQ(at(4, 2), kCleared);
  std::unique_ptr<TBitmap> above(GR_ScreenToBitmap(-5, -3, 10, 10));
  ASSERT_NE(above, nullptr);
  EXPECT_EQ(above->GetWidth(), 10);
  EXPECT_EQ(above->GetHeight(), 10);
  EXPECT_EQ(GR_ScreenToBitmap(kWidth, 0, 5, 5), nullptr);
  EXPECT_EQ(GR_ScreenToBitmap(0, 0, 0, 5), nullptr);
}

TEST_F(DeviceTextureScreen, SlotsAreReusedLowestFirstAndEndAt16384) {
  int32_t ids[5];
  for (int32_t& id : ids) id = GR_Texture_CreateEmpty(4, 4, false);
  int32_t count = g_TextureSlotCount;
  GR_Texture_Free(ids[3]);
  EXPECT_FALSE(GR_Texture_Exists(ids[3]));
  EXPECT_EQ(GR_Texture_CreateEmpty(4, 4, false), ids[3]);
  EXPECT_EQ(g_TextureSlotCount, count);
  for (int32_t id : ids) GR_Texture_Free(id);

  // The used fraction of a 100-pixel image on a 128-texel texture.
  std::vector<uint32_t> row(100, 0xFFFFFFFF);
  int32_t narrow = GR_Texture_CreateFromPixels(100, 1, row.data(), 400);
  EXPECT_FLOAT_EQ(GR_Texture_GetWidth(narrow), 0.78125f);
  EXPECT_EQ(GR_Texture_GetWidth(-1), 1.0f);
  EXPECT_EQ(GR_Texture_GetHeight(99999), 1.0f);
  GR_Texture_Free(narrow);

  // Ids above 16384 would read as page entries: the table stops there.
  test::ConsoleCapture console;
  std::vector<int32_t> made;
  for (int32_t id = GR_Texture_CreateFromRecord(nullptr, 1, 1); id >= 0;
       id = GR_Texture_CreateFromRecord(nullptr, 1, 1))
    made.push_back(id);
  EXPECT_EQ(made.back(), kLastTextureId);
  EXPECT_EQ(g_TextureSlotCount, kLastTextureId + 1);
  EXPECT_NE(console.diagnostics.text.find("No texture slot left"), std::string::npos);
  for (int32_t id : made) GR_Texture_Free(id);
}

TEST_F(DeviceTextureScreen, DataThatDoesNotDecodeGivesASlotWithoutTexture) {
  test::ConsoleCapture console;
  const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  int32_t id = GR_Texture_CreateFromData(garbage, sizeof garbage, 0, 0);
  ASSERT_TRUE(GR_Texture_Exists(id));
  EXPECT_EQ(GR_Texture_GetRecord(id)->texture, nullptr);
  EXPECT_NE(console.diagnostics.text.find("Texture data of 7 bytes is not an image in a format the runner reads\n"),
            std::string::npos);
  // It draws as no texture would: the stage is unbound and the quad takes the vertex colour.
  GR_Texture_DrawExt(id, 0, 0, 10, 10, 1, 1, 0, kScriptBlue, 1.0f);
  Image screen = ReadScreen();
  EXPECT_EQ(screen.At(10, 10), kBlue);  // a slot of size 0 is drawn 8 x 8
  EXPECT_EQ(screen.At(17, 17), kBlue);
  EXPECT_EQ(screen.At(18, 18), kCleared);
  GR_Texture_Free(id);
}

}  // namespace
}  // namespace gfx
