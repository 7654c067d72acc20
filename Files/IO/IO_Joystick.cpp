// The joystick flag word and detection.
#include "Files/IO/IO_Joystick.h"

// Holds the joystick flag word; detection sets or clears each stick's present bit by whether its
// position reads, leaving other bits alone.
uint32_t g_JoystickFlags = kJoystickDetectPending;

void Joystick_Detect() {
  JoystickM_Refresh();
  JoystickPosition position;
  const uint32_t bits[2] = {kJoystick1Present, kJoystick2Present};
  for (int32_t j = 0; j < 2; ++j) {
    if (Joystick_GetPosition(j, &position))
      g_JoystickFlags |= bits[j];
    else
      g_JoystickFlags &= ~bits[j];
  }
}
