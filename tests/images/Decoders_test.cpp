// The PNG, JPEG and GIF decoders over small images made in memory: every kind gives 0xAARRGGBB pixels as
// the file says, and damaged, cut or oversized data is refused with null, never read past its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DecodedImage.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"
#include "support/ImageFiles.h"

namespace {

using test::GifFile;
using test::GifImage;
using test::JpegFile;
using test::PngFile;
using test::PngImage;

using test::Decoded;

Decoded Decode(const std::vector<uint8_t>& file, size_t length = SIZE_MAX) {
  return test::DecodeWith(Image_Decode, file, length);
}

struct PngCase {
  const char* name;
  PngImage image;
  std::vector<uint32_t> expected;
};

TEST(PngDecoder, EveryColourTypeAndDepthGivesEightBitBGRA) {
  const PngCase cases[] = {
      {"RGBA", {2, 1, 6, 8, false, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}}, {0x44112233, 0xDDAABBCC}},
      {"RGB", {1, 1, 2, 8, false, {1, 2, 3}}, {0xFF010203}},
      {"grey", {2, 1, 0, 8, false, {0x80, 0x00}}, {0xFF808080, 0xFF000000}},
      {"grey and alpha", {1, 1, 4, 8, false, {0x40, 0x7F}}, {0x7F404040}},
      {"grey 1-bit", {3, 1, 0, 1, false, {1, 0, 1}}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"grey 4-bit", {2, 1, 0, 4, false, {0xF, 0x8}}, {0xFFFFFFFF, 0xFF888888}},
      {"grey 16-bit", {1, 1, 0, 16, false, {0x12FF}}, {0xFF121212}},
      {"RGBA 16-bit", {1, 1, 6, 16, false, {0xFFFF, 0x8000, 0x00FF, 0x80FF}}, {0x80FF8000}},
      {"palette", {2, 1, 3, 8, false, {1, 0}, {{10, 20, 30}, {40, 50, 60}}}, {0xFF28323C, 0xFF0A141E}},
      // Entries past the tRNS list stay opaque.
      {"palette with tRNS",
       {2, 1, 3, 8, false, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0x00}},
       {0x000A141E, 0xFF28323C}},
      {"palette 2-bit",
       {4, 1, 3, 2, false, {3, 2, 1, 0}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
       {0xFF030303, 0xFF020202, 0xFF010101, 0xFF000000}},
  };
  for (const PngCase& c : cases) {
    Decoded d = Decode(PngFile(c.image));
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.width, c.image.width) << c.name;
    EXPECT_EQ(d.height, c.image.height) << c.name;
    EXPECT_EQ(d.pixels, c.expected) << c.name;
  }
}

TEST(PngDecoder, InterlacedImageDecodesAsThePlainOne) {
  PngImage image{9, 9, 6, 8, true, {}};
  std::vector<uint32_t> expected;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      uint16_t r = static_cast<uint16_t>(x * 20), g = static_cast<uint16_t>(y * 20), b = 7, a = 255;
      image.samples.insert(image.samples.end(), {r, g, b, a});
      expected.push_back(0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b);
    }
  Decoded d = Decode(PngFile(image));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.pixels, expected);
}

