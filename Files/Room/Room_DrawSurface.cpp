// The application surface around the room's views, the letterboxed present, the GUI transform and the
// view-to-port slots.
#include "Files/Room/Room_DrawSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_Math.h"

// Gives the room's picture a surface of its own and maps between that surface, the back buffer and
// the GUI layer. In a frame, Room_Draw first has the surface made or resized, then targets it
// while the views draw, releases it, presents it onto the back buffer and last sets the GUI
// projection. g_AppSurface carries the state between these steps: its inUse flag, settled once by
// the preparation, decides whether targeting, releasing and presenting do anything. Its width and
// height also set the scale from view ports to target pixels, so the preparation must come before
// the ports are registered.
ApplicationSurfaceState g_AppSurface;
GuiSettings g_GuiSettings;
// Room_Draw holds this at 1 just while the three GUI draw events run.
uint8_t g_DrawingGui = 0;

namespace {
// Takes back-buffer pixels to GUI coordinates. It is the identity until Room_UpdateGuiBounds or
// Room_GetGuiInverseMatrix first fills it.
Matrix g_GuiInverse = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Floats, because centring can leave a fraction of a pixel on each side.
struct Placed {
  float x, y, width, height;
};

// Where the surface lands in the rectangle: stretched over it, or with keepAspect centred at its own aspect.
Placed Letterboxed(const SurfaceRecord& record, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect) {
  float left = 0.0f, top = 0.0f, w = static_cast<float>(width), h = static_cast<float>(height);
  // A surface without a positive size has no aspect to keep and would divide by zero, so it is
  // stretched over the rectangle instead.
  if (keepAspect && record.width > 0 && record.height > 0) {
    const float sw = static_cast<float>(record.width), sh = static_cast<float>(record.height);
    const float aspect = sw / sh;
    // Too tall a rectangle gets bars above and below: 1600 x 900 in 1000 x 1000 is drawn 562.5
    // high from top 218.75. Equal aspects enter neither branch and fill the rectangle.
    if (h > w / aspect) {
      const float drawn = sh / sw * w;
      top = (h - drawn) / 2.0f;
      h = drawn;
    } else if (h < w / aspect) {
      // Too wide a rectangle gets bars left and right: 640 x 480 in 1920 x 1080 is drawn 1440 wide
      // from left 240.
      const float drawn = h * aspect;
      left = (w - drawn) / 2.0f;
      w = drawn;
    }
  }
  return {static_cast<float>(x) + left, static_cast<float>(y) + top, w, h};
}

// Whether the surface, drawn there with the present's states (no blending, tests or fog, white at full
// alpha), gives every pixel of the back buffer the surface's own: placed over all of it at its own size,
// the back buffer the only target, every channel written, filled, unfiltered, no world transform.
bool ReplacesBackBuffer(const SurfaceRecord& record, const Placed& at) {
  // The comparison is exact on purpose: a placement off by a fraction of a pixel would resample
  // the surface or leave an edge of the back buffer showing.
  if (at.x != 0.0f || at.y != 0.0f || at.width != static_cast<float>(record.width) ||
      at.height != static_cast<float>(record.height))
    return false;
  // The placement is only known to fit the surface so far; the back buffer must also be the
  // current first target and have that same size.
  DeviceSurface* back = Device_GetBackBuffer();
  if (back == nullptr || Device_GetRenderTarget(0) != back || Device_GetSurfaceWidth(back) != record.width ||
      Device_GetSurfaceHeight(back) != record.height)
    return false;
  for (int32_t slot = 1; slot < 4; ++slot)
    if (Device_GetRenderTarget(slot) != nullptr) return false;
  // Filtered, the drawn pixels take a little of their neighbours (the rasteriser's tie shift moves the
  // samples off the texel centres): only point sampling gives the texels themselves.
  const CRenderStateCache& cache = g_RenderStateCache;
  if (cache.GetRenderState(EngineState::ColourWriteMask) != 15 || cache.GetRenderState(EngineState::FillMode) != 3 ||
      cache.GetSamplerState(0, kSamplerMagFilter) != 1 || cache.GetSamplerState(0, kSamplerMinFilter) != 1)
    return false;
  Matrix world, identity;
  GR_D3D_GetMatrix(kMatrixWorld, &world);
  Matrix_Identity(&identity);
  // A bitwise comparison, so even -0.0 where the identity has 0.0 counts as a transform. The
  // answer is then false and the surface is drawn the ordinary way.
  return std::memcmp(world.m, identity.m, sizeof world.m) == 0;
}

// Such a surface is copied: the same pixels without shading each one. False, nothing done, otherwise.
bool CopyOntoBackBuffer(const SurfaceRecord& record, const Placed& at) {
  // A drawn quad is confined to the viewport, while the copy names its own rectangles. The two
  // agree only when the viewport covers the whole surface.
  if (!ReplacesBackBuffer(record, at) || g_Viewport.x != 0 || g_Viewport.y != 0 ||
      g_Viewport.width != record.width || g_Viewport.height != record.height)
    return false;
  CDeviceTexture* texture = GR_Texture_GetRecord(record.texture);
  if (texture == nullptr || texture->renderSurface == nullptr) return false;
  const int32_t whole[4] = {0, 0, record.width, record.height};
  return Device_StretchRect(texture->renderSurface, whole, Device_GetBackBuffer(), whole, false);
}
}  // namespace

