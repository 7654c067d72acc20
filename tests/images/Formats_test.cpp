// The decoders of the other kinds texture pages come in (BMP, TGA, DDS, PPM and PGM, HDR, PFM) over small
// files made in memory: each layout gives the pixels the file holds, DXT blocks decode as the block rules
// say, and cut, damaged or oversized files are refused with null, never read past their length.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DecodedImage.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"

namespace {

using test::BmpFile;
using test::BmpFileRunLength;
using test::BmpFileWithMasks;
using test::DdsFile;
using test::DdsFileImage;
using test::FourCC;
using test::TgaFile;
using test::TgaImage;

using test::Decoded;

Decoded Decode(const std::vector<uint8_t>& file, size_t length = SIZE_MAX) {
  return test::DecodeWith(Image_DecodeAny, file, length);
}

struct Case {
  const char* name;
  std::vector<uint8_t> file;
  ImageKind kind;
  int32_t width, height;
  std::vector<uint32_t> expected;  // 0xAARRGGBB, rows top first
};

void ExpectDecodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Image_Sniff(c.file.data(), static_cast<uint32_t>(c.file.size())), c.kind) << c.name;
    Decoded d = Decode(c.file);
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
    EXPECT_EQ(d.pixels, c.expected) << c.name;
  }
}

// A header given as text with count zero bytes after it.
std::vector<uint8_t> HeaderAndZeros(const std::string& header, size_t count) {
  std::vector<uint8_t> file(header.begin(), header.end());
  file.resize(file.size() + count, 0);
  return file;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

constexpr std::array<uint8_t, 16> kEveryIndex = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
constexpr std::array<uint8_t, 16> kEveryAlpha = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};

// Little-endian 16-bit words (half floats as their bits) and 32-bit floats, as a DDS file stores them.
std::vector<uint8_t> Halves(std::initializer_list<uint16_t> halves) {
  std::vector<uint8_t> bytes;
  for (uint16_t h : halves) bytes.insert(bytes.end(), {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)});
  return bytes;
}
std::vector<uint8_t> Floats(std::initializer_list<float> floats) {
  std::vector<uint8_t> bytes;
  for (float f : floats) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return bytes;
}

// A DDS palette of 256 entries (R, G, B, A) with the entries given first.
std::vector<uint8_t> DdsPalette(std::vector<std::array<uint8_t, 4>> entries) {
  std::vector<uint8_t> palette(256 * 4, 0);
  for (size_t i = 0; i < entries.size(); ++i) std::copy(entries[i].begin(), entries[i].end(), palette.begin() + 4 * i);
  return palette;
}

// Four rows of a pattern of four pixels.
std::vector<uint32_t> Rows(std::vector<uint32_t> row) {
  std::vector<uint32_t> all;
  for (int i = 0; i < 4; ++i) all.insert(all.end(), row.begin(), row.end());
  return all;
}

