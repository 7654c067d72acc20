// Keeps the runner going when its X server goes away, where Xlib would end the process at once.
#pragma once

#include <SDL.h>

typedef struct _XDisplay Display;

// Xlib leaves the process running when this connection breaks (the server went away: a log-out ends it before
// any signal comes) and ignores the display from then on: its calls do nothing and answer with nothing, and
// VCL_DisplayLost says yes. Given each connection the runner keeps open (SDL's, the clipboard's, the display
// modes'), once it is open; without it, Xlib ends the process with status 1 when the connection breaks.
void VCL_KeepRunningWithoutDisplay(Display* display);
// The same for the connection an SDL window is shown through, when it is an X one.
void VCL_KeepRunningWithoutWindowDisplay(SDL_Window* window);
