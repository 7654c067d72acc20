// The shared window and device of the graphics tests, screen read-back and PNG files.
#include "GraphicsFixture.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Window.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"

namespace gfx {

// Scans row by row, so the (x, y) pairs come sorted by y and then x. Tests use the size of the
// result as a pixel count; an image without pixels gives an empty list.
std::vector<std::pair<int, int>> Image::Where(uint32_t colour) const {
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (At(x, y) == colour) found.emplace_back(x, y);
  return found;
}

// The window comes first because the device is opened on it. Whatever already exists is reused, so
// tests share one device until one of them closes it.
void EnsureDevice() {
  if (!Window_Exists()) {
    ASSERT_TRUE(Window_Create(kWidth, kHeight));
  }
  if (!Device_Exists()) {
    ASSERT_TRUE(GR_D3D_Init(g_MainWindow, kWidth, kHeight, 0));
  }
}

// Returns an image without pixels when there is nothing to read. Otherwise the dimensions are
// those the read-back reports, and the block is copied and freed here, so callers own nothing but
// the image.
Image ReadScreen() {
  Image image;
  int32_t w = g_BackBufferWidth, h = g_BackBufferHeight;
  uint8_t* block = GR_D3D_ReadScreen(w, h, 0, 0, &w, &h);
  if (block == nullptr) return image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * h);
  std::memcpy(image.pixels.data(), block, image.pixels.size() * 4);
  MemoryManager_Free(block);
  return image;
}

bool WritePng(const std::string& path, const Image& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so it must be set before the first
  // write call. The error path then frees the structures and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.At(x, y);
      // Pixels are 0xAARRGGBB words, while the file wants the bytes in the order red, green, blue,
      // alpha: 0xFF102030 is written as 10 20 30 FF.
      row[x * 4 + 0] = (p >> 16) & 0xFF;
      row[x * 4 + 1] = (p >> 8) & 0xFF;
      row[x * 4 + 2] = p & 0xFF;
      row[x * 4 + 3] = p >> 24;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

bool ReadPng(const std::string& path, Image* image) {
  png_image reader;
  std::memset(&reader, 0, sizeof reader);
  // libpng checks the version before it reads anything, and the rest of the structure has to be
  // zero.
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
  reader.format = PNG_FORMAT_BGRA;  // the bytes of 0xAARRGGBB words on this machine
  image->width = static_cast<int>(reader.width);
  image->height = static_cast<int>(reader.height);
  // The size is known only after the header has been read, and the pixels must be allocated before
  // the second call, which writes straight into them. A row stride of 0 there means rows without
  // padding.
  image->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
  bool ok = png_image_finish_read(&reader, nullptr, image->pixels.data(), 0, nullptr) != 0;
  png_image_free(&reader);
  return ok;
}

void ExpectMatchesFixture(const Image& image, const std::string& name) {
  // The frame is saved before any comparison, so every kind of mismatch leaves a picture to look
  // at.
  std::string saved = std::string(RUNNER_BINARY_DIR) + "/graphics_" + name + ".png";
  ASSERT_TRUE(WritePng(saved, image));
  Image expected;
  ASSERT_TRUE(ReadPng(std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/graphics/" + name + ".png", &expected))
      << "no expected image; this frame is in " << saved;
  // The sizes must agree before the loop, which uses one index for both images.
  ASSERT_EQ(expected.width, image.width);
  ASSERT_EQ(expected.height, image.height);
  int differing = 0;
  // The counter goes up only for pixels that differ, and only the first five are printed, while
  // the total stays complete. With a width of 640, index 650 is reported as 10,1.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    if (image.pixels[i] != expected.pixels[i] && differing++ < 5)
      ADD_FAILURE() << "pixel " << i % image.width << "," << i / image.width << ": " << std::hex << image.pixels[i]
                    << " expected " << expected.pixels[i];
  EXPECT_EQ(differing, 0) << "this frame is in " << saved;
}

ScriptValue CallBuiltIn(const char* name, std::vector<ScriptValue> args) {
  ScriptValue result;
  test::CallBuiltIn(name, &result, std::move(args));
  return result;
}

std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
  std::vector<ScriptValue> args;
  for (double r : values) {
    ScriptValue v;
    ScriptValue_InitReal(&v, r);
    args.push_back(v);
  }
  return args;
}

void Screen::SetUp() {
  EnsureDevice();
  // A fatal assertion in EnsureDevice returns only from that function, so the failure has to be
  // checked here before the device is used.
  if (HasFatalFailure()) return;
  GR_D3D_Start_Frame();
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  GR_SetViewProjection(0, 0, static_cast<float>(g_BackBufferWidth), static_cast<float>(g_BackBufferHeight), 0);
  GR_SetBlendMode(0);
  GR_SetAlphaTest(false);
  GR_SetAlphaTestRef(0);
  GR_SetColourWriteEnable(true, true, true, true);
  GR_3D_SetShading(true);
  GR_3D_SetCulling(false);
  GR_Draw_SetCirclePrecision(24);
  GR_Draw_SetAlpha(1.0f);
  GR_Draw_SetColour(kScriptWhite);
  // Comes last because a clear is limited to the viewport, set above, and because the back buffer
  // still holds what the previous test drew.
  GR_Draw_Clear(0);
}

void Screen::TearDown() {
  // A test may have closed the device itself, which leaves no frame to finish.
  if (Device_Exists()) GR_D3D_Finish_Frame(false);
}

}  // namespace gfx

namespace {
// Frees the device and the window after the last test, as the run's shut-down does.
class ShutDownAtEnd : public ::testing::Environment {
 public:
  // Goes from the dependent to what it depends on: textures, then the device, then the window.
  void TearDown() override {
    GR_Texture_Shutdown();
    GR_Shutdown();
    Window_Destroy();
  }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here.
const auto* const g_ShutDown = ::testing::AddGlobalTestEnvironment(new ShutDownAtEnd);
}  // namespace