TEST(BmpDecoder, EveryDepthOrderAndMaskLayout) {
  const std::vector<test::Rgb> palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // B, G, R
  ExpectDecodes({
      {"1-bit",
       BmpFile(9, 1, 1, {{0x80, 0x80}}, {palette[0], palette[1]}),
       ImageKind::Bmp,
       9,
       1,
       {0xFF060504, 0xFF030201, 0xFF030201, 0xFF030201, 0xFF030201, 0xFF030201, 0xFF030201, 0xFF030201, 0xFF060504}},
      {"4-bit", BmpFile(3, 1, 4, {{0x01, 0x20}}, palette), ImageKind::Bmp, 3, 1, {0xFF030201, 0xFF060504, 0xFF090807}},
      {"8-bit", BmpFile(3, 1, 8, {{2, 0, 1}}, palette), ImageKind::Bmp, 3, 1, {0xFF090807, 0xFF030201, 0xFF060504}},
      // 5-5-5: 31, 1, 16 widen by repeating their top bits.
      {"16-bit", BmpFile(1, 1, 16, {{0x30, 0x7C}}), ImageKind::Bmp, 1, 1, {0xFFFF0884}},
      {"16-bit 5-6-5 masks",
       BmpFileWithMasks(1, 1, 16, {{0xE0, 0x0F}}, {0xF800, 0x7E0, 0x1F, 0}),
       ImageKind::Bmp,
       1,
       1,
       {0xFF08FF00}},
      {"16-bit 4-4-4-4 masks",
       BmpFileWithMasks(1, 1, 16, {{0x21, 0x84}}, {0xF00, 0xF0, 0xF, 0xF000}),
       ImageKind::Bmp,
       1,
       1,
       {0x88442211}},
      {"24-bit bottom-up",
       BmpFile(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
       ImageKind::Bmp,
       2,
       2,
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
      {"24-bit top-down",
       BmpFile(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, true),
       ImageKind::Bmp,
       2,
       2,
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
      // Without bit fields the fourth byte is unused: the pixels are opaque whatever it holds.
      {"32-bit", BmpFile(2, 1, 32, {{1, 2, 3, 0x40, 4, 5, 6, 0}}), ImageKind::Bmp, 2, 1, {0xFF030201, 0xFF060504}},
      {"32-bit alpha mask",
       BmpFileWithMasks(2, 1, 32, {{1, 2, 3, 0x40, 4, 5, 6, 0}}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true),
       ImageKind::Bmp,
       2,
       1,
       {0x40030201, 0x00060504}},
      // The 56-byte header holds the four masks itself: here red in the first byte.
      {"32-bit masks in a 56-byte header",
       BmpFileWithMasks(2, 1, 32, {{1, 2, 3, 0x40, 4, 5, 6, 0}}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, 56),
       ImageKind::Bmp,
       2,
       1,
       {0x40010203, 0x00040506}},
      // Rows bottom first: a run of 3 and one of 1, end of row; 3 indexes as they are (padded to 4 bytes),
      // a move 0 right and 1 up, a run of 1, end of bitmap. What no code reaches keeps index 0.
      {"RLE8",
       BmpFileRunLength(4, 3, 8, {3, 1, 1, 2, 0, 0, 0, 3, 2, 0, 1, 0, 0, 2, 0, 1, 1, 2, 0, 1}, palette),
       ImageKind::Bmp,
       4,
       3,
       {0xFF030201, 0xFF030201, 0xFF030201, 0xFF090807, 0xFF090807, 0xFF030201, 0xFF060504, 0xFF030201, 0xFF060504,
        0xFF060504, 0xFF060504, 0xFF090807}},
      // A run of 4 takes the nibbles 1 and 2 in turn; 3 nibbles as they are fill two bytes.
      {"RLE4",
       BmpFileRunLength(4, 2, 4, {4, 0x12, 0, 0, 0, 3, 0x20, 0x10, 1, 0x20, 0, 1}, palette),
       ImageKind::Bmp,
       4,
       2,
       {0xFF090807, 0xFF030201, 0xFF060504, 0xFF090807, 0xFF060504, 0xFF090807, 0xFF060504, 0xFF090807}},
      // Without the file header: the palette as long as the header says, the pixels right after it.
      {"packed DIB 8-bit",
       test::PackedDib(BmpFile(3, 1, 8, {{2, 0, 1}}, palette)),
       ImageKind::Dib,
       3,
       1,
       {0xFF090807, 0xFF030201, 0xFF060504}},
      {"packed DIB 24-bit top-down",
       test::PackedDib(BmpFile(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, true)),
       ImageKind::Dib,
       2,
       2,
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
      {"packed DIB RLE4",
       test::PackedDib(BmpFileRunLength(4, 1, 4, {4, 0x21, 0, 1}, palette)),
       ImageKind::Dib,
       4,
       1,
       {0xFF090807, 0xFF060504, 0xFF090807, 0xFF060504}},
  });
}

// A palette of 256 entries (B, G, R), each its own colour, and the pixel an index into it gives.
std::vector<test::Rgb> FullPalette() {
  std::vector<test::Rgb> palette;
  for (int i = 0; i < 256; ++i)
    palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A)});
  return palette;
}
uint32_t Entry(int i) { return 0xFF000000u | static_cast<uint32_t>(i ^ 0x5A) << 16 | (255u - i) << 8 | i; }

// The core header's palette entries are three bytes long; indexes up to the last entry of each depth read
// their own colours. An index past a short palette is opaque black; entries past what the depth indexes
// are left unread.
TEST(BmpDecoder, CoreHeadersAndShortPalettes) {
  const std::vector<test::Rgb> all = FullPalette();
  const std::vector<test::Rgb> two(all.begin(), all.begin() + 2), sixteen(all.begin(), all.begin() + 16);
  ExpectDecodes({
      {"core 1-bit",
       test::BmpFileCore(9, 2, 1, {{0x80, 0x80}, {0x7F, 0x00}}, two),
       ImageKind::Bmp,
       9,
       2,
       {Entry(1), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0), Entry(1), Entry(0), Entry(1),
        Entry(1), Entry(1), Entry(1), Entry(1), Entry(1), Entry(1), Entry(0)}},
      {"core 4-bit",
       test::BmpFileCore(3, 1, 4, {{0xFE, 0x00}}, sixteen),
       ImageKind::Bmp,
       3,
       1,
       {Entry(15), Entry(14), Entry(0)}},
      {"core 8-bit",
       test::BmpFileCore(4, 1, 8, {{255, 254, 0, 128}}, all),
       ImageKind::Bmp,
       4,
       1,
       {Entry(255), Entry(254), Entry(0), Entry(128)}},
      {"core 24-bit",
       test::BmpFileCore(2, 1, 24, {{1, 2, 3, 4, 5, 6}}),
       ImageKind::Bmp,
       2,
       1,
       {0xFF030201, 0xFF060504}},
      {"core packed DIB 8-bit",
       test::PackedDib(test::BmpFileCore(3, 1, 8, {{255, 7, 0}}, all)),
       ImageKind::Dib,
       3,
       1,
       {Entry(255), Entry(7), Entry(0)}},
      {"core packed DIB 1-bit",
       test::PackedDib(test::BmpFileCore(3, 1, 1, {{0xA0}}, two)),
       ImageKind::Dib,
       3,
       1,
       {Entry(1), Entry(0), Entry(1)}},
      {"8-bit past a palette of 3",
       BmpFile(3, 1, 8, {{2, 200, 255}}, {all[0], all[1], all[2]}),
       ImageKind::Bmp,
       3,
       1,
       {Entry(2), 0xFF000000, 0xFF000000}},
      {"1-bit declaring four entries",
       BmpFile(9, 1, 1, {{0x80, 0x80}}, {all[0], all[1], all[2], all[3]}),
       ImageKind::Bmp,
       9,
       1,
       {Entry(1), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0), Entry(1)}},
      {"core 4-bit past a palette of 2",
       test::BmpFileCore(2, 1, 4, {{0x1F}}, two),
       ImageKind::Bmp,
       2,
       1,
       {Entry(1), 0xFF000000}},
  });
}

// The file with a little-endian value written over its bytes from at.
std::vector<uint8_t> SetU32(std::vector<uint8_t> file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
  return file;
}
std::vector<uint8_t> SetU16(std::vector<uint8_t> file, size_t at, uint32_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
  return file;
}

// The pixel offset of a BMP file set to at, and the same file with count bytes (as some writers leave)
// between its header, palette or masks and its pixels, the offset moved past them.
std::vector<uint8_t> WithPixelsAt(std::vector<uint8_t> file, uint32_t at) { return SetU32(std::move(file), 10, at); }
std::vector<uint8_t> WithGap(std::vector<uint8_t> file, uint32_t count) {
  const uint32_t pixelsAt = file[10] | file[11] << 8 | file[12] << 16 | static_cast<uint32_t>(file[13]) << 24;
  file.insert(file.begin() + pixelsAt, count, 0xA5);
  const auto size = static_cast<uint32_t>(file.size());
  return WithPixelsAt(SetU32(std::move(file), 2, size), pixelsAt + count);
}

