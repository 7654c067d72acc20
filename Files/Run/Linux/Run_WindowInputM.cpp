// Stands in for the key, character, mouse, wheel and device-change messages of the Win32 window procedure,
// over SDL2 events: physical keys (SDL scancodes) become the key codes games expect, text input becomes
// typed characters, and controller arrivals and departures re-detect joysticks and gamepads.
#include <SDL.h>

#include <bitset>

#include "Files/Function/Function_Game.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Joystick.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"

namespace {

// The key code of every scancode; 0 for keys games never see.
struct ScancodeTable {
  uint8_t key[SDL_NUM_SCANCODES] = {};

  ScancodeTable() {
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_Z; ++s) key[s] = static_cast<uint8_t>('A' + s - SDL_SCANCODE_A);
    for (int s = SDL_SCANCODE_1; s <= SDL_SCANCODE_9; ++s) key[s] = static_cast<uint8_t>('1' + s - SDL_SCANCODE_1);
    key[SDL_SCANCODE_0] = '0';
    for (int s = SDL_SCANCODE_F1; s <= SDL_SCANCODE_F12; ++s) key[s] = static_cast<uint8_t>(0x70 + s - SDL_SCANCODE_F1);
    for (int s = SDL_SCANCODE_F13; s <= SDL_SCANCODE_F24; ++s)
      key[s] = static_cast<uint8_t>(0x7C + s - SDL_SCANCODE_F13);
    for (int s = SDL_SCANCODE_KP_1; s <= SDL_SCANCODE_KP_9; ++s)
      key[s] = static_cast<uint8_t>(0x61 + s - SDL_SCANCODE_KP_1);
    key[SDL_SCANCODE_KP_0] = 0x60;
    static const struct {
      SDL_Scancode scancode;
      uint8_t key;
    } kOthers[] = {
        {SDL_SCANCODE_RETURN, 0x0D},     {SDL_SCANCODE_ESCAPE, 0x1B},      {SDL_SCANCODE_BACKSPACE, 0x08},
        {SDL_SCANCODE_TAB, 0x09},        {SDL_SCANCODE_SPACE, 0x20},       {SDL_SCANCODE_MINUS, 0xBD},
        {SDL_SCANCODE_EQUALS, 0xBB},     {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
        {SDL_SCANCODE_BACKSLASH, 0xDC},  {SDL_SCANCODE_NONUSHASH, 0xDC},   {SDL_SCANCODE_SEMICOLON, 0xBA},
        {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_GRAVE, 0xC0},       {SDL_SCANCODE_COMMA, 0xBC},
        {SDL_SCANCODE_PERIOD, 0xBE},     {SDL_SCANCODE_SLASH, 0xBF},       {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
        {SDL_SCANCODE_CAPSLOCK, 0x14},   {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
        {SDL_SCANCODE_PAUSE, 0x13},      {SDL_SCANCODE_INSERT, 0x2D},      {SDL_SCANCODE_HOME, 0x24},
        {SDL_SCANCODE_PAGEUP, 0x21},     {SDL_SCANCODE_DELETE, 0x2E},      {SDL_SCANCODE_END, 0x23},
        {SDL_SCANCODE_PAGEDOWN, 0x22},   {SDL_SCANCODE_RIGHT, 0x27},       {SDL_SCANCODE_LEFT, 0x25},
        {SDL_SCANCODE_DOWN, 0x28},       {SDL_SCANCODE_UP, 0x26},          {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDL_SCANCODE_KP_DIVIDE, 0x6F},  {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_MINUS, 0x6D},
        {SDL_SCANCODE_KP_PLUS, 0x6B},    {SDL_SCANCODE_KP_ENTER, 0x0D},    {SDL_SCANCODE_KP_PERIOD, 0x6E},
        {SDL_SCANCODE_KP_COMMA, 0x6C},   {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_MENU, 0x5D},
        {SDL_SCANCODE_LGUI, 0x5B},       {SDL_SCANCODE_RGUI, 0x5C},        {SDL_SCANCODE_HELP, 0x2F},
        {SDL_SCANCODE_SELECT, 0x29},     {SDL_SCANCODE_EXECUTE, 0x2B},     {SDL_SCANCODE_SLEEP, 0x5F},
        {SDL_SCANCODE_MUTE, 0xAD},       {SDL_SCANCODE_VOLUMEDOWN, 0xAE},  {SDL_SCANCODE_VOLUMEUP, 0xAF},
        {SDL_SCANCODE_AUDIONEXT, 0xB0},  {SDL_SCANCODE_AUDIOPREV, 0xB1},   {SDL_SCANCODE_AUDIOSTOP, 0xB2},
        {SDL_SCANCODE_AUDIOPLAY, 0xB3},  {SDL_SCANCODE_LSHIFT, 0xA0},      {SDL_SCANCODE_RSHIFT, 0xA1},
        {SDL_SCANCODE_LCTRL, 0xA2},      {SDL_SCANCODE_RCTRL, 0xA3},       {SDL_SCANCODE_LALT, 0xA4},
        {SDL_SCANCODE_RALT, 0xA5},
    };
    for (const auto& k : kOthers) key[k.scancode] = k.key;
  }
};
const ScancodeTable g_Scancodes;

// Shift, Ctrl and Alt reach the game as the generic code followed by the code of their side.
int32_t GenericOf(int32_t side) {
  if (side >= kKeyLeftShift && side <= kKeyRightAlt) return kKeyShift + (side - kKeyLeftShift) / 2;
  return 0;
}

void KeyDown(int32_t code, bool repeat) {
  if (int32_t generic = GenericOf(code)) IO_OnKeyDown(generic, repeat);
  IO_OnKeyDown(code, repeat);
}

void KeyUp(int32_t code) {
  if (int32_t generic = GenericOf(code)) IO_OnKeyUp(generic);
  IO_OnKeyUp(code);
}

// The control characters a key gives as typed text (text input carries none): backspace, tab, return,
// escape and Ctrl with a letter. 0 for none.
uint16_t ControlCharacter(const SDL_Keysym& keysym) {
  switch (keysym.scancode) {
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    default: break;
  }
  bool ctrl = (keysym.mod & KMOD_CTRL) != 0 && (keysym.mod & KMOD_ALT) == 0;
  if (ctrl && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) return static_cast<uint16_t>(keysym.sym - SDLK_a + 1);
  return 0;
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
  bool repeat = e.repeat != 0;
  int32_t code = Window_ScancodeToKey(e.keysym.scancode);
  // Alt+F4 is an ordinary key to a game, except in a game another game started: there it ends the game,
  // which returns to the game that started it.
  if (code == kKeyF4 && (e.keysym.mod & KMOD_ALT) != 0 && g_ChildFlag != 0) Function_Game_End();
  if (code != 0) KeyDown(code, repeat);
  if (uint16_t c = ControlCharacter(e.keysym)) IO_OnChar(c);
  // Alt+Enter switches between fullscreen and windowed when the options allow it; a held key switches once.
  bool altEnter = code == kKeyReturn && (e.keysym.mod & KMOD_ALT) != 0 && !repeat;
  if (altEnter && (g_GameOptions.flags & kOptionAltEnterFullscreen) != 0)
    GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
}

// Typed text: each character of the UTF-8 text. Characters beyond the 16-bit range and malformed bytes
// are dropped.
void OnText(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    ++p;
    if (extra < 0) continue;
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
    }
    if (ok && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF)) IO_OnChar(static_cast<uint16_t>(c));
  }
}

