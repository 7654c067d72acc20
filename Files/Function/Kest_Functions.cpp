// The platform-services module's frame: the registration of its built-ins in their order, its OS, locale,
// display, GUI-layer and pointer built-ins, the one-frame pause event the window raises when it loses the
// focus, its read-only variables and the queue of script calls deferred to the asynchronous pass.
#include "Files/Function/Kest_Functions.h"

#include <cmath>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_IAP.h"
#include "Files/Function/Kest_Achievements.h"
#include "Files/Function/Kest_FunctionsHandlers.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Variable/Variable_Access.h"

namespace {

// The two steps of the pause event: the first is set when the window loses the focus, the second
// is what "os_is_paused" answers. Kest_Functions_CheckPauseEvent is what moves the event from one
// to the other.
uint8_t g_PausePending = 0, g_Paused = 0;
// The ds_queue of deferred calls, made by the first post: per call the script index, the argument count,
// then the arguments.
int32_t g_QueuedCalls = -1;

// Built-ins whose row asks for no arguments report any.
bool NoArguments(const BuiltInArgs& a) {
  // On a false return the error has already been reported, so the callers just leave the result
  // unwritten and return.
  if (a.Count() == 0) return true;
  Error_Runtime("Illegal argument count", false);
  return false;
}

// The result is not touched, neither after a good check nor after a failed one, so a script sees
// the value the result held before the call.
void ReturnZeroChecked(ScriptValue*, const BuiltInArgs& a) { NoArguments(a); }
// Unlike the zero form this one has to write its answer, and does so only when the count was
// right; a refused call leaves the result as it came in.
void ReturnMinusOneChecked(ScriptValue* r, const BuiltInArgs& a) {
  if (NoArguments(a)) Function_ReturnReal(r, -1.0);
}
// The three unchecked forms accept a call with any arguments and report nothing.
void ReturnZero(ScriptValue*, const BuiltInArgs&) {}
void ReturnMinusOne(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, -1.0); }
void ReturnOne(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, 1.0); }

// The integer microseconds become a real, which holds whole numbers exactly up to 2 to the power
// 53, so no precision is lost in practice.
void GetTimer(ScriptValue* r, const BuiltInArgs& a) {
  if (NoArguments(a)) Function_ReturnReal(r, static_cast<double>(Clock_GetMicroseconds()));
}
// A game header without a configuration name gives an empty string, so the script gets text either
// way and the string initialiser is not handed a null.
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
// Answers the flag as the last pause step left it. A focus loss that is still pending is not seen
// here until Kest_Functions_CheckPauseEvent has run.
void IsPaused(ScriptValue* r, const BuiltInArgs& a) {
  if (NoArguments(a)) Function_ReturnReal(r, g_Paused);
}
// Serves both the x and the y built-in with one fixed density; the real monitor is not asked.
void GetDpi(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, 96.0); }