void Room_ResetApplicationSurface() {
  // Only the bookkeeping is reset; the surface itself is not freed here.
  g_AppSurface = {};
  g_ApplicationSurface = kNoApplicationSurface;
  g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = -1;
}

void Room_ResetGuiSettings() {
  g_GuiSettings = {};
  g_PortAreaScaleX = g_PortAreaScaleY = 1.0f;
  g_DrawingGui = 0;
}

// Brings the surface in line with the settings, in a fixed order: disabled, starting size,
// creation, pending resize, then inUse. It runs before anything in the frame reads the width and
// height.
void Room_PrepareApplicationSurface() {
  ApplicationSurfaceState& s = g_AppSurface;
  if (!s.enabled) {
    // The size still matters without a surface: the room's viewport and the port scale are
    // computed from it, and the target is now the back buffer. The kept size is left alone, so
    // enabling the surface again brings its former size back.
    s.width = g_BackBufferWidth;
    s.height = g_BackBufferHeight;
    if (GR_Surface_Exists(g_ApplicationSurface)) GR_Surface_Free(g_ApplicationSurface, true);
    g_ApplicationSurface = kNoApplicationSurface;
    s.inUse = 0;
    return;
  }
  // Only a surface coming into use takes the kept size, or the game window's when none was kept.
  // While in use, width and height stand, so a surface freed during the game is made again at the
  // size it had.
  if (!s.inUse) {
    if (s.keptWidth <= 0 || s.keptHeight <= 0) {
      s.keptWidth = g_GameWindowSize.width;
      s.keptHeight = g_GameWindowSize.height;
    }
    s.width = s.keptWidth;
    s.height = s.keptHeight;
  }
  if (g_ApplicationSurface < 0 || !GR_Surface_Exists(g_ApplicationSurface)) {
    int32_t id = GR_Surface_Create(s.width, s.height, -1);
    g_ApplicationSurface = id >= 0 ? id : kNoApplicationSurface;
    if (id >= 0) {
      g_ApplicationSurfaceWidth = s.width;
      g_ApplicationSurfaceHeight = s.height;
      g_GameWindowSize = {s.width, s.height};
      g_Console->Output("Application Surface created: w=%d, h=%d\n", s.width, s.height);
    }
  }
  // Comes after the creation, so a request made while there was no surface finds one to resize.
  // The flag is dropped before the attempt: a failed resize is not tried again each frame and
  // leaves the recorded sizes as they were.
  if (s.resizeRequested) {
    s.resizeRequested = 0;
    if (GR_Surface_Resize(g_ApplicationSurface, s.resizeWidth, s.resizeHeight)) {
      s.width = s.keptWidth = s.resizeWidth;
      s.height = s.keptHeight = s.resizeHeight;
      g_Console->Output("Application Surface resized: w=%d, h=%d\n", s.width, s.height);
    }
  }
  // A surface that could not be made leaves the room drawn straight to the window.
  s.inUse = GR_Surface_Exists(g_ApplicationSurface) ? 1 : 0;
}

