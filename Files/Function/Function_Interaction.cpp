// The keyboard, mouse and joystick built-ins of the interaction family. They read the frame's input state
// through the input module; the joysticks are read at the moment of the call.
#include "Files/Function/Function_Interaction.h"

#include <chrono>
#include <thread>

#include "Files/Code/Code_Text.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Linux/Function_InteractionM.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Joystick.h"
#include "Files/Run/Run_Main.h"

// Answers scripts' questions about keys, mouse buttons, the wheel and joysticks, and lets them
// change, clear or wait for input. Thin handlers convert the script arguments, call the input or
// platform module and write the result through r. Key and button checks share CheckKey and
// CheckButton, which take the state test as a function pointer, while joystick handlers go through
// ReadJoystick or ReadCaps. The clearing and waiting handlers pump the window messages themselves.
// The init function registers the table after the dialog table.
uint8_t g_MouseDoubleClickEnabled = 1;

namespace {

using KeyTest = bool (*)(int32_t);
using ButtonTest = bool (*)(int32_t, int32_t);

// Key 0 asks for no key, key 1 for any key, 2..255 for that key.
double CheckKey(KeyTest test, int32_t key) {
  if (key == 0 || key == 1) {
    // The scan stops at the first hit. Comparing the wanted state with the found one serves both
    // keys: with a key held, key 1 gives true == true, so 1, and key 0 gives false == true, so 0;
    // with none held the results swap.
    bool any = false;
    for (int32_t k = 0; k < kKeyCount && !any; ++k) any = test(k);
    return (key == 1) == any ? 1.0 : 0.0;
  }
  // The range test comes before the call, so test gets no number below 0 or from kKeyCount up;
  // such keys answer 0.
  return key >= 2 && key < kKeyCount && test(key) ? 1.0 : 0.0;
}

// Button -1 asks for any button of device 0, 0 for none, 1..3 for that button.
double CheckButton(ButtonTest test, int32_t button) {
  if (button == -1 || button == 0) {
    bool any = test(1, 0) || test(2, 0) || test(3, 0);
    return (button == -1) == any ? 1.0 : 0.0;
  }
  return test(button, 0) ? 1.0 : 0.0;
}

// Joystick id 2 is the second joystick; every other id the first.
int32_t JoystickOf(int32_t id) { return id == 2 ? 1 : 0; }

// The refresh has to come before the read so that the position belongs to this call. On false the
// callers do not use position, since nothing here fills it in.
bool ReadJoystick(int32_t id, JoystickPosition* position) {
  JoystickM_Refresh();
  return Joystick_GetPosition(JoystickOf(id), position);
}

bool ReadCaps(int32_t id, JoystickCaps* caps) {
  JoystickM_Refresh();
  return Joystick_GetCaps(JoystickOf(id), caps);
}

template <int32_t Axis>
void JoystickAxis(ScriptValue* r, const BuiltInArgs& a) {
  // Raw 0 maps to -1, 32767 to 0 and 65534 to 1. An axis the device lacks, or a joystick that
  // cannot be read, leaves r as it was handed in.
  JoystickPosition p;
  if (ReadJoystick(a.Round(0), &p) && Axis < p.axisCount) Function_ReturnReal(r, p.axis[Axis] / 32767.0 - 1.0);
}

void KeyboardGetNumlock(ScriptValue* r, const BuiltInArgs&) {
  Function_ReturnReal(r, Function_InteractionM_GetNumLock() ? 1 : 0);
}
void KeyboardSetNumlock(ScriptValue*, const BuiltInArgs& a) { Function_InteractionM_SetNumLock(a.Real(0) >= 0.5); }
void KeyboardKeyPress(ScriptValue*, const BuiltInArgs& a) { Function_InteractionM_KeyPress(a.Round(0)); }
void KeyboardKeyRelease(ScriptValue*, const BuiltInArgs& a) { Function_InteractionM_KeyRelease(a.Round(0)); }
void KeyboardSetMap(ScriptValue*, const BuiltInArgs& a) { IO_SetKeyMap(a.Round(0), a.Round(1)); }
void KeyboardGetMap(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, IO_GetKeyMap(a.Round(0))); }
void KeyboardUnsetMap(ScriptValue*, const BuiltInArgs&) { IO_ResetKeyMap(); }
void KeyboardCheck(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, CheckKey(IO_KeyDown, a.Round(0))); }
void KeyboardCheckPressed(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckKey(IO_KeyPressed, a.Round(0)));
}
void KeyboardCheckReleased(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckKey(IO_KeyReleased, a.Round(0)));
}
// Asks the platform module rather than the frame's input state, and skips CheckKey, so 0 and 1 get
// no special treatment here. The key is truncated, not rounded: 65.7 asks for 65, where
// keyboard_check asks for 66.
void KeyboardCheckDirect(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, Function_InteractionM_KeyIsDown(a.Trunc(0)) ? 1 : 0);
}
void MouseCheckButton(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonDown, a.Round(0)));
}
void MouseCheckButtonPressed(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonPressed, a.Round(0)));
}
void MouseCheckButtonReleased(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonReleased, a.Round(0)));
}
void MouseWheelUp(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, IO_MouseWheelUp(0) ? 1 : 0); }
void MouseWheelDown(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, IO_MouseWheelDown(0) ? 1 : 0); }

