// Stands in for the Win32 keyboard calls of the interaction built-ins (lock state, synthetic key events,
// the asynchronous key state) over SDL2: synthetic keys go into the runner's own event queue, so they reach
// the game as keys pressed in its window would.
#include "Files/Function/Linux/Function_InteractionM.h"

#include <SDL.h>

#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Window.h"

bool Function_InteractionM_GetNumLock() {
  if ((SDL_GetModState() & KMOD_NUM) == 0) return false;
  return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_NUMLOCKCLEAR] == 0;
}

void Function_InteractionM_SetNumLock(bool on) {
  if (Function_InteractionM_GetNumLock() == on) return;
  SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
  Window_InjectKey(kKeyNumLock, true);
  Window_InjectKey(kKeyNumLock, false);
}

void Function_InteractionM_KeyPress(int32_t key) { Window_InjectKey(key, true); }
void Function_InteractionM_KeyRelease(int32_t key) { Window_InjectKey(key, false); }
bool Function_InteractionM_KeyIsDown(int32_t key) { return Window_KeyIsDown(key); }
