// The frame cycle (scene begin and end, present), clearing, the screen size and viewport, and reading pixels
// back from the back buffer and from textures.
#pragma once

#include <cstdint>

struct CDeviceTexture;
class TBitmap;

struct Viewport {
  int32_t x, y, width, height;
};

extern int32_t g_SceneDepth;
extern int32_t g_ScreenWidth, g_ScreenHeight;
extern Viewport g_Viewport;  // -1 each before the first
extern uint64_t g_LastPresentMicroseconds;

bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_Present();
// Colour 0xAABBGGRR; flags 1 colour, 2 depth, 4 stencil. Depth is always cleared to 1.0 and stencil to 0.
void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);
void GR_SetScreenSize(int32_t width, int32_t height);
void GR_GetScreenSize(int32_t* width, int32_t* height);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// A new tracked block of *width x *height pixels (bytes B, G, R, A; top row first) of the back buffer or of
// the surface that is the target, the rectangle clipped to the full size given and to that source, the
// clipped size written back; null when nothing is left.
uint8_t* GR_D3D_ReadScreen(int32_t fullWidth, int32_t fullHeight, int32_t x, int32_t y, int32_t* width,
                           int32_t* height);
// One screen pixel as 0xAABBGGRR, 0 when it cannot be read.
uint32_t GR_GetPixel(int32_t x, int32_t y);
// A new tracked block of width x height pixels (bytes B, G, R, A) of a texture's rectangle from (x, y) on
// (negative x and y count as 0); what lies beyond the texture is zero. Render targets are read from what
// was last drawn into them. Null for an empty rectangle, one wholly outside, or a record without texture.
uint8_t* GR_D3D_ReadTexture(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Copies the rectangle of the source's pixels as they are (no blending) to (x, y) of the destination,
// clipped to both.
void GR_D3D_CopyTexture(CDeviceTexture* destination, int32_t x, int32_t y, CDeviceTexture* source, int32_t sx,
                        int32_t sy, int32_t width, int32_t height);
uint8_t* GR_D3D_ReadTextureRect(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// A new 32-bit platform bitmap of a screen rectangle, clipped to the visible bounds as the screen read-back
// clips; null when nothing is left. The caller owns it.
TBitmap* GR_ScreenToBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
