// The platform-services module: its OS, locale, display, GUI-layer and pointer built-ins and the one-frame
// pause event.
#pragma once

// Registers the module's built-ins.
void Kest_Functions_Init();
// Once per frame after the input: the pause step.
void Kest_Functions_Update();
// The window lost the focus: the next frame's pause step raises the pause event.
void Kest_Functions_QueuePauseEvent();
// With a pause pending "os_is_paused" answers 1 for this frame; the frame after, 0 again.
void Kest_Functions_CheckPauseEvent();
