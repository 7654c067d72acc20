// Drawing primitives, checked by the pixels they light on a cleared screen, and the draw state they use.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "GraphicsFixture.h"
#include "support/TestSupport.h"

namespace gfx {
namespace {

using PrimitiveScreen = Screen;

// Every pixel of the screen is white exactly where `lit` says and untouched (cleared) elsewhere.
void ExpectExactly(const Image& image, const std::function<bool(int, int)>& lit) {
  int wrong = 0;
  for (int y = 0; y < image.height && wrong < 5; ++y)
    for (int x = 0; x < image.width && wrong < 5; ++x) {
      uint32_t expected = lit(x, y) ? kWhite : 0u;
      if (image.At(x, y) != expected) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.At(x, y) << ", expected " << expected;
        ++wrong;
      }
    }
}

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

struct CoverageCase {
  const char* name;
  std::function<void()> draw;
  std::function<bool(int, int)> lit;
};

// Where each shape lands. Coordinates are those of the 2D camera over the screen; pixel centres are on whole
// numbers and the shapes' pixel offsets decide which edge pixels they own.
const CoverageCase kCoverage[] = {
    {"filled rectangle owns its corners' pixels", [] { GR_Draw_Rectangle(10, 10, 20, 20, 0); },
     [](int x, int y) { return In(x, 10, 20) && In(y, 10, 20); }},
    {"reversed corners give the same rectangle", [] { GR_Draw_Rectangle(20, 20, 10, 10, 0); },
     [](int x, int y) { return In(x, 10, 20) && In(y, 10, 20); }},
    {"outlined rectangle is the ring of those pixels", [] { GR_Draw_Rectangle(10, 10, 20, 20, 1); },
     [](int x, int y) { return In(x, 10, 20) && In(y, 10, 20) && (x == 10 || x == 20 || y == 10 || y == 20); }},
    {"colour rectangle covers what the plain one does",
     [] { GR_Draw_RectangleColour(10, 10, 20, 20, kScriptWhite, kScriptWhite, kScriptWhite, kScriptWhite, 0); },
     [](int x, int y) { return In(x, 10, 20) && In(y, 10, 20); }},
    {"a point lights its own pixel", [] { GR_Draw_Point(5, 7); }, [](int x, int y) { return x == 5 && y == 7; }},
    {"a horizontal line leaves out its first pixel", [] { GR_Draw_Line(10, 40, 20, 40); },
     [](int x, int y) { return y == 40 && In(x, 11, 20); }},
    {"a vertical line leaves out its first pixel", [] { GR_Draw_Line(30, 40, 30, 50); },
     [](int x, int y) { return x == 30 && In(y, 41, 50); }},
    {"a diagonal line steps one pixel per row", [] { GR_Draw_Line(10, 10, 20, 20); },
     [](int x, int y) { return x == y && In(x, 11, 20); }},
    {"a thick line is a quad around the offset centre line", [] { GR_Draw_LineWidth(10, 30, 30, 30, 4); },
     [](int x, int y) { return In(x, 11, 30) && In(y, 29, 32); }},
    {"a filled triangle has no pixel offset", [] { GR_Draw_Triangle(10, 10, 20, 10, 10, 20, 0); },
     [](int x, int y) { return x >= 10 && y >= 10 && x + y <= 28; }},
    // Shapes crossing the screen's edges keep exactly their pixels inside it, whether or not the rasteriser
    // clips them first (the last ones reach past any guard band).
    {"a rectangle over the right and bottom edges", [] { GR_Draw_Rectangle(630, 470, 650, 490, 0); },
     [](int x, int y) { return x >= 630 && y >= 470; }},
    {"a rectangle over the left and top edges", [] { GR_Draw_Rectangle(-10, -12, 5, 6, 0); },
     [](int x, int y) { return x <= 5 && y <= 6; }},
    {"an outlined rectangle over the right edge", [] { GR_Draw_Rectangle(630, 20, 700, 30, 1); },
     [](int x, int y) { return x >= 630 && In(y, 20, 30) && (x == 630 || y == 20 || y == 30); }},
    {"a line leaving the screen", [] { GR_Draw_Line(600, 40, 700, 40); },
     [](int x, int y) { return y == 40 && x >= 601; }},
    {"a triangle reaching far past two edges", [] { GR_Draw_Triangle(600, 400, 5000, 400, 600, 5000, 0); },
     [](int x, int y) { return x >= 600 && y >= 400; }},
    {"a rectangle over the edge of a view port smaller than the screen",
     [] {
       GR_SetViewport(100, 50, 200, 100);
       GR_SetViewProjection(0, 0, 200, 100, 0);
       GR_Draw_Rectangle(190, -10, 220, 5, 0);
     },
     [](int x, int y) { return In(x, 290, 299) && In(y, 50, 55); }},
};

class Coverage : public Screen, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(Coverage, LightsExactlyTheRulesPixels) {
  GetParam().draw();
  ExpectExactly(ReadScreen(), GetParam().lit);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Coverage, ::testing::ValuesIn(kCoverage), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

TEST_F(PrimitiveScreen, ClearUsesTheScriptColourAndItsAlpha) {
  GR_Draw_Clear(0x804020);  // blue 0x80, green 0x40, red 0x20
  EXPECT_EQ(ReadScreen().At(300, 200), 0x00204080u);
  GR_Draw_ClearAlpha(0x804020, 1.0f);
  Image image = ReadScreen();
  EXPECT_EQ(image.Where(0xFF204080u).size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_EQ(GR_GetPixel(5, 5), 0xFF804020u);  // back in the script's order
}

TEST_F(PrimitiveScreen, CirclePrecisionShapesTheOutline) {
  // At precision 4 the circle is a diamond: a point inside the circle but outside the diamond stays dark.
  GR_Draw_SetCirclePrecision(4);
  GR_Draw_Circle(100, 100, 20, 0);
  GR_Draw_SetCirclePrecision(64);
  GR_Draw_Circle(300, 100, 20, 0);
  GR_Draw_Circle(500, 100, 20, 1);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(100, 100), kWhite);
  EXPECT_EQ(image.At(112, 112), 0u);
  EXPECT_EQ(image.At(312, 112), kWhite);
  EXPECT_EQ(image.At(300, 125), 0u);
  EXPECT_EQ(image.At(500, 100), 0u);  // an outline leaves the middle
  EXPECT_EQ(image.At(519, 100), kWhite);
}

TEST_F(PrimitiveScreen, EllipseFillsItsBox) {
  GR_Draw_Ellipse(100, 100, 200, 140, 0);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(150, 120), kWhite);
  EXPECT_EQ(image.At(102, 120), kWhite);
  EXPECT_EQ(image.At(150, 102), kWhite);
  EXPECT_EQ(image.At(150, 145), 0u);
  EXPECT_EQ(image.At(103, 103), 0u);  // the box's corner is outside
}

// A channel within one step of the expected value: the device rounds its blends its own way.
void ExpectColour(uint32_t actual, int r, int g, int b, int a) {
  const int got[4] = {static_cast<int>((actual >> 16) & 0xFF), static_cast<int>((actual >> 8) & 0xFF),
                      static_cast<int>(actual & 0xFF), static_cast<int>(actual >> 24)};
  const int want[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(got[i], want[i], 1) << "channel "
                                    << "RGBA"[i] << " of " << std::hex << actual;
}

TEST_F(PrimitiveScreen, TrianglesInterpolateTheirCornerColoursOrTakeTheFirst) {
  GR_Draw_TriangleColour(0, 0, 300, 0, 0, 300, kScriptRed, kScriptGreen, kScriptBlue, 0);
  Image image = ReadScreen();
  ExpectColour(image.At(0, 0), 255, 0, 0, 255);
  ExpectColour(image.At(100, 100), 85, 85, 85, 255);  // a third of each at the centroid
  uint32_t nearGreen = image.At(290, 2);
  EXPECT_GT((nearGreen >> 8) & 0xFF, 240u);

  GR_3D_SetShading(false);
  GR_Draw_TriangleColour(320, 0, 620, 0, 320, 300, kScriptRed, kScriptGreen, kScriptBlue, 0);
  image = ReadScreen();
  for (auto [x, y] : {std::pair{322, 2}, {600, 2}, {322, 280}, {400, 100}}) EXPECT_EQ(image.At(x, y), kRed);
}

struct BlendCase {
  int mode;
  int r, g, b, a;
};

// White at alpha 127/255 drawn over an opaque (200, 100, 50). The alpha channel blends with the same
// factors as the colour.
const BlendCase kBlends[] = {
    {0, 227, 177, 152, 191},  // source alpha, inverse source alpha
    {1, 255, 227, 177, 255},  // source alpha, one
    {2, 127, 127, 127, 191},  // source alpha, inverse source colour
    {3, 0, 0, 0, 128},        // zero, inverse source colour
    {7, 227, 177, 152, 191},  // unknown modes blend normally
};

class Blend : public Screen, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(Blend, OverlapMixesByTheModesFactors) {
  GR_Draw_ClearAlpha(0x3264C8, 1.0f);  // red 200, green 100, blue 50
  GR_SetBlendMode(GetParam().mode);
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_Rectangle(50, 50, 100, 100, 0);
  Image image = ReadScreen();
  ExpectColour(image.At(75, 75), GetParam().r, GetParam().g, GetParam().b, GetParam().a);
  ExpectColour(image.At(150, 75), 200, 100, 50, 255);
}

INSTANTIATE_TEST_SUITE_P(Modes, Blend, ::testing::ValuesIn(kBlends));

TEST_F(PrimitiveScreen, AlphaTestDropsFragmentsAtOrBelowTheReference) {
  GR_SetAlphaTest(true);
  GR_SetAlphaTestRef(127);
  GR_SetBlendMode(0);
  GR_Draw_SetAlpha(0.3f);  // 76: fails "greater than 127"
  GR_Draw_Rectangle(10, 10, 30, 30, 0);
  GR_Draw_SetAlpha(0.5f);  // 127: equal, fails too
  GR_Draw_Rectangle(40, 10, 60, 30, 0);
  GR_Draw_SetAlpha(0.6f);  // 153: passes
  GR_Draw_Rectangle(70, 10, 90, 30, 0);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(20, 20), 0u);
  EXPECT_EQ(image.At(50, 20), 0u);
  EXPECT_NE(image.At(80, 20), 0u);
  GR_SetAlphaTest(false);
  GR_Draw_SetAlpha(0.3f);
  GR_Draw_Rectangle(10, 40, 30, 60, 0);
  EXPECT_NE(ReadScreen().At(20, 50), 0u);
}

TEST_F(PrimitiveScreen, ColourWriteMaskKeepsTheMaskedChannels) {
  GR_Draw_ClearAlpha(kScriptBlue, 1.0f);
  GR_SetColourWriteEnable(true, false, false, false);
  GR_Draw_Rectangle(10, 10, 20, 20, 0);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(15, 15), 0xFFFF00FFu);  // red written over the blue
  EXPECT_EQ(image.At(30, 30), kBlue);
}