// The pixels start where the file header says, whatever lies between them and what comes before.
TEST(BmpDecoder, PixelsAfterAGap) {
  const std::vector<test::Rgb> palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // B, G, R
  const std::vector<std::vector<uint8_t>> rows24 = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  const std::vector<uint32_t> pixels24 = {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A};
  ExpectDecodes({
      {"24-bit", WithGap(BmpFile(2, 2, 24, rows24), 6), ImageKind::Bmp, 2, 2, pixels24},
      {"24-bit top-down, a gap of one byte", WithGap(BmpFile(2, 2, 24, rows24, {}, true), 1), ImageKind::Bmp, 2, 2,
       pixels24},
      {"core 24-bit",
       WithGap(test::BmpFileCore(2, 1, 24, {{1, 2, 3, 4, 5, 6}}), 10),
       ImageKind::Bmp,
       2,
       1,
       {0xFF030201, 0xFF060504}},
      {"16-bit", WithGap(BmpFile(1, 1, 16, {{0x30, 0x7C}}), 4), ImageKind::Bmp, 1, 1, {0xFFFF0884}},
      {"32-bit",
       WithGap(BmpFile(2, 1, 32, {{1, 2, 3, 0x40, 4, 5, 6, 0}}), 8),
       ImageKind::Bmp,
       2,
       1,
       {0xFF030201, 0xFF060504}},
      // The 40-byte header's three masks, then four bytes the pixels skip.
      {"16-bit masks after a 40-byte header",
       WithPixelsAt(BmpFileWithMasks(1, 1, 16, {{0xE0, 0x0F}}, {0xF800, 0x7E0, 0x1F, 0}, false, 40), 14 + 40 + 16),
       ImageKind::Bmp,
       1,
       1,
       {0xFF08FF00}},
      {"32-bit alpha mask in a version 4 header",
       WithGap(BmpFileWithMasks(2, 1, 32, {{1, 2, 3, 0x40, 4, 5, 6, 0}}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true),
               16),
       ImageKind::Bmp,
       2,
       1,
       {0x40030201, 0x00060504}},
      {"32-bit masks in a 56-byte header",
       WithGap(
           BmpFileWithMasks(2, 1, 32, {{1, 2, 3, 0x40, 4, 5, 6, 0}}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, 56),
           3),
       ImageKind::Bmp,
       2,
       1,
       {0x40010203, 0x00040506}},
      {"8-bit",
       WithGap(BmpFile(3, 1, 8, {{2, 0, 1}}, palette), 8),
       ImageKind::Bmp,
       3,
       1,
       {0xFF090807, 0xFF030201, 0xFF060504}},
      {"RLE8",
       WithGap(BmpFileRunLength(2, 1, 8, {2, 1, 0, 1}, palette), 2),
       ImageKind::Bmp,
       2,
       1,
       {0xFF060504, 0xFF060504}},
  });
}

