// Keyboard and mouse input: the incoming state the window procedure writes as events arrive, the game-side
// state rebuilt from it once at the start of every frame (or read from a playback file), the pointer table,
// the key map, and the accessors the built-ins, the built-in variables and the event passes read.
//
// The two halves never share an array, so a press or release that arrives between two frames shows in the
// next frame exactly once, and the game-side state holds still for the whole frame.
#pragma once

#include <cstdint>

constexpr int32_t kKeyCount = 256;         // key codes 0..255
constexpr int32_t kMouseDevices = 10;      // pointer devices 0..9; only device 0 (the mouse) is ever written
constexpr int32_t kMouseButtons = 3;       // 1 left, 2 right, 3 middle
constexpr int32_t kTypedTextLimit = 1024;  // characters of keyboard_string
constexpr int32_t kTypedTextUnits = kTypedTextLimit + 1;  // with the terminator
constexpr int32_t kPointerCount = 128;
constexpr uint32_t kPointerDown = 0x80000000u;  // state bit of a pointer that is down

// Key codes the window procedure and the built-ins name.
constexpr int32_t kKeyBackspace = 0x08;
constexpr int32_t kKeyTab = 0x09;
constexpr int32_t kKeyReturn = 0x0D;
constexpr int32_t kKeyShift = 0x10;
constexpr int32_t kKeyControl = 0x11;
constexpr int32_t kKeyAlt = 0x12;
constexpr int32_t kKeyEscape = 0x1B;
constexpr int32_t kKeyF4 = 0x73;
constexpr int32_t kKeyNumLock = 0x90;
constexpr int32_t kKeyLeftShift = 0xA0;
constexpr int32_t kKeyRightShift = 0xA1;
constexpr int32_t kKeyLeftControl = 0xA2;
constexpr int32_t kKeyRightControl = 0xA3;
constexpr int32_t kKeyLeftAlt = 0xA4;
constexpr int32_t kKeyRightAlt = 0xA5;

// One pointer record, 20 bytes: the state (kPointerDown while down; a left-button press writes bits 0 and 1
// with it), the position in client coordinates and two further words (the last written 0).
struct PointerState {
  int32_t state;
  int32_t x, y;
  int32_t word3;
  int32_t word4;
};
// The current table, written by the window side, and the copy of it taken at the top of every frame (the
// virtual keys read that one). Only record 0, the mouse, is written.
extern PointerState g_PointerStates[kPointerCount];
extern PointerState g_PointerStatesPrevious[kPointerCount];

// Per pointer device, the raw position in client coordinates as the frame's input update took it; the
// graphics layer maps it to room and GUI coordinates.
struct PointerPosition {
  int32_t x, y;
};
extern PointerPosition g_RawPointerPositions[kMouseDevices];

// The game-side state, in the order a recorded frame stores it.
struct IOGameState {
  uint16_t lastChar;                    // keyboard_lastchar
  uint16_t typedText[kTypedTextUnits];  // keyboard_string as UTF-16 units, zero-terminated
  int32_t lastKey;                      // keyboard_lastkey
  int32_t currentKey;                   // keyboard_key
  uint8_t keyDown[kKeyCount];
  uint8_t keyReleased[kKeyCount];
  uint8_t keyPressed[kKeyCount];
  int32_t lastMouseButton[kMouseDevices];            // mouse_lastbutton
  int32_t mouseButton[kMouseDevices];                // mouse_button; 0 none
  uint8_t mouseDown[kMouseDevices * kMouseButtons];  // index device * 3 + button - 1
  uint8_t mouseReleased[kMouseDevices * kMouseButtons];
  uint8_t mousePressed[kMouseDevices * kMouseButtons];
  uint8_t wheelUp[kMouseDevices];
  uint8_t wheelDown[kMouseDevices];
  int32_t cursorScreenX, cursorScreenY;  // only a recording carries these
  int32_t mouseX, mouseY;                // device 0 in client coordinates, as copied this frame
};
extern IOGameState g_IOState;

// The window side: what the window procedure has seen since the last frame took it.
struct IOIncomingState {
  uint16_t lastChar;
  uint16_t typedText[kTypedTextUnits];
  int32_t typedLength;  // in characters; only this side keeps it
  int32_t lastKey;
  int32_t currentKey;
  uint8_t keyDown[kKeyCount];
  uint8_t keyPressed[kKeyCount];
  uint8_t keyReleased[kKeyCount];
  int32_t lastMouseButton;
  int32_t mouseButton;
  uint8_t mouseDown[kMouseButtons];  // device 0, button - 1
  uint8_t mousePressed[kMouseButtons];
  uint8_t mouseReleased[kMouseButtons];
  uint8_t wheelUp, wheelDown;
  int32_t mouseX, mouseY;
};
extern IOIncomingState g_IOIncoming;

// The key map: every incoming key code goes through it; the identity after start-up.
extern int32_t g_KeyMap[kKeyCount];

// Window side, called by the window procedure only.
void IO_OnKeyDown(int32_t code, bool repeat);
void IO_OnKeyUp(int32_t code);
// Whether the window side holds the key down (it went down in the game's window and is not up yet).
bool IO_IncomingKeyHeld(int32_t code);
void IO_OnChar(uint16_t character);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();

// Frame side.
// Once per run at start-up: clears the previous-frame pointer table and the input, restores the identity
// key map, opens the record or playback file and makes the virtual-key table.
void IO_Init();
// The first input step of every frame: clears this frame's edges, then takes the live input (incoming
// state, gamepads, virtual keys) or the next playback frame (its mouse position moving device 0 as live
// input would), and records the result when recording.
void IO_Update();
void IO_TakeIncoming();
// End of every run: the gamepads, the record or playback file and the virtual-key table go.
void IO_Shutdown();
// io_clear: typed text, keys, and device 0's buttons and wheel on both sides.
void IO_Clear();
void IO_ClearKeys();
// The current pointer table is cleared at the start of every run and copied to the previous-frame table
// at the top of every frame.
void IO_ClearPointerTable();
void IO_CopyPointerTable();

// The cursor in screen coordinates, taken every frame for a recording (platform half); 0, 0 without a
// display.
void IO_GetCursorScreenPosition(int32_t* x, int32_t* y);

// Accessors for the built-ins and the built-in variables.
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint16_t character);
// The typed text as UTF-8 in a buffer of the module's that the next call overwrites.
const char* IO_GetKeyboardString();
// At most the first 1024 characters; null empties it. Both sides get the text.
void IO_SetKeyboardString(const char* text);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t code);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t code);
bool IO_KeyDown(int32_t code);
bool IO_KeyPressed(int32_t code);
bool IO_KeyReleased(int32_t code);
void IO_KeyClear(int32_t code);
int32_t IO_GetLastMouseButton(int32_t device);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t button, int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
void IO_MouseClear(int32_t button, int32_t device);
int32_t IO_GetKeyMap(int32_t code);
void IO_SetKeyMap(int32_t code, int32_t value);
void IO_ResetKeyMap();

// What the waits of keyboard_wait and mouse_wait watch: the window procedure's own record of the last key
// and of device 0's last mouse button.
int32_t IO_GetIncomingLastKey();
int32_t IO_GetIncomingLastMouseButton();
// mouse_wait: device 0's last mouse button := 0 on both sides.
void IO_ClearLastMouseButton();