void Room_TargetApplicationSurface() {
  if (g_AppSurface.inUse) GR_Surface_SetTargetExt(0, g_ApplicationSurface);
}

// Undoes the targeting first, so whatever is left on the stack was set by the game and not reset.
// On false, Room_Draw ends the frame without the present, the post-draw event or the GUI.
bool Room_ReleaseApplicationSurface() {
  if (g_AppSurface.inUse) GR_Surface_ResetTarget();
  if (GR_Surface_StackDepth() == 0) return true;
  Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
  return false;
}

void Room_PresentApplicationSurface() {
  // With drawEnabled off the room is still drawn into the surface, but nothing puts it on the back
  // buffer.
  if (!g_AppSurface.drawEnabled || !g_AppSurface.inUse) return;
  // One unit becomes one back-buffer pixel, so the rectangle below is in pixels. The copy path
  // also depends on this viewport.
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(g_BackBufferWidth), static_cast<float>(g_BackBufferHeight), 0.0f);
  Room_DrawSurfaceLetterboxed(g_ApplicationSurface, 0, 0, g_BackBufferWidth, g_BackBufferHeight, g_KeepAspect != 0,
                              true);
}

// Asks ahead of the present, with the same placement it will use, whether any of the back buffer
// would still show. Room_Draw skips a clear on the strength of it, so the arguments to Letterboxed
// must stay equal to those of Room_PresentApplicationSurface.
bool Room_PresentReplacesBackBuffer() {
  if (!g_AppSurface.drawEnabled || !g_AppSurface.inUse) return false;
  const SurfaceRecord* record = GR_Surface_Find(g_ApplicationSurface);
  return record != nullptr && record->texture >= 0 &&
         ReplacesBackBuffer(*record, Letterboxed(*record, 0, 0, g_BackBufferWidth, g_BackBufferHeight, g_KeepAspect != 0));
}

// Does nothing unless the present would replace every pixel and the surface has both a colour and
// a depth surface to stand in for the back buffer's. Room_Draw ends the alias itself when it
// leaves an unbalanced frame.
void Room_AliasApplicationSurface() {
  if (!Room_PresentReplacesBackBuffer()) return;
  const SurfaceRecord* record = GR_Surface_Find(g_ApplicationSurface);
  CDeviceTexture* texture = record != nullptr ? GR_Texture_GetRecord(record->texture) : nullptr;
  if (texture != nullptr && texture->renderSurface != nullptr && texture->depthSurface != nullptr)
    Device_AliasBackBuffer(texture->renderSurface, texture->depthSurface);
}

void Room_DrawSurfaceLetterboxed(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                                 bool resetStates) {
  // What is already batched must be drawn under the states it was queued with, before they change
  // below.
  GR_Batch_Flush();
  SurfaceRecord* record = GR_Surface_Find(surface);
  // Returns before the states are saved, so each save is matched by the restore at the end.
  if (record == nullptr || record->texture < 0) return;
  if (resetStates) {
    GR_D3D_SaveRenderStates();
    for (int32_t state : {EngineState::Culling, EngineState::ZEnable, EngineState::Lighting, EngineState::Fog,
                          EngineState::AlphaBlend, EngineState::AlphaTest, EngineState::StencilEnable})
      g_RenderStateCache.SetRenderState(state, 0);
  }
  const Placed at = Letterboxed(*record, x, y, width, height, keepAspect);
  // The copy is tried only with the states reset, since its pixels match the drawn ones only
  // without blending, tests or fog. A copy that is refused or fails falls back to drawing.
  if (!resetStates || !CopyOntoBackBuffer(*record, at))
    GR_Surface_DrawStretchedExt(surface, at.x, at.y, at.width, at.height, 0xFFFFFF, 1.0f);
  // Sends the quad out while the reset states still hold; left in the batch, it would be drawn
  // with the restored ones.
  GR_Batch_Flush();
  // The game's own states come back (the cache would otherwise keep blending off for the GUI layer).
  if (resetStates) {
    g_RenderStateCache.Restore();
    g_RenderStateCache.ForceAll();
  }
}

