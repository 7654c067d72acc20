// The room drawing's application surface (made, resized and made the target around the views, then put on
// the window letterboxed), the GUI layer's transform and projection, the view-to-port slots each frame and
// the drawing size a room asks for at its start.
#pragma once

#include <cstdint>

struct Matrix;

struct ApplicationSurfaceState {
  uint8_t enabled = 1;                      // draw the room into the application surface
  uint8_t drawEnabled = 1;                  // put it on the window at the end of the frame
  uint8_t inUse = 0;                        // it was enabled when this frame began
  int32_t width = 0, height = 0;            // what the room is drawn at
  int32_t keptWidth = -1, keptHeight = -1;  // the size it is made at when enabled again; -1 the window's
  uint8_t resizeRequested = 0;
  int32_t resizeWidth = 0, resizeHeight = 0;
};
extern ApplicationSurfaceState g_AppSurface;

struct GuiSettings {
  int32_t width = -1, height = -1;                         // -1: follow the display
  float xOffset = 2147483648.0f, yOffset = 2147483648.0f;  // 2147483648: not given
  float xScale = 1.0f, yScale = 1.0f;
  uint8_t maximise = 0;
};
extern GuiSettings g_GuiSettings;
constexpr float kGuiOffsetNotGiven = 2147483648.0f;
// Set while the GUI events run: a surface reset then restores the GUI projection.
extern uint8_t g_DrawingGui;

// A run's start and end: no application surface, its cached size -1, enabled and drawn, no resize asked for.
void Room_ResetApplicationSurface();
// A game file's load: the GUI size unset, GUI maximise off (offsets not given, scale 1, 1), port scale 1, 1,
// not drawing the GUI.
void Room_ResetGuiSettings();

// The frame's first step: the surface made, resized or freed as the settings ask; the in-use flag set.
void Room_PrepareApplicationSurface();
// Makes it the target while the views are drawn (when in use).
void Room_TargetApplicationSurface();
// Resets that target; false, after the message, when the game left its own surface targets set.
bool Room_ReleaseApplicationSurface();
// Puts it on the window (when in use and drawing is enabled), letterboxed by the keep-aspect flag.
void Room_PresentApplicationSurface();
// Whether that present will give every pixel of the back buffer the surface's own (nothing drawn before it
// shows).
bool Room_PresentReplacesBackBuffer();
// When that present would replace the back buffer as things stand, the room's drawing into the application
// surface goes straight into the back buffer, which holds the surface's pixels since the last present (the
// device gives the surface its pixels back when anything else touches it). For frames that draw nothing
// into the back buffer between the room and the present, nor over it after.
void Room_AliasApplicationSurface();
void Room_DrawSurfaceLetterboxed(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                                 bool resetStates);

// The clear and fill of the 8 view-to-port slots for the visible views and the port-area scale.
void Room_RegisterViewPorts();

void Room_GetGuiTransform(Matrix* matrix, Matrix* inverse, float* xScale, float* yScale, float* xOffset,
                          float* yOffset);
void Room_UpdateGuiBounds();
void Room_SetGuiProjection();
// The inverse GUI matrix (4x4, row order, row vectors), which maps window positions into GUI coordinates.
void Room_GetGuiInverseMatrix(float matrix[16]);
