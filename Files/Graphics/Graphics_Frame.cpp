// Scene bracketing, present, clears (by the device or, for adapters that clear badly, by a drawn quad),
// the screen size and viewport, and the screen read-back.
#include "Files/Graphics/Graphics_Frame.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Clock.h"
#include "Platform/MemoryManager.h"

int32_t g_SceneDepth = 0;
int32_t g_ScreenWidth = 0, g_ScreenHeight = 0;
Viewport g_Viewport = {-1, -1, -1, -1};
uint64_t g_LastPresentMicroseconds = 0;

namespace {

uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// The clear drawn as a full-viewport quad through the batcher, with z always passing.
void ManualClear(uint32_t colourARGB, float depth, uint32_t flags) {
  Matrix saved[3];
  for (int32_t i = 0; i < 3; ++i) GR_D3D_GetMatrix(i, &saved[i]);
  g_RenderStateCache.Save();
  // The quad is drawn by the fixed-function pipeline, whatever shader the game has chosen.
  CShader* wanted = g_WantedShader;
  GR_Shader_SetWanted(nullptr);
  GR_Shader_Apply();
  CRenderStateCache& cache = g_RenderStateCache;
  cache.SetRenderState(EngineState::ZEnable, 1);
  cache.SetRenderState(EngineState::ZFunc, 8);
  cache.SetRenderState(EngineState::AlphaBlend, 0);
  cache.SetRenderState(EngineState::AlphaTest, 0);
  cache.SetRenderState(EngineState::Lighting, 0);
  cache.SetRenderState(EngineState::Culling, 0);
  cache.SetRenderState(EngineState::ColourWriteMask, (flags & kClearTarget) ? 15 : 0);
  cache.SetRenderState(EngineState::ZWrite, (flags & kClearZBuffer) ? 1 : 0);
  g_HalfPixelOffset = 0;
  Matrix identity;
  Matrix_Identity(&identity);
  for (int32_t i = 0; i < 3; ++i) GR_D3D_SetMatrix(i, identity);
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  // The quad reaches only slot 0's target: with several bound, each is cleared from slot 0 in turn, the
  // depth surface beside the first alone, each over the game's viewport as the device's own clear does.
  const int32_t slots = std::min(g_MaxRenderTargets, 4);
  DeviceSurface* bound[4] = {};
  DeviceSurface* targets[4];
  int32_t count = 0;
  for (int32_t slot = 0; slot < slots; ++slot) {
    bound[slot] = Device_GetRenderTarget(slot);
    if (bound[slot] != nullptr) targets[count++] = bound[slot];
  }
  DeviceSurface* depthSurface = Device_GetDepthStencilSurface();
  // Binding slot 0 sets the viewport to the whole target: the game's is put back before each quad.
  const DeviceViewport viewport = Device_GetViewport();
  bool pushed = false;
  if (count > 1) {
    pushed = GR_D3D_PushRenderTarget();
    for (int32_t slot = 1; slot < slots; ++slot) Device_SetRenderTarget(slot, nullptr);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (count > 1) {
      Device_SetRenderTarget(0, targets[i]);
      Device_SetDepthStencilSurface(i == 0 ? depthSurface : nullptr);
      Device_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height, viewport.minZ, viewport.maxZ);
    }
    auto* v = static_cast<Vertex*>(GR_Batch_Alloc(5, nullptr, kLayoutColour, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int c = 0; c < 4; ++c) v[c] = {corners[c][0], corners[c][1], depth, colourARGB};
    GR_Batch_Flush();
  }
  if (count > 1) {
    // A full stack refused the push: popping would take the game's own entry, so the targets go back by
    // hand.
    if (pushed) {
      GR_D3D_PopRenderTarget();
    } else {
      for (int32_t slot = 0; slot < slots; ++slot) Device_SetRenderTarget(slot, bound[slot]);
      Device_SetDepthStencilSurface(depthSurface);
    }
    Device_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height, viewport.minZ, viewport.maxZ);
  }
  cache.Restore();
  for (int32_t i = 0; i < 3; ++i) GR_D3D_SetMatrix(i, saved[i]);
  GR_Shader_SetWanted(wanted);
  GR_Shader_Apply();
  g_HalfPixelOffset = 1;
}

}  // namespace

bool GR_D3D_Start_Frame() {
  ProfilerScope scope(kProfileStartFrame);
  if (!Device_Exists()) return false;
  GR_D3D_BeginScene();
  return true;
}

void GR_D3D_BeginScene() {
  if (!Device_Exists() || g_SceneDepth != 0) return;
  // Devices here are never lost, so there is nothing to repair before the scene.
  Device_BeginScene();
  GR_D3D_PopAllRenderTargets();
  GR_Surface_DropStack();
  GR_Window_ReadClientSize();
  GR_Profile_BeginFrame();  // zeroes the draw-call and texture-swap counts too
  g_SceneDepth += 1;
}

