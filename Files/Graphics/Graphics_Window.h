// The drawing layer's view of the game window: its caption, drawing size, client size, the fullscreen wish,
// the wanted size and the device-reset request that the window and the display built-ins make.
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

// Before a message box or dialog: shows the window if it never was and leaves fullscreen.
void GR_D3D_LeaveFullscreen();
