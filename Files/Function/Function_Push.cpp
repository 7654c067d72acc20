// Local push notifications and the Windows 8 store-app features. Neither service exists on this platform:
// each built-in prints its notice on the diagnostic console or gives a fixed failure, and no asynchronous
// event ever follows.
#include "Files/Function/Function_Push.h"

#include "Files/Base/VCL.h"
#include "Files/Function/Function_Args.h"

namespace {

// The result is left unwritten, unlike in F_PushNone, and the arguments are never looked at.
void F_PushLocalNotification(ScriptValue*, const BuiltInArgs&) {
  g_Console->Output("Push notification functionality not supported on this platform\n");
}

// Answers the first, next and cancel requests alike with -1, so a script that takes a negative
// number as the end of the notifications stops at its first step.
void F_PushNone(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, -1); }

const BuiltInRegistration kPush[] = {
    {"push_local_notification", Function_Bind<F_PushLocalNotification>, 4},
    {"push_get_first_local_notification", Function_Bind<F_PushNone>, 1},
    {"push_get_next_local_notification", Function_Bind<F_PushNone>, 1},
    {"push_cancel_local_notification", Function_Bind<F_PushNone>, 1},
};

// Every Windows 8 built-in shares this handler; the result stays the real 0.
void F_Win8NotSupported(ScriptValue*, const BuiltInArgs&) {
  // The notice is the same for all of them and does not say which built-in was called.
  g_Console->Output("Windows8 functionality not supported\n");
}

// Bound once and shared by every row below. Queries go through it too:
// win8_device_touchscreen_available yields 0, which a script reads as false.
constexpr BuiltInHandler kWin8 = Function_Bind<F_Win8NotSupported>;

// Rows differ only in name and argument count; a new one needs no handler of its own.
const BuiltInRegistration kWin8BuiltIns[] = {
    {"win8_livetile_tile_notification", kWin8, 4},
    {"win8_livetile_tile_clear", kWin8, 0},
    {"win8_livetile_badge_notification", kWin8, 1},
    {"win8_livetile_badge_clear", kWin8, 0},
    {"win8_livetile_queue_enable", kWin8, 1},
    {"win8_appbar_enable", kWin8, 1},
    {"win8_appbar_add_element", kWin8, 6},
    {"win8_appbar_remove_element", kWin8, 1},
    {"win8_share_image", kWin8, 3},
    {"win8_share_screenshot", kWin8, 2},
    {"win8_share_file", kWin8, 3},
    {"win8_share_url", kWin8, 3},
    {"win8_share_text", kWin8, 3},
    {"win8_settingscharm_add_entry", kWin8, 2},
    {"win8_settingscharm_add_html_entry", kWin8, 3},
    {"win8_settingscharm_add_xaml_entry", kWin8, 4},
    {"win8_settingscharm_set_xaml_property", kWin8, 4},
    {"win8_settingscharm_get_xaml_property", kWin8, 3},
    {"win8_settingscharm_remove_entry", kWin8, 1},
    {"win8_search_enable", kWin8, 1},
    {"win8_search_disable", kWin8, 0},
    {"win8_search_add_suggestions", kWin8, 1},
    {"win8_device_touchscreen_available", kWin8, 0},
    {"win8_secondarytile_pin", kWin8, 8},
    {"win8_secondarytile_delete", kWin8, 1},
    {"win8_secondarytile_badge_notification", kWin8, 2},
    {"win8_livetile_notification_begin", kWin8, 1},
    {"win8_livetile_notification_secondary_begin", kWin8, 2},
    {"win8_livetile_notification_expiry", kWin8, 1},
    {"win8_livetile_notification_tag", kWin8, 1},
    {"win8_livetile_notification_text_add", kWin8, 1},
    {"win8_livetile_notification_image_add", kWin8, 1},
    {"win8_livetile_notification_end", kWin8, 0},
};

}  // namespace

void InitPushFunctions() {
  // The text has no line end, so whatever is printed next continues on the same console line. Only
  // kPush is registered here; the Windows 8 table has its own entry point.
  g_Console->Output("InitPushFunctions...");
  Function_RegisterTable(kPush);
}

void Function_Win8_Init() { Function_RegisterTable(kWin8BuiltIns); }

// There is nothing to hand out, since no built-in here starts a request that could complete later;
// the frame pass can call this unconditionally.
void Push_DispatchEvents() {}
