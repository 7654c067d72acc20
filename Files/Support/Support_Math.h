// 4x4 single-precision matrices and 3-vectors in the drawing layer's conventions: rows stored in order,
// points are row vectors multiplied on the left (p' = p x M), translation in the fourth row, left-handed
// views and projections. The graphics layer converts when it hands them to OpenGL.
#pragma once

struct Vector3 {
  float x, y, z;
};

// m[4 * i + j] is row i, column j.
struct Matrix {
  float m[16];
};

void Matrix_Identity(Matrix* out);
// out = a x b: a applies first, then b. out must be neither a nor b.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b);
void Matrix_BuildRotationX(Matrix* out, float degrees);
void Matrix_BuildRotationY(Matrix* out, float degrees);
void Matrix_BuildRotationZ(Matrix* out, float degrees);
// The axis is normalised in place first; a zero axis gives the identity.
void Matrix_BuildRotationAxis(Matrix* out, Vector3* axis, float degrees);
void Matrix_BuildLookAt(Matrix* out, const Vector3* eye, const Vector3* target, const Vector3* up);
void Matrix_BuildPerspective(Matrix* out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildOrtho(Matrix* out, float width, float height, float zNear, float zFar);

Vector3 Vector3_Normalise(Vector3 v);
Vector3 Vector3_Cross(Vector3 a, Vector3 b);
float Vector3_Dot(Vector3 a, Vector3 b);
