// Window state shared by the window procedure, the device reset and the display built-ins.
#include "Files/Graphics/Graphics_Window.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

// Holds the window's size, caption, cursor and view port state and converts points between window,
// application surface and room. Changes of size or fullscreen mode are only recorded here, with
// g_DeviceResetRequested raised for the reset to act on. A window point loses the letterbox
// offset, is scaled from client to application surface pixels, and then goes from port to view
// through the slot table; GR_Window_PointInView runs the port and view step the other way. The
// scaling uses the stored g_ClientSize, so GR_Window_ReadClientSize has to follow a change of the
// window's size.
WindowSize g_GameWindowSize = {640, 480};
WindowSize g_ClientSize = {640, 480};
WindowSize g_WindowedSize = {-1, -1};
WindowSize g_WindowWantedSize = {-1, -1};
uint8_t g_Fullscreen = 0;
uint8_t g_WindowPlacedByGame = 0;
uint8_t g_DeviceResetRequested = 0;
int32_t g_WindowMinWidth = -1, g_WindowMaxWidth = -1, g_WindowMinHeight = -1, g_WindowMaxHeight = -1;
int32_t g_CursorKind = 0;
uint8_t g_CursorShown = 1;
uint32_t g_WindowColour = 0xFF000000u;
ViewPortMapping g_ViewPortMappings[kViewPortSlots];
float g_PortAreaScaleX = 1.0f, g_PortAreaScaleY = 1.0f;

namespace {

char* g_WindowCaption = nullptr;
constexpr float kPi = 3.14159265358979323846f;

// Ties to even, as the platform's rounding does.
int32_t Round(float value) { return Real_RoundInt32(value); }

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kViewPortSlots; }

// The slot a window point may be mapped through: used, its room view visible and drawn into no surface of
// its own.
bool Qualifies(int32_t slot) {
  const ViewPortMapping& m = g_ViewPortMappings[slot];
  if (!m.used || g_RunRoom == nullptr || m.surface != -1) return false;
  // The slot is tested before m_views is indexed, because the mapping table's bound is a different
  // constant from the number of room views.
  return slot < kRoomViews && g_RunRoom->m_views[slot].visible != 0;
}

// The shape of the window's cursor table for each cursor constant 0, -1 .. -22.
constexpr int32_t kCursorShapeOf[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};

}  // namespace

void GR_Window_Init() {
  // Clearing the flag is enough, since the mapping functions test it before they use a slot's
  // other fields.
  for (ViewPortMapping& m : g_ViewPortMappings) m.used = 0;
}

void GR_Window_SetCaption(const char* text, bool force) {
  if (text == nullptr) text = "";
  if (!force && g_WindowCaption != nullptr && std::strcmp(g_WindowCaption, text) == 0) return;
  // Copied before the old caption is freed, because text may be the very pointer
  // GR_Window_GetCaption returned, which a forced call does not filter out.
  char* copy = StringDuplicate(text);
  MemoryManager_Free(g_WindowCaption);
  g_WindowCaption = copy;
  Window_SetTitle(g_WindowCaption);
}

// The pointer belongs to this module and lasts until the caption is next replaced.
const char* GR_Window_GetCaption() { return g_WindowCaption != nullptr ? g_WindowCaption : ""; }

void GR_Window_SetFullscreen(bool fullscreen) {
  if (fullscreen == (g_Fullscreen != 0)) return;
  // Saved only when leaving windowed mode, and before the reset is requested, while the back
  // buffer still has its windowed size.
  if (!g_Fullscreen) g_WindowedSize = {g_BackBufferWidth, g_BackBufferHeight};
  g_Fullscreen = fullscreen;
  g_DeviceResetRequested = 1;
}

bool GR_Window_GetFullscreen() { return g_Fullscreen != 0; }

int32_t GR_Window_GetWidth() {
  int32_t width = 0, height = 0;
  Window_GetClientSize(&width, &height);
  return width;
}

int32_t GR_Window_GetHeight() {
  int32_t width = 0, height = 0;
  Window_GetClientSize(&width, &height);
  return height;
}

int32_t GR_Window_GetDrawWidth() { return g_GameWindowSize.width; }
int32_t GR_Window_GetDrawHeight() { return g_GameWindowSize.height; }

void GR_Window_ReadClientSize() {
  int32_t width = 0, height = 0;
  // A failed query keeps the last known size, so the mouse mapping goes on with usable numbers.
  if (Window_GetClientSize(&width, &height)) g_ClientSize = {width, height};
}

