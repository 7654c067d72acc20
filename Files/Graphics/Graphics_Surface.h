// Surfaces: off-screen render targets in texture slots known to scripts by surface ids, the surface target
// stack that remembers what drawing was aimed at before, their draws through the textured-quad family,
// read-backs, and the PNG writer the surface, screen, sprite and background saves end in.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap;

struct SurfaceRecord {
  int32_t id;
  int32_t texture;  // texture id of its render target; -1 once released
  int32_t width, height;
};

constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);

// The surfaces of render-target slots 0..3; -1 none (slot 0 none: the back buffer).
extern int32_t g_SurfaceTarget[4];
// The application surface's id (kNoApplicationSurface when there is none) and its cached size.
extern int32_t g_ApplicationSurface;
extern int32_t g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight;

// id < 0: a new surface with the next id never handed out; id >= 0: a new texture for that existing
// surface. The id, or -1 when the render target cannot be made (the record then goes).
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
bool GR_Surface_Exists(int32_t id);
// Every surface's id in the table's order: bucket by bucket, each bucket in the order its surfaces came.
void GR_Surface_ListIds(std::vector<int32_t>* ids);
SurfaceRecord* GR_Surface_Find(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// Without force the application surface is refused.
bool GR_Surface_Free(int32_t id, bool force);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
// Unbinds the surface and frees its texture; the record stays.
SurfaceRecord* GR_Surface_Release(int32_t id);
// Every surface goes (device resets and shut-down); ids are still never handed out again.
void GR_Surface_FreeAll();
// Forgets every record without releasing textures (their slots were emptied already).
void GR_Surface_ForgetAll();
bool GR_Surface_SetTarget(int32_t id);
bool GR_Surface_SetTargetExt(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
// Surface stack entries in use.
int32_t GR_Surface_StackDepth();
// Forgets every entry and target: the scene begin has put the back buffer back as the only target, so
// what a game left set in the last frame would otherwise never pop again.
void GR_Surface_DropStack();

// Angles in degrees; colours 0xBBGGRR with alpha 0..1. False (nothing drawn) for an unknown id.
bool GR_Surface_Draw(int32_t id, float x, float y);
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha);
bool GR_Surface_DrawStretchedExt(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, uint32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
bool GR_Surface_DrawTiledExt(int32_t id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                             bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                             uint32_t colour, float alpha);

// A new 32-bit bitmap of the rectangle (what lies beyond the surface is zero); null when it cannot be read.
TBitmap* GR_Surface_ToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The whole surface read back as a new tracked block of 4 bytes a pixel (B, G, R, A; top row first) with
// its size written through width and height, or null.
uint8_t* GR_Surface_ReadPixels(int32_t id, int32_t* width, int32_t* height);

// Over count 4-byte pixels: red and blue exchanged; alpha set to 255.
void Graphics_SwapRedBlue(uint8_t* pixels, int32_t count);
void Graphics_FillAlpha(uint8_t* pixels, int32_t count);

// Writes width x height pixels of bytes R, G, B, A (rows top to bottom) as an 8-bit RGBA PNG under path in
// the save area, creating the folders of the path, with LoadSave_SaveFile (whole or not at all). False when
// the name is refused or the file cannot be written (the console says so), or after a libpng error (the
// console gets the stage's message).
bool write_png_file(const char* path, const uint8_t* pixels, int32_t width, int32_t height);
