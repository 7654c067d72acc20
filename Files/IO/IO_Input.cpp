// Keyboard and mouse input: the incoming and game-side states, the frame's input update and the
// accessors. No allocation per frame: every array is fixed and copied whole.
#include "Files/IO/IO_Input.h"

#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_VirtualKeys.h"

// Keeps two copies of keyboard and mouse state. The IO_On handlers write the incoming side as
// events arrive; once per frame IO_Update clears the game side's one-frame flags, then
// IO_TakeIncoming moves the incoming side over or, during playback, a recorded frame takes its
// place. Held keys and buttons stay on the incoming side, while presses, releases and wheel flags
// are used up by the move. The IO_Key and IO_Mouse queries read the game side; setters such as
// IO_SetLastChar write both, since the next move copies incoming values over the game side.
PointerState g_PointerStates[kPointerCount];
PointerState g_PointerStatesPrevious[kPointerCount];
PointerPosition g_RawPointerPositions[kMouseDevices];
IOGameState g_IOState;
IOIncomingState g_IOIncoming;
// Entries may hold values outside the key range: MapKey then drops the key, so mapping a key to -1
// hides it from the game.
int32_t g_KeyMap[kKeyCount];

namespace {

// Set when the process starts; the first frame's update copies the game side over the incoming side, so
// input that arrived before the first frame is dropped.
bool g_SyncOnFirstFrame = true;

// keyboard_string as UTF-8: 1024 characters of up to 3 bytes and the terminator.
char g_KeyboardStringUtf8[kTypedTextLimit * 3 + 1];

// Incoming keys may arrive before the first run's start-up resets the map.
struct KeyMapIdentity {
  // Until this runs the map is all zero, and every key in range would arrive as code 0.
  KeyMapIdentity() { IO_ResetKeyMap(); }
} g_KeyMapIdentity;

bool KeyInRange(int32_t code) { return code >= 0 && code < kKeyCount; }
bool DeviceInRange(int32_t device) { return device >= 0 && device < kMouseDevices; }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= kMouseButtons; }
// Buttons count from 1, and each device has its own run of kMouseButtons entries: button 1 of
// device 1 sits at index kMouseButtons, right after device 0's run.
int32_t MouseIndex(int32_t button, int32_t device) { return device * kMouseButtons + button - 1; }

// The key code after the key map; -1 for one the game never sees (outside 0..255 before or after).
int32_t MapKey(int32_t code) {
  if (!KeyInRange(code)) return -1;
  int32_t mapped = g_KeyMap[code];
  return KeyInRange(mapped) ? mapped : -1;
}

// Clears both sides, because a button left down on the incoming side would return with the next
// IO_TakeIncoming. The position and the other devices' state stay.
void ClearDeviceZeroMouse() {
  IOGameState& s = g_IOState;
  IOIncomingState& in = g_IOIncoming;
  s.lastMouseButton[0] = 0;
  s.mouseButton[0] = 0;
  s.wheelUp[0] = s.wheelDown[0] = 0;
  for (int32_t b = 1; b <= kMouseButtons; ++b) {
    int32_t i = MouseIndex(b, 0);
    s.mouseDown[i] = s.mousePressed[i] = s.mouseReleased[i] = 0;
  }
  in.lastMouseButton = in.mouseButton = 0;
  in.wheelUp = in.wheelDown = 0;
  std::memset(in.mouseDown, 0, sizeof in.mouseDown);
  std::memset(in.mousePressed, 0, sizeof in.mousePressed);
  std::memset(in.mouseReleased, 0, sizeof in.mouseReleased);
}

// The mouse position every reader of device 0 maps: its raw position and pointer record 0.
void SetDeviceZeroPosition(int32_t x, int32_t y) {
  g_RawPointerPositions[0] = {x, y};
  g_PointerStates[0].x = x;
  g_PointerStates[0].y = y;
  g_PointerStates[0].word4 = 0;
}

}  // namespace

// Window side.

void IO_OnKeyDown(int32_t code, bool repeat) {
  code = MapKey(code);
  if (code < 0) return;
  IOIncomingState& in = g_IOIncoming;
  in.lastKey = code;
  in.currentKey = code;
  // Tests keyDown before the next line sets it, so a held key gives one press however many repeats
  // arrive. After a clear, a repeat marks the key down again but gives no new press.
  if (in.keyDown[code] == 0 && !repeat) in.keyPressed[code] = 1;
  in.keyDown[code] = 1;
}

void IO_OnKeyUp(int32_t code) {
  code = MapKey(code);
  if (code < 0) return;
  IOIncomingState& in = g_IOIncoming;
  // Only the current key's own release clears it: with A down, then B down, letting A go leaves B
  // current.
  if (in.currentKey == code) in.currentKey = 0;
  in.keyDown[code] = 0;
  in.keyReleased[code] = 1;
}

