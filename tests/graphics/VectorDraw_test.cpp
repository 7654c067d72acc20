// Vector sprites drawn on the device and read back: where each draw form puts a frame, the placements'
// colour transforms, gradient and bitmap fills, clipping through the stencil (on the screen and in a
// surface, nested, and the stencil left as it was found), and anti-aliasing fringes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"
#include "tools/gamebuilder/VectorData.h"

namespace gfx {
namespace {

using namespace gamebuilder;

constexpr float kPixel = 20;  // vector units

std::unique_ptr<CSprite> Vector(const VectorData& data) {
  auto sprite = std::make_unique<CSprite>();
  std::vector<uint8_t> bytes = WriteVectorData(data);
  std::string damage;
  EXPECT_TRUE(sprite->LoadVectorData(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, &damage)) << damage;
  sprite->kind = kSpriteVector;
  return sprite;
}

// A shape item of one rectangle, given in pixels, of a solid colour.
VectorItemData Rectangle(float left, float top, float right, float bottom, uint32_t colour, bool fringes = false) {
  return VectorShape(0, {VectorSolid(colour)},
                     {VectorRectangle(left * kPixel, top * kPixel, right * kPixel, bottom * kPixel, 0, fringes)});
}

// One frame of placements over the items, 30 x 30 pixels.
VectorData OneFrame(std::vector<VectorItemData> items, std::vector<VectorPlacementData> placements) {
  VectorData data;
  data.items = std::move(items);
  data.frames.push_back({std::move(placements), {0, 30 * kPixel, 0, 30 * kPixel}});
  data.bounds = {0, 30 * kPixel, 0, 30 * kPixel};
  return data;
}

VectorPlacementData Clip(uint32_t shape, uint32_t depth, uint32_t clipDepth) {
  VectorPlacementData p = VectorShow(shape, depth);
  p.clipDepth = clipDepth;
  return p;
}

uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

class VectorScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    // Sources replace what is there, so pixels show the colours drawn exactly.
    GR_SetBlendFactors(2, 1);
    g_VectorAntiAlias = 0;
    g_VectorAALevel = 1;
  }
  void TearDown() override {
    g_VectorAntiAlias = 0;
    g_VectorAALevel = 1;
    Screen::TearDown();
  }
  Image Drawn(const std::function<void()>& draw) {
    GR_Draw_Clear(0);
    draw();
    GR_Batch_Flush();
    return ReadScreen();
  }
};

TEST_F(VectorScreen, EachDrawFormPutsTheFrameWhereItSays) {
  // A red square from (10, 5) to (30, 25) of a 30 x 30 frame.
  VectorData data = OneFrame({Rectangle(0, 0, 20, 20, 0xFFFF0000)}, {VectorShow(0, 1, 10 * kPixel, 5 * kPixel)});
  std::unique_ptr<CSprite> sprite = Vector(data);
  ASSERT_EQ(sprite->width, 30);
  struct Case {
    const char* what;
    std::function<void(CSprite*)> draw;
    int insideX, insideY, outsideX, outsideY;
  };
  const Case cases[] = {
      {"draw", [](CSprite* s) { s->Draw(0, 100, 50); }, 111, 56, 108, 56},
      {"draw with an origin",
       [](CSprite* s) {
         s->SetOrigin(10, 5);
         s->Draw(0, 100, 50);
       },
       101, 51, 121, 51},
      {"draw ext scaled", [](CSprite* s) { s->DrawExt(0, 100, 50, 2, 1, 0, 0xFFFFFF, 1); }, 158, 56, 118, 56},
      // A quarter turn anticlockwise: (10..30, 5..25) becomes (5..25, -30..-10).
      {"draw ext turned", [](CSprite* s) { s->DrawExt(0, 100, 50, 1, 1, 90, 0xFFFFFF, 1); }, 115, 30, 115, 60},
      {"frame -1 is the last", [](CSprite* s) { s->Draw(-1, 100, 50); }, 111, 56, 108, 56},
      // Stretched to 60 x 30: the frame's top-left lands on (300, 50), the origin not used.
      {"stretched",
       [](CSprite* s) {
         s->SetOrigin(10, 5);
         s->DrawStretched(0, 300, 50, 60, 30, 0xFFFFFF, 1);
       },
       358, 70, 318, 70},
      // Tiles every 30 pixels both ways, whatever the tile flags say.
      {"tiled", [](CSprite* s) { s->DrawTiled(0, 0, 0, 1, 1, false, false, 0, 0, 640, 480, 0xFFFFFF, 1); }, 165, 130,
       155, 130},
      {"tiled with a scale of 0",
       [](CSprite* s) { s->DrawTiled(0, 0, 0, 0, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1); }, -1, -1, 165, 130},
      {"part forms draw nothing",
       [](CSprite* s) {
         s->DrawPart(0, 0, 0, 30, 30, 100, 50, 1, 1, 0xFFFFFF, 1);
         s->DrawPos(0, 100, 50, 130, 50, 130, 80, 100, 80, 0xFFFFFF, 1);
       },
       -1, -1, 111, 56},
  };
  for (const Case& c : cases) {
    sprite->SetOrigin(0, 0);
    Image image = Drawn([&] { c.draw(sprite.get()); });
    if (c.insideX >= 0) {
      EXPECT_EQ(Rgb(image.At(c.insideX, c.insideY)), 0xFE0000u) << c.what;
    }
    EXPECT_EQ(Rgb(image.At(c.outsideX, c.outsideY)), 0u) << c.what;
  }
}

