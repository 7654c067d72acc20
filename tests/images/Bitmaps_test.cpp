// The platform bitmap with its BMP loader, the one-image loader, and the 32-bit bitmap's conversions,
// edge treatments, bounds and gradients.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Base/Base_Font.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"

namespace {

using test::BmpFile;

std::unique_ptr<TBitmap> Load(const std::vector<uint8_t>& file) {
  CStream stream;
  stream.WriteBytes(file.data(), static_cast<int32_t>(file.size()));
  stream.SetPosition(0);
  auto bitmap = std::make_unique<TBitmap>();
  if (!bitmap->LoadFromStream(&stream)) return nullptr;
  return bitmap;
}

// The pixels of a 32-bit bitmap as 0xAARRGGBB words, rows top to bottom.
std::vector<uint32_t> Pixels32(TBitmap* bitmap) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
    uint8_t* row = nullptr;
    bitmap->ScanLine(y, &row, nullptr);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(row);
    pixels.insert(pixels.end(), words, words + bitmap->GetWidth());
  }
  return pixels;
}

std::vector<uint32_t> Pixels(const CBitmap32& bitmap) {
  CBitmap32::Data data = bitmap.GetData();
  return std::vector<uint32_t>(data.pixels, data.pixels + data.byteSize / 4);
}

TEST(TBitmapTest, OwnImagesHaveUnpaddedRowsAfterTheHeader) {
  TBitmap bitmap;
  bitmap.SetWidth(10);
  bitmap.SetHeight(3);
  bitmap.SetPixelFormat(kPixelFormat32);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  uint8_t* first = bitmap.ScanLine(2, &row, &stride);
  EXPECT_EQ(stride, 40);
  EXPECT_EQ(bitmap.BlockSize(), 172);
  EXPECT_EQ(first, bitmap.Block() + 52);
  EXPECT_EQ(row, bitmap.Block() + 52 + 80);

  TBitmap rgb;
  rgb.SetWidth(10);
  rgb.SetPixelFormat(kPixelFormat24);
  rgb.ScanLine(0, nullptr, &stride);
  EXPECT_EQ(stride, 30);
}

TEST(TBitmapTest, BmpFilesOfEveryDepthLoadTopRowFirst) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t format;
    std::vector<uint32_t> expected;  // for 32-bit results
  };
  // The palette entry 200 is blue 1, green 2, red 3.
  std::vector<test::Rgb> palette(256, {0, 0, 0});
  palette[200] = {1, 2, 3};
  palette[1] = {0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {"32-bit",
       BmpFile(2, 2, 32, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}),
       kPixelFormat32,
       {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D}},
      {"32-bit top-down",
       BmpFile(1, 2, 32, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {}, true),
       kPixelFormat32,
       {0x04030201, 0x08070605}},
      {"8-bit", BmpFile(3, 1, 8, {{200, 0, 200}}, palette), kPixelFormat32, {0xFF030201, 0xFF000000, 0xFF030201}},
      {"4-bit",
       BmpFile(3, 1, 4, {{0x01, 0x10}}, {{0, 0, 0}, {9, 8, 7}}),
       kPixelFormat32,
       {0xFF000000, 0xFF070809, 0xFF070809}},
      {"1-bit",
       BmpFile(9, 1, 1, {{0x80, 0x80}}, {{0, 0, 0}, {0xFF, 0xFF, 0xFF}}),
       kPixelFormat32,
       {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
      // 5-5-5: red 31, green 0, blue 16 -> 255, 0, 131.
      {"16-bit", BmpFile(1, 1, 16, {{0x10, 0x7C}}), kPixelFormat32, {0xFFFF0083}},
      // Palette indexes the palette does not hold are opaque black.
      {"index past the palette",
       BmpFile(2, 1, 8, {{1, 7}}, {{0, 0, 0}, {3, 2, 1}}),
       kPixelFormat32,
       {0xFF010203, 0xFF000000}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBitmap> bitmap = Load(c.file);
    ASSERT_NE(bitmap, nullptr) << c.name;
    EXPECT_EQ(bitmap->GetPixelFormat(), c.format) << c.name;
    EXPECT_EQ(Pixels32(bitmap.get()), c.expected) << c.name;
  }

  // 24-bit rows keep their padding: 3 pixels take 9 bytes, stored in 12.
  std::unique_ptr<TBitmap> rgb = Load(BmpFile(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->GetPixelFormat(), kPixelFormat24);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  rgb->ScanLine(1, &row, &stride);
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 9), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(TBitmapTest, HeadersTheDataDoesNotMatchAreRefused) {
  std::vector<uint8_t> good = BmpFile(2, 2, 32, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}});
  auto put32 = [](std::vector<uint8_t> file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return file;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not BM", {'P', 'K', 3, 4}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
      {"pixels cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"width huge", put32(good, 18, 0x40000000)},
      {"width 0", put32(good, 18, 0)},
      {"height huge", put32(good, 22, 0x7FFFFFFF)},
      {"pixels past the end", put32(good, 10, 0xFFFFFF00)},
      {"pixels inside the header", put32(good, 10, 20)},
      {"header size past the end", put32(good, 14, 5000)},
      {"run-length compression", put32(good, 30, 1)},
      {"7 bits", put32(good, 28, 7)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.file), nullptr) << c.name;
  }
}

