// The surface table (128 chained buckets by id), the surface target stack, surface draws and read-backs,
// and the PNG writer over libpng (the image is made in memory, then replaces the file in one step).
#include "Files/Graphics/Graphics_Surface.h"

#include <png.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Platform/MemoryManager.h"

// Maps surface ids to records that each hold a texture and its size, and passes draws and
// read-backs on to the texture functions. Making a surface the target of slot 0 saves the
// viewport, view, culling flag and four target ids on a stack kept alongside the device layer's,
// and a reset brings them back. The batch is flushed before a target changes or a surface is
// freed, since waiting draws belong to the old state. The application surface is an ordinary
// record whose size is mirrored in globals.
int32_t g_SurfaceTarget[4] = {-1, -1, -1, -1};
int32_t g_ApplicationSurface = kNoApplicationSurface;
int32_t g_ApplicationSurfaceWidth = -1, g_ApplicationSurfaceHeight = -1;

namespace {

constexpr int32_t kBuckets = 128;
// A stack entry is fourteen words; a push is refused once more than this many are in use.
constexpr int32_t kEntryWords = 14, kStackWordLimit = 496, kStackEntries = 36;
// Draw angles arrive in degrees and go on to the texture functions in radians: 90 becomes about
// 1.5708.
constexpr float kDegreesToRadians = 0.01745329238474369f;

struct SurfaceStackEntry {
  Viewport viewport;
  ViewRect view;
  int32_t noViewCulling;
  int32_t targets[4];
};

std::vector<SurfaceRecord*> g_Buckets[kBuckets];
int32_t g_SurfaceCounter = 0;
SurfaceStackEntry g_SurfaceStack[kStackEntries];
int32_t g_SurfaceStackTop = 0;

// The unsigned cast gives negative ids a valid bucket too, and the mask works because 128 is a
// power of two: id 130 lands in bucket 2.
std::vector<SurfaceRecord*>& BucketOf(int32_t id) { return g_Buckets[static_cast<uint32_t>(id) & (kBuckets - 1)]; }

// Deletes the record but leaves its texture alone, so a texture it holds must be released first;
// pointers to the record are dead afterwards.
void Remove(SurfaceRecord* record) {
  auto& bucket = BucketOf(record->id);
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (*it == record) {
      bucket.erase(it);
      break;
    }
  }
  delete record;
}

CDeviceTexture* DeviceTextureOf(int32_t id) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr ? GR_Texture_GetRecord(record->texture) : nullptr;
}

void WriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Needed although memory output has nothing to flush: with a null flush function libpng falls back
// on its own, which expects a FILE.
void Flush(png_structp) {}

// Runs the stages; on a libpng error prints the stage's message and returns false. Nothing here may need a
// destructor: errors leave through longjmp.
bool Encode(png_structp png, png_infop info, std::vector<uint8_t>* out, png_bytep* rows, int32_t width,
            int32_t height) {
  // Volatile because it changes after setjmp; an ordinary local would have an indeterminate value
  // after the longjmp, and the message could name the wrong stage.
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

// Encodes into memory and saves only when that worked, so an encoding error leaves a file already
// at the path untouched. The row list and output buffer live here rather than in Encode, so the
// jump out of libpng does not skip their destructors.
bool write_png_file(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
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
  return ok && LoadSave_SaveFile(path, file.data(), static_cast<int32_t>(file.size()));
}

// A negative id asks for a new surface; any other must name an existing record, whose texture has
// to be released beforehand, since its number is overwritten here without being freed. Returns the
// id, or -1 on failure.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
  SurfaceRecord* record;
  if (id < 0) {
    id = g_SurfaceCounter;
    while (GR_Surface_Exists(id)) ++id;
    // If the counter stands at 3 and id 3 is taken, the surface gets 4 and the counter moves to 5,
    // so an id just freed is not handed out again at once.
    g_SurfaceCounter = id + 1;
    record = new SurfaceRecord{id, -1, 0, 0};
    BucketOf(id).push_back(record);
  } else {
    record = GR_Surface_Find(id);
    if (record == nullptr) return -1;
  }
  int32_t texture = GR_Texture_CreateEmpty(width, height, true);
  if (texture < 0) {
    if (id == g_ApplicationSurface) g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 1;
    Remove(record);
    return -1;
  }
  record->texture = texture;
  record->width = width;
  record->height = height;
  if (id == g_ApplicationSurface) {
    g_ApplicationSurfaceWidth = width;
    g_ApplicationSurfaceHeight = height;
  }
  return id;
}

SurfaceRecord* GR_Surface_Find(int32_t id) {
  for (SurfaceRecord* record : BucketOf(id))
    if (record->id == id) return record;
  return nullptr;
}

