// What 3D drawing puts on the screen, read back: a block under a perspective camera, hidden surfaces by
// depth, the fixed pipeline's lights by their equation, flat and smooth shading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "D3DFixture.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"

namespace gfx {
namespace {

constexpr uint32_t kCleared = 0;  // what the fixture's clear leaves

class Render3D : public D3D {
 protected:
  // The camera 200 in front of the origin, looking along +z with y up on screen.
  static void Perspective() {
    Call("d3d_start", {});
    Call("d3d_set_projection_ext", {0, 0, -200, 0, 0, 0, 0, 1, 0, 60, 640.0 / 480.0, 1, 1000});
  }
  static uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }
};

// 0..255 of a lit channel: ambient plus the vertex colour times the light's share, clamped.
double Lit(double ambient, double vertex, double light, double share) {
  return 255.0 * std::min(1.0, ambient / 255.0 + vertex / 255.0 * light / 255.0 * share);
}

// A point or line lands on one pixel next to where its coordinates name (2D drawing moves its points and
// lines by a pixel to make up for that): the brightest pixel around (x, y).
uint32_t Brightest(const Image& image, int x, int y) {
  uint32_t best = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      uint32_t p = image.At(x + dx, y + dy);
      if ((p & 0xFFFFFF) > (best & 0xFFFFFF)) best = p;
    }
  return best;
}

void ExpectChannels(uint32_t pixel, double red, double green, double blue, const std::string& what) {
  EXPECT_NEAR(static_cast<double>((pixel >> 16) & 0xFF), red, 1.0) << what;
  EXPECT_NEAR(static_cast<double>((pixel >> 8) & 0xFF), green, 1.0) << what;
  EXPECT_NEAR(static_cast<double>(pixel & 0xFF), blue, 1.0) << what;
}

TEST_F(Render3D, ARedBlockUnderAPerspectiveCamera) {
  Perspective();
  GR_Draw_SetColour(kScriptRed);
  Call("d3d_draw_block", {-20, -20, -20, 20, 20, 20, -1, 1, 1});
  Image image = ReadScreen();
  EXPECT_EQ(image.At(320, 240), kRed);
  // The front face, 180 in front of the eye, spans 20 / 180 of the half-height's tangent either way:
  // about 46 pixels from the centre.
  EXPECT_EQ(image.At(320, 240 - 40), kRed);
  EXPECT_EQ(image.At(320 + 40, 240), kRed);
  EXPECT_EQ(image.At(320, 240 - 55), kCleared);
  EXPECT_EQ(image.At(320 + 55, 240), kCleared);
  EXPECT_EQ(image.At(5, 5), kCleared);
}

TEST_F(Render3D, TheNearerOfTwoBlocksWinsInEitherOrder) {
  for (bool nearFirst : {false, true}) {
    GR_Draw_Clear(0);
    Perspective();
    auto farBlock = [] {
      GR_Draw_SetColour(kScriptRed);
      Call("d3d_draw_block", {-20, -20, 0, 20, 20, 40, -1, 1, 1});
    };
    auto nearBlock = [] {
      GR_Draw_SetColour(kScriptGreen);
      Call("d3d_draw_block", {-10, -10, -60, 10, 10, -40, -1, 1, 1});
    };
    if (nearFirst) {
      nearBlock();
      farBlock();
    } else {
      farBlock();
      nearBlock();
    }
    Image image = ReadScreen();
    EXPECT_EQ(image.At(320, 240), kGreen) << nearFirst;
    EXPECT_EQ(image.At(320, 240 + 36), kRed) << nearFirst;  // past the near block's edge
  }
}

TEST_F(Render3D, ADirectionalLightLightsTheFaceItMeetsByTheCosine) {
  struct Case {
    std::vector<double> direction;
    double share;  // the cosine between the front face's normal (0, 0, -1) and the way to the light
  };
  const Case cases[] = {
      {{0, 0, 1}, 1.0},             // straight at the face
      {{0, 1, 1}, std::sqrt(0.5)},  // at 45 degrees
      {{0, 0, -1}, 0.0},            // from behind: ambient alone
      {{0, 0, 0}, 0.0},             // no direction: no light
  };
  for (const Case& c : cases) {
    GR_Draw_Clear(0);
    Perspective();
    Call("d3d_set_lighting", {1});
    Call("d3d_light_define_ambient", {0x202020});
    Call("d3d_light_define_direction", {0, c.direction[0], c.direction[1], c.direction[2], 0x80C0FF});
    Call("d3d_light_enable", {0, 1});
    GR_Draw_SetColour(kScriptWhite);
    Call("d3d_draw_block", {-20, -20, -20, 20, 20, 20, -1, 1, 1});
    // White has the lowest bit of blue cleared in the vertex: 254.
    ExpectChannels(ReadScreen().At(320, 240), Lit(32, 255, 0xFF, c.share), Lit(32, 255, 0xC0, c.share),
                   Lit(32, 254, 0x80, c.share), "direction " + std::to_string(c.share));
  }
}

