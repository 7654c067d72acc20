// A built game drawing through the drawing built-ins in its draw events, played by the runner on the
// offscreen display: the pixels of the frame are read back from the game itself once its draw events ran.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

TEST(Drawing, DrawEventsPaintTheFrameInDepthOrderOverTheRoomColour) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Drawing";
  Object back, front, reader;
  back.name = "obj_back";
  back.depth = 10;
  back.events.push_back({kEventDraw, 0, "draw_set_colour(c_red); draw_rectangle(10, 10, 49, 49, false);"});
  front.name = "obj_front";
  front.depth = -10;
  front.events.push_back({kEventDraw, 0, "draw_set_colour(c_lime); draw_rectangle(30, 30, 69, 69, false);"});
  // The reader is deepest of all, so its draw end runs after every draw event of the frame.
  reader.name = "obj_reader";
  reader.depth = 100;
  reader.events.push_back({kEventDraw, kDrawEnd,
                           "show_debug_message(string(draw_getpixel(20, 20)) + \" \" + string(draw_getpixel(40, 40))"
                           " + \" \" + string(draw_getpixel(60, 60)) + \" \" + string(draw_getpixel(200, 200)));"
                           "frames += 1; if (frames == 2) game_end();"});
  reader.events.push_back({kEventCreate, 0, "frames = 0;"});
  int32_t backIndex = game.AddObject(back);
  int32_t frontIndex = game.AddObject(front);
  int32_t readerIndex = game.AddObject(reader);
  Room room;
  room.name = "rm_paint";
  room.colour = 0x204080;  // blue 0x20, green 0x40, red 0x80
  // Created front first: the order of creation must not decide which one is drawn on top.
  room.instances = {{0, 0, frontIndex}, {0, 0, backIndex}, {0, 0, readerIndex}};
  game.AddRoom(room);

  test::TempDir dir;
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "paint.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run =
      test::RunRunner({"-game", dir / "paint.win", "-output", dir / "out.txt", "-noerrors"}, dir.path());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  // Red alone, green over red, green alone, then the room's colour; script colours are 0xBBGGRR.
  const std::string frame = std::to_string(0x0000FF) + " " + std::to_string(0x00FF00) + " " +
                            std::to_string(0x00FF00) + " " + std::to_string(0x204080) + "\n";
  ASSERT_TRUE(test::FileExists(dir / "out.txt")) << run.err;
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), frame + frame);
}

}  // namespace
