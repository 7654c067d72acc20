// Matrix builders in the row-vector, left-handed convention, and the colour conversions' byte rules.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Support/Support_Colour.h"
#include "Files/Support/Support_Math.h"

namespace {

// The row vector p times m.
void Transform(const Matrix& m, const float p[4], float out[4]) {
  // Row i of the matrix starts at m[4 * i], so entries 12 to 14 hold the translation and take
  // effect when p[3] is 1.
  for (int j = 0; j < 4; ++j) out[j] = p[0] * m.m[j] + p[1] * m.m[4 + j] + p[2] * m.m[8 + j] + p[3] * m.m[12 + j];
}

void ExpectMatrix(const Matrix& m, const float expected[16], const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << what << " entry " << i;
}

}  // namespace

TEST(Matrix, ProductAppliesTheLeftMatrixFirst) {
  Matrix translate, scale, both;
  Matrix_Identity(&translate);
  translate.m[12] = 1;
  translate.m[13] = 2;
  translate.m[14] = 3;
  Matrix_Identity(&scale);
  scale.m[0] = scale.m[5] = scale.m[10] = 2;
  // The origin first moves to (1, 2, 3) and is then doubled to (2, 4, 6). In the opposite order
  // the scale would do nothing to it and the result would be (1, 2, 3).
  Matrix_Multiply(&both, &translate, &scale);
  const float origin[4] = {0, 0, 0, 1};
  float moved[4];
  Transform(both, origin, moved);
  EXPECT_FLOAT_EQ(moved[0], 2);
  EXPECT_FLOAT_EQ(moved[1], 4);
  EXPECT_FLOAT_EQ(moved[2], 6);
  EXPECT_FLOAT_EQ(moved[3], 1);
}

TEST(Matrix, RotationsAndTheirDirections) {
  struct Case {
    const char* what;
    void (*build)(Matrix*, float);
    float point[4];
    float expected[4];
  } cases[] = {
      {"z 90", Matrix_BuildRotationZ, {1, 0, 0, 1}, {0, -1, 0, 1}},
      {"x 90", Matrix_BuildRotationX, {0, 1, 0, 1}, {0, 0, -1, 1}},
      {"y 90", Matrix_BuildRotationY, {0, 0, 1, 1}, {0, 0, 0, 1}},
  };
  // Completes the third case before the loop reads it: (0, 0, 1) turns to (-1, 0, 0).
  cases[2].expected[0] = -1;  // y: m20 = -s
  for (const Case& c : cases) {
    Matrix m;
    // The rotation builders take degrees.
    c.build(&m, 90);
    float out[4];
    Transform(m, c.point, out);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(out[j], c.expected[j], 1e-6f) << c.what << " component " << j;
  }

  // About the axis (0, 0, 2), normalised in place, the turn is the other way from the z rotation.
  Vector3 axis = {0, 0, 2};
  Matrix m;
  // (1, 0, 0) turns to (0, 1, 0) here, while Matrix_BuildRotationZ at 90 gives (0, -1, 0). The
  // caller's axis is changed too: its length of 2 becomes 1.
  Matrix_BuildRotationAxis(&m, &axis, 90);
  EXPECT_FLOAT_EQ(axis.z, 1);
  const float x[4] = {1, 0, 0, 1};
  float out[4];
  Transform(m, x, out);
  EXPECT_NEAR(out[0], 0, 1e-6f);
  EXPECT_NEAR(out[1], 1, 1e-6f);
}