TEST_F(PrimitiveScreen, CullingRemovesTrianglesTurningAnticlockwiseOnScreen) {
  GR_3D_SetCulling(true);
  GR_Draw_Triangle(10, 10, 50, 10, 10, 50, 0);     // clockwise on the y-down screen
  GR_Draw_Triangle(110, 10, 110, 50, 150, 10, 0);  // anticlockwise
  Image image = ReadScreen();
  EXPECT_EQ(image.At(15, 15), kWhite);
  EXPECT_EQ(image.At(115, 15), 0u);
  GR_3D_SetCulling(false);
  GR_Draw_Triangle(110, 10, 110, 50, 150, 10, 0);
  EXPECT_EQ(ReadScreen().At(115, 15), kWhite);
}

// The vertices one call puts into the open batch.
int32_t VerticesOf(const std::function<void()>& draw) {
  GR_Batch_Flush();
  draw();
  VertexBufferNode* node = g_BatchState.node;
  return node == nullptr || g_BatchState.primitiveType < 0 ? 0 : node->used - node->lockStart;
}

template <class Vertex>
const Vertex* OpenBatchVertices() {
  return reinterpret_cast<const Vertex*>(g_BatchState.writeBase);
}

TEST_F(PrimitiveScreen, ShapesUseTheVertexCountsOfThePrecision) {
  EXPECT_EQ(VerticesOf([] { GR_Draw_Circle(100, 100, 10, 0); }), 72);
  EXPECT_EQ(VerticesOf([] { GR_Draw_Circle(100, 100, 10, 1); }), 25);
  EXPECT_EQ(VerticesOf([] { GR_Draw_RoundRect(10, 10, 60, 40, 10, 10, 0); }), 30);
  EXPECT_EQ(VerticesOf([] { GR_Draw_LineWidth(5, 5, 5, 5, 3); }), 0);
  EXPECT_EQ(VerticesOf([] { GR_Draw_Arrow(5, 5, 5, 5, 3); }), 0);
}

