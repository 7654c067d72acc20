// The two legacy joysticks: which of them are present, and their positions and capabilities in the
// multimedia joystick form (axes 0..65535 with y growing downwards, a button bit mask, the point-of-view
// hat in hundredths of degrees). The joystick pass and the joystick_* built-ins read them.
#pragma once

#include <cstdint>

// The joystick flag word: bit 0 joystick 1 present, bit 1 joystick 2 present, bit 16 detection pending.
// It starts with only the pending bit set and belongs to the process.
constexpr uint32_t kJoystick1Present = 0x1;
constexpr uint32_t kJoystick2Present = 0x2;
constexpr uint32_t kJoystickDetectPending = 0x10000;
extern uint32_t g_JoystickFlags;

constexpr int32_t kJoystickAxes = 6;  // x, y, z, r, u, v
constexpr int32_t kJoystickButtons = 32;
constexpr uint32_t kJoystickPovCentred = 0xFFFF;  // the hat at rest
constexpr int32_t kJoystickNameSize = 260;

// Capability flags: the device has a z, r, u or v axis or a point-of-view hat.
constexpr uint32_t kJoystickHasZ = 0x1, kJoystickHasR = 0x2, kJoystickHasU = 0x4, kJoystickHasV = 0x8,
                   kJoystickHasPov = 0x10;

struct JoystickPosition {
  uint32_t axis[kJoystickAxes];  // 0..65535; an axis the device lacks reads 0
  int32_t axisCount;
  uint32_t buttons;  // bit n - 1 for button n
  uint32_t pov;      // hundredths of degrees clockwise from up, or kJoystickPovCentred
};

struct JoystickCaps {
  char name[kJoystickNameSize];
  int32_t axes;
  int32_t buttons;
  uint32_t caps;
};

// Sets the present bits of joysticks 1 and 2 by whether their position can be read.
void Joystick_Detect();

// The platform half. joystick is 0 (the first) or 1 (the second); false when it cannot be read.
void JoystickM_Refresh();
bool Joystick_GetPosition(int32_t joystick, JoystickPosition* out);
bool Joystick_GetCaps(int32_t joystick, JoystickCaps* out);
