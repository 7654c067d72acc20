// The drawing layer's view of the game window: its caption, drawing size, client size, colour, cursor, size
// limits, the fullscreen wish, the wanted size and the device-reset request that the window and display
// built-ins make; and the mapping between the window's client area, the ports the room's views are drawn
// into on the application surface, and the room.
#pragma once

#include <cstdint>

struct WindowSize {
  int32_t width, height;
};

extern WindowSize g_GameWindowSize;    // size of the drawing area (640 x 480 at first)
extern WindowSize g_ClientSize;        // the window's client size, read at every frame start
extern WindowSize g_WindowedSize;      // the back-buffer size remembered on entering fullscreen; -1 x -1 none
extern WindowSize g_WindowWantedSize;  // the client size asked for; -1 x -1 none
extern uint8_t g_Fullscreen;           // the fullscreen wish, applied by the next device reset
extern uint8_t g_WindowPlacedByGame;   // a reset then keeps the window where it is
extern uint8_t g_DeviceResetRequested;
extern int32_t g_WindowMinWidth, g_WindowMaxWidth, g_WindowMinHeight, g_WindowMaxHeight;  // -1 none
extern int32_t g_CursorKind;
extern uint8_t g_CursorShown;    // window_set_cursor clears it for -1
extern uint32_t g_WindowColour;  // outside the application surface; top byte 0xFF

// One visible view of this frame: the room rectangle it shows and where it lands on the application surface.
struct ViewPortMapping {
  uint8_t used;
  float viewX, viewY, viewWidth, viewHeight;
  float portX, portY, portWidth, portHeight;
  float angle;      // degrees
  int32_t surface;  // the view's own surface, -1 none
};
constexpr int32_t kViewPortSlots = 32;
extern ViewPortMapping g_ViewPortMappings[kViewPortSlots];
// The application surface's size over the extent of the visible ports (1, 1 without views).
extern float g_PortAreaScaleX, g_PortAreaScaleY;

// Per-run reset of the window layer.
void GR_Window_Init();
// With force, or when the text differs from the caption, keeps a copy (null becomes "") and sets the title.
void GR_Window_SetCaption(const char* text, bool force);
const char* GR_Window_GetCaption();
void GR_Window_SetFullscreen(bool fullscreen);
bool GR_Window_GetFullscreen();
int32_t GR_Window_GetWidth();
int32_t GR_Window_GetHeight();
int32_t GR_Window_GetDrawWidth();
int32_t GR_Window_GetDrawHeight();
// Reads the window's client size into g_ClientSize.
void GR_Window_ReadClientSize();
// The window procedure's resize request: keep the window where the user put it and reset the device to
// its current client size at the next frame.
void GR_ResizeRequest();

void GR_Window_SetMinWidth(int32_t value);
void GR_Window_SetMaxWidth(int32_t value);
void GR_Window_SetMinHeight(int32_t value);
void GR_Window_SetMaxHeight(int32_t value);
// Where the application surface lands in the client area: the bars of the kept aspect, else the whole
// back buffer.
void GR_Window_GetLetterbox(int32_t* x, int32_t* y, int32_t* right, int32_t* bottom);
void GR_Window_SetViewPort(int32_t slot, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surface);
void GR_Window_ClearViewPort(int32_t slot);
// A client point less the letterbox offset into the room through one slot; nothing written for an unused
// slot or one of zero port size.
void GR_Window_MapMouseToView(int32_t slot, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// A client point into the room through the views (the highest-numbered one whose view holds the result).
void GR_Window_MapMouse(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// A room point out to a port pixel of the slot; the rounded room point for an unused slot.
void GR_Window_PointInView(int32_t slot, float x, float y, int32_t* portX, int32_t* portY);
int32_t GR_Window_ViewMouseGetX(int32_t slot);
int32_t GR_Window_ViewMouseGetY(int32_t slot);
int32_t GR_Window_MouseGetX();
int32_t GR_Window_MouseGetY();
// Device 0..9's pointer in the room (through the views) while a room runs, else in the window.
void GR_Window_DeviceMouse(int32_t* x, int32_t* y, int32_t device);
int32_t GR_Window_DeviceMouseX(int32_t device);
int32_t GR_Window_DeviceMouseY(int32_t device);
void GR_Window_SetColour(int32_t colour);
int32_t GR_Window_GetColour();
void GR_Window_Center();
void GR_Window_SetPosition(int32_t x, int32_t y);
int32_t GR_Window_GetX();
int32_t GR_Window_GetY();
// The wanted client size; a reset is requested when it differs from the current one outside fullscreen.
void GR_Window_SetSize(int32_t width, int32_t height);
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Only while the window has the focus.
void GR_Window_MouseSet(int32_t x, int32_t y);
// Cursor constants 0, -1 .. -22; another value is only stored.
void GR_Window_SetCursor(int32_t kind);
int32_t GR_Window_GetCursor();

// Before a message box or dialog: shows the window if it never was and leaves fullscreen.
void GR_D3D_LeaveFullscreen();