TEST(CirclePrecision, IsAMultipleOfFourWithinFourToSixtyFour) {
  const std::pair<int32_t, int32_t> cases[] = {{3, 4}, {66, 64}, {30, 28}, {24, 24}, {-5, 4}};
  for (auto [given, stored] : cases) {
    GR_Draw_SetCirclePrecision(given);
    EXPECT_EQ(g_CirclePrecision, stored) << given;
  }
  GR_Draw_SetCirclePrecision(8);
  EXPECT_FLOAT_EQ(g_CircleCos[8], g_CircleCos[0]);  // the last entry closes the circle
  EXPECT_NEAR(g_CircleSin[2], 1.0f, 1e-6);          // clockwise on the y-down screen
  GR_Draw_Init();
  EXPECT_EQ(g_CirclePrecision, 24);
}

TEST(DrawState, AlphaIsTruncatedAndClampedIntoTheColour) {
  const std::pair<float, uint32_t> cases[] = {{0.5f, 127}, {1.7f, 255}, {-1.0f, 0}, {1.0f, 255}};
  for (auto [given, stored] : cases) {
    GR_Draw_SetAlpha(given);
    EXPECT_EQ(g_DrawAlpha, stored) << given;
    EXPECT_EQ(g_DrawColour >> 24, stored);
    EXPECT_FLOAT_EQ(GR_Draw_GetAlpha(), stored / 255.0f);
  }
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_SetColour(0x123456);
  EXPECT_EQ(g_DrawColour, 0x7F563412u);
  EXPECT_EQ(GR_Draw_GetColour(), 0x7F123456u);
  GR_Draw_SetAlpha(1.0f);
}