TEST(BitmapLoaderTest, HoldsOneImage) {
  const uint32_t pixels[2] = {0x11223344, 0x55667788};
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, 2, 1));
  EXPECT_FALSE(loader->HasMultipleImages());
  EXPECT_EQ(loader->GetImageCount(), 1);
  EXPECT_EQ(loader->CreateBitmap(1), nullptr);
  std::unique_ptr<IBitmap> image(loader->CreateBitmap(0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetPixelFormat(), kPixelFormat32);
  EXPECT_EQ(Pixels32(static_cast<TBitmap*>(image.get())), std::vector<uint32_t>(pixels, pixels + 2));
}

TEST(CBitmap32Test, ConstructionAndConversions) {
  CBitmap32 red(0, -5, 0x0000FF);
  ASSERT_TRUE(red.IsValid());
  EXPECT_EQ(red.GetWidth(), 1);
  EXPECT_EQ(Pixels(red), std::vector<uint32_t>{0xFFFF0000});

  CBitmap32 grid(3, 2, 0);
  std::vector<uint32_t> values = {1, 2, 3, 4, 5, 6};
  std::copy(values.begin(), values.end(), grid.GetData().pixels);
  EXPECT_EQ(Pixels(CBitmap32(grid, 1, 0, 2, 2)), (std::vector<uint32_t>{2, 3, 5, 6}));
  EXPECT_FALSE(CBitmap32(grid, 2, 0, 2, 1).IsValid());
  EXPECT_FALSE(CBitmap32(grid, -1, 0, 1, 1).IsValid());
  EXPECT_EQ(Pixels(CBitmap32(grid)), values);

  // To and from platform bitmaps: 32-bit keeps alpha only on the 32-bit path.
  CBitmap32 one(1, 1, 0);
  one.GetData().pixels[0] = 0x80112233;
  std::unique_ptr<TBitmap> rgba(one.ToTBitmap32());
  uint8_t* row = nullptr;
  rgba->ScanLine(0, &row, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80}));
  std::unique_ptr<TBitmap> rgb(one.ToTBitmap24());
  EXPECT_EQ(Pixels(CBitmap32(rgb.get(), false, false, false)), std::vector<uint32_t>{0xFF112233});
  EXPECT_FALSE(CBitmap32(rgb.get(), false, false, true).IsValid());
  std::unique_ptr<TBitmap> bgra(TBitmap_Create());
  bgra->SetWidth(1);
  bgra->SetHeight(1);
  bgra->ScanLine(0, &row, nullptr);
  row[0] = 0x33, row[1] = 0x22, row[2] = 0x11, row[3] = 0x80;
  EXPECT_EQ(Pixels(CBitmap32(bgra.get(), false, false, true)), std::vector<uint32_t>{0x80112233});
  EXPECT_EQ(Pixels(CBitmap32(bgra.get(), false, false, false)), std::vector<uint32_t>{0xFF112233});
}