void GR_ResizeRequest() {
  g_WindowPlacedByGame = 1;
  // The size wanted is the one the client area has now, so the reset follows the window instead of
  // returning it to an earlier request.
  g_WindowWantedSize = {GR_Window_GetWidth(), GR_Window_GetHeight()};
  g_DeviceResetRequested = 1;
}

namespace {
// The four limits go to the platform in one call, so changing one passes the other three again as
// they stand.
void ApplySizeLimits() {
  Window_ApplySizeLimits(g_WindowMinWidth, g_WindowMinHeight, g_WindowMaxWidth, g_WindowMaxHeight);
}
}  // namespace

void GR_Window_SetMinWidth(int32_t value) {
  g_WindowMinWidth = value;
  ApplySizeLimits();
}
void GR_Window_SetMaxWidth(int32_t value) {
  g_WindowMaxWidth = value;
  ApplySizeLimits();
}
void GR_Window_SetMinHeight(int32_t value) {
  g_WindowMinHeight = value;
  ApplySizeLimits();
}
void GR_Window_SetMaxHeight(int32_t value) {
  g_WindowMaxHeight = value;
  ApplySizeLimits();
}

void GR_Window_GetLetterbox(int32_t* x, int32_t* y, int32_t* right, int32_t* bottom) {
  const float w = static_cast<float>(g_BackBufferWidth), h = static_cast<float>(g_BackBufferHeight);
  *x = *y = 0;
  *right = g_BackBufferWidth;
  *bottom = g_BackBufferHeight;
  if (!g_KeepAspect || !g_AppSurface.inUse || g_ApplicationSurfaceWidth <= 0 || g_ApplicationSurfaceHeight <= 0) return;
  const float aw = static_cast<float>(g_ApplicationSurfaceWidth), ah = static_cast<float>(g_ApplicationSurfaceHeight);
  const float ratio = aw / ah;
  // True when the back buffer is taller than the picture, which puts the bars above and below. A
  // 640x480 surface on 1280x1024 is scaled to 960 high, giving y = 32 and bottom = 992.
  if (h > w / ratio) {
    float scaled = ah / aw * w;
    *y = static_cast<int32_t>((h - scaled) / 2.0f);
    *bottom = static_cast<int32_t>(static_cast<float>(*y) + scaled);
  } else {
    // Here the bars are at the sides: the same surface on 1280x720 is scaled to 960 wide, giving x
    // = 160 and right = 1120.
    float scaled = h * ratio;
    *x = static_cast<int32_t>((w - scaled) / 2.0f);
    *right = static_cast<int32_t>(static_cast<float>(*x) + scaled);
  }
}

void GR_Window_SetViewPort(int32_t slot, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surface) {
  if (!ValidSlot(slot)) return;
  // The view's values go in before the port's, the reverse of the parameter order. All eight are
  // floats, so a mix-up would compile without complaint.
  g_ViewPortMappings[slot] = {1,     viewX,     viewY,      viewWidth, viewHeight, portX,
                              portY, portWidth, portHeight, angle,     surface};
}

void GR_Window_ClearViewPort(int32_t slot) {
  if (ValidSlot(slot)) g_ViewPortMappings[slot].used = 0;
}

