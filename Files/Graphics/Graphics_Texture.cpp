// The texture slot table, the table of page entries behind the script handles, and the textured quads.
#include "Files/Graphics/Graphics_Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

// Keeps device textures in a table of slots addressed by small ids, and writes textured quads for
// them into the vertex batcher. A create call finds a free slot, makes the device texture and
// fills the slot, which owns the texture until it is freed. Page entries describe rectangles on
// those textures and are reached from scripts through handles offset by kFirstPageEntryHandle. A
// draw looks up its slot, works out corner colours, positions and texture coordinates, and puts
// the vertices in at g_DrawDepth; without a used slot it returns false and draws nothing.
TextureSlot** g_TextureSlots = nullptr;
int32_t g_TextureSlotCount = 0;
// Nonzero makes some of the draws mark each vertex with a code for its corner, in the lowest bits
// of red and blue.
uint8_t g_CornerIdEnabled = 0;

namespace {

// Room for this many slot pointers (the table grows by doubling, the count by one), and the lowest id that
// may be free.
int32_t g_TextureSlotCapacity = 0;
int32_t g_FirstFreeSlot = 0;

// Holds pointers it does not own. The position is the handle less kFirstPageEntryHandle, so places
// are not closed up when an entry leaves.
std::vector<TexturePageEntry*> g_PageEntries;
std::unordered_map<const TexturePageEntry*, int32_t> g_PageEntryIndex;

constexpr int32_t kTriangleList = 4, kTriangleFan = 6;

// The range is checked before the table is read, which also covers the null table of an empty
// count.
TextureSlot* ValidSlot(int32_t id) {
  if (id < 0 || id >= g_TextureSlotCount) return nullptr;
  TextureSlot* slot = g_TextureSlots[id];
  return slot->used ? slot : nullptr;
}

TextureSlot* EntrySlot(const TexturePageEntry* entry) { return entry != nullptr ? ValidSlot(entry->texture) : nullptr; }

// 0 for an empty size avoids a division by zero; texture coordinates made with it come out as 0.
float Inverse(int32_t size) { return size > 0 ? 1.0f / static_cast<float>(size) : 0.0f; }

// Takes the record over without releasing one already there, so the slot must be free. The
// inverses belong to the device texture, which may be larger than the image: 100 pixels on a 128
// wide texture end at 100 / 128 = 0.78125.
void Fill(int32_t id, CDeviceTexture* record, int32_t width, int32_t height, float inverseWidth, float inverseHeight) {
  TextureSlot* slot = g_TextureSlots[id];
  slot->texture = record;
  slot->width = static_cast<int16_t>(width);
  slot->height = static_cast<int16_t>(height);
  slot->inverseWidth = inverseWidth;
  slot->inverseHeight = inverseHeight;
  slot->used = 1;
}

// The corner colours top-left, top-right, bottom-right, bottom-left of one colour, with the corner codes in
// the lowest bits of red (bit 16) and blue (bit 0) when asked.
struct Corners {
  uint32_t c[4];
};
// The two bits are cleared first so that the colour cannot disturb the code. Opaque white becomes
// 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF, so red and blue lose at most one step.
Corners CornerColours(uint32_t colour, bool codes) {
  if (!codes) return {{colour, colour, colour, colour}};
  uint32_t base = colour & ~0x10001u;
  return {{base, base | 1u, base | 0x10000u, base | 0x10001u}};
}

// Places corners given relative to an anchor, turned by the angle unless it is below the threshold.
struct Placer {
  float x, y, c, s;
  bool turn;
  // Below the threshold the corners are plain sums, free of the small errors sine and cosine would
  // bring in.
  Placer(float anchorX, float anchorY, float angle, float threshold)
      : x(anchorX), y(anchorY), c(1.0f), s(0.0f), turn(std::fabs(angle) >= threshold) {
    if (turn) {
      c = std::cos(angle);
      s = std::sin(angle);
    }
  }
  void At(float px, float py, float* outX, float* outY) const {
    if (!turn) {
      *outX = x + px;
      *outY = y + py;
      return;
    }
    *outX = x + px * c + py * s;
    *outY = y - px * s + py * c;
  }
};

inline void Put(Vertex24* v, float x, float y, uint32_t colour, float u, float w) {
  *v = {x, y, g_DrawDepth, colour, u, w};
}

// count is in vertices, not triangles. The caller fills each one of them before the next
// allocation.
Vertex24* Alloc(int32_t type, CDeviceTexture* record, int32_t count) {
  return static_cast<Vertex24*>(GR_Batch_Alloc(type, record, kLayoutTextured, count));
}

// Six vertices top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
void Quad6(CDeviceTexture* record, const float p[8], float u0, float v0, float u1, float v1, const uint32_t c[4]) {
  // p holds x, y pairs clockwise from the top-left corner. The top-left and bottom-right vertices
  // are written twice because both triangles share that diagonal.
  Vertex24* v = Alloc(kTriangleList, record, 6);
  Put(&v[0], p[0], p[1], c[0], u0, v0);
  Put(&v[1], p[2], p[3], c[1], u1, v0);
  Put(&v[2], p[4], p[5], c[2], u1, v1);
  Put(&v[3], p[4], p[5], c[2], u1, v1);
  Put(&v[4], p[6], p[7], c[3], u0, v1);
  Put(&v[5], p[0], p[1], c[0], u0, v0);
}

// A triangle fan top-left, top-right, bottom-right, bottom-left.
void Fan4(CDeviceTexture* record, const float p[8], float u0, float v0, float u1, float v1, const uint32_t c[4]) {
  Vertex24* v = Alloc(kTriangleFan, record, 4);
  Put(&v[0], p[0], p[1], c[0], u0, v0);
  Put(&v[1], p[2], p[3], c[1], u1, v0);
  Put(&v[2], p[4], p[5], c[2], u1, v1);
  Put(&v[3], p[6], p[7], c[3], u0, v1);
}

// The corners of the rectangle (left, top)-(right, bottom) about the placer's anchor.
void Rectangle(const Placer& at, float left, float top, float right, float bottom, float p[8]) {
  at.At(left, top, &p[0], &p[1]);
  at.At(right, top, &p[2], &p[3]);
  at.At(right, bottom, &p[4], &p[5]);
  at.At(left, bottom, &p[6], &p[7]);
}

// A part (left, top, width, height) of a slot's image as a fan from (start, start) to its scaled size about
// the placer's anchor.
void SlotPart(const TextureSlot* slot, const Placer& at, float start, float left, float top, float width, float height,
              float xScale, float yScale, const uint32_t colours[4]) {
  // The start moves only the top-left side; the far corner stays at the scaled size, so a start of
  // -0.5 widens the quad by half a pixel.
  float p[8];
  Rectangle(at, start, start, width * xScale, height * yScale, p);
  Fan4(slot->texture, p, left * slot->inverseWidth, top * slot->inverseHeight, (left + width) * slot->inverseWidth,
       (top + height) * slot->inverseHeight, colours);
}

// Target width and height 0 are drawn, and written back, as 1.
void FixTargetSize(TexturePageEntry* entry) {
  // The change goes into the entry itself and outlasts the draw.
  if (entry->targetWidth == 0) entry->targetWidth = 1;
  if (entry->targetHeight == 0) entry->targetHeight = 1;
}

struct EntryUV {
  float u0, v0, u1, v1;
};
// Turns texels on the page into coordinates from 0 to 1: x 64 and width 32 on a page 256 wide give
// 0.25 to 0.375.
EntryUV UVsOf(const TexturePageEntry* entry, const TextureSlot* slot) {
  return {entry->x * slot->inverseWidth, entry->y * slot->inverseHeight, (entry->x + entry->width) * slot->inverseWidth,
          (entry->y + entry->height) * slot->inverseHeight};
}

// The part of an untrimmed image that the stored rectangle holds, and where it lands.
struct Part {
  float x, y;
  float width, height;
  float xOffset, yOffset;  // into the stored rectangle
};
// left and top are in the untrimmed image, whose stored pixels begin at targetX, targetY. Each
// axis either skips the trimmed margin or starts inside the stored rectangle.
Part TrimPart(const TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
              float xScale, float yScale, float angle) {
  Part part = {x, y, width, height, 0.0f, 0.0f};
  float c = std::cos(angle), s = std::sin(angle);
  // With targetX 10, left 4 and width 20, the first 6 columns are margin: the width drops to 14
  // and, unturned at scale 1, the part lands 6 further right.
  if (entry->targetX > left) {
    float d = entry->targetX - left;
    part.width -= d;
    // Cut to whole pixels, towards zero, so the shift adds no fraction to the position.
    part.x += std::trunc(d * c * xScale);
    part.y -= std::trunc(d * s * yScale);
  } else {
    // The part begins at or after the stored pixels, so nothing is skipped: left 16 with targetX
    // 10 starts 6 columns in.
    part.xOffset = left - entry->targetX;
  }
  if (entry->targetY > top) {
    float d = entry->targetY - top;
    part.height -= d;
    part.x += std::trunc(d * s * xScale);
    part.y += std::trunc(d * c * yScale);
  } else {
    part.yOffset = top - entry->targetY;
  }
  part.width = std::min(part.width, static_cast<float>(entry->targetWidth));
  part.height = std::min(part.height, static_cast<float>(entry->targetHeight));
  return part;
}

uint32_t RoundedAlpha(float alpha) {
  // Clamped before the conversion; NaN converts to the lowest integer, which reads as 0.
  return static_cast<uint32_t>(std::max(Real_RoundInt32(std::clamp(alpha * 255.0f, 0.0f, 255.0f)), 0));
}

}  // namespace

