// The gamepad built-ins: pad state, thresholds, dead zones and vibration of the four pads.
#pragma once

// Registers the 18 gamepad built-ins, then starts the gamepads (the pad table is made here).
void Function_Gamepad_Init();