bool GR_D3D_Finish_Frame(bool present) {
  ProfilerScope scope(kProfileEndFrame);
  if (!Device_Exists()) return false;
  GR_D3D_EndScene();
  uint64_t t0 = Clock_GetMicroseconds();
  if (present) GR_D3D_Present();
  g_LastPresentMicroseconds = Clock_GetMicroseconds() - t0;
  return true;
}

void GR_D3D_EndScene() {
  if (!Device_Exists() || g_SceneDepth != 1) return;
  GR_Batch_Flush();
  GR_Overlay_Draw();
  g_SceneDepth -= 1;
  GR_Batch_Flush();
  // One target left pushed is restored; a deeper stack is dropped as it is.
  if (g_RenderTargetTop == 1)
    GR_D3D_PopRenderTarget();
  else
    GR_D3D_DropRenderTargets();
  GR_Batch_Flush();
  GR_Batch_EndFrame();
  Device_EndScene();
  GR_D3D_PopAllRenderTargets();
}

bool GR_D3D_Present() {
  RunOutsideCall outside;  // the swap may wait on the X server
  GR_D3D_ShowWindowFirstTime();
  return Device_Present();
}

void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags) {
  if (!Device_Exists() || flags == 0) return;
  GR_Batch_Flush();
  uint32_t argb = SwapRedBlue(colour);
  if (g_ManualClears) {
    ManualClear(argb, depth, flags);
    return;
  }
  uint32_t deviceFlags =
      (flags & 1 ? kClearTarget : 0) | (flags & 2 ? kClearZBuffer : 0) | (flags & 4 ? kClearStencil : 0);
  Device_Clear(deviceFlags, argb, 1.0f, 0);
}

void GR_SetScreenSize(int32_t width, int32_t height) {
  int32_t screenWidth = GR_D3D_DisplayGetWidth(), screenHeight = GR_D3D_DisplayGetHeight();
  if (screenWidth > 0) width = std::min(width, screenWidth);
  if (screenHeight > 0) height = std::min(height, screenHeight);
  if (width == g_ScreenWidth && height == g_ScreenHeight) return;
  g_ScreenWidth = width;
  g_ScreenHeight = height;
  if (Device_Exists()) {
    GR_Batch_Flush();
    g_Viewport = {0, 0, width, height};
    GR_D3D_SetViewport(0, 0, width, height);
  }
  GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_GetScreenSize(int32_t* width, int32_t* height) {
  *width = g_ScreenWidth;
  *height = g_ScreenHeight;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Device_Exists()) return;
  GR_Batch_Flush();
  g_Viewport = {x, y, width, height};
  GR_D3D_SetViewport(x, y, width, height);
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Device_Exists()) return;
  Device_SetViewport(x, y, width, height, 0.0f, 1.0f);
}

uint8_t* GR_D3D_ReadScreen(int32_t fullWidth, int32_t fullHeight, int32_t x, int32_t y, int32_t* width,
                           int32_t* height) {
  if (!Device_Exists()) return nullptr;
  GR_Batch_Flush();
  int32_t w = *width, h = *height;
  // A rectangle starting left of or above the screen is moved onto it, keeping its size.
  x = std::max(x, 0);
  if (static_cast<int64_t>(x) + w > fullWidth) w = fullWidth - x;
  y = std::max(y, 0);
  if (static_cast<int64_t>(y) + h > fullHeight) h = fullHeight - y;
  if (w <= 0 || h <= 0) return nullptr;
  // The source is the back buffer, or what has been drawn into the surface that is the target.
  DeviceSurface* source = nullptr;
  int32_t sourceWidth = g_BackBufferWidth, sourceHeight = g_BackBufferHeight;
  if (g_SurfaceTarget[0] != -1) {
    CDeviceTexture* texture = GR_Texture_GetRecord(GR_Surface_GetTexture(g_SurfaceTarget[0]));
    if (texture == nullptr || texture->renderSurface == nullptr) return nullptr;
    source = texture->renderSurface;
    sourceWidth = GR_D3D_TextureWidth(texture);
    sourceHeight = GR_D3D_TextureHeight(texture);
  }
  if (static_cast<int64_t>(x) + w > sourceWidth) w = sourceWidth - x;
  if (static_cast<int64_t>(y) + h > sourceHeight) h = sourceHeight - y;
  if (w <= 0 || h <= 0) return nullptr;
  *width = w;
  *height = h;
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4, false));
  bool read =
      source != nullptr ? Device_ReadSurface(source, x, y, w, h, pixels) : Device_ReadBackBuffer(x, y, w, h, pixels);
  if (!read) {
    MemoryManager_Free(pixels);
    return nullptr;
  }
  return pixels;
}