// Returns an id without reserving it: a second call before Fill gives the same id. A create that
// fails after this call therefore loses no slot. No slot below g_FirstFreeSlot is free, so the
// search can start there.
int32_t GR_Texture_FindFreeSlot() {
  for (int32_t id = g_FirstFreeSlot; id < g_TextureSlotCount; ++id) {
    if (!g_TextureSlots[id]->used) {
      g_FirstFreeSlot = id;
      return id;
    }
  }
  // All present slots are taken, so later searches begin at the slot about to be added.
  g_FirstFreeSlot = g_TextureSlotCount;
  // The count would be the new id, so kLastTextureId itself can still be given out.
  if (g_TextureSlotCount > kLastTextureId) {
    g_Console->Output("No texture slot left: texture ids end at %d\n", kLastTextureId);
    return -1;
  }
  if (g_TextureSlotCount == g_TextureSlotCapacity) {
    // The capacity goes 16, 32, 64 and so on. The slots are separate blocks, so growing the table
    // moves only the pointers to them, and a TextureSlot pointer stays good.
    g_TextureSlotCapacity = std::max(16, g_TextureSlotCapacity * 2);
    MemoryManager_ReAllocPtr(reinterpret_cast<void**>(&g_TextureSlots),
                             static_cast<uint32_t>(sizeof(TextureSlot*)) * g_TextureSlotCapacity, __FILE__, __LINE__);
  }
  g_TextureSlots[g_TextureSlotCount] = static_cast<TextureSlot*>(MEM_ALLOC(sizeof(TextureSlot), true));
  // The old count is the new id.
  return g_TextureSlotCount++;
}