TEST(TgaDecoder, TrueColourMappedAndGreyRawAndRunLength) {
  const std::vector<uint8_t> map = {10, 20, 30, 40, 50, 60, 70, 80, 90};  // B, G, R entries
  const std::vector<uint8_t> map32 = {10, 20, 30, 0x11, 40, 50, 60, 0x22};
  const std::vector<uint8_t> map16 = {0x00, 0x7C, 0xE0, 0x83};  // X1R5G5B5: 0x7C00, 0x83E0
  ExpectDecodes({
      {"24-bit bottom-up",
       TgaFile({2, 2, 2, 24, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
       ImageKind::Tga,
       2,
       2,
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
      {"32-bit top-down with alpha",
       TgaFile({2, 1, 2, 32, true, {1, 2, 3, 0x40, 4, 5, 6, 0x80}, 24, {}, 8}),
       ImageKind::Tga,
       2,
       1,
       {0x40030201, 0x80060504}},
      {"32-bit run-length",
       TgaFile({4,
                2,
                10,
                32,
                false,
                {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 9, 9, 9, 9, 1, 2, 3, 4},
                24,
                {},
                8}),
       ImageKind::Tga,
       4,
       2,
       {0x04030201, 0x04030201, 0x04030201, 0x09090909, 0x09090909, 0x04030201, 0x09090909, 0x04030201}},
      // 5-5-5 with its top bit clear: 31, 0, 1.
      {"16-bit", TgaFile({1, 1, 2, 16, false, {0x01, 0x7C}}), ImageKind::Tga, 1, 1, {0xFFFF0008}},
      // The top bit is alpha only where the header declares one attribute bit.
      {"16-bit top bit without attribute bits",
       TgaFile({1, 1, 2, 16, false, {0x01, 0xFC}}),
       ImageKind::Tga,
       1,
       1,
       {0xFFFF0008}},
      {"16-bit with an attribute bit",
       TgaFile({2, 1, 2, 16, false, {0x01, 0xFC, 0x01, 0x7C}, 24, {}, 1}),
       ImageKind::Tga,
       2,
       1,
       {0xFFFF0008, 0x00FF0008}},
      // Rows bottom first, each right to left, in runs: red, green and blue of 31, alpha in the top bit.
      {"16-bit run-length with an attribute bit, right to left",
       TgaFile({3,
                2,
                10,
                16,
                false,
                {0x00, 0xFC, 0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xE0, 0x03, 0xE0, 0x03},
                24,
                {},
                1,
                true}),
       ImageKind::Tga,
       3,
       2,
       {0xFFFF0000, 0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x0000FF00, 0x0000FF00}},
      {"24-bit right to left",
       TgaFile({2, 1, 2, 24, false, {1, 2, 3, 4, 5, 6}, 24, {}, 0, true}),
       ImageKind::Tga,
       2,
       1,
       {0xFF030201, 0xFF060504}},
      {"32-bit top-down right to left",
       TgaFile({2, 2, 2, 32, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 24, {}, 8, true}),
       ImageKind::Tga,
       2,
       2,
       {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D}},
      {"colour-mapped",
       TgaFile({3, 1, 1, 8, false, {2, 0, 1}, 24, map}),
       ImageKind::Tga,
       3,
       1,
       {0xFF5A5046, 0xFF1E140A, 0xFF3C3228}},
      {"colour-mapped with alpha entries",
       TgaFile({2, 1, 1, 8, true, {1, 0}, 32, map32, 8}),
       ImageKind::Tga,
       2,
       1,
       {0x223C3228, 0x111E140A}},
      {"colour-mapped run-length",
       TgaFile({4, 1, 9, 8, false, {1, 1, 1, 2}, 24, map}),
       ImageKind::Tga,
       4,
       1,
       {0xFF3C3228, 0xFF3C3228, 0xFF3C3228, 0xFF5A5046}},
      // 16-bit map entries: red with the top bit clear, green with it set, as alpha where one attribute bit
      // is declared. An index past the map takes its first entry.
      {"colour-mapped 16-bit entries with an attribute bit",
       TgaFile({3, 1, 1, 8, false, {0, 1, 5}, 16, map16, 1}),
       ImageKind::Tga,
       3,
       1,
       {0x00FF0000, 0xFF00FF00, 0x00FF0000}},
      {"colour-mapped 16-bit entries run-length",
       TgaFile({4, 1, 9, 8, false, {1, 1, 1, 0}, 16, map16, 1}),
       ImageKind::Tga,
       4,
       1,
       {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x00FF0000}},
      {"colour-mapped 16-bit indexes into 16-bit entries",
       TgaFile({2, 1, 1, 16, false, {1, 0, 0, 0}, 16, map16, 1}),
       ImageKind::Tga,
       2,
       1,
       {0xFF00FF00, 0x00FF0000}},
      {"colour-mapped 16-bit entries without attribute bits",
       TgaFile({2, 1, 1, 8, false, {0, 1}, 16, map16}),
       ImageKind::Tga,
       2,
       1,
       {0xFFFF0000, 0xFF00FF00}},
      {"grey",
       TgaFile({3, 1, 3, 8, false, {0, 0x80, 0xFF}}),
       ImageKind::Tga,
       3,
       1,
       {0xFF000000, 0xFF808080, 0xFFFFFFFF}},
      {"grey run-length",
       TgaFile({3, 1, 11, 8, false, {7, 7, 0x80}}),
       ImageKind::Tga,
       3,
       1,
       {0xFF070707, 0xFF070707, 0xFF808080}},
  });
}

// A map whose first entry is index first holds the entries first .. first + length - 1: index i takes the
// entry stored i - first into the map, its colour and its alpha alike. An index the map does not hold takes
// the map's first entry.
TEST(TgaDecoder, MapsStartingPastEntryZero) {
  const std::vector<uint8_t> map = {10, 20, 30, 40, 50, 60, 70, 80, 90};  // entries 2, 3 and 4: B, G, R
  const uint32_t entry2 = 0xFF1E140A, entry3 = 0xFF3C3228, entry4 = 0xFF5A5046;
  // Entries 1 and 2, X1R5G5B5: red with the top bit clear, green with it set.
  const std::vector<uint8_t> map16 = {0x00, 0x7C, 0xE0, 0x83};
  const uint32_t clearRed = 0x00FF0000, green = 0xFF00FF00;
  const std::vector<uint8_t> map32 = {10, 20, 30, 0x11, 40, 50, 60, 0x22};  // entries 300 and 301: B, G, R, A
  ExpectDecodes({
      {"24-bit entries from index 2",
       TgaFile({3, 2, 1, 8, false, {4, 2, 3, 3, 2, 4}, 24, map, 0, false, 2}),
       ImageKind::Tga,
       3,
       2,
       {entry4, entry2, entry3, entry3, entry2, entry4}},
      // The footer of the format's second version: two offsets, the signature and a full stop.
      {"24-bit entries from index 2, then a footer",
       Concat({TgaFile({3, 1, 1, 8, false, {4, 2, 3}, 24, map, 0, false, 2}), std::vector<uint8_t>(8, 0),
               HeaderAndZeros("TRUEVISION-XFILE.", 1)}),
       ImageKind::Tga,
       3,
       1,
       {entry4, entry2, entry3}},
      {"24-bit entries from index 2, run-length",
       TgaFile({4, 1, 9, 8, false, {3, 3, 3, 4}, 24, map, 0, false, 2}),
       ImageKind::Tga,
       4,
       1,
       {entry3, entry3, entry3, entry4}},
      {"16-bit entries with an attribute bit from index 1",
       TgaFile({4, 1, 1, 8, false, {1, 2, 2, 1}, 16, map16, 1, false, 1}),
       ImageKind::Tga,
       4,
       1,
       {clearRed, green, green, clearRed}},
      {"16-bit entries with an attribute bit from index 1, run-length, right to left",
       TgaFile({4, 1, 9, 8, false, {2, 2, 2, 1}, 16, map16, 1, true, 1}),
       ImageKind::Tga,
       4,
       1,
       {green, green, green, clearRed}},
      {"16-bit indexes into 32-bit entries from index 300",
       TgaFile({2, 1, 1, 16, true, {0x2D, 0x01, 0x2C, 0x01}, 32, map32, 8, false, 300}),
       ImageKind::Tga,
       2,
       1,
       {0x223C3228, 0x111E140A}},
      {"indexes below and past the map",
       TgaFile({3, 1, 1, 8, false, {1, 5, 3}, 24, map, 0, false, 2}),
       ImageKind::Tga,
       3,
       1,
       {entry2, entry2, entry3}},
      {"indexes below and past a map of 16-bit entries",
       TgaFile({3, 1, 1, 8, false, {0, 2, 3}, 16, map16, 1, false, 1}),
       ImageKind::Tga,
       3,
       1,
       {clearRed, green, clearRed}},
  });
}

TEST(PnmHdrPfmDecoders, SamplesScaleToEightBits) {
  std::vector<std::array<uint8_t, 4>> hdr = {{128, 64, 0, 129}, {255, 255, 255, 137}, {10, 20, 30, 0}};
  std::vector<std::array<uint8_t, 4>> wide;
  for (int i = 0; i < 12; ++i) wide.push_back({static_cast<uint8_t>(i < 6 ? 128 : 2 * i), 0, 64, 129});
  std::vector<uint32_t> wideExpected;
  for (int i = 0; i < 12; ++i)
    wideExpected.push_back(0xFF000080u | static_cast<uint32_t>(i < 6 ? 255 : (2 * i * 255 + 64) / 128) << 16);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ExpectDecodes({
      {"PPM", test::PnmFile(2, 1, 3, 255, {255, 0, 0, 1, 2, 3}), ImageKind::Pnm, 2, 1, {0xFFFF0000, 0xFF010203}},
      {"PGM", test::PnmFile(2, 1, 1, 255, {0x80, 0}), ImageKind::Pnm, 2, 1, {0xFF808080, 0xFF000000}},
      // Samples count up to the header's largest value.
      {"PGM of 4 bits", test::PnmFile(2, 1, 1, 15, {15, 7}), ImageKind::Pnm, 2, 1, {0xFFFFFFFF, 0xFF777777}},
      {"PPM of 16 bits", test::PnmFile(1, 1, 3, 65535, {0xFFFF, 0x8000, 0x0101}), ImageKind::Pnm, 1, 1, {0xFFFF8001}},
      {"PGM of 10 bits", test::PnmFile(1, 1, 1, 1023, {512}), ImageKind::Pnm, 1, 1, {0xFF808080}},
      // R, G, B times 2 ^ (E - 136), clamped to 0..1.
      {"HDR", test::HdrFile(3, 1, hdr, false), ImageKind::Hdr, 3, 1, {0xFFFF8000, 0xFFFFFFFF, 0xFF000000}},
      {"HDR run-length", test::HdrFile(12, 1, wide, true), ImageKind::Hdr, 12, 1, wideExpected},
      {"PFM colour",
       test::PfmFile(2, 2, 3, {1, 0, 0, 0.5f, 0.25f, 2, -1, nan, 0.0039f, 0, 1, 0}),
       ImageKind::Pfm,
       2,
       2,
       {0xFFFF0000, 0xFF8040FF, 0xFF000001, 0xFF00FF00}},
      {"PFM grey big-endian", test::PfmFile(1, 2, 1, {0.2f, 1}, false), ImageKind::Pfm, 1, 2, {0xFF333333, 0xFFFFFFFF}},
  });
}

TEST(DxtBlocks, ColoursAndAlphasFollowTheBlockRules) {
  // Red and blue: the two between are 1/3 and 2/3 of the way, each difference times 85 or 170 in 256ths.
  const std::vector<uint32_t> fourColours = Rows({0xFFFF0000, 0xFF0000FF, 0xFFAA0054, 0xFF5500A9});
  struct BlockCase {
    const char* name;
    DdsLayout layout;
    std::vector<uint8_t> block;
    std::vector<uint32_t> expected;
  };
  std::vector<uint8_t> nibbles;  // DXT3 alphas 0, 1, .. 15 (times 17)
  for (int i = 0; i < 8; ++i) nibbles.push_back(static_cast<uint8_t>(2 * i | (2 * i + 1) << 4));
  std::vector<uint32_t> dxt3;
  for (uint32_t i = 0; i < 16; ++i) dxt3.push_back((i * 17) << 24 | (fourColours[i] & 0xFFFFFF));
  const uint32_t eightAlphas[8] = {255, 0, 219, 183, 146, 110, 73, 37},
                 sixAlphas[8] = {0, 255, 50, 101, 152, 203, 0, 255};
  std::vector<uint32_t> dxt5Eight, dxt5Six;
  for (int i = 0; i < 16; ++i) {
    dxt5Eight.push_back(eightAlphas[kEveryAlpha[i]] << 24 | (fourColours[i] & 0xFFFFFF));
    dxt5Six.push_back(sixAlphas[kEveryAlpha[i]] << 24 | (fourColours[i] & 0xFFFFFF));
  }
  const BlockCase cases[] = {
      {"DXT1 four colours", DdsLayout::Dxt1, test::DxtColourBlock(0xF800, 0x001F, kEveryIndex), fourColours},
      // The first colour not above the second: halfway, and transparent black.
      {"DXT1 three colours", DdsLayout::Dxt1, test::DxtColourBlock(0x001F, 0xF800, kEveryIndex),
       Rows({0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00000000})},
      // The other layouts always have four colours.
      {"DXT3", DdsLayout::Dxt3, Concat({nibbles, test::DxtColourBlock(0xF800, 0x001F, kEveryIndex)}), dxt3},
      {"DXT5 eight alphas", DdsLayout::Dxt5,
       Concat({test::Dxt5AlphaBlock(255, 0, kEveryAlpha), test::DxtColourBlock(0xF800, 0x001F, kEveryIndex)}),
       dxt5Eight},
      {"DXT5 six alphas", DdsLayout::Dxt5,
       Concat({test::Dxt5AlphaBlock(0, 255, kEveryAlpha), test::DxtColourBlock(0xF800, 0x001F, kEveryIndex)}), dxt5Six},
  };
  for (const BlockCase& c : cases) {
    uint32_t pixels[16];
    DXT_DecodeBlock(c.block.data(), c.layout, pixels);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 16), c.expected) << c.name;
  }
}

TEST(DdsDecoder, BlockAndMaskLayoutsLevelsFacesAndSlices) {
  const std::vector<uint8_t> redBlue = test::DxtColourBlock(0xF800, 0x001F, kEveryIndex);
  // Premultiplied: alpha 0, 5 (85) and 15 (255) over colours 0x52, 0 and 0x52 in red.
  const std::vector<uint8_t> premultiplied =
      Concat({{0xF0, 0x05, 0, 0, 0, 0, 0, 0}, test::DxtColourBlock(0x5000, 0x5000, {})});
  std::vector<uint32_t> premultipliedExpected(16, 0);
  premultipliedExpected[0] = 0x00000000;  // alpha 0
  premultipliedExpected[1] = 0xFF520000;
  premultipliedExpected[2] = 0x55F60000;  // 0x52 * 255 / 85
  std::vector<uint8_t> fiveByThree = Concat({redBlue, test::DxtColourBlock(0x07E0, 0x07E0, {})});
  const std::vector<uint32_t> fiveByThreeExpected = {0xFFFF0000, 0xFF0000FF, 0xFFAA0054, 0xFF5500A9, 0xFF00FF00,
                                                     0xFFFF0000, 0xFF0000FF, 0xFFAA0054, 0xFF5500A9, 0xFF00FF00,
                                                     0xFFFF0000, 0xFF0000FF, 0xFFAA0054, 0xFF5500A9, 0xFF00FF00};
  auto masks = [](uint32_t flags, uint32_t bits, std::array<uint32_t, 4> m, std::vector<uint8_t> data) {
    return DdsFile({2, 1, flags, 0, bits, m, 1, 0, 0, std::move(data)});
  };
  auto numbered = [](uint32_t number, std::vector<uint8_t> data) {
    return DdsFile({2, 1, 0x4, number, 0, {}, 1, 0, 0, std::move(data)});
  };
  ExpectDecodes({
      {"DXT1", DdsFile({4, 4, 0x4, FourCC("DXT1"), 0, {}, 1, 0, 0, redBlue}), ImageKind::Dds, 4, 4,
       Rows({0xFFFF0000, 0xFF0000FF, 0xFFAA0054, 0xFF5500A9})},
      {"DXT1 of 5 x 3", DdsFile({5, 3, 0x4, FourCC("DXT1"), 0, {}, 1, 0, 0, fiveByThree}), ImageKind::Dds, 5, 3,
       fiveByThreeExpected},
      {"DXT2", DdsFile({4, 4, 0x4, FourCC("DXT2"), 0, {}, 1, 0, 0, premultiplied}), ImageKind::Dds, 4, 4,
       premultipliedExpected},
      {"A8R8G8B8",
       masks(0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4, 5, 6, 7, 8}),
       ImageKind::Dds,
       2,
       1,
       {0x04030201, 0x08070605}},
      {"X8R8G8B8",
       masks(0x40, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4, 5, 6, 7, 8}),
       ImageKind::Dds,
       2,
       1,
       {0xFF030201, 0xFF070605}},
      {"A8B8G8R8",
       masks(0x41, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {1, 2, 3, 4, 5, 6, 7, 8}),
       ImageKind::Dds,
       2,
       1,
       {0x04010203, 0x08050607}},
      {"R8G8B8",
       masks(0x40, 24, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4, 5, 6}),
       ImageKind::Dds,
       2,
       1,
       {0xFF030201, 0xFF060504}},
      // Fewer bits scale to the nearest 8-bit value: red 3 of 31 is 25.
      {"R5G6B5",
       masks(0x40, 16, {0xF800, 0x7E0, 0x1F, 0}, {0x1F, 0x18, 0xE0, 0x07}),
       ImageKind::Dds,
       2,
       1,
       {0xFF1900FF, 0xFF00FF00}},
      {"A1R5G5B5",
       masks(0x41, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, {0x00, 0xFC, 0x1F, 0x00}),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF0000, 0x000000FF}},
      {"A8 alone", masks(0x2, 8, {0, 0, 0, 0xFF}, {0x40, 0xC0}), ImageKind::Dds, 2, 1, {0x40000000, 0xC0000000}},
      {"L8", masks(0x20000, 8, {0xFF, 0, 0, 0}, {0x80, 0x01}), ImageKind::Dds, 2, 1, {0xFF808080, 0xFF010101}},
      {"A8L8",
       masks(0x20001, 16, {0xFF, 0, 0, 0xFF00}, {0x80, 0x40, 0x01, 0xFF}),
       ImageKind::Dds,
       2,
       1,
       {0x40808080, 0xFF010101}},
      {"A4R4G4B4 by number", numbered(26, {0x21, 0x84, 0x00, 0xF0}), ImageKind::Dds, 2, 1, {0x88442211, 0xFF000000}},
      {"A2R10G10B10 by number",
       numbered(35, {0xFF, 0x03, 0x00, 0xC0, 0x00, 0x00, 0xF0, 0x3F}),
       ImageKind::Dds,
       2,
       1,
       {0xFF0000FF, 0x00FF0000}},
      {"L16 by number", numbered(81, {0xFF, 0xFF, 0x00, 0x80}), ImageKind::Dds, 2, 1, {0xFFFFFFFF, 0xFF808080}},
      // 16-bit unsigned channels round to the nearest 8-bit value; a channel the layout lacks is 1.
      {"G16R16 by number",
       numbered(34, Halves({0xFFFF, 0x8000, 0x0000, 0x0101})),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF80FF, 0xFF0001FF}},
      {"G16R16 by masks",
       masks(0x40, 32, {0xFFFF, 0xFFFF0000, 0, 0}, Halves({0xFFFF, 0x8000, 0x0000, 0x0101})),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF80FF, 0xFF0001FF}},
      {"A16B16G16R16 by number",
       numbered(36, Halves({0xFFFF, 0x0000, 0x8000, 0x4000, 0, 0, 0, 0})),
       ImageKind::Dds,
       2,
       1,
       {0x40FF0080, 0x00000000}},
      // Signed channels: U in red, V in green, luminance or W in blue, Q in alpha; 127 of 127 is 1, what is
      // below 0 (the most negative value too) is 0.
      {"V8U8 by number", numbered(60, {0x7F, 0x80, 0x40, 0x01}), ImageKind::Dds, 2, 1, {0xFFFF00FF, 0xFF8102FF}},
      {"V8U8 by masks",
       masks(0x80000, 16, {0xFF, 0xFF00, 0, 0}, {0x7F, 0x80, 0x40, 0x01}),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF00FF, 0xFF8102FF}},
      // U 15 of 15, V -16, luminance 32 of 63.
      {"L6V5U5 by number", numbered(61, Halves({0x820F, 0})), ImageKind::Dds, 2, 1, {0xFFFF0082, 0xFF000000}},
      {"L6V5U5 by masks",
       masks(0x40000, 16, {0x1F, 0x3E0, 0xFC00, 0}, Halves({0x820F, 0})),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF0082, 0xFF000000}},
      {"X8L8V8U8 by number",
       numbered(62, {0x7F, 0x40, 0x80, 0x12, 0xFF, 0, 0, 0}),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF8180, 0xFF000000}},
      {"Q8W8V8U8 by number",
       numbered(63, {0x7F, 0, 0x81, 0x7F, 0, 0x7F, 0x7F, 0}),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF0000, 0x0000FFFF}},
      {"V16U16 by number",
       numbered(64, Halves({0x7FFF, 0x8000, 0x4000, 0xFFFF})),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF00FF, 0xFF8000FF}},
      // U 511 of 511, V -512, alpha 3 of 3; then W 256 of 511 and alpha 1 of 3.
      {"A2W10V10U10 by number",
       numbered(67, {0xFF, 0x01, 0x08, 0xC0, 0x00, 0x00, 0x00, 0x50}),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF0000, 0x55000080}},
      {"Q16W16V16U16 by number",
       numbered(110, Halves({0x7FFF, 0x0000, 0x4000, 0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF})),
       ImageKind::Dds,
       2,
       1,
       {0xFFFF0080, 0x00000000}},
      // Blue is sqrt(1 - U^2 - V^2): 1 for U = V = 0; 0.864 for U = 64 / 127.
      {"CxV8U8 by number", numbered(117, {0, 0, 0x40, 0}), ImageKind::Dds, 2, 1, {0xFF0000FF, 0xFF8100DC}},
      // Y 81 and 235 with U 90, V 240: video red, then a light red.
      {"YUY2", numbered(FourCC("YUY2"), {81, 90, 235, 240}), ImageKind::Dds, 2, 1, {0xFFFF0000, 0xFFFFB3B2}},
      {"UYVY", numbered(FourCC("UYVY"), {90, 81, 240, 235}), ImageKind::Dds, 2, 1, {0xFFFF0000, 0xFFFFB3B2}},
      // Video black and white; an odd width's last pair gives one pixel.
      {"YUY2 of 3 x 1",
       DdsFile({3, 1, 0x4, FourCC("YUY2"), 0, {}, 1, 0, 0, {16, 128, 235, 128, 235, 128, 16, 128}}),
       ImageKind::Dds,
       3,
       1,
       {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"R8G8_B8G8", numbered(FourCC("RGBG"), {0x10, 0x20, 0x30, 0x40}), ImageKind::Dds, 2, 1, {0xFF102030, 0xFF104030}},
      {"G8R8_G8B8", numbered(FourCC("GRGB"), {0x20, 0x10, 0x40, 0x30}), ImageKind::Dds, 2, 1, {0xFF102030, 0xFF104030}},
      // Float channels clamp to 0..1 and round to 8 bits (not-a-number is 0); a channel the layout lacks is 1.
      {"R16F", numbered(111, Halves({0x3800, 0x4000})), ImageKind::Dds, 2, 1, {0xFF80FFFF, 0xFFFFFFFF}},
      {"G16R16F",
       numbered(112, Halves({0x3400, 0xBC00, 0x0000, 0x3C00})),
       ImageKind::Dds,
       2,
       1,
       {0xFF4000FF, 0xFF00FFFF}},
      // 1, 0.5, 0, 0.25; the smallest number below 2^-14, not-a-number, infinity, 0.5.
      {"A16B16G16R16F",
       numbered(113, Halves({0x3C00, 0x3800, 0x0000, 0x3400, 0x0001, 0x7E00, 0x7C00, 0x3800})),
       ImageKind::Dds,
       2,
       1,
       {0x40FF8000, 0x800000FF}},
      {"R32F", numbered(114, Floats({0.2f, 1.5f})), ImageKind::Dds, 2, 1, {0xFF33FFFF, 0xFFFFFFFF}},
      {"G32R32F", numbered(115, Floats({0.2f, 0.4f, 1, 0})), ImageKind::Dds, 2, 1, {0xFF3366FF, 0xFFFF00FF}},
      {"A32B32G32R32F",
       numbered(116, Floats({1, 0, 0.2f, 0.4f, 0, 1, 0, 1})),
       ImageKind::Dds,
       2,
       1,
       {0x66FF0033, 0xFF00FF00}},
      // The palette's entries R, G, B, A come before the indexes.
      {"P8",
       DdsFile({2, 1, 0x20, 0, 8, {}, 1, 0, 0, Concat({DdsPalette({{10, 20, 30, 40}, {}, {1, 2, 3, 255}}), {2, 0}})}),
       ImageKind::Dds,
       2,
       1,
       {0xFF010203, 0x280A141E}},
  });

  // Levels: each found in turn; a cube map's first face and a volume's first slice.
  std::vector<uint8_t> chain =
      Concat({redBlue, test::DxtColourBlock(0x07E0, 0x07E0, {}), test::DxtColourBlock(0, 0, {})});
  std::vector<uint8_t> file = DdsFile({4, 4, 0x4, FourCC("DXT1"), 0, {}, 3, 0, 0, chain});
  DdsImage dds;
  ASSERT_TRUE(DDS_Read(file.data(), static_cast<uint32_t>(file.size()), &dds));
  EXPECT_EQ(dds.levels, 3);
  int32_t w = 0, h = 0;
  uint32_t* level = DDS_DecodeLevel(dds, 1, &w, &h);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(level, level + w * h), std::vector<uint32_t>(4, 0xFF00FF00));
  MemoryManager_Free(level);
  level = DDS_DecodeLevel(dds, 2, &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(level[0], 0xFF000000u);
  MemoryManager_Free(level);
  EXPECT_EQ(DDS_DecodeLevel(dds, 3, &w, &h), nullptr);

  std::vector<uint8_t> faces;
  for (uint8_t face = 1; face <= 6; ++face) faces.insert(faces.end(), {face, face, face, face});
  Decoded cube = Decode(DdsFile({1, 1, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1, 0xFE00, 0, faces}));
  ASSERT_TRUE(cube.ok);
  EXPECT_EQ(cube.pixels, std::vector<uint32_t>{0x01010101});
  Decoded volume = Decode(
      DdsFile({1, 1, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1, 0x200000, 2, {7, 7, 7, 7, 9, 9, 9, 9}}));
  ASSERT_TRUE(volume.ok);
  EXPECT_EQ(volume.pixels, std::vector<uint32_t>{0x07070707});
}

