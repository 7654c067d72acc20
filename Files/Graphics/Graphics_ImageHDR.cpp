// Radiance HDR (RGBE) decoding from a block in memory into 8-bit B, G, R, A pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// The line starting at position (without its "\n"); false when the data ends before the line does.
bool NextLine(const uint8_t* data, uint32_t length, uint32_t* position, const char** line, uint32_t* size) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(data + *position, '\n', length - *position));
  if (end == nullptr) return false;
  *line = reinterpret_cast<const char*>(data + *position);
  *size = static_cast<uint32_t>(end - (data + *position));
  *position += *size + 1;
  return true;
}

// One scanline of width R, G, B, E pixels into out; false when the data is cut or damaged. A scanline of 8
// to 32767 pixels may be run-length encoded: 2, 2 and its width, then each channel in turn as packets of a
// count above 128 (a run of count - 128 copies of the next byte) or of 1 to 128 (that many bytes).
bool ReadScanline(const uint8_t* data, uint32_t length, uint32_t* position, int32_t width, uint8_t* out) {
  uint32_t p = *position;
  const bool encoded = width >= 8 && width <= 32767 && length - p >= 4 && data[p] == 2 && data[p + 1] == 2 &&
                       (data[p + 2] << 8 | data[p + 3]) == width;
  if (!encoded) {
    const uint32_t bytes = static_cast<uint32_t>(width) * 4;
    if (length - p < bytes) return false;
    std::memcpy(out, data + p, bytes);
    *position = p + bytes;
    return true;
  }
  p += 4;
  for (int32_t channel = 0; channel < 4; ++channel) {
    int32_t x = 0;
    while (x < width) {
      if (p >= length) return false;
      uint32_t count = data[p++];
      if (count > 128) {
        count -= 128;
        if (count > static_cast<uint32_t>(width - x) || p >= length) return false;
        for (uint32_t i = 0; i < count; ++i, ++x) out[x * 4 + channel] = data[p];
        ++p;
      } else {
        if (count == 0 || count > static_cast<uint32_t>(width - x) || length - p < count) return false;
        for (uint32_t i = 0; i < count; ++i, ++x) out[x * 4 + channel] = data[p++];
      }
    }
  }
  *position = p;
  return true;
}

}  // namespace

uint8_t* HDR_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr || length < 2 || data[0] != '#' || data[1] != '?') return nullptr;
  // Header lines up to an empty one; the pixels must be RGBE.
  uint32_t position = 0;
  const char* line;
  uint32_t size;
  do {
    if (!NextLine(data, length, &position, &line, &size)) return nullptr;
    if (size > 7 && std::memcmp(line, "FORMAT=", 7) == 0 && std::string_view(line + 7, size - 7) != "32-bit_rle_rgbe")
      return nullptr;
  } while (size > 0);
  // The resolution: rows top to bottom, pixels left to right.
  if (!NextLine(data, length, &position, &line, &size)) return nullptr;
  int32_t w = 0, h = 0;
  char text[64];
  if (size >= sizeof text) return nullptr;
  std::memcpy(text, line, size);
  text[size] = '\0';
  int used = 0;
  if (std::sscanf(text, "-Y %d +X %d%n", &h, &w, &used) != 2 || used != static_cast<int>(size)) return nullptr;
  if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide || static_cast<int64_t>(w) * h > kImageMaxPixels)
    return nullptr;
  // The fewest bytes a scanline can take: a run-length one holds each channel in packets of two bytes for
  // up to 127 pixels.
  const uint64_t fewest = w >= 8 && w <= 32767 ? 4 + 8 * static_cast<uint64_t>((w + 126) / 127) : 4ull * w;
  if (fewest * static_cast<uint64_t>(h) > length - position) return nullptr;

  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * w * 4;
    if (!ReadScanline(data, length, &position, w, row)) {
      MemoryManager_Free(pixels);
      return nullptr;
    }
    // Each mantissa times 2 ^ (exponent - 136), in place; an exponent of 0 is black.
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = row + x * 4;
      const float scale = p[3] == 0 ? 0.0f : std::ldexp(1.0f, p[3] - 136);
      const uint8_t r = Image_FloatToByte(p[0] * scale), g = Image_FloatToByte(p[1] * scale);
      p[0] = Image_FloatToByte(p[2] * scale);
      p[1] = g;
      p[2] = r;
      p[3] = 255;
    }
  }
  *width = w;
  *height = h;
  return pixels;
}