TEST(PngDecoder, HeldDecoderReturnsItsImageUntilFreed) {
  test::ConsoleCapture console;
  std::vector<uint8_t> red = PngFile({1, 1, 2, 8, false, {255, 0, 0}});
  std::vector<uint8_t> blue = PngFile({2, 1, 2, 8, false, {0, 0, 255, 0, 0, 255}});
  int32_t w = 0, h = 0;
  uint8_t* first = PNG_Decode(red.data(), static_cast<int32_t>(red.size()), &w, &h);
  ASSERT_NE(first, nullptr);
  uint8_t* again = PNG_Decode(blue.data(), static_cast<int32_t>(blue.size()), &w, &h);
  EXPECT_EQ(again, first);
  EXPECT_EQ(w, 1);
  PNG_FreeDecoder();
  uint8_t* second = PNG_Decode(blue.data(), static_cast<int32_t>(blue.size()), &w, &h);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(second[0], 255);  // blue first: bytes B, G, R, A
  PNG_FreeDecoder();
  PNG_FreeDecoder();  // nothing held: nothing happens

  const uint8_t notPng[] = "GIF89a not a png";
  EXPECT_EQ(PNG_Decode(notPng, sizeof notPng, &w, &h), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(console.diagnostics.text, "Not a PNGReadPNG :: a PNG error occured");
}

TEST(JpegDecoder, GreyAndRgbGiveOpaquePixelsInRgbOrder) {
  Decoded grey = Decode(JpegFile(8, 8, 1, std::vector<uint8_t>(64, 0x80)));
  ASSERT_TRUE(grey.ok);
  EXPECT_EQ(grey.width, 8);
  EXPECT_EQ(grey.pixels, std::vector<uint32_t>(64, 0xFF808080));

  std::vector<uint8_t> samples;
  for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {200, 100, 50});
  Decoded rgb = Decode(JpegFile(8, 8, 3, samples));
  ASSERT_TRUE(rgb.ok);
  for (uint32_t p : rgb.pixels) {
    ASSERT_EQ(p >> 24, 0xFFu);
    // The colour goes through YCbCr and back: each channel within 2 of what was stored.
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 200, 2);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 100, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 2);
  }
}

// Flat images pack millions of pixels in a few bytes, so no length tells a hostile JPEG from a valid one:
// every size up to the pixel limit decodes. Four components are inks: CMYK (and YCCK, which libjpeg turns
// into CMYK) give opaque RGB, the samples inverted as image tools write them when the Adobe marker is there.
TEST(JpegDecoder, LargeFlatAndFourComponentFilesGiveTheirColours) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint8_t> pixel;  // the samples of every pixel
    test::JpegCoding coding;
    uint32_t expected;
  };
  // Progressions whose first scan sends the DC coefficients whole: a bit a block for a flat image.
  const std::vector<std::array<int, 5>> dcFirst = {{-1, 0, 0, 0, 0}, {0, 1, 63, 0, 0}};
  const std::vector<std::array<int, 5>> colourDcFirst = {
      {-1, 0, 0, 0, 0}, {0, 1, 63, 0, 0}, {1, 1, 63, 0, 0}, {2, 1, 63, 0, 0}};
  // Dark red #802020: no cyan, three quarters of magenta and yellow, half black; stored inverted.
  const std::vector<uint8_t> darkRed = {255, 64, 64, 128};
  const Case cases[] = {
      {"8192 x 4096 of one grey, progressive", 8192, 4096, {0x5A}, {.scans = dcFirst}, 0xFF5A5A5A},
      {"8192 x 4096 of one colour, progressive",
       8192,
       4096,
       {200, 100, 50},
       {.scans = colourDcFirst, .halvedChroma = true},
       0xFFC86432},
      {"8192 x 4096 of one grey, arithmetic-coded", 8192, 4096, {0x5A}, {.arithmetic = true}, 0xFF5A5A5A},
      {"CMYK", 16, 8, darkRed, {}, 0xFF802020},
      {"CMYK, progressive", 16, 8, darkRed, {.progressive = true}, 0xFF802020},
      {"YCCK", 16, 8, darkRed, {.ycck = true}, 0xFF802020},
  };
  for (const Case& c : cases) {
    // The pixel's samples, then what is there doubled until the image is full.
    std::vector<uint8_t> samples(static_cast<size_t>(c.width) * c.height * c.pixel.size());
    std::copy(c.pixel.begin(), c.pixel.end(), samples.begin());
    for (size_t n = c.pixel.size(); n < samples.size(); n *= 2)
      std::memcpy(samples.data() + n, samples.data(), std::min(n, samples.size() - n));
    std::vector<uint8_t> file =
        JpegFile(c.width, c.height, static_cast<int>(c.pixel.size()), samples, 90, nullptr, c.coding);
    Decoded d = Decode(file);
    EXPECT_TRUE(d.ok) << c.name << " (" << file.size() << " bytes)";
    if (!d.ok) continue;
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
    // Every pixel alike, opaque, and each channel within 2 of the colour (the coding is lossy).
    uint32_t first = d.pixels[0];
    EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), first), static_cast<ptrdiff_t>(d.pixels.size())) << c.name;
    EXPECT_EQ(first >> 24, 0xFFu) << c.name;
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>(first >> shift & 0xFF), static_cast<int>(c.expected >> shift & 0xFF), 2)
          << c.name << ": " << std::hex << first;
  }
}