// The GUI layer.
void SetGuiSize(ScriptValue*, const BuiltInArgs& a) {
  // Clearing the whole record first drops any scale, offset or maximise flag from an earlier
  // display_set_gui_maximise, so the two ways of setting the layer do not mix.
  g_GuiSettings = {};
  g_GuiSettings.width = a.Trunc(0);
  g_GuiSettings.height = a.Trunc(1);
  // While the GUI layer is being drawn the new size has to take effect at once, so the bounds are
  // recomputed here. At other times only the settings are stored.
  if (g_DrawingGui) Room_UpdateGuiBounds();
}
void SetGuiMaximise(ScriptValue*, const BuiltInArgs& a) {
  // The reset also drops a size set by display_set_gui_size, and gives the scales and offsets
  // their default values before the arguments are looked at.
  g_GuiSettings = {};
  g_GuiSettings.maximise = 1;
  // The built-in is registered with a count of -1 and takes zero to four arguments, filled in from
  // the left. With two arguments, for example, both scales are set and both offsets keep their
  // defaults.
  if (a.Count() >= 1) g_GuiSettings.xScale = a.Float(0);
  if (a.Count() >= 2) g_GuiSettings.yScale = a.Float(1);
  if (a.Count() >= 3) g_GuiSettings.xOffset = a.Float(2);
  if (a.Count() >= 4) g_GuiSettings.yOffset = a.Float(3);
  // The same rule as in SetGuiSize: the bounds are recomputed only when the layer is being drawn
  // right now.
  if (g_DrawingGui) Room_UpdateGuiBounds();
}
// A negative width means that no size was set, and the display's width is the answer. A width of 0
// counts as set and is returned as 0.
void GetGuiWidth(ScriptValue* r, const BuiltInArgs&) {
  Function_ReturnReal(r, g_GuiSettings.width >= 0 ? g_GuiSettings.width : Kest_FunctionsM_GetDisplayWidth());
}
// Width and height are tested separately, so one can come from the settings while the other falls
// back to the display.
void GetGuiHeight(ScriptValue* r, const BuiltInArgs&) {
  Function_ReturnReal(r, g_GuiSettings.height >= 0 ? g_GuiSettings.height : Kest_FunctionsM_GetDisplayHeight());
}
// The raw pointer scaled from the display onto the GUI size; a display of no size gives 0.
template <bool kY>
void MouseToGui(ScriptValue* r, const BuiltInArgs& a) {
  // The count is tested before the kind, so argument 0 is looked at only when it is there. Either
  // failure shows the message for the axis in kY and leaves the result unwritten.
  if (a.Count() != 1 || !a.IsReal(0)) {
    Error_Show(kY ? "Too few arguments to device_mouse_y_to_gui()" : "Too few arguments to device_mouse_x_to_gui()",
               false);
    return;
  }
  const int32_t device = a.Trunc(0);
  // The device is used as an array index below, so a number outside 0 to kMouseDevices - 1 must
  // stop here. No error is shown for it.
  if (device < 0 || device >= kMouseDevices) return;
  const int32_t display = kY ? Kest_FunctionsM_GetDisplayHeight() : Kest_FunctionsM_GetDisplayWidth();
  // The display size is the divisor below, so zero and negative sizes have to leave before the
  // division.
  if (display <= 0) return;
  const int32_t gui = kY ? g_GuiSettings.height : g_GuiSettings.width;
  // With no GUI size set the display's own size is used. The scale is then 1 and the raw position
  // comes out as it went in.
  const float g = static_cast<float>(gui >= 0 ? gui : display);
  const float raw = static_cast<float>(kY ? g_RawPointerPositions[device].y : g_RawPointerPositions[device].x);
  // Flooring gives whole GUI pixels, also left of or above the origin. With a display 1920 wide, a
  // GUI 960 wide and a raw x of 101, the scaled value is 50.5 and the result 50; a raw x of -1
  // gives -0.5 and so -1, where a truncation would give 0.
  Function_ReturnReal(r, std::floor(g / static_cast<float>(display) * raw));
}

// Pointer devices.
double CheckButton(bool (*test)(int32_t, int32_t), int32_t device, int32_t button) {
  // Two button numbers are questions about all three buttons: -1 asks whether any of them passes
  // the test, 0 whether none does.
  if (button == -1 || button == 0) {
    bool any = test(1, device) || test(2, device) || test(3, device);
    // One comparison answers both questions. With button 2 held, any is true: -1 gives true ==
    // true, so 1, and 0 gives false == true, so 0. With nothing held, -1 gives 0 and 0 gives 1.
    return (button == -1) == any ? 1.0 : 0.0;
  }
  // Any other number goes to the test as it is. The test takes the button first and the device
  // second, the reverse of the order in which scripts pass them.
  return test(button, device) ? 1.0 : 0.0;
}
// Scripts pass the device, then the button, both rounded. The three button built-ins differ only
// in the test they hand to CheckButton, so the meaning of -1 and 0 is the same for held, pressed
// and released.
void MouseCheckButton(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonDown, a.Round(0), a.Round(1)));
}
// For pressed, a button number of 0 answers 1 when none of the three buttons passes the pressed
// test, even if one of them is being held.
void MouseCheckButtonPressed(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonPressed, a.Round(0), a.Round(1)));
}
void MouseCheckButtonReleased(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, CheckButton(IO_MouseButtonReleased, a.Round(0), a.Round(1)));
}
// The device number is rounded as in the button checks, whereas MouseRaw and MouseToGui truncate
// it: 0.6 means device 1 here and device 0 there. The position is the one the window code reports,
// not the raw one.
void MouseX(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, GR_Window_DeviceMouseX(a.Round(0))); }
void MouseY(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, GR_Window_DeviceMouseY(a.Round(0))); }
template <bool kY>
void MouseRaw(ScriptValue* r, const BuiltInArgs& a) {
  // Reads the same table as MouseToGui but without scaling. A device outside the table leaves the
  // result unwritten instead of reading past the array.
  const int32_t device = a.Trunc(0);
  if (device < 0 || device >= kMouseDevices) return;
  Function_ReturnReal(r, kY ? g_RawPointerPositions[device].y : g_RawPointerPositions[device].x);
}

