// The gamepad built-ins: thin bindings over the pad records. Bad pad indices read as 0 without a report;
// too few arguments are reported without ending the game.
#include "Files/Function/Function_Gamepad.h"

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Function/Function_Args.h"
#include "Files/IO/IO_Gamepad.h"

namespace {

// The pad named by argument 0, or null (after a report when the arguments are too few).
CGamepad* PadArgument(const BuiltInArgs& a, int32_t needed) {
  // The count is checked before argument 0 is read, so a call without arguments never reaches the
  // pad lookup. Each caller passes the number it needs, which has to cover the highest index it
  // reads afterwards.
  if (a.Count() < needed) {
    Error_Runtime("Wrong number of arguments to function or script.", false);
    return nullptr;
  }
  // Both failures come back as null, and callers treat them alike: they leave the result unwritten
  // and change nothing.
  return Gamepad_Get(a.Round(0));
}

void ReturnFlag(ScriptValue* r, bool flag) { Function_ReturnReal(r, flag ? 1 : 0); }

// A threshold or dead zone: 0..1 as a 32-bit real; anything else is reported and changes nothing.
bool UnitArgument(const BuiltInArgs& a, float* value, const char* outOfRange) {
  float v = a.Float(1);
  // Written as a negated range test so that NaN is refused too: comparisons with NaN are false,
  // and the negation turns that into a report. Both ends are allowed, so 0 and 1 pass while 1.01
  // does not.
  if (!(v >= 0.0f && v <= 1.0f)) {
    Error_Runtime(outOfRange, false);
    return false;
  }
  *value = v;
  return true;
}

void IsSupported(ScriptValue* r, const BuiltInArgs&) { ReturnFlag(r, XInput_IsAvailable()); }
void GetDeviceCount(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, g_GamepadCount); }
void IsConnected(ScriptValue* r, const BuiltInArgs& a) {
  if (CGamepad* pad = PadArgument(a, 1)) ReturnFlag(r, pad->IsConnected());
}
void GetDescription(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() < 1) {
    // Called only for its report; with no argument it cannot return a pad, so its result is
    // dropped.
    PadArgument(a, 1);
    return;
  }
  // Looked up directly rather than through PadArgument, so that a bad index still answers with
  // text, the empty string, instead of leaving the result unwritten.
  CGamepad* pad = Gamepad_Get(a.Round(0));
  Function_ReturnText(r, ScriptText_Create(pad != nullptr ? pad->GetDescription() : ""));
}
void GetButtonThreshold(ScriptValue* r, const BuiltInArgs& a) {
  if (CGamepad* pad = PadArgument(a, 1)) Function_ReturnReal(r, pad->buttonThreshold);
}
void SetButtonThreshold(ScriptValue*, const BuiltInArgs& a) {
  CGamepad* pad = PadArgument(a, 2);
  float t;
  // The pad is tested first, so a bad index gives no range message. t starts uninitialised and is
  // stored only when UnitArgument has returned true, the one case in which it was filled.
  if (pad != nullptr && UnitArgument(a, &t, "Button threshold is outside the accepted range")) pad->buttonThreshold = t;
}
void GetAxisDeadzone(ScriptValue* r, const BuiltInArgs& a) {
  if (CGamepad* pad = PadArgument(a, 1)) Function_ReturnReal(r, pad->axisDeadzone);
}
void SetAxisDeadzone(ScriptValue*, const BuiltInArgs& a) {
  CGamepad* pad = PadArgument(a, 2);
  float dz;
  // Same order as in SetButtonThreshold: dz is read only once UnitArgument has filled it, and a
  // refused value keeps the old dead zone.
  if (pad != nullptr && UnitArgument(a, &dz, "Axis dead zone is outside the accepted range")) pad->axisDeadzone = dz;
}
void ButtonCount(ScriptValue* r, const BuiltInArgs& a) {
  if (CGamepad* pad = PadArgument(a, 1)) Function_ReturnReal(r, pad->GetButtonCount());
}
void AxisCount(ScriptValue* r, const BuiltInArgs& a) {
  if (CGamepad* pad = PadArgument(a, 1)) Function_ReturnReal(r, pad->GetAxisCount());
}

