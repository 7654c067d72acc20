// PNG files written into the save area, and the built-in image table with the overlay font's glyphs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_OverlayFont.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Platform/MemoryManager.h"
#include "platform/SandboxFixture.h"
#include "support/SmallDisk.h"
#include "support/GameFixture.h"

namespace {

using PngWriterTest = SandboxTest;

TEST_F(PngWriterTest, TwoPixelsReadBackEqual) {
  const uint8_t rgba[8] = {0x10, 0x20, 0x30, 0x40, 0xF0, 0xE0, 0xD0, 0xC0};
  ASSERT_TRUE(write_png_file("shots/two.png", rgba, 2, 1));
  std::string bytes = test::ReadFile(save + "/shots/two.png");
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_Decode(file.data(), static_cast<uint32_t>(file.size()), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(pixels[0], 0x40102030u);
  EXPECT_EQ(pixels[1], 0xC0F0E0D0u);
  MemoryManager_Free(pixels);
  // The header says 8-bit RGBA (colour type 6), not interlaced.
  EXPECT_EQ(file[24], 8);
  EXPECT_EQ(file[25], 6);
  EXPECT_EQ(file[28], 0);
}

TEST_F(PngWriterTest, UnwritablePathsGiveFalse) {
  test::ConsoleCapture console;
  const uint8_t rgba[4] = {1, 2, 3, 4};
  EXPECT_FALSE(write_png_file((outside + "/escape.png").c_str(), rgba, 1, 1));  // outside the save area
  test::WriteFile(save + "/file", "not a folder");
  EXPECT_FALSE(write_png_file("file/inside.png", rgba, 1, 1));
  chmod(save.c_str(), 0500);
  bool readOnly = !write_png_file("new.png", rgba, 1, 1);
  chmod(save.c_str(), 0700);
  if (geteuid() != 0) {
    EXPECT_TRUE(readOnly);  // the superuser writes anywhere
  }
  // A libpng error names its stage.
  EXPECT_FALSE(write_png_file("empty.png", rgba, 0, 1));
  EXPECT_NE(console.diagnostics.text.find("[write_png_file] Error during writing header\n"), std::string::npos);
}

// surface_save, surface_save_part, screen_save, sprite_save, sprite_save_strip and background_save all write
// through here: on a full disk the older file stays whole and the diagnostics say why the new one is not there.
TEST_F(PngWriterTest, AFullDiskKeepsTheOlderFileAndIsSaid) {
  test::SmallDisk disk(save);
  if (!disk.Mounted()) GTEST_SKIP() << "no memory file system could be mounted here";
  test::WriteFile(save + "/shot.png", "complete");
  disk.Fill();
  test::ConsoleCapture console;
  const uint8_t rgba[4] = {1, 2, 3, 4};
  EXPECT_FALSE(write_png_file("shot.png", rgba, 1, 1));
  EXPECT_EQ(test::ReadFile(save + "/shot.png"), "complete");
  EXPECT_EQ(console.diagnostics.text, "Failed to write file " + save + "/shot.png: No space left on device\n");
}

TEST(BuiltInImages, SeventeenImagesAtTheirSizes) {
  VCL_SetResourceTable(g_BuiltInImageTable);
  const struct {
    int32_t first, last, width, height;
  } sizes[] = {{0, 14, 64, 64}, {15, 15, 256, 128}, {16, 16, 1024, 1024}};
  for (const auto& s : sizes) {
    for (int32_t i = s.first; i <= s.last; ++i) {
      const uint8_t* data;
      uint32_t size;
      ASSERT_TRUE(VCL_GetResourceImage(i, &data, &size)) << i;
      EXPECT_EQ(Image_Sniff(data, size), ImageKind::Png) << i;
      int32_t w = 0, h = 0;
      uint32_t* pixels = Image_Decode(data, size, &w, &h);
      ASSERT_NE(pixels, nullptr) << i;
      EXPECT_EQ(w, s.width) << i;
      EXPECT_EQ(h, s.height) << i;
      if (i >= 1 && i <= 14) {
        // A particle shape: white, the shape in alpha.
        int opaque = 0;
        for (int32_t k = 0; k < w * h; ++k) {
          EXPECT_EQ(pixels[k] & 0xFFFFFFu, 0xFFFFFFu) << i;
          opaque += (pixels[k] >> 24) > 0;
        }
        EXPECT_GT(opaque, 0) << i;
        EXPECT_LT(opaque, w * h) << i;
      }
      MemoryManager_Free(pixels);
    }
  }
  const uint8_t* data;
  uint32_t size;
  EXPECT_FALSE(VCL_GetResourceImage(17, &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);

  // Past the count the texture maker gets no data: a record without a device texture.
  test::ConsoleCapture console;
  CDeviceTexture* none = VCL_LoadResourceImage(17);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->texture, nullptr);
  EXPECT_NE(console.diagnostics.text.find("is not an image in a format the runner reads"), std::string::npos);
  GR_D3D_FreeTexture(none);
  VCL_SetResourceTable(nullptr);
}

TEST(BuiltInImages, OverlayFontGlyphsLieOnTheImage) {
  auto row = [](int code) {
    const uint8_t* g = g_DebugFontGlyphs[code - kDebugFontFirst];
    return std::vector<int>{g[0], g[1], g[2], g[3]};
  };
  // The rows text metrics depend on.
  EXPECT_EQ(row(32), (std::vector<int>{255, 2, 7, 13}));
  EXPECT_EQ(row('A'), (std::vector<int>{14, 32, 11, 13}));
  EXPECT_EQ(row('M'), (std::vector<int>{144, 32, 12, 13}));
  EXPECT_EQ(row('W'), (std::vector<int>{81, 48, 15, 15}));
  EXPECT_EQ(row('i'), (std::vector<int>{98, 65, 5, 14}));
  EXPECT_EQ(row(128), (std::vector<int>{13, 104, 11, 13}));
  VCL_SetResourceTable(g_BuiltInImageTable);
  const uint8_t* data;
  uint32_t size;
  ASSERT_TRUE(VCL_GetResourceImage(15, &data, &size));
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_Decode(data, size, &w, &h);
  ASSERT_NE(pixels, nullptr);
  auto inked = [&](int x0, int y0, int width, int height) {
    int count = 0;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + width; ++x) count += (pixels[(y % h) * w + x % w] >> 24) > 0;
    return count;
  };
  int tallest = 0;
  for (int code = kDebugFontFirst; code <= kDebugFontLast; ++code) {
    std::vector<int> g = row(code);
    tallest = std::max(tallest, g[3]);
    // Every visible character has ink inside its rectangle, which lies on the image; the space has none
    // (also where it reaches past the edge and wraps).
    if (code == 32) {
      EXPECT_EQ(inked(g[0], g[1], g[2], g[3]), 0);
    } else {
      EXPECT_LE(g[0] + g[2], 256) << code;
      if (code != 127) {
        EXPECT_GT(inked(g[0], g[1], g[2], g[3]), 0) << code;
      }
    }
  }
  EXPECT_EQ(tallest, 15);
  MemoryManager_Free(pixels);
  VCL_SetResourceTable(nullptr);
}

}  // namespace