bool IO_IncomingKeyHeld(int32_t code) {
  code = MapKey(code);
  return code >= 0 && g_IOIncoming.keyDown[code] != 0;
}

void IO_OnChar(uint16_t character) {
  IOIncomingState& in = g_IOIncoming;
  in.lastChar = character;
  // One unit is kept for the closing zero. IO_SetKeyboardString can fill the whole array and leave
  // typedLength above this bound, hence the >= test.
  if (in.typedLength >= kTypedTextLimit - 1) {
    // A full text keeps only its last character and goes on from there.
    uint16_t last = in.typedLength > 0 ? in.typedText[in.typedLength - 1] : 0;
    std::memset(in.typedText, 0, sizeof in.typedText);
    in.typedText[0] = last;
    in.typedLength = 1;
  }
  if (character == kKeyBackspace) {
    if (in.typedLength > 0) {
      --in.typedLength;
      in.typedText[in.typedLength] = 0;
    }
    return;
  }
  if (character >= 0x20) in.typedText[in.typedLength++] = character;
  in.typedText[in.typedLength] = 0;
}

void IO_OnMouseMove(int32_t x, int32_t y) {
  g_IOIncoming.mouseX = x;
  g_IOIncoming.mouseY = y;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  IOIncomingState& in = g_IOIncoming;
  if (in.mouseDown[button - 1] == 0) in.mousePressed[button - 1] = 1;
  in.mouseDown[button - 1] = 1;
  in.lastMouseButton = button;
  in.mouseButton = button;
  // Only button 1 touches pointer record 0, and word3 is carried over. The click's x and y go
  // nowhere else: the frame's mouse position comes from IO_OnMouseMove.
  if (button == 1) g_PointerStates[0] = {static_cast<int32_t>(kPointerDown | 3u), x, y, g_PointerStates[0].word3, 0};
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  IOIncomingState& in = g_IOIncoming;
  in.mouseButton = 0;
  in.mouseDown[button - 1] = 0;
  // A press stays pending until the frame takes it, so a click shorter than a frame shows as pressed and
  // released in one frame, as a short key press does.
  in.mouseReleased[button - 1] = 1;
  if (button == 1) g_PointerStates[0] = {0, x, y, g_PointerStates[0].word3, 0};
}

// Flags, not counts: several notches within one frame show as one.
void IO_OnWheelUp() { g_IOIncoming.wheelUp = 1; }
void IO_OnWheelDown() { g_IOIncoming.wheelDown = 1; }

// Frame side.

void IO_Init() {
  std::memset(g_PointerStatesPrevious, 0, sizeof g_PointerStatesPrevious);
  IO_Clear();
  IO_ResetKeyMap();
  IO_OpenRecordFile();
  IO_CreateVirtualKeys();
}

void IO_Shutdown() {
  Gamepad_Free();
  IO_CloseRecordFile();
  IO_FreeVirtualKeys();
}

void IO_Update() {
  IOGameState& s = g_IOState;
  // IO_TakeIncoming adds presses and releases with OR, so without this clearing a press would show
  // in later frames too.
  std::memset(s.keyPressed, 0, sizeof s.keyPressed);
  std::memset(s.keyReleased, 0, sizeof s.keyReleased);
  std::memset(s.wheelUp, 0, sizeof s.wheelUp);
  std::memset(s.wheelDown, 0, sizeof s.wheelDown);
  std::memset(s.mousePressed, 0, sizeof s.mousePressed);
  std::memset(s.mouseReleased, 0, sizeof s.mouseReleased);
  if (IO_IsPlayingBack()) {
    IO_PlaybackFrame();
    // Playback returns before IO_TakeIncoming, which otherwise sets the raw position and pointer
    // record 0, so both are brought in line with the replayed position here.
    SetDeviceZeroPosition(s.mouseX, s.mouseY);
    return;
  }
  IO_TakeIncoming();
  Gamepad_Poll();
  IO_UpdateVirtualKeys();
  if (IO_IsRecording()) IO_RecordFrame();
}

