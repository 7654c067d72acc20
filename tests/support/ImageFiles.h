// Image files made in memory for the decoder and texture tests: PNG of every colour type and bit depth,
// JPEG, GIF, BMP, TGA, DDS, PPM and PGM, HDR and PFM; and PNG files read back.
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

// How libjpeg codes a JPEG file: baseline Huffman by default.
struct JpegCoding {
  bool progressive = false;  // libjpeg's own progression, whose first scan holds the DC coefficients only
  // A progression of these scans instead, each {component (-1: all of them), first and last coefficient,
  // bit sent before (0: none) and bit sent from}.
  std::vector<std::array<int, 5>> scans;
  bool arithmetic = false;
  bool halvedChroma = false;  // colour: libjpeg's default chroma, halved both ways (else full size)
  bool ycck = false;          // 4 components stored as YCCK (else as CMYK)
};
// components 1 (grey), 3 (R, G, B) or 4 (C, M, Y, K, stored as given, with the Adobe marker libjpeg writes for
// them), any other count as planes of no colour space; samples rows top to bottom. With tables, the
// quantisation and Huffman tables go there as a stream of their own and the image's stream leaves them out.
std::vector<uint8_t> JpegFile(int width, int height, int components, const std::vector<uint8_t>& samples,
                              int quality = 100, std::vector<uint8_t>* tables = nullptr, const JpegCoding& coding = {});

struct GifImage {
  int screenWidth = 1, screenHeight = 1;
  std::vector<Rgb> globalMap;  // none: no global map; a size that is a power of two
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<Rgb> localMap;
  bool interlaced = false;
  int transparent = -1;         // a graphics-control extension marking this index
  std::vector<uint8_t> raster;  // width x height indexes, rows top to bottom
  size_t commentBytes = 0;      // a comment extension of this many bytes before the image
  // An animation of this many frames more, each the first one again a width further right, as image tools
  // write them: a looping application extension first, a graphics-control extension (delay, disposal)
  // before each frame.
  int laterFrames = 0;
};
std::vector<uint8_t> GifFile(const GifImage& image);
// A GIF of one image whose every pixel is index, its LZW codes written as image tools never write them: the
// code table filled once by ever longer runs of the index and then left full, each later 12-bit code the
// longest run (4,091 pixels with a map of up to 4 colours), so that a 65535 x 65535 image takes 1.6 MB. The
// screen, global map, place, size and interlacing are image's; nothing else of it is used. With a count of
// pixels, the codes end (with the end code) after that many, the rest of the image missing.
std::vector<uint8_t> GifFileOfLongRuns(const GifImage& image, uint8_t index, int64_t pixels = -1);

// A BMP file: rows top to bottom of (width x bits + 7) / 8 bytes each, stored bottom-up (top-down with
// topDown) and padded to 4 bytes; palette entries B, G, R for 8 bits and fewer.
std::vector<uint8_t> BmpFile(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<Rgb>& palette = {}, bool topDown = false);
// The same with the 12-byte core header (16-bit sizes, rows bottom-up) and palette entries of three bytes.
std::vector<uint8_t> BmpFileCore(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                                 const std::vector<Rgb>& palette = {});
// The same with a version 4 header (108 bytes) whose bit-field masks (red, green, blue, alpha) lay out 16- or
// 32-bit pixels, or with the 56-byte header that ends after the four masks.
std::vector<uint8_t> BmpFileWithMasks(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                                      const std::array<uint32_t, 4>& masks, bool topDown = false,
                                      uint32_t headerBytes = 108);
// A run-length BMP (bits 8: RLE8, 4: RLE4) of the codes given, rows bottom first as the file stores them.
std::vector<uint8_t> BmpFileRunLength(int width, int height, int bits, const std::vector<uint8_t>& codes,
                                      const std::vector<Rgb>& palette);
// A BMP file's packed DIB: the same without its 14-byte file header.
std::vector<uint8_t> PackedDib(const std::vector<uint8_t>& bmpFile);

struct TgaImage {
  int width = 1, height = 1;
  int imageType = 2;  // 1 colour-mapped, 2 true-colour, 3 grey; 9, 10, 11 the same run-length encoded
  int pixelBits = 24;
  bool topDown = false;
  // width x height pixels top row first, each pixelBits / 8 bytes as the file stores them (B, G, R, A;
  // an index; a grey level).
  std::vector<uint8_t> pixels;
  int entryBits = 24;              // colour-mapped: bits of a map entry
  std::vector<uint8_t> colourMap;  // its entries as stored (B, G, R for 24 bits)
  int alphaBits = 0;               // the descriptor's attribute bits
  bool rightToLeft = false;        // each row stored right to left
  int firstEntry = 0;              // colour-mapped: the index of the map's first entry
};
// Run-length types take runs of equal pixels (up to 128) as run packets and the rest as raw packets.
std::vector<uint8_t> TgaFile(const TgaImage& image);

struct DdsFileImage {
  int width = 1, height = 1;
  uint32_t pixelFormatFlags = 0x4;  // 0x4 four-letter code; 0x40 RGB, 0x20000 luminance, 0x2 alpha, 0x1 alpha too
  uint32_t fourCC = 0;              // "DXT1" .. as a little-endian word, or a device format number
  uint32_t bitCount = 0;
  std::array<uint32_t, 4> masks = {};  // red, green, blue, alpha
  int levels = 1;                      // written as the mipmap count (with its flag) when above 1
  uint32_t caps2 = 0;
  uint32_t depth = 0;
  std::vector<uint8_t> data;  // every level, as stored
};
std::vector<uint8_t> DdsFile(const DdsFileImage& image);
constexpr uint32_t FourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 | static_cast<uint32_t>(code[2]) << 16 |
         static_cast<uint32_t>(code[3]) << 24;
}
// One DXT colour block: two R5G6B5 colours and a 2-bit index per pixel (rows top first).
std::vector<uint8_t> DxtColourBlock(uint16_t colour0, uint16_t colour1, const std::array<uint8_t, 16>& indexes);
// A DXT5 alpha block: two alphas and a 3-bit index per pixel.
std::vector<uint8_t> Dxt5AlphaBlock(uint8_t alpha0, uint8_t alpha1, const std::array<uint8_t, 16>& indexes);

// Binary PGM (channels 1, "P5") or PPM (3, "P6"); samples of one byte, or two (big-endian) when maxValue is
// above 255.
std::vector<uint8_t> PnmFile(int width, int height, int channels, int maxValue, const std::vector<uint16_t>& samples);
// Radiance HDR of R, G, B, E pixels top row first: flat, or with each scanline run-length encoded (widths
// 8 to 32767).
std::vector<uint8_t> HdrFile(int width, int height, const std::vector<std::array<uint8_t, 4>>& pixels, bool runLength);
// PFM: channels 3 ("PF") or 1 ("Pf"), samples top row first (the file stores them bottom row first).
std::vector<uint8_t> PfmFile(int width, int height, int channels, const std::vector<float>& samples,
                             bool littleEndian = true);

// A PNG file's pixels, rows top to bottom, as 32-bit words of four bytes in the order of format, one of
// libpng's simplified formats of four channels (PNG_FORMAT_RGBA, PNG_FORMAT_BGRA ...); false when the file
// cannot be read.
bool ReadPngFile(const std::string& path, uint32_t format, int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace test
