// The frame profile, the real frame rate and its statistics, and the debug overlay drawn over the finished
// frame with the overlay font.
#include "Files/Graphics/Graphics_Overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_OverlayFont.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Convert.h"

// Times named spans of a frame and, when the frame ends, turns them into a frame rate, running
// statistics and an on-screen overlay. GR_Profile_BeginFrame empties the span array and opens the
// first span; pushes and pops fill the rest until GR_Overlay_Draw closes what is open and computes
// the rate. Taps are then matched against the cell sequences to change the overlay flags, which
// choose what is drawn between GR_Overlay_Begin2D and GR_Overlay_End2D. Those two share one saved
// state, so they must be paired and not nested. Overlay text goes through GR_Overlay_DrawString,
// which writes glyph quads into the batch.
ProfileBar g_ProfileBars[kProfileBarLimit];
int32_t g_ProfileBarCount = 0;
int32_t g_ProfileDepth = 0;
uint64_t g_FrameStartTime = 0;
// Set by GR_Profile_BeginFrame and cleared by GR_Overlay_Draw, so the first push after a finished
// frame starts the next profile by itself.
uint8_t g_FrameProfileBegun = 0;

// The extremes start at the wrong ends of the range so that the first counted rate replaces both.
int32_t g_FpsMin = 2147483647, g_FpsMax = -2147483647 - 1, g_FpsAverage = 30, g_FpsFrameCount = 0;

int32_t g_OverlayLineHeight = 0;
int32_t g_OverlayPointerX = 0, g_OverlayPointerY = 0;
// Index of the next expected tap. Both sequences share it, as only one of them is being matched at
// a time.
int32_t g_GestureStep = 0;

// Opening: top-left, top-right twice over, then along the bottom. Revealing the switch: two taps in the
// top-left corner, two in the bottom-right, twice over. One cell either way is forgiven.
const uint32_t kOverlayOpenSequence[7] = {OverlayTap(0, 0, 1), OverlayTap(9, 0, 1), OverlayTap(0, 0, 1),
                                          OverlayTap(9, 0, 1), OverlayTap(0, 9, 1), OverlayTap(9, 9, 1),
                                          OverlayTap(0, 9, 1)};
const uint32_t kOverlaySwitchSequence[8] = {OverlayTap(0, 0, 1), OverlayTap(0, 0, 1), OverlayTap(9, 9, 1),
                                            OverlayTap(9, 9, 1), OverlayTap(0, 0, 1), OverlayTap(0, 0, 1),
                                            OverlayTap(9, 9, 1), OverlayTap(9, 9, 1)};

namespace {

constexpr int32_t kLineList = 2, kTriangleList = 4, kTriangleStrip = 5;
constexpr int32_t kFontWidth = 256, kFontHeight = 128;
constexpr int32_t kTab = 64;
constexpr size_t kFormatBuffer = 2048;

// The open spans, innermost last, as pointers into g_ProfileBars; that array never moves, so they
// hold until the next frame empties it.
ProfileBar* g_ProfileStack[kProfileStackLimit];

// What the 2D set-up replaced.
struct Saved2D {
  int32_t zEnable, culling, lighting, fog;
  Matrix view, projection;
  Viewport viewport;
  float zNear, zFar;
  uint8_t ortho;
} g_Saved2D;

// Turns 0xAABBGGRR into the vertex order 0xAARRGGBB: 0xff000080 becomes 0xff800000. Applying it
// twice gives the colour back.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

int32_t DrawingWidth() { return g_GameWindowSize.width; }
int32_t DrawingHeight() { return g_GameWindowSize.height; }

// A frame rate as an integer, whatever the float holds.
int32_t WholeRate(float fps) {
  // Written as a negated test so that NaN, which fails every comparison, lands here too and
  // becomes 0. Casting an out-of-range float to an integer is undefined, hence both limits.
  if (!(fps > -2147483648.0f)) return fps != fps ? 0 : -2147483647 - 1;
  if (fps >= 2147483647.0f) return 2147483647;
  return static_cast<int32_t>(fps);
}

// Null for a character outside the table. The unsigned parameter keeps bytes above 127 from
// turning into negative indices.
const uint8_t* Glyph(unsigned char c) {
  return c >= kDebugFontFirst && c <= kDebugFontLast ? g_DebugFontGlyphs[c - kDebugFontFirst] : nullptr;
}

void Put(Vertex24* v, float x, float y, float z, uint32_t colour, float u = 0, float w = 0) {
  *v = {x, y, z, colour, u, w};
}

bool Released() { return g_IOState.mouseReleased[0] != 0; }

}  // namespace

