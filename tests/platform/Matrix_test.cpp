// The matrix builders and product in the row-vector convention.
#include <gtest/gtest.h>

#include "Files/Support/Support_Matrix.h"

namespace {

// Only x, y and z are compared, within 1e-5 to allow for float rounding; out[3] is not checked.
void ExpectPoint(const Matrix4& m, const float in[3], float x, float y, float z) {
  float out[4];
  Matrix_TransformPoint(m, in, out);
  EXPECT_NEAR(out[0], x, 1e-5);
  EXPECT_NEAR(out[1], y, 1e-5);
  EXPECT_NEAR(out[2], z, 1e-5);
}

TEST(Matrix, ProductAppliesTheLeftMatrixFirst) {
  Matrix4 translate, scale, both;
  Matrix_Identity(&translate);
  // Points are rows, so row 3 holds the offset.
  translate.At(3, 0) = 1;
  translate.At(3, 1) = 2;
  translate.At(3, 2) = 3;
  Matrix_Identity(&scale);
  scale.At(0, 0) = scale.At(1, 1) = scale.At(2, 2) = 2;
  Matrix_Multiply(&both, translate, scale);
  const float origin[3] = {0, 0, 0};
  // Translating first gives (1, 2, 3), which the scale doubles. The other order would leave the
  // origin in place while scaling and end at (1, 2, 3).
  ExpectPoint(both, origin, 2, 4, 6);
}

TEST(Matrix, RotationsTurnTheWayTheirSignsSay) {
  Matrix4 z, axis;
  Matrix_BuildRotationZ(&z, 90);
  const float unitX[3] = {1, 0, 0};
  ExpectPoint(z, unitX, 0, -1, 0);
  // About the z axis the general rotation turns the other way.
  Vector3 up = {0, 0, 2};
  Matrix_BuildRotationAxis(&axis, &up, 90);
  EXPECT_FLOAT_EQ(up.z, 1.0f);  // normalised in place
  ExpectPoint(axis, unitX, 0, 1, 0);
}

TEST(Matrix, LookAtAlongZIsATranslation) {
  Matrix4 m;
  Matrix_BuildLookAt(&m, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  for (int i = 0; i < 16; ++i) {
    // Multiples of 5 are the diagonal of the 16 floats. Index 14 is row 3, column 2, the z offset:
    // it brings the eye at z = -10 to the origin.
    float expected = (i % 5 == 0) ? 1.0f : 0.0f;
    if (i == 14) expected = 10.0f;
    EXPECT_NEAR(m.m[i], expected, 1e-6) << i;
  }
}

TEST(Matrix, OrthoAndPerspectiveEntries) {
  Matrix4 o, p;
  Matrix_BuildOrtho(&o, 640, 480, -16000, 16000);
  EXPECT_FLOAT_EQ(o.At(0, 0), 0.003125f);
  EXPECT_FLOAT_EQ(o.At(1, 1), 2.0f / 480);
  // Depth maps to 0..1: z = -16000 gives -0.5 + 0.5 = 0, and z = 16000 gives 1.
  EXPECT_FLOAT_EQ(o.At(2, 2), 1.0f / 32000);
  EXPECT_FLOAT_EQ(o.At(3, 2), 0.5f);
  EXPECT_FLOAT_EQ(o.At(3, 3), 1.0f);
  Matrix_BuildPerspective(&p, 2, 4, 1, 101);
  EXPECT_FLOAT_EQ(p.At(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(p.At(1, 1), 0.5f);
  // With w = z from entry (2, 3), z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives (102.01 - 1.01) /
  // 101 = 1.
  EXPECT_FLOAT_EQ(p.At(2, 2), 101.0f / 100);
  EXPECT_FLOAT_EQ(p.At(2, 3), 1.0f);
  EXPECT_FLOAT_EQ(p.At(3, 2), -101.0f / 100);
  EXPECT_FLOAT_EQ(p.At(3, 3), 0.0f);
}

}  // namespace
