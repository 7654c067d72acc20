// The bitmaps of vector data as 32-bit pixels: JPEG (alone, after the data's shared tables, or with a zlib
// alpha plane), PNG, GIF, palette images and raw pixels.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Graphics_Image.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kFormatJpegSharedTables = 0, kFormatJpeg = 1, kFormatJpegAlpha = 2, kFormatPng = 3, kFormatGif = 4,
                  kFormatPalette = 5, kFormatRaw = 6, kFormatPaletteAlso = 8, kFormatLast = 9;

bool IsPalette(int32_t format) { return format == kFormatPalette || format == kFormatPaletteAlso; }
bool IsRaw(int32_t format) { return format == kFormatRaw || format == 7 || format == 9; }

// Palette rows are padded to a multiple of 4 bytes.
uint64_t PaletteRowBytes(uint32_t width) { return (static_cast<uint64_t>(width) + 3) & ~uint64_t{3}; }

// R, G, B, A bytes as ARGB.
uint32_t ArgbAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
         p[2];
}

uint32_t* NewPixels(uint32_t width, uint32_t height) {
  return static_cast<uint32_t*>(MEM_ALLOC(width * height * 4 + 4, true));
}

uint32_t* DecodeJpeg(const uint8_t* data, uint32_t length, int32_t* w, int32_t* h) {
  if (length > static_cast<uint32_t>(INT32_MAX)) return nullptr;
  return reinterpret_cast<uint32_t*>(JPEG_DecodeFromMemory(data, static_cast<int32_t>(length), w, h));
}

// The tables stream and then the image stream, read by one decompressor: the image's own stream leaves
// out the tables it shares.
uint32_t* DecodeJpegWithTables(const uint8_t* tables, uint32_t tableLength, const uint8_t* data, uint32_t length,
                               int32_t* w, int32_t* h) {
  uint64_t total = static_cast<uint64_t>(tableLength) + length;
  if (total > static_cast<uint64_t>(INT32_MAX)) return nullptr;
  auto* joined = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(total) + 1, false));
  std::memcpy(joined, tables, tableLength);
  if (length > 0) std::memcpy(joined + tableLength, data, length);
  uint32_t* pixels = DecodeJpeg(joined, static_cast<uint32_t>(total), w, h);
  MemoryManager_Free(joined);
  return pixels;
}

// The alpha plane, one byte per pixel in row order, inflated straight into the pixels' alpha: it stops at
// the last pixel whatever the stream holds, and pixels past what it gives keep their alpha.
void ApplyAlphaPlane(uint32_t* pixels, uint32_t count, const uint8_t* data, uint32_t length) {
  if (count == 0 || length == 0) return;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = length;
  uint8_t window[4096];
  uint32_t done = 0;
  int status = Z_OK;
  while (done < count && status == Z_OK) {
    z.next_out = window;
    z.avail_out = static_cast<uInt>(std::min<uint32_t>(sizeof window, count - done));
    status = inflate(&z, Z_NO_FLUSH);
    auto produced = static_cast<uint32_t>(z.next_out - window);
    for (uint32_t i = 0; i < produced; ++i, ++done)
      pixels[done] = (pixels[done] & 0x00FFFFFFu) | static_cast<uint32_t>(window[i]) << 24;
    if (produced == 0 && status == Z_OK) break;  // no progress: the input is used up
  }
  inflateEnd(&z);
}

// A decoded picture within the side limit, or nothing.
uint32_t* Bounded(uint32_t* pixels, int32_t w, int32_t h, int32_t* width, int32_t* height) {
  if (pixels == nullptr) return nullptr;
  if (w > kVectorBitmapMaxSide || h > kVectorBitmapMaxSide) {
    MemoryManager_Free(pixels);
    return nullptr;
  }
  *width = w;
  *height = h;
  return pixels;
}

}  // namespace

