// Gamepads: four pad records, each with 16 button values and 4 axis values in the layout the gamepad
// built-ins number (the d-pad in buttons 0-3, start, back, the stick presses, the shoulders, the two
// triggers as analogue buttons 10 and 11, the four face buttons 12-15; the sticks as axes 0-3 with up
// positive). The platform half finds the controllers and reads them; connecting and losing a pad posts one
// asynchronous system event each ("gamepad discovered" / "gamepad lost" with "pad_index").
#pragma once

#include <cstdint>

constexpr int32_t kGamepadCount = 4;
constexpr int32_t kGamepadButtons = 16;
constexpr int32_t kGamepadAxes = 4;
constexpr int32_t kGamepadDescriptionSize = 512;

// Flags in button and axis codes.
constexpr int32_t kGamepadCodeAxisAsButton = 0x1000;  // a button code reading an axis / an axis code reading a button
constexpr int32_t kGamepadCodeNegativeAxis = 0x2000;  // with 0x1000 in a button code: the axis's negative side
constexpr int32_t kGamepadCodeIgnored = 0x4000;
constexpr int32_t kGamepadCodeNegate = 0x8000;  // in an axis code: the value negated

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);

  int32_t GetButtonCount() const { return m_connected ? m_buttonCount : 0; }
  int32_t GetAxisCount() const { return m_connected ? m_axisCount : 0; }
  bool IsConnected() const { return m_connected; }
  bool ButtonCheck(int32_t code) const;
  bool ButtonCheckPressed(int32_t code) const;
  bool ButtonCheckReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;
  void SetVibration(float left, float right);
  void SetColor(int32_t colour) {}
  // Stores the flag; a change posts the discovered or lost event; a lost pad's values are zeroed.
  void SetConnected(bool connected);
  // Null is ignored; the text is cut to the description's size.
  void SetDescription(const char* text);
  const char* GetDescription() const { return m_description; }
  // The current values become the previous ones (the axes only when the pad has any).
  void SetState(const float* buttons, const float* axes);

  float buttonThreshold = 0.5f;
  float axisDeadzone = 0.0f;
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;

 private:
  // The value of an axis read as a button (code with 0x1000) from one of the two axis arrays.
  float AxisAsButton(int32_t code, const float* axes) const;
  // The value behind a button code and whether it counts as down, now and at the previous poll.
  float ValueOf(int32_t code, bool previous) const;

  bool m_connected = false;
  int32_t m_buttonCount;
  int32_t m_axisCount;
  float m_previousButtons[kGamepadButtons] = {};
  float m_buttons[kGamepadButtons] = {};
  float m_axes[kGamepadAxes] = {};
  float m_previousAxes[kGamepadAxes] = {};
  char m_description[kGamepadDescriptionSize] = {};
};

// The pad table: kGamepadCount records while gamepads are initialised, else none.
extern CGamepad* g_Gamepads[kGamepadCount];
extern int32_t g_GamepadCount;

// Starts the controller layer when it is there, makes the four pads and detects what is connected.
void Gamepad_Init();
// Binds controllers that arrived to free pads and marks pads whose controller went as lost; at start-up
// and on every device change.
void Gamepad_Detect();
// Reads every connected pad once per frame (not during playback).
void Gamepad_Poll();
void Gamepad_Free();
CGamepad* Gamepad_Get(int32_t index);  // null outside the table

bool XInput_IsAvailable();
// Prints the missing-library line once per process when the controller layer is absent.
void XInput_WarnIfMissing();
int32_t XInput_MapButton(int32_t code);
int32_t XInput_MapAxis(int32_t code);

// One read of a controller in the pad layout's raw form: the button word (bit i = button i; bits 10 and 11
// unused), the triggers 0..255, the sticks -32768..32767 with up positive.
struct GamepadRawState {
  uint16_t buttons;
  uint8_t leftTrigger, rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
// Controller kinds a pad can report.
enum GamepadKind : int32_t {
  kGamepadKindUnknown = 0,
  kGamepadKindGamepad = 1,
  kGamepadKindWheel = 2,
  kGamepadKindArcadeStick = 3,
  kGamepadKindFlightStick = 4,
  kGamepadKindDancePad = 5,
  kGamepadKindGuitar = 6,
  kGamepadKindDrumKit = 8,
};

// The platform half.
// Starts the controller layer; false when there is none.
bool GamepadM_Load();
// Forgets pads whose controller went and binds new controllers to the lowest free pads.
void GamepadM_Refresh();
// The pad's controller state; false when no controller is bound to it or it is gone.
bool GamepadM_GetState(int32_t pad, GamepadRawState* state);
GamepadKind GamepadM_GetKind(int32_t pad);
// Motor strengths 0..65535.
void GamepadM_SetVibration(int32_t pad, uint16_t left, uint16_t right);
// Lets every pad's controller go (end of a run).
void GamepadM_CloseAll();