// Expects x and y already measured from the letterbox corner. The outputs are left untouched when
// the slot cannot be mapped, so callers set them beforehand.
void GR_Window_MapMouseToView(int32_t slot, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  if (!ValidSlot(slot)) return;
  const ViewPortMapping& m = g_ViewPortMappings[slot];
  if (!m.used || m.portWidth == 0 || m.portHeight == 0) return;
  int32_t ox, oy, right, bottom;
  GR_Window_GetLetterbox(&ox, &oy, &right, &bottom);
  // A client area with nothing left between the bars maps no point.
  const int32_t clientWidth = g_ClientSize.width - 2 * ox, clientHeight = g_ClientSize.height - 2 * oy;
  if (clientWidth <= 0 || clientHeight <= 0) return;
  const float aw = static_cast<float>(g_ApplicationSurfaceWidth), ah = static_cast<float>(g_ApplicationSurfaceHeight);
  // With a surface 640 wide, a client area of 1280 and a scale of 1, x = 500 becomes 250. A port
  // at 50 leaves 200, and a port 400 wide showing a view 200 wide makes that 100, so a view at
  // 1000 gives room x 1100.
  float ux = std::trunc(aw / static_cast<float>(clientWidth) / g_PortAreaScaleX * static_cast<float>(x));
  float uy = std::trunc(ah / static_cast<float>(clientHeight) / g_PortAreaScaleY * static_cast<float>(y));
  ux -= std::trunc(m.portX);
  uy -= std::trunc(m.portY);
  const float vx = ux * m.viewWidth / m.portWidth, vy = uy * m.viewHeight / m.portHeight;
  if (std::fabs(m.angle) < 0.01f) {
    *roomX = Round(m.viewX + vx);
    *roomY = Round(m.viewY + vy);
    return;
  }
  // Turns the point about the view's centre by the negated angle, the opposite of
  // GR_Window_PointInView. At 90 degrees a point 10 to the right of the centre lands 10 below it.
  const float a = -m.angle * kPi / 180.0f;
  const float dx = vx - m.viewWidth / 2.0f, dy = vy - m.viewHeight / 2.0f;
  *roomX = Round(std::cos(a) * dx + (m.viewX + m.viewWidth / 2.0f) + std::sin(a) * dy);
  *roomY = Round((m.viewY + m.viewHeight / 2.0f) - std::sin(a) * dx + std::cos(a) * dy);
}

void GR_Window_MapMouse(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  int32_t ox, oy, right, bottom;
  GR_Window_GetLetterbox(&ox, &oy, &right, &bottom);
  x -= ox;
  y -= oy;
  bool any = false;
  // Slots are tried from the highest down, so where views overlap the higher slot wins. If no view
  // contains the point, the result of the last slot mapped stands.
  for (int32_t j = kViewPortSlots - 1; j >= 0; --j) {
    if (!Qualifies(j)) continue;
    any = true;
    GR_Window_MapMouseToView(j, x, y, roomX, roomY);
    const ViewPortMapping& m = g_ViewPortMappings[j];
    // The outputs are read back here even if the slot's port has no size and nothing was written,
    // so the caller must have given them values.
    const float rx = static_cast<float>(*roomX), ry = static_cast<float>(*roomY);
    // Tested against the unrotated view rectangle, with the left and top edges inside and the
    // right and bottom edges outside.
    if (rx >= m.viewX && rx < m.viewX + m.viewWidth && ry >= m.viewY && ry < m.viewY + m.viewHeight) return;
  }
  if (any) return;
  if (g_RunRoom == nullptr) {
    *roomX = x;
    *roomY = y;
    return;
  }
  // With no qualifying view the whole room is spread over the client area between the bars: x =
  // 300 of 1280 in a room 640 wide gives 150. The products are taken in 64 bits so they cannot
  // overflow.
  const int32_t clientWidth = g_ClientSize.width - 2 * ox, clientHeight = g_ClientSize.height - 2 * oy;
  if (clientWidth <= 0 || clientHeight <= 0) return;
  *roomX = static_cast<int32_t>(static_cast<int64_t>(x) * g_RunRoom->m_width / clientWidth);
  *roomY = static_cast<int32_t>(static_cast<int64_t>(y) * g_RunRoom->m_height / clientHeight);
}

void GR_Window_PointInView(int32_t slot, float x, float y, int32_t* portX, int32_t* portY) {
  *portX = Round(x);
  *portY = Round(y);
  if (!ValidSlot(slot)) return;
  const ViewPortMapping& m = g_ViewPortMappings[slot];
  if (!m.used || m.viewWidth == 0 || m.viewHeight == 0) return;
  // The reverse of the mouse mapping's last step: room x 1100 in a view at 1000, 200 wide, shown
  // by a port at 50, 400 wide, gives 200 + 50 = 250. The result is in surface pixels, with no
  // letterbox or client scaling applied.
  const float px = (x - m.viewX) * m.portWidth / m.viewWidth, py = (y - m.viewY) * m.portHeight / m.viewHeight;
  if (std::fabs(m.angle) < 0.01f) {
    *portX = Round(m.portX + px);
    *portY = Round(m.portY + py);
    return;
  }
  const float a = m.angle * kPi / 180.0f;
  // The rotation is about the port's centre, so the offset is taken after scaling to port size.
  const float dx = px - m.portWidth / 2.0f, dy = py - m.portHeight / 2.0f;
  *portX = Round(std::sin(a) * dy + std::cos(a) * dx + m.portX + m.portWidth / 2.0f);
  *portY = Round(std::cos(a) * dy + m.portHeight / 2.0f + m.portY - std::sin(a) * dx);
}

