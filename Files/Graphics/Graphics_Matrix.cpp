// Matrices, the 2D camera and the visible bounds.
#include "Files/Graphics/Graphics_Matrix.h"

#include <cmath>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Support/Support_Convert.h"

namespace {
// The single-precision value of pi / 180 that turns script degrees into radians.
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

// Indexed by the kMatrix constants. The last two entries are derived from the first three and are
// recomputed in GR_D3D_SetMatrix, so writing an entry directly would leave the products stale.
Matrix g_Matrices[5] = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
uint8_t g_HalfPixelOffset = 1;
ViewRect g_ViewRect = {0, 0, 0, 0, 0};
ViewBounds g_ViewBounds = {0, 0, 0, 0};

uint8_t g_3DMode = 0;
float g_DrawDepth = 0.0f;
uint8_t g_NoViewCulling = 0;
float g_ProjectionZNear = 1.0f, g_ProjectionZFar = 32000.0f;
uint8_t g_ProjectionIsOrtho = 1;

void GR_D3D_GetMatrix(int32_t index, Matrix* out) {
  // Any other index leaves *out untouched. The projection comes back with the half-pixel shift
  // already in it, not as it was passed in.
  if (index < 0 || index > 2) return;
  *out = g_Matrices[index];
}

void GR_D3D_SetMatrix(int32_t index, const Matrix& matrix) {
  // Only the view, projection and world matrices can be set; anything else is the world's.
  if (!Device_Exists()) return;
  if (index < 0 || index > 2) index = kMatrixWorld;
  // What is batched was meant for the old matrices, so it must be drawn before they change.
  GR_Batch_Flush();
  Matrix& stored = g_Matrices[index];
  stored = matrix;
  // Clip space is 2 wide, so 1 / width is half a pixel: with an orthographic projection 640 pixels
  // wide, x moves by -0.0015625. The viewport must have its size before the projection is set.
  if (index == kMatrixProjection && g_HalfPixelOffset) {
    stored.m[12] = static_cast<float>(stored.m[12] - 1.0 / g_Viewport.width);
    stored.m[13] = static_cast<float>(stored.m[13] + 1.0 / g_Viewport.height);
    g_PixelOffset[0] = 1.0f;
    g_PixelOffset[1] = 1.0f;
  }
  // The second product reads the first, so the order matters.
  Matrix_Multiply(&g_Matrices[kMatrixWorldView], &g_Matrices[kMatrixWorld], &g_Matrices[kMatrixView]);
  Matrix_Multiply(&g_Matrices[kMatrixWorldViewProjection], &g_Matrices[kMatrixWorldView],
                  &g_Matrices[kMatrixProjection]);
  int32_t kind = index == kMatrixView         ? kTransformView
                 : index == kMatrixProjection ? kTransformProjection
                                              : kTransformWorld;
  Device_SetTransform(kind, stored);
  if (index == kMatrixProjection) GR_3D_UpdateFogRange();
  GR_Shader_UploadMatrices();
}

void GR_SetViewProjection(float x, float y, float w, float h, float angle) {
  g_ViewRect = {x, y, w, h, angle};
  GR_SetViewBounds(x, y, w, h, angle);
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  // The camera turns about the centre of the rectangle: angle 0 gives up (0, 1, 0), angle 90 gives
  // (-1, 0, 0).
  float a = angle * -kDegreesToRadians;
  Vector3 up = {std::sin(a), std::cos(a), 0.0f};
  Matrix view, projection;
  if (g_3DMode && g_Perspective) {
    // The eye stands w away from the plane z = 0, and the projection is 1 by h / w at distance 1,
    // so that plane shows exactly w by h: 640 by 480 at distance 640.
    Vector3 eye = {cx, cy, -w}, target = {cx, cy, 0.0f};
    Matrix_BuildLookAt(&view, &eye, &target, &up);
    GR_D3D_SetMatrix(kMatrixView, view);
    // Set before the projection matrix, because setting that updates the fog range, which reads
    // these.
    g_ProjectionZNear = 1.0f;
    g_ProjectionZFar = 32000.0f;
    g_ProjectionIsOrtho = 0;
    Matrix_BuildPerspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
    GR_D3D_SetMatrix(kMatrixProjection, projection);
  } else {
    // From here the near and far distances take in z from -15999 to 16000.
    Vector3 eye = {cx, cy, -16000.0f}, target = {cx, cy, 0.0f};
    Matrix_BuildLookAt(&view, &eye, &target, &up);
    GR_D3D_SetMatrix(kMatrixView, view);
    g_ProjectionZNear = 1.0f;
    g_ProjectionZFar = 32000.0f;
    g_ProjectionIsOrtho = 1;
    // Outside 3D mode y grows downward on screen.
    Matrix_BuildOrtho(&projection, w, g_3DMode ? h : -h, 1.0f, 32000.0f);
    GR_D3D_SetMatrix(kMatrixProjection, projection);
  }
}

void GR_SetViewBounds(float x, float y, float w, float h, float angle) {
  if (std::fabs(angle) < 0.001f) {
    // Widens the bounds before truncation so that partly visible units count: x = 10.5 and w = 100
    // give 9 and 111.
    const double margin = 0.999f;
    g_ViewBounds.x1 = Real_TruncInt32(x - margin);
    g_ViewBounds.y1 = Real_TruncInt32(y - margin);
    g_ViewBounds.x2 = Real_TruncInt32(static_cast<double>(x) + w + margin);
    g_ViewBounds.y2 = Real_TruncInt32(static_cast<double>(y) + h + margin);
    return;
  }
  float r = angle * kDegreesToRadians;
  float s = std::fabs(std::sin(r)), c = std::fabs(std::cos(r));
  // The upright box around the turned rectangle, sharing its centre: 640 by 480 at 90 degrees
  // becomes 480 by 640, so x1 is about x + 80 and y1 about y - 80.
  float W = c * w + s * h, H = s * w + c * h;
  g_ViewBounds.x1 = Real_TruncInt32(x + (w - W) / 2);
  g_ViewBounds.x2 = Real_TruncInt32(x + (w + W) / 2);
  g_ViewBounds.y1 = Real_TruncInt32(y + (h - H) / 2);
  g_ViewBounds.y2 = Real_TruncInt32(y + (h + H) / 2);
}

// A NaN depth becomes -16000 in 3D mode, as fmax returns its other operand.
void GR_3D_SetDepth(float z) { g_DrawDepth = g_3DMode != 0 ? std::fmin(std::fmax(z, -16000.0f), 16000.0f) : 0.0f; }
