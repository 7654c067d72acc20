// The dialog toolkit's windows and events: a dialog's own top-most window, the player's keys and clicks
// turned into focus moves, edits, scrolls and commands, and the loop that waits for a modal dialog's answer.
#pragma once

#include <cstdint>

#include "Files/Debug/Linux/InputQueryM.h"
#include "Files/Debug/Linux/InputQuery_Controls.h"

// Makes the dialog's window; false when it cannot be seen (no display) or could not be made.
bool DialogWindow_Open(DialogWindow* dialog);
// The window goes; a dialog closed without a command keeps the result it started with (0: no choice).
void DialogWindow_Close(DialogWindow* dialog);
// Draws the dialog and tells the draw hook.
void DialogWindow_Draw(DialogWindow* dialog);
// Draws the dialog just opened and tells the open hook.
void DialogWindow_Show(DialogWindow* dialog);
// The window an event is for; 0 for events of no window.
uint32_t DialogWindow_IdOf(const SDL_Event& e);
// Whether the window is, or was, one of a dialog's.
bool DialogWindow_IsDialogs(uint32_t windowId);
// One of the dialog window's events: keys, typing, clicks, the wheel, the close box.
void DialogWindow_HandleEvent(DialogWindow* dialog, const SDL_Event& e);
// Waits for the player's answer to a modal dialog, keeping the game's window and an open asynchronous
// dialog answering meanwhile. The run ending (the game's window closed, or a shut-down signal) closes the
// dialog without an answer.
void DialogWindow_RunModal(DialogWindow* dialog);
// Whether a modal dialog is waiting.
bool DialogWindow_ModalOpen();
DialogView DialogWindow_Describe(const DialogWindow& dialog);
