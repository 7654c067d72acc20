// Gamepads: the pad records, the button and axis codes the built-ins use, detection, the per-frame poll
// and the discovery events.
#include "Files/IO/IO_Gamepad.h"

#include <cmath>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_DsMap.h"

// Keeps a fixed table of pad records and turns raw controller reads into button and axis values
// that can be queried. Gamepad_Init loads the platform layer, fills the table and runs
// Gamepad_Detect, which connects pads; Gamepad_Poll then refreshes the connected ones and drops
// those that no longer answer. Each poll moves the current values into the previous arrays, and
// the pressed and released checks compare the two. XInput_MapButton and XInput_MapAxis turn script
// constants into the codes CGamepad takes.
CGamepad* g_Gamepads[kGamepadCount] = {};
int32_t g_GamepadCount = 0;

namespace {

bool g_ControllersAvailable = false;
bool g_WarnedMissing = false;

// The general settings' feature bit that lets a game use gamepads.
constexpr uint64_t kFeatureGamepads = 0x4;

bool GamepadsEnabled() { return g_ControllersAvailable && (g_GameHeader.featureFlags & kFeatureGamepads) != 0; }

// A kind without a case gives null, which SetDescription ignores, so such a pad keeps its empty
// description.
const char* KindDescription(GamepadKind kind) {
  switch (kind) {
    case kGamepadKindGamepad: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case kGamepadKindWheel: return "Xbox 360 Controller (XInput WHEEL)";
    case kGamepadKindArcadeStick: return "Xbox 360 Controller (XInput ARCADE STICK)";
    case kGamepadKindFlightStick: return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case kGamepadKindDancePad: return "Xbox 360 Controller (XInput DANCE PAD)";
    case kGamepadKindGuitar: return "Xbox 360 Controller (XInput GUITAR)";
    case kGamepadKindDrumKit: return "Xbox 360 Controller (XInput DRUM KIT)";
    default: return nullptr;
  }
}

void MarkLost(CGamepad* pad) {
  pad->SetDescription("");
  pad->SetConnected(false);
}

void PollPad(int32_t index, CGamepad* pad, const GamepadRawState& raw) {
  float buttons[kGamepadButtons];
  for (int32_t i = 0; i < kGamepadButtons; ++i) buttons[i] = (raw.buttons >> i) & 1 ? 1.0f : 0.0f;
  // Replaces entries 10 and 11, which the loop filled from unused bits. Dividing by 256 keeps a
  // full trigger just below 1: 255 gives 0.99609375.
  buttons[10] = raw.leftTrigger * (1.0f / 256.0f);
  buttons[11] = raw.rightTrigger * (1.0f / 256.0f);
  float axes[kGamepadAxes] = {raw.thumbLX / 32768.0f, raw.thumbLY / 32768.0f, raw.thumbRX / 32768.0f,
                              raw.thumbRY / 32768.0f};
  pad->SetState(buttons, axes);
  // SetVibration only stores the strengths; they reach the motors here, on each poll of a
  // connected pad. The cast drops the fraction: 0.5 becomes 32767.
  GamepadM_SetVibration(index, static_cast<uint16_t>(pad->vibrationLeft * 65535.0f),
                        static_cast<uint16_t>(pad->vibrationRight * 65535.0f));
}

}  // namespace

// Clamping the counts to the array sizes keeps the copies in SetState inside the fixed arrays.
CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : m_buttonCount(buttons < 0                 ? 0
                    : buttons > kGamepadButtons ? kGamepadButtons
                                                : buttons),
      m_axisCount(axes < 0              ? 0
                  : axes > kGamepadAxes ? kGamepadAxes
                                        : axes) {}

float CGamepad::AxisAsButton(int32_t code, const float* axes) const {
  code &= ~(kGamepadCodeAxisAsButton | kGamepadCodeIgnored);
  float limit = -axisDeadzone;
  bool negativeSide = (code & kGamepadCodeNegativeAxis) != 0;
  code &= ~kGamepadCodeNegativeAxis;
  if (code < 0 || code >= m_axisCount) return 0.0f;
  float v = axes[code];
  // The negative side comes back as a positive size, so it can be held against buttonThreshold:
  // code 0x3001 with axis 1 at -0.8 and no dead zone gives 0.8.
  if (negativeSide) return v < limit ? std::fabs(v) : 0.0f;
  return v > limit ? v : 0.0f;
}

