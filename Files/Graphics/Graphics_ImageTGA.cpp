// TGA files read from a block in memory: stb_image decodes them, and what it leaves out is put right here:
// rows stored right to left, and the attribute bit of 16-bit pixels and map entries as alpha.
#include <algorithm>
#include <vector>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// The 18-byte header: the length of an image identifier, the colour-map type and the image type, the
// colour map's entry count and entry bits, the width and height, pixel bits and the descriptor (its low
// four bits the attribute bits of a pixel, bit 4 rows right to left, bit 5 rows top first).
constexpr uint32_t kHeaderBytes = 18;
constexpr uint8_t kRightToLeft = 0x10, kTopFirst = 0x20;

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

// The attribute bit of each pixel, raw or run-length, in the order the file stores them: the top bit of a
// 16-bit true-colour pixel, or of the 16-bit map entry a colour-mapped pixel indexes (an index past the
// map taking its first entry, as the colours do); false when the data ends first.
bool ReadAttributeBits(const uint8_t* data, uint32_t length, size_t count, std::vector<uint8_t>* bits) {
  const uint8_t* h = data;
  const bool runLength = h[2] >= 9, mapped = h[2] == 1 || h[2] == 9;
  const uint32_t mapEntries = h[1] != 0 ? U16(h + 5) : 0, entryBytes = (h[7] + 7u) / 8;
  const uint64_t mapAt = uint64_t{kHeaderBytes} + h[0];
  const uint32_t pixelBytes = mapped ? h[16] / 8u : 2;
  uint64_t at = mapAt + uint64_t{mapEntries} * entryBytes;
  if (at > length || (mapped && (mapEntries == 0 || entryBytes != 2 || (pixelBytes != 1 && pixelBytes != 2))))
    return false;
  auto attribute = [&](const uint8_t* pixel) {
    if (!mapped) return static_cast<uint8_t>(pixel[1] >> 7);
    uint32_t index = pixelBytes == 1 ? pixel[0] : U16(pixel);
    if (index >= mapEntries) index = 0;
    return static_cast<uint8_t>(data[mapAt + 2 * index + 1] >> 7);
  };
  bits->clear();
  bits->reserve(count);
  while (bits->size() < count) {
    uint32_t packet = 1, pixels = 1;
    bool run = false;
    if (runLength) {
      if (at >= length) return false;
      run = (data[at] & 0x80) != 0;
      packet = (data[at] & 0x7F) + 1u;
      pixels = run ? 1 : packet;
      ++at;
    }
    if (at + uint64_t{pixelBytes} * pixels > length) return false;
    for (uint32_t i = 0; i < packet && bits->size() < count; ++i)
      bits->push_back(attribute(data + at + pixelBytes * (run ? 0 : i)));
    at += uint64_t{pixelBytes} * pixels;
  }
  return true;
}

}  // namespace

uint8_t* TGA_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* decoded = STB_DecodeFromMemory(data, length, ImageKind::Tga, &w, &h);
  if (decoded == nullptr) return nullptr;
  auto* pixels = reinterpret_cast<uint32_t*>(decoded);
  const uint8_t descriptor = data[17];
  const bool rightToLeft = (descriptor & kRightToLeft) != 0, topFirst = (descriptor & kTopFirst) != 0;
  if (rightToLeft)
    for (int32_t y = 0; y < h; ++y)
      std::reverse(pixels + static_cast<size_t>(y) * w, pixels + static_cast<size_t>(y + 1) * w);
  // One attribute bit in a 16-bit true-colour pixel, or in the 16-bit map entries of a colour-mapped one,
  // is its alpha; stb_image leaves every such pixel opaque.
  const bool trueColour = data[2] == 2 || data[2] == 10, mapped = data[2] == 1 || data[2] == 9;
  const bool sixteenBits = trueColour ? data[16] == 16 : mapped && data[7] == 16;
  if (sixteenBits && (descriptor & 0x0F) == 1) {
    std::vector<uint8_t> bits;
    if (!ReadAttributeBits(data, length, static_cast<size_t>(w) * h, &bits)) {
      MemoryManager_Free(decoded);
      return nullptr;
    }
    for (int32_t y = 0; y < h; ++y) {
      const size_t storedRow = static_cast<size_t>(topFirst ? y : h - 1 - y) * w;
      for (int32_t x = 0; x < w; ++x) {
        const bool opaque = bits[storedRow + (rightToLeft ? w - 1 - x : x)] != 0;
        uint32_t& p = pixels[static_cast<size_t>(y) * w + x];
        p = (p & 0x00FFFFFF) | (opaque ? 0xFF000000u : 0);
      }
    }
  }
  *width = w;
  *height = h;
  return decoded;
}