int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget) {
  int32_t id = GR_Texture_FindFreeSlot();
  if (id < 0) return -1;
  CDeviceTexture* record = GR_D3D_CreateTexture(width, height, 1, renderTarget, kTextureFormatARGB8);
  if (record == nullptr) return -1;
  // The inverses come from the size the device really made, while the slot keeps the size asked
  // for.
  Fill(id, record, width, height, Inverse(GR_D3D_TextureWidth(record)), Inverse(GR_D3D_TextureHeight(record)));
  return id;
}

// The length decides how data is read: exactly 4 bytes a pixel means raw pixels, as with 1024
// bytes for 16 x 16, and anything else goes to the decoder. The product is formed in 64 bits so
// large sizes do not wrap, and negative sizes count as 0.
int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, uint32_t length) {
  int32_t id = GR_Texture_FindFreeSlot();
  if (id < 0) return -1;
  TextureInformation info = {};
  CDeviceTexture* record =
      static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)) * 4 == length
          ? GR_D3D_CreateTextureFromPixels(static_cast<const uint32_t*>(data), width, height, &info)
          : GR_D3D_CreateTextureFromData(static_cast<const uint8_t*>(data), length, &info, kTextureFormatARGB8);
  if (record == nullptr) return -1;
  // The slot keeps the caller's width and height even when decoded data has another size; only the
  // inverses follow the texture.
  Fill(id, record, width, height, Inverse(info.width), Inverse(info.height));
  return id;
}

int32_t GR_Texture_CreateFromData(const uint8_t* data, uint32_t length, int32_t, uint32_t) {
  int32_t id = GR_Texture_FindFreeSlot();
  if (id < 0) return -1;
  TextureInformation info = {};
  CDeviceTexture* record = GR_D3D_CreateTextureFromData(data, length, &info, kTextureFormatARGB8);
  if (record == nullptr) return -1;
  // Here the image's own size is used, as the caller gives none that counts.
  Fill(id, record, info.width, info.height, Inverse(info.width), Inverse(info.height));
  return id;
}

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (bitmap == nullptr) return -1;
  CBitmap32::Data data = bitmap->GetData();
  // The length passed is 4 bytes a pixel, which selects the raw pixel path.
  return GR_Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), data.pixels,
                                     static_cast<uint32_t>(bitmap->GetWidth() * bitmap->GetHeight() * 4));
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage) {
  uint32_t count = static_cast<uint32_t>(std::max(width, 0)) * static_cast<uint32_t>(std::max(height, 0));
  // The extra 4 bytes keep the request above zero for an empty image.
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(count * 4 + 4, false));
  // White with the coverage as alpha, so the vertex colour alone tints it: a coverage of 128 gives
  // 0x80FFFFFF.
  for (uint32_t i = 0; i < count; ++i) pixels[i] = 0x00FFFFFFu | static_cast<uint32_t>(coverage[i]) << 24;
  int32_t id = GR_Texture_CreateEmpty(width, height, false);
  // A failed upload gives the slot back at once, so the caller never gets an id without its
  // pixels. The pixel block is freed on either path.
  if (id >= 0 && !GR_D3D_UploadTexture(g_TextureSlots[id]->texture, 0, width, height, pixels)) {
    GR_Texture_Free(id);
    id = -1;
  }
  MemoryManager_Free(pixels);
  return id;
}

