// The platform-services module: its OS, locale, display, GUI-layer and pointer built-ins and the one-frame
// pause event.
#pragma once

#include <cstdint>

struct ScriptValue;

// Registers the module's built-ins (and reads the achievement cache).
void Kest_Functions_Init();
// Once per frame after the input: the pause step.
void Kest_Functions_Update();
// The window lost the focus: the next frame's pause step raises the pause event.
void Kest_Functions_QueuePauseEvent();
// With a pause pending "os_is_paused" answers 1 for this frame; the frame after, 0 again.
void Kest_Functions_CheckPauseEvent();
// Shut-down: writes the achievement cache.
void Kest_Functions_Quit();
// The read-only variables os_type, os_device, os_version, os_browser, browser_width and browser_height.
void Kest_Functions_RegisterVariables();
// Posts a script call for the next asynchronous pass: the script, its arguments (reals or strings).
void Kest_Functions_QueueScriptCall(int32_t script, int32_t count, const ScriptValue* arguments);
// Runs the posted calls with no instance; a value that does not start a call is dropped, a failing run
// reports its error.
void Kest_Functions_RunQueuedScripts();
