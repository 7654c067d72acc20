// Stands in for the Win32 main window and its window procedure, over SDL2: the window is made hidden (the
// first present shows it), close ends the main loop, a user resize asks for a device reset, focus is tracked.
#include <SDL.h>

#include <cmath>
#include <cstring>

#include "Files/Base/Linux/VCL_XDisplayM.h"
#include "Files/Base/VCL.h"
#include "Files/Debug/Linux/InputQueryM.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Option/Options.h"
#include "Files/Run/Linux/Run_CursorM.h"
#include "Files/Run/Run_Window.h"

SDL_Window* g_MainWindow = nullptr;
uint8_t g_WindowHasFocus = 0;
uint8_t g_WindowVisible = 1;
uint8_t g_WindowInSizeMove = 0;
uint8_t g_WindowSkipFirstSize = 1;
uint32_t g_WindowStyle = 0;
uint32_t g_SavedWindowStyle = 0;
int32_t g_WindowClientWidth = 0, g_WindowClientHeight = 0;
int32_t g_WindowedClientWidth = 0, g_WindowedClientHeight = 0;
int32_t g_CursorKindAtCreation = 0;

namespace {

// The cursor table in the order window_set_cursor chooses from: arrow, none, cross, I-beam, size NE-SW,
// size N-S, size NW-SE, size W-E, up arrow, wait, hand, no, arrow with hourglass, help, size all. SDL has no
// up-arrow or help cursor: those two are made apart (Run_CursorM).
constexpr int kCursorCount = 15;
constexpr int kNoCursor = -1, kUpArrowCursor = -2, kHelpCursor = -3;
SDL_Cursor* g_Cursors[kCursorCount];
const int kCursorShapes[kCursorCount] = {
    SDL_SYSTEM_CURSOR_ARROW,
    kNoCursor,
    SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE,
    SDL_SYSTEM_CURSOR_SIZEWE,
    kUpArrowCursor,
    SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_HAND,
    SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW,
    kHelpCursor,
    SDL_SYSTEM_CURSOR_SIZEALL,
};

SDL_Cursor* MakeCursor(SDL_Window* window, int shape) {
  switch (shape) {
    case kNoCursor:
      return nullptr;
    case kUpArrowCursor:
      return Window_CreateExtraCursor(window, ExtraCursor::UpArrow);
    case kHelpCursor:
      return Window_CreateExtraCursor(window, ExtraCursor::Help);
    default:
      return SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(shape));
  }
}

bool g_VideoStarted = false;
bool g_DisplayUnreachable = false;
int32_t g_CursorShape = 0;

// The main window, while it and its display are there. Once the display is lost, or another program destroyed
// the window, it is left as it is, never changed nor destroyed: SDL waits for the server to confirm some
// changes (showing, hiding, which destroying does first, borders), and a server that is gone, or a window that
// is, never brings the confirmation.
SDL_Window* LiveWindow() { return VCL_DisplayLost() || VCL_GameWindowGone() ? nullptr : g_MainWindow; }

// Changes the main window while its display is there; a change during which the display is found lost is
// given up where it was (VCL_CallWhileDisplayLives), so that no wait of SDL's for the server outlasts it.
template <typename Change>
void ChangeLiveWindow(Change&& change) {
  if (SDL_Window* window = LiveWindow()) VCL_WhileDisplayLives([&] { change(window); });
}

void FreeCursors() {
  for (SDL_Cursor*& cursor : g_Cursors) {
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
}

void ProcessWindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // The run shuts down through the main loop; the window stays until the graphics are freed. SDL asks
      // for that by itself only when the last of its windows closes, and a dialog's may still be open.
      if (!SDL_GetHintBoolean(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, SDL_TRUE) || InputQueryM_AnyWindowOpen()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      if (g_WindowInSizeMove || GR_Window_GetFullscreen()) break;
      if (g_WindowSkipFirstSize)
        g_WindowSkipFirstSize = 0;
      else
        GR_ResizeRequest();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: g_WindowHasFocus = 1; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      g_WindowHasFocus = 0;
      Kest_Functions_QueuePauseEvent();
      break;
    default: break;
  }
}