namespace {
// Device 0's point through one slot; an unused slot leaves the letterbox x offset as the answer.
void ViewMouse(int32_t slot, int32_t* x, int32_t* y) {
  int32_t ox, oy, right, bottom;
  GR_Window_GetLetterbox(&ox, &oy, &right, &bottom);
  *x = ox;
  *y = oy;
  // The letterbox offset is removed here because GR_Window_MapMouseToView uses the bars only to
  // size the client area.
  GR_Window_MapMouseToView(slot, g_RawPointerPositions[0].x - ox, g_RawPointerPositions[0].y - oy, x, y);
}
}  // namespace

int32_t GR_Window_ViewMouseGetX(int32_t slot) {
  int32_t x, y;
  ViewMouse(slot, &x, &y);
  return x;
}

int32_t GR_Window_ViewMouseGetY(int32_t slot) {
  int32_t x, y;
  ViewMouse(slot, &x, &y);
  return y;
}

int32_t GR_Window_MouseGetX() { return g_RawPointerPositions[0].x; }
int32_t GR_Window_MouseGetY() { return g_RawPointerPositions[0].y; }

void GR_Window_DeviceMouse(int32_t* x, int32_t* y, int32_t device) {
  *x = *y = 0;
  if (device < 0 || device >= kMouseDevices) return;
  const PointerPosition& p = g_RawPointerPositions[device];
  // Without a room the raw position is returned with the bars still counted in, whereas the
  // roomless branch of GR_Window_MapMouse subtracts them.
  if (g_RunRoom == nullptr) {
    *x = p.x;
    *y = p.y;
    return;
  }
  GR_Window_MapMouse(p.x, p.y, x, y);
}

int32_t GR_Window_DeviceMouseX(int32_t device) {
  int32_t x, y;
  GR_Window_DeviceMouse(&x, &y, device);
  return x;
}

int32_t GR_Window_DeviceMouseY(int32_t device) {
  int32_t x, y;
  GR_Window_DeviceMouse(&x, &y, device);
  return y;
}

// The top byte is forced to 255 here and masked off by the getter, so 0x0000FF is stored as
// 0xFF0000FF and read back as 0x0000FF.
void GR_Window_SetColour(int32_t colour) { g_WindowColour = static_cast<uint32_t>(colour) | 0xFF000000u; }
int32_t GR_Window_GetColour() { return static_cast<int32_t>(g_WindowColour & 0xFFFFFFu); }

void GR_Window_Center() {
  int32_t x, y, width, height;
  if (!Window_GetPosition(&x, &y) || !Window_GetClientSize(&width, &height)) return;
  // Centres by the client size, leaving borders and title bar out: 1280 on a 1920 wide display
  // gives x = 320.
  Window_SetPosition((GR_D3D_DisplayGetWidth() - width) / 2, (GR_D3D_DisplayGetHeight() - height) / 2);
}

void GR_Window_SetPosition(int32_t x, int32_t y) { Window_SetPosition(x, y); }

int32_t GR_Window_GetX() {
  int32_t x = 0, y = 0;
  Window_GetPosition(&x, &y);
  return x;
}

int32_t GR_Window_GetY() {
  int32_t x = 0, y = 0;
  Window_GetPosition(&x, &y);
  return y;
}

void GR_Window_SetSize(int32_t width, int32_t height) {
  g_WindowWantedSize = {width, height};
  // The wanted size above is recorded in any case, but a reset is requested only in windowed mode
  // and when the size really differs.
  if ((width != GR_Window_GetWidth() || height != GR_Window_GetHeight()) && !g_Fullscreen) g_DeviceResetRequested = 1;
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The position is applied at once, while the size waits for the device reset.
  GR_Window_SetPosition(x, y);
  GR_Window_SetSize(width, height);
  g_WindowPlacedByGame = 1;
}

void GR_Window_MouseSet(int32_t x, int32_t y) {
  if (g_WindowHasFocus) Window_WarpMouse(x, y);
}

void GR_Window_SetCursor(int32_t kind) {
  g_CursorKind = kind;
  // The constant is negated to index the table, so -4 picks entry 4, shape 3. A kind outside 0 to
  // -22 is still remembered for the getter but leaves the shape as it was.
  if (kind <= 0 && kind >= -22) Window_SetCursorShape(kCursorShapeOf[-kind]);
}

int32_t GR_Window_GetCursor() { return g_CursorKind; }
