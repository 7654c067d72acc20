// The debug overlay and the frame profile: named, coloured time spans opened and closed during a frame and
// shown as bars, the frame-rate line, the information panel opened by tapping a sequence of screen cells,
// the real frame rate scripts read, the statistics printed at shut-down, and the 2D set-up over the
// finished frame that the overlay and the virtual keys draw in.
#pragma once

#include <cstdint>

// Bits of the overlay flag word (g_RunOptions.overlayFlags).
constexpr int32_t kOverlayPanel = 0x01, kOverlayBars = 0x02, kOverlaySwitch = 0x08;

// One span: microseconds of the runner clock, colour 0xAABBGGRR, name (kept, never drawn).
struct ProfileBar {
  uint64_t start = 0, end = 0;
  uint32_t colour = 0;
  const char* name = nullptr;
};

constexpr int32_t kProfileBarLimit = 1024;
constexpr int32_t kProfileStackLimit = 20;
// The microseconds that fill the drawing width: 1/15 s.
constexpr float kFrameTimeScale = 66666.664f;

extern ProfileBar g_ProfileBars[kProfileBarLimit];
extern int32_t g_ProfileBarCount;
extern int32_t g_ProfileDepth;
extern uint64_t g_FrameStartTime;
extern uint8_t g_FrameProfileBegun;

// Frame-rate statistics over the frames after the first 101.
extern int32_t g_FpsMin, g_FpsMax, g_FpsAverage, g_FpsFrameCount;

extern int32_t g_OverlayLineHeight;
extern int32_t g_OverlayPointerX, g_OverlayPointerY;
extern int32_t g_GestureStep;

// A tap of a sequence: cell x in the low byte, cell y in the next, the tolerance in cells in the third.
constexpr uint32_t OverlayTap(uint32_t x, uint32_t y, uint32_t tolerance) { return x | y << 8 | tolerance << 16; }
extern const uint32_t kOverlayOpenSequence[7];
extern const uint32_t kOverlaySwitchSequence[8];

void GR_Overlay_Init();
// The device frame start: the profile begins and "Total" opens.
void GR_Profile_BeginFrame();
// Pushes beyond 1024 spans in a frame, or beyond 20 open at once, are ignored.
void GR_Profile_Push(uint32_t colour, const char* name);
void GR_Profile_Pop();
// The device frame end: every span still open closes, then the frame rate and statistics, then what the
// flags show.
void GR_Overlay_Draw();
void GR_Overlay_UpdateInput();
// One tap at the overlay pointer; true when it completes the sequence.
bool GR_Overlay_GestureStep(int32_t* step, const uint32_t* sequence, int32_t length);
void GR_Overlay_Begin2D();
void GR_Overlay_End2D();
void GR_Overlay_DrawTimingBars();
void GR_Overlay_DrawInfo();
// Overlay-font text at most maxChars characters long; the pen's travel.
int32_t GR_Overlay_DrawString(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                              int32_t maxChars);
int32_t GR_Overlay_Printf(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t GR_Overlay_PrintfShadow(int32_t x, int32_t y, uint32_t shadow, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t GR_Overlay_PrintCentredIn(int32_t y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void GR_Overlay_PrintFpsStats();
void GR_D3D_PrintFpsStats();