void GR_Overlay_Init() {
  g_ProfileDepth = 0;
  g_FrameProfileBegun = 0;
  g_OverlayLineHeight = Glyph('@')[3] + 2;
}

// The begun flag must be set before the push below, since a push with the flag clear calls back
// into this function. The swap and draw counters restart here so that the overlay shows one
// frame's worth.
void GR_Profile_BeginFrame() {
  g_ProfileDepth = 0;
  g_FrameProfileBegun = 1;
  g_FrameStartTime = Clock_GetMicroseconds();
  g_ProfileBarCount = 0;
  g_TextureSwaps = 0;
  g_DrawCalls = 0;
  GR_Profile_Push(0xff000080, "Total");
}

// The name is kept as a pointer and not copied, so it must outlive the frame, as a string literal
// does.
void GR_Profile_Push(uint32_t colour, const char* name) {
  if (g_FrameProfileBegun == 0) GR_Profile_BeginFrame();
  if (g_ProfileBarCount >= kProfileBarLimit || g_ProfileDepth >= kProfileStackLimit) return;
  ProfileBar* bar = &g_ProfileBars[g_ProfileBarCount++];
  bar->start = Clock_GetMicroseconds();
  // A span has zero length until its pop writes the real end.
  bar->end = bar->start;
  bar->colour = colour;
  bar->name = name;
  g_ProfileStack[g_ProfileDepth++] = bar;
}

void GR_Profile_Pop() {
  if (g_ProfileDepth <= 0) return;
  g_ProfileStack[--g_ProfileDepth]->end = Clock_GetMicroseconds();
}

void GR_Overlay_Draw() {
  if (g_FrameProfileBegun == 0) GR_Profile_BeginFrame();
  // A frame step that ended early may have left its spans open: "Total" must close all the same.
  while (g_ProfileDepth > 0) GR_Profile_Pop();
  // Always "Total": beginning a frame empties the array and pushes that span first.
  const ProfileBar& total = g_ProfileBars[0];
  // Presenting lies outside the spans, so its last measured time is added. With 15000 in the span
  // and 1666 for the present, 16666 microseconds give a rate of 60.
  uint64_t frameTime = total.end - total.start + g_LastPresentMicroseconds;
  // A frame too short for the clock to see counts as one microsecond.
  float fps = 1000000.0f / static_cast<float>(std::max<uint64_t>(frameTime, 1));
  int32_t rate = WholeRate(fps);
  if (g_FpsFrameCount > 100) {
    g_FpsMin = std::min(g_FpsMin, rate);
    g_FpsMax = std::max(g_FpsMax, rate);
    // A moving average in which each new rate weighs half: from 30, two frames at 60 give 45 and
    // then 52. The sum is widened because two large rates could overflow 32 bits.
    g_FpsAverage = static_cast<int32_t>((static_cast<int64_t>(g_FpsAverage) + rate) / 2);
  }
  // Stops at the largest value instead of overflowing, which would switch the statistics off
  // again.
  if (g_FpsFrameCount < 2147483647) ++g_FpsFrameCount;
  g_ProfileDepth = 0;

  // Runs before the flags are read, so a tap that opens or closes something takes effect in this
  // same frame.
  GR_Overlay_UpdateInput();
  int32_t flags = g_RunOptions.overlayFlags;
  // The 2D set-up runs whether anything is shown or not: a frame always ends with the world matrix reset,
  // so what a frame's drawing left there never moves the next frame's.
  GR_Overlay_Begin2D();
  g_FpsReal = fps;
  if ((flags & kOverlayBars) != 0) {
    GR_Overlay_DrawTimingBars();
    GR_Overlay_PrintfShadow(0, 0, 0xff000000, 0xffffffff, "%dfps\t\t(%d)(%d)", rate, g_TextureSwaps, g_DrawCalls);
  }
  if ((flags & kOverlayPanel) != 0) GR_Overlay_DrawInfo();
  GR_Overlay_End2D();
  g_FrameProfileBegun = 0;
}