// On success the slot owns the record, and GR_Texture_Free will free it; on -1 it is still the
// caller's. Width and height must be those of the texture itself, since the inverses are made from
// them.
int32_t GR_Texture_CreateFromRecord(CDeviceTexture* record, int32_t width, int32_t height) {
  int32_t id = GR_Texture_FindFreeSlot();
  if (id < 0) return -1;
  Fill(id, record, width, height, Inverse(width), Inverse(height));
  return id;
}

bool GR_Texture_Exists(int32_t id) { return ValidSlot(id) != nullptr; }

CDeviceTexture* GR_Texture_GetRecord(int32_t id) {
  TextureSlot* slot = ValidSlot(id);
  return slot != nullptr ? slot->texture : nullptr;
}

// The share of the texture's width that the image fills, not pixels: 100 on a 128 wide texture
// gives 0.78125. An unknown id gives 1.
float GR_Texture_GetWidth(int32_t id) {
  TextureSlot* slot = ValidSlot(id);
  return slot != nullptr ? slot->width * slot->inverseWidth : 1.0f;
}

float GR_Texture_GetHeight(int32_t id) {
  TextureSlot* slot = ValidSlot(id);
  return slot != nullptr ? slot->height * slot->inverseHeight : 1.0f;
}

void GR_Texture_Preload(int32_t) {}
void GR_Texture_SetPriority(int32_t, int32_t) {}

// An id that is unknown or already free is ignored. The slot's block stays in the table, so the
// other ids keep their places.
void GR_Texture_Free(int32_t id) {
  TextureSlot* slot = ValidSlot(id);
  if (slot == nullptr) return;
  GR_D3D_FreeTexture(slot->texture);
  slot->texture = nullptr;
  slot->used = 0;
  // Lets the next create use this id again before any higher free one.
  g_FirstFreeSlot = std::min(g_FirstFreeSlot, id);
}

void GR_Texture_FreeAll() {
  // The textures must go before the table, because GR_Texture_ResetTable frees the slot blocks and
  // not what they point to.
  for (int32_t id = 0; id < g_TextureSlotCount; ++id) GR_Texture_Free(id);
  GR_Texture_ResetTable();
  GR_Surface_ForgetAll();  // their textures went with the rest
  // The white texture went with the rest.
  g_WhiteTextureSlot = -1;
  g_WhiteTexture = nullptr;
}

// Afterwards the table is as at start-up: the next search for a slot allocates it anew and ids
// begin at 0 again.
void GR_Texture_ResetTable() {
  for (int32_t id = 0; id < g_TextureSlotCount; ++id) MemoryManager_Free(g_TextureSlots[id]);
  MemoryManager_Free(g_TextureSlots);
  g_TextureSlots = nullptr;
  g_TextureSlotCount = 0;
  g_TextureSlotCapacity = 0;
  g_FirstFreeSlot = 0;
}

void GR_Texture_Shutdown() { GR_Texture_FreeAll(); }

// The device writes every texture as it is uploaded: there is nothing left to send.
void GR_Texture_FlushAll() {}

// Registering the same entry again returns its first handle. The entry stays the caller's and must
// outlive its registration.
int32_t GR_TPE_Register(TexturePageEntry* entry) {
  if (entry == nullptr) return -1;
  auto found = g_PageEntryIndex.find(entry);
  if (found != g_PageEntryIndex.end()) return kFirstPageEntryHandle + found->second;
  int32_t index = static_cast<int32_t>(g_PageEntries.size());
  g_PageEntries.push_back(entry);
  g_PageEntryIndex[entry] = index;
  return kFirstPageEntryHandle + index;
}

void GR_TPE_Unregister(int32_t handle) {
  TexturePageEntry* entry = GR_TPE_FromHandle(handle);
  if (entry == nullptr) return;
  // Removed from the index too, or a new entry at the same address would be taken for this one and
  // get its handle.
  g_PageEntryIndex.erase(entry);
  // Left as a hole: erasing the place would shift the handles of all later entries.
  g_PageEntries[static_cast<size_t>(handle - kFirstPageEntryHandle)] = nullptr;
}

