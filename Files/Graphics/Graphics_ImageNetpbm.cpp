// PPM, PGM and PFM decoding from a block in memory into 8-bit B, G, R, A pixels: the binary members of the
// portable pixmap family, whose headers are a magic and numbers as text.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next header field: skips white space (and, where comments are allowed, "#" to the line's end), then
// reads the characters up to the next white space, which must be there.
bool NextField(const uint8_t* data, uint32_t length, bool comments, uint32_t* position, const char** first,
               const char** last) {
  uint32_t p = *position;
  while (p < length && (IsSpace(data[p]) || (comments && data[p] == '#'))) {
    if (data[p] == '#')
      while (p < length && data[p] != '\n') ++p;
    else
      ++p;
  }
  uint32_t start = p;
  while (p < length && !IsSpace(data[p])) ++p;
  if (p == start || p >= length) return false;
  *first = reinterpret_cast<const char*>(data + start);
  *last = reinterpret_cast<const char*>(data + p);
  *position = p;
  return true;
}

template <typename T>
bool NextNumber(const uint8_t* data, uint32_t length, bool comments, uint32_t* position, T* value) {
  const char* first;
  const char* last;
  return NextField(data, length, comments, position, &first, &last) && std::from_chars(first, last, *value).ptr == last;
}

// Width, height and the third number of the header, then the single white-space character that ends it:
// position is left on the first sample. The size must fit the decoders' bounds.
template <typename T>
bool ReadHeader(const uint8_t* data, uint32_t length, bool comments, int32_t* width, int32_t* height, T* third,
                uint32_t* position) {
  *position = 2;
  if (!NextNumber(data, length, comments, position, width) || !NextNumber(data, length, comments, position, height) ||
      !NextNumber(data, length, comments, position, third))
    return false;
  ++*position;
  return *width >= 1 && *height >= 1 && *width <= kImageMaxSide && *height <= kImageMaxSide &&
         static_cast<int64_t>(*width) * *height <= kImageMaxPixels;
}

float Sample(const uint8_t* p, bool bigEndian) {
  uint32_t bits = bigEndian ? static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                  static_cast<uint32_t>(p[2]) << 8 | p[3]
                            : static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                                  static_cast<uint32_t>(p[1]) << 8 | p[0];
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

uint8_t* PNM_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr || length < 3 || data[0] != 'P' || (data[1] != '5' && data[1] != '6') || !IsSpace(data[2]))
    return nullptr;
  const uint32_t channels = data[1] == '6' ? 3 : 1;
  int32_t w = 0, h = 0;
  uint32_t most = 0, position = 0;
  if (!ReadHeader(data, length, true, &w, &h, &most, &position) || most < 1 || most > 65535) return nullptr;
  // Samples of one byte, or two (most significant first) above 255, counting up to the largest value.
  const uint32_t bytes = most > 255 ? 2 : 1;
  const uint64_t count = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (position > length || count * channels * bytes > length - position) return nullptr;
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  const uint8_t* from = data + position;
  auto next = [&]() {
    uint32_t v = bytes == 2 ? static_cast<uint32_t>(from[0]) << 8 | from[1] : from[0];
    from += bytes;
    return static_cast<uint8_t>((std::min(v, most) * 255 + most / 2) / most);
  };
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t r = next();
    uint8_t g = channels == 3 ? next() : r;
    uint8_t b = channels == 3 ? next() : r;
    pixels[i * 4 + 0] = b;
    pixels[i * 4 + 1] = g;
    pixels[i * 4 + 2] = r;
    pixels[i * 4 + 3] = 255;
  }
  *width = w;
  *height = h;
  return pixels;
}

uint8_t* PFM_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr || length < 3 || data[0] != 'P' || (data[1] != 'F' && data[1] != 'f') || !IsSpace(data[2]))
    return nullptr;
  const int32_t channels = data[1] == 'F' ? 3 : 1;
  int32_t w = 0, h = 0;
  float scale = 0.0f;
  uint32_t position = 0;
  // The scale's sign gives the byte order (negative: little-endian); 0 is no scale.
  if (!ReadHeader(data, length, false, &w, &h, &scale, &position) || !(scale != 0.0f)) return nullptr;
  uint64_t count = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (position > length || count * channels * 4 > length - position) return nullptr;
  const bool bigEndian = scale > 0.0f;
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  const size_t rowBytes = static_cast<size_t>(w) * channels * 4;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored bottom to top.
    const uint8_t* from = data + position + static_cast<size_t>(h - 1 - y) * rowBytes;
    uint8_t* to = pixels + static_cast<size_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x, from += channels * 4, to += 4) {
      uint8_t r = Image_FloatToByte(Sample(from, bigEndian));
      to[2] = r;
      to[1] = channels == 3 ? Image_FloatToByte(Sample(from + 4, bigEndian)) : r;
      to[0] = channels == 3 ? Image_FloatToByte(Sample(from + 8, bigEndian)) : r;
      to[3] = 255;
    }
  }
  *width = w;
  *height = h;
  return pixels;
}