// Scales the mouse from back-buffer pixels to the room's size, or to the first view's port when
// views are on. With a back buffer 1920 wide and a port 640 wide, mouse x 960 becomes 320. The
// products are 64-bit so that they cannot overflow.
void GR_Overlay_UpdateInput() {
  int32_t width = g_BackBufferWidth, height = g_BackBufferHeight;
  if (CRoom* room = g_RunRoom) {
    width = room->m_width;
    height = room->m_height;
    if (room->m_enableViews != 0 && room->m_views[0].visible != 0) {
      width = room->m_views[0].portWidth;
      height = room->m_views[0].portHeight;
    }
  }
  int64_t backWidth = std::max(g_BackBufferWidth, 1), backHeight = std::max(g_BackBufferHeight, 1);
  g_OverlayPointerX = static_cast<int32_t>(static_cast<int64_t>(g_IOState.mouseX) * width / backWidth);
  g_OverlayPointerY = static_cast<int32_t>(static_cast<int64_t>(g_IOState.mouseY) * height / backHeight);
  // The pointer position is refreshed on every call, but the flags and gestures change only on a
  // release.
  if (!Released()) return;
  int32_t& flags = g_RunOptions.overlayFlags;
  if ((flags & kOverlayPanel) == 0) {
    if (GR_Overlay_GestureStep(&g_GestureStep, kOverlayOpenSequence, 7)) flags |= kOverlayPanel;
    return;
  }
  int32_t x = g_OverlayPointerX, y = g_OverlayPointerY, w = DrawingWidth();
  // This box lies over the "CLOSE" label that GR_Overlay_DrawInfo prints at (width - 80, 80), so
  // the two must move together. The bars flag is left alone: bars that were on stay on screen
  // after the panel closes.
  if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95) {
    flags &= ~(kOverlayPanel | kOverlaySwitch);
    return;
  }
  if ((flags & kOverlaySwitch) == 0) {
    if (GR_Overlay_GestureStep(&g_GestureStep, kOverlaySwitchSequence, 8)) flags |= kOverlaySwitch;
  } else if (x >= 11 && x <= 73 && y >= 11 && y <= 25) {
    // The box matches the "FPS" label printed at (10, 10), which appears only once the switch has
    // been revealed.
    flags ^= kOverlayBars;
  }
}

// A wrong tap goes back to the first step and is not itself tried as a first tap. A tap off the
// grid leaves the progress as it was.
bool GR_Overlay_GestureStep(int32_t* step, const uint32_t* sequence, int32_t length) {
  int32_t width = std::max(DrawingWidth(), 1), height = std::max(DrawingHeight(), 1);
  // Rounded down, not toward zero: a pointer just left of or above the area is off the grid, not in its
  // first cell.
  double cellX = std::floor(static_cast<double>(g_OverlayPointerX) / width * 10);
  double cellY = std::floor(static_cast<double>(g_OverlayPointerY) / height * 10);
  if (cellX < 0 || cellX > 9 || cellY < 0 || cellY > 9) return false;
  // The sequences differ in length, so a step left by one may not exist in the other: step 7 is
  // valid among eight taps but not among seven.
  if (*step < 0 || *step >= length) *step = 0;
  uint32_t tap = sequence[*step];
  double tolerance = (tap >> 16) & 0xFF;
  // OverlayTap(9, 0, 1) unpacks to x 9, y 0, tolerance 1, so it accepts columns 8 and 9 and rows 0
  // and 1. On a width of 640, x 600 falls in column 9.
  if (std::fabs(cellX - (tap & 0xFF)) > tolerance || std::fabs(cellY - ((tap >> 8) & 0xFF)) > tolerance) {
    *step = 0;
    return false;
  }
  if (++*step < length) return false;
  *step = 0;
  return true;
}