void JoystickExists(ScriptValue* r, const BuiltInArgs& a) {
  JoystickPosition p;
  Function_ReturnReal(r, ReadJoystick(a.Round(0), &p) ? 1 : 0);
}
// The numeric-keypad key of the stick's direction: 97..99 by column, plus 6 for up and 3 for the middle
// row; 101 (centre) when the joystick cannot be read.
void JoystickDirection(ScriptValue* r, const BuiltInArgs& a) {
  JoystickPosition p;
  int32_t key = 101;
  if (ReadJoystick(a.Trunc(0), &p)) {
    uint32_t x = p.axis[0], y = p.axis[1];
    // x and y of 10000 give 97 + 6 = 103, up and left; 32767 on both gives 98 + 3 = 101; 60000 on
    // both gives 99 + 0 = 99, down and right. The middle band runs from 20000 to 44000 inclusive.
    key = (x < 20000 ? 97 : x < 44001 ? 98 : 99) + (y < 20000 ? 6 : y < 44001 ? 3 : 0);
  }
  Function_ReturnReal(r, key);
}
void JoystickName(ScriptValue* r, const BuiltInArgs& a) {
  JoystickCaps caps;
  Function_ReturnText(r, ScriptText_Create(ReadCaps(a.Round(0), &caps) ? caps.name : ""));
}
void JoystickAxes(ScriptValue* r, const BuiltInArgs& a) {
  JoystickCaps caps;
  if (ReadCaps(a.Round(0), &caps)) Function_ReturnReal(r, caps.axes);
}
void JoystickButtons(ScriptValue* r, const BuiltInArgs& a) {
  JoystickCaps caps;
  if (ReadCaps(a.Round(0), &caps)) Function_ReturnReal(r, caps.buttons);
}
// Any capability at all counts: a device with a third axis but no hat reports a hat too.
void JoystickHasPov(ScriptValue* r, const BuiltInArgs& a) {
  JoystickCaps caps;
  if (ReadCaps(a.Round(0), &caps)) Function_ReturnReal(r, caps.caps != 0 ? 1 : 0);
}
void JoystickCheckButton(ScriptValue* r, const BuiltInArgs& a) {
  JoystickPosition p;
  int32_t button = a.Round(1);
  // Buttons count from 1 and bits from 0, so button 3 reads bit 2. The range check keeps the shift
  // from going negative or past the known buttons; outside it r stays untouched.
  if (ReadJoystick(a.Round(0), &p) && button >= 1 && button <= kJoystickButtons)
    Function_ReturnReal(r, (p.buttons >> (button - 1)) & 1u);
}
void JoystickPov(ScriptValue* r, const BuiltInArgs& a) {
  JoystickPosition p;
  double pov = ReadJoystick(a.Round(0), &p) ? p.pov / 100.0 : -1.0;
  // The raw value is in hundredths of a degree, so 9000 gives 90. Anything beyond a full circle is
  // no direction: 65535 gives 655.35 and is returned as -1, the same answer as for an unreadable
  // joystick.
  Function_ReturnReal(r, pov > 360.0 ? -1.0 : pov);
}

void KeyboardClear(ScriptValue*, const BuiltInArgs& a) {
  // Pumping the messages first brings in input that is still queued, so that the clear removes it
  // too instead of letting it show up afterwards.
  ProcessMessages();
  IO_KeyClear(a.Round(0));
}
void MouseClear(ScriptValue*, const BuiltInArgs& a) {
  ProcessMessages();
  if (a.Trunc(0) == -1) {
    for (int32_t b = 1; b <= kMouseButtons; ++b) IO_MouseClear(b, 0);
  } else {
    IO_MouseClear(a.Round(0), 0);
  }
}
void IoClear(ScriptValue*, const BuiltInArgs&) {
  ProcessMessages();
  IO_Clear();
}
void IoHandle(ScriptValue*, const BuiltInArgs&) { ProcessMessages(); }
void DeviceMouseDbclickEnable(ScriptValue*, const BuiltInArgs& a) {
  // A text argument changes nothing. The comparison is strict: exactly 0.5 turns the setting off,
  // while keyboard_set_numlock takes 0.5 as on.
  if (a.Count() == 1 && a.IsReal(0)) g_MouseDoubleClickEnabled = a.Real(0) > 0.5 ? 1 : 0;
}