// The JPEG with its scan-th scan (from 1) there count times over.
std::vector<uint8_t> WithScanRepeated(const std::vector<uint8_t>& jpeg, int scan, int count) {
  size_t at = 2, start = 0;
  int seen = 0;
  while (at + 4 <= jpeg.size()) {
    uint8_t marker = jpeg[at + 1];
    size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    size_t next = at + 2 + length;
    if (marker == 0xDA) {
      // The entropy-coded data runs to the next marker that is neither a stuffed 0xFF nor a restart.
      while (next + 1 < jpeg.size() &&
             !(jpeg[next] == 0xFF && jpeg[next + 1] != 0 && (jpeg[next + 1] < 0xD0 || jpeg[next + 1] > 0xD7)))
        ++next;
      if (++seen == scan) {
        start = at;
        at = next;
        break;
      }
    }
    at = next;
  }
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(start));
  for (int i = 0; i < count; ++i)
    out.insert(out.end(), jpeg.begin() + static_cast<ptrdiff_t>(start), jpeg.begin() + static_cast<ptrdiff_t>(at));
  out.insert(out.end(), jpeg.begin() + static_cast<ptrdiff_t>(at), jpeg.end());
  return out;
}

// A progression of count scans of a grey image that libjpeg takes without a warning, as each bit of each
// coefficient is sent once: the DC and the first AC coefficient whole, then the others one at a time, each
// from its bit 10 and refined a bit a scan.
std::vector<std::array<int, 5>> GreyProgression(size_t count) {
  std::vector<std::array<int, 5>> scans = {{0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}};
  for (int k = 2; k < 64; ++k)
    for (int bit = 10; bit >= 0; --bit)
      if (scans.size() < count) scans.push_back({0, k, k, bit == 10 ? 0 : bit + 1, bit});
  return scans;
}

// Each scan goes over the whole image again, however few bytes it takes, so the scans a file may have are
// bounded: past the limit the decode ends before the next scan is read. A scan that sends coefficients
// whole may come again and again without a warning; 10,000 of them over a large image take long.
TEST(JpegDecoder, ScansPastTheLimitAreRefused) {
  std::vector<uint8_t> small(64 * 64, 0x40);
  std::vector<uint8_t> large(4096 * 4096, 0x40);
  const size_t most = kJpegMaxScans;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool ok;
  };
  const Case cases[] = {
      {"a progression of the most scans", JpegFile(64, 64, 1, small, 90, nullptr, {.scans = GreyProgression(most)}),
       true},
      {"one scan more", JpegFile(64, 64, 1, small, 90, nullptr, {.scans = GreyProgression(most + 1)}), false},
      {"4096 x 4096 with a scan of a few bytes sent 10,000 times",
       WithScanRepeated(JpegFile(4096, 4096, 1, large, 90, nullptr, {.scans = {{0, 0, 0, 0, 0}, {0, 1, 63, 0, 0}}}), 2,
                        10000),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.file).ok, c.ok) << c.name << " (" << c.file.size() << " bytes)";
}