// The handle is 64 bits wide and compared before it is narrowed, so a huge script number cannot
// wrap round to a valid one. An unregistered handle gives null as well.
TexturePageEntry* GR_TPE_FromHandle(int64_t handle) {
  if (handle < kFirstPageEntryHandle || handle - kFirstPageEntryHandle >= static_cast<int64_t>(g_PageEntries.size()))
    return nullptr;
  return g_PageEntries[static_cast<size_t>(handle - kFirstPageEntryHandle)];
}

// A null entry gives -1, because GR_TPE_Register never stores one.
int32_t GR_TPE_GetHandle(const TexturePageEntry* entry) {
  auto found = g_PageEntryIndex.find(entry);
  return found != g_PageEntryIndex.end() ? kFirstPageEntryHandle + found->second : -1;
}

// Handles start again from kFirstPageEntryHandle, so one kept from before may later name another
// entry.
void GR_TPE_ResetTable() {
  g_PageEntries.clear();
  g_PageEntries.shrink_to_fit();
  g_PageEntryIndex.clear();
}

CDeviceTexture* GR_TPE_GetRecord(const TexturePageEntry* entry) {
  TextureSlot* slot = EntrySlot(entry);
  return slot != nullptr ? slot->texture : nullptr;
}

// Rebuilds the image as it was before trimming, on a transparent background. The caller owns the
// bitmap; each early return frees what was made so far.
CBitmap32* GR_TPE_ReadUntrimmed(const TexturePageEntry* entry, int32_t width, int32_t height) {
  CDeviceTexture* page = GR_TPE_GetRecord(entry);
  if (page == nullptr) return nullptr;
  uint8_t* texels = GR_D3D_ReadTextureRect(page, entry->x, entry->y, entry->width, entry->height);
  if (texels == nullptr) return nullptr;
  auto* image = new CBitmap32(width, height, 0);
  if (!image->IsValid()) {
    MemoryManager_Free(texels);
    delete image;
    return nullptr;
  }
  uint32_t* pixels = image->GetData().pixels;
  // Cleared first because the copy below covers only the stored rectangle, and the margins must be
  // transparent.
  std::fill(pixels, pixels + static_cast<size_t>(image->GetWidth()) * image->GetHeight(), 0u);
  // The stored rectangle at its target offset; what falls outside the image is dropped.
  int32_t columns = std::min<int32_t>(entry->width, entry->targetWidth > 0 ? entry->targetWidth : entry->width);
  int32_t rows = std::min<int32_t>(entry->height, entry->targetHeight > 0 ? entry->targetHeight : entry->height);
  for (int32_t v = 0; v < rows; ++v) {
    int32_t y = entry->targetY + v;
    if (y < 0 || y >= image->GetHeight()) continue;
    for (int32_t u = 0; u < columns; ++u) {
      int32_t x = entry->targetX + u;
      if (x < 0 || x >= image->GetWidth()) continue;
      // The source row is entry->width texels long even when fewer columns are copied: with width
      // 10, row 2 and column 3 begin at (20 + 3) * 4 = 92 bytes.
      std::memcpy(&pixels[static_cast<size_t>(y) * image->GetWidth() + x],
                  texels + (static_cast<size_t>(v) * entry->width + u) * 4, 4);
    }
  }
  MemoryManager_Free(texels);
  return image;
}

