// Cameras, the world transform and its stack.
#include "Files/Graphics/Graphics_3D.h"

#include <cmath>

#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Support/Support_Math.h"

namespace {

// The single-precision pi / 180 of the perspective and rotation builders.
constexpr float kDegreesToRadians = 0.017453292f;

// Slots 0 to g_WorldStackTop hold saved world matrices, oldest first; whatever lies above the top
// is stale and is overwritten by a later push.
Matrix g_WorldStack[kWorldStackSlots];
// Index of the newest saved matrix, not a count: -1 means empty and 50 means full.
int32_t g_WorldStackTop = -1;

void SetView(const Vector3& eye, const Vector3& target, const Vector3& up) {
  Matrix view;
  Matrix_BuildLookAt(&view, &eye, &target, &up);
  GR_D3D_SetMatrix(kMatrixView, view);
}

void SetWorld(const Matrix& m) { GR_D3D_SetMatrix(kMatrixWorld, m); }

// world := world x m: the new transform applies after those already in the world matrix.
void AddToWorld(const Matrix& m) {
  // Points are row vectors, so the right-hand factor acts last. After a translation by (10, 0, 0),
  // adding a scaling by 2 takes x = 1 to (1 + 10) * 2 = 22; the reverse order would give 12.
  Matrix world, product;
  GR_D3D_GetMatrix(kMatrixWorld, &world);
  Matrix_Multiply(&product, &world, &m);
  SetWorld(product);
}

// The identity with three entries set: a translation (12, 13, 14) or a scaling (0, 5, 10).
Matrix IdentityWith(int a, int b, int c, float x, float y, float z) {
  // The 16 entries lie row by row: 12 to 14 are the first three of the last row, and 0, 5 and 10
  // are on the diagonal. Entry 15 stays 1 in both uses.
  Matrix m;
  Matrix_Identity(&m);
  m.m[a] = x;
  m.m[b] = y;
  m.m[c] = z;
  return m;
}
Matrix Translation(float x, float y, float z) { return IdentityWith(12, 13, 14, x, y, z); }
Matrix Scaling(float x, float y, float z) { return IdentityWith(0, 5, 10, x, y, z); }

// The angle reaches the builder unconverted, in the degrees that callers pass.
Matrix Rotation(void (*build)(Matrix*, float), float angle) {
  Matrix m;
  build(&m, angle);
  return m;
}
Matrix RotationX(float angle) { return Rotation(Matrix_BuildRotationX, angle); }
Matrix RotationY(float angle) { return Rotation(Matrix_BuildRotationY, angle); }
Matrix RotationZ(float angle) { return Rotation(Matrix_BuildRotationZ, angle); }
// By the negated angle, so that the axis (0, 0, 1) turns as the Z rotation does.
Matrix RotationAxis(float x, float y, float z, float angle) {
  Matrix m;
  Vector3 axis = {x, y, z};
  Matrix_BuildRotationAxis(&m, &axis, -angle);
  return m;
}

// The camera over a rectangle: centred on it, at the given distance in front, its up turned by the angle.
void RectangleView(float x, float y, float w, float h, float angleRadians, float distance) {
  // Eye and target share this centre, so the camera looks straight along +z. An angle of 0 gives
  // the up vector (0, 1, 0), and a quarter turn gives (1, 0, 0).
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  SetView({cx, cy, -distance}, {cx, cy, 0.0f}, {std::sin(angleRadians), std::cos(angleRadians), 0.0f});
}

}  // namespace

void GR_3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                         float zUp) {
  // Projection, depth range and culling flag stay as the last full camera left them.
  SetView({xFrom, yFrom, zFrom}, {xTo, yTo, zTo}, {xUp, yUp, zUp});
}

void GR_3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                            float yUp, float zUp, float angle, float aspect, float zNear, float zFar) {
  SetView({xFrom, yFrom, zFrom}, {xTo, yTo, zTo}, {xUp, yUp, zUp});
  g_ProjectionZNear = zNear;
  g_ProjectionZFar = zFar;
  Matrix projection;
  Matrix_BuildPerspectiveFov(&projection, angle * kDegreesToRadians, aspect, zNear, zFar);
  // Each projection setter updates this flag before handing over the matrix; keep that order, so
  // that code run by the matrix call already sees the new mode.
  g_ProjectionIsOrtho = 0;
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  g_NoViewCulling = 0;
}

