// BMP and TGA decoding through stb_image, from a block in memory, into 8-bit
// B, G, R, A pixels.
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// stb_image reads through these callbacks rather than from the block itself: it gives zeros for bytes
// past the end of its input and goes on, so a cut file would decode as an image padded with black. A
// read or skip the data cannot serve marks the data as cut.
struct Reader {
  const uint8_t* data;
  uint32_t length;
  uint32_t position;
  bool pastEnd;
};

int Read(void* user, char* out, int size) {
  auto* r = static_cast<Reader*>(user);
  if (size <= 0) return 0;
  if (r->position >= r->length) {
    r->pastEnd = true;
    return 0;
  }
  uint32_t count = std::min(static_cast<uint32_t>(size), r->length - r->position);
  std::memcpy(out, r->data + r->position, count);
  r->position += count;
  return static_cast<int>(count);
}

void Skip(void* user, int count) {
  auto* r = static_cast<Reader*>(user);
  if (count < 0) {
    r->position -= std::min(r->position, static_cast<uint32_t>(-static_cast<int64_t>(count)));
    return;
  }
  if (static_cast<uint64_t>(r->position) + static_cast<uint32_t>(count) > r->length) r->pastEnd = true;
  r->position = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(r->position) + count, r->length));
}

int AtEnd(void* user) {
  const auto* r = static_cast<Reader*>(user);
  return r->position >= r->length;
}

const stbi_io_callbacks kCallbacks = {Read, Skip, AtEnd};

// Both kinds pack at least one pixel into 1/64 of a byte (a run-length TGA packet of two bytes gives 128
// pixels at most): data claiming more pixels than that cannot hold its image, and is refused before any
// pixel memory is taken.
constexpr uint64_t kMostPixelsPerByte = 64;

bool SizeFits(int64_t w, int64_t h, uint32_t length) {
  if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide) return false;
  uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  return pixels <= static_cast<uint64_t>(kImageMaxPixels) && pixels <= kMostPixelsPerByte * length;
}

// A 32-bit BMP without bit fields leaves the fourth byte of its pixels unused: they are opaque, whatever it
// holds (the decoder reads it as alpha unless it is 0 in every pixel).
bool BmpIgnoresAlpha(const uint8_t* data, uint32_t length) {
  if (length < 34) return false;
  const uint32_t bits = data[28] | data[29] << 8,
                 compression = data[30] | data[31] << 8 | data[32] << 16 | data[33] << 24;
  return bits == 32 && compression == 0;
}

}  // namespace

uint8_t* STB_DecodeFromMemory(const uint8_t* data, uint32_t length, ImageKind kind, int32_t* width, int32_t* height) {
  if (data == nullptr || (kind != ImageKind::Bmp && kind != ImageKind::Tga)) return nullptr;
  // The kind was told by its first bytes: stb_image tries its formats in an order of its own, and none of
  // the others it reads can begin as these do.
  Reader reader = {data, length, 0, false};
  int w = 0, h = 0, channels = 0;
  // A top-down BMP reports its height as negative here; the sizes are widened first, as -2^31 has no
  // positive counterpart in an int.
  if (!stbi_info_from_callbacks(&kCallbacks, &reader, &w, &h, &channels) ||
      !SizeFits(std::abs(static_cast<int64_t>(w)), std::abs(static_cast<int64_t>(h)), length))
    return nullptr;

  reader = {data, length, 0, false};
  uint8_t* decoded = stbi_load_from_callbacks(&kCallbacks, &reader, &w, &h, &channels, 4);
  if (decoded == nullptr || reader.pastEnd || !SizeFits(w, h, length)) {
    stbi_image_free(decoded);
    return nullptr;
  }
  size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  // R, G, B, A bytes.
  const uint8_t* from = decoded;
  const bool opaque = kind == ImageKind::Bmp && BmpIgnoresAlpha(data, length);
  for (size_t i = 0; i < count; ++i, from += 4) {
    pixels[i * 4 + 0] = from[2];
    pixels[i * 4 + 1] = from[1];
    pixels[i * 4 + 2] = from[0];
    pixels[i * 4 + 3] = opaque ? 255 : from[3];
  }
  stbi_image_free(decoded);
  *width = w;
  *height = h;
  return pixels;
}