void GR_Overlay_Begin2D() {
  // Vertices already batched belong to the frame's own state and must be drawn before that state
  // changes.
  GR_Batch_Flush();
  CRenderStateCache& cache = g_RenderStateCache;
  Saved2D& s = g_Saved2D;
  s.zEnable = cache.GetRenderState(EngineState::ZEnable);
  s.culling = cache.GetRenderState(EngineState::Culling);
  s.lighting = cache.GetRenderState(EngineState::Lighting);
  s.fog = cache.GetRenderState(EngineState::Fog);
  GR_D3D_GetMatrix(kMatrixView, &s.view);
  GR_D3D_GetMatrix(kMatrixProjection, &s.projection);
  s.viewport = g_Viewport;
  s.zNear = g_ProjectionZNear;
  s.zFar = g_ProjectionZFar;
  s.ortho = g_ProjectionIsOrtho;

  int32_t w = g_BackBufferWidth, h = g_BackBufferHeight;
  // The frame's drawing may have left a port or a surface's viewport behind: the overlay covers the window.
  GR_SetViewport(0, 0, w, h);
  float fw = static_cast<float>(std::max(w, 1)), fh = static_cast<float>(std::max(h, 1));
  Matrix view;
  Matrix_Identity(&view);
  // Moves the window's centre to the origin, so x from 0 to 800 runs from about -400 to 400. The
  // depth of 16000 puts the overlay's small z values well inside the 1 to 32000 range.
  view.m[12] = -static_cast<float>(w / 2) - 1.0f / fw;
  view.m[13] = -static_cast<float>(h / 2) + 1.0f / fh;
  view.m[14] = 16000.0f;
  GR_D3D_SetMatrix(kMatrixView, view);
  Matrix projection;
  // The negative height turns the y axis over so that y grows downwards, as the text and bar
  // positions expect.
  Matrix_BuildOrtho(&projection, fw, -fh, 1.0f, 32000.0f);
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  g_ProjectionZNear = 1.0f;
  g_ProjectionZFar = 32000.0f;
  g_ProjectionIsOrtho = 1;
  cache.SetRenderState(EngineState::Culling, 0);
  cache.SetRenderState(EngineState::ZEnable, 0);
  cache.SetRenderState(EngineState::Lighting, 0);
  cache.SetRenderState(EngineState::Fog, 0);
  Matrix identity;
  Matrix_Identity(&identity);
  // The world matrix is not among the saved values, so GR_Overlay_End2D leaves this identity in
  // place.
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  cache.SetRenderState(EngineState::AlphaBlend, 1);
}

void GR_Overlay_End2D() {
  // The overlay's own vertices must be drawn while its 2D state still holds.
  GR_Batch_Flush();
  CRenderStateCache& cache = g_RenderStateCache;
  const Saved2D& s = g_Saved2D;
  cache.SetRenderState(EngineState::AlphaBlend, 1);
  cache.SetRenderState(EngineState::Culling, s.culling);
  cache.SetRenderState(EngineState::ZEnable, s.zEnable);
  cache.SetRenderState(EngineState::Lighting, s.lighting);
  cache.SetRenderState(EngineState::Fog, s.fog);
  // An empty saved viewport is not put back; the window-sized one stays.
  if (s.viewport.width > 0 && s.viewport.height > 0)
    GR_SetViewport(s.viewport.x, s.viewport.y, s.viewport.width, s.viewport.height);
  // The saved projection already carries its half-pixel shift.
  uint8_t halfPixel = g_HalfPixelOffset;
  g_HalfPixelOffset = 0;
  GR_D3D_SetMatrix(kMatrixProjection, s.projection);
  g_HalfPixelOffset = halfPixel;
  GR_D3D_SetMatrix(kMatrixView, s.view);
  g_ProjectionZNear = s.zNear;
  g_ProjectionZFar = s.zFar;
  g_ProjectionIsOrtho = s.ortho;
  cache.ForceAll();
}