// A window manager that shows icons takes the pixels when the icon is set; the surface is not kept.
void SetIcon(SDL_Window* window) {
  constexpr int32_t kIconSize = 32;
  std::vector<uint32_t> pixels = Window_IconPixels(kIconSize);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

std::vector<uint32_t> Window_IconPixels(int32_t size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  const float centre = static_cast<float>(size) / 2.0f, radius = centre - 0.5f;
  // The triangle: its left edge at 3/8 of the size, its tip at 3/4, half as high as the icon.
  const float left = static_cast<float>(size) * 0.375f, tip = static_cast<float>(size) * 0.75f;
  const float halfHeight = static_cast<float>(size) * 0.25f;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float dx = px - centre, dy = py - centre;
      if (dx * dx + dy * dy > radius * radius) continue;
      const bool inTriangle =
          px >= left && px <= tip && std::fabs(dy) <= halfHeight * (tip - px) / (tip - left);
      // Bytes R, G, B, A in memory order.
      const uint8_t rgba[4] = {static_cast<uint8_t>(inTriangle ? 255 : 43), static_cast<uint8_t>(inTriangle ? 255 : 89),
                               static_cast<uint8_t>(inTriangle ? 255 : 195), 255};
      std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)], rgba, 4);
    }
  }
  return pixels;
}

bool Window_Create(int32_t width, int32_t height) {
  g_MainWindow = nullptr;
  g_DisplayUnreachable = false;
  // Each call that sets the window system up is given up where it is once the display is found lost in it,
  // and the start-up ends (VCL_CallSettingUpDisplay).
  if (!g_VideoStarted) {
    int started = -1;
    if (!VCL_SettingUpDisplay([&started] { started = SDL_InitSubSystem(SDL_INIT_VIDEO); })) return false;
    if (started != 0) {
      g_Console->Output("SDL video failed: %s\n", SDL_GetError());
      g_DisplayUnreachable = VCL_HasDisplay();
      return false;
    }
    // Asked for no driver, SDL falls back to another one when the display named does not answer (a stale
    // DISPLAY, a server gone before SDL reached it): its offscreen driver, or the console's, where the game
    // would play away from the display named, unseen, and no one could close it.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (VCL_HasDisplay() && (asked == nullptr || asked[0] == '\0') &&
        (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      g_DisplayUnreachable = true;
      return false;
    }
    // Video and the OpenGL library stay loaded for the rest of the process, so a restarted run finds them
    // ready and the driver is not unloaded under the leak checker's feet.
    if (!VCL_SettingUpDisplay([] { SDL_GL_LoadLibrary(nullptr); })) return false;
    g_VideoStarted = true;
  }
  SDL_DisplayMode desktop;
  int screenWidth = width, screenHeight = height;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    screenWidth = desktop.w;
    screenHeight = desktop.h;
  }
  g_WindowClientWidth = width < screenWidth ? width : screenWidth;
  g_WindowClientHeight = height < screenHeight ? height : screenHeight;
  g_WindowedClientWidth = width;
  g_WindowedClientHeight = height;
  g_GameWindowSize = {width, height};

  uint32_t flags = Options_GetFlags();
  g_SavedWindowStyle = (flags & kSettingsResizable) ? kWindowStyleResizable : 0;
  g_WindowStyle = (flags & kSettingsFullscreen) ? kWindowStylePopup : g_SavedWindowStyle;

  // The client area is centred on the screen.
  int x = (screenWidth - g_WindowClientWidth) / 2;
  int y = (screenHeight - g_WindowClientHeight) / 2;
  g_Console->Output("AdjustWindowRectEx\n");
  g_Console->Output("RegisterClassEx\n");
  g_Console->Output("CreateWindowEx\n");
  uint32_t windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (g_WindowStyle & kWindowStylePopup) windowFlags |= SDL_WINDOW_BORDERLESS;
  if (g_WindowStyle & kWindowStyleResizable) windowFlags |= SDL_WINDOW_RESIZABLE;
  // The drawing goes to a back buffer of the device's own, so the window itself needs no depth. A window no
  // one sees can hold the back buffer's pixels between presents, alpha included (on a display, alpha could
  // make the window see-through).
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, driver != nullptr && std::strcmp(driver, "offscreen") == 0 ? 8 : 0);
  SDL_Window* window = nullptr;
  if (!VCL_SettingUpDisplay(
          [&] { window = SDL_CreateWindow("", x, y, g_WindowClientWidth, g_WindowClientHeight, windowFlags); }))
    return false;
  if (window == nullptr) {
    g_Console->Output("SDL window failed: %s\n", SDL_GetError());
    return false;
  }
  g_MainWindow = window;
  VCL_KeepRunningWithoutWindowDisplay(window);
  VCL_KeepRunningWithoutGameWindow(window);
  GR_Window_SetCaption(Options_GetDisplayName(), true);
  SetIcon(window);

  if (flags & kSettingsShowCursor) {
    SDL_ShowCursor(SDL_ENABLE);
    g_CursorKind = g_CursorKindAtCreation = 0;
  } else {
    SDL_ShowCursor(SDL_DISABLE);
    g_CursorKind = g_CursorKindAtCreation = -1;
  }
  FreeCursors();
  for (int i = 0; i < kCursorCount; ++i) g_Cursors[i] = MakeCursor(window, kCursorShapes[i]);
  return true;
}