TEST(ColourHelpers, SwapRedAndBlueAndMergeRounding) {
  EXPECT_EQ(GR_MakeARGB(0xAA112233, 0x80), 0x80332211u);
  EXPECT_EQ(Colour_MakeARGB(0x0000FF, 0.5f), 0x7FFF0000u);
  EXPECT_EQ(Colour_MakeARGB(0x0000FF, 2.0f), 0xFFFF0000u);
  EXPECT_EQ(Colour_MakeARGB(0x0000FF, -0.1f), 0x00FF0000u);
  EXPECT_EQ(GR_MakeColourRGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(GR_MergeColour(0x000000, 0x0A0B0C, 0.5f), 0x050606u);  // 5.5 and 6.0 round to the nearest
  EXPECT_EQ(GR_AlphaToByte(0.999f), 254u);
  EXPECT_EQ(GR_AlphaToByte(3.0f), 255u);
}

TEST_F(PrimitiveScreen, ColourRectangleMovesWholeRightAndBottomEdgesJustPast) {
  VerticesOf([] { GR_Draw_RectangleColour(10, 10, 20, 20, 0, 0, 0, 0, 0); });
  const Vertex24* v = OpenBatchVertices<Vertex24>();
  EXPECT_FLOAT_EQ(v[2].x, 21.01f);
  EXPECT_FLOAT_EQ(v[2].y, 21.01f);
  EXPECT_FLOAT_EQ(v[0].x, 10.0f);
  VerticesOf([] { GR_Draw_RectangleColour(10, 10, 20.5f, 20, 0, 0, 0, 0, 0); });
  v = OpenBatchVertices<Vertex24>();
  EXPECT_FLOAT_EQ(v[2].x, 21.5f);
}

TEST_F(PrimitiveScreen, HealthBarTakesTheMergedColourOfItsAmount) {
  GR_Draw_Healthbar(10, 10, 110, 20, 25, 0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
  Image image = ReadScreen();
  ExpectColour(image.At(15, 15), 255, 128, 0, 255);  // halfway from red to yellow
  EXPECT_EQ(image.At(40, 15), 0u);                   // a quarter of the width only
  ExpectColour(image.At(35, 15), 255, 128, 0, 255);
}

TEST_F(PrimitiveScreen, UserPrimitiveKeepsAtMostAThousandAndOneVertices) {
  int32_t count = VerticesOf([] {
    GR_Primitive_Begin(1, -1);
    for (int i = 0; i < 1002; ++i) GR_Primitive_Vertex(static_cast<float>(i % 600), 300.0f);
    GR_Primitive_End();
  });
  EXPECT_EQ(count, 1001);
  EXPECT_EQ(VerticesOf([] {
              GR_Primitive_Begin(9, -1);
              GR_Primitive_Vertex(1, 1);
              GR_Primitive_End();
            }),
            0);  // not a primitive kind
}

TEST_F(PrimitiveScreen, UserTriangleStripShowsItsVertexColours) {
  GR_Primitive_Begin(5, -1);
  GR_Primitive_VertexColour(100, 100, kScriptGreen, 1.0f);
  GR_Primitive_VertexColour(200, 100, kScriptGreen, 1.0f);
  GR_Primitive_VertexColour(100, 200, kScriptGreen, 1.0f);
  GR_Primitive_VertexColour(200, 200, kScriptGreen, 1.0f);
  GR_Primitive_End();
  Image image = ReadScreen();
  EXPECT_EQ(image.At(150, 150), kGreen);
  EXPECT_EQ(image.Where(kGreen).size(), 100u * 100u);
}

}  // namespace
}  // namespace gfx
