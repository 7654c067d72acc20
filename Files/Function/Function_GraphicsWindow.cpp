// The window and display built-ins: the display's mode and the mouse on it, the window's caption, cursor,
// colour, size, position, limits and fullscreen wish, and the mouse in window and view coordinates.
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Window.h"

namespace {

// Scripts get truth values as the reals 1 and 0; the functions below that answer yes or no go
// through here.
void ReturnBool(ScriptValue* result, bool value) { Function_ReturnReal(result, value ? 1.0 : 0.0); }

// Display. The device is reset after every change asked for, accepted or not.
void AfterModeChange(ScriptValue* result, bool accepted) {
  // The mode call is made while the arguments of this function are worked out, so the new mode has
  // been tried before the reset starts. The answer is that of the mode call; the reset's outcome
  // does not reach the script.
  ReturnBool(result, accepted);
  GR_D3D_ResetDevice();
}
// The display getters ask the graphics layer at each call and keep nothing here, so they can be
// used again after a mode change without refreshing anything.
void F_DisplayGetWidth(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_D3D_DisplayGetWidth());
}
void F_DisplayGetHeight(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_D3D_DisplayGetHeight());
}
void F_DisplayGetColourDepth(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_D3D_DisplayGetColourDepth());
}
void F_DisplayGetFrequency(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_D3D_DisplayGetFrequency());
}
// Writes no result, so the script gets the value the caller prepared.
void F_DisplayGetOrientation(ScriptValue*, const BuiltInArgs&) {}
// Both sizes are rounded to whole numbers, so 799.6 asks for 800. No range is tested here; a
// refusal by the graphics layer comes back as 0.
void F_DisplaySetSize(ScriptValue* result, const BuiltInArgs& a) {
  AfterModeChange(result, GR_D3D_DisplaySetSize(a.Round(0), a.Round(1)));
}
void F_DisplaySetColourDepth(ScriptValue* result, const BuiltInArgs& a) {
  AfterModeChange(result, GR_D3D_DisplaySetColourDepth(a.Round(0)));
}
void F_DisplaySetFrequency(ScriptValue* result, const BuiltInArgs& a) {
  AfterModeChange(result, GR_D3D_DisplaySetFrequency(a.Round(0)));
}
// Passes four rounded numbers on in the script's order and handles the change as one, so there is
// a single reset, where separate calls for size, colour depth and frequency would cause three.
void F_DisplaySetAll(ScriptValue* result, const BuiltInArgs& a) {
  AfterModeChange(result, GR_D3D_DisplaySetAll(a.Round(0), a.Round(1), a.Round(2), a.Round(3)));
}
// Takes the same four numbers as display_set_all but only asks about them: it does not go through
// AfterModeChange, so the device is not reset.
void F_DisplayTestAll(ScriptValue* result, const BuiltInArgs& a) {
  ReturnBool(result, GR_D3D_DisplayTestAll(a.Round(0), a.Round(1), a.Round(2), a.Round(3)));
}
// Stores the new settings first and then asks for a reset through a flag. The reset does not
// happen in this call, unlike in the mode setters, so a script must not expect the device to be
// renewed when this returns.
void F_DisplayReset(ScriptValue*, const BuiltInArgs& a) {
  // Only the low 8 bits of the whole number are kept: 4 stays 4, and 260 becomes 4 as well.
  GR_D3D_SetAntialias(a.Trunc(0) & 0xFF);
  // The fraction is cut off before the test, so 1 turns it on while 0.9, 0 and negative numbers
  // turn it off.
  GR_D3D_SetVsync(a.Trunc(1) > 0);
  g_DeviceResetRequested = 1;
}
// The display functions for the mouse have window counterparts further down; the two sets call
// different routines and their numbers must not be mixed.
void F_DisplayMouseGetX(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_D3D_DisplayMouseGetX());
}
void F_DisplayMouseGetY(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_D3D_DisplayMouseGetY());
}
void F_DisplayMouseSet(ScriptValue*, const BuiltInArgs& a) { GR_D3D_DisplayMouseSet(a.Round(0), a.Round(1)); }

