// The main loop's turn: the frame waits until it is due at the running room's speed, counts frames per
// second, runs the frame's passes in their fixed order (stopping after the pass that asked for a room
// change) and then acts on the new-room code.
#pragma once

#include <cstdint>

// Frames counted in the last whole second of the clock (the variable fps).
extern int32_t g_Fps;
// 1000000 divided by the microseconds the last frame's work took, its wait left out (fps_real).
extern float g_FpsReal;
// Cleared by the debugger while frames should not wait.
extern uint8_t g_FrameWaitEnabled;

void Run_EnterMainLoop();
// One turn of the main loop; returns the speed the frame was paced at.
int32_t Run_Frame();
// The passes of one frame.
void Run_FrameUpdate();