void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  // An eye 16000 in front puts z = 0 midway through the depth range: world z from -15999 to 16000
  // is visible.
  RectangleView(x, y, w, h, -angle * 3.1415927f / 180.0f, 16000.0f);
  g_ProjectionZNear = 1.0f;
  g_ProjectionZFar = 32000.0f;
  Matrix projection;
  Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);  // y grows downwards, as in 2D drawing
  g_ProjectionIsOrtho = 1;
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  g_NoViewCulling = 1;
}

void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  // With the eye w in front, the w x h rectangle at z = 0 fills the view.
  RectangleView(x, y, w, h, -angle * kDegreesToRadians, w);
  // Depth counts from the eye at z = -w, so with w = 640 the visible world z runs from -639 to
  // 31360.
  g_ProjectionZNear = 1.0f;
  g_ProjectionZFar = 32000.0f;
  Matrix projection;
  // The view is 1 by h / w at depth 1 and grows with depth: for 640 x 480 it is 1 x 0.75 there and
  // 640 x 480 at depth 640, where z = 0 lies. The height keeps its sign, unlike in the
  // orthographic camera. w must not be zero, being both divisor and eye distance.
  Matrix_BuildPerspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  g_ProjectionIsOrtho = 0;
  GR_D3D_SetMatrix(kMatrixProjection, projection);
  g_NoViewCulling = 0;
}

void GR_3D_TransformSetIdentity() {
  Matrix m;
  Matrix_Identity(&m);
  SetWorld(m);
}
void GR_3D_TransformSetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_TransformSetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_TransformSetRotationX(float angle) { SetWorld(RotationX(angle)); }
void GR_3D_TransformSetRotationY(float angle) { SetWorld(RotationY(angle)); }
void GR_3D_TransformSetRotationZ(float angle) { SetWorld(RotationZ(angle)); }
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(RotationAxis(x, y, z, angle)); }
void GR_3D_TransformAddTranslation(float x, float y, float z) { AddToWorld(Translation(x, y, z)); }
void GR_3D_TransformAddScaling(float x, float y, float z) { AddToWorld(Scaling(x, y, z)); }
void GR_3D_TransformAddRotationX(float angle) { AddToWorld(RotationX(angle)); }
void GR_3D_TransformAddRotationY(float angle) { AddToWorld(RotationY(angle)); }
void GR_3D_TransformAddRotationZ(float angle) { AddToWorld(RotationZ(angle)); }
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle) {
  AddToWorld(RotationAxis(x, y, z, angle));
}

// Only the index is reset; the current world matrix is untouched.
void GR_3D_StackClear() { g_WorldStackTop = -1; }

bool GR_3D_StackEmpty() { return g_WorldStackTop < 0; }

bool GR_3D_StackPush() {
  // The last usable index is 50, so a 52nd push without a pop is refused before anything changes.
  if (g_WorldStackTop >= kWorldStackSlots - 1) return false;
  ++g_WorldStackTop;
  GR_D3D_GetMatrix(kMatrixWorld, &g_WorldStack[g_WorldStackTop]);
  return true;
}

bool GR_3D_StackPop() {
  if (g_WorldStackTop < 0) return false;
  // Restored before the index drops, while the top still names the saved matrix.
  SetWorld(g_WorldStack[g_WorldStackTop]);
  --g_WorldStackTop;
  return true;
}

// Restores the saved matrix but keeps it, so one push can serve several restores.
bool GR_3D_StackTop() {
  if (g_WorldStackTop < 0) return false;
  SetWorld(g_WorldStack[g_WorldStackTop]);
  return true;
}

// Drops the saved matrix and leaves the current world as it is, undoing a push without undoing the
// transforms made since.
bool GR_3D_StackDiscard() {
  if (g_WorldStackTop < 0) return false;
  --g_WorldStackTop;
  return true;
}

void GR_3D_TransformVertex(float* x, float* y, float* z) {
  Matrix w;
  GR_D3D_GetMatrix(kMatrixWorld, &w);
  const float* m = w.m;
  // Copied first because the results overwrite the inputs: *y and *z still need the original x.
  float px = *x, py = *y, pz = *z;
  *x = px * m[0] + py * m[4] + pz * m[8] + m[12];
  *y = px * m[1] + py * m[5] + pz * m[9] + m[13];
  *z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}