void Window_Destroy() {
  FreeCursors();
  ChangeLiveWindow(SDL_DestroyWindow);
  VCL_KeepRunningWithoutGameWindow(nullptr);
  g_MainWindow = nullptr;
  g_WindowHasFocus = 0;
  g_WindowInSizeMove = 0;
}

bool Window_Exists() { return g_MainWindow != nullptr; }

bool Window_DisplayUnreachable() { return g_DisplayUnreachable; }

void Window_Focus() {
  if (InputQueryM_AnyWindowOpen()) return;  // a dialog of the player's keeps the focus
  ChangeLiveWindow([](SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) SDL_RaiseWindow(window);
  });
}

void Window_BringToFront() {
  ChangeLiveWindow([](SDL_Window* window) {
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
  });
}

void Window_ProcessEvent(const SDL_Event* event) {
  if (event == nullptr) return;
  if (event->type == SDL_WINDOWEVENT) {
    if (g_MainWindow != nullptr && event->window.windowID == SDL_GetWindowID(g_MainWindow))
      ProcessWindowEvent(event->window);
    return;
  }
  Window_ProcessInputEvent(event);
}

void Window_SetTitle(const char* text) {
  ChangeLiveWindow([text](SDL_Window* window) { SDL_SetWindowTitle(window, text != nullptr ? text : ""); });
}

bool Window_GetClientSize(int32_t* width, int32_t* height) {
  if (g_MainWindow == nullptr) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_MainWindow, &w, &h);
  *width = w;
  *height = h;
  return true;
}

void Window_SetStyle(uint32_t style) {
  g_WindowStyle = style;
  ChangeLiveWindow([style](SDL_Window* window) {
    SDL_SetWindowBordered(window, (style & kWindowStylePopup) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window, (style & kWindowStyleResizable) ? SDL_TRUE : SDL_FALSE);
    if (style & kWindowStyleVisible) SDL_ShowWindow(window);
  });
}

void Window_SetClientRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (LiveWindow() == nullptr) return;
  Device_WindowChanging();
  ChangeLiveWindow([=](SDL_Window* window) {
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x, y);
  });
}

void Window_Show() { ChangeLiveWindow(SDL_ShowWindow); }

void Window_SetCursorShape(int32_t shape) {
  if (shape < 0 || shape >= kCursorCount) return;
  g_CursorShape = shape;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (kCursorShapes[shape] == kNoCursor) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (g_Cursors[shape] != nullptr) SDL_SetCursor(g_Cursors[shape]);
  SDL_ShowCursor(SDL_ENABLE);
}

int32_t Window_GetCursorShape() { return g_CursorShape; }

bool Window_GetPosition(int32_t* x, int32_t* y) {
  if (g_MainWindow == nullptr) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(g_MainWindow, &wx, &wy);
  *x = wx;
  *y = wy;
  return true;
}

void Window_SetPosition(int32_t x, int32_t y) {
  ChangeLiveWindow([=](SDL_Window* window) { SDL_SetWindowPosition(window, x, y); });
}

void Window_WarpMouse(int32_t x, int32_t y) {
  ChangeLiveWindow([=](SDL_Window* window) { SDL_WarpMouseInWindow(window, x, y); });
}

void Window_ApplySizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  // Only values above 0 limit the window; SDL reads 0 as no limit.
  ChangeLiveWindow([=](SDL_Window* window) {
    SDL_SetWindowMinimumSize(window, minWidth > 0 ? minWidth : 0, minHeight > 0 ? minHeight : 0);
    SDL_SetWindowMaximumSize(window, maxWidth > 0 ? maxWidth : 0, maxHeight > 0 ? maxHeight : 0);
  });
}
