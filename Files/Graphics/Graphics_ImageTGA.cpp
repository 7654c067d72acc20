// TGA files read from a block in memory: stb_image decodes them, and what it leaves out is put right here:
// colour maps that start past entry 0, rows stored right to left, and the attribute bit of 16-bit pixels
// and map entries as alpha.
#include <algorithm>
#include <vector>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// The 18-byte header: the length of an image identifier, the colour-map type and the image type, the
// index of the colour map's first entry, its entry count and entry bits, the width and height, pixel bits
// and the descriptor (its low four bits the attribute bits of a pixel, bit 4 rows right to left, bit 5 rows
// top first).
constexpr uint32_t kHeaderBytes = 18;
constexpr uint8_t kRightToLeft = 0x10, kTopFirst = 0x20;

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

bool IsMapped(const uint8_t* header) { return header[2] == 1 || header[2] == 9; }

// Visits each pixel value stored from at on, raw or in run-length packets, until count pixels are told:
// visit(where the value lies, how many pixels of the image it gives, a run's one value giving them all).
// False when the data ends first.
template <typename Visit>
bool ForEachStoredPixel(const uint8_t* data, uint32_t length, uint64_t at, size_t count, uint32_t pixelBytes,
                        Visit visit) {
  const bool runLength = data[2] >= 9;
  size_t told = 0;
  while (told < count) {
    uint32_t stored = 1, repeat = 1;
    if (runLength) {
      if (at >= length) return false;
      const uint32_t packet = (data[at] & 0x7F) + 1u;
      const bool run = (data[at] & 0x80) != 0;
      stored = run ? 1 : packet;
      repeat = run ? packet : 1;
      ++at;
    }
    if (at + uint64_t{pixelBytes} * stored > length) return false;
    for (uint32_t i = 0; i < stored && told < count; ++i) {
      const size_t pixels = std::min<size_t>(repeat, count - told);
      visit(static_cast<uint32_t>(at + uint64_t{pixelBytes} * i), pixels);
      told += pixels;
    }
    at += uint64_t{pixelBytes} * stored;
  }
  return true;
}

// A colour-mapped file whose map starts past entry 0 as one whose map starts at 0, the only kind stb_image
// reads right (it skips that many bytes before the map and indexes the map from 0): the map holds entries
// first .. first + length - 1, so each pixel's index i becomes i - first, and an index the map does not
// hold becomes 0, the map's first entry, as an index past a map from 0 reads. Empty when the header is not
// one of such a file or the data ends before the image does.
std::vector<uint8_t> WithMapFromZero(const uint8_t* data, uint32_t length) {
  const uint32_t first = U16(data + 3), entries = U16(data + 5), entryBytes = (data[7] + 7u) / 8;
  const uint32_t indexBytes = data[16] / 8u;
  const size_t count = static_cast<size_t>(U16(data + 12)) * U16(data + 14);
  if (data[1] != 1 || entries == 0 || entryBytes == 0 || (indexBytes != 1 && indexBytes != 2)) return {};
  std::vector<uint8_t> file(data, data + length);
  file[3] = file[4] = 0;
  const uint64_t pixelsAt = uint64_t{kHeaderBytes} + data[0] + uint64_t{entries} * entryBytes;
  const bool whole = ForEachStoredPixel(data, length, pixelsAt, count, indexBytes, [&](uint32_t at, size_t) {
    const uint32_t index = indexBytes == 1 ? data[at] : U16(data + at);
    const uint32_t stored = index >= first && index - first < entries ? index - first : 0;
    file[at] = static_cast<uint8_t>(stored);
    if (indexBytes == 2) file[at + 1] = static_cast<uint8_t>(stored >> 8);
  });
  if (!whole) return {};
  return file;
}

// The attribute bit of each pixel, raw or run-length, in the order the file stores them: the top bit of a
// 16-bit true-colour pixel, or of the 16-bit map entry a colour-mapped pixel indexes (in a map from entry 0;
// an index past the map taking its first entry, as the colours do); false when the data ends first.
bool ReadAttributeBits(const uint8_t* data, uint32_t length, size_t count, std::vector<uint8_t>* bits) {
  const uint8_t* h = data;
  const bool mapped = IsMapped(h);
  const uint32_t mapEntries = h[1] != 0 ? U16(h + 5) : 0, entryBytes = (h[7] + 7u) / 8;
  const uint64_t mapAt = uint64_t{kHeaderBytes} + h[0];
  const uint32_t pixelBytes = mapped ? h[16] / 8u : 2;
  const uint64_t pixelsAt = mapAt + uint64_t{mapEntries} * entryBytes;
  if (pixelsAt > length || (mapped && (mapEntries == 0 || entryBytes != 2 || (pixelBytes != 1 && pixelBytes != 2))))
    return false;
  auto attribute = [&](const uint8_t* pixel) {
    if (!mapped) return static_cast<uint8_t>(pixel[1] >> 7);
    uint32_t index = pixelBytes == 1 ? pixel[0] : U16(pixel);
    if (index >= mapEntries) index = 0;
    return static_cast<uint8_t>(data[mapAt + 2 * index + 1] >> 7);
  };
  bits->clear();
  bits->reserve(count);
  return ForEachStoredPixel(data, length, pixelsAt, count, pixelBytes, [&](uint32_t at, size_t pixels) {
    bits->insert(bits->end(), pixels, attribute(data + at));
  });
}

}  // namespace

uint8_t* TGA_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr || length < kHeaderBytes) return nullptr;
  std::vector<uint8_t> fromZero;
  if (IsMapped(data) && U16(data + 3) != 0) {
    fromZero = WithMapFromZero(data, length);
    if (fromZero.empty()) return nullptr;
    data = fromZero.data();
    length = static_cast<uint32_t>(fromZero.size());
  }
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
  const bool trueColour = data[2] == 2 || data[2] == 10, mapped = IsMapped(data);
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