void PowersaveEnable(ScriptValue*, const BuiltInArgs& a) {
  // A call with another count, or with an argument that is not a real, is ignored without an
  // error. A real switches power saving on only above 0.5, so 0.5 itself means off.
  if (a.Count() == 1 && a.IsReal(0)) Kest_FunctionsM_PowersaveEnable(a.Real(0) > 0.5);
}
// Locked, only the current orientation (always landscape here) is allowed; unlocked, the game's own.
void LockOrientation(ScriptValue*, const BuiltInArgs& a) {
  // The order of the four flags is landscape, portrait, flipped landscape, flipped portrait, and
  // both calls must keep to it. Zero and negative arguments unlock, which gives back what the
  // game's own orientation settings allow.
  if (Code_Function_GetInt(a.Values(), 0) > 0)
    Kest_FunctionsM_SetOrientation(true, false, false, false);
  else
    Kest_FunctionsM_SetOrientation(g_OrientLandscape, g_OrientPortrait, g_OrientLandscapeFlipped,
                                   g_OrientPortraitFlipped);
}

// The read-only variables: getters of the values below.
template <double (*kValue)()>
bool ReadOnlyVariable(CInstance*, int32_t, ScriptValue* out) {
  // The value is worked out at each read and is not stored, so a changed display size shows at the
  // next read. Taking the function as a template argument gives each variable a getter of its own
  // with the signature the variable table expects.
  ScriptValue_InitReal(out, kValue());
  return true;
}
double OsType() { return 0.0; }
// Shared by os_device and os_browser, which both answer -1; a change here changes both variables.
double NoDeviceOrBrowser() { return -1.0; }
double OsVersion() { return Kest_FunctionsM_GetOSVersion(); }
// Backs browser_width, which therefore reports the display's width, just as DisplayHeight does for
// browser_height.
double DisplayWidth() { return Kest_FunctionsM_GetDisplayWidth(); }
double DisplayHeight() { return Kest_FunctionsM_GetDisplayHeight(); }