// Sprites and backgrounds take decoded pixels as they are: the bitmap made over the block is the one the
// platform bitmap of the same pixels gives, with every treatment.
TEST(CBitmap32Test, DecodedPixelsGiveWhatTheirPlatformBitmapGives) {
  const uint32_t M = 0xFFFF00FF, R = 0x80FF0000, G = 0x2000FF00;
  const std::vector<uint32_t> image = {M, M, M, M, R, M, G, M, M, M, M, M};
  BitmapLoader loader(image.data(), 4, 3);
  for (int flags = 0; flags < 8; ++flags) {
    bool removeBack = (flags & 1) != 0, smooth = (flags & 2) != 0, keepAlpha = (flags & 4) != 0;
    std::unique_ptr<IBitmap> bitmap(loader.CreateBitmap(0));
    CBitmap32 expected(static_cast<TBitmap*>(bitmap.get()), removeBack, smooth, keepAlpha);
    auto* block = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(image.size() * 4), false));
    std::copy(image.begin(), image.end(), block);
    CBitmap32 taken(block, 4, 3, removeBack, smooth, keepAlpha);
    ASSERT_TRUE(taken.IsValid()) << flags;
    EXPECT_EQ(taken.GetData().pixels, block) << flags;
    EXPECT_EQ(Pixels(taken), Pixels(expected)) << flags;
  }
  // A block of a size no decoder gives is freed.
  auto* block = static_cast<uint32_t*>(MEM_ALLOC(16, false));
  EXPECT_FALSE(CBitmap32(block, 8193, 8192, false, false, false).IsValid());
}

TEST(CBitmap32Test, BackgroundRemovalSofteningAndBleeding) {
  // A 4 x 4 image, magenta in the bottom-left corner and around one red pixel.
  const uint32_t M = 0xFFFF00FF, R = 0xFFFF0000;
  CBitmap32 image(4, 4, 0);
  std::vector<uint32_t> start = {M, M, M, M, M, R, M, M, M, M, M, M, M, M, M, M};
  std::copy(start.begin(), start.end(), image.GetData().pixels);
  image.RemoveBack();
  // Every magenta pixel is transparent; those beside the red one take its colour, in the order left,
  // right, above, below.
  const uint32_t T = 0x00FF00FF, r = 0x00FF0000;
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{T, r, T, T, r, R, r, T, T, r, T, T, T, T, T, T}));

  // Alpha 40 beside two transparent pixels: the first takes 32, the second nothing (8 is below 32).
  CBitmap32 soft(3, 1, 0);
  uint32_t* p = soft.GetData().pixels;
  p[0] = 0x00000000;
  p[1] = 0x28FFFFFF;
  p[2] = 0x00000000;
  soft.SoftenEdges();
  EXPECT_EQ(p[1], 0x08FFFFFFu);

  CBitmap32 alpha(2, 1, 0xFFFFFF);
  CBitmap32 intensity(1, 1, 0x306090);  // (0x90 + 0x60 + 0x30) / 3 = 0x60
  alpha.AlphaFromIntensity(&intensity);
  EXPECT_EQ(Pixels(alpha), (std::vector<uint32_t>{0x60FFFFFF, 0xFFFFFFFF}));
}