bool GR_Surface_Exists(int32_t id) { return GR_Surface_Find(id) != nullptr; }

void GR_Surface_ListIds(std::vector<int32_t>* ids) {
  ids->clear();
  for (const std::vector<SurfaceRecord*>& bucket : g_Buckets)
    for (const SurfaceRecord* record : bucket) ids->push_back(record->id);
}

int32_t GR_Surface_GetWidth(int32_t id) {
  if (id == g_ApplicationSurface && GR_Surface_Exists(id)) return g_ApplicationSurfaceWidth;
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr ? record->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
  if (id == g_ApplicationSurface && GR_Surface_Exists(id)) return g_ApplicationSurfaceHeight;
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr ? record->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr ? record->texture : -1;
}

// Detaches the surface from the targets and frees its texture, but leaves the record in its bucket
// with texture -1; the caller then deletes it or gives it a new texture.
SurfaceRecord* GR_Surface_Release(int32_t id) {
  SurfaceRecord* record = GR_Surface_Find(id);
  if (record == nullptr) return nullptr;
  // The main target is reset as a game's reset would; an extra target goes from its own slot only, so the
  // targets of the other slots stay as they are.
  if (g_SurfaceTarget[0] == id) GR_Surface_ResetTarget();
  // Runs after the reset because that brings back saved ids for the extra slots as well, and one
  // of them may be this surface.
  for (int32_t slot = 1; slot < 4; ++slot) {
    if (g_SurfaceTarget[slot] != id) continue;
    g_SurfaceTarget[slot] = -1;
    GR_D3D_SetRenderTarget(slot, nullptr);
  }
  GR_Texture_Free(record->texture);
  record->texture = -1;
  return record;
}

bool GR_Surface_Free(int32_t id, bool force) {
  if (!force && id == g_ApplicationSurface) return false;
  GR_Batch_Flush();
  SurfaceRecord* record = GR_Surface_Release(id);
  if (record == nullptr) return false;
  Remove(record);
  return true;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  GR_Batch_Flush();
  SurfaceRecord* record = GR_Surface_Release(id);
  if (record == nullptr) return false;
  record->width = record->height = 0;
  if (id == g_ApplicationSurface) g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 1;
  return GR_Surface_Create(width, height, id) >= 0;
}

void GR_Surface_FreeAll() {
  for (auto& bucket : g_Buckets) {
    std::vector<SurfaceRecord*> records = bucket;
    for (SurfaceRecord* record : records) GR_Surface_Release(record->id);
  }
  // Deletes the records but no textures, so the releases above have to come first.
  GR_Surface_ForgetAll();
  GR_Surface_DropStack();
}

void GR_Surface_ForgetAll() {
  for (auto& bucket : g_Buckets) {
    for (SurfaceRecord* record : bucket) delete record;
    bucket.clear();
  }
  g_ApplicationSurface = kNoApplicationSurface;
}

bool GR_Surface_SetTarget(int32_t id) { return GR_Surface_SetTargetExt(0, id); }

// Slot 0 is the main target and the one that pushes; slots 1 to 3 just replace their id, which the
// next push saves with the rest. A surface already in the slot counts as success and pushes
// nothing.
bool GR_Surface_SetTargetExt(int32_t slot, int32_t id) {
  if (slot < 0 || slot > 3 || !Device_Exists()) return false;
  GR_Batch_Flush();
  SurfaceRecord* record = GR_Surface_Find(id);
  if (record == nullptr) return false;
  if (g_SurfaceTarget[slot] == id) return true;
  CDeviceTexture* texture = GR_Texture_GetRecord(record->texture);
  if (texture == nullptr) return false;
  // 35 entries are 490 words and allow one more; 36 are 504 and are refused, which keeps the index
  // within g_SurfaceStack.
  if (g_SurfaceStackTop * kEntryWords > kStackWordLimit) return false;
  if (slot != 0) {
    g_SurfaceTarget[slot] = id;
    return GR_D3D_SetRenderTarget(slot, texture);
  }
  // The device layer saves its own target first; if it refuses, the viewport, view and target ids
  // here are still unchanged.
  if (!GR_D3D_PushRenderTarget()) {
    Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().", false);
    return false;
  }
  SurfaceStackEntry& entry = g_SurfaceStack[g_SurfaceStackTop++];
  entry.viewport = g_Viewport;
  entry.view = g_ViewRect;
  entry.noViewCulling = g_NoViewCulling;
  // Taken before slot 0 changes: going from no target to surface 5 and then 7 saves -1 and then 5,
  // and two resets return to 5 and then -1.
  std::memcpy(entry.targets, g_SurfaceTarget, sizeof entry.targets);
  if (!GR_D3D_SetRenderTarget(0, texture)) return false;
  GR_SetViewport(0, 0, record->width, record->height);
  GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(record->width), static_cast<float>(record->height), 0.0f);
  g_SurfaceTarget[0] = id;
  return true;
}

