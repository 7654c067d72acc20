// Matrix builders and products for the world, view and projection transforms.
#include "Files/Support/Support_Math.h"

#include <cmath>
#include <cstring>

namespace {
// pi / 180 as the single-precision constant the stored transforms were made with.
constexpr float kDegreesToRadians = 0.017453292f;

void Clear(Matrix* out) { std::memset(out->m, 0, sizeof out->m); }
}  // namespace

void Matrix_Identity(Matrix* out) {
  Clear(out);
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a->m[4 * i + k] * b->m[4 * k + j];
      out->m[4 * i + j] = sum;
    }
  }
}

void Matrix_BuildRotationX(Matrix* out, float degrees) {
  float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
  Matrix_Identity(out);
  out->m[5] = c;
  out->m[6] = -s;
  out->m[9] = s;
  out->m[10] = c;
}

void Matrix_BuildRotationY(Matrix* out, float degrees) {
  float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
  Matrix_Identity(out);
  out->m[0] = c;
  out->m[2] = s;
  out->m[8] = -s;
  out->m[10] = c;
}

void Matrix_BuildRotationZ(Matrix* out, float degrees) {
  float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
  Matrix_Identity(out);
  out->m[0] = c;
  out->m[1] = -s;
  out->m[4] = s;
  out->m[5] = c;
}

// For the axis (0, 0, 1) this turns the other way from Matrix_BuildRotationZ (its m01 is +s); games rely
// on both. A zero axis stays as it is and turns nothing.
void Matrix_BuildRotationAxis(Matrix* out, Vector3* axis, float degrees) {
  if (axis->x == 0.0f && axis->y == 0.0f && axis->z == 0.0f) {
    Matrix_Identity(out);
    return;
  }
  *axis = Vector3_Normalise(*axis);
  float x = axis->x, y = axis->y, z = axis->z;
  float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians), t = 1.0f - c;
  Clear(out);
  out->m[0] = c + t * x * x;
  out->m[1] = t * x * y + s * z;
  out->m[2] = t * x * z - s * y;
  out->m[4] = t * x * y - s * z;
  out->m[5] = c + t * y * y;
  out->m[6] = t * y * z + s * x;
  out->m[8] = t * x * z + s * y;
  out->m[9] = t * y * z - s * x;
  out->m[10] = c + t * z * z;
  out->m[15] = 1.0f;
}

void Matrix_BuildLookAt(Matrix* out, const Vector3* eye, const Vector3* target, const Vector3* up) {
  Vector3 z = Vector3_Normalise({target->x - eye->x, target->y - eye->y, target->z - eye->z});
  Vector3 x = Vector3_Normalise(Vector3_Cross(Vector3_Normalise(*up), z));
  Vector3 y = Vector3_Normalise(Vector3_Cross(z, x));
  // The camera's axes become the columns of the upper 3x3; the fourth row moves the eye to the origin.
  Clear(out);
  out->m[0] = x.x;
  out->m[1] = y.x;
  out->m[2] = z.x;
  out->m[4] = x.y;
  out->m[5] = y.y;
  out->m[6] = z.y;
  out->m[8] = x.z;
  out->m[9] = y.z;
  out->m[10] = z.z;
  out->m[12] = -Vector3_Dot(x, *eye);
  out->m[13] = -Vector3_Dot(y, *eye);
  out->m[14] = -Vector3_Dot(z, *eye);
  out->m[15] = 1.0f;
}

void Matrix_BuildPerspective(Matrix* out, float width, float height, float zNear, float zFar) {
  Clear(out);
  out->m[0] = 2.0f * zNear / width;
  out->m[5] = 2.0f * zNear / height;
  out->m[10] = zFar / (zFar - zNear);
  out->m[11] = 1.0f;
  out->m[14] = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float zNear, float zFar) {
  float a = 1.0f / std::tan(fovRadians / 2.0f);
  Clear(out);
  out->m[0] = a / aspect;
  out->m[5] = a;
  out->m[10] = zFar / (zFar - zNear);
  out->m[11] = 1.0f;
  out->m[14] = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildOrtho(Matrix* out, float width, float height, float zNear, float zFar) {
  Clear(out);
  out->m[0] = 2.0f / width;
  out->m[5] = 2.0f / height;
  out->m[10] = 1.0f / (zFar - zNear);
  out->m[14] = zNear / (zNear - zFar);
  out->m[15] = 1.0f;
}

// A zero vector gives non-finite components, as callers expect of a degenerate input.
Vector3 Vector3_Normalise(Vector3 v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

Vector3 Vector3_Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3_Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