TEST(CBitmap32Test, ResizeBoundsAndGradients) {
  CBitmap32 strip(3, 1, 0);
  std::vector<uint32_t> values = {0xA, 0xB, 0xC};
  std::copy(values.begin(), values.end(), strip.GetData().pixels);
  CBitmap32 narrow(strip), wide(strip);
  narrow.Resize(2, 1);
  EXPECT_EQ(Pixels(narrow), (std::vector<uint32_t>{0xA, 0xB}));
  wide.Resize(6, 1);
  EXPECT_EQ(Pixels(wide), (std::vector<uint32_t>{0xA, 0xA, 0xB, 0xB, 0xC, 0xC}));

  CBitmap32 clear(10, 5, 0);
  std::fill(clear.GetData().pixels, clear.GetData().pixels + 50, 0x00FFFFFFu);
  int32_t* bounds = clear.GetOpaqueBounds();
  EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{9, 4, 0, 0}));
  MemoryManager_Free(bounds);
  clear.GetData().pixels[2 * 10 + 3] = 0x01000000;
  clear.GetData().pixels[4 * 10 + 6] = 0x01000000;
  bounds = clear.GetOpaqueBounds();
  EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{3, 2, 6, 4}));
  MemoryManager_Free(bounds);

  // Black to white over 256 columns: column x is 255 x / 256 rounded, ties to even.
  CBitmap32 horizontal(256, 1, 0x000000, 0xFFFFFF, CBitmap32::kHorizontal);
  EXPECT_EQ(horizontal.GetData().pixels[255], 0xFFFEFEFEu);
  EXPECT_EQ(horizontal.GetData().pixels[128], 0xFF808080u);  // 127.5
  EXPECT_EQ(horizontal.GetData().pixels[1], 0xFF010101u);    // 0.996

  // 5 x 5 rectangle from black to white: colour1 on the border, t = 2 / 2.5 = 0.8 at the centre (204).
  CBitmap32 rectangle(5, 5, 0x000000, 0xFFFFFF, CBitmap32::kRectangle);
  EXPECT_EQ(rectangle.GetData().pixels[0], 0xFF000000u);
  EXPECT_EQ(rectangle.GetData().pixels[12], 0xFFCCCCCCu);
  // The ellipse: the corners keep colour1; the centre is painted last by ring 1 (t = 0.4, 102).
  CBitmap32 ellipse(5, 5, 0x000000, 0xFFFFFF, CBitmap32::kEllipse);
  EXPECT_EQ(ellipse.GetData().pixels[0], 0xFF000000u);
  EXPECT_EQ(ellipse.GetData().pixels[12], 0xFF666666u);
  // A kind that is none of the six paints nothing.
  EXPECT_EQ(Pixels(CBitmap32(2, 1, 0xFFFFFF, 0xFFFFFF, 9)), (std::vector<uint32_t>{0xFF000000, 0xFF000000}));
  // Script colours: red in the low byte.
  EXPECT_EQ(GR_LerpColour(0x0000FF, 0xFF0000, 0.5), 0x800080u);
}

TEST(FontWrapper, StyleBitsNameCopiesAndAssign) {
  TFont font;
  EXPECT_EQ(font.GetName(), nullptr);
  font.SetStyle(5);
  EXPECT_TRUE(font.IsBold());
  EXPECT_TRUE(font.IsUnderlined());
  EXPECT_FALSE(font.IsItalic());
  EXPECT_FALSE(font.IsStruckOut());
  font.SetName("Sans");
  font.SetHeight(-12);
  int owner = 0;
  font.SetValue(&owner);

  TFont copy;
  copy.Assign(&font);
  font.SetName(nullptr);  // the copy keeps its own name
  EXPECT_EQ(font.GetName(), nullptr);
  char* name = copy.GetName();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Sans");
  MemoryManager_Free(name);
  EXPECT_EQ(copy.GetHeight(), -12);
  EXPECT_EQ(copy.GetStyle(), 5);
  EXPECT_EQ(copy.GetValue(), &owner);
  EXPECT_EQ(copy.GetHandle(), nullptr);
}

}  // namespace