float CGamepad::ValueOf(int32_t code, bool previous) const {
  if (code & kGamepadCodeAxisAsButton) return AxisAsButton(code, previous ? m_previousAxes : m_axes);
  if (code >= m_buttonCount) return 0.0f;
  return previous ? m_previousButtons[code] : m_buttons[code];
}

bool CGamepad::ButtonCheck(int32_t code) const {
  if (code < 0) return false;
  // ValueOf gives 0 for a button the pad lacks, which would count as down if buttonThreshold were
  // 0, so such codes are refused here.
  if (!(code & kGamepadCodeAxisAsButton) && code >= m_buttonCount) return false;
  return ValueOf(code, false) >= buttonThreshold;
}

bool CGamepad::ButtonCheckPressed(int32_t code) const {
  if (code < 0) return false;
  if (!(code & kGamepadCodeAxisAsButton) && code >= m_buttonCount) return false;
  // True only for the poll in which the value crosses the threshold: at 0.5, going from 0.3 to 0.7
  // is a press, 0.7 to 0.9 is not.
  return ValueOf(code, false) >= buttonThreshold && buttonThreshold > ValueOf(code, true);
}

bool CGamepad::ButtonCheckReleased(int32_t code) const {
  if (code < 0) return false;
  if (!(code & kGamepadCodeAxisAsButton) && code >= m_buttonCount) return false;
  return buttonThreshold > ValueOf(code, false) && ValueOf(code, true) >= buttonThreshold;
}

float CGamepad::ButtonValue(int32_t code) const {
  if (code < 0) return 0.0f;
  return ValueOf(code, false);
}

float CGamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & kGamepadCodeAxisAsButton) {
    int32_t button = code & ~kGamepadCodeAxisAsButton;
    return button < m_buttonCount ? m_buttons[button] : 0.0f;
  }
  float sign = 1.0f;
  if (code & kGamepadCodeNegate) {
    sign = -1.0f;
    code &= ~kGamepadCodeNegate;
  }
  if (code >= m_axisCount) return 0.0f;
  float v = m_axes[code];
  float dz = axisDeadzone;
  if (dz > 0.0f) {
    if (dz > std::fabs(v)) return 0.0f;
    // Stretches what lies beyond the dead zone over 0 to 1, so the value grows from 0 at the edge
    // instead of jumping: with a dead zone of 0.2, an axis at -0.6 gives -0.5.
    float magnitude = (std::fabs(v) - dz) / (1.0f - dz);
    v = v < 0.0f ? -magnitude : magnitude;
  }
  return v * sign;
}

void CGamepad::SetVibration(float left, float right) {
  vibrationLeft = left < 0.0f ? 0.0f : left > 1.0f ? 1.0f : left;
  vibrationRight = right < 0.0f ? 0.0f : right > 1.0f ? 1.0f : right;
  // NaN fails both comparisons: it is taken as no vibration.
  if (std::isnan(vibrationLeft)) vibrationLeft = 0.0f;
  if (std::isnan(vibrationRight)) vibrationRight = 0.0f;
}

void CGamepad::SetConnected(bool connected) {
  bool was = m_connected;
  m_connected = connected;
  // Only a change posts an event, so repeated calls with the same flag stay silent. A pad outside
  // the table is reported with index -1.
  if (was != connected) {
    int32_t index = -1;
    for (int32_t i = 0; i < g_GamepadCount; ++i)
      if (g_Gamepads[i] == this) index = i;
    int32_t map = DsMap_CreateFromPairs(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                        "pad_index", static_cast<double>(index), nullptr);
    Async_PostEvent(map, kAsyncSystemEvent);
  }
  if (!connected) {
    // The previous values go too, so a button held when the pad was lost yields no release, and no
    // old state remains when it connects again.
    std::memset(m_previousButtons, 0, sizeof m_previousButtons);
    std::memset(m_buttons, 0, sizeof m_buttons);
    std::memset(m_axes, 0, sizeof m_axes);
    std::memset(m_previousAxes, 0, sizeof m_previousAxes);
  }
}

