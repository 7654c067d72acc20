// Stands in for the multimedia joystick interface over SDL2's joysticks: joysticks 1 and 2 are the first
// two devices SDL lists (game controllers included), read in that interface's ranges.
#include <SDL.h>

#include <cstring>

#include "Files/IO/IO_Joystick.h"

namespace {

// A slot holds an open device together with the instance id it was opened under, or null with -1.
// JoystickM_Refresh alone fills and clears slots; the readers go through Live.
struct JoystickSlot {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = -1;
};
JoystickSlot g_Joysticks[2];

bool Started() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) return true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

// Null for an index other than 0 or 1, an empty slot, or a device unplugged since the last
// refresh. It opens nothing, so JoystickM_Refresh has to run first.
SDL_Joystick* Live(int32_t joystick) {
  if (joystick < 0 || joystick > 1) return nullptr;
  SDL_Joystick* j = g_Joysticks[joystick].joystick;
  return j != nullptr && SDL_JoystickGetAttached(j) ? j : nullptr;
}

// Hundredths of a degree clockwise from up, from the first hat only: right is 9000, left 27000.
uint32_t Pov(SDL_Joystick* j) {
  if (SDL_JoystickNumHats(j) < 1) return kJoystickPovCentred;
  switch (SDL_JoystickGetHat(j, 0)) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kJoystickPovCentred;
  }
}

}  // namespace

void JoystickM_Refresh() {
  if (!Started()) return;
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < 2; ++i) {
    JoystickSlot& slot = g_Joysticks[i];
    SDL_JoystickID id = i < n ? SDL_JoystickGetDeviceInstanceID(i) : -1;
    // List positions shift when a device goes, so the instance id decides. If the first of two is
    // unplugged, the second moves to index 0: slot 0 reopens it, then slot 1 closes its own
    // handle, which SDL's open count allows.
    if (slot.joystick != nullptr && slot.id == id && SDL_JoystickGetAttached(slot.joystick)) continue;
    if (slot.joystick != nullptr) SDL_JoystickClose(slot.joystick);
    slot = JoystickSlot{};
    if (id < 0) continue;
    slot.joystick = SDL_JoystickOpen(i);
    // A failed open leaves the slot empty, so the next refresh tries again.
    slot.id = slot.joystick != nullptr ? id : -1;
  }
}

bool Joystick_GetPosition(int32_t joystick, JoystickPosition* out) {
  std::memset(out, 0, sizeof *out);
  SDL_Joystick* j = Live(joystick);
  if (j == nullptr) return false;
  SDL_JoystickUpdate();
  int axes = SDL_JoystickNumAxes(j);
  out->axisCount = axes < 0 ? 0 : axes > kJoystickAxes ? kJoystickAxes : axes;
  // Shifts SDL's signed range to an unsigned one: -32768 becomes 0, 0 becomes 32768, 32767 becomes
  // 65535.
  for (int a = 0; a < out->axisCount; ++a) out->axis[a] = static_cast<uint32_t>(SDL_JoystickGetAxis(j, a) + 32768);
  int buttons = SDL_JoystickNumButtons(j);
  for (int b = 0; b < buttons && b < kJoystickButtons; ++b)
    if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
  out->pov = Pov(j);
  return true;
}

bool Joystick_GetCaps(int32_t joystick, JoystickCaps* out) {
  std::memset(out, 0, sizeof *out);
  SDL_Joystick* j = Live(joystick);
  if (j == nullptr) return false;
  const char* name = SDL_JoystickName(j);
  // The memset above supplies the terminator when the name is cut.
  std::strncpy(out->name, name != nullptr ? name : "", sizeof out->name - 1);
  int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
  out->axes = axes < 0 ? 0 : axes > kJoystickAxes ? kJoystickAxes : axes;
  out->buttons = buttons < 0 ? 0 : buttons > kJoystickButtons ? kJoystickButtons : buttons;
  const uint32_t axisCaps[kJoystickAxes] = {0, 0, kJoystickHasZ, kJoystickHasR, kJoystickHasU, kJoystickHasV};
  // The first two axes have no flag; four axes give kJoystickHasZ and kJoystickHasR.
  for (int a = 2; a < out->axes; ++a) out->caps |= axisCaps[a];
  if (SDL_JoystickNumHats(j) > 0) out->caps |= kJoystickHasPov;
  return true;
}