bool GR_Texture_Draw(int32_t id, float x, float y) {
  TextureSlot* slot = ValidSlot(id);
  if (slot == nullptr) return false;
  // White leaves the texture's colours as they are, so only the draw alpha acts.
  Corners c = CornerColours(Colour_MakeARGB(0xFFFFFF, GR_Draw_GetAlpha()), g_CornerIdEnabled != 0);
  float w = slot->width, h = slot->height;
  float p[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  Quad6(slot->texture, p, 0.0f, 0.0f, w * slot->inverseWidth, h * slot->inverseHeight, c.c);
  return true;
}

bool GR_Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = ValidSlot(id);
  if (slot == nullptr) return false;
  // An empty slot is drawn as 8 x 8 over the whole texture, since 8 * 0.125 = 1. The slot keeps
  // these values.
  if (slot->width == 0 || slot->height == 0) {
    slot->width = slot->height = 8;
    slot->inverseWidth = slot->inverseHeight = 0.125f;
  }
  Corners c = CornerColours(Colour_MakeARGB(colour, alpha), false);
  // The origin is scaled with the image so that it lands on (x, y) and the turn goes round it:
  // origin 16 at scale 2 puts the left edge at -32.
  float left = -xOrigin * xScale, top = -yOrigin * yScale;
  float p[8];
  Rectangle(Placer(x, y, angle, 0.001f), left, top, left + slot->width * xScale, top + slot->height * yScale, p);
  Quad6(slot->texture, p, 0.0f, 0.0f, slot->width * slot->inverseWidth, slot->height * slot->inverseHeight, c.c);
  return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = ValidSlot(id);
  if (slot == nullptr) return false;
  Corners c = CornerColours(Colour_MakeARGB(colour, alpha), false);
  // The part's top-left corner is placed at (x, y), and the turn goes round that corner.
  SlotPart(slot, Placer(x, y, angle, 0.001f), 0.0f, left, top, width, height, xScale, yScale, c.c);
  return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
  TextureSlot* slot = ValidSlot(id);
  if (slot == nullptr) return false;
  uint32_t a = GR_AlphaToByte(alpha);
  uint32_t c[4] = {GR_MakeARGB(colour1, a), GR_MakeARGB(colour2, a), GR_MakeARGB(colour3, a), GR_MakeARGB(colour4, a)};
  // This draw needs ten times the angle of GR_Texture_DrawPart before it turns at all.
  Placer at(x, y, angle, 0.01f);
  // A turned part starts half a pixel up and left.
  SlotPart(slot, at, at.turn ? -0.5f : 0.0f, left, top, width, height, xScale, yScale, c);
  return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha) {
  TextureSlot* slot = ValidSlot(id);
  if (slot == nullptr) return false;
  // Steps are whole pixels while the quads keep their full size: 21 pixels at scale 0.5 step by 10
  // but are drawn 10.5 wide.
  int64_t stepX = Real_TruncInt64(slot->width * xScale);
  int64_t stepY = Real_TruncInt64(slot->height * yScale);
  // A tile under one pixel or a negative scale is refused; a step of 0 would also break the
  // remainder in run.
  if (stepX <= 0 || stepY <= 0) return false;
  uint32_t c = GR_MakeARGB(colour, RoundedAlpha(std::clamp(alpha, 0.0f, 1.0f)));
  uint32_t colours[4] = {c, c, c, c};
  float left = -xOrigin * xScale, top = -yOrigin * yScale;
  float right = left + slot->width * xScale, bottom = top + slot->height * yScale;
  float u1 = slot->width * slot->inverseWidth, v1 = slot->height * slot->inverseHeight;
  // The columns: on the tiling grid through (x, y), from the last start at or left of the area's edge
  // while they start inside the area; one at round(x) without tiling. The rows likewise.
  struct Run {
    int64_t start, count;
  };
  auto run = [](float position, int64_t step, float areaStart, float areaSize, bool tiled) {
    int64_t start = Real_RoundInt64(position);
    if (!tiled) return Run{start, 1};
    // Brings the start into the range above -step up to 0. Position 5 with step 32 gives -27; an
    // area from 0 to 100 then needs ceil(127 / 32) = 4 tiles, at -27, 5, 37 and 69.
    start %= step;
    if (start > 0) start -= step;
    double behind = static_cast<double>(areaStart) - static_cast<double>(start + step);
    // Skips tiles that end before the area. For an area from 50, the tile at -27 ends at 5, 45
    // short, so two steps move the start to 37.
    if (behind > 0) start += Real_TruncInt64(std::ceil(behind / static_cast<double>(step))) * step;
    double end = static_cast<double>(areaStart) + static_cast<double>(areaSize);
    double count = std::ceil((end - static_cast<double>(start)) / static_cast<double>(step));
    // The cap comes before the conversion, as a double too large for the integer type has no
    // defined result. A NaN count fails the comparison and becomes 0.
    return Run{start, count > 0 ? static_cast<int64_t>(std::min(count, 1e12)) : 0};
  };
  Run columns = run(x, stepX, areaLeft, areaWidth, tileHorizontally);
  Run rows = run(y, stepY, areaTop, areaHeight, tileVertically);
  // Multiplied as doubles, since the product of two capped counts would overflow 64 bits.
  if (static_cast<double>(columns.count) * static_cast<double>(rows.count) > kMostTiles) return false;
  for (int64_t j = 0; j < rows.count; ++j) {
    float cy = static_cast<float>(rows.start + j * stepY);
    for (int64_t i = 0; i < columns.count; ++i) {
      // Each place is worked out from the whole-number start, so no rounding error builds up along
      // the row.
      float cx = static_cast<float>(columns.start + i * stepX);
      float p[8] = {cx + left, cy + top, cx + right, cy + top, cx + right, cy + bottom, cx + left, cy + bottom};
      Fan4(slot->texture, p, 0.0f, 0.0f, u1, v1, colours);
    }
  }
  return true;
}

bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y) {
  TextureSlot* slot = EntrySlot(entry);
  if (slot == nullptr) return false;
  FixTargetSize(entry);
  Corners c = CornerColours(Colour_MakeARGB(0xFFFFFF, GR_Draw_GetAlpha()), g_CornerIdEnabled != 0);
  // The stored pixels land at their offset in the untrimmed image, so trimming does not move the
  // picture. The whole stored rectangle is stretched over the target size.
  float l = x + entry->targetX, t = y + entry->targetY;
  float r = l + entry->targetWidth, b = t + entry->targetHeight;
  float p[8] = {l, t, r, t, r, b, l, b};
  EntryUV uv = UVsOf(entry, slot);
  Quad6(slot->texture, p, uv.u0, uv.v0, uv.u1, uv.v1, c.c);
  return true;
}

bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(entry);
  if (slot == nullptr) return false;
  Corners c = CornerColours(Colour_MakeARGB(colour, alpha), g_CornerIdEnabled != 0);
  // The corners are used just as given, clockwise from top-left; the target offset and size play
  // no part.
  float p[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  EntryUV uv = UVsOf(entry, slot);
  Quad6(slot->texture, p, uv.u0, uv.v0, uv.u1, uv.v1, c.c);
  return true;
}

bool GR_TPE_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                    float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(entry);
  if (slot == nullptr) return false;
  Corners c = CornerColours(Colour_MakeARGB(colour, alpha), g_CornerIdEnabled != 0);
  // The origin belongs to the untrimmed image: targetX 4 with origin 16 at scale 2 puts the left
  // edge at -24.
  float left = (entry->targetX - xOrigin) * xScale, top = (entry->targetY - yOrigin) * yScale;
  // Must come before the far corners, which are made from the target size.
  FixTargetSize(entry);
  float p[8];
  Rectangle(Placer(x, y, angle, 0.001f), left, top, left + entry->targetWidth * xScale,
            top + entry->targetHeight * yScale, p);
  EntryUV uv = UVsOf(entry, slot);
  Quad6(slot->texture, p, uv.u0, uv.v0, uv.u1, uv.v1, c.c);
  return true;
}

bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(entry);
  if (slot == nullptr) return false;
  Corners c = CornerColours(Colour_MakeARGB(colour, alpha), g_CornerIdEnabled != 0);
  Part part = TrimPart(entry, left, top, width, height, x, y, xScale, yScale, angle);
  float p[8];
  Rectangle(Placer(part.x, part.y, angle, 0.001f), 0.0f, 0.0f, part.width * xScale, part.height * yScale, p);
  // The stored rectangle may be scaled on its page: source over target size.
  float rx = static_cast<float>(entry->width) / static_cast<float>(std::max<int16_t>(entry->targetWidth, 1));
  // The floor of 1 keeps an empty target size from dividing by zero. A stored height of 32 for a
  // target of 64 gives 0.5, so one drawn row takes half a texel row.
  float ry = static_cast<float>(entry->height) / static_cast<float>(std::max<int16_t>(entry->targetHeight, 1));
  float u0 = (entry->x + rx * part.xOffset) * slot->inverseWidth;
  float v0 = (entry->y + ry * part.yOffset) * slot->inverseHeight;
  float u1 = u0 + rx * part.width * slot->inverseWidth;
  float v1 = v0 + ry * part.height * slot->inverseHeight;
  // Top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
  Vertex24* v = Alloc(kTriangleList, slot->texture, 6);
  Put(&v[0], p[0], p[1], c.c[0], u0, v0);
  Put(&v[1], p[2], p[3], c.c[1], u1, v0);
  Put(&v[2], p[6], p[7], c.c[3], u0, v1);
  Put(&v[3], p[2], p[3], c.c[1], u1, v0);
  Put(&v[4], p[4], p[5], c.c[2], u1, v1);
  Put(&v[5], p[6], p[7], c.c[3], u0, v1);
  return true;
}

bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                        uint32_t colour4, float alpha) {
  TextureSlot* slot = EntrySlot(entry);
  if (slot == nullptr) return false;
  uint32_t a = RoundedAlpha(alpha);
  uint32_t colours[4] = {GR_MakeARGB(colour1, a), GR_MakeARGB(colour2, a), GR_MakeARGB(colour3, a),
                         GR_MakeARGB(colour4, a)};
  // CornerColours spreads a single colour, so the codes are put into the four colours here, in its
  // order; the top-left keeps 00.
  if (g_CornerIdEnabled) {
    for (uint32_t& c : colours) c &= ~0x10001u;
    colours[1] |= 1u;
    colours[2] |= 0x10000u;
    colours[3] |= 0x10001u;
  }
  Part part = TrimPart(entry, left, top, width, height, x, y, xScale, yScale, angle);
  float p[8];
  Rectangle(Placer(part.x, part.y, angle, 0.01f), 0.0f, 0.0f, part.width * xScale, part.height * yScale, p);
  float u0 = (entry->x + part.xOffset) * slot->inverseWidth, v0 = (entry->y + part.yOffset) * slot->inverseHeight;
  float u1 = (entry->x + part.xOffset + part.width) * slot->inverseWidth;
  float v1 = (entry->y + part.yOffset + part.height) * slot->inverseHeight;
  GR_Texture_DrawQuadUV(slot->texture, p, u0, v0, u1, v1, colours);
  return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool tileHorizontally, bool tileVertically, float, float, float, float,
                      uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(entry);
  // Tiny and negative scales are refused before they can become steps.
  if (xScale < 0.0001f || yScale < 0.0001f || slot == nullptr) return false;
  // With no direction to repeat in, this is one plain image.
  if (!tileHorizontally && !tileVertically)
    return GR_TPE_DrawExt(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
  // The untrimmed size sets the spacing, so trimmed margins remain as gaps between the tiles.
  float stepX = entry->untrimmedWidth * xScale, stepY = entry->untrimmedHeight * yScale;
  // Written as negations so that NaN is refused too.
  if (!(stepX > 0.0f) || !(stepY > 0.0f)) return false;
  const ViewBounds& area = g_ViewBounds;
  auto span = [](float position, float step, int32_t low, int32_t high, bool tiled, float* start) {
    if (!tiled) {
      *start = position;
      return step;
    }
    *start = low + std::fmod(position - low, step) - step;
    return ((high - low + step - 1.0f) / step + 2.0f) * step;
  };
  float startX, startY;
  float spanX = span(x, stepX, area.x1, area.x2, tileHorizontally, &startX);
  float spanY = span(y, stepY, area.y1, area.y2, tileVertically, &startY);
  double columnCount = std::trunc(static_cast<double>(spanX) / stepX);
  double rowCount = std::trunc(static_cast<double>(spanY) / stepY);
  // Also turns NaN away, as any comparison with it is false.
  if (!(columnCount * rowCount <= kMostTiles)) return false;
  if (columnCount <= 0 || rowCount <= 0) return true;
  int64_t columns = static_cast<int64_t>(columnCount), rows = static_cast<int64_t>(rowCount);
  uint32_t base = Colour_MakeARGB(colour, alpha);
  // Bottom-left 00, top-left 01, top-right 10, bottom-right 11 (red bit, blue bit).
  uint32_t bl = base, tl = base, tr = base, br = base;
  // These codes count from the bottom-left corner, unlike those of CornerColours, which count from
  // the top-left.
  if (g_CornerIdEnabled) {
    bl = base & ~0x10001u;
    tl = bl | 1u;
    tr = bl | 0x10000u;
    br = bl | 0x10001u;
  }
  EntryUV uv = UVsOf(entry, slot);
  float tileWidth = entry->targetWidth * xScale, tileHeight = entry->targetHeight * yScale;
  float offsetX = startX + entry->targetX * xScale, offsetY = startY + entry->targetY * yScale;
  // Whole rows go into each allocation while they fit the batcher's largest; a row longer than that is
  // split.
  const int64_t maxTiles = GR_Batch_MaxVertices() / 6;
  // With room for 1000 tiles, 300 columns give 900 an allocation, three whole rows, and 1500
  // columns give 1000.
  int64_t perAllocation = columns <= maxTiles ? (maxTiles / columns) * columns : maxTiles;
  int64_t total = columns * rows;
  for (int64_t first = 0; first < total; first += perAllocation) {
    int64_t count = std::min(perAllocation, total - first);
    Vertex24* v = Alloc(kTriangleList, slot->texture, static_cast<int32_t>(count * 6));
    for (int64_t k = first; k < first + count; ++k, v += 6) {
      // k numbers the tiles row by row, so an allocation may begin in the middle of a row: with 4
      // columns, tile 6 is column 2 of row 1.
      float l = offsetX + static_cast<float>(k % columns) * stepX;
      float t = offsetY + static_cast<float>(k / columns) * stepY;
      float r = l + tileWidth, b = t + tileHeight;
      Put(&v[0], l, b, bl, uv.u0, uv.v1);
      Put(&v[1], l, t, tl, uv.u0, uv.v0);
      Put(&v[2], r, t, tr, uv.u1, uv.v0);
      Put(&v[3], r, t, tr, uv.u1, uv.v0);
      Put(&v[4], r, b, br, uv.u1, uv.v1);
      Put(&v[5], l, b, bl, uv.u0, uv.v1);
    }
  }
  return true;
}

// For callers that hold a texture record and not a slot id. The corners are x, y pairs clockwise
// from top-left, and the colours follow the same order.
void GR_Texture_DrawQuadUV(CDeviceTexture* record, const float corners[8], float u0, float v0, float u1, float v1,
                           const uint32_t colours[4]) {
  Quad6(record, corners, u0, v0, u1, v1, colours);
}