void GR_Overlay_DrawTimingBars() {
  int32_t count = g_ProfileBarCount;
  double width = DrawingWidth();
  if (count > 0) {
    auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleList, nullptr, kLayoutTextured, 6 * count));
    // Spans are stored in the order they were opened, so a nested span is painted over the one
    // that encloses it.
    for (int32_t i = 0; i < count; ++i) {
      const ProfileBar& bar = g_ProfileBars[i];
      // The frame start is read before any span opens, so the unsigned difference cannot wrap. At
      // a width of 960, a span ending 16666 microseconds into the frame ends near x 240.
      auto x0 = static_cast<float>(static_cast<double>(bar.start - g_FrameStartTime) / kFrameTimeScale * width);
      auto x1 = static_cast<float>(static_cast<double>(bar.end - g_FrameStartTime) / kFrameTimeScale * width);
      uint32_t c = SwapRedBlue(bar.colour);
      Put(v++, x0, 10, 0.5f, c);
      Put(v++, x1, 10, 0.5f, c);
      Put(v++, x1, 20, 0.5f, c);
      Put(v++, x1, 20, 0.5f, c);
      Put(v++, x0, 20, 0.5f, c);
      Put(v++, x0, 10, 0.5f, c);
    }
  }
  auto* t = static_cast<Vertex24*>(GR_Batch_Alloc(kLineList, nullptr, kLayoutTextured, 10));
  // The full width stands for 1/15 s, so the five ticks are 1/60 s apart.
  int32_t quarter = DrawingWidth() / 4;
  for (int32_t i = 0; i < 5; ++i) {
    auto x = static_cast<float>(quarter * i);
    Put(t++, x, 8, 0.4f, 0xFFFFFFFF);
    Put(t++, x, 20, 0.4f, 0xFFFFFFFF);
  }
}

void GR_Overlay_DrawInfo() {
  auto w = static_cast<float>(DrawingWidth());
  auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleStrip, nullptr, kLayoutTextured, 4));
  // A black backing 100 pixels high, about three quarters opaque (0xC0 of 0xFF).
  Put(v++, 0, 100, 0, 0xC0000000);
  Put(v++, 0, 0, 0, 0xC0000000);
  Put(v++, w, 100, 0, 0xC0000000);
  Put(v++, w, 0, 0, 0xC0000000);
  int32_t width = DrawingWidth();
  GR_Overlay_PrintCentredIn(40, width, 0xffffffff, "Kest Games Runner v%d.%d(%d)[%s]%c", 1, 2, 0, "r0",
                            (g_ObjectMarkerWord & 0x80000000u) != 0 ? '*' : ' ');
  if (g_GameHeader.record != nullptr)
    GR_Overlay_PrintCentredIn(54, width, 0xffffffff, "Game : %s v%d.%d",
                              g_GameHeader.name != nullptr ? g_GameHeader.name : "", g_GameVersionMajor,
                              g_GameVersionMinor);
  GR_Overlay_Printf(width - 80, 80, 0xffffffff, "CLOSE");
  if ((g_RunOptions.overlayFlags & kOverlaySwitch) != 0)
    GR_Overlay_Printf(10, 10, 0xffffffff, (g_RunOptions.overlayFlags & kOverlayBars) != 0 ? "FPS : ON" : "FPS : OFF");
}

