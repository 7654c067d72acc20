// The keyboard, joystick and mouse passes of a frame.
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_InputPasses.h"

#include "Files/Code/Code_Event.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Joystick.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Passes.h"
#include "Files/Run/Run_Window.h"

// Turns the state of the keyboard, joysticks and mouse into object events. Keys, joystick inputs
// and global mouse events go through Run_ObjectEventPass, while events tied to the mouse point go
// through ObjectEventPassWhere, which tests an instance before sending. Run_MouseEvents stores the
// old and new positions here first, since the instance and the enter and leave passes read them
// from here.
MousePassPosition g_MousePassPosition = {0, 0, 0, 0};

namespace {

// Mouse sub-types.
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseAnyPress = 12;
constexpr int32_t kMouseAnyRelease = 13;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

// The axis limits of the joystick directions: strictly below and strictly above.
constexpr uint32_t kJoystickLow = 20000;
// Both limits are exclusive, so an axis at exactly 20000 or 44000 raises no direction event.
constexpr uint32_t kJoystickHigh = 44000;

// The common pass with a test on each instance before it receives the event.
template <typename Test>
void ObjectEventPassWhere(int32_t type, int32_t subType, Test test) {
  // The test runs as the pass reaches each instance, so events already performed in this pass can
  // change its result.
  Run_ForEachListed(type, subType, Run_TakePassId(), [&](CInstance* instance) {
    if (test(instance)) PerformEventForInstance(instance, instance, type, subType);
  });
}

bool UnderPoint(CInstance* instance, int32_t x, int32_t y) {
  return instance->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true);
}

// One joystick's events: left, right, up and down, then buttons 1..8 in order.
void JoystickEvents(int32_t joystick, int32_t first) {
  JoystickPosition p;
  if (!Joystick_GetPosition(joystick, &p)) return;
  uint32_t x = p.axis[0], y = p.axis[1];
  if (x < kJoystickLow) Run_JoystickEvent(first);
  if (x > kJoystickHigh) Run_JoystickEvent(first + 1);
  if (y < kJoystickLow) Run_JoystickEvent(first + 2);
  if (y > kJoystickHigh) Run_JoystickEvent(first + 3);
  // Button n is bit n - 1 and sub-type first + 4 + n: with first 16, button 1 gives 21 and button
  // 8 gives 28; first + 4 itself is never raised.
  for (int32_t n = 1; n <= 8; ++n)
    if ((p.buttons >> (n - 1)) & 1u) Run_JoystickEvent(first + 4 + n);
}

}  // namespace

void Run_KeyEvent(int32_t key) { Run_ObjectEventPass(kEventKeyboard, key); }
void Run_KeyPressEvent(int32_t key) { Run_ObjectEventPass(kEventKeyPress, key); }
void Run_KeyReleaseEvent(int32_t key) { Run_ObjectEventPass(kEventKeyRelease, key); }

void Run_KeyboardEvents() {
  bool anyDown = false, anyPressed = false, anyReleased = false;
  // Starting at 8 keeps real keys clear of sub-types 0 and 1, which report none and any below.
  for (int32_t key = 8; key < kKeyCount; ++key) {
    bool pressed = IO_KeyPressed(key);
    // A key pressed and let go before this pass still gets its keyboard event, because the press
    // alone is enough.
    if (IO_KeyDown(key) || pressed) {
      anyDown = true;
      Run_KeyEvent(key);
      if (pressed) {
        anyPressed = true;
        Run_KeyPressEvent(key);
      }
    }
    if (IO_KeyReleased(key)) {
      anyReleased = true;
      Run_KeyReleaseEvent(key);
    }
  }
  Run_KeyEvent(anyDown ? 1 : 0);
  Run_KeyPressEvent(anyPressed ? 1 : 0);
  Run_KeyReleaseEvent(anyReleased ? 1 : 0);
}

void Run_JoystickEvent(int32_t subType) { Run_ObjectEventPass(kEventMouse, subType); }

