// The display services over SDL: the primary screen's size and mode, mode tests, and the mouse in screen
// coordinates. The desktop's mode itself is never changed here: a request succeeds only when the current
// mode already is what was asked for.
#include <SDL.h>

#include "Files/Graphics/Graphics_Device.h"
#include "Files/Run/Run_Window.h"

namespace {

bool CurrentMode(SDL_DisplayMode* mode) {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, mode) == 0;
}

int32_t BitsOf(const SDL_DisplayMode& mode) {
  return SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
}

// Values of 0 or less are left out of the comparison.
bool Matches(const SDL_DisplayMode& mode, int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  return (width <= 0 || mode.w == width) && (height <= 0 || mode.h == height) &&
         (frequency <= 0 || mode.refresh_rate == frequency) && (bits <= 0 || BitsOf(mode) == bits);
}

}  // namespace

int32_t GR_D3D_DisplayGetWidth() {
  SDL_DisplayMode mode;
  return CurrentMode(&mode) ? mode.w : 0;
}

int32_t GR_D3D_DisplayGetHeight() {
  SDL_DisplayMode mode;
  return CurrentMode(&mode) ? mode.h : 0;
}

int32_t GR_D3D_DisplayGetFrequency() {
  SDL_DisplayMode mode;
  return CurrentMode(&mode) && mode.refresh_rate > 0 ? mode.refresh_rate : -1;
}

int32_t GR_D3D_DisplayGetColourDepth() {
  SDL_DisplayMode mode;
  return CurrentMode(&mode) ? BitsOf(mode) : -1;
}

bool GR_D3D_DisplayTestAll(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) == 0 && Matches(mode, width, height, frequency, bits)) return true;
  }
  SDL_DisplayMode current;
  return CurrentMode(&current) && Matches(current, width, height, frequency, bits);
}

bool GR_D3D_DisplaySetAll(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  SDL_DisplayMode current;
  return CurrentMode(&current) && Matches(current, width, height, frequency, bits);
}

bool GR_D3D_DisplaySetSize(int32_t width, int32_t height) { return GR_D3D_DisplaySetAll(width, height, 0, 0); }
bool GR_D3D_DisplaySetFrequency(int32_t frequency) { return GR_D3D_DisplaySetAll(0, 0, frequency, 0); }
bool GR_D3D_DisplaySetColourDepth(int32_t bits) { return GR_D3D_DisplaySetAll(0, 0, 0, bits); }

int32_t GR_D3D_DisplayMouseGetX() {
  int x = 0, y = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_GetGlobalMouseState(&x, &y);
  return x;
}

int32_t GR_D3D_DisplayMouseGetY() {
  int x = 0, y = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_GetGlobalMouseState(&x, &y);
  return y;
}

void GR_D3D_DisplayMouseSet(int32_t x, int32_t y) {
  if (!g_WindowHasFocus || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_WarpMouseGlobal(x, y);
}