void Room_RegisterViewPorts() {
  // All slots are emptied first, so a view hidden since the last call leaves no old port behind.
  for (int32_t j = 0; j < kRoomViews; ++j) GR_Window_ClearViewPort(j);
  g_PortAreaScaleX = g_PortAreaScaleY = 1.0f;
  CRoom* room = g_RunRoom;
  if (room == nullptr || room->m_enableViews == 0) return;
  // Start values beyond any expected port, so the first visible one replaces all four.
  float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
  bool any = false;
  for (int32_t j = 0; j < kRoomViews; ++j) {
    const RoomView& v = room->m_views[j];
    if (v.visible == 0) continue;
    any = true;
    GR_Window_SetViewPort(j, static_cast<float>(v.portX), static_cast<float>(v.portY), static_cast<float>(v.portWidth),
                          static_cast<float>(v.portHeight), v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.angle,
                          v.surfaceId);
    left = std::fmin(left, static_cast<float>(v.portX));
    top = std::fmin(top, static_cast<float>(v.portY));
    right = std::fmax(right, static_cast<float>(v.portX + v.portWidth));
    bottom = std::fmax(bottom, static_cast<float>(v.portY + v.portHeight));
  }
  // With no visible port, or an area without extent, the scales stay at 1 and nothing is divided
  // by zero.
  if (!any || right <= left || bottom <= top) return;
  // The box around all visible ports is stretched over the target: ports 0 to 320 and 320 to 640
  // on a surface 1280 wide give a scale of 2, and Room_Draw then sets the second port at 640.
  g_PortAreaScaleX = static_cast<float>(g_AppSurface.width) / (right - left);
  g_PortAreaScaleY = static_cast<float>(g_AppSurface.height) / (bottom - top);
}

// Builds the GUI's view matrix and the way back from pixels. The view space has its origin at the
// middle of the back buffer, hence offsets of minus half a size. Unless maximised, the GUI is
// scaled to the letterboxed area: 960 pixels for a GUI 480 wide give scale 2 and offset -480.
void Room_GetGuiTransform(Matrix* matrix, Matrix* inverse, float* xScale, float* yScale, float* xOffset,
                          float* yOffset) {
  int32_t lx, ly, rx, by;
  GR_Window_GetLetterbox(&lx, &ly, &rx, &by);
  const float w = static_cast<float>(rx - lx), h = static_cast<float>(by - ly);
  const float bw = static_cast<float>(g_BackBufferWidth), bh = static_cast<float>(g_BackBufferHeight);
  const GuiSettings& g = g_GuiSettings;
  if (g.maximise) {
    *xOffset = -std::floor(bw / 2.0f);
    *yOffset = -std::floor(bh / 2.0f);
    // An offset that was given shifts the GUI from the back buffer's top left corner; one not
    // given adds nothing.
    if (g.xOffset != kGuiOffsetNotGiven) *xOffset += g.xOffset;
    if (g.yOffset != kGuiOffsetNotGiven) *yOffset += g.yOffset;
    *xScale = g.xScale;
    *yScale = g.yScale;
  } else {
    *xScale = g.width > 0 ? w / static_cast<float>(g.width) : 1.0f;
    *yScale = g.height > 0 ? h / static_cast<float>(g.height) : 1.0f;
    *xOffset = -std::floor(w / 2.0f);
    *yOffset = -std::floor(h / 2.0f);
  }
  Matrix_Identity(matrix);
  matrix->m[0] = *xScale;
  matrix->m[5] = *yScale;
  matrix->m[12] = *xOffset;
  matrix->m[13] = *yOffset;
  matrix->m[14] = 1.0f;
  Matrix_Identity(inverse);
  inverse->m[0] = 1.0f / *xScale;
  inverse->m[5] = 1.0f / *yScale;
  // Starts from pixels counted from the corner, not from view space, so half the back buffer is
  // taken off as well. With a back buffer 1280 wide, scale 2 and offset -480 this is -80, and
  // pixel 160, the left edge of the letterboxed area, becomes GUI 0.
  inverse->m[12] = -(bw / 2.0f + *xOffset) / *xScale;
  inverse->m[13] = -(bh / 2.0f + *yOffset) / *yScale;
  inverse->m[14] = -1.0f;
}

