// The splash settings and workers.
#include "Files/Run/Run_Splash.h"

#include "Platform/MemoryManager.h"

// Holds one set of splash settings that owns its caption; Splash_Reset frees the caption before
// assigning defaults, which would otherwise lose the pointer.
SplashSettings g_Splash;

void Splash_Reset() {
  Splash_Free();
  g_Splash = SplashSettings{};
}

void Splash_Free() {
  MemoryManager_Free(g_Splash.caption);
  g_Splash.caption = nullptr;
}

bool Splash_ShowVideo(const char*, bool) { return true; }
bool Splash_ShowImage(const char*, int32_t) { return true; }
bool Splash_ShowText(const char*, int32_t) { return true; }