int32_t MouseButton(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// The keys the game put into the stream as down, which the direct check sees as held from the call on,
// as it would keys a person holds.
std::bitset<kKeyCount> g_InjectedDown;

// A generic Shift, Ctrl or Alt is sent as its left key.
int32_t SentKey(int32_t code) {
  if (code >= kKeyShift && code <= kKeyAlt) return kKeyLeftShift + (code - kKeyShift) * 2;
  return code;
}

uint32_t InjectedKeyEvent() {
  static uint32_t type = SDL_RegisterEvents(1);
  return type;
}

void OnInjectedKey(int32_t code, bool down) {
  // A side code arrives with its generic code.
  code = SentKey(code);
  if (down)
    KeyDown(code, false);
  else
    KeyUp(code);
}

}  // namespace

int32_t Window_ScancodeToKey(int32_t scancode) {
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? g_Scancodes.key[scancode] : 0;
}

void Window_ProcessInputEvent(const SDL_Event* event) {
  switch (event->type) {
    case SDL_KEYDOWN: OnKeyDown(event->key); break;
    case SDL_KEYUP:
      if (int32_t code = Window_ScancodeToKey(event->key.keysym.scancode)) {
        KeyUp(code);
        // The key has one state, whoever put it down: the player's release ends a press the game sent.
        g_InjectedDown[static_cast<size_t>(code)] = false;
      }
      break;
    case SDL_TEXTINPUT: OnText(event->text.text); break;
    case SDL_MOUSEMOTION: IO_OnMouseMove(event->motion.x, event->motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
      IO_OnMouseDown(MouseButton(event->button.button), event->button.x, event->button.y);
      break;
    case SDL_MOUSEBUTTONUP: IO_OnMouseUp(MouseButton(event->button.button), event->button.x, event->button.y); break;
    case SDL_MOUSEWHEEL: {
      int32_t delta = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
      if (delta > 0) IO_OnWheelUp();
      if (delta < 0) IO_OnWheelDown();
      break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      // Every controller is also a joystick, so these two cover game controllers too.
      Joystick_Detect();
      Gamepad_Detect();
      break;
    default:
      if (event->type == InjectedKeyEvent()) OnInjectedKey(event->user.code, event->user.data1 != nullptr);
      break;
  }
}

void Window_InjectKey(int32_t code, bool down) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event event{};
  event.type = InjectedKeyEvent();
  event.user.code = code;
  event.user.data1 = down ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr;  // only whether it is set is read
  SDL_PushEvent(&event);
  int32_t key = SentKey(code);
  if (key > 0 && key < kKeyCount) g_InjectedDown[static_cast<size_t>(key)] = down;
}

bool Window_KeyIsDown(int32_t code) {
  switch (code) {
    case 1: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    case 2: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    case 4: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_MMASK) != 0;
    case 5: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_X1MASK) != 0;
    case 6: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_X2MASK) != 0;
    default: break;
  }
  if (code <= 0 || code >= kKeyCount) return false;
  if (g_InjectedDown[static_cast<size_t>(code)]) return true;
  // A generic Shift, Ctrl or Alt is held while either of its sides is.
  if (code >= kKeyShift && code <= kKeyAlt) {
    size_t left = static_cast<size_t>(SentKey(code));
    if (g_InjectedDown[left] || g_InjectedDown[left + 1]) return true;
  }
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int s = 0; s < count && s < SDL_NUM_SCANCODES; ++s) {
    int32_t key = g_Scancodes.key[s];
    if (state[s] != 0 && key != 0 && (key == code || GenericOf(key) == code)) return true;
  }
  return false;
}
