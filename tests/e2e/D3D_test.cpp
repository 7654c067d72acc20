// A built game drawing in 3D through its draw event: a block under a perspective camera and a frozen
// vertex buffer beside it, read back by the game itself.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// Colours stand in for geometry here: the block is red and the buffer's quad lime, so one pixel
// read inside each shows that both were drawn and where the camera put them.
TEST(D3D, ABlockAndAFrozenVertexBufferDrawUnderAPerspectiveCamera) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Blocks";
  Object viewer;
  viewer.name = "obj_viewer";
  // The buffer is built once and only submitted afterwards. Its six vertices are two triangles
  // sharing the diagonal from (100, -20) to (60, 20), which passes through the quad's centre (80,
  // 0), where the pixel is read.
  viewer.events.push_back({kEventCreate, 0,
                           "frames = 0;"
                           "vertex_format_begin(); vertex_format_add_position_3d(); vertex_format_add_colour();"
                           "format = vertex_format_end();"
                           "buffer = vertex_create_buffer(); vertex_begin(buffer, format);"
                           "x = 60; y = -20;"
                           "vertex_position_3d(buffer, x, y, 0); vertex_colour(buffer, c_lime, 1);"
                           "vertex_position_3d(buffer, x + 40, y, 0); vertex_colour(buffer, c_lime, 1);"
                           "vertex_position_3d(buffer, x, y + 40, 0); vertex_colour(buffer, c_lime, 1);"
                           "vertex_position_3d(buffer, x + 40, y, 0); vertex_colour(buffer, c_lime, 1);"
                           "vertex_position_3d(buffer, x + 40, y + 40, 0); vertex_colour(buffer, c_lime, 1);"
                           "vertex_position_3d(buffer, x, y + 40, 0); vertex_colour(buffer, c_lime, 1);"
                           "vertex_end(buffer); vertex_freeze(buffer);"});
  // The block's front face is 180 from the eye, so it reaches about 46 pixels either side of the
  // centre, while the quad covers roughly columns 445 to 528. Neither hides the other's sample.
  // The second draw repeats the whole sequence with the same frozen buffer.
  viewer.events.push_back({kEventDraw, 0,
                           "d3d_start();"
                           "d3d_set_projection_ext(0, 0, -200, 0, 0, 0, 0, 1, 0, 60, 640 / 480, 1, 1000);"
                           "draw_set_colour(c_red);"
                           "d3d_draw_block(-20, -20, -20, 20, 20, 20, -1, 1, 1);"
                           "vertex_submit(buffer, pr_trianglelist, -1);"
                           // The quad's centre, x = 80 at 200 in front of the eye, lands 166 pixels right.
                           "show_debug_message(string(draw_getpixel(320, 240)) + \" \""
                           " + string(draw_getpixel(486, 240)));"
                           "d3d_end();"
                           "frames += 1; if (frames == 2) game_end();"});
  int32_t index = game.AddObject(viewer);
  Room room;
  room.name = "rm_blocks";
  // Differs from both expected colours.
  room.colour = 0;
  room.instances = {{0, 0, index}};
  game.AddRoom(room);

  test::TempDir dir;
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "blocks.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run =
      test::RunRunner({"-game", dir / "blocks.win", "-output", dir / "out.txt", "-noerrors"}, dir.path());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  // Colours keep red in the low byte, so each frame prints "255 65280".
  const std::string frame = std::to_string(0x0000FF) + " " + std::to_string(0x00FF00) + "\n";
  // The whole file is compared, so a third frame or any other message in it fails the test too.
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), frame + frame);
}

}  // namespace
