// The input passes of a frame: keyboard, joysticks and mouse. Each raises its events through the common
// object-list pass (every event call is a pass of its own, with its own pass value).
#pragma once

#include <cstdint>

// For key codes 8 to 255 in order: keyboard (5, key) while held or pressed, key press (9, key) when
// pressed, key release (10, key) when released; then (5/9/10, 1) when any key did so, else (…, 0).
void Run_KeyboardEvents();
void Run_KeyEvent(int32_t key);
void Run_KeyPressEvent(int32_t key);
void Run_KeyReleaseEvent(int32_t key);

// Detection when pending, then for each present joystick the direction events (left, right, up, down
// beyond 20000 / 44000 of 0..65535) and one event per held button 1..8, all of type 6.
void Run_JoystickEvents();
void Run_JoystickEvent(int32_t subType);

// Device 0's buttons on the instances under the mouse and for every instance, enter and leave, the wheel.
void Run_MouseEvents();
// The common pass limited to instances the mouse point lies on.
void Run_MouseInstanceEvent(int32_t type, int32_t subType);
void Run_MouseGlobalEvent(int32_t type, int32_t subType);
void Run_MouseEnterLeaveEvents();

// The mouse position in room coordinates as the mouse pass took it this frame and the frame before.
struct MousePassPosition {
  int32_t x, y;
  int32_t previousX, previousY;
};
extern MousePassPosition g_MousePassPosition;
