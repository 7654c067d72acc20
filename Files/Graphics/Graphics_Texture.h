// Texture slots and texture-page entries: the small integer texture ids the rest of the system draws with,
// the page entries (TPAG items) naming rectangles on them with the handles scripts hold for them, and the
// textured-quad drawing family through which sprites, backgrounds, surfaces and text reach the batcher.
//
// Texture handles as scripts hold them: -1 none; 0..16384 a texture id (valid while its slot is used);
// 16385 and above a page entry, 16385 + its index in the one table of all entries (the file's TPAG items
// in file order, then those made at run time). A value that names no entry is refused.
//
// Positions are pixels of the current projection; angles are radians (callers turn degrees into radians
// with the 32-bit float nearest pi / 180); a positive angle turns an image anticlockwise on the y-down
// screen. Colours are script colours 0xBBGGRR with an alpha 0..1 unless said otherwise. Every vertex has
// z = g_DrawDepth. The draws return false, drawing nothing, for an invalid id or an entry whose texture word
// is not a valid id.
#pragma once

#include <cstdint>

struct CDeviceTexture;
class CBitmap32;

// The TPAG item: eleven little-endian 16-bit words, used in place in the game data image (so it may lie at
// any byte). Target width and height 0 are drawn as 1, and GR_TPE_Draw and GR_TPE_DrawExt write the 1
// back into the entry.
struct __attribute__((packed)) TexturePageEntry {
  int16_t x, y, width, height;              // the stored rectangle on the page, in texels
  int16_t targetX, targetY;                 // where it is drawn inside the untrimmed image
  int16_t targetWidth, targetHeight;        // its drawn size
  int16_t untrimmedWidth, untrimmedHeight;  // the untrimmed image (the tile step of tiled drawing)
  int16_t texture;                          // in the file the TXTR index; from loading on the texture id
};
static_assert(sizeof(TexturePageEntry) == 22);

struct TextureSlot {
  CDeviceTexture* texture;  // owned; null when free
  int16_t width, height;    // of the image (the texture may be larger)
  float inverseWidth;       // 1 / the device texture's width
  float inverseHeight;
  uint8_t used;
};

constexpr int32_t kLastTextureId = 16384;
// Tiled draws of more tiles than this (a scale near 0 over a large area) draw nothing: the screen could not
// show them apart.
constexpr int64_t kMostTiles = int64_t{1} << 24;
constexpr int32_t kFirstPageEntryHandle = 16385;

extern TextureSlot** g_TextureSlots;
extern int32_t g_TextureSlotCount;
// Set by "shader_enable_corner_id": the page-entry draws and GR_Texture_Draw put each corner's code in the
// lowest bit of the red and blue bytes of its colour (top-left red 0 blue 0, top-right 0 1, bottom-right
// 1 0, bottom-left 1 1; the tiled entry draw numbers them bottom-left 0 0, top-left 0 1, top-right 1 0,
// bottom-right 1 1).
extern uint8_t g_CornerIdEnabled;

// Slot table. Freed ids are reused lowest first; ids stop at kLastTextureId (a creation beyond gives -1 and
// a console line). The creations give -1 when the device texture cannot be made.
int32_t GR_Texture_FindFreeSlot();
// Format A8R8G8B8; a render target keeps the exact size, another texture is rounded up to powers of two.
int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget);
// Length width x height x 4: raw 32-bit pixels; any other length: encoded image data.
int32_t GR_Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, uint32_t length);
// A TXTR page of the game file (the remaining two arguments are the loader's; unused here). Data that does
// not decode still gives a slot, whose texture draws as none.
int32_t GR_Texture_CreateFromData(const uint8_t* data, uint32_t length, int32_t unused, uint32_t flag);
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// White pixels with the coverage (one byte per pixel, rows of width bytes) as alpha.
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage);
// A slot around a device texture the slot then owns; inverses 1 / width and 1 / height.
int32_t GR_Texture_CreateFromRecord(CDeviceTexture* record, int32_t width, int32_t height);
bool GR_Texture_Exists(int32_t id);
CDeviceTexture* GR_Texture_GetRecord(int32_t id);
// The used fraction of the texture (width x inverse width); 1 for an invalid id.
float GR_Texture_GetWidth(int32_t id);
float GR_Texture_GetHeight(int32_t id);
// Nothing to do on this device (every texture is resident); invalid ids are ignored.
void GR_Texture_Preload(int32_t id);
void GR_Texture_SetPriority(int32_t id, int32_t priority);
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
// Forgets every slot without touching device textures (graphics start-up).
void GR_Texture_ResetTable();
void GR_Texture_Shutdown();
void GR_Texture_FlushAll();

// Page entries.
int32_t GR_TPE_Register(TexturePageEntry* entry);
// The entry goes; its handle names none afterwards.
void GR_TPE_Unregister(int32_t handle);
// The entry of a handle, or null when it names none.
TexturePageEntry* GR_TPE_FromHandle(int64_t handle);
// The handle of a registered entry, or -1.
int32_t GR_TPE_GetHandle(const TexturePageEntry* entry);
// Forgets every entry (the game file they live in is going).
void GR_TPE_ResetTable();
// The device texture of an entry's slot, or null.
CDeviceTexture* GR_TPE_GetRecord(const TexturePageEntry* entry);
// A new image of width x height holding the entry's stored rectangle read back from its page, placed at
// the entry's target offset (clipped to the image), the rest transparent black: the untrimmed image. Null
// when the entry or its page cannot be read.
CBitmap32* GR_TPE_ReadUntrimmed(const TexturePageEntry* entry, int32_t width, int32_t height);

// Whole slots.
bool GR_Texture_Draw(int32_t id, float x, float y);
bool GR_Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha);

// Page entries. The origin is the point of the untrimmed image that lands on (x, y).
bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y);
bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha);
bool GR_TPE_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                    float angle, uint32_t colour, float alpha);
// The part is given in the coordinates of the untrimmed image.
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                        uint32_t colour4, float alpha);
// Tiles cover the visible room rectangle of the current view; the area arguments are not used.
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop,
                      float areaWidth, float areaHeight, uint32_t colour, float alpha);

// One quad: corners (x, y) top-left, top-right, bottom-right, bottom-left; ARGB colours in the same order.
void GR_Texture_DrawQuadUV(CDeviceTexture* record, const float corners[8], float u0, float v0, float u1, float v1,
                           const uint32_t colours[4]);
