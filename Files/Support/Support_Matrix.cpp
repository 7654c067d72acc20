// The matrix builders and product of the drawing layer (row vectors, left-handed).
#include "Files/Support/Support_Matrix.h"

#include <cmath>
#include <cstring>

namespace {

// Builds rotation, view and projection matrices, multiplies them and applies them to points. The
// builders overwrite the whole of their output, either from zero or from the identity, and then
// set the elements that differ, so its old contents don't matter. Rotations take degrees, while
// the field of view is in radians. The results chain through the product, and a projected point
// still has to be divided by its fourth component.
Vector3 Normalise(const Vector3& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Zero(Matrix4* out) { std::memset(out->m, 0, sizeof out->m); }

}  // namespace

void Matrix_Identity(Matrix4* out) {
  Zero(out);
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

// Each element is stored as soon as it is summed, while later sums still read a and b; that is why
// out can't be one of them.
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.At(i, k) * b.At(k, j);
      out->At(i, j) = sum;
    }
}

void Matrix_BuildRotationX(Matrix4* out, float degrees) {
  float a = degrees * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->At(1, 1) = c;
  out->At(1, 2) = -s;
  out->At(2, 1) = s;
  out->At(2, 2) = c;
}

void Matrix_BuildRotationY(Matrix4* out, float degrees) {
  float a = degrees * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->At(0, 0) = c;
  out->At(0, 2) = s;
  out->At(2, 0) = -s;
  out->At(2, 2) = c;
}

void Matrix_BuildRotationZ(Matrix4* out, float degrees) {
  float a = degrees * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out->At(0, 0) = c;
  out->At(0, 1) = -s;
  out->At(1, 0) = s;
  out->At(1, 1) = c;
}

// Turns the opposite way from the three single-axis builders: for the axis (1, 0, 0), element (1,
// 2) is +s here and -s in Matrix_BuildRotationX.
void Matrix_BuildRotationAxis(Matrix4* out, Vector3* axis, float degrees) {
  *axis = Normalise(*axis);
  float a = degrees * kDegreesToRadians, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  float x = axis->x, y = axis->y, z = axis->z;
  Zero(out);
  out->At(0, 0) = c + t * x * x;
  out->At(0, 1) = t * x * y + s * z;
  out->At(0, 2) = t * x * z - s * y;
  out->At(1, 0) = t * x * y - s * z;
  out->At(1, 1) = c + t * y * y;
  out->At(1, 2) = t * y * z + s * x;
  out->At(2, 0) = t * x * z + s * y;
  out->At(2, 1) = t * y * z - s * x;
  out->At(2, 2) = c + t * z * z;
  out->At(3, 3) = 1.0f;
}

void Matrix_BuildLookAt(Matrix4* out, const Vector3& eye, const Vector3& target, const Vector3& up) {
  Vector3 z = Normalise({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  // The order of the cross products sets the handedness: up (0, 1, 0) and z (0, 0, 1) give x = (1,
  // 0, 0). An up parallel to the view direction leaves no x axis.
  Vector3 x = Normalise(Cross(Normalise(up), z));
  Vector3 y = Normalise(Cross(z, x));
  Zero(out);
  out->At(0, 0) = x.x;
  out->At(0, 1) = y.x;
  out->At(0, 2) = z.x;
  out->At(1, 0) = x.y;
  out->At(1, 1) = y.y;
  out->At(1, 2) = z.y;
  out->At(2, 0) = x.z;
  out->At(2, 1) = y.z;
  out->At(2, 2) = z.z;
  out->At(3, 0) = -Dot(x, eye);
  out->At(3, 1) = -Dot(y, eye);
  out->At(3, 2) = -Dot(z, eye);
  out->At(3, 3) = 1.0f;
}

// Width and height are those of the view volume at znear. Depth runs from 0 to 1 after the
// division by w, which is the view z: with znear 1 and zfar 3, z = 3 gives (4.5 - 1.5) / 3 = 1.
void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar) {
  Zero(out);
  out->At(0, 0) = 2.0f * znear / width;
  out->At(1, 1) = 2.0f * znear / height;
  out->At(2, 2) = zfar / (zfar - znear);
  out->At(2, 3) = 1.0f;
  out->At(3, 2) = -znear * zfar / (zfar - znear);
}

void Matrix_BuildPerspectiveFov(Matrix4* out, float fovRadians, float aspect, float znear, float zfar) {
  // The angle is the vertical one: 90 degrees gives a = 1, and aspect narrows only x.
  float a = 1.0f / std::tan(fovRadians / 2.0f);
  Zero(out);
  out->At(0, 0) = a / aspect;
  out->At(1, 1) = a;
  out->At(2, 2) = zfar / (zfar - znear);
  out->At(2, 3) = 1.0f;
  out->At(3, 2) = -znear * zfar / (zfar - znear);
}

void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar) {
  Zero(out);
  out->At(0, 0) = 2.0f / width;
  out->At(1, 1) = 2.0f / height;
  out->At(2, 2) = 1.0f / (zfar - znear);
  // Maps znear to 0 and zfar to 1 with w left at 1, so no division is needed.
  out->At(3, 2) = znear / (znear - zfar);
  out->At(3, 3) = 1.0f;
}

// The input's w is taken as 1, which adds the fourth row whole. out must not overlap in, which is
// read again for each column.
void Matrix_TransformPoint(const Matrix4& m, const float in[3], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = in[0] * m.At(0, j) + in[1] * m.At(1, j) + in[2] * m.At(2, j) + m.At(3, j);
}