void Room_UpdateGuiBounds() {
  Matrix matrix;
  float xScale, yScale, xOffset, yOffset;
  Room_GetGuiTransform(&matrix, &g_GuiInverse, &xScale, &yScale, &xOffset, &yOffset);
  GR_D3D_SetMatrix(kMatrixView, matrix);
  const float bw = static_cast<float>(g_BackBufferWidth) / 2.0f, bh = static_cast<float>(g_BackBufferHeight) / 2.0f;
  // The back buffer's edges are taken back into GUI coordinates and rounded outwards, so partly
  // shown units count. With half width 640, scale 2 and offset -480 the bounds run from -80 to
  // 560: the bars beside a GUI 480 wide are included.
  g_ViewBounds.x1 = Real_TruncInt32(std::floor((-bw - xOffset) / xScale));
  g_ViewBounds.x2 = Real_TruncInt32(std::ceil((bw - xOffset) / xScale));
  g_ViewBounds.y1 = Real_TruncInt32(std::floor((-bh - yOffset) / yScale));
  g_ViewBounds.y2 = Real_TruncInt32(std::ceil((bh - yOffset) / yScale));
}

void Room_SetGuiProjection() {
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  Matrix projection;
  const float bh = static_cast<float>(g_BackBufferHeight);
  Matrix_BuildOrtho(&projection, static_cast<float>(g_BackBufferWidth), g_3DMode ? bh : -bh, 1.0f, 32000.0f);
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  // Comes last because it sets the view matrix and the visible bounds, which Room_Draw reads right
  // afterwards as the rectangle for the GUI events.
  Room_UpdateGuiBounds();
}

void Room_GetGuiInverseMatrix(float matrix[16]) {
  Matrix unused;
  float xScale, yScale, xOffset, yOffset;
  // Worked out afresh from the current settings, so the answer holds outside GUI drawing too;
  // g_GuiInverse is refreshed on the way.
  Room_GetGuiTransform(&unused, &g_GuiInverse, &xScale, &yScale, &xOffset, &yOffset);
  for (int32_t i = 0; i < 16; ++i) matrix[i] = g_GuiInverse.m[i];
}

// Chooses the drawing size for the room: the room's own size, or with views enabled the furthest
// right and bottom edges of the visible ports, but at least 8. Ports 0 to 640 and 640 to 960 give
// a width of 960.
void CRoom::SetUpViews() {
  int32_t width = m_width, height = m_height;
  if (m_enableViews != 0) {
    width = height = 8;
    for (const RoomView& v : m_views) {
      if (v.visible == 0) continue;
      width = std::max(width, v.portX + v.portWidth);
      height = std::max(height, v.portY + v.portHeight);
    }
  }
  const int32_t displayWidth = GR_D3D_DisplayGetWidth(), displayHeight = GR_D3D_DisplayGetHeight();
  // A display size that is not positive is ignored; taken as a limit, it would shrink the drawing
  // size to nothing.
  if (displayWidth > 0) width = std::min(width, displayWidth);
  if (displayHeight > 0) height = std::min(height, displayHeight);
  // An unchanged size leaves the surface alone, so a size it was given otherwise survives the
  // change of room.
  if (width == GR_Window_GetDrawWidth() && height == GR_Window_GetDrawHeight()) return;
  GR_SetScreenSize(width, height);
  // The application surface follows the drawing size: made at it when next enabled, resized to it now.
  g_AppSurface.keptWidth = width;
  g_AppSurface.keptHeight = height;
  if (GR_Surface_Exists(g_ApplicationSurface)) {
    // Only a request: the next Room_PrepareApplicationSurface carries it out.
    g_AppSurface.resizeRequested = 1;
    g_AppSurface.resizeWidth = width;
    g_AppSurface.resizeHeight = height;
  }
}
