// The PNG writer over libpng: the image is made in memory, then replaces the file in one step.
#include "Files/Graphics/Graphics_Surface.h"

#include <png.h>

#include <vector>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_File.h"

namespace {

void WriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

// Runs the stages; on a libpng error prints the stage's message and returns false. Nothing here may need a
// destructor: errors leave through longjmp.
bool Encode(png_structp png, png_infop info, std::vector<uint8_t>* out, png_bytep* rows, int32_t width,
            int32_t height) {
  const char* volatile stage = "[write_png_file] Error during init_io\n";
  if (setjmp(png_jmpbuf(png))) {
    g_Console->Output("%s", stage);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, Flush);
  stage = "[write_png_file] Error during writing header\n";
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  stage = "[write_png_file] Error during writing bytes";
  png_write_image(png, rows);
  stage = "[write_png_file] Error during end of write";
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png_file(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
  char mapped[2048];
  if (!LoadSave_GetSavePath(mapped, sizeof mapped, path)) return false;
  File_CreateDirectoriesFor(mapped);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    g_Console->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    g_Console->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height > 0 ? height : 0));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(pixels) + y * static_cast<size_t>(width > 0 ? width : 0) * 4;
  std::vector<uint8_t> file;
  bool ok = pixels != nullptr && Encode(png, info, &file, rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  return ok && LoadSave_ReplaceFile(mapped, file.data(), static_cast<int32_t>(file.size()));
}
