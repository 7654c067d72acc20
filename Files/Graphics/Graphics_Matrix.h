// The device's view, projection and world matrices with their two products, the half-pixel shift of the
// projection, the 2D camera over a view rectangle and the integer bounds of what it shows.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Math.h"

constexpr int32_t kMatrixView = 0, kMatrixProjection = 1, kMatrixWorld = 2, kMatrixWorldView = 3,
                  kMatrixWorldViewProjection = 4;

extern Matrix g_Matrices[5];
extern uint8_t g_HalfPixelOffset;
struct ViewRect {
  float x, y, w, h, angle;
};
extern ViewRect g_ViewRect;
struct ViewBounds {
  int32_t x1, y1, x2, y2;
};
extern ViewBounds g_ViewBounds;

// 3D-mode state the camera and the fog range read; the 3D mode operations set it.
extern uint8_t g_3DMode;
extern float g_DrawDepth;  // z of every 2D vertex; 0 outside 3D mode
// While set, sprite drawing does not skip sprites outside the visible bounds.
extern uint8_t g_NoViewCulling;
extern float g_ProjectionZNear, g_ProjectionZFar;
extern uint8_t g_ProjectionIsOrtho;

void GR_D3D_GetMatrix(int32_t index, Matrix* out);
void GR_D3D_SetMatrix(int32_t index, const Matrix& matrix);
void GR_SetViewProjection(float x, float y, float w, float h, float angle);
void GR_SetViewBounds(float x, float y, float w, float h, float angle);
// The depth of what is drawn next: 0 outside 3D mode, else z clamped to -16000..16000.
void GR_3D_SetDepth(float z);