// The waits look at the window procedure's own record, since no frame runs meanwhile. A window closed or a
// shut-down signal in force ends the wait: the run is stopping (the signal is asked first, which counts the
// wait it ends as cut short).
template <int32_t (*Arrived)()>
void WaitFor() {
  // The first pump comes before the first test, so a key or click already queued ends the wait
  // without a sleep. After that the record is looked at about every 50 ms, and the sleep keeps the
  // loop from occupying a processor core.
  ProcessMessages();
  while (Arrived() == 0 && !Run_TerminationRequested() && g_Running != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ProcessMessages();
  }
}
void KeyboardWait(ScriptValue*, const BuiltInArgs&) {
  // Forgets the previous key first; otherwise that key could end the wait at once.
  IO_SetLastKey(0);
  WaitFor<IO_GetIncomingLastKey>();
}
void MouseWait(ScriptValue*, const BuiltInArgs&) {
  IO_ClearLastMouseButton();
  WaitFor<IO_GetIncomingLastMouseButton>();
}

const BuiltInRegistration kInputBuiltIns[] = {
    {"keyboard_get_numlock", Function_Bind<KeyboardGetNumlock>, 0},
    {"keyboard_set_numlock", Function_Bind<KeyboardSetNumlock>, 1},
    {"keyboard_key_press", Function_Bind<KeyboardKeyPress>, 1},
    {"keyboard_key_release", Function_Bind<KeyboardKeyRelease>, 1},
    {"keyboard_set_map", Function_Bind<KeyboardSetMap>, 2},
    {"keyboard_get_map", Function_Bind<KeyboardGetMap>, 1},
    {"keyboard_unset_map", Function_Bind<KeyboardUnsetMap>, 0},
    {"keyboard_check", Function_Bind<KeyboardCheck>, 1},
    {"keyboard_check_pressed", Function_Bind<KeyboardCheckPressed>, 1},
    {"keyboard_check_released", Function_Bind<KeyboardCheckReleased>, 1},
    {"keyboard_check_direct", Function_Bind<KeyboardCheckDirect>, 1},
    {"mouse_check_button", Function_Bind<MouseCheckButton>, 1},
    {"mouse_check_button_pressed", Function_Bind<MouseCheckButtonPressed>, 1},
    {"mouse_check_button_released", Function_Bind<MouseCheckButtonReleased>, 1},
    {"mouse_wheel_up", Function_Bind<MouseWheelUp>, 0},
    {"mouse_wheel_down", Function_Bind<MouseWheelDown>, 0},
    {"joystick_exists", Function_Bind<JoystickExists>, 1},
    {"joystick_direction", Function_Bind<JoystickDirection>, 1},
    {"joystick_name", Function_Bind<JoystickName>, 1},
    {"joystick_axes", Function_Bind<JoystickAxes>, 1},
    {"joystick_buttons", Function_Bind<JoystickButtons>, 1},
    {"joystick_has_pov", Function_Bind<JoystickHasPov>, 1},
    {"joystick_check_button", Function_Bind<JoystickCheckButton>, 2},
    {"joystick_xpos", Function_Bind<JoystickAxis<0>>, 1},
    {"joystick_ypos", Function_Bind<JoystickAxis<1>>, 1},
    {"joystick_zpos", Function_Bind<JoystickAxis<2>>, 1},
    {"joystick_rpos", Function_Bind<JoystickAxis<3>>, 1},
    {"joystick_upos", Function_Bind<JoystickAxis<4>>, 1},
    {"joystick_vpos", Function_Bind<JoystickAxis<5>>, 1},
    {"joystick_pov", Function_Bind<JoystickPov>, 1},
    {"keyboard_clear", Function_Bind<KeyboardClear>, 1},
    {"mouse_clear", Function_Bind<MouseClear>, 1},
    {"io_clear", Function_Bind<IoClear>, 0},
    {"io_handle", Function_Bind<IoHandle>, 0},
    {"device_mouse_dbclick_enable", Function_Bind<DeviceMouseDbclickEnable>, 1},
    {"keyboard_wait", Function_Bind<KeyboardWait>, 0},
    {"mouse_wait", Function_Bind<MouseWait>, 0},
};
// Adding or removing a row means changing this number; with the dialog table's 65 it makes the
// family's 102.
static_assert(std::size(kInputBuiltIns) == 37);

}  // namespace

void Function_Interaction_Init() {
  GR_Window_SetCaption("Made with Vornel: Bretta", true);
  // The dialog table goes first because the family is registered in a fixed order; swapping the
  // two calls would change it.
  Function_InteractionDialog_Register();
  Function_RegisterTable(kInputBuiltIns);
}