// Every name of the module in its order; some are registered twice, and the later registration is the one
// a call finds.
const BuiltInRegistration kServiceBuiltIns[] = {
    {"Kest_AddVirtualKey", Function_Bind<kest::VirtualKeyAdd>, 5},
    {"Kest_DeleteVirtualKey", Function_Bind<kest::VirtualKeyDelete>, 1},
    {"Kest_ShowVirtualKey", Function_Bind<kest::VirtualKeyShow>, 1},
    {"Kest_HideVirtualKey", Function_Bind<kest::VirtualKeyHide>, 1},
    {"virtual_key_add", Function_Bind<kest::VirtualKeyAdd>, 5},
    {"virtual_key_delete", Function_Bind<kest::VirtualKeyDelete>, 1},
    {"virtual_key_show", Function_Bind<kest::VirtualKeyShow>, 1},
    {"virtual_key_hide", Function_Bind<kest::VirtualKeyHide>, 1},
    {"Kest_LoginAchievements", Function_Bind<kest::CountZero>, 0},
    {"Kest_LogoutAchievements", Function_Bind<kest::CountZero>, 0},
    {"Kest_PostAchievement", Function_Bind<kest::AchievementPost>, 2},
    {"Kest_PostScore", Function_Bind<kest::AchievementPost>, 2},
    {"Kest_AchievementsAvailable", Function_Bind<kest::AchievementsAvailable>, 0},
    {"achievement_available", Function_Bind<kest::AchievementsAvailable>, 0},
    {"achievement_post_score", Function_Bind<kest::AchievementPost>, 2},
    {"achievement_post", Function_Bind<kest::AchievementPost>, 2},
    {"achievement_increment", Function_Bind<kest::AchievementPost>, 2},
    {"achievement_event", Function_Bind<kest::AchievementEvent>, 1},
    {"achievement_login", Function_Bind<kest::CountZero>, 0},
    {"achievement_logout", Function_Bind<kest::CountZero>, 0},
    {"achievement_reset", Function_Bind<kest::Nothing>, 0},
    {"achievement_show_achievements", Function_Bind<kest::Nothing>, 0},
    {"achievement_show", Function_Bind<kest::Nothing>, 2},
    {"achievement_show_leaderboards", Function_Bind<kest::Nothing>, 0},
    {"achievement_load_friends", Function_Bind<kest::Nothing>, 0},
    {"achievement_load_leaderboard", Function_Bind<kest::Nothing>, 4},
    {"achievement_get_pic", Function_Bind<kest::Nothing>, 1},
    {"achievement_get_info", Function_Bind<kest::Nothing>, 1},
    {"achievement_load_progress", Function_Bind<kest::Nothing>, 0},
    {"achievement_send_challenge", Function_Bind<kest::Nothing>, 5},
    {"achievement_get_challenges", Function_Bind<kest::Nothing>, 0},
    {"achievement_show_challenge_notifications", Function_Bind<kest::Nothing>, 3},
    {"cloud_file_save", Function_Bind<kest::CloudFileSave>, 2},
    {"cloud_string_save", Function_Bind<kest::CloudStringSave>, 2},
    {"cloud_synchronise", Function_Bind<kest::CloudSynchronise>, 0},
    {"Kest_OpenURL", Function_Bind<kest::UrlOpen>, 1},
    {"Kest_OpenURL_ext", Function_Bind<kest::UrlOpenWithOptions>, 2},
    {"Kest_OpenURL_full", Function_Bind<kest::UrlOpenWithOptions>, 3},
    {"url_open", Function_Bind<kest::UrlOpen>, 1},
    {"url_open_ext", Function_Bind<kest::UrlOpenWithOptions>, 2},
    {"url_open_full", Function_Bind<kest::UrlOpenWithOptions>, 3},
    {"url_get_domain", Function_Bind<kest::UrlGetDomain>, 1},
    {"Kest_EnableAds", Function_Bind<kest::AdsEnableOld>, 5},
    {"Kest_DisableAds", Function_Bind<kest::AdsDisable>, 0},
    {"Kest_LeaveRating", Function_Bind<kest::LeaveRating>, 4},
    {"ads_enable", Function_Bind<kest::AdsEnable>, 3},
    {"ads_disable", Function_Bind<kest::AdsDisable>, 1},
    {"ads_event", Function_Bind<kest::CountOne>, 1},
    {"ads_event_preload", Function_Bind<kest::CountOne>, 1},
    {"ads_get_display_width", Function_Bind<kest::AdsDisplaySize>, 1},
    {"ads_get_display_height", Function_Bind<kest::AdsDisplaySize>, 1},
    {"ads_move", Function_Bind<kest::AdsMove>, 3},
    {"ads_interstitial_available", Function_Bind<kest::Nothing>, 0},
    {"ads_interstitial_display", Function_Bind<kest::Nothing>, 0},
    {"ads_engagement_available", Function_Bind<kest::Nothing>, 1},
    {"ads_engagement_launch", Function_Bind<kest::Nothing>, 1},
    {"ads_engagement_active", Function_Bind<kest::Nothing>, 1},
    {"ads_setup", Function_Bind<kest::Nothing>, 2},
    {"ads_set_reward_callback", Function_Bind<kest::Nothing>, 1},
    {"playhaven_add_notification_badge", Function_Bind<kest::Nothing>, 5},
    {"playhaven_hide_notification_badge", Function_Bind<kest::Nothing>, 0},
    {"playhaven_update_notification_badge", Function_Bind<kest::Nothing>, 0},
    {"playhaven_position_notification_badge", Function_Bind<kest::Nothing>, 4},
    {"pocketchange_display_reward", Function_Bind<kest::Nothing>, 0},
    {"pocketchange_display_shop", Function_Bind<kest::Nothing>, 0},
    {"clickable_add", Function_Bind<kest::Nothing>, 6},
    {"clickable_add_ext", Function_Bind<kest::Nothing>, 8},
    {"clickable_change", Function_Bind<kest::Nothing>, 4},
    {"clickable_change_ext", Function_Bind<kest::Nothing>, 5},
    {"clickable_delete", Function_Bind<kest::Nothing>, 1},
    {"clickable_exists", Function_Bind<kest::Nothing>, 1},
    {"clickable_set_style", Function_Bind<kest::Nothing>, 2},
    {"shop_leave_rating", Function_Bind<kest::LeaveRating>, 4},
    {"Kest_GetTimer", Function_Bind<GetTimer>, 0},
    {"Kest_GetPlatform", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_GetDevice", Function_Bind<ReturnMinusOneChecked>, 0},
    {"Kest_GetCPUDetails", Function_Bind<ReturnZeroChecked>, 0},
    {"Kest_GetConfig", Function_Bind<GetConfig>, 0},
    {"Kest_GetSessionKey", Function_Bind<kest::Nothing>, 0},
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
    {"Kest_OF_StartDashboard", Function_Bind<kest::CountZero>, 0},
    {"Kest_OF_AddAchievement", Function_Bind<kest::CountTwo>, 2},
    {"Kest_OF_AddLeaderboard", Function_Bind<kest::MapLeaderboard>, 3},
    {"Kest_OF_SendChallenge", Function_Bind<kest::CountThree>, 3},
    {"Kest_OF_SendInvite", Function_Bind<kest::CountOne>, 1},
    {"Kest_OF_SendSocial", Function_Bind<kest::CountThree>, 3},
    {"Kest_OF_SetURL", Function_Bind<kest::CountOne>, 1},
    {"Kest_OF_AcceptChallenge", Function_Bind<kest::CountZeroText>, 0},
    {"Kest_OF_IsOnline", Function_Bind<kest::CountZero>, 0},
    {"Kest_OF_SendChallengeResult", Function_Bind<kest::CountTwo>, 2},
    {"openfeint_start", Function_Bind<kest::CountZero>, 0},
    {"achievement_map_achievement", Function_Bind<kest::CountTwo>, 2},
    {"achievement_map_leaderboard", Function_Bind<kest::MapLeaderboard>, 3},
    {"openfeint_send_challenge", Function_Bind<kest::CountThree>, 3},
    {"openfeint_send_invite", Function_Bind<kest::CountOne>, 1},
    {"openfeint_send_social", Function_Bind<kest::CountThree>, 3},
    {"openfeint_set_url", Function_Bind<kest::CountOne>, 1},
    {"openfeint_accept_challenge", Function_Bind<kest::CountZeroText>, 0},
    {"achievement_login_status", Function_Bind<kest::CountZero>, 0},
    {"openfeint_send_result", Function_Bind<kest::CountTwo>, 2},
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
    {"facebook_init", Function_Bind<kest::Nothing>, 0},
    {"facebook_login", Function_Bind<kest::CountTwo>, 2},
    {"facebook_status", Function_Bind<kest::FacebookStatus>, 0},
    {"facebook_graph_request", Function_Bind<kest::CountFour>, 4},
    {"facebook_dialog", Function_Bind<kest::CountThree>, 3},
    {"facebook_logout", Function_Bind<kest::CountZero>, 0},
    {"facebook_user_id", Function_Bind<kest::CountZeroText>, 0},
    {"facebook_accesstoken", Function_Bind<kest::CountZeroText>, 0},
    {"facebook_launch_offerwall", Function_Bind<kest::Nothing>, 1},
    {"facebook_post_message", Function_Bind<kest::CountSeven>, 7},
    {"facebook_send_invite", Function_Bind<kest::CountFive>, 5},
    {"facebook_check_permission", Function_Bind<kest::CountOne>, 1},
    {"facebook_request_read_permissions", Function_Bind<kest::FacebookPermissions>, 1},
    {"facebook_request_publish_permissions", Function_Bind<kest::FacebookPermissions>, 1},
    {"Kest_OSPauseEvent", Function_Bind<IsPaused>, 0},
    {"os_is_paused", Function_Bind<IsPaused>, 0},
    {"window_has_focus", Function_Bind<ReturnOne>, 0},
    {"base64_encode", Function_Bind<kest::Base64Encode>, 1},
    {"base64_decode", Function_Bind<kest::Base64Decode>, 1},
    {"md5_string_unicode", Function_Bind<kest::Md5StringUnicode>, 1},
    {"md5_string_utf8", Function_Bind<kest::Md5StringUtf8>, 1},
    {"md5_file", Function_Bind<kest::Md5File>, 1},
    {"sha1_string_unicode", Function_Bind<kest::Sha1StringUnicode>, 1},
    {"sha1_string_utf8", Function_Bind<kest::Sha1StringUtf8>, 1},
    {"sha1_file", Function_Bind<kest::Sha1File>, 1},
    {"os_is_network_connected", Function_Bind<IsNetworkConnected>, 0},
    {"os_powersave_enable", Function_Bind<PowersaveEnable>, 1},
    {"os_lock_orientation", Function_Bind<LockOrientation>, 1},
    {"analytics_event", Function_Bind<kest::EmptyText>, 1},
    {"analytics_event_ext", Function_Bind<kest::AnalyticsEventExt>, -1},
    {"winphone_tile_title", Function_Bind<kest::TileTitle>, 1},
    {"winphone_tile_count", Function_Bind<kest::TileCount>, 1},
    {"winphone_tile_back_title", Function_Bind<kest::TileBackTitle>, 1},
    {"winphone_tile_back_content", Function_Bind<kest::TileBackContent>, 1},
    {"winphone_tile_back_content_wide", Function_Bind<kest::TileBackContentWide>, 1},
    {"winphone_tile_front_image", Function_Bind<kest::TileFrontImage>, 1},
    {"winphone_tile_front_image_small", Function_Bind<kest::TileFrontImageSmall>, 1},
    {"winphone_tile_front_image_wide", Function_Bind<kest::TileFrontImageWide>, 1},
    {"winphone_tile_back_image", Function_Bind<kest::TileBackImage>, 1},
    {"winphone_tile_back_image_wide", Function_Bind<kest::TileBackImageWide>, 1},
    {"winphone_tile_background_color", Function_Bind<kest::TileBackgroundColour>, 1},
    {"winphone_tile_background_colour", Function_Bind<kest::TileBackgroundColour>, 1},
    {"winphone_tile_icon_image", Function_Bind<kest::TileIconImage>, 1},
    {"winphone_tile_small_icon_image", Function_Bind<kest::TileSmallIconImage>, 1},
    {"winphone_tile_wide_content", Function_Bind<kest::TileWideContent>, 2},
    {"winphone_tile_cycle_images", Function_Bind<kest::TileCycleImages>, -1},
    {"winphone_tile_small_background_image", Function_Bind<kest::TileSmallBackgroundImage>, 1},
    {"tombwrightLogin", Function_Bind<kest::EmptyText>, 2},
    {"tombwrightSave", Function_Bind<kest::EmptyText>, 2},
    {"tombwrightLoad", Function_Bind<kest::EmptyText>, 1},
    {"tombwrightIsLoggedIn", Function_Bind<kest::EmptyText>, 0},
    {"tombwrightIsLoaded", Function_Bind<kest::EmptyText>, 0},
    {"immersion_play_effect", Function_Bind<kest::ImmersionPlayEffect>, 1},
    {"immersion_stop", Function_Bind<kest::Nothing>, 0},
    {"vnl_release_mode", Function_Bind<kest::ReleaseMode>, 1},
    {"application_surface_draw_enable", Function_Bind<kest::AppSurfaceDrawEnable>, 1},
    {"application_get_position", Function_Bind<kest::ApplicationGetPosition>, 0},
    {"application_surface_enable", Function_Bind<kest::AppSurfaceEnable>, 1},
    {"application_surface_is_enabled", Function_Bind<kest::AppSurfaceIsEnabled>, 0},
    {"player_run", Function_Bind<kest::PlayerRun>, 4},
    {"player_restarted", Function_Bind<kest::PlayerRestarted>, 0},
    {"player_launch_args", Function_Bind<kest::PlayerLaunchArgs>, 0},
    {"extension_stubfunc_real", Function_Bind<kest::Nothing>, 0},
    {"extension_stubfunc_string", Function_Bind<kest::EmptyText>, 0},
    {"ps4_share_screenshot_enable", Function_Bind<kest::MinusOne>, 1},
    {"ps4_share_video_enable", Function_Bind<kest::MinusOne>, 1},
};

}  // namespace

