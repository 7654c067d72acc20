// 4x4 single-precision matrices in the drawing layer's convention: stored row by row, points are row vectors
// multiplied on the left (p' = p x M), translation in the fourth row, left-handed views and projections.
#pragma once

struct Matrix4 {
  float m[16];  // m[4 * row + column]
  float& At(int row, int column) { return m[4 * row + column]; }
  float At(int row, int column) const { return m[4 * row + column]; }
};

struct Vector3 {
  float x, y, z;
};

// The single-precision value of pi / 180 that every degree-to-radian conversion uses.
constexpr float kDegreesToRadians = 0.017453292f;

void Matrix_Identity(Matrix4* out);
// out = a x b: a point is transformed by a first, then by b. out must be a third matrix.
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
void Matrix_BuildRotationX(Matrix4* out, float degrees);
void Matrix_BuildRotationY(Matrix4* out, float degrees);
void Matrix_BuildRotationZ(Matrix4* out, float degrees);
// The axis is normalised in place first.
void Matrix_BuildRotationAxis(Matrix4* out, Vector3* axis, float degrees);
void Matrix_BuildLookAt(Matrix4* out, const Vector3& eye, const Vector3& target, const Vector3& up);
void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspectiveFov(Matrix4* out, float fovRadians, float aspect, float znear, float zfar);
void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar);
// The row vector (x, y, z, 1) times m.
void Matrix_TransformPoint(const Matrix4& m, const float in[3], float out[4]);
