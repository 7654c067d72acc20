// Feeds arbitrary bytes to the image readers: the sniffing decoders (PNG, JPEG, GIF, and for texture pages
// BMP, TGA, DDS, PPM and PGM, HDR, PFM), every level of a DDS file, the held PNG decoder, the texture layer's
// data path ("RAW " blocks and images) and the BMP stream loader with the 32-bit bitmap made from what it
// loads. An empty corpus folder is first seeded with small images of every kind and layout and with the
// built-in images and texture pages the runner carries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "support/ImageFiles.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

// Needs the resource table to be set beforehand, because the last loop looks the built-in images
// up in it. The other seeds are built from literals and are kept to a few pixels each.
std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  std::vector<uint32_t> pixels;
  // The largest product, 63 * 0x030507 = 0xBE3CB9, stays below bit 24, so the alpha byte remains
  // 0xFF in all 64 pixels.
  for (uint32_t i = 0; i < 64; ++i) pixels.push_back(0xFF000000u | i * 0x030507u);
  seeds.push_back(gamebuilder::EncodePng(8, 8, pixels));
  seeds.push_back(
      test::PngFile({3, 2, 3, 2, true, {0, 1, 2, 3, 2, 1}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {9, 9, 9}}, {0}}));
  // Colour type 4 is grey with alpha, so 2 x 2 pixels take eight 16-bit samples.
  seeds.push_back(test::PngFile({2, 2, 4, 16, false, {1, 2, 3, 4, 5, 6, 7, 8}}));
  std::vector<uint8_t> samples(8 * 8 * 3, 0x40);
  seeds.push_back(test::JpegFile(8, 8, 3, samples, 75));
  seeds.push_back(test::JpegFile(8, 8, 1, std::vector<uint8_t>(64, 0x80), 90));
  seeds.push_back(test::JpegFile(8, 8, 3, samples, 75, nullptr, {.progressive = true}));
  seeds.push_back(test::JpegFile(8, 8, 1, std::vector<uint8_t>(64, 0x80), 90, nullptr, {.arithmetic = true}));
  // Four components a pixel: 4 x 4 x 4 gives the 64 samples.
  seeds.push_back(test::JpegFile(4, 4, 4, std::vector<uint8_t>(64, 0x60), 90, nullptr, {.ycck = true}));
  seeds.push_back(test::GifFile({4, 3, {{0, 0, 0}, {255, 255, 255}}, 1, 1, 2, 2, {}, true, 1, {0, 1, 1, 0}}));
  // A frame past its screen, and a second one.
  const std::vector<uint8_t> raster = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1};
  // The 4 x 4 frame placed at (1, 1) shares only one pixel with the 2 x 2 screen.
  seeds.push_back(test::GifFile({2, 2, {{0, 0, 0}, {255, 255, 255}}, 1, 1, 4, 4, {}, false, -1, raster, 0, 1}));
  seeds.push_back(test::BmpFile(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}));
  // Two pixels a byte, high nibble first: 01 23 40 gives the indices 0, 1, 2, 3, 4, and the last
  // nibble is left over.
  seeds.push_back(
      test::BmpFile(5, 1, 4, {{0x01, 0x23, 0x40}}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}));
  // After the four-byte tag come three little-endian words, 2, 1 and 1, then four bytes of data:
  // 20 bytes in all.
  std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12, 0x78, 0x56};
  seeds.push_back(raw);
  // Little-endian 5-6-5 pixels: 1F F8 is 0xF81F, full red and blue, and E0 07 is 0x07E0, full
  // green; the other row is black and white.
  seeds.push_back(
      test::BmpFileWithMasks(2, 2, 16, {{0x1F, 0xF8, 0xE0, 0x07}, {0, 0, 0xFF, 0xFF}}, {0xF800, 0x7E0, 0x1F, 0}, true));
  seeds.push_back(test::BmpFileWithMasks(2, 1, 32, {{1, 2, 3, 4, 5, 6, 7, 8}}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
  // Nine pixels need a second byte in each row, of which only the top bit counts: 1 for 0x80, 0
  // for 0x00.
  seeds.push_back(test::BmpFile(9, 2, 1, {{0xA5, 0x80}, {0x5A, 0}}, {{0, 0, 0}, {255, 255, 255}}));
  std::vector<uint8_t> bgra;
  for (uint8_t i = 0; i < 16; ++i) bgra.insert(bgra.end(), {i, static_cast<uint8_t>(i * 3), 7, 7});
  // Three equal pixels and a different one give the run-length form (type 10) both a run and a
  // single pixel to store.
  seeds.push_back(test::TgaFile({4, 1, 10, 32, true, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 9}, 24, {}, 8}));
  seeds.push_back(test::TgaFile({2, 2, 2, 24, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}));
  seeds.push_back(test::TgaFile({4, 1, 9, 8, false, {1, 1, 1, 0}, 24, {1, 2, 3, 4, 5, 6}}));
  seeds.push_back(test::TgaFile({3, 1, 11, 8, false, {7, 7, 0x80}}));
  // The pixel is 0x7C01 in 5-5-5 layout: red 31, green 0, blue 1.
  seeds.push_back(test::TgaFile({1, 1, 2, 16, false, {0x01, 0x7C}}));
  // The colour map has two 16-bit entries, 0x7C00 and 0x83E0, while the indices reach 3.
  seeds.push_back(test::TgaFile({4, 1, 9, 8, false, {1, 2, 2, 3}, 16, {0x00, 0x7C, 0xE0, 0x83}, 1, false, 1}));
  // The first end colour is greater than the second, which selects the mode with four opaque
  // colours; otherwise DXT1 would make index 3 transparent.
  const std::vector<uint8_t> block = test::DxtColourBlock(0xF800, 0x001F, {0, 1, 2, 3, 3, 2, 1, 0});
  std::vector<uint8_t> dxt5 = test::Dxt5AlphaBlock(255, 0, {0, 1, 2, 3, 4, 5, 6, 7});
  // A DXT5 block is 16 bytes, with the alpha half before the colour half.
  dxt5.insert(dxt5.end(), block.begin(), block.end());
  // Levels of 4 x 4, 2 x 2 and 1 x 1 each take a whole 8-byte block, hence three copies.
  std::vector<uint8_t> chain = block;
  chain.insert(chain.end(), block.begin(), block.end());
  chain.insert(chain.end(), block.begin(), block.end());
  seeds.push_back(test::DdsFile({4, 4, 0x4, test::FourCC("DXT1"), 0, {}, 3, 0, 0, chain}));
  seeds.push_back(test::DdsFile({4, 4, 0x4, test::FourCC("DXT5"), 0, {}, 1, 0, 0, dxt5}));
  // DXT3 blocks are 16 bytes too, so the same data serves; its first half is then read as sixteen
  // 4-bit alphas.
  seeds.push_back(test::DdsFile({4, 4, 0x4, test::FourCC("DXT3"), 0, {}, 1, 0, 0, dxt5}));
  seeds.push_back(test::DdsFile({4, 1, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1, 0, 0, bgra}));
  // Two levels at two bytes a pixel: 8 bytes for 2 x 2 and 2 for 1 x 1 make the ten given.
  seeds.push_back(
      test::DdsFile({2, 2, 0x40, 0, 16, {0xF800, 0x7E0, 0x1F, 0}, 2, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));
  seeds.push_back(test::DdsFile({2, 1, 0x20001, 0, 16, {0xFF, 0, 0, 0xFF00}, 1, 0, 0, {1, 2, 3, 4}}));
  seeds.push_back(test::DdsFile({2, 1, 0x4, 26, 0, {}, 1, 0x200, 0, {1, 2, 3, 4, 5, 6, 7, 8}}));
  seeds.push_back(test::PnmFile(2, 1, 3, 255, {255, 0, 0, 1, 2, 3}));
  // A maximum above 255 makes each binary sample two bytes wide.
  seeds.push_back(test::PnmFile(2, 1, 1, 1023, {512, 7}));
  // Exponent 128 scales the mantissas by 1/256, so 10 stands for about 0.04. The sixteen pixels
  // serve both shapes below; scanlines with run-length coded channels need a width of at least 8.
  std::vector<std::array<uint8_t, 4>> rgbe(16, {10, 20, 30, 128});
  seeds.push_back(test::HdrFile(16, 1, rgbe, true));
  seeds.push_back(test::HdrFile(4, 4, rgbe, false));
  seeds.push_back(test::PfmFile(2, 1, 3, {1, 0.5f, 0, -1, 2, 0.25f}));
  seeds.push_back(test::PfmFile(1, 2, 1, {0.5f, 1}, false));
  for (int32_t i = 0; i < 17; ++i) {
    const uint8_t* data;
    uint32_t size;
    // The pointer and size are set only by a successful lookup, so an index without an image adds
    // no seed.
    if (VCL_GetResourceImage(i, &data, &size)) seeds.emplace_back(data, data + size);
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  VCL_SetResourceTable(g_BuiltInImageTable);
  // Seeds() is an argument, so the whole list is built at each start, even when the corpus folder
  // already has files.
  fuzz::SeedEmptyCorpus(*argc, *argv, Seeds());
  return 0;
}

// Every reader gets the same bytes in turn. Width and height are shared, and each successful
// decode must set them before the last pixel is indexed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit of 4 MiB also keeps the casts of the size to 32-bit types below lossless.
  if (size > (1u << 22)) return 0;
  // The readers get exactly the input's bytes: a read past them is a report.
  std::vector<uint8_t> bytes(data, data + size);
  // An empty input reaches the readers as a null pointer with length 0.
  const uint8_t* block = bytes.empty() ? nullptr : bytes.data();
  uint32_t length = static_cast<uint32_t>(size);

  int32_t width = 0, height = 0;
  // A decode that succeeds must give at least one pixel: with a zero side the index width * height
  // - 1 would wrap around. The caller owns the pixels.
  if (uint32_t* pixels = Image_Decode(block, length, &width, &height)) {
    (void)pixels[static_cast<size_t>(width) * height - 1];
    MemoryManager_Free(pixels);
  }
  if (uint32_t* pixels = Image_DecodeAny(block, length, &width, &height)) {
    (void)pixels[static_cast<size_t>(width) * height - 1];
    MemoryManager_Free(pixels);
  }
  DdsImage dds;
  if (DDS_Read(block, length, &dds)) {
    for (int32_t level = 0; level < dds.levels; ++level) {
      // The result is used without a null test: once DDS_Read accepts a file, each level it counts
      // has to decode.
      uint32_t* pixels = DDS_DecodeLevel(dds, level, &width, &height);
      (void)pixels[static_cast<size_t>(width) * height - 1];
      MemoryManager_Free(pixels);
    }
  }
  if (uint8_t* png = PNG_Decode(block, static_cast<int32_t>(length), &width, &height)) {
    (void)png[static_cast<size_t>(width) * height * 4 - 1];
    // These pixels belong to the decoder, so they go with it and not through MemoryManager_Free.
    PNG_FreeDecoder();
  }
  // Without a device the data is still read and checked; no texture is made.
  TextureInformation info;
  GR_D3D_FreeTexture(GR_D3D_CreateTextureFromData(block, length, &info, kTextureFormatARGB8));

  CStream stream;
  stream.WriteBytes(block, static_cast<int32_t>(length));
  // Back to the start, so that the loader reads the bytes just written.
  stream.SetPosition(0);
  TBitmap bitmap;
  if (bitmap.LoadFromStream(&stream)) {
    // The two bitmaps are made from the same source with opposite flags, so both ways of filling
    // the alpha are run.
    CBitmap32 keyed(&bitmap, true, true, false);
    CBitmap32 withAlpha(&bitmap, false, false, true);
    int32_t* bounds = withAlpha.GetOpaqueBounds();
    MemoryManager_Free(bounds);
  }
  return 0;
}
