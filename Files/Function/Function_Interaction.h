// The interaction family of built-ins: messages, questions, text input, the login, the file dialogs, the
// highscore table and the splash settings (Function_InteractionDialog), then the keyboard, mouse and
// joystick tests, the key map, clearing and waiting for input, and direct access to the platform's keyboard.
#pragma once

#include <cstdint>

// The double-click setting of device_mouse_dbclick_enable; on at first. Nothing else reads it.
extern uint8_t g_MouseDoubleClickEnabled;

// Sets the window caption to the family's own text, then registers the 102 built-ins in their order.
void Function_Interaction_Init();
// The family's first 65 built-ins, registered by Function_Interaction_Init.
void Function_InteractionDialog_Register();
