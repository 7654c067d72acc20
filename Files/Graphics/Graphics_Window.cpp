// Window state shared by the window procedure, the device reset and the display built-ins.
#include "Files/Graphics/Graphics_Window.h"

#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Run/Run_Window.h"
#include "Platform/MemoryManager.h"

WindowSize g_GameWindowSize = {640, 480};
WindowSize g_ClientSize = {640, 480};
WindowSize g_WindowedSize = {-1, -1};
WindowSize g_WindowWantedSize = {-1, -1};
uint8_t g_Fullscreen = 0;
uint8_t g_WindowPlacedByGame = 0;
uint8_t g_DeviceResetRequested = 0;
int32_t g_WindowMinWidth = -1, g_WindowMaxWidth = -1, g_WindowMinHeight = -1, g_WindowMaxHeight = -1;
int32_t g_CursorKind = 0;

namespace {
char* g_WindowCaption = nullptr;
}

void GR_Window_Init() {}

void GR_Window_SetCaption(const char* text, bool force) {
  if (text == nullptr) text = "";
  if (!force && g_WindowCaption != nullptr && std::strcmp(g_WindowCaption, text) == 0) return;
  char* copy = StringDuplicate(text);
  MemoryManager_Free(g_WindowCaption);
  g_WindowCaption = copy;
  Window_SetTitle(g_WindowCaption);
}

const char* GR_Window_GetCaption() { return g_WindowCaption != nullptr ? g_WindowCaption : ""; }

void GR_Window_SetFullscreen(bool fullscreen) {
  if (fullscreen == (g_Fullscreen != 0)) return;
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
  if (Window_GetClientSize(&width, &height)) g_ClientSize = {width, height};
}

void GR_ResizeRequest() {
  g_WindowPlacedByGame = 1;
  g_WindowWantedSize = {GR_Window_GetWidth(), GR_Window_GetHeight()};
  g_DeviceResetRequested = 1;
}
