// Stands in for the XInput gamepad library over SDL2's game controllers: each controller SDL knows is bound
// to the lowest free pad when it is detected and keeps that pad until it goes; its state is read in the
// pad layout (up positive on the sticks, the triggers as 0..255).
#include <SDL.h>

#include "Files/Base/VCL.h"
#include "Files/IO/IO_Gamepad.h"

namespace {

struct PadSlot {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
};
PadSlot g_Slots[kGamepadCount];

bool Bound(SDL_JoystickID id) {
  for (const PadSlot& slot : g_Slots)
    if (slot.controller != nullptr && slot.id == id) return true;
  return false;
}

void Close(PadSlot& slot) {
  if (slot.controller != nullptr) SDL_GameControllerClose(slot.controller);
  slot = PadSlot{};
}

SDL_GameController* Live(int32_t pad) {
  if (pad < 0 || pad >= kGamepadCount) return nullptr;
  SDL_GameController* c = g_Slots[pad].controller;
  return c != nullptr && SDL_GameControllerGetAttached(c) ? c : nullptr;
}

int16_t Stick(SDL_GameController* c, SDL_GameControllerAxis axis, bool flip) {
  int32_t v = SDL_GameControllerGetAxis(c, axis);
  if (flip) v = -v;  // SDL's y grows downwards
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
  int32_t v = SDL_GameControllerGetAxis(c, axis);
  if (v < 0) v = 0;
  return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

}  // namespace

bool GamepadM_Load() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) return true;
  // Pads are read whether or not the window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    g_Console->Output("SDL game controllers failed: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

void GamepadM_Refresh() {
  for (PadSlot& slot : g_Slots)
    if (slot.controller != nullptr && !SDL_GameControllerGetAttached(slot.controller)) Close(slot);
  int n = SDL_NumJoysticks();
  for (int d = 0; d < n; ++d) {
    if (!SDL_IsGameController(d)) continue;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(d);
    if (id < 0 || Bound(id)) continue;
    PadSlot* free = nullptr;
    for (PadSlot& slot : g_Slots)
      if (slot.controller == nullptr && free == nullptr) free = &slot;
    if (free == nullptr) return;
    SDL_GameController* c = SDL_GameControllerOpen(d);
    if (c == nullptr) continue;
    free->controller = c;
    free->id = id;
  }
}

bool GamepadM_GetState(int32_t pad, GamepadRawState* state) {
  SDL_GameController* c = Live(pad);
  if (c == nullptr) return false;
  static const SDL_GameControllerButton kBits[16] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
      SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
      SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,
  };
  uint16_t buttons = 0;
  for (int i = 0; i < 16; ++i)
    if (kBits[i] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kBits[i]))
      buttons = static_cast<uint16_t>(buttons | (1u << i));
  state->buttons = buttons;
  state->leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  state->rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  state->thumbLX = Stick(c, SDL_CONTROLLER_AXIS_LEFTX, false);
  state->thumbLY = Stick(c, SDL_CONTROLLER_AXIS_LEFTY, true);
  state->thumbRX = Stick(c, SDL_CONTROLLER_AXIS_RIGHTX, false);
  state->thumbRY = Stick(c, SDL_CONTROLLER_AXIS_RIGHTY, true);
  return true;
}

GamepadKind GamepadM_GetKind(int32_t pad) {
  SDL_GameController* c = Live(pad);
  if (c == nullptr) return kGamepadKindUnknown;
  switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(c))) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return kGamepadKindGamepad;
    case SDL_JOYSTICK_TYPE_WHEEL: return kGamepadKindWheel;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return kGamepadKindArcadeStick;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return kGamepadKindFlightStick;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return kGamepadKindDancePad;
    case SDL_JOYSTICK_TYPE_GUITAR: return kGamepadKindGuitar;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return kGamepadKindDrumKit;
    default: return kGamepadKindUnknown;
  }
}

void GamepadM_SetVibration(int32_t pad, uint16_t left, uint16_t right) {
  // Sent with every poll, as the pad layout expects; SDL only passes a change on to the device, so the
  // repeats cost nothing. The duration outlasts a few missed frames.
  if (SDL_GameController* c = Live(pad)) SDL_GameControllerRumble(c, left, right, 1000);
}

void GamepadM_CloseAll() {
  for (PadSlot& slot : g_Slots) Close(slot);
}