const char* Sprite_CheckVectorBitmap(const VectorBitmapData& b) {
  if (!IsPalette(b.format) && !IsRaw(b.format)) return nullptr;  // the decoders check the rest
  if (b.width > static_cast<uint32_t>(kVectorBitmapMaxSide) || b.height > static_cast<uint32_t>(kVectorBitmapMaxSide))
    return "its size is past 4096 pixels a side";
  if (IsRaw(b.format)) {
    if (static_cast<uint64_t>(b.width) * b.height * 4 > b.length1) return "its pixels run past its data";
    return nullptr;
  }
  uint64_t rowBytes = PaletteRowBytes(b.width);
  if (rowBytes * b.height > b.length1) return "its palette indices run past its data";
  uint32_t entries = b.length3 / 4;
  for (uint32_t y = 0; y < b.height; ++y) {
    const uint8_t* row = b.data1 + rowBytes * y;
    for (uint32_t x = 0; x < b.width; ++x)
      if (row[x] >= entries) return "a palette index is past its palette";
  }
  return nullptr;
}

uint32_t* Sprite_DecodeVectorBitmap(const VectorBitmapData& b, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint32_t* decoded = nullptr;
  switch (b.format) {
    case kFormatJpegSharedTables:
      decoded = b.tables != nullptr && b.tableLength > 0
                    ? DecodeJpegWithTables(b.tables, b.tableLength, b.data1, b.length1, &w, &h)
                    : DecodeJpeg(b.data1, b.length1, &w, &h);
      return Bounded(decoded, w, h, width, height);
    case kFormatJpeg:
      decoded = DecodeJpeg(b.data1, b.length1, &w, &h);
      return Bounded(decoded, w, h, width, height);
    case kFormatJpegAlpha:
      decoded = DecodeJpeg(b.data1, b.length1, &w, &h);
      decoded = Bounded(decoded, w, h, width, height);
      if (decoded != nullptr)
        ApplyAlphaPlane(decoded, static_cast<uint32_t>(w) * static_cast<uint32_t>(h), b.data2, b.length2);
      return decoded;
    case kFormatPng: {
      // The held decoder's pixels are copied and the decoder released.
      uint8_t* png = b.length1 <= static_cast<uint32_t>(INT32_MAX)
                         ? PNG_Decode(b.data1, static_cast<int32_t>(b.length1), &w, &h)
                         : nullptr;
      uint32_t* pixels = nullptr;
      if (png != nullptr && w <= kVectorBitmapMaxSide && h <= kVectorBitmapMaxSide) {
        pixels = NewPixels(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        std::memcpy(pixels, png, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        *width = w;
        *height = h;
      }
      PNG_FreeDecoder();
      return pixels;
    }
    case kFormatGif:
      if (b.length1 > static_cast<uint32_t>(INT32_MAX)) return nullptr;
      decoded = reinterpret_cast<uint32_t*>(GIF_DecodeFromMemory(b.data1, static_cast<int32_t>(b.length1), &w, &h));
      return Bounded(decoded, w, h, width, height);
    default:
      break;
  }
  if (b.format > kFormatLast || b.format < 0 || b.width == 0 || b.height == 0) return nullptr;
  // Palette and raw pixels take the item's size; the check has confirmed they lie inside the data.
  uint32_t* pixels = NewPixels(b.width, b.height);
  if (IsPalette(b.format)) {
    uint64_t rowBytes = PaletteRowBytes(b.width);
    for (uint32_t y = 0; y < b.height; ++y)
      for (uint32_t x = 0; x < b.width; ++x) pixels[y * b.width + x] = ArgbAt(b.data3 + 4u * b.data1[rowBytes * y + x]);
  } else {
    for (uint32_t i = 0; i < b.width * b.height; ++i) pixels[i] = ArgbAt(b.data1 + 4ull * i);
  }
  *width = static_cast<int32_t>(b.width);
  *height = static_cast<int32_t>(b.height);
  return pixels;
}
