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
  ExpectMatchesFixture(image, "shapes");
}

}  // namespace
}  // namespace gfx