// The readings first print the one-time notice when there is no controller layer.
void ButtonCheck(ScriptValue* r, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  // The script's button number goes through XInput_MapButton before the pad sees it. The four
  // button readings have to map alike, or a check and a value would speak of different buttons.
  if (CGamepad* pad = PadArgument(a, 2)) ReturnFlag(r, pad->ButtonCheck(XInput_MapButton(a.Round(1))));
}
void ButtonCheckPressed(ScriptValue* r, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  if (CGamepad* pad = PadArgument(a, 2)) ReturnFlag(r, pad->ButtonCheckPressed(XInput_MapButton(a.Round(1))));
}
void ButtonCheckReleased(ScriptValue* r, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  if (CGamepad* pad = PadArgument(a, 2)) ReturnFlag(r, pad->ButtonCheckReleased(XInput_MapButton(a.Round(1))));
}
void ButtonValue(ScriptValue* r, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  if (CGamepad* pad = PadArgument(a, 2)) Function_ReturnReal(r, pad->ButtonValue(XInput_MapButton(a.Round(1))));
}
void AxisValue(ScriptValue* r, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  if (CGamepad* pad = PadArgument(a, 2)) Function_ReturnReal(r, pad->AxisValue(XInput_MapAxis(a.Round(1))));
}
void SetVibration(ScriptValue*, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  // Unlike thresholds and dead zones, the two strengths are passed on without a range test here.
  if (CGamepad* pad = PadArgument(a, 3)) pad->SetVibration(a.Float(1), a.Float(2));
}
// The script colour 0xBBGGRR goes to the pad as 0x01RRGGBB.
void SetColour(ScriptValue*, const BuiltInArgs& a) {
  XInput_WarnIfMissing();
  CGamepad* pad = PadArgument(a, 2);
  if (pad == nullptr) return;
  uint32_t c = static_cast<uint32_t>(a.Round(1));
  // Swaps the outer bytes, keeps the middle one and drops the script value's top byte: 0x00FF8040
  // becomes 0x400000 | 0x8000 | 0xFF with the fixed 0x01 on top, which is 0x014080FF.
  uint32_t colour = 0x01000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
  g_Console->Output("setting pad color to 0x%x\n", colour);
  pad->SetColor(static_cast<int32_t>(colour));
}

// The third column is the argument count. It agrees with the count the bodies pass to PadArgument,
// so change both together.
const BuiltInRegistration kGamepadBuiltIns[] = {
    {"gamepad_is_supported", Function_Bind<IsSupported>, 0},
    {"gamepad_get_device_count", Function_Bind<GetDeviceCount>, 0},
    {"gamepad_is_connected", Function_Bind<IsConnected>, 1},
    {"gamepad_get_description", Function_Bind<GetDescription>, 1},
    {"gamepad_get_button_threshold", Function_Bind<GetButtonThreshold>, 1},
    {"gamepad_set_button_threshold", Function_Bind<SetButtonThreshold>, 2},
    {"gamepad_get_axis_deadzone", Function_Bind<GetAxisDeadzone>, 1},
    {"gamepad_set_axis_deadzone", Function_Bind<SetAxisDeadzone>, 2},
    {"gamepad_button_count", Function_Bind<ButtonCount>, 1},
    {"gamepad_button_check", Function_Bind<ButtonCheck>, 2},
    {"gamepad_button_check_pressed", Function_Bind<ButtonCheckPressed>, 2},
    {"gamepad_button_check_released", Function_Bind<ButtonCheckReleased>, 2},
    {"gamepad_button_value", Function_Bind<ButtonValue>, 2},
    {"gamepad_axis_count", Function_Bind<AxisCount>, 1},
    {"gamepad_axis_value", Function_Bind<AxisValue>, 2},
    {"gamepad_set_vibration", Function_Bind<SetVibration>, 3},
    {"gamepad_set_color", Function_Bind<SetColour>, 2},
    {"gamepad_set_colour", Function_Bind<SetColour>, 2},
};
// Adding or removing a built-in stops the build until this number is updated as well.
static_assert(std::size(kGamepadBuiltIns) == 18);

}  // namespace

void Function_Gamepad_Init() {
  Function_RegisterTable(kGamepadBuiltIns);
  Gamepad_Init();
}
