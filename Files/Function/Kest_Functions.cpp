// The platform-services module's frame and its OS, locale, display, GUI-layer and pointer built-ins, with the
// one-frame pause event the window raises when it loses the focus.
#include "Files/Function/Kest_Functions.h"

#include <cmath>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Support/Support_Clock.h"

namespace {

uint8_t g_PausePending = 0, g_Paused = 0;

// Built-ins whose row asks for no arguments report any.
bool NoArguments(const BuiltInArgs& a) {
  if (a.Count() == 0) return true;
  Error_Runtime("Illegal argument count", false);
  return false;
}

void ReturnZeroChecked(ScriptValue*, const BuiltInArgs& a) { NoArguments(a); }
void ReturnMinusOneChecked(ScriptValue* r, const BuiltInArgs& a) {
  if (NoArguments(a)) Function_ReturnReal(r, -1.0);
}
void ReturnZero(ScriptValue*, const BuiltInArgs&) {}
void ReturnMinusOne(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, -1.0); }
void ReturnOne(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, 1.0); }

void GetTimer(ScriptValue* r, const BuiltInArgs& a) {
  if (NoArguments(a)) Function_ReturnReal(r, static_cast<double>(Clock_GetMicroseconds()));
}
void GetConfig(ScriptValue* r, const BuiltInArgs& a) {
  if (!NoArguments(a)) return;
  ScriptValue_InitString(r, g_GameHeader.configName != nullptr ? g_GameHeader.configName : "");
}
void GetLanguage(ScriptValue* r, const BuiltInArgs&) {
  ScriptValue_InitString(r, Kest_FunctionsM_GetLanguage().c_str());
}
void GetRegion(ScriptValue* r, const BuiltInArgs&) { ScriptValue_InitString(r, Kest_FunctionsM_GetRegion().c_str()); }
void IsNetworkConnected(ScriptValue* r, const BuiltInArgs&) {
  Function_ReturnReal(r, Kest_FunctionsM_IsNetworkConnected() ? 1.0 : 0.0);
}
void IsPaused(ScriptValue* r, const BuiltInArgs& a) {
  if (NoArguments(a)) Function_ReturnReal(r, g_Paused);
}
void GetDpi(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, 96.0); }

// The GUI layer.
void SetGuiSize(ScriptValue*, const BuiltInArgs& a) {
  g_GuiSettings = {};
  g_GuiSettings.width = a.Trunc(0);
  g_GuiSettings.height = a.Trunc(1);
  if (g_DrawingGui) Room_UpdateGuiBounds();
}
void SetGuiMaximise(ScriptValue*, const BuiltInArgs& a) {
  g_GuiSettings = {};
  g_GuiSettings.maximise = 1;
  if (a.Count() >= 1) g_GuiSettings.xScale = a.Float(0);
  if (a.Count() >= 2) g_GuiSettings.yScale = a.Float(1);
  if (a.Count() >= 3) g_GuiSettings.xOffset = a.Float(2);
  if (a.Count() >= 4) g_GuiSettings.yOffset = a.Float(3);
  if (g_DrawingGui) Room_UpdateGuiBounds();
}
void GetGuiWidth(ScriptValue* r, const BuiltInArgs&) {
  Function_ReturnReal(r, g_GuiSettings.width >= 0 ? g_GuiSettings.width : Kest_FunctionsM_GetDisplayWidth());
}
void GetGuiHeight(ScriptValue* r, const BuiltInArgs&) {
  Function_ReturnReal(r, g_GuiSettings.height >= 0 ? g_GuiSettings.height : Kest_FunctionsM_GetDisplayHeight());
}
// The raw pointer scaled from the display onto the GUI size; a display of no size gives 0.
template <bool kY>
void MouseToGui(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 1 || !a.IsReal(0)) {
    Error_Show(kY ? "Too few arguments to device_mouse_y_to_gui()" : "Too few arguments to device_mouse_x_to_gui()",
               false);
    return;
  }
  const int32_t device = a.Trunc(0);
  if (device < 0 || device >= kMouseDevices) return;
  const int32_t display = kY ? Kest_FunctionsM_GetDisplayHeight() : Kest_FunctionsM_GetDisplayWidth();
  if (display <= 0) return;
  const int32_t gui = kY ? g_GuiSettings.height : g_GuiSettings.width;
  const float g = static_cast<float>(gui >= 0 ? gui : display);
  const float raw = static_cast<float>(kY ? g_RawPointerPositions[device].y : g_RawPointerPositions[device].x);
  Function_ReturnReal(r, std::floor(g / static_cast<float>(display) * raw));
}

// Pointer devices.
double CheckButton(bool (*test)(int32_t, int32_t), int32_t device, int32_t button) {
  if (button == -1 || button == 0) {
    bool any = test(1, device) || test(2, device) || test(3, device);
    return (button == -1) == any ? 1.0 : 0.0;
  }
  return test(button, device) ? 1.0 : 0.0;
}
void MouseCheckButton(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonDown, a.Round(0), a.Round(1)));
}
void MouseCheckButtonPressed(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonPressed, a.Round(0), a.Round(1)));
}
void MouseCheckButtonReleased(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonReleased, a.Round(0), a.Round(1)));
}
void MouseX(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, GR_Window_DeviceMouseX(a.Round(0))); }
void MouseY(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, GR_Window_DeviceMouseY(a.Round(0))); }
template <bool kY>
void MouseRaw(ScriptValue* r, const BuiltInArgs& a) {
  const int32_t device = a.Trunc(0);
  if (device < 0 || device >= kMouseDevices) return;
  Function_ReturnReal(r, kY ? g_RawPointerPositions[device].y : g_RawPointerPositions[device].x);
}