bool GR_Surface_ResetTarget() {
  if (!Device_Exists()) return false;
  GR_Batch_Flush();
  if (!GR_D3D_PopRenderTarget()) return false;
  if (g_SurfaceStackTop == 0) {
    g_SurfaceTarget[0] = -1;
    return false;
  }
  const SurfaceStackEntry& entry = g_SurfaceStack[--g_SurfaceStackTop];
  std::memcpy(g_SurfaceTarget, entry.targets, sizeof g_SurfaceTarget);
  g_NoViewCulling = entry.noViewCulling != 0 ? 1 : 0;
  // While the GUI is drawn its projection is set up afresh, and the saved view is not used.
  if (g_DrawingGui) {
    Room_SetGuiProjection();
  } else {
    GR_SetViewport(entry.viewport.x, entry.viewport.y, entry.viewport.width, entry.viewport.height);
    GR_SetViewProjection(entry.view.x, entry.view.y, entry.view.w, entry.view.h, entry.view.angle);
  }
  return true;
}

int32_t GR_Surface_StackDepth() { return g_SurfaceStackTop; }

void GR_Surface_DropStack() {
  g_SurfaceStackTop = 0;
  for (int32_t& target : g_SurfaceTarget) target = -1;
}

bool GR_Surface_Draw(int32_t id, float x, float y) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr && GR_Texture_Draw(record->texture, x, y);
}

bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr && GR_Texture_DrawExt(record->texture, 0.0f, 0.0f, x, y, xScale, yScale,
                                                 angle * kDegreesToRadians, colour, alpha);
}

bool GR_Surface_DrawStretchedExt(int32_t id, float x, float y, float width, float height, uint32_t colour,
                                 float alpha) {
  SurfaceRecord* record = GR_Surface_Find(id);
  // The record's size is a divisor below, so 0 is refused; a surface 64 wide drawn 160 wide gets a
  // scale of 2.5.
  if (record == nullptr || width <= 0 || height <= 0 || record->width <= 0 || record->height <= 0) return false;
  return GR_Texture_DrawExt(record->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(record->width),
                            height / static_cast<float>(record->height), 0.0f, colour, alpha);
}

bool GR_Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, uint32_t colour, float alpha) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr &&
         GR_Texture_DrawPart(record->texture, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
}

bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr &&
         GR_Texture_DrawGeneral(record->texture, left, top, width, height, x, y, xScale, yScale,
                                angle * kDegreesToRadians, colour1, colour2, colour3, colour4, alpha);
}

bool GR_Surface_DrawTiledExt(int32_t id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                             bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                             uint32_t colour, float alpha) {
  SurfaceRecord* record = GR_Surface_Find(id);
  return record != nullptr &&
         GR_Texture_DrawTiled(record->texture, 0.0f, 0.0f, x, y, xScale, yScale, tileHorizontally, tileVertically,
                              areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
}

TBitmap* GR_Surface_ToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Device_Exists()) return nullptr;
  GR_Batch_Flush();
  CDeviceTexture* texture = DeviceTextureOf(id);
  if (texture == nullptr) return nullptr;
  uint8_t* pixels = GR_D3D_ReadTexture(texture, x, y, width, height);
  if (pixels == nullptr) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetPixelFormat(kPixelFormat32);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* to = nullptr;
    bitmap->ScanLine(row, &to, nullptr);
    // Rows are copied one at a time because the bitmap gives out an address per row, while the
    // pixels read back are packed without gaps. The size_t cast keeps large offsets from
    // overflowing 32-bit arithmetic.
    std::memcpy(to, pixels + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
  }
  MemoryManager_Free(pixels);
  return bitmap;
}

// The size is written once the surface and its device texture are found, even if the read then
// returns null. A returned buffer belongs to the caller, who frees it with MemoryManager_Free.
uint8_t* GR_Surface_ReadPixels(int32_t id, int32_t* width, int32_t* height) {
  SurfaceRecord* record = GR_Surface_Find(id);
  CDeviceTexture* texture = DeviceTextureOf(id);
  if (record == nullptr || texture == nullptr) return nullptr;
  *width = record->width;
  *height = record->height;
  return GR_D3D_ReadTexture(texture, 0, 0, record->width, record->height);
}

// Converts between BGRA and RGBA in place, and a second call undoes it: 10, 20, 30, 255 becomes
// 30, 20, 10, 255. The count is in pixels, not bytes.
void Graphics_SwapRedBlue(uint8_t* pixels, int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

void Graphics_FillAlpha(uint8_t* pixels, int32_t count) {
  for (int32_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
}