// The order matters for the cache: AchievementCache_Load expects an empty cache, so the reset has
// to come first. Setting the queue handle to -1 makes the next posted call create a new queue
// instead of using a handle from an earlier start.
void Kest_Functions_Init() {
  g_PausePending = g_Paused = 0;
  g_QueuedCalls = -1;
  AchievementCache_Reset();
  AchievementCache_Load();
  Function_IAP_Init();
  Function_RegisterTable(kServiceBuiltIns);
}

// Must run once per frame. The pause step moves on at each call, so a second call in the same
// frame would take the pause event back before scripts had a whole frame to see it.
void Kest_Functions_Update() {
  AchievementCache_Update();
  Kest_Functions_CheckPauseEvent();
}

// Entries added to the cache after this call do not reach the file, so it belongs after the last
// script has run.
void Kest_Functions_Quit() { AchievementCache_Save(); }

// The last argument is null where a setter would go, which is what makes these variables
// read-only.
void Kest_Functions_RegisterVariables() {
  Variable_AddBuiltIn("os_type", ReadOnlyVariable<OsType>, nullptr);
  Variable_AddBuiltIn("os_device", ReadOnlyVariable<NoDeviceOrBrowser>, nullptr);
  Variable_AddBuiltIn("os_version", ReadOnlyVariable<OsVersion>, nullptr);
  Variable_AddBuiltIn("os_browser", ReadOnlyVariable<NoDeviceOrBrowser>, nullptr);
  Variable_AddBuiltIn("browser_width", ReadOnlyVariable<DisplayWidth>, nullptr);
  Variable_AddBuiltIn("browser_height", ReadOnlyVariable<DisplayHeight>, nullptr);
}

