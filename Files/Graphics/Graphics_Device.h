// The graphics device for the main window: start-up, adapters and their display modes, the Intel
// adaptation, reset after size, fullscreen, anti-aliasing or vsync changes, shut-down, and the display-mode
// services behind the display built-ins.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/GraphicsAPI_Device.h"

struct SDL_Window;

struct DisplayModeInfo {
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;
  uint8_t refreshRate;  // cut to 8 bits
  uint16_t modeNumber;
  int32_t adapter;
};

struct AdapterInfo {
  char description[512];
  char deviceName[512];
  char16_t deviceNameWide[512];
  int32_t ordinal;
  int32_t desktopX, desktopY, desktopWidth, desktopHeight, desktopBits, desktopFrequency;
  DisplayModeInfo* modes;  // tracked block
  int32_t modeCount;
};

extern AdapterInfo* g_Adapters;  // tracked block, g_AdapterCount entries
extern int32_t g_AdapterCount;

extern uint8_t g_UsePlainD3D9;
extern int32_t g_ResourcePool;
extern DevicePresentParams g_PresentParams;
extern DeviceCaps g_DeviceCaps;
extern int32_t g_BackBufferWidth, g_BackBufferHeight;
extern uint8_t g_Vsync;
extern int32_t g_AntialiasLevel;
extern int32_t g_SwapEffect;
extern int32_t g_AntialiasSupport;
extern int32_t g_MaxRenderTargets;
extern uint8_t g_KeepAspect;
extern uint8_t g_ManualClears, g_SmallBuffers;
// The one-pixel white texture made at start-up (vector sprites draw with it).
extern int32_t g_WhiteTextureSlot;
struct CDeviceTexture;
extern CDeviceTexture* g_WhiteTexture;
// Makes the white texture when there is none (the device's start-up does).
void GR_D3D_MakeWhiteTexture();

// Start options: the general settings' flags word.
constexpr uint32_t kStartFullscreen = 0x1, kStartVsync = 0x2, kStartSoftwareVertices = 0x4, kStartInterpolation = 0x8,
                   kStartKeepAspect = 0x10;

bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t options);
bool GR_D3D_CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t options);
void GR_D3D_EnumAdapters();
void GR_D3D_CheckIntelAdapter();
DisplayModeInfo GR_D3D_FindDisplayMode(int32_t width, int32_t height);
bool GR_D3D_Reset();
bool GR_D3D_ResetDevice();
void GR_D3D_SetAntialias(int32_t level);
void GR_D3D_SetVsync(bool on);
void GR_D3D_LeaveFullscreen();
bool GR_D3D_ShowWindowFirstTime();
bool GR_D3D_ShadersSupported();
void GR_D3D_InitState();
void GR_Shutdown();
void GR_D3D_Release();
int GR_D3D_ShowMessage(const char* text);
void GR_Display_Init();
bool GR_D3D_DeviceExists();

// Display services (the cores of the display built-ins).
int32_t GR_D3D_DisplayGetWidth();
int32_t GR_D3D_DisplayGetHeight();
int32_t GR_D3D_DisplayGetFrequency();
int32_t GR_D3D_DisplayGetColourDepth();
bool GR_D3D_DisplayTestAll(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool GR_D3D_DisplaySetAll(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool GR_D3D_DisplaySetSize(int32_t width, int32_t height);
bool GR_D3D_DisplaySetFrequency(int32_t frequency);
bool GR_D3D_DisplaySetColourDepth(int32_t bits);
int32_t GR_D3D_DisplayMouseGetX();
int32_t GR_D3D_DisplayMouseGetY();
void GR_D3D_DisplayMouseSet(int32_t x, int32_t y);
// Puts back the mode the desktop had before the run changed it (the runner's shut-down).
void GR_D3D_DisplayRestore();
// The runner's entry asks this first: true when the process was started as the guard that puts the desktop's
// mode back after the runner ends however it ends (it has then done its work, with *exitCode); otherwise
// false, and mode changes made from now on start that guard from this program.
bool GR_D3D_DisplayGuardEntry(int argc, char** argv, int* exitCode);
