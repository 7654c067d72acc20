// PNG decoding through libpng from a block in memory, into 8-bit B, G, R, A pixels, with the one decoder
// the process may hold between PNG_Decode and PNG_FreeDecoder.
#include <png.h>

#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

struct PngDecoder {
  uint8_t state;  // 0 while good, 1 after an error
  const uint8_t* data;
  uint32_t length;
  uint32_t position;
  int32_t width, height;
  png_structp png;
  png_infop info, endInfo;
  uint8_t* pixels;  // row bytes x height
  uint8_t** rows;
};

PngDecoder* g_PngDecoder = nullptr;

void ReadFromBlock(png_structp png, png_bytep out, size_t count) {
  auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
  if (count > d->length - d->position) png_error(png, "read past the end of the data");
  std::memcpy(out, d->data + d->position, count);
  d->position += static_cast<uint32_t>(count);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The bytes of the image's filtered rows before compression: deflate gives at most 1032 bytes for one, so
// data shorter than this over 1032 cannot hold the image.
uint64_t FilteredBytes(uint32_t width, uint32_t height, int depth, int type) {
  int channels = type == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                 : type == PNG_COLOR_TYPE_RGB        ? 3
                 : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                     : 1;
  return static_cast<uint64_t>(height) * (1 + (static_cast<uint64_t>(width) * channels * depth + 7) / 8);
}

// Reads the whole image into d->pixels; false after any libpng error (the structures are left for the
// caller to destroy). Nothing here may need a destructor: errors leave through longjmp.
bool Read(PngDecoder* d) {
  if (d->length < 8 || png_sig_cmp(d->data, 0, 8) != 0) {
    g_Console->Output("Not a PNG");
    return false;
  }
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (d->png == nullptr) return false;
  d->info = png_create_info_struct(d->png);
  d->endInfo = png_create_info_struct(d->png);
  if (d->info == nullptr || d->endInfo == nullptr) return false;
  if (setjmp(png_jmpbuf(d->png))) return false;
  png_structp png = d->png;
  png_infop info = d->info;
  png_set_read_fn(png, d, ReadFromBlock);
  d->position = 8;
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
  if (static_cast<uint64_t>(width) * height > static_cast<uint64_t>(kImageMaxPixels) ||
      FilteredBytes(width, height, depth, type) > static_cast<uint64_t>(d->length) * 1032)
    png_error(png, "image too large for its data");

  // Every kind ends as 8-bit B, G, R, A.
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  bool paletteAlpha = false;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);  // also turns a tRNS chunk into alpha
    png_bytep alphas = nullptr;
    int count = 0;
    paletteAlpha = png_get_tRNS(png, info, &alphas, &count, nullptr) != 0 && count > 0;
  }
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");

  d->pixels = static_cast<uint8_t*>(MEM_ALLOC(width * height * 4, false));
  d->rows = static_cast<uint8_t**>(MEM_ALLOC(height * static_cast<uint32_t>(sizeof(uint8_t*)), false));
  for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels + static_cast<size_t>(y) * width * 4;
  // The decoder stops after the image: what follows it (the end chunk included) is not read, so a file
  // without its end chunk loads.
  png_read_image(png, d->rows);
  d->width = static_cast<int32_t>(width);
  d->height = static_cast<int32_t>(height);
  return true;
}

void DestroyStructures(PngDecoder* d) {
  if (d->png != nullptr) png_destroy_read_struct(&d->png, &d->info, &d->endInfo);
  MemoryManager_Free(d->rows);
  d->rows = nullptr;
}

// Decodes into a new record; null, after the console lines, when the data is not a whole PNG.
PngDecoder* Decode(const uint8_t* data, uint32_t length) {
  auto* d = static_cast<PngDecoder*>(MEM_ALLOC(sizeof(PngDecoder), true));
  d->data = data;
  d->length = data != nullptr ? length : 0;
  if (Read(d)) return d;
  d->state = 1;
  DestroyStructures(d);
  MemoryManager_Free(d->pixels);
  MemoryManager_Free(d);
  g_Console->Output("ReadPNG :: a PNG error occured");
  return nullptr;
}

}  // namespace

uint8_t* PNG_Decode(const uint8_t* data, int32_t length, int32_t* width, int32_t* height) {
  if (g_PngDecoder == nullptr) {
    g_PngDecoder = Decode(data, length > 0 ? static_cast<uint32_t>(length) : 0);
    if (g_PngDecoder == nullptr) {
      *width = -1;
      *height = -1;
      return nullptr;
    }
  }
  *width = g_PngDecoder->width;
  *height = g_PngDecoder->height;
  return g_PngDecoder->pixels;
}

void PNG_FreeDecoder() {
  if (g_PngDecoder == nullptr) return;
  DestroyStructures(g_PngDecoder);
  MemoryManager_Free(g_PngDecoder->pixels);
  MemoryManager_Free(g_PngDecoder);
  g_PngDecoder = nullptr;
}

uint8_t* PNG_DecodeToBlock(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  PngDecoder* d = Decode(data, length);
  if (d == nullptr) return nullptr;
  uint8_t* pixels = d->pixels;
  *width = d->width;
  *height = d->height;
  DestroyStructures(d);
  MemoryManager_Free(d);
  return pixels;
}