// Reserves six vertices for every character up front, then returns those that drew nothing. The
// result is the pen's travel in whole pixels, or 0 when there is nothing to draw.
int32_t GR_Overlay_DrawString(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                              int32_t maxChars) {
  if (text == nullptr || maxChars <= 0) return 0;
  auto n = static_cast<int32_t>(std::min<size_t>(std::strlen(text), static_cast<size_t>(maxChars)));
  if (n == 0) return 0;
  // Made on the first text drawn: building its levels is the first drawing the graphics driver does, and
  // compiling its programs makes it fault in megabytes of code that a game never showing text never runs.
  GR_Text_CreateOverlayFontTexture();
  if (g_OverlayFontTexture == nullptr) return 0;
  uint32_t c = SwapRedBlue(colour);
  auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleList, g_OverlayFontTexture, kLayoutTextured, 6 * n));
  float startX = std::trunc(x);
  float penX = startX, penY = std::trunc(y);
  int32_t unused = 0;
  for (int32_t i = 0; i < n; ++i) {
    auto ch = static_cast<unsigned char>(text[i]);
    const uint8_t* g = Glyph(ch);
    if (ch == '\t') {
      // Tab stops lie at multiples of 64 pixels: a pen at 30 moves to 64, and one already at 64
      // stays there.
      penX = std::ceil(penX / kTab) * kTab;
      ++unused;
      continue;
    }
    // A space moves the pen without a quad; a character without a glyph does not move it at all.
    if (g == nullptr || ch == ' ') {
      if (g != nullptr) penX += g[2] * xscale;
      ++unused;
      continue;
    }
    float x2 = penX + g[2] * xscale, y2 = penY + g[3] * yscale;
    float u0 = static_cast<float>(g[0]) / kFontWidth, v0 = static_cast<float>(g[1]) / kFontHeight;
    float u1 = static_cast<float>(g[0] + g[2]) / kFontWidth, v1 = static_cast<float>(g[1] + g[3]) / kFontHeight;
    Put(v++, penX, penY, 0.7f, c, u0, v0);
    Put(v++, x2, penY, 0.7f, c, u1, v0);
    Put(v++, x2, y2, 0.7f, c, u1, v1);
    Put(v++, x2, y2, 0.7f, c, u1, v1);
    Put(v++, penX, y2, 0.7f, c, u0, v1);
    Put(v++, penX, penY, 0.7f, c, u0, v0);
    penX = x2;
  }
  // The vertex pointer advances only for drawn glyphs, so the spare room is all at the end. For "a
  // b", 18 vertices are reserved and 6 returned.
  if (unused > 0) GR_Batch_Unallocate(6 * unused);
  return Real_TruncInt32(penX - startX);
}

namespace {

// Taking the array by reference lets sizeof see its full size; longer text is cut and still
// terminated.
void Format(char (&buffer)[kFormatBuffer], const char* format, va_list args) {
  std::vsnprintf(buffer, sizeof buffer, format, args);
}

// The pen travel at scale 1 for text without tabs, which have no glyph and count as 0 here.
int32_t TextWidth(const char* text) {
  int32_t width = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (const uint8_t* g = Glyph(static_cast<unsigned char>(*p))) width += g[2];
  return width;
}

}  // namespace

int32_t GR_Overlay_Printf(int32_t x, int32_t y, uint32_t colour, const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  Format(buffer, format, args);
  va_end(args);
  return GR_Overlay_DrawString(static_cast<float>(x), static_cast<float>(y), 1, 1, colour, buffer, kFormatBuffer);
}

int32_t GR_Overlay_PrintfShadow(int32_t x, int32_t y, uint32_t shadow, uint32_t colour, const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  Format(buffer, format, args);
  va_end(args);
  // The shadow is the same text drawn four times around the position; the coloured text comes last
  // so that it lies on top.
  const int32_t offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
  for (const auto& o : offsets)
    GR_Overlay_DrawString(static_cast<float>(x + o[0]), static_cast<float>(y + o[1]), 1, 1, shadow, buffer,
                          kFormatBuffer);
  return GR_Overlay_DrawString(static_cast<float>(x), static_cast<float>(y), 1, 1, colour, buffer, kFormatBuffer) + 2;
}

int32_t GR_Overlay_PrintCentredIn(int32_t y, int32_t width, uint32_t colour, const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  Format(buffer, format, args);
  va_end(args);
  // For a width of 640 and text 101 pixels wide, x is 270. Text wider than the area gets a
  // negative x and runs over both sides.
  int32_t x = (width + 1 - TextWidth(buffer)) / 2;
  return GR_Overlay_DrawString(static_cast<float>(x), static_cast<float>(y), 1, 1, colour, buffer, kFormatBuffer);
}

// If no more than 101 frames were drawn, the starting values are printed.
void GR_Overlay_PrintFpsStats() {
  g_Console->Output("---------------------------------------------------------------\n");
  g_Console->Output("minFPS, maxFPS, avgFPS\n");
  g_Console->Output("%d, %d, %d\n", g_FpsMin, g_FpsMax, g_FpsAverage);
  g_Console->Output("---------------------------------------------------------------\n");
}

void GR_D3D_PrintFpsStats() { GR_Overlay_PrintFpsStats(); }