// Window settings older games set that this platform does not have: the setters do nothing, the getters
// give 0.
void F_Nothing(ScriptValue*, const BuiltInArgs&) {}
// Reads the global directly. The matching window_set_visible is bound to F_Nothing, so a script
// cannot change this answer through it.
void F_WindowGetVisible(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, g_WindowVisible); }
// Flag turns the script's number into a yes or no before the window code sees it.
void F_WindowSetFullscreen(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetFullscreen(a.Flag(0)); }
void F_WindowGetFullscreen(ScriptValue* result, const BuiltInArgs&) { ReturnBool(result, GR_Window_GetFullscreen()); }
// A caption that is not a text counts as empty.
void F_WindowSetCaption(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetCaption(a.Text(0), true); }
void F_WindowGetCaption(ScriptValue* result, const BuiltInArgs&) {
  ScriptValue_InitString(result, GR_Window_GetCaption());
}
// Sets the cursor and keeps g_CursorShown in step with it: -1 stores 0, and any other number, 0
// included, stores 1. Both lines round the argument in the same way, so -0.8 counts as -1 in each.
// A new way of changing the cursor must update the flag too.
void F_WindowSetCursor(ScriptValue*, const BuiltInArgs& a) {
  GR_Window_SetCursor(a.Round(0));
  g_CursorShown = a.Round(0) != -1 ? 1 : 0;
}
void F_WindowGetCursor(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_GetCursor()); }
// The colour is rounded and passed on as a signed number; the American spelling of the built-in's
// name is bound to this same function.
void F_WindowSetColour(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetColour(a.Round(0)); }
void F_WindowGetColour(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_GetColour()); }
// The four limits cut off the fraction, while the size setters round: 640.7 gives a limit of 640
// but a window size of 641. Whether a minimum exceeds a maximum is not tested here.
void F_WindowSetMinWidth(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetMinWidth(a.Trunc(0)); }
void F_WindowSetMaxWidth(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetMaxWidth(a.Trunc(0)); }
void F_WindowSetMinHeight(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetMinHeight(a.Trunc(0)); }
void F_WindowSetMaxHeight(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetMaxHeight(a.Trunc(0)); }
// Negative numbers pass through unchanged, and no test against the display's size is made at this
// level.
void F_WindowSetPosition(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetPosition(a.Round(0), a.Round(1)); }
void F_WindowSetSize(ScriptValue*, const BuiltInArgs& a) { GR_Window_SetSize(a.Round(0), a.Round(1)); }
// Hands position and size over in one call, so the window code gets all four numbers together
// instead of in two steps.
void F_WindowSetRectangle(ScriptValue*, const BuiltInArgs& a) {
  GR_Window_SetRectangle(a.Round(0), a.Round(1), a.Round(2), a.Round(3));
}
void F_WindowCenter(ScriptValue*, const BuiltInArgs&) { GR_Window_Center(); }
// The window getters answer what the window code reports at the moment of the call; nothing set by
// the functions above is remembered here.
void F_WindowGetX(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_GetX()); }
void F_WindowGetY(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_GetY()); }
void F_WindowGetWidth(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_GetWidth()); }
void F_WindowGetHeight(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_GetHeight()); }
void F_WindowMouseGetX(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_MouseGetX()); }
void F_WindowMouseGetY(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Window_MouseGetY()); }
// Takes window coordinates, unlike F_DisplayMouseSet, which takes display coordinates.
void F_WindowMouseSet(ScriptValue*, const BuiltInArgs& a) { GR_Window_MouseSet(a.Round(0), a.Round(1)); }
// The argument is the number of the view whose coordinates are wanted. It is rounded but not range
// checked here, so how an unknown view is answered lies with the window code.
void F_WindowViewMouseGetX(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Window_ViewMouseGetX(a.Round(0)));
}
void F_WindowViewMouseGetY(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Window_ViewMouseGetY(a.Round(0)));
}
// Needs no view number: it reads the position of pointing device 0, through a different routine
// from the one for a single view.
void F_WindowViewsMouseGetX(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_Window_DeviceMouseX(0));
}
void F_WindowViewsMouseGetY(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_Window_DeviceMouseY(0));
}