TEST_F(VectorScreen, ColourTransformsOfSolidAndBitmapFills) {
  struct Case {
    const char* what;
    bool bitmap;
    uint32_t colour;  // of the solid fill
    int32_t multiplyRed, addRed;
    uint32_t drawColour;
    uint32_t rgb;
  };
  const Case cases[] = {
      // The identity placement drawn white loses a unit of each non-zero channel.
      {"identity", false, 0xFFFF0000, 256, 0, 0xFFFFFF, 0xFE0000},
      {"half", false, 0xFFFFFFFF, 128, 0, 0xFFFFFF, 0x7FFEFE},
      {"negative", false, 0xFFFFFFFF, -128, 0, 0xFFFFFF, 0x00FEFE},
      {"added past 255", false, 0xFFFFFFFF, 256, 10, 0xFFFFFF, 0xFFFEFE},
      {"draw colour", false, 0xFFFFFFFF, 256, 0, 0x0000FF, 0xFE0000},
      {"bitmap identity", true, 0, 256, 0, 0xFFFFFF, 0xFFFFFF},
      {"bitmap half", true, 0, 128, 0, 0xFFFFFF, 0x7FFFFF},
      // A textured fill's product is unsigned: a negative multiplier saturates.
      {"bitmap negative", true, 0, -128, 0, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    VectorData data;
    data.items.push_back(VectorBitmap(9, 6, 1, 1, {255, 255, 255, 255}));
    VectorFillData fill = c.bitmap ? VectorBitmapFill(9, 0) : VectorSolid(c.colour);
    data.items.push_back(VectorShape(1, {fill}, {VectorRectangle(0, 0, 10 * kPixel, 10 * kPixel, 0)}));
    VectorPlacementData p = VectorShow(1, 1);
    p.multiply[0] = c.multiplyRed;
    p.add[0] = c.addRed;
    data.frames.push_back({{p}, {}});
    data.bounds = {0, 10 * kPixel, 0, 10 * kPixel};
    std::unique_ptr<CSprite> sprite = Vector(data);
    Image image = Drawn([&] { sprite->DrawExt(0, 20, 20, 1, 1, 0, c.drawColour, 1); });
    EXPECT_EQ(Rgb(image.At(25, 25)), c.rgb) << c.what;
  }
}

TEST_F(VectorScreen, GradientAndBitmapFillsMapTheirTextures) {
  VectorData data;
  // A 2 x 1 bitmap, red then blue, scaled to 10 pixels a texel and repeated.
  data.items.push_back(VectorBitmap(3, 6, 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
  const float texel = 10 * kPixel;
  data.items.push_back(VectorShape(1, {VectorBitmapFill(3, 0, {1 / texel, 0, 0, 0, 1 / texel, 0})},
                                   {VectorRectangle(0, 0, 40 * kPixel, 10 * kPixel, 0)}));
  // Black to white over a square 40 pixels wide: the gradient's square (-16384..16384) spread over it.
  const float spread = 32768 / (40 * kPixel);
  data.items.push_back(
      VectorShape(2, {VectorGradient(0, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, {spread, 0, -16384, 0, 1, 0})},
                  {VectorRectangle(0, 0, 40 * kPixel, 10 * kPixel, 0)}));
  data.frames.push_back({{VectorShow(1, 1), VectorShow(2, 2, 0, 20 * kPixel)}, {}});
  data.bounds = {0, 40 * kPixel, 0, 30 * kPixel};
  std::unique_ptr<CSprite> sprite = Vector(data);
  Image image = Drawn([&] { sprite->Draw(0, 100, 100); });
  // The bitmap: texels of 10 pixels, red, blue, then repeated.
  EXPECT_EQ(Rgb(image.At(105, 105)), 0xFF0000u);
  EXPECT_EQ(Rgb(image.At(115, 105)), 0x0000FFu);
  EXPECT_EQ(Rgb(image.At(125, 105)), 0xFF0000u);
  // The gradient: dark at the left, light at the right, grey between.
  uint32_t left = image.At(101, 125) & 0xFF, middle = image.At(120, 125) & 0xFF, right = image.At(138, 125) & 0xFF;
  EXPECT_LT(left, 0x20u);
  EXPECT_GT(middle, 0x60u);
  EXPECT_LT(middle, 0xA0u);
  EXPECT_GT(right, 0xE0u);
}

// Where the clip frames show their colours: rows of the frame, each a run of pixels from the left.
struct ClipCase {
  const char* what;
  VectorData data;
  // y of a row, and the x range where its colour shows (empty: nowhere); the rest of the row is black.
  std::vector<std::tuple<int, int, int, uint32_t>> rows;
};

std::vector<ClipCase> ClipCases() {
  std::vector<ClipCase> cases;
  // The second placement clips the depths up to 3: the red (depth 2) and green (depth 3) rows show only
  // where the mask is (x 0..20); before the blue (depth 4) the clip ends.
  cases.push_back(
      {"a clip",
       OneFrame({Rectangle(0, 40, 40, 50, 0xFFFFFF00), Rectangle(0, 0, 20, 60, 0xFFFFFFFF),
                 Rectangle(0, 0, 40, 10, 0xFFFF0000), Rectangle(0, 10, 40, 20, 0xFF00FF00),
                 Rectangle(0, 20, 40, 30, 0xFF0000FF)},
                {VectorShow(0, 1), Clip(1, 1, 3), VectorShow(2, 2), VectorShow(3, 3), VectorShow(4, 4)}),
       {{5, 0, 20, 0xFE0000}, {15, 0, 20, 0x00FE00}, {25, 0, 40, 0x0000FE}, {45, 0, 40, 0xFEFE00}, {35, 0, 0, 0}}});
  // Two clips: x 0..30 for the depths up to 5, x 10..40 for those up to 4; the red (depth 3) shows where
  // both are, the green (depth 6) everywhere.
  cases.push_back({"nested clips",
                   OneFrame({Rectangle(0, 0, 30, 40, 0xFFFFFFFF), Rectangle(10, 0, 40, 40, 0xFFFFFFFF),
                             Rectangle(0, 0, 40, 10, 0xFFFF0000), Rectangle(0, 10, 40, 20, 0xFF00FF00)},
                            {Clip(0, 1, 5), Clip(1, 2, 4), VectorShow(2, 3), VectorShow(3, 6)}),
                   {{5, 10, 30, 0xFE0000}, {15, 0, 40, 0x00FE00}}});
  // A clip still in force after the last placement ends with the frame.
  cases.push_back({"a clip to the end",
                   OneFrame({Rectangle(0, 0, 20, 40, 0xFFFFFFFF), Rectangle(0, 0, 40, 10, 0xFFFF0000)},
                            {Clip(0, 1, 10), VectorShow(1, 2)}),
                   {{5, 0, 20, 0xFE0000}, {15, 0, 0, 0}}});
  return cases;
}

void ExpectRows(const Image& image, int left, int top, const ClipCase& c, const std::string& where) {
  for (const auto& [y, from, to, colour] : c.rows)
    for (int x = 0; x < 45; ++x) {
      uint32_t expected = x >= from && x < to ? colour : 0;
      uint32_t got = Rgb(image.At(left + x, top + y));
      if (got != expected) {
        ADD_FAILURE() << c.what << " " << where << ": pixel " << x << "," << y << " is " << std::hex << got
                      << ", expected " << expected;
        break;
      }
    }
}

TEST_F(VectorScreen, ClipsShowTheirPlacementsOnlyInsideTheMaskAndLeaveTheStencilClear) {
  for (const ClipCase& c : ClipCases()) {
    std::unique_ptr<CSprite> sprite = Vector(c.data);
    Image image = Drawn([&] { sprite->Draw(0, 100, 100); });
    ExpectRows(image, 100, 100, c, "drawn once");
    // Drawn again over the colours alone: a stencil left counting would clip the second drawing.
    GR_D3D_Clear(0, 1.0f, 0, 1);
    sprite->Draw(0, 100, 100);
    GR_Batch_Flush();
    ExpectRows(ReadScreen(), 100, 100, c, "drawn again");
    // Drawing after the frame is not clipped.
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_Draw_Rectangle(200, 200, 260, 260, 0);
    GR_Batch_Flush();
    EXPECT_EQ(ReadScreen().At(250, 250), kWhite) << c.what;
  }
}

TEST_F(VectorScreen, ClipsWorkInASurface) {
  const ClipCase c = ClipCases()[0];
  std::unique_ptr<CSprite> sprite = Vector(c.data);
  int32_t surface = GR_Surface_Create(64, 64, -1);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(surface));
  GR_Draw_Clear(0);
  sprite->Draw(0, 2, 2);
  GR_Batch_Flush();
  ASSERT_TRUE(GR_Surface_ResetTarget());
  int32_t w = 0, h = 0;
  uint8_t* bgra = GR_Surface_ReadPixels(surface, &w, &h);
  ASSERT_NE(bgra, nullptr);
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * h);
  std::memcpy(image.pixels.data(), bgra, image.pixels.size() * 4);
  MemoryManager_Free(bgra);
  GR_Surface_Free(surface, true);
  for (const auto& [y, from, to, colour] : c.rows)
    for (int x = 0; x < 45; ++x)
      ASSERT_EQ(Rgb(image.At(2 + x, 2 + y)), x >= from && x < to ? colour : 0u) << x << "," << y;
}

TEST_F(VectorScreen, FringesWidenShapesByThePixelTheLevelAsks) {
  VectorData data = OneFrame({Rectangle(0, 0, 20, 20, 0xFFFFFFFF, true)}, {VectorShow(0, 1)});
  data.version = 6;
  std::unique_ptr<CSprite> sprite = Vector(data);
  const VectorPlacement& placement = sprite->vectorFrames->frames[0].placements[0];
  Matrix drawing;
  Matrix_Identity(&drawing);
  drawing.m[0] = drawing.m[5] = kVectorScale;
  drawing.m[12] = drawing.m[13] = 100;
  VectorColour white = {{255, 255, 255, 255}}, fringe = {{255, 255, 255, 0}};
  // Two triangles; each of the four fringe edges adds two.
  EXPECT_EQ(sprite->RenderVectorFrame(placement, drawing, drawing, white, fringe, false), 2);
  EXPECT_EQ(sprite->RenderVectorFrame(placement, drawing, drawing, white, fringe, true), 10);
  g_VectorAALevel = 0;  // fringes of no width are still emitted
  EXPECT_EQ(sprite->RenderVectorFrame(placement, drawing, drawing, white, fringe, true), 10);
  GR_Batch_Flush();

  struct Case {
    uint8_t antiAlias;
    float level;
    bool widened;
  };
  const Case cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    g_VectorAntiAlias = c.antiAlias;
    g_VectorAALevel = c.level;
    Image image = Drawn([&] { sprite->Draw(0, 100, 100); });
    EXPECT_EQ(Rgb(image.At(110, 110)), 0xFEFEFEu) << int(c.antiAlias) << " " << c.level;
    // The row above the square's top edge: covered by the fringe only when it has a width.
    EXPECT_EQ(Rgb(image.At(110, 99)) != 0, c.widened) << int(c.antiAlias) << " " << c.level;
  }
}

