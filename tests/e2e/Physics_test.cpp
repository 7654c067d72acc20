// Physics games run by the runner from written descriptions: a ball made by script falls onto a floor in
// debug mode, the pair's collision event ends the game, and the run ends cleanly; liquid particles drawn
// as sprite frames and the debug views, read back from the game's draw end.
#include <gtest/gtest.h>

#include <string>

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

// The game's prints when it is played in a fresh folder.
std::string Play(const std::string& description) {
  std::unique_ptr<gamebuilder::GameBuilder> game = gamebuilder::ParseDescription(description);
  test::TempDir dir;
  test::Played played = test::PlayGameFile(dir, game->Bytes(), dir.path());
  EXPECT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.run.exitCode, 0) << played.run.out << played.run.err;
  return played.out;
}

// 1 x 1 pixel frames: white, then red, green and blue.
constexpr const char* kFrames = R"(
texture width=1 height=1 colour=0xFFFFFFFF
texture width=1 height=1 colour=0xFFFF0000
texture width=1 height=1 colour=0xFF00FF00
texture width=1 height=1 colour=0xFF0000FF
page x=0 y=0 width=1 height=1 texture=0
page x=0 y=0 width=1 height=1 texture=1
page x=0 y=0 width=1 height=1 texture=2
page x=0 y=0 width=1 height=1 texture=3
sprite spr_white width=1 height=1 right=0 bottom=0 pages=0
sprite spr_rgb width=1 height=1 right=0 bottom=0 pages=1,2,3
)";

TEST(Physics, ParticlesDrawAsSpriteFramesAtTheirPlacesInTheirColours) {
  // Category 1 at (20, 30) in orange, category 2 at (60, 30), category 3 at (100, 30). Each drawing picks
  // its category: the plain one in the particle's colour, sub-image 5 of three frames (frame 2, blue), and
  // the extended one 4 x 2 pixels large in green.
  std::string out = Play(std::string("mode text\nheader name=\"Liquid\"\n") + kFrames + R"(
object obj_liquid
event create <<
  physics_particle_create(0, 20, 30, 0, 0, 33023, 1, 1);
  physics_particle_create(0, 60, 30, 0, 0, c_white, 1, 2);
  physics_particle_create(0, 100, 30, 0, 0, c_white, 1, 3);
>>
event draw <<
  physics_particle_draw(0, 1, spr_white, 0);
  physics_particle_draw(0, 2, spr_rgb, 5);
  physics_particle_draw_ext(0, 3, spr_white, 0, 4, 2, 0, 65280, 1);
  physics_particle_draw(0, 2, 999, 0);
>>
event draw 73 <<
  show_debug_message(string(draw_getpixel(20, 30)) + ' ' + string(draw_getpixel(21, 30)) + ' ' +
    string(draw_getpixel(60, 30)) + ' ' + string(draw_getpixel(103, 31)) + ' ' + string(draw_getpixel(104, 31)) +
    ' ' + string(draw_getpixel(101, 32)));
  game_end();
>>
room rm_liquid colour=0 physics=1 gravity-x=0 gravity-y=0 pixels-to-metres=0.1
instance obj_liquid 0 0
)");
  EXPECT_EQ(out, "33023 0 16711680 65280 0 0\n");
}

TEST(Physics, TheDebugViewsDrawWhereTheBodiesAre) {
  // A static box at (100, 100) and a body of a circle of radius 10 at (300, 100). The world's centres of
  // mass: 4 pixels of red to the right of the box and of blue below it (a line leaves out its first
  // pixel); oriented boxes draw nothing; the circle's own view rings it in the draw colour, its inside
  // left clear.
  std::string out = Play(R"(
mode text
header name="DebugViews"
object obj_box
event create <<
  f = physics_fixture_create(); physics_fixture_set_box_shape(f, 10, 10); physics_fixture_bind(f, id);
  physics_fixture_delete(f);
>>
object obj_ball
event create <<
  f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 10); physics_fixture_bind(f, id);
  physics_fixture_delete(f);
>>
event draw <<
  physics_world_draw_debug(16);
  physics_world_draw_debug(4);
  draw_set_colour(c_lime);
  physics_draw_debug();
>>
event draw 73 <<
  ring = 0;
  for (xx = 285; xx <= 295; xx += 1) ring += draw_getpixel(xx, 100) == c_lime;
  show_debug_message(string(draw_getpixel(104, 100)) + ' ' + string(draw_getpixel(100, 104)) + ' ' +
    string(draw_getpixel(105, 100)) + ' ' + string(draw_getpixel(100, 100)) + ' ' + string(ring > 0) + ' ' +
    string(draw_getpixel(296, 96)));
  game_end();
>>
room rm_debug colour=0 physics=1 gravity-x=0 gravity-y=0 pixels-to-metres=0.1
instance obj_box 100 100
instance obj_ball 300 100
)");
  EXPECT_EQ(out, "255 16711680 0 0 1 0\n");
}

}  // namespace