void IO_TakeIncoming() {
  IOGameState& s = g_IOState;
  IOIncomingState& in = g_IOIncoming;
  // The mouse position is not among the values overwritten, so a move before the first frame still
  // counts.
  if (g_SyncOnFirstFrame) {
    g_SyncOnFirstFrame = false;
    std::memcpy(in.typedText, s.typedText, sizeof in.typedText);
    in.lastKey = s.lastKey;
    in.lastChar = s.lastChar;
    std::memcpy(in.keyDown, s.keyDown, sizeof in.keyDown);
    std::memcpy(in.keyReleased, s.keyReleased, sizeof in.keyReleased);
    std::memcpy(in.keyPressed, s.keyPressed, sizeof in.keyPressed);
    in.lastMouseButton = s.lastMouseButton[0];
    in.mouseButton = s.mouseButton[0];
    std::memcpy(in.mouseDown, s.mouseDown, sizeof in.mouseDown);
    std::memcpy(in.mousePressed, s.mousePressed, sizeof in.mousePressed);
    std::memcpy(in.mouseReleased, s.mouseReleased, sizeof in.mouseReleased);
    in.wheelUp = s.wheelUp[0];
    in.wheelDown = s.wheelDown[0];
  }
  IO_GetCursorScreenPosition(&s.cursorScreenX, &s.cursorScreenY);

  s.mouseX = in.mouseX;
  s.mouseY = in.mouseY;
  SetDeviceZeroPosition(in.mouseX, in.mouseY);

  s.lastChar = in.lastChar;
  std::memcpy(s.typedText, in.typedText, sizeof s.typedText);
  s.currentKey = in.currentKey;
  std::memcpy(s.keyDown, in.keyDown, sizeof s.keyDown);
  s.lastKey = in.lastKey;
  // OR instead of a copy lets this run twice between updates without losing the first call's
  // presses and releases.
  for (int32_t k = 0; k < kKeyCount; ++k) {
    s.keyPressed[k] |= in.keyPressed[k];
    s.keyReleased[k] |= in.keyReleased[k];
  }

  s.mouseButton[0] = in.mouseButton;
  s.lastMouseButton[0] = in.lastMouseButton;
  std::memcpy(s.mouseDown, in.mouseDown, sizeof in.mouseDown);
  s.wheelDown[0] = in.wheelDown;
  s.wheelUp[0] = in.wheelUp;
  for (int32_t b = 0; b < kMouseButtons; ++b) {
    s.mousePressed[b] |= in.mousePressed[b];
    s.mouseReleased[b] |= in.mouseReleased[b];
  }

  // Each press, release and wheel flag is handed over once. A key tapped between two frames
  // therefore shows as pressed and released in the same frame, with keyDown already 0.
  std::memset(in.keyPressed, 0, sizeof in.keyPressed);
  std::memset(in.keyReleased, 0, sizeof in.keyReleased);
  in.wheelUp = in.wheelDown = 0;
  std::memset(in.mousePressed, 0, sizeof in.mousePressed);
  std::memset(in.mouseReleased, 0, sizeof in.mouseReleased);
}

void IO_Clear() {
  std::memset(g_IOState.typedText, 0, sizeof g_IOState.typedText);
  std::memset(g_IOIncoming.typedText, 0, sizeof g_IOIncoming.typedText);
  // Must go back to 0 with the text, or the next character would land behind a gap of zeros and
  // IO_GetKeyboardString would stop before it.
  g_IOIncoming.typedLength = 0;
  IO_ClearKeys();
  ClearDeviceZeroMouse();
}

// The typed text is left alone. A key still held reads as up until another key-down event comes
// for it.
void IO_ClearKeys() {
  IOGameState& s = g_IOState;
  IOIncomingState& in = g_IOIncoming;
  s.lastKey = s.currentKey = 0;
  s.lastChar = 0;
  in.lastKey = in.currentKey = 0;
  in.lastChar = 0;
  std::memset(s.keyDown, 0, sizeof s.keyDown);
  std::memset(s.keyPressed, 0, sizeof s.keyPressed);
  std::memset(s.keyReleased, 0, sizeof s.keyReleased);
  std::memset(in.keyDown, 0, sizeof in.keyDown);
  std::memset(in.keyPressed, 0, sizeof in.keyPressed);
  std::memset(in.keyReleased, 0, sizeof in.keyReleased);
}

void IO_ClearPointerTable() { std::memset(g_PointerStates, 0, sizeof g_PointerStates); }

void IO_CopyPointerTable() { std::memcpy(g_PointerStatesPrevious, g_PointerStates, sizeof g_PointerStates); }

// Accessors.

uint16_t IO_GetLastChar() { return g_IOState.lastChar; }

void IO_SetLastChar(uint16_t character) {
  g_IOState.lastChar = character;
  g_IOIncoming.lastChar = character;
}

// The result points at one shared buffer that the next call overwrites. The loop needs its count
// as well as the zero test, because a completely full text has no closing zero.
const char* IO_GetKeyboardString() {
  char* out = g_KeyboardStringUtf8;
  for (int32_t i = 0; i < kTypedTextLimit && g_IOState.typedText[i] != 0; ++i)
    Utf8_EncodeChar(&out, g_IOState.typedText[i]);
  *out = '\0';
  return g_KeyboardStringUtf8;
}