// The names at their places among the module's; families of other modules (achievements, URLs, ads, virtual
// keys, digests, the application surface and others) register theirs in between as they are built.
const BuiltInRegistration kServiceBuiltIns[] = {
    {"Kest_GetTimer", Function_Bind<GetTimer>, 0},
    {"Kest_GetPlatform", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_GetDevice", Function_Bind<ReturnMinusOneChecked>, 0},
    {"Kest_GetCPUDetails", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_GetConfig", Function_Bind<GetConfig>, 0},
    {"get_timer", Function_Bind<GetTimer>, 0},
    {"os_get_config", Function_Bind<GetConfig>, 0},
    {"os_get_info", Function_Bind<ReturnMinusOne>, 0},
    {"os_get_language", Function_Bind<GetLanguage>, 0},
    {"os_get_region", Function_Bind<GetRegion>, 0},
    {"code_is_compiled", Function_Bind<ReturnZeroChecked>, 0},
    {"display_get_dpi_x", Function_Bind<GetDpi>, 0},
    {"display_get_dpi_y", Function_Bind<GetDpi>, 0},
    {"display_set_gui_size", Function_Bind<SetGuiSize>, 2},
    {"display_get_gui_width", Function_Bind<GetGuiWidth>, 0},
    {"display_get_gui_height", Function_Bind<GetGuiHeight>, 0},
    {"display_set_gui_maximise", Function_Bind<SetGuiMaximise>, -1},
    // Registered first without arguments, these names would have every one-argument call refused by the
    // code check: both registrations take the device.
    {"device_mouse_x_to_gui", Function_Bind<MouseToGui<false>>, 1},
    {"device_mouse_y_to_gui", Function_Bind<MouseToGui<true>>, 1},
    {"Kest_SelectPicture", Function_Bind<ReturnMinusOneChecked>, 0},
    {"Kest_GetPictureSprite", Function_Bind<ReturnMinusOneChecked>, 0},
    {"device_ios_get_imagename", Function_Bind<ReturnMinusOneChecked>, 0},
    {"device_ios_get_image", Function_Bind<ReturnMinusOneChecked>, 0},
    {"Kest_MouseCheckButton", Function_Bind<MouseCheckButton>, 2},
    {"Kest_MouseCheckButtonPressed", Function_Bind<MouseCheckButtonPressed>, 2},
    {"Kest_MouseCheckButtonReleased", Function_Bind<MouseCheckButtonReleased>, 2},
    {"Kest_MouseX", Function_Bind<MouseX>, 1},
    {"Kest_MouseY", Function_Bind<MouseY>, 1},
    {"Kest_MouseXRaw", Function_Bind<MouseRaw<false>>, 1},
    {"Kest_MouseYRaw", Function_Bind<MouseRaw<true>>, 1},
    {"Kest_GetTiltX", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_GetTiltY", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_GetTiltZ", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_IsKeypadOpen", Function_Bind<ReturnZero>, 0},
    {"device_mouse_check_button", Function_Bind<MouseCheckButton>, 2},
    {"device_mouse_check_button_pressed", Function_Bind<MouseCheckButtonPressed>, 2},
    {"device_mouse_check_button_released", Function_Bind<MouseCheckButtonReleased>, 2},
    {"device_mouse_x", Function_Bind<MouseX>, 1},
    {"device_mouse_y", Function_Bind<MouseY>, 1},
    {"device_mouse_raw_x", Function_Bind<MouseRaw<false>>, 1},
    {"device_mouse_raw_y", Function_Bind<MouseRaw<true>>, 1},
    {"device_mouse_x_to_gui", Function_Bind<MouseToGui<false>>, 1},
    {"device_mouse_y_to_gui", Function_Bind<MouseToGui<true>>, 1},
    {"device_get_tilt_x", Function_Bind<ReturnZeroChecked>, 0},
    {"device_get_tilt_y", Function_Bind<ReturnZeroChecked>, 0},
    {"device_get_tilt_z", Function_Bind<ReturnZeroChecked>, 0},
    {"device_is_keypad_open", Function_Bind<ReturnZero>, 0},
    {"Kest_OSPauseEvent", Function_Bind<IsPaused>, 0},
    {"os_is_paused", Function_Bind<IsPaused>, 0},
    {"window_has_focus", Function_Bind<ReturnOne>, 0},
    {"os_is_network_connected", Function_Bind<IsNetworkConnected>, 0},
};

}  // namespace

void Kest_Functions_Init() {
  g_PausePending = g_Paused = 0;
  Function_RegisterTable(kServiceBuiltIns);
}

void Kest_Functions_Update() { Kest_Functions_CheckPauseEvent(); }

void Kest_Functions_QueuePauseEvent() { g_PausePending = 1; }

void Kest_Functions_CheckPauseEvent() {
  if (g_PausePending) {
    g_Console->Output("Pause event has been registered for this frame\n");
    g_Paused = 1;
    g_PausePending = 0;
  } else if (g_Paused) {
    g_Console->Output("Pause event has been unregistered\n");
    g_Paused = 0;
  }
}
