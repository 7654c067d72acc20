// A built game with the debug overlay: the real frame rate scripts read, the overlay switched on and off by
// its built-in while frames are drawn, and the frame-rate statistics a short run prints when it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

TEST(Overlay, ShownByItsBuiltInWhileTheFrameRateMovesAndAShortRunPrintsTheUntouchedStatistics) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Overlay";
  Object counter;
  counter.name = "obj_counter";
  counter.events.push_back({kEventCreate, 0, "frames = 0; show_debug_message(string(fps_real));"});
  // A text argument does nothing; the overlay then shows for frames 2 to 4 and goes.
  counter.events.push_back({kEventStep, 0, R"(
    frames += 1;
    if (frames == 2) { show_debug_overlay("1"); show_debug_overlay(1); }
    if (frames == 5) { show_debug_overlay(0); show_debug_message(string(fps_real > 0)); }
    if (frames == 6) game_end();
  )"});
  Room room;
  room.name = "rm_overlay";
  room.speed = 60;
  room.instances = {{0, 0, game.AddObject(counter)}};
  game.AddRoom(room);

  test::TempDir dir;
  test::Played played = test::PlayGameFile(dir, game.Bytes(), dir / "data");
  const test::ProcessResult& run = played.run;
  ASSERT_TRUE(test::CleanEnd(run)) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(played.out, "0\n1\n");
  const std::string rule = "---------------------------------------------------------------\n";
  EXPECT_NE((run.out + run.err).find(rule + "minFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + rule),
            std::string::npos)
      << run.out << run.err;
}

}  // namespace