void Run_JoystickEvents() {
  // The pending bit is dropped before the flags are compared with 0, or it would hide that no
  // joystick is present.
  if (g_JoystickFlags & kJoystickDetectPending) {
    g_JoystickFlags &= ~kJoystickDetectPending;
    Joystick_Detect();
  }
  if (g_JoystickFlags == 0) return;
  if (g_JoystickFlags & kJoystick1Present) JoystickEvents(0, 16);
  if (g_JoystickFlags & kJoystick2Present) JoystickEvents(1, 31);
}

void Run_MouseGlobalEvent(int32_t type, int32_t subType) { Run_ObjectEventPass(type, subType); }

void Run_MouseInstanceEvent(int32_t type, int32_t subType) {
  int32_t x = g_MousePassPosition.x, y = g_MousePassPosition.y;
  ObjectEventPassWhere(type, subType, [x, y](CInstance* instance) { return UnderPoint(instance, x, y); });
}

void Run_MouseEnterLeaveEvents() {
  const MousePassPosition m = g_MousePassPosition;
  // Both points are tested against the instance as it is now, so with a still mouse an instance
  // moving under it gets neither enter nor leave.
  ObjectEventPassWhere(kEventMouse, kMouseEnter, [&m](CInstance* instance) {
    return UnderPoint(instance, m.x, m.y) && !UnderPoint(instance, m.previousX, m.previousY);
  });
  ObjectEventPassWhere(kEventMouse, kMouseLeave, [&m](CInstance* instance) {
    return UnderPoint(instance, m.previousX, m.previousY) && !UnderPoint(instance, m.x, m.y);
  });
}

void Run_MouseEvents() {
  ProfilerScope scope(kProfileHandleMouse);
  // Leaving before the positions shift keeps the last ones taken, so the next visible frame
  // compares against them.
  if (g_WindowVisible == 0) return;
  MousePassPosition& m = g_MousePassPosition;
  m.previousX = m.x;
  m.previousY = m.y;
  m.x = GR_Window_DeviceMouseX(0);
  m.y = GR_Window_DeviceMouseY(0);

  bool anyDown = false;
  for (int32_t b = 1; b <= kMouseButtons; ++b) {
    if (!IO_MouseButtonDown(b, 0) && !IO_MouseButtonPressed(b, 0)) continue;
    anyDown = true;
    // Button 1 gives 0 here and 50 globally; a fourth button would give 3 and collide with
    // kMouseNoButton.
    Run_MouseInstanceEvent(kEventMouse, b - 1);
    Run_MouseGlobalEvent(kEventMouse, 49 + b);
  }
  // A frame that only releases a button raises this as well as the release events.
  if (!anyDown) Run_MouseInstanceEvent(kEventMouse, kMouseNoButton);
  for (int32_t b = 1; b <= kMouseButtons; ++b) {
    if (!IO_MouseButtonPressed(b, 0)) continue;
    Run_MouseInstanceEvent(kEventMouse, b + 3);
    // Raised once per pressed button, so two presses in one frame send it twice.
    Run_MouseGlobalEvent(kEventMouse, kMouseAnyPress);
    Run_MouseGlobalEvent(kEventMouse, 52 + b);
  }
  for (int32_t b = 1; b <= kMouseButtons; ++b) {
    if (!IO_MouseButtonReleased(b, 0)) continue;
    Run_MouseInstanceEvent(kEventMouse, b + 6);
    Run_MouseGlobalEvent(kEventMouse, kMouseAnyRelease);
    Run_MouseGlobalEvent(kEventMouse, 55 + b);
  }
  Run_MouseEnterLeaveEvents();
  if (IO_MouseWheelUp(0)) Run_MouseGlobalEvent(kEventMouse, kMouseWheelUp);
  if (IO_MouseWheelDown(0)) Run_MouseGlobalEvent(kEventMouse, kMouseWheelDown);
}