// The rows bound to F_Nothing keep their names and argument counts, so scripts that call them
// still find a built-in. Each colour name stands twice, once per spelling, with one function
// behind both, so a change to the function covers both while a change to the count must be made in
// two rows. As in the other tables, the count is one more than the highest argument index read by
// a function that reads any.
const BuiltInRegistration kWindowBuiltIns[] = {
    {"display_get_width", Function_Bind<F_DisplayGetWidth>, 0},
    {"display_get_height", Function_Bind<F_DisplayGetHeight>, 0},
    {"display_get_colordepth", Function_Bind<F_DisplayGetColourDepth>, 0},
    {"display_get_frequency", Function_Bind<F_DisplayGetFrequency>, 0},
    {"display_get_orientation", Function_Bind<F_DisplayGetOrientation>, 0},
    {"display_set_size", Function_Bind<F_DisplaySetSize>, 2},
    {"display_set_colordepth", Function_Bind<F_DisplaySetColourDepth>, 1},
    {"display_set_frequency", Function_Bind<F_DisplaySetFrequency>, 1},
    {"display_set_all", Function_Bind<F_DisplaySetAll>, 4},
    {"display_test_all", Function_Bind<F_DisplayTestAll>, 4},
    {"display_reset", Function_Bind<F_DisplayReset>, 2},
    {"display_mouse_get_x", Function_Bind<F_DisplayMouseGetX>, 0},
    {"display_mouse_get_y", Function_Bind<F_DisplayMouseGetY>, 0},
    {"display_mouse_set", Function_Bind<F_DisplayMouseSet>, 2},
    {"window_set_visible", Function_Bind<F_Nothing>, 1},
    {"window_get_visible", Function_Bind<F_WindowGetVisible>, 0},
    {"window_set_fullscreen", Function_Bind<F_WindowSetFullscreen>, 1},
    {"window_get_fullscreen", Function_Bind<F_WindowGetFullscreen>, 0},
    {"window_set_showborder", Function_Bind<F_Nothing>, 1},
    {"window_get_showborder", Function_Bind<F_Nothing>, 0},
    {"window_set_showicons", Function_Bind<F_Nothing>, 1},
    {"window_get_showicons", Function_Bind<F_Nothing>, 0},
    {"window_set_stayontop", Function_Bind<F_Nothing>, 1},
    {"window_get_stayontop", Function_Bind<F_Nothing>, 0},
    {"window_set_sizeable", Function_Bind<F_Nothing>, 1},
    {"window_get_sizeable", Function_Bind<F_Nothing>, 0},
    {"window_set_caption", Function_Bind<F_WindowSetCaption>, 1},
    {"window_get_caption", Function_Bind<F_WindowGetCaption>, 0},
    {"window_set_cursor", Function_Bind<F_WindowSetCursor>, 1},
    {"window_get_cursor", Function_Bind<F_WindowGetCursor>, 0},
    {"window_set_colour", Function_Bind<F_WindowSetColour>, 1},
    {"window_get_colour", Function_Bind<F_WindowGetColour>, 0},
    {"window_set_color", Function_Bind<F_WindowSetColour>, 1},
    {"window_get_color", Function_Bind<F_WindowGetColour>, 0},
    {"window_set_min_width", Function_Bind<F_WindowSetMinWidth>, 1},
    {"window_set_max_width", Function_Bind<F_WindowSetMaxWidth>, 1},
    {"window_set_min_height", Function_Bind<F_WindowSetMinHeight>, 1},
    {"window_set_max_height", Function_Bind<F_WindowSetMaxHeight>, 1},
    {"window_set_position", Function_Bind<F_WindowSetPosition>, 2},
    {"window_set_size", Function_Bind<F_WindowSetSize>, 2},
    {"window_set_rectangle", Function_Bind<F_WindowSetRectangle>, 4},
    {"window_center", Function_Bind<F_WindowCenter>, 0},
    {"window_default", Function_Bind<F_Nothing>, 0},
    {"window_get_x", Function_Bind<F_WindowGetX>, 0},
    {"window_get_y", Function_Bind<F_WindowGetY>, 0},
    {"window_get_width", Function_Bind<F_WindowGetWidth>, 0},
    {"window_get_height", Function_Bind<F_WindowGetHeight>, 0},
    {"window_mouse_get_x", Function_Bind<F_WindowMouseGetX>, 0},
    {"window_mouse_get_y", Function_Bind<F_WindowMouseGetY>, 0},
    {"window_mouse_set", Function_Bind<F_WindowMouseSet>, 2},
    {"window_view_mouse_get_x", Function_Bind<F_WindowViewMouseGetX>, 1},
    {"window_view_mouse_get_y", Function_Bind<F_WindowViewMouseGetY>, 1},
    {"window_view_mouse_set", Function_Bind<F_Nothing>, 3},
    {"window_views_mouse_get_x", Function_Bind<F_WindowViewsMouseGetX>, 0},
    {"window_views_mouse_get_y", Function_Bind<F_WindowViewsMouseGetY>, 0},
    {"window_views_mouse_set", Function_Bind<F_Nothing>, 2},
};

}  // namespace

// Registers all the window and display rows in one call. The functions ask the window and the
// device only when a script calls them, so registering touches neither.
void Function_GraphicsWindow_Init() { Function_RegisterTable(kWindowBuiltIns); }