// A call is stored flat, with nothing but the count to mark where it ends. Script 7 with the
// arguments 3.5 and "hi" becomes the four values 7, 2, 3.5, "hi". The count must match the number
// of arguments, because Kest_Functions_RunQueuedScripts takes off exactly that many before it
// looks for the next call.
void Kest_Functions_QueueScriptCall(int32_t script, int32_t count, const ScriptValue* arguments) {
  // The queue is created only when it is needed, so a game that never posts a call has none, and
  // the reading side has to test the handle before it uses it.
  if (g_QueuedCalls < 0) g_QueuedCalls = DsQueue_Create();
  // The queue takes values as pairs of a number and a text, with a null text for a number. The 2
  // says that two such pairs follow, the script and the argument count.
  DsQueue_Enqueue(g_QueuedCalls, 2, static_cast<double>(script), nullptr, static_cast<double>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const ScriptValue& v = arguments[i];
    // A string without text is queued as an empty string, because a null text marks a number here
    // and the argument would change its kind. Values of any other kind go in as their number, or
    // as 0 when they have none.
    if (ScriptValue_Kind(&v) == kValueString)
      DsQueue_Enqueue(g_QueuedCalls, 1, 0.0, v.text != nullptr ? v.text : "");
    else
      DsQueue_Enqueue(g_QueuedCalls, 1, ScriptValue_NumberOrZero(&v), nullptr);
  }
}

