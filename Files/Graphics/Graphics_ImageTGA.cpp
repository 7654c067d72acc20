// TGA files read from a block in memory: stb_image decodes them, and what it leaves out is put right here:
// rows stored right to left, and the attribute bit of 16-bit pixels as alpha.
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

// The top bit of each 16-bit pixel of a true-colour image, raw or run-length, in the order the file
// stores them; false when the data ends first.
bool ReadAttributeBits(const uint8_t* data, uint32_t length, size_t count, std::vector<uint8_t>* bits) {
  const uint8_t* h = data;
  const bool runLength = h[2] == 10;
  uint64_t at = uint64_t{kHeaderBytes} + h[0] + (h[1] != 0 ? uint64_t{U16(h + 5)} * ((h[7] + 7u) / 8) : 0);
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
    if (at + 2ull * pixels > length) return false;
    for (uint32_t i = 0; i < packet && bits->size() < count; ++i)
      bits->push_back(static_cast<uint8_t>(data[at + 2 * (run ? 0 : i) + 1] >> 7));
    at += 2ull * pixels;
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
  // One attribute bit in a 16-bit true-colour pixel is its alpha; stb_image leaves every such pixel opaque.
  const bool trueColour = data[2] == 2 || data[2] == 10;
  if (trueColour && data[16] == 16 && (descriptor & 0x0F) == 1) {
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
