// A frame of shapes whose pixels the drawing rules fix exactly, saved as PNG and compared with the expected
// image: filled and outlined rectangles, lines in three directions, points, a thick line and a triangle.
#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Primitive.h"
#include "GraphicsFixture.h"

namespace gfx {
namespace {

using ScreenshotScreen = Screen;

void DrawShapes() {
  GR_Draw_ClearAlpha(0x402010, 1.0f);  // dark blue
  GR_Draw_SetColour(0x0000FF);
  GR_Draw_Rectangle(20, 20, 119, 79, 0);
  GR_Draw_SetColour(0x00FF00);
  GR_Draw_Rectangle(140, 20, 239, 79, 1);
  GR_Draw_Rectangle(150, 30, 150, 30, 1);  // a one-pixel outline
  GR_Draw_SetColour(0xFFFFFF);
  GR_Draw_Line(20, 100, 239, 100);
  GR_Draw_Line(20, 110, 20, 200);
  GR_Draw_Line(40, 110, 130, 200);
  GR_Draw_Line(239, 110, 149, 200);
  for (int i = 0; i < 10; ++i) GR_Draw_Point(260.0f + i * 4, 20.0f + i * 2);
  GR_Draw_SetColour(0x00FFFF);
  GR_Draw_LineWidth(260, 60, 380, 60, 6);
  GR_Draw_SetColour(0xFF00FF);
  GR_Draw_Triangle(260, 100, 380, 100, 260, 200, 0);
  GR_Draw_Triangle(300, 120, 380, 200, 300, 200, 1);
}

TEST_F(ScreenshotScreen, ShapesMatchTheExpectedImage) {
  DrawShapes();
  Image image = ReadScreen();
  ASSERT_EQ(image.width, kWidth);
  std::string saved = std::string(RUNNER_BINARY_DIR) + "/graphics_shapes.png";
  ASSERT_TRUE(WritePng(saved, image));
  Image expected;
  ASSERT_TRUE(ReadPng(std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/graphics/shapes.png", &expected))
      << "no expected image; this frame is in " << saved;
  ASSERT_EQ(expected.width, image.width);
  ASSERT_EQ(expected.height, image.height);
  int differing = 0;
  for (size_t i = 0; i < image.pixels.size(); ++i)
    if (image.pixels[i] != expected.pixels[i] && differing++ < 5)
      ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << image.pixels[i]
                    << " expected " << expected.pixels[i];
  EXPECT_EQ(differing, 0) << "this frame is in " << saved;
}

}  // namespace
}  // namespace gfx