TEST_F(VectorScreen, WhatDrawsNothing) {
  VectorData data;
  data.items.push_back(VectorBitmap(5, 6, 1, 1, {1, 2, 3, 4}));
  data.items.push_back(VectorShape(1, {VectorGradient(0, {}), VectorBitmapFill(99, 0), VectorSolid(0xFFFFFFFF)},
                                   {VectorRectangle(0, 0, 400, 400, 0), VectorRectangle(0, 0, 400, 400, 1),
                                    VectorRectangle(0, 0, 400, 400, -1), VectorRectangle(0, 0, 400, 400, 2)}));
  data.frames.push_back({{VectorShow(1, 1)}, {}});
  std::unique_ptr<CSprite> sprite = Vector(data);
  Matrix drawing;
  Matrix_Identity(&drawing);
  VectorColour white = {{255, 255, 255, 255}};
  struct Case {
    const char* what;
    uint32_t shows, item;
    int32_t triangles;
  };
  // Only the solid mesh draws: a gradient without stops has no texture, the bitmap id names no item, a
  // mesh without a fill style fills nothing.
  const Case cases[] = {{"the shape", 1, 1, 2}, {"not shown", 0, 1, 0}, {"a bitmap item", 1, 0, 0}};
  for (const Case& c : cases) {
    VectorPlacement p = sprite->vectorFrames->frames[0].placements[0];
    p.showsShape = c.shows;
    p.shapeItem = c.item;
    EXPECT_EQ(sprite->RenderVectorFrame(p, drawing, drawing, white, white, false), c.triangles) << c.what;
  }
  GR_Batch_Flush();
}

}  // namespace
}  // namespace gfx
