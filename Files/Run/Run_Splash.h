// The splash screens of the older games: the settings the splash built-ins keep for them, and the workers
// that show a video, an image or a text file. Nothing is shown on this platform and the workers succeed.
#pragma once

#include <cstdint>

struct SplashSettings {
  char* caption = nullptr;  // tracked block, or null for none
  bool fullscreen = false;
  int32_t width = 640, height = 480;
  bool adapt = true;
  bool border = true;
  bool top = true;
  int32_t colour = 0;
  bool main = true;  // shown in the main window
  double scale = -1;
  bool cursor = true;
  bool interrupt = true;
  bool stopKey = true;
  bool stopMouse = true;
};
extern SplashSettings g_Splash;

// Per-run: the settings at their defaults; end of a run: the caption freed.
void Splash_Reset();
void Splash_Free();

// True when shown (always, here).
bool Splash_ShowVideo(const char* file, bool loop);
bool Splash_ShowImage(const char* file, int32_t delay);
bool Splash_ShowText(const char* file, int32_t delay);