TEST_F(Render3D, APointLightFadesWithDistanceAndEndsAtItsRange) {
  // Points lit one by one under a camera that maps x, y to pixels, each facing the eye; the light hangs 50
  // in front of the first.
  const double range = 300;
  Call("d3d_start", {});
  Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  Call("d3d_set_lighting", {1});
  Call("d3d_light_define_ambient", {0});
  Call("d3d_light_define_point", {3, 100, 240, -50, range, 0xFFFFFF});
  Call("d3d_light_enable", {3, 1});
  GR_Draw_SetColour(kScriptWhite);
  Call("d3d_primitive_begin", {kPrimitivePointList});
  for (int k = 0; k <= 8; ++k) Call("d3d_vertex_normal", {100 + 40 * k, 240, 0, 0, 0, -1});
  Call("d3d_primitive_end", {});
  Image image = ReadScreen();
  double previous = 256;
  for (int k = 0; k <= 8; ++k) {
    double d = std::hypot(40.0 * k, 50.0);
    double share = d > range ? 0.0 : (50.0 / d) / (1.0 + d / range);
    uint32_t pixel = Brightest(image, 100 + 40 * k, 240);
    ExpectChannels(pixel, Lit(0, 255, 255, share), Lit(0, 255, 255, share), Lit(0, 254, 255, share),
                   "point " + std::to_string(k));
    EXPECT_LT(static_cast<double>((pixel >> 16) & 0xFF), previous) << k;
    previous = std::max(1.0, static_cast<double>((pixel >> 16) & 0xFF));
  }
  EXPECT_EQ(Brightest(image, 100 + 40 * 8, 240) & 0xFFFFFF, 0u);  // 324 away, beyond the range
}

TEST_F(Render3D, VertexBufferNormalsAreLitAsTheBuildersAre) {
  Call("d3d_start", {});
  Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  Call("d3d_set_lighting", {1});
  Call("d3d_light_define_ambient", {0x101010});
  Call("d3d_light_define_point", {0, 200, 200, -80, 400, 0x40FF80});
  Call("d3d_light_enable", {0, 1});
  GR_Draw_SetColour(0x00FFFF);
  std::vector<Image> images;
  // The builder's points, then the same points from a frozen buffer of position, normal and colour.
  Call("d3d_primitive_begin", {kPrimitivePointList});
  for (int k = 0; k < 10; ++k) Call("d3d_vertex_normal", {150 + 20 * k, 200, 0, 0, 0, -1});
  Call("d3d_primitive_end", {});
  images.push_back(ReadScreen());
  GR_Draw_Clear(0);
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position_3d", {});
  Call("vertex_format_add_normal", {});
  Call("vertex_format_add_colour", {});
  int32_t format = static_cast<int32_t>(Call("vertex_format_end", {}));
  int32_t buffer = static_cast<int32_t>(Call("vertex_create_buffer", {}));
  Call("vertex_begin", {buffer, format});
  for (int k = 0; k < 10; ++k) {
    Call("vertex_position_3d", {buffer, 150 + 20 * k, 200, 0});
    Call("vertex_normal", {buffer, 0, 0, -1});
    Call("vertex_argb", {buffer, static_cast<double>(0xFFFFFF00u)});  // the builder's colour, blue bit cleared
  }
  Call("vertex_end", {buffer});
  Call("vertex_freeze", {buffer});
  Call("vertex_submit", {buffer, kPrimitivePointList, -1});
  images.push_back(ReadScreen());
  EXPECT_EQ(TakeError(), "");
  for (int k = 0; k < 10; ++k) EXPECT_GT(Brightest(images[0], 150 + 20 * k, 200) & 0xFF00, 0x4000u) << k;
  EXPECT_EQ(images[1].pixels, images[0].pixels);
}

TEST_F(Render3D, FlatShadingTakesTheFirstVertexColour) {
  std::vector<Image> images;
  for (bool smooth : {true, false}) {
    GR_Draw_Clear(0);
    Call("d3d_start", {});
    Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
    Call("d3d_set_shading", {smooth ? 1 : 0});
    Call("d3d_primitive_begin", {kPrimitiveTriangleList});
    Call("d3d_vertex_colour", {100, 100, 0, kScriptRed, 1});
    Call("d3d_vertex_colour", {300, 100, 0, kScriptGreen, 1});
    Call("d3d_vertex_colour", {100, 300, 0, kScriptBlue, 1});
    Call("d3d_primitive_end", {});
    images.push_back(ReadScreen());
  }
  uint32_t mixed = images[0].At(160, 160), flat = images[1].At(160, 160);
  EXPECT_EQ(flat, kRed);
  EXPECT_GT((mixed >> 8) & 0xFF, 0x20u);  // green and blue reach the middle when smooth
  EXPECT_GT(mixed & 0xFF, 0x20u);
  EXPECT_NE(images[0].pixels, images[1].pixels);
}

}  // namespace
}  // namespace gfx
