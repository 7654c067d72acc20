// The platform half of keyboard and mouse input: the cursor's screen position, over SDL2.
#include <SDL.h>

#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"

void IO_GetCursorScreenPosition(int32_t* x, int32_t* y) {
  int cx = 0, cy = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    RunOutsideCall outside;  // a round trip to the X server
    SDL_GetGlobalMouseState(&cx, &cy);
  }
  *x = cx;
  *y = cy;
}