TEST(Matrix, ViewsAndProjections) {
  Matrix m;
  // The eye already looks along +z, so no rotation is needed and the only change is a shift of 10,
  // which puts the target at depth 10.
  Vector3 eye = {0, 0, -10}, target = {0, 0, 0}, up = {0, 1, 0};
  Matrix_BuildLookAt(&m, &eye, &target, &up);
  const float lookAt[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
  ExpectMatrix(m, lookAt, "look at");

  // The x scale is 2 / 640 = 0.003125. Depth is divided by the range of 32000 and shifted by 16000
  // / 32000 = 0.5, so -16000 maps to 0 and 16000 to 1.
  Matrix_BuildOrtho(&m, 640, 480, -16000, 16000);
  const float ortho[16] = {0.003125f, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, 1.0f / 32000, 0, 0, 0, 0.5f, 1};
  ExpectMatrix(m, ortho, "ortho");

  // Width 2 and height 4 at near plane 1 give 2 / 2 = 1 and 2 / 4 = 0.5. The depth factor is 3 /
  // (3 - 1) = 1.5, so after the division by w depth 1 maps to 0 and depth 3 to 1.
  Matrix_BuildPerspective(&m, 2, 4, 1, 3);
  const float perspective[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0};
  ExpectMatrix(m, perspective, "perspective");

  // This angle is in radians. Half of it is 45 degrees, whose cotangent is 1, and the aspect of 2
  // halves the x scale.
  Matrix_BuildPerspectiveFov(&m, 3.14159265f / 2, 2, 1, 3);
  const float fov[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0};
  ExpectMatrix(m, fov, "perspective fov");
}

TEST(Colour, HsvConversions) {
  struct Case {
    int32_t colour;
    uint8_t h, s, v;
  } toHsv[] = {
      {0x0000FF, 0, 255, 255},   // red
      {0xFF0000, 170, 255, 255},  // blue
      {0x00FF00, 85, 255, 255},  // green
      {0x000000, 0, 0, 0},
      {0x808080, 0, 0, 128},
      {0xFF00FF, 213, 255, 255},  // magenta: a negative hue turned round
  };
  // Red is the low byte of a colour. A hue byte spreads 360 degrees over 255: blue is 240 / 360 *
  // 255 = 170, and magenta's -60 becomes 300, or 212.5, stored as 213.
  for (const Case& c : toHsv) {
    ColourTriple t = Colour_ToHSV(c.colour);
    EXPECT_EQ(t.c[0], c.h) << std::hex << c.colour;
    EXPECT_EQ(t.c[1], c.s) << std::hex << c.colour;
    EXPECT_EQ(t.c[2], c.v) << std::hex << c.colour;
  }
  Case fromHsv[] = {
      {0x0000FF, 0, 255, 255}, {0x0000FF, 255, 255, 255},  // hue 255 is 360 degrees, which is 0
      {0x00FF00, 85, 255, 255}, {0x808080, 40, 0, 128},    // no saturation: grey whatever the hue
  };
  for (const Case& c : fromHsv) {
    ColourTriple t;
    Colour_MakeTriple(&t, c.h, c.s, c.v);
    EXPECT_EQ(Colour_FromHSV(&t), c.colour) << int(c.h) << "," << int(c.s) << "," << int(c.v);
  }
}

TEST(Colour, MergeRoundsHalvesToEvenAndWraps) {
  struct Case {
    int32_t a, b;
    float t;
    int32_t expected;
  } cases[] = {
      {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 goes to the even 128
      {0x123456, 0xFFFFFF, 0.0f, 0x123456},
      {0x123456, 0xABCDEF, 1.0f, 0xABCDEF},
      {0x000000, 0x0000FF, 2.0f, 0x0000FE},  // 510 keeps its low 8 bits
      {0x0000FF, 0x000000, 2.0f, 0x000001},  // -255 too
      {0x0000FF, 0x000000, 1e30f, 0x000000},
      {0x0000FF, 0x000000, NAN, 0x000000},
  };
  // A channel is a + (b - a) * t. With t = 2, 0 to 255 gives 510 = 0x1FE, kept as 0xFE, and 255 to
  // 0 gives -255, kept as 0x01. A huge or NaN factor gives 0.
  for (const Case& c : cases) EXPECT_EQ(Colour_Merge(c.a, c.b, c.t), c.expected) << c.t;
}

TEST(Colour, Triples) {
  ColourTriple t;
  // The reversed form puts its first argument in the low byte; the plain form below puts it in the
  // high byte.
  Colour_MakeTripleReversed(&t, 0x11, 0x22, 0x33);  // red, green, blue
  EXPECT_EQ(Colour_TripleToInt(&t), 0x332211);
  Colour_MakeTriple(&t, 0x11, 0x22, 0x33);
  EXPECT_EQ(Colour_TripleToInt(&t), 0x112233);
}