// A header whose layout the reader does not take names it; a damaged file of a layout it takes does not.
TEST(DdsDecoder, LayoutsNotReadAreNamed) {
  struct NameCase {
    const char* name;
    std::vector<uint8_t> file;
    std::string unsupported;
  };
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  std::vector<uint8_t> cut = DdsFile({2, 1, 0x4, 36, 0, {}, 1, 0, 0, Halves({1, 2, 3, 4, 5, 6, 7, 8})});
  cut.pop_back();
  const NameCase cases[] = {
      {"DX10 header", DdsFile({1, 1, 0x4, FourCC("DX10"), 0, {}, 1, 0, 0, four}), "\"DX10\""},
      {"two-channel blocks", DdsFile({4, 4, 0x4, FourCC("ATI2"), 0, {}, 1, 0, 0, std::vector<uint8_t>(16)}),
       "\"ATI2\""},
      {"D16 by number", DdsFile({2, 1, 0x4, 80, 0, {}, 1, 0, 0, four}), "80"},
      {"P8 by number", DdsFile({4, 1, 0x4, 41, 0, {}, 1, 0, 0, four}), "41"},
      {"YUV masks", DdsFile({2, 1, 0x200, 0, 16, {0xFF, 0xFF00, 0, 0}, 1, 0, 0, four}),
       "with pixel-format flags 0x00000200"},
      {"bump-map masks of no known layout", DdsFile({2, 1, 0x80000, 0, 16, {0xF, 0xF0, 0, 0}, 1, 0, 0, four}),
       "with pixel-format flags 0x00080000"},
      {"cut A16B16G16R16", cut, ""},
      {"gap in a mask", DdsFile({1, 1, 0x40, 0, 16, {0xF00F, 0xF0, 0xF00, 0}, 1, 0, 0, {1, 2}}), ""},
  };
  for (const NameCase& c : cases) {
    DdsImage dds;
    EXPECT_FALSE(DDS_Read(c.file.data(), static_cast<uint32_t>(c.file.size()), &dds)) << c.name;
    EXPECT_EQ(std::string(dds.unsupported), c.unsupported) << c.name;
    EXPECT_FALSE(Decode(c.file).ok) << c.name;
  }
}

