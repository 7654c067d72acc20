// Image files made in memory for the decoder and texture tests: PNG of every colour type and bit depth,
// JPEG, GIF and BMP; and PNG files read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

using Rgb = std::array<uint8_t, 3>;

struct PngImage {
  int width = 1, height = 1;
  int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bitDepth = 8;    // 1, 2, 4, 8 or 16 as the colour type allows
  bool interlaced = false;
  std::vector<uint16_t> samples;  // width x height x channels, rows top to bottom
  std::vector<Rgb> palette;       // colour type 3
  std::vector<uint8_t> alphas;    // tRNS of a palette image (none: no chunk)
};
std::vector<uint8_t> PngFile(const PngImage& image);

// components 1 (grey) or 3 (R, G, B), samples rows top to bottom. With tables, the quantisation and Huffman
// tables go there as a stream of their own and the image's stream leaves them out.
std::vector<uint8_t> JpegFile(int width, int height, int components, const std::vector<uint8_t>& samples,
                              int quality = 100, std::vector<uint8_t>* tables = nullptr);

struct GifImage {
  int screenWidth = 1, screenHeight = 1;
  std::vector<Rgb> globalMap;  // none: no global map; a size that is a power of two
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<Rgb> localMap;
  bool interlaced = false;
  int transparent = -1;         // a graphics-control extension marking this index
  std::vector<uint8_t> raster;  // width x height indexes, rows top to bottom
};
std::vector<uint8_t> GifFile(const GifImage& image);

// A BMP file: rows top to bottom of (width x bits + 7) / 8 bytes each, stored bottom-up (top-down with
// topDown) and padded to 4 bytes; palette entries B, G, R for 8 bits and fewer.
std::vector<uint8_t> BmpFile(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<Rgb>& palette = {}, bool topDown = false);

// A PNG file's pixels, rows top to bottom, as 32-bit words of four bytes in the order of format, one of
// libpng's simplified formats of four channels (PNG_FORMAT_RGBA, PNG_FORMAT_BGRA ...); false when the file
// cannot be read.
bool ReadPngFile(const std::string& path, uint32_t format, int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace test
