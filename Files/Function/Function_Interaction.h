// The interaction family of built-ins: the keyboard, mouse and joystick tests, the key map, clearing and
// waiting for input, and direct access to the platform's keyboard.
#pragma once

#include <cstdint>

// The double-click setting of device_mouse_dbclick_enable; on at first. Nothing else reads it.
extern uint8_t g_MouseDoubleClickEnabled;

void Function_Interaction_Init();