// The shut-down signal ends a decode where libjpeg next reports its progress (before each band of rows it
// reads or writes), or before the GIF decoder's next row, as a cut: the game code that asked for it then ends
// at its return.
TEST(Decoders, TheShutDownSignalCutsTheDecode) {
  std::vector<uint8_t> samples(256 * 256, 0x40);
  const std::vector<uint8_t> files[] = {
      JpegFile(256, 256, 1, samples), JpegFile(256, 256, 1, samples, 90, nullptr, {.progressive = true}),
      // The most pixels a GIF decodes.
      test::GifFileOfLongRuns({1, 4096, {{0, 0, 0}, {10, 20, 30}}, 0, 0, 16384, 4096}, 1)};
  for (const std::vector<uint8_t>& file : files) ASSERT_TRUE(Decode(file).ok);
  EXPECT_EXIT(
      {
        Run_WatchTerminationSignals();
        std::raise(SIGTERM);
        bool cut = true;
        for (const std::vector<uint8_t>& file : files) {
          uint32_t cuts = Run_Cuts();
          cut = cut && !Decode(file).ok && Run_Cuts() == cuts + 1;
        }
        std::_Exit(cut ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(GifDecoder, TransparencyFramesAndColourMaps) {
  const std::vector<test::Rgb> global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  struct Case {
    const char* name;
    GifImage image;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      // Index 0 is transparent: alpha 0 exactly where the raster holds 0, its colour kept.
      {"transparent index",
       {2, 2, global, 0, 0, 2, 2, {}, false, 0, {0, 1, 2, 0}},
       {0x00000000, 0xFFFF0000, 0xFF00FF00, 0x00000000}},
      // A 1 x 1 frame at (1, 0) of a 3 x 1 screen: the rest is transparent black.
      {"small frame", {3, 1, global, 1, 0, 1, 1, {}, false, -1, {3}}, {0, 0xFF0000FF, 0}},
      // The frame's own map wins over the global one.
      {"local map", {2, 1, global, 0, 0, 2, 1, {{9, 9, 9}, {7, 7, 7}}, false, -1, {1, 0}}, {0xFF070707, 0xFF090909}},
      // No global map: the local one serves.
      {"local map only", {1, 1, {}, 0, 0, 1, 1, {{1, 2, 3}, {4, 5, 6}}, false, -1, {1}}, {0xFF040506}},
      // Indexes past the map's colours are transparent black.
      {"index past the map", {2, 1, {{5, 5, 5}, {6, 6, 6}}, 0, 0, 2, 1, {}, false, -1, {3, 1}}, {0, 0xFF060606}},
      // A frame reaching past the screen is cut to it.
      {"frame past the screen", {2, 1, global, 1, 0, 3, 1, {}, false, -1, {1, 2, 3}}, {0, 0xFFFF0000}},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(GifFile(c.image));
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.width, c.image.screenWidth) << c.name;
    EXPECT_EQ(d.pixels, c.expected) << c.name;
  }

  GifImage interlaced{2, 9, global, 0, 0, 2, 9, {}, true, -1, {}};
  std::vector<uint32_t> rows;
  const uint32_t colour[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 2; ++x) {
      interlaced.raster.push_back(static_cast<uint8_t>((y + x) % 4));
      rows.push_back(colour[(y + x) % 4]);
    }
  Decoded d = Decode(GifFile(interlaced));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.pixels, rows);
}

// The first image on its screen: the colour of each index inside it in its map (the local one, else the
// global one), alpha 0 at its transparent index; transparent black around it.
uint32_t ScreenPixel(const GifImage& image, int x, int y) {
  int u = x - image.left, v = y - image.top;
  if (u < 0 || v < 0 || u >= image.width || v >= image.height) return 0;
  int index = image.raster[static_cast<size_t>(v) * image.width + u];
  const test::Rgb& c = (image.localMap.empty() ? image.globalMap : image.localMap)[index];
  uint32_t alpha = index == image.transparent ? 0u : 0xFF000000u;
  return alpha | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

// How many pixels of a decoded image differ from pixel(x, y).
size_t WrongPixels(const Decoded& d, const std::function<uint32_t(int, int)>& pixel) {
  size_t wrong = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) wrong += d.pixels[static_cast<size_t>(y) * d.width + x] != pixel(x, y);
  return wrong;
}

// The logical screen is allocated before any pixel is read. Screens of up to 4096 x 4096 pixels load whatever
// the file's length, as image tools write small frames on large screens; a larger screen loads only when the
// first image covers it (its data then describes every pixel), so a short file cannot make the decoder
// allocate a screen it never fills.
TEST(GifDecoder, ScreensUpTo4096x4096OrCoveredByTheFirstImageLoad) {
  const std::vector<test::Rgb> map = {{0, 0, 0}, {10, 20, 30}};
  std::vector<test::Rgb> sixteen;
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 16; ++i) sixteen.push_back({static_cast<uint8_t>(i * 16), 0, static_cast<uint8_t>(255 - i)});
  for (int i = 0; i < 32 * 32; ++i) mixed.push_back(static_cast<uint8_t>((i * 7 + i / 32) % 16));
  const std::vector<uint8_t> dot = {1};
  auto flat = [](int width, int height) { return std::vector<uint8_t>(static_cast<size_t>(width) * height, 1); };
  struct Case {
    const char* name;
    GifImage image;
    bool ok;
  };
  const Case cases[] = {
      {"1 x 1 frame on a 640 x 480 screen", {640, 480, map, 0, 0, 1, 1, {}, false, -1, dot}, true},
      {"1000 x 1000 screen around a 1 x 1 frame", {1000, 1000, map, 0, 0, 1, 1, {}, false, -1, dot}, true},
      {"16 x 16 frame on a 1024 x 768 screen", {1024, 768, map, 100, 50, 16, 16, {}, false, -1, flat(16, 16)}, true},
      {"64 x 64 frame on an 800 x 600 screen", {800, 600, map, 736, 536, 64, 64, {}, false, -1, flat(64, 64)}, true},
      {"32 x 32 frame of 16 colours on a 1920 x 1080 screen",
       {1920, 1080, sixteen, 960, 540, 32, 32, {}, false, -1, mixed},
       true},
      {"animation of three 32 x 32 frames on a 1920 x 1080 screen",
       {1920, 1080, sixteen, 0, 0, 32, 32, {}, false, -1, mixed, 0, 2},
       true},
      {"1 x 1 frame on a 4096 x 4096 screen", {4096, 4096, map, 4095, 4095, 1, 1, {}, false, -1, dot}, true},
      {"16 x 16 screen around a 4 x 4 frame", {16, 16, map, 6, 6, 4, 4, {}, false, -1, flat(4, 4)}, true},
      {"2048 x 2048 frame of one colour", {2048, 2048, map, 0, 0, 2048, 2048, {}, false, -1, flat(2048, 2048)}, true},
      {"4100 x 4100 frame of one colour", {4100, 4100, map, 0, 0, 4100, 4100, {}, false, -1, flat(4100, 4100)}, true},
      {"8192 x 8192 screen around a 1 x 1 frame", {8192, 8192, map, 0, 0, 1, 1, {}, false, -1, dot}, false},
      {"8192 x 8192 screen around a 1 x 1 frame padded to 24 KB by a comment",
       {8192, 8192, map, 0, 0, 1, 1, {}, false, -1, dot, 24500},
       false},
      {"4097 x 4096 screen around a 1 x 1 frame", {4097, 4096, map, 0, 0, 1, 1, {}, false, -1, dot}, false},
      {"4097 x 4096 screen whose frame misses the first column",
       {4097, 4096, map, 1, 0, 4097, 4096, {}, false, -1, flat(4097, 4096)},
       false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = GifFile(c.image);
    Decoded d = Decode(file);
    EXPECT_EQ(d.ok, c.ok) << c.name << " (" << file.size() << " bytes)";
    if (!d.ok) continue;
    EXPECT_EQ(d.width, c.image.screenWidth) << c.name;
    EXPECT_EQ(d.height, c.image.screenHeight) << c.name;
    EXPECT_EQ(WrongPixels(d, [&](int x, int y) { return ScreenPixel(c.image, x, y); }), 0u) << c.name;
  }
}

// A frame reaching past its screen shows the part the screen holds, at its place, whatever comes after it in
// the file; the rest of its data must still be there whole.
TEST(GifDecoder, FramesPastTheScreenLoadClippedToIt) {
  std::vector<test::Rgb> sixteen;
  std::vector<uint8_t> mixed;  // scattered indexes, whose codes take several blocks
  for (int i = 0; i < 16; ++i) sixteen.push_back({static_cast<uint8_t>(i * 16), 0, static_cast<uint8_t>(255 - i)});
  for (uint32_t i = 0; i < 32 * 32; ++i) mixed.push_back(static_cast<uint8_t>((i * 2654435761u) >> 28));
  struct Case {
    const char* name;
    GifImage image;
  };
  const Case cases[] = {
      {"32 x 32 frame at (1, 2) of a 4 x 4 screen", {4, 4, sixteen, 1, 2, 32, 32, {}, false, -1, mixed}},
      {"the same interlaced", {4, 4, sixteen, 1, 2, 32, 32, {}, true, -1, mixed}},
      {"the same with two frames after it", {4, 4, sixteen, 1, 2, 32, 32, {}, false, -1, mixed, 0, 2}},
      {"the same interlaced with two frames after it", {4, 4, sixteen, 1, 2, 32, 32, {}, true, -1, mixed, 0, 2}},
      {"32 x 32 frame at (0, 0) of a 4 x 8 screen, interlaced", {4, 8, sixteen, 0, 0, 32, 32, {}, true, -1, mixed}},
      {"32 x 32 frame below a 4 x 4 screen", {4, 4, sixteen, 0, 4, 32, 32, {}, false, -1, mixed}},
      {"32 x 32 frame right of a 4 x 4 screen, interlaced", {4, 4, sixteen, 4, 0, 32, 32, {}, true, -1, mixed}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = GifFile(c.image);
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok) << c.name;
    ASSERT_EQ(d.width, c.image.screenWidth) << c.name;
    ASSERT_EQ(d.height, c.image.screenHeight) << c.name;
    std::vector<uint32_t> expected;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) expected.push_back(ScreenPixel(c.image, x, y));
    EXPECT_EQ(d.pixels, expected) << c.name;
    // Cut anywhere, within the data the screen does not show (which spans several blocks), within the frames
    // after it or before the trailer: refused.
    for (size_t length = 0; length < file.size(); ++length)
      EXPECT_FALSE(Decode(file, length).ok) << c.name << " cut to " << length << " of " << file.size() << " bytes";
  }
}

// A GIF is read as far as its trailer, so that one cut anywhere is refused, but only its first image is
// decoded: the records after it are skipped by their sizes, at a cost in proportion to their bytes however
// large their frames claim to be.
TEST(GifDecoder, FilesAreReadToTheirTrailer) {
  const std::vector<test::Rgb> map = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<test::Rgb> sixteen;
  std::vector<uint8_t> mixed;  // scattered indexes, whose codes take several blocks
  for (int i = 0; i < 16; ++i) sixteen.push_back({static_cast<uint8_t>(i * 16), 0, static_cast<uint8_t>(255 - i)});
  for (uint32_t i = 0; i < 32 * 32; ++i) mixed.push_back(static_cast<uint8_t>((i * 2654435761u) >> 28));
  std::vector<uint8_t> nine(2 * 9);
  for (size_t i = 0; i < nine.size(); ++i) nine[i] = static_cast<uint8_t>(i % 4);
  // Animations as image tools write them: a looping extension first, a control extension before each frame.
  const std::pair<const char*, GifImage> animations[] = {
      {"three 2 x 2 frames", {4, 2, map, 0, 0, 2, 2, {}, false, -1, {0, 1, 2, 3}, 0, 2}},
      {"two interlaced frames with local maps and a transparent index",
       {2, 9, map, 0, 0, 2, 9, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, true, 2, nine, 0, 1}},
      {"two 32 x 32 frames of 16 colours after a comment",
       {32, 32, sixteen, 0, 0, 32, 32, {}, false, -1, mixed, 300, 1}},
  };
  for (const auto& [name, image] : animations) {
    std::vector<uint8_t> file = GifFile(image);
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok) << name;
    ASSERT_EQ(d.width, image.screenWidth) << name;
    ASSERT_EQ(d.height, image.screenHeight) << name;
    EXPECT_EQ(WrongPixels(d, [&](int x, int y) { return ScreenPixel(image, x, y); }), 0u) << name;
    for (size_t length = 0; length < file.size(); ++length)
      EXPECT_FALSE(Decode(file, length).ok) << name << " cut to " << length << " of " << file.size() << " bytes";
  }

  // Records after a 1 x 1 image of index 1: the same image again as giflib writes it (a comma, its place, size
  // and flags, LZW code size 2 at byte 10, the codes' block from byte 11), other bytes, the trailer.
  GifImage dot{1, 1, map, 0, 0, 1, 1, {}, false, -1, {1}};
  const std::vector<uint8_t> one = GifFile(dot);
  const std::vector<uint8_t> head(one.begin(), one.end() - 1), trailer = {';'};
  const std::vector<uint8_t> frame(one.begin() + 13 + 3 * static_cast<ptrdiff_t>(map.size()), one.end() - 1);
  std::vector<uint8_t> codeSize9 = frame, damagedCodes = frame;
  codeSize9[10] = 9;
  for (size_t i = 12; i + 1 < damagedCodes.size(); ++i) damagedCodes[i] ^= 0xFF;
  const std::vector<uint8_t> comment = {'!', 0xFE, 3, 'a', 'b', 'c', 0};
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> records;
    bool ok;
  };
  const Case cases[] = {
      {"a second frame", {frame, trailer}, true},
      {"a comment and a second frame", {comment, frame, trailer}, true},
      {"bytes past the trailer, unread", {frame, trailer, {0, 0x12, 'x'}}, true},
      // The frames after the first are not decoded: damage in their codes goes unseen.
      {"a second frame whose codes are damaged", {damagedCodes, trailer}, true},
      {"a record no GIF has", {frame, {0}, trailer}, false},
      {"a second frame of LZW code size 9", {codeSize9, trailer}, false},
      {"no trailer", {frame, comment}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = head;
    for (const std::vector<uint8_t>& record : c.records) file.insert(file.end(), record.begin(), record.end());
    Decoded d = Decode(file);
    EXPECT_EQ(d.ok, c.ok) << c.name;
    if (d.ok) {
      EXPECT_EQ(d.pixels, std::vector<uint32_t>{0xFFFF0000}) << c.name;
    }
  }

  // 50,000 frames each claiming 65535 x 65535 pixels (215 trillion in all) in 750 KB.
  std::vector<uint8_t> huge = frame;
  huge[5] = huge[6] = huge[7] = huge[8] = 0xFF;
  std::vector<uint8_t> file = head;
  for (int i = 0; i < 50000; ++i) file.insert(file.end(), huge.begin(), huge.end());
  file.push_back(';');
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Decode(file).ok);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

