// The interaction family of built-ins: messages, questions, text input, the login, the file dialogs, the
// highscore table and the splash settings (Function_InteractionDialog), then the keyboard, mouse and
// joystick tests, the key map, clearing and waiting for input, and direct access to the platform's keyboard.
#pragma once

#include <cstdint>
#include <string>

// The double-click setting of device_mouse_dbclick_enable; on at first. Nothing else reads it.
extern uint8_t g_MouseDoubleClickEnabled;

// Sets the window caption to the family's own text, then registers the 102 built-ins in their order.
void Function_Interaction_Init();
// The family's first 65 built-ins, registered by Function_Interaction_Init.
void Function_InteractionDialog_Register();

// What the dialogs of other families share with this one: a connected debugger is answered by its service
// thread while a modal dialog holds the main loop, and '#' breaks a shown line ("\#" is a plain '#').
class Interaction_ModalGuard {
 public:
  Interaction_ModalGuard();
  ~Interaction_ModalGuard();
  Interaction_ModalGuard(const Interaction_ModalGuard&) = delete;
  Interaction_ModalGuard& operator=(const Interaction_ModalGuard&) = delete;

 private:
  bool m_serving;
};
std::string Interaction_HashText(const char* text);