void Kest_Functions_RunQueuedScripts() {
  // The size is read again at each turn, so a call that is posted while a script runs here is run
  // in this same pass, after those already waiting. The handle test covers the case that nothing
  // was ever posted.
  while (g_QueuedCalls >= 0 && DsQueue_Size(g_QueuedCalls) > 0) {
    // From here on the values taken off the queue belong to this loop, and every way out of a turn
    // has to free them.
    ScriptValue head;
    DsQueue_Dequeue(g_QueuedCalls, &head);
    // A value that cannot start a call is dropped.
    if (head.kind != kValueReal || head.real < 0.0) {
      // Only this one value goes; the next turn tests the value behind it as a possible start of a
      // call. A string in this place may own text, hence the free before the loop goes on.
      ScriptValue_Free(&head);
      continue;
    }
    const int32_t script = Real_TruncInt32(head.real);
    ScriptValue countValue;
    // The count follows the script index directly, as Kest_Functions_QueueScriptCall wrote it. It
    // is read as a number or 0, so a value of another kind means no arguments, and it is freed at
    // once because only the integer is needed.
    DsQueue_Dequeue(g_QueuedCalls, &countValue);
    const int32_t count = Real_TruncInt32(ScriptValue_NumberOrZero(&countValue));
    ScriptValue_Free(&countValue);
    // A negative count is taken as 0. Cast directly to size_t it would become a huge number and
    // the allocation would fail.
    std::vector<ScriptValue> arguments(static_cast<size_t>(count > 0 ? count : 0));
    // The values come off in the order they were posted, so argument 0 of the script is the first
    // one queued. They are taken off even when the script turns out not to exist, which leaves the
    // queue at the start of the next call.
    for (ScriptValue& argument : arguments) DsQueue_Dequeue(g_QueuedCalls, &argument);
    // The result starts as the real 0 so that it can be freed below even when no script ran and
    // nothing was written to it. The condition that follows relies on its order: the script runs
    // only if it exists, and the error text is looked at only after a run that failed.
    ScriptValue result;
    ScriptValue_InitReal(&result, 0.0);
    // A script that does not exist runs nothing and leaves the error text as it was.
    if (Script_Exists(script) &&
        !Script_Execute(script, nullptr, nullptr, static_cast<int32_t>(arguments.size()), &result, arguments.data()) &&
        g_ErrorText != nullptr)
      Error_Runtime(g_ErrorText, false);
    // The script's return value is not used by anyone; it is freed because it may own a string.
    ScriptValue_Free(&result);
    // The arguments were lent to the script through the vector's own storage, so they can be freed
    // only after the run.
    for (ScriptValue& argument : arguments) ScriptValue_Free(&argument);
  }
}

// Only marks the event, so that scripts do not see the answer change in the middle of a frame.
// Several focus losses before the next pause step count as one event.
void Kest_Functions_QueuePauseEvent() { g_PausePending = 1; }

void Kest_Functions_CheckPauseEvent() {
  // Say the focus is lost during frame 10. The step of frame 11 finds the event pending, sets the
  // paused flag and clears the pending one; the step of frame 12 finds only the paused flag and
  // clears it. The else is needed: two separate tests would raise and drop the flag in one call.
  // If the focus is lost again before frame 12's step, the first branch runs again and the flag
  // stays up for one more frame.
  if (g_PausePending) {
    g_Console->Output("Pause event has been registered for this frame\n");
    g_Paused = 1;
    g_PausePending = 0;
  } else if (g_Paused) {
    g_Console->Output("Pause event has been unregistered\n");
    g_Paused = 0;
  }
}