// A frame of up to 65535 x 65535 pixels costs the rows the screen shows, not the frame's: those past them are
// skipped without being decoded (so that codes ending too soon there go unseen). A frame whose shown rows,
// with those it sends before them, hold more pixels than any decoder takes is refused.
TEST(GifDecoder, HugeFramesCostOnlyWhatTheScreenShows) {
  const std::vector<test::Rgb> map = {{0, 0, 0}, {10, 20, 30}};
  const uint32_t shown = 0xFF0A141E;
  struct Case {
    const char* name;
    GifImage image;
    bool ok;
    int64_t coded = -1;  // the pixels the codes hold (all when negative)
  };
  const Case cases[] = {
      {"65535 x 65535 frame on a 1 x 1 screen", {1, 1, map, 0, 0, 65535, 65535}, true},
      {"the same whose codes end after its first row", {1, 1, map, 0, 0, 65535, 65535}, true, 65535},
      {"the same whose codes end within its first row", {1, 1, map, 0, 0, 65535, 65535}, false, 65534},
      // Its first row comes first.
      {"the same interlaced", {1, 1, map, 0, 0, 65535, 65535, {}, true}, true},
      // Row 1 comes after every row of the first three passes, half the frame.
      {"the same interlaced on a 2 x 2 screen", {2, 2, map, 0, 0, 65535, 65535, {}, true}, false},
      {"65535 x 65535 frame at (0, 1) of a 2 x 2 screen", {2, 2, map, 0, 1, 65535, 65535}, true},
      {"65535 x 65535 frame at (3, 3) of a 2 x 2 screen", {2, 2, map, 3, 3, 65535, 65535}, true},
      // Rows to read: the most pixels any decoder takes, and a row more.
      {"16384 x 65535 frame on a 1 x 4096 screen", {1, 4096, map, 0, 0, 16384, 65535}, true},
      {"16384 x 65535 frame on a 1 x 4097 screen", {1, 4097, map, 0, 0, 16384, 65535}, false},
      // A frame covering its screen, its every code read.
      {"4096 x 4096 frame on its screen", {4096, 4096, map, 0, 0, 4096, 4096}, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = test::GifFileOfLongRuns(c.image, 1, c.coded);
    auto start = std::chrono::steady_clock::now();
    Decoded d = Decode(file);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << c.name;
    EXPECT_EQ(d.ok, c.ok) << c.name << " (" << file.size() << " bytes)";
    if (!d.ok) continue;
    ASSERT_EQ(d.width, c.image.screenWidth) << c.name;
    ASSERT_EQ(d.height, c.image.screenHeight) << c.name;
    auto pixel = [&](int x, int y) { return x >= c.image.left && y >= c.image.top ? shown : 0u; };
    EXPECT_EQ(WrongPixels(d, pixel), 0u) << c.name;
  }
}

// A PNG whose IHDR claims another size, with its CRC made right again.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  uint32_t crc = 0xFFFFFFFF;
  for (int i = 12; i < 29; ++i) {
    crc ^= png[static_cast<size_t>(i)];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  crc ^= 0xFFFFFFFF;
  for (int i = 0; i < 4; ++i) png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(Decoders, DamagedCutAndOversizedDataIsRefused) {
  test::ConsoleCapture console;
  std::vector<uint8_t> samples;
  for (int i = 0; i < 16 * 16; ++i) samples.insert(samples.end(), {static_cast<uint8_t>(i), 80, 160});
  PngImage png{16, 16, 2, 8, false, std::vector<uint16_t>(samples.begin(), samples.end())};
  GifImage gif{4, 4, {{0, 0, 0}, {255, 255, 255}}, 0, 0, 4, 4, {}, false, -1, std::vector<uint8_t>(16, 1)};
  struct Kind {
    const char* name;
    std::vector<uint8_t> file;
    size_t wholeFrom;  // a cut this long or longer still holds the whole image
  };
  std::vector<Kind> kinds = {
      {"PNG", PngFile(png), 0}, {"JPEG", JpegFile(16, 16, 3, samples), 0}, {"GIF", GifFile(gif), 0}};
  // The PNG decoder stops after the image: the end chunk (12 bytes) is not needed. A GIF is read to its
  // trailer.
  kinds[0].wholeFrom = kinds[0].file.size() - 12;
  for (Kind& k : kinds) {
    if (k.wholeFrom == 0) k.wholeFrom = k.file.size();
    for (size_t length = 0; length <= k.file.size(); ++length)
      EXPECT_EQ(Decode(k.file, length).ok, length >= k.wholeFrom) << k.name << " cut to " << length << " bytes";
  }

  // Sizes no decoder takes, or that the data is far too short to hold.
  EXPECT_FALSE(Decode(WithSize(kinds[0].file, 100000, 100000)).ok);
  EXPECT_FALSE(Decode(WithSize(kinds[0].file, 8000, 8000)).ok);
  std::vector<uint8_t> jpeg = kinds[1].file;
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // the frame header: height and width after 3 bytes
      jpeg[i + 5] = jpeg[i + 7] = 0xEA;
      jpeg[i + 6] = jpeg[i + 8] = 0x60;
      break;
    }
  EXPECT_FALSE(Decode(jpeg).ok) << "a JPEG of 60000 x 60000";
  // Components that make no picture: each is a plane of the whole image to decode, for nothing to show.
  for (int components : {2, 5, 10}) {
    std::vector<uint8_t> planes(static_cast<size_t>(16 * 16 * components), 0x80);
    test::JpegCoding coding;  // a scan a component: a scan holds four at the most
    for (int c = 0; c < components; ++c) coding.scans.push_back({c, 0, 63, 0, 0});
    EXPECT_FALSE(Decode(JpegFile(16, 16, components, planes, 90, nullptr, coding)).ok)
        << "a JPEG of " << components << " components";
  }
  std::vector<uint8_t> wide = kinds[2].file;
  wide[6] = wide[7] = wide[8] = wide[9] = 0xFF;  // the logical screen: 65535 x 65535
  EXPECT_FALSE(Decode(wide).ok) << "a GIF screen of 65535 x 65535";

  // Flipped bytes in the image data.
  for (Kind& k : kinds) {
    std::vector<uint8_t> damaged = k.file;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i) damaged[i] ^= 0x5A;
    Decoded d = Decode(damaged);
    if (k.name != std::string("GIF")) {
      EXPECT_FALSE(d.ok) << k.name;  // GIF data carries no check
    }
  }
  EXPECT_FALSE(Decode({'n', 'o', 'n', 'e'}).ok);

  // A palette index past the palette's two colours reads as opaque black, from nothing outside the data.
  Decoded outside = Decode(PngFile({2, 1, 3, 2, false, {1, 3}, {{1, 1, 1}, {2, 2, 2}}}));
  ASSERT_TRUE(outside.ok);
  EXPECT_EQ(outside.pixels, (std::vector<uint32_t>{0xFF020202, 0xFF000000}));
}

}  // namespace