void CGamepad::SetDescription(const char* text) {
  if (text == nullptr || std::strncmp(text, m_description, sizeof m_description - 1) == 0) return;
  std::strncpy(m_description, text, sizeof m_description - 1);
  m_description[sizeof m_description - 1] = '\0';
}

void CGamepad::SetState(const float* buttons, const float* axes) {
  // Must come before the new values are copied in, or both sets would be equal and no press or
  // release would be seen.
  std::memcpy(m_previousButtons, m_buttons, sizeof m_buttons);
  if (m_axisCount > 0) std::memcpy(m_previousAxes, m_axes, sizeof m_axes);
  std::memcpy(m_buttons, buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
  std::memcpy(m_axes, axes, sizeof(float) * static_cast<size_t>(m_axisCount));
}

void Gamepad_Init() {
  Gamepad_Free();
  g_ControllersAvailable = GamepadM_Load();
  for (int32_t i = 0; i < kGamepadCount; ++i) {
    // Pads are made even when GamepadM_Load fails, so Gamepad_Get returns disconnected records
    // rather than null.
    g_Gamepads[i] = new CGamepad(kGamepadButtons, kGamepadAxes);
    g_Console->Output("GAMEPAD: %d axis values (last) at 0x%x\n", kGamepadAxes,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_Gamepads[i])));
  }
  g_GamepadCount = kGamepadCount;
  Gamepad_Detect();
}

void Gamepad_Detect() {
  if (!GamepadsEnabled() || g_GamepadCount == 0) return;
  GamepadM_Refresh();
  for (int32_t i = 0; i < g_GamepadCount; ++i) {
    CGamepad* pad = g_Gamepads[i];
    GamepadRawState raw{};
    if (!GamepadM_GetState(i, &raw)) {
      if (pad->IsConnected()) MarkLost(pad);
      continue;
    }
    if (pad->IsConnected()) continue;
    pad->SetConnected(true);
    pad->SetDescription(KindDescription(GamepadM_GetKind(i)));
  }
}

void Gamepad_Poll() {
  if (!GamepadsEnabled()) return;
  for (int32_t i = 0; i < g_GamepadCount; ++i) {
    CGamepad* pad = g_Gamepads[i];
    if (!pad->IsConnected()) continue;
    GamepadRawState raw{};
    // The poll notices only losses; a new controller waits for Gamepad_Detect.
    if (!GamepadM_GetState(i, &raw))
      MarkLost(pad);
    else
      PollPad(i, pad, raw);
  }
}

// Deletes the pads without MarkLost, so no lost events are posted. Gamepad_Init calls it first, so
// a repeated start drops the old records.
void Gamepad_Free() {
  for (CGamepad*& pad : g_Gamepads) {
    delete pad;
    pad = nullptr;
  }
  g_GamepadCount = 0;
  if (g_ControllersAvailable) GamepadM_CloseAll();
}

CGamepad* Gamepad_Get(int32_t index) { return index >= 0 && index < g_GamepadCount ? g_Gamepads[index] : nullptr; }

bool XInput_IsAvailable() { return g_ControllersAvailable; }

void XInput_WarnIfMissing() {
  if (g_ControllersAvailable || g_WarnedMissing) return;
  g_WarnedMissing = true;
  g_Console->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

// Codes below 32768 pass through with their flags, 0x1000 to 0x4000, intact. 32769 gives index 0
// and so button 12; a constant outside the table gives 0, which is also a valid button.
int32_t XInput_MapButton(int32_t code) {
  // gp_face1 .. gp_padr, in order from 32769.
  static const int32_t kButtons[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  if (code < 32768) return code;
  int32_t i = code - 32769;
  return i >= 0 && i < static_cast<int32_t>(std::size(kButtons)) ? kButtons[i] : 0;
}

int32_t XInput_MapAxis(int32_t code) {
  // gp_axislh .. gp_axisrv from 32785; the vertical axes negated, so that down is positive in scripts.
  static const int32_t kAxes[] = {0, kGamepadCodeNegate | 1, 2, kGamepadCodeNegate | 3};
  if (code < 32768) return code;
  int32_t i = code - 32785;
  return i >= 0 && i < static_cast<int32_t>(std::size(kAxes)) ? kAxes[i] : 0;
}
