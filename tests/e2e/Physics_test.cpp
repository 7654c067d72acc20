// A physics game run by the runner from a written description, in debug mode: a ball made by script
// falls onto a floor, the pair's collision event ends the game, and the run ends cleanly.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

TEST(Physics, ABallMadeByScriptFallsOntoAFloorAndTheirCollisionEndsTheGame) {
  std::unique_ptr<gamebuilder::GameBuilder> game = gamebuilder::ParseDescription(R"(
mode text
header name="Fall"
object obj_floor
event create <<
  f = physics_fixture_create(); physics_fixture_set_box_shape(f, 100, 10);
  physics_fixture_bind(f, id); physics_fixture_delete(f);
>>
object obj_ball
event create <<
  f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 5); physics_fixture_set_density(f, 1);
  physics_fixture_bind(f, id); physics_fixture_delete(f); frames = 0;
>>
event step <<
  frames += 1; if (frames > 120) { show_debug_message('no landing'); game_end(); }
>>
event collision obj_floor <<
  show_debug_message('landed ' + string(y > 180 && y < 190) + ' with ' + string(phy_collision_points) + ' point');
  game_end();
>>
room rm_fall speed=60 physics=1 gravity-x=0 gravity-y=10 pixels-to-metres=0.01
instance obj_ball 100 50
instance obj_floor 100 200
)");
  test::TempDir dir;
  std::string path = dir / "fall.win";
  game->WriteFile(path);
  test::ProcessResult r =
      test::RunRunner({"-debug", "-game", path, "-output", dir / "out.txt", "-noerrors"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // The floor's top is at 190 and the ball's radius 5: it touches with its centre a little above 185, at one
  // point of contact.
  EXPECT_NE(test::ReadFile(dir / "out.txt").find("landed 1 with 1 point\n"), std::string::npos)
      << test::ReadFile(dir / "out.txt");
}

}  // namespace
