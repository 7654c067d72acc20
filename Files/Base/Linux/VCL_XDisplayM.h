// Keeps the runner going when its X server goes away, where Xlib would end the process at once.
#pragma once

#include <SDL.h>

#include <type_traits>

typedef struct _XDisplay Display;

// Xlib leaves the process running when this connection breaks (the server went away: a log-out ends it before
// any signal comes) and ignores the display from then on: its calls do nothing and answer with nothing, and
// VCL_DisplayLost says yes. Given each connection the runner keeps open, once it is open (SDL's; the runner's
// own are opened through VCL_OpenDisplay); without it, Xlib ends the process with status 1 when the connection
// breaks.
void VCL_KeepRunningWithoutDisplay(Display* display);
// Opens such a connection (the display named, or DISPLAY's with null) and gives it the same. Opening talks to
// the server, before the connection could be given that: the open is given up once the display is found lost
// in it, as a call of VCL_CallWhileDisplayLives is. Null when the display cannot be opened or is lost.
Display* VCL_OpenDisplay(const char* name);
// The same for the connection an SDL window is shown through, when it is an X one. The first call (or the
// first VCL_CallSettingUpDisplay) also keeps X protocol errors that come once the display is lost from ending
// the process (the GL library reports a swap of a window it can no longer find as one); other errors go on to
// the handler that was there before (SDL's, or Xlib's own, which ends the process).
void VCL_KeepRunningWithoutWindowDisplay(SDL_Window* window);
// Watches the game's window (null: none any more), given once it is made and the above was called for it. When
// another program destroys it (xdotool's windowclose, a client that goes round the window manager), each request
// still made for it fails with an X error that would go on to Xlib's own handler, which ends the process: an
// error that says this window is not there (BadWindow, BadDrawable) marks it gone instead, and VCL_GameWindowGone
// says yes until another window is watched. Such errors for a window found gone are dropped from then on.
void VCL_KeepRunningWithoutGameWindow(SDL_Window* window);
bool VCL_GameWindowGone();

// Runs call, a call into SDL's window system, unless the display is lost. SDL waits for the server to confirm
// some changes (showing a window, hiding it, which destroying does first, its borders), and once the display
// is lost such a wait never ends: when the display is found lost during the call (in a wait or before it), the
// call is abandoned there and this returns. True when the call ran to its end with the display still there.
//
// An abandoned call leaves what it was doing half-done, which only the lost display's records may be: call
// must hold nothing that needs undoing (no object with a destructor, no lock) while it is in SDL. Never for
// the GL library's calls (a swap, a context made current), whose own locks would stay taken; those do not wait
// for a lost display.
bool VCL_CallWhileDisplayLives(void (*call)(void*), void* context);
template <typename Call>
bool VCL_WhileDisplayLives(Call&& call) {
  return VCL_CallWhileDisplayLives([](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); },
                                   &call);
}

// Runs call, a call into SDL that sets the window system up (video's start, the GL library's loading, the
// creation of the main window, of its GL context), as VCL_CallWhileDisplayLives does, from before SDL opens its
// connection to the server. The GL library's own requests go past Xlib, and it reads the empty answer of a
// server that went away as a null pointer: a crash in the call once the server is gone (a connection of the
// runner's own to it, opened when SDL's video starts on X, broke too) abandons the call as well; any other
// crash goes on as it would. True when the call ran to its end with the display still there.
//
// An abandoned call leaves SDL's video and the GL library half set up, perhaps with their locks taken: nothing
// may call into them again. So a display found lost (in the call or before it) ends the process, through the
// hook installed with VCL_SetDisplayLostInSetUpHook (no game could show in any case); without one, this
// returns false.
bool VCL_CallSettingUpDisplay(void (*call)(void*), void* context);
// What each call VCL_CallSettingUpDisplay makes runs inside: installed by the run, which marks the main thread
// as held in the window system's calls meanwhile, as it marks the frame's present. A server that stopped
// answering holds a set-up call as it holds a present, and the shut-down may then end the process in time.
// Without one, the call runs as it is.
void VCL_SetSettingUpDisplayHook(void (*around)(void (*call)(void*), void* context));
template <typename Call>
bool VCL_SettingUpDisplay(Call&& call) {
  return VCL_CallSettingUpDisplay([](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); },
                                  &call);
}