uint32_t GR_GetPixel(int32_t x, int32_t y) {
  // The read-back would move a point left of or above the screen onto its edge: it has no pixel.
  if (x < 0 || y < 0) return 0;
  int32_t w = 1, h = 1;
  uint8_t* block = GR_D3D_ReadScreen(g_ScreenWidth, g_ScreenHeight, x, y, &w, &h);
  if (block == nullptr) return 0;
  uint32_t p;
  std::memcpy(&p, block, 4);
  MemoryManager_Free(block);
  return SwapRedBlue(p);
}

uint8_t* GR_D3D_ReadTexture(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Device_Exists() || texture == nullptr || texture->texture == nullptr) return nullptr;
  GR_Batch_Flush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (width <= 0 || height <= 0) return nullptr;
  int32_t copiedWidth =
      static_cast<int32_t>(std::min<int64_t>(width, static_cast<int64_t>(GR_D3D_TextureWidth(texture)) - x));
  int32_t copiedHeight =
      static_cast<int32_t>(std::min<int64_t>(height, static_cast<int64_t>(GR_D3D_TextureHeight(texture)) - y));
  if (copiedWidth <= 0 || copiedHeight <= 0) return nullptr;
  // Managed textures are read from the texture, render targets from what was drawn into them.
  DeviceSurface* source =
      (texture->flags & kTexturePoolManaged) ? Device_GetTextureSurface(texture->texture) : texture->renderSurface;
  auto* copied = static_cast<uint8_t*>(
      MEM_ALLOC(static_cast<uint32_t>(copiedWidth) * static_cast<uint32_t>(copiedHeight) * 4, false));
  if (!Device_ReadSurface(source, x, y, copiedWidth, copiedHeight, copied)) {
    MemoryManager_Free(copied);
    return nullptr;
  }
  auto* block =
      static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4, true));
  for (int32_t row = 0; row < copiedHeight; ++row)
    std::memcpy(block + static_cast<size_t>(row) * width * 4, copied + static_cast<size_t>(row) * copiedWidth * 4,
                static_cast<size_t>(copiedWidth) * 4);
  MemoryManager_Free(copied);
  return block;
}

void GR_D3D_CopyTexture(CDeviceTexture* destination, int32_t dx, int32_t dy, CDeviceTexture* source, int32_t sx,
                        int32_t sy, int32_t width, int32_t height) {
  if (!Device_Exists() || destination == nullptr || source == nullptr || destination->renderSurface == nullptr ||
      source->renderSurface == nullptr)
    return;
  GR_Batch_Flush();
  int64_t w = width, h = height, x0 = sx, y0 = sy, x1 = dx, y1 = dy;
  if (x0 < 0) w += x0, x1 -= x0, x0 = 0;
  if (y0 < 0) h += y0, y1 -= y0, y0 = 0;
  if (x1 < 0) w += x1, x0 -= x1, x1 = 0;
  if (y1 < 0) h += y1, y0 -= y1, y1 = 0;
  w = std::min<int64_t>({w, GR_D3D_TextureWidth(destination) - x1, GR_D3D_TextureWidth(source) - x0});
  h = std::min<int64_t>({h, GR_D3D_TextureHeight(destination) - y1, GR_D3D_TextureHeight(source) - y0});
  if (w <= 0 || h <= 0) return;
  const int32_t from[4] = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(w),
                           static_cast<int32_t>(h)};
  const int32_t to[4] = {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(w),
                         static_cast<int32_t>(h)};
  Device_StretchRect(source->renderSurface, from, destination->renderSurface, to, true);
  destination->flags |= kTextureNeedsResolve;
}

uint8_t* GR_D3D_ReadTextureRect(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  return GR_D3D_ReadTexture(texture, x, y, width, height);
}

TBitmap* GR_ScreenToBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
  int32_t fullWidth = g_ViewBounds.x2 - g_ViewBounds.x1, fullHeight = g_ViewBounds.y2 - g_ViewBounds.y1;
  // As the screen read-back does: a rectangle starting left of or above the screen is moved onto it.
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (static_cast<int64_t>(x) + width > fullWidth) width = fullWidth - x;
  if (static_cast<int64_t>(y) + height > fullHeight) height = fullHeight - y;
  if (width < 1 || height < 1) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetPixelFormat(kPixelFormat32);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  int32_t readWidth = width, readHeight = height;
  uint8_t* pixels = GR_D3D_ReadScreen(fullWidth, fullHeight, x, y, &readWidth, &readHeight);
  if (pixels != nullptr) {
    for (int32_t row = 0; row < std::min(height, readHeight); ++row) {
      uint8_t* to = nullptr;
      bitmap->ScanLine(row, &to, nullptr);
      std::memcpy(to, pixels + static_cast<size_t>(row) * readWidth * 4,
                  static_cast<size_t>(std::min(width, readWidth)) * 4);
    }
    MemoryManager_Free(pixels);
  }
  return bitmap;
}
