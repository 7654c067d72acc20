// Plane geometry on single-precision coordinates: points in rectangles, triangles and circles, rectangles
// against them, distances, directions, vector components, dot products and angle differences. Directions
// are degrees counter-clockwise from +x with y pointing down the screen (90 is up).
#pragma once

#include <cstdint>

// Inclusive on every side, with the corners as given: x1 > x2 or y1 > y2 contains nothing.
bool Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);

// A triangle's vectors from its first vertex, computed once for several point tests.
struct GeometryTriangle {
  float x1, y1;  // the first vertex
  float ax, ay;  // to the second vertex
  float bx, by;  // to the third vertex
  float aa, bb, ab;
  float k;       // 1 / (aa * bb - ab * ab)
};
void Geometry_TriangleInit(GeometryTriangle* t, float x1, float y1, float x2, float y2, float x3, float y3);
// Barycentric test u >= 0, v >= 0, u + v < 1: the first vertex is inside, the edge opposite it is not.
bool Geometry_TriangleContains(const GeometryTriangle* t, float px, float py);

bool Geometry_PointInCircle(float px, float py, float cx, float cy, float r);

// 1 when all four corners of the source rectangle lie in the other shape, 2 when some do, 0 when none does.
// The corners are tested in the order (sx1, sy1), (sx2, sy1), (sx2, sy2), (sx1, sy2).
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2);
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, const GeometryTriangle* t);
// 0 when the rectangle (sx1 <= sx2, sy1 <= sy2) and the circle do not overlap, 1 when every corner lies in
// the circle, else 2.
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);

float Geometry_PointDistance(float x1, float y1, float x2, float y2);
float Geometry_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
// In [0, 360); 0 for two equal points.
float Geometry_PointDirection(float x1, float y1, float x2, float y2);
// The components of a vector of length len in direction dir; a result just past a whole number, away from
// zero by less than 0.0001, snaps to it.
float Geometry_LengthDirX(float len, float dir);
float Geometry_LengthDirY(float len, float dir);
// The dot product over the product of the lengths; a zero-length vector gives infinity or NaN.
double Geometry_DotProductNormalised(float x1, float y1, float x2, float y2);
double Geometry_DotProductNormalised3D(float x1, float y1, float z1, float x2, float y2, float z2);
// a - b wrapped into [-180, 180).
float Geometry_AngleDifference(float a, float b);