TEST(TextureFormatDecoders, CutDamagedAndOversizedFilesAreRefused) {
  const std::vector<uint8_t> block = test::DxtColourBlock(0xF800, 0x001F, kEveryIndex);
  std::vector<uint8_t> rgba(4 * 4 * 4, 0x40);
  std::vector<std::array<uint8_t, 4>> hdr(16, {10, 20, 30, 128});
  struct Kind {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Kind kinds[] = {
      {"BMP", BmpFile(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}})},
      {"BMP with masks", BmpFileWithMasks(2, 2, 32, {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
                                          {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
      {"TGA", TgaFile({2, 2, 2, 24, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})},
      {"TGA run-length", TgaFile({4, 2, 10, 32, false, rgba, 24, {}, 8})},
      {"TGA colour-mapped", TgaFile({3, 1, 1, 8, false, {2, 0, 1}, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9}})},
      {"DDS DXT1", DdsFile({8, 4, 0x4, FourCC("DXT1"), 0, {}, 1, 0, 0, Concat({block, block})})},
      {"DDS DXT1 with levels", DdsFile({4, 4, 0x4, FourCC("DXT1"), 0, {}, 3, 0, 0, Concat({block, block, block})})},
      {"DDS masks", DdsFile({4, 4, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1, 0, 0, rgba})},
      {"PPM", test::PnmFile(2, 2, 3, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"PGM of 16 bits", test::PnmFile(2, 1, 1, 65535, {1, 2})},
      {"HDR", test::HdrFile(4, 4, hdr, false)},
      {"HDR run-length", test::HdrFile(16, 1, hdr, true)},
      {"PFM", test::PfmFile(2, 1, 3, {1, 0, 0, 0, 1, 0})},
      {"BMP with masks in a 56-byte header",
       BmpFileWithMasks(1, 2, 32, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false, 56)},
      {"BMP RLE8", BmpFileRunLength(4, 2, 8, {4, 1, 0, 0, 0, 3, 1, 0, 2, 0, 0, 1}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})},
      {"TGA 16-bit run-length with an attribute bit",
       TgaFile({3, 1, 10, 16, false, {0x00, 0xFC, 0x00, 0xFC, 0xE0, 0x03}, 24, {}, 1, true})},
      {"DDS A16B16G16R16F", DdsFile({1, 1, 0x4, 113, 0, {}, 1, 0, 0, Halves({0x3C00, 0x3800, 0, 0x3C00})})},
      {"DDS R32F with levels", DdsFile({2, 2, 0x4, 114, 0, {}, 2, 0, 0, Floats({0.5f, 1, 0, 0.25f, 0.75f})})},
      {"DDS P8 with levels",
       DdsFile({2, 2, 0x20, 0, 8, {}, 2, 0, 0, Concat({DdsPalette({{1, 2, 3, 4}}), {0, 1, 2, 3, 0}})})},
      {"packed DIB", test::PackedDib(BmpFile(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}))},
      {"BMP core 8-bit", test::BmpFileCore(3, 2, 8, {{2, 0, 1}, {1, 1, 0}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})},
      {"packed DIB core 1-bit", test::PackedDib(test::BmpFileCore(3, 2, 1, {{0xA0}, {0x40}}, {{1, 2, 3}, {4, 5, 6}}))},
      {"TGA colour-mapped 16-bit run-length with an attribute bit",
       TgaFile({4, 1, 9, 8, false, {1, 1, 1, 0}, 16, {0x00, 0x7C, 0xE0, 0x83}, 1})},
      {"DDS A16B16G16R16 with levels",
       DdsFile({2, 1, 0x4, 36, 0, {}, 2, 0, 0, Halves({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})})},
      {"BMP after a gap", WithGap(BmpFile(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}), 5)},
      {"BMP core 24-bit after a gap",
       WithGap(test::BmpFileCore(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}}), 7)},
      {"TGA colour-mapped from index 2 run-length",
       TgaFile({4, 1, 9, 8, false, {3, 3, 3, 4}, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, false, 2})},
      {"TGA colour-mapped 16-bit entries from index 1 with an attribute bit",
       TgaFile({3, 1, 1, 8, false, {1, 2, 1}, 16, {0x00, 0x7C, 0xE0, 0x83}, 1, false, 1})},
      {"DDS YUY2 with levels", DdsFile({3, 2, 0x4, FourCC("YUY2"), 0, {}, 2, 0, 0, std::vector<uint8_t>(20, 0x80)})},
  };
  for (const Kind& k : kinds) {
    ASSERT_TRUE(Decode(k.file).ok) << k.name;
    for (size_t length = 0; length < k.file.size(); ++length)
      EXPECT_FALSE(Decode(k.file, length).ok) << k.name << " cut to " << length << " bytes";
  }

  // Sizes past what the decoders take, or far past what the data could hold.
  const std::vector<uint8_t>& bmp = kinds[0].file;
  const std::vector<uint8_t>& tgaRunLength = kinds[3].file;
  const std::vector<uint8_t>& dds = kinds[5].file;
  const Kind oversized[] = {
      {"BMP 60000 wide", SetU32(bmp, 18, 60000)},
      {"BMP 16384 x 16384", SetU32(SetU32(bmp, 18, 16384), 22, 16384)},
      // The most negative size has no positive counterpart.
      {"BMP -2^31 wide", SetU32(bmp, 18, 0x80000000)},
      {"BMP -2^31 high", SetU32(bmp, 22, 0x80000000)},
      {"TGA run-length 65535 x 65535", SetU16(SetU16(tgaRunLength, 12, 65535), 14, 65535)},
      {"TGA run-length 8000 x 8000", SetU16(SetU16(tgaRunLength, 12, 8000), 14, 8000)},
      {"DDS 16385 wide", SetU32(dds, 16, 16385)},
      {"DDS 0 high", SetU32(dds, 12, 0)},
      {"DDS 8192 x 8192", SetU32(SetU32(dds, 16, 8192), 12, 8192)},
      {"PPM 100000 wide", test::PnmFile(100000, 1, 3, 255, {1, 2, 3})},
      {"PFM 0 wide", test::PfmFile(0, 1, 3, {})},
      {"PFM 20000 high", HeaderAndZeros("Pf\n1 20000\n-1.0\n", 16)},
      {"HDR 4 x 4000", HeaderAndZeros("#?RADIANCE\n\n-Y 4000 +X 4\n", 64)},
      {"HDR 16384 x 16384", HeaderAndZeros("#?RADIANCE\n\n-Y 16384 +X 16384\n", 4096)},
  };
  for (const Kind& k : oversized) EXPECT_FALSE(Decode(k.file).ok) << k.name;

  // Layouts the DDS reader does not take: another header size, an unknown code, a depth of 12 bits, masks
  // with a gap or beyond the pixel.
  const Kind damaged[] = {
      {"DDS header of 100 bytes", SetU32(dds, 4, 100)},
      {"DDS DXT9", SetU32(dds, 84, FourCC("DXT9"))},
      {"DDS 12 bits", DdsFile({1, 1, 0x40, 0, 12, {0xF00, 0xF0, 0xF, 0}, 1, 0, 0, {1, 2}})},
      {"DDS gap in a mask", DdsFile({1, 1, 0x40, 0, 16, {0xF00F, 0xF0, 0xF00, 0}, 1, 0, 0, {1, 2}})},
      {"DDS mask past the pixel", DdsFile({1, 1, 0x40, 0, 16, {0xF0000, 0xF0, 0xF, 0}, 1, 0, 0, {1, 2}})},
      {"PFM scale 0",
       [] {
         std::vector<uint8_t> f = test::PfmFile(1, 1, 1, {0.5f});
         f[8] = '0';  // "-1.0" becomes "-0.0"
         return f;
       }()},
      {"PPM largest value 0", test::PnmFile(1, 1, 3, 0, {0, 0, 0})},
      // Run-length rows always go bottom first.
      {"BMP RLE8 top-down", SetU32(kinds[14].file, 22, static_cast<uint32_t>(-2))},
  };
  for (const Kind& k : damaged) EXPECT_FALSE(Decode(k.file).ok) << k.name;
}

}  // namespace
