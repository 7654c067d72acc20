// The main window: made from the general settings at start-up, its procedure for the window-side messages
// (close, resize, focus), and the few window operations the graphics layer needs.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;
union SDL_Event;

extern SDL_Window* g_MainWindow;  // null before creation and when creation failed
extern uint8_t g_WindowHasFocus;
extern uint8_t g_WindowVisible;  // 1 from the start; the mouse pass runs while it is set (window_get_visible)
extern uint8_t g_WindowInSizeMove;
extern uint8_t g_WindowSkipFirstSize;                          // belongs to the process: a restarted run does not skip
extern uint32_t g_WindowStyle;                                 // the style the window was made with or last given
extern uint32_t g_SavedWindowStyle;                            // the windowed style a return from fullscreen restores
extern int32_t g_WindowClientWidth, g_WindowClientHeight;      // the requested size clamped to the screen
extern int32_t g_WindowedClientWidth, g_WindowedClientHeight;  // the header's size, unclamped
extern int32_t g_CursorKindAtCreation;

// Window styles: a borderless popup (fullscreen), a sizeable frame, shown. Zero is the fixed-size frame.
constexpr uint32_t kWindowStylePopup = 1, kWindowStyleResizable = 2, kWindowStyleVisible = 4;

// General-settings flags the window reads.
constexpr uint32_t kSettingsFullscreen = 0x1, kSettingsShowCursor = 0x20, kSettingsResizable = 0x40;

bool Window_Create(int32_t width, int32_t height);
void Window_Destroy();
bool Window_Exists();
// Whether the last Window_Create failed because the window system does not answer on the display named
// (DISPLAY or WAYLAND_DISPLAY, the offscreen driver not asked for): the driver asked for could not start, or,
// none asked for, SDL fell back to one that does not show there. No window of the game's could show.
bool Window_DisplayUnreachable();
void Window_Focus();
void Window_BringToFront();
// The window procedure: one SDL event of the main window.
void Window_ProcessEvent(const SDL_Event* event);
// Its key, character, mouse, wheel and device-change part: events become the input module's window-side
// calls (Shift, Ctrl and Alt as their generic code and the code of their side; Alt+Enter switches
// fullscreen when the options allow it).
void Window_ProcessInputEvent(const SDL_Event* event);
// The key code of an SDL scancode; 0 for a key games never see.
int32_t Window_ScancodeToKey(int32_t scancode);
// Queues a key-down or key-up of a key code, which reaches the input as a real key would at the next pump.
void Window_InjectKey(int32_t code, bool down);
// Whether the key is physically down now, or was sent down by Window_InjectKey and not yet sent up; codes
// 1, 2 and 4 to 6 are the mouse buttons.
bool Window_KeyIsDown(int32_t code);

void Window_SetTitle(const char* text);
bool Window_GetClientSize(int32_t* width, int32_t* height);
void Window_SetStyle(uint32_t style);
// Moves the client area to (x, y) with the given size.
void Window_SetClientRect(int32_t x, int32_t y, int32_t width, int32_t height);
void Window_Show();
// Shape 0..14 of the window's cursor table (arrow, none, cross, I-beam, size NE-SW, N-S, NW-SE, W-E, up
// arrow, wait, hand, no, arrow with hourglass, help, size all); 1 hides the cursor.
void Window_SetCursorShape(int32_t shape);
int32_t Window_GetCursorShape();
// The window's outer top-left corner on the desktop.
bool Window_GetPosition(int32_t* x, int32_t* y);
void Window_SetPosition(int32_t x, int32_t y);
// Moves the pointer to a client point.
void Window_WarpMouse(int32_t x, int32_t y);
// The window's icon, the project's own: a blue disc with a white triangle pointing right, size x size
// pixels of R, G, B, A bytes, transparent around the disc.
std::vector<uint32_t> Window_IconPixels(int32_t size);
// Values of 0 or less set no limit.
void Window_ApplySizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