// Null empties the text. Anything past kTypedTextLimit units is cut, and typedLength follows the
// count, so later typing appends to the new text unless it is full.
void IO_SetKeyboardString(const char* text) {
  uint16_t* units = g_IOState.typedText;
  std::memset(units, 0, sizeof g_IOState.typedText);
  int32_t count = 0;
  if (text != nullptr) {
    const char* cursor = text;
    while (count < kTypedTextLimit && *cursor != '\0') units[count++] = Utf8_DecodeChar(&cursor);
  }
  g_IOIncoming.typedLength = count;
  std::memcpy(g_IOIncoming.typedText, units, sizeof g_IOIncoming.typedText);
}

int32_t IO_GetLastKey() { return g_IOState.lastKey; }

void IO_SetLastKey(int32_t code) {
  g_IOState.lastKey = code;
  g_IOIncoming.lastKey = code;
  // With the incoming current key gone, IO_GetCurrentKey falls to 0 at the next IO_TakeIncoming
  // unless another key-down comes first; this frame's value stays.
  g_IOIncoming.currentKey = 0;
}

int32_t IO_GetCurrentKey() { return g_IOState.currentKey; }

// Changes the game side only, so the value lasts until the next IO_TakeIncoming.
void IO_SetCurrentKey(int32_t code) {
  if (KeyInRange(code)) g_IOState.currentKey = code;
}

bool IO_KeyDown(int32_t code) { return KeyInRange(code) && g_IOState.keyDown[code] != 0; }
bool IO_KeyPressed(int32_t code) { return KeyInRange(code) && g_IOState.keyPressed[code] != 0; }
bool IO_KeyReleased(int32_t code) { return KeyInRange(code) && g_IOState.keyReleased[code] != 0; }

void IO_KeyClear(int32_t code) {
  if (!KeyInRange(code)) return;
  g_IOState.keyDown[code] = g_IOState.keyPressed[code] = g_IOState.keyReleased[code] = 0;
  g_IOIncoming.keyDown[code] = g_IOIncoming.keyPressed[code] = g_IOIncoming.keyReleased[code] = 0;
}

int32_t IO_GetLastMouseButton(int32_t device) { return DeviceInRange(device) ? g_IOState.lastMouseButton[device] : 0; }
int32_t IO_GetMouseButton(int32_t device) { return DeviceInRange(device) ? g_IOState.mouseButton[device] : 0; }

// Button 0 is refused, so this cannot clear the value; IO_ClearLastMouseButton does that for
// device 0. A value set for device 0 lasts until the next IO_TakeIncoming.
void IO_SetLastMouseButton(int32_t button, int32_t device) {
  if (ButtonInRange(button) && DeviceInRange(device)) g_IOState.lastMouseButton[device] = button;
}

void IO_SetMouseButton(int32_t button, int32_t device) {
  if (ButtonInRange(button) && DeviceInRange(device)) g_IOState.mouseButton[device] = button;
}

bool IO_MouseButtonDown(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && g_IOState.mouseDown[MouseIndex(button, device)] != 0;
}
bool IO_MouseButtonPressed(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && g_IOState.mousePressed[MouseIndex(button, device)] != 0;
}
bool IO_MouseButtonReleased(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && g_IOState.mouseReleased[MouseIndex(button, device)] != 0;
}
bool IO_MouseWheelUp(int32_t device) { return DeviceInRange(device) && g_IOState.wheelUp[device] != 0; }
bool IO_MouseWheelDown(int32_t device) { return DeviceInRange(device) && g_IOState.wheelDown[device] != 0; }

void IO_MouseClear(int32_t button, int32_t device) {
  if (!ButtonInRange(button) || !DeviceInRange(device)) return;
  int32_t i = MouseIndex(button, device);
  g_IOState.mouseDown[i] = g_IOState.mousePressed[i] = g_IOState.mouseReleased[i] = 0;
  // Only device 0 is fed from the incoming side, so the other devices have nothing more to clear.
  if (device != 0) return;
  g_IOIncoming.mouseDown[button - 1] = g_IOIncoming.mousePressed[button - 1] = g_IOIncoming.mouseReleased[button - 1] =
      0;
}

int32_t IO_GetKeyMap(int32_t code) { return KeyInRange(code) ? g_KeyMap[code] : code; }

// The value is stored unchecked; MapKey tests it as events arrive. After IO_SetKeyMap(65, 66), key
// 65 reaches the game as 66.
void IO_SetKeyMap(int32_t code, int32_t value) {
  if (KeyInRange(code)) g_KeyMap[code] = value;
}

void IO_ResetKeyMap() {
  for (int32_t i = 0; i < kKeyCount; ++i) g_KeyMap[i] = i;
}

int32_t IO_GetIncomingLastKey() { return g_IOIncoming.lastKey; }
int32_t IO_GetIncomingLastMouseButton() { return g_IOIncoming.lastMouseButton; }

// Clears both sides, or the next IO_TakeIncoming would bring the old button back.
void IO_ClearLastMouseButton() {
  g_IOState.lastMouseButton[0] = 0;
  g_IOIncoming.lastMouseButton = 0;
}
