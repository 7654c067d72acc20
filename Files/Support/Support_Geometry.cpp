// Plane geometry in single precision. The steps that round to float are written as casts so that a
// compiler keeping wider intermediates still gives the stored results games were made against.
#include "Files/Support/Support_Geometry.h"

#include <cmath>

#include "Files/Support/Support_Numeric.h"

namespace {

// The snap of the vector components: the float nearest 0.0001.
constexpr float kLengthDirSnap = 1e-04f;

float Snapped(float c) {
  // Truncation goes toward zero, so only an excess is removed: 3.00005 becomes 3, while 2.99995
  // truncates to 2 and stays as it is.
  float whole = std::trunc(c);
  // + 0.0f: a tiny negative component snaps to 0, not to -0.
  return std::fabs(c - whole) < kLengthDirSnap ? whole + 0.0f : c;
}

float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kPiSingle / 180.0); }

// Each corner owns one bit, so 15 (1 + 2 + 4 + 8) means all four are inside; 5, two opposite
// corners, gives 2.
int32_t CornerResult(uint32_t bits) { return bits == 15 ? 1 : bits != 0 ? 2 : 0; }

}  // namespace

bool Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
  return px >= x1 && px <= x2 && py >= y1 && py <= y2;
}

void Geometry_TriangleInit(GeometryTriangle* t, float x1, float y1, float x2, float y2, float x3, float y3) {
  t->x1 = x1;
  t->y1 = y1;
  t->ax = x2 - x1;
  t->ay = y2 - y1;
  t->bx = x3 - x1;
  t->by = y3 - y1;
  t->aa = t->ax * t->ax + t->ay * t->ay;
  t->bb = t->bx * t->bx + t->by * t->by;
  t->ab = t->ax * t->bx + t->ay * t->by;
  // For a triangle without area the divisor can be 0. k is then infinite, u and v come out
  // infinite or NaN, and Geometry_TriangleContains rejects every point.
  t->k = 1.0f / (t->aa * t->bb - t->ab * t->ab);
}

bool Geometry_TriangleContains(const GeometryTriangle* t, float px, float py) {
  float wx = px - t->x1;
  float wy = py - t->y1;
  float wa = wx * t->ax + wy * t->ay;
  float wb = wx * t->bx + wy * t->by;
  // u is the point's share of the vector to the third vertex, v its share of the vector to the
  // second. For (0,0), (4,0), (0,4) and the point (1,1), k is 1/256 and both are 16 * 4 / 256 =
  // 0.25, so it is inside; (2,2) gives 0.5 + 0.5 and is not.
  float u = (t->aa * wb - t->ab * wa) * t->k;
  float v = (t->bb * wa - t->ab * wb) * t->k;
  return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

bool Geometry_PointInCircle(float px, float py, float cx, float cy, float r) {
  float dx = px - cx;
  float dy = py - cy;
  // A point exactly on the rim counts as inside. Comparing with the distance itself, not its
  // square, means a negative radius contains nothing.
  return r >= std::sqrt(dx * dx + dy * dy);
}

int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2) {
  uint32_t bits = 0;
  // Only corners are looked at, so a source that surrounds the other rectangle on every side gives
  // 0.
  if (Geometry_PointInRectangle(sx1, sy1, dx1, dy1, dx2, dy2)) bits |= 1;
  if (Geometry_PointInRectangle(sx2, sy1, dx1, dy1, dx2, dy2)) bits |= 2;
  if (Geometry_PointInRectangle(sx2, sy2, dx1, dy1, dx2, dy2)) bits |= 4;
  if (Geometry_PointInRectangle(sx1, sy2, dx1, dy1, dx2, dy2)) bits |= 8;
  return CornerResult(bits);
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, const GeometryTriangle* t) {
  uint32_t bits = 0;
  if (Geometry_TriangleContains(t, sx1, sy1)) bits |= 1;
  if (Geometry_TriangleContains(t, sx2, sy1)) bits |= 2;
  if (Geometry_TriangleContains(t, sx2, sy2)) bits |= 4;
  if (Geometry_TriangleContains(t, sx1, sy2)) bits |= 8;
  return CornerResult(bits);
}

int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
  float r2 = r * r;
  // Clamping the centre to the rectangle gives its nearest point. For (0,0)-(10,10) and a circle
  // at (12,5) of radius 3, nearX is -2 and nearY 0; 4 is within 9, so they overlap. The far
  // corners then make the result 2.
  float nearX = std::fmin(std::fmax(sx1, cx), sx2) - cx;
  float nearY = std::fmin(std::fmax(sy1, cy), sy2) - cy;
  if (nearX * nearX + nearY * nearY > r2) return 0;
  const float corners[4][2] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
  for (const auto& corner : corners) {
    float dx = corner[0] - cx;
    float dy = corner[1] - cy;
    if (dx * dx + dy * dy > r2) return 2;
  }
  return 1;
}

float Geometry_PointDistance(float x1, float y1, float x2, float y2) {
  double dx = x2 - x1;
  double dy = y2 - y1;
  // The differences are taken in float and only then widened. The sum is rounded to float before
  // the root, so dropping the inner cast can change the last digit.
  return static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dx * dx + dy * dy))));
}

float Geometry_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  double dx = x2 - x1;
  double dy = y2 - y1;
  double dz = z2 - z1;
  return static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dx * dx + dy * dy + dz * dz))));
}

float Geometry_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1;
  float dy = y2 - y1;
  // Vertical directions are answered exactly, without the rounding of atan2, and two equal points
  // also end here with 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  // y grows downwards, so the screen angle is the negated mathematical one.
  float d = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / kPiSingle);
  // Down and right, dx = 1 and dy = 1, gives d = 45 and returns 315; up and right gives -45 and
  // returns 45.
  return d <= 0.0f ? -d : 360.0f - d;
}

float Geometry_LengthDirX(float len, float dir) {
  float c = static_cast<float>(std::cos(static_cast<double>(Radians(dir))));
  // At direction 90 the rounded angle leaves a cosine that is tiny but not 0; the snap turns the
  // resulting sliver into 0.
  return Snapped(c * len);
}

float Geometry_LengthDirY(float len, float dir) {
  float s = static_cast<float>(std::sin(static_cast<double>(Radians(dir))));
  // Negated because y grows downwards: direction 90 gives -len, which is up the screen.
  return Snapped(-(s * len));
}

double Geometry_DotProductNormalised(float x1, float y1, float x2, float y2) {
  // The lengths and their product are rounded to float while the dot product stays double, so
  // parallel vectors may give a result slightly off 1.
  float length2 = static_cast<float>(std::sqrt(static_cast<double>(x2 * x2 + y2 * y2)));
  float length1 = static_cast<float>(std::sqrt(static_cast<double>(x1 * x1 + y1 * y1)));
  double dot = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2;
  return dot / static_cast<double>(length2 * length1);
}

double Geometry_DotProductNormalised3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  float length2 = static_cast<float>(std::sqrt(static_cast<double>(x2 * x2 + y2 * y2 + z2 * z2)));
  float length1 = static_cast<float>(std::sqrt(static_cast<double>(x1 * x1 + y1 * y1 + z1 * z1)));
  double dot = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2 + static_cast<double>(z1) * z2;
  return dot / static_cast<double>(length2 * length1);
}

float Geometry_AngleDifference(float a, float b) {
  // The inner remainder lies between -360 and 360, so adding 540 makes it positive before the
  // second one. For a = 350 and b = 10: 340, 880, 160, then -20.
  return std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
}
