// Built games using particles, played by the runner on the offscreen display: what the built-ins report,
// the lines a missing system or type prints, and the pixels of shape and sprite particles read back from
// the game's own draw end (place, colour, additive blending, draw order, depth among instances, frames).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

using test::Played;

// A black room holding one instance of each object; prepare adds resources (and tiles to the room) before
// the objects.
Played PlayOneRoom(const std::string& name, const std::vector<Object>& objects,
                   const std::function<void(GameBuilder&, Room&)>& prepare = {}) {
  GameBuilder game(CodeMode::Text);
  game.header.name = name;
  Room room;
  room.name = "rm_" + name;
  room.colour = 0;
  if (prepare) prepare(game, room);
  for (const Object& object : objects) room.instances.push_back({0, 0, game.AddObject(object)});
  game.AddRoom(room);
  test::TempDir dir;
  return test::PlayGameFile(dir, game.Bytes(), dir.path());
}

Object Make(const std::string& name, int32_t depth, int32_t event, int32_t subType, const std::string& code) {
  Object object;
  object.name = name;
  object.depth = depth;
  object.events.push_back({event, subType, code});
  return object;
}

void ExpectCleanEnd(const Played& played) {
  ASSERT_FALSE(played.run.timedOut);
  EXPECT_EQ(played.run.exitCode, 0) << played.run.out << played.run.err;
  EXPECT_EQ(played.run.err.find("Sanitizer"), std::string::npos) << played.run.err;
}

TEST(Particles, BuiltInsReportCountsHandlesAndMissingSystemsAndTypes) {
  Played played = PlayOneRoom(
      "particles", {Make("obj_control", 0, kEventCreate, 0,
                         "ps = part_system_create(); t = part_type_create();"
                         "part_particles_create(ps, 10, 10, t, 2.5);"
                         "part_particles_create(ps, 10, 10, t, -3);"
                         "show_debug_message(string(part_particles_count(ps)));"
                         "part_particles_create(ps + 5, 0, 0, t, 1);"
                         "part_particles_create_colour(ps, 0, 0, t + 7, c_red, 1);"
                         "show_debug_message(string(part_emitter_create(99)));"
                         "effect_create_above(ef_explosion, 100, 100, 1, 255);"
                         "show_debug_message(string(part_system_exists(2)) + \" \" + "
                         "string(part_particles_count(2)) + \" \" + string(part_particles_count(1)));"
                         "show_debug_message(string(part_type_exists(35)) + \" \" + string(part_type_exists(36)));"
                         "game_end();")});
  ExpectCleanEnd(played);
  // Below is system 1, above system 2; the effect's 35 types follow the game's own.
  EXPECT_EQ(played.out, "2\n-1\n1 21 0\n1 0\n");
  EXPECT_NE(played.run.out.find("part_particles_create :: particle system does not exist!\n"), std::string::npos)
      << played.run.out;
  EXPECT_NE(played.run.out.find("part_particles_create :: particle type does not exist!\n"), std::string::npos);
}

std::vector<int64_t> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<int64_t> numbers;
  for (int64_t n; in >> n;) numbers.push_back(n);
  return numbers;
}

// A grey 8 x 8 tile in the corner, away from everything else: with tiles the room takes its other walk
// by depth.
void AddCornerTile(GameBuilder& game, Room& room) {
  game.AddTexture(EncodePng(8, 8, std::vector<uint32_t>(64, 0xFF808080)));
  Background background;
  background.name = "bg_grey";
  background.page = game.AddTexturePageEntry({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
  RoomTile tile;
  tile.x = 600;
  tile.y = 400;
  tile.background = game.AddBackground(background);
  tile.width = tile.height = 8;
  tile.depth = 5;
  room.tiles.push_back(tile);
}

// One frame: a blue rectangle at depth 10 and a green one at depth -10 around a red square particle at
// depth 0; two additive particles on one spot; two pairs drawn oldest and newest first; and two additive
// systems at 10 and 10.005, which the room draws together once. Played without tiles and with one.
class ParticlePixels : public ::testing::TestWithParam<bool> {};

TEST_P(ParticlePixels, ShapesBlendingOrderAndDepth) {
  const std::string setup =
      "red = part_type_create(); part_type_shape(red, pt_shape_square); part_type_size(red, 0.5, 0.5, 0, 0);"
      "part_type_colour1(red, c_red);"
      "blue = part_type_create(); part_type_shape(blue, pt_shape_square); part_type_size(blue, 0.25, 0.25, 0, 0);"
      "part_type_colour1(blue, c_blue);"
      "small = part_type_create(); part_type_shape(small, pt_shape_square); part_type_size(small, 0.25, 0.25, 0, 0);"
      "part_type_colour1(small, c_red);"
      "glow = part_type_create(); part_type_shape(glow, pt_shape_square); part_type_size(glow, 0.25, 0.25, 0, 0);"
      "part_type_colour1(glow, $000060); part_type_blend(glow, true);"
      "middle = part_system_create(); part_particles_create(middle, 50, 50, red, 1);"
      "part_particles_create(middle, 200, 50, glow, 2);"
      "part_particles_create(middle, 300, 50, small, 1); part_particles_create(middle, 300, 50, blue, 1);"
      "reversed = part_system_create(); part_system_draw_order(reversed, false);"
      "part_particles_create(reversed, 400, 50, small, 1); part_particles_create(reversed, 400, 50, blue, 1);"
      "a = part_system_create(); part_system_depth(a, 10); part_particles_create(a, 500, 50, glow, 1);"
      "b = part_system_create(); part_system_depth(b, 10.005); part_particles_create(b, 560, 50, glow, 1);";
  Object reader = Make("obj_reader", 100, kEventCreate, 0, setup);
  // Drawn first by the newest-first system, a particle of life 0 made just before the room draws it: it
  // is skipped, and the two behind it are still drawn.
  reader.events.push_back({kEventDraw, 0,
                           "dead = part_type_create(); part_type_shape(dead, pt_shape_square); part_type_life(dead, 0, 0);"
                           "part_particles_create(reversed, 600, 200, dead, 1);"});
  reader.events.push_back({kEventDraw, kDrawEnd,
                           "show_debug_message(string(draw_getpixel(25, 25)) + \" \" + string(draw_getpixel(45, 45))"
                           " + \" \" + string(draw_getpixel(62, 62)) + \" \" + string(draw_getpixel(200, 50))"
                           " + \" \" + string(draw_getpixel(300, 50)) + \" \" + string(draw_getpixel(400, 50))"
                           " + \" \" + string(draw_getpixel(500, 50)) + \" \" + string(draw_getpixel(560, 50))"
                           " + \" \" + string(draw_getpixel(50, 200)) + \" \" + string(draw_getpixel(604, 404)));"
                           "game_end();"});
  std::function<void(GameBuilder&, Room&)> prepare;
  if (GetParam()) prepare = AddCornerTile;
  Played played = PlayOneRoom(
      "pixels", {Make("obj_back", 10, kEventDraw, 0, "draw_set_colour(c_blue); draw_rectangle(20, 20, 79, 79, false);"),
                 Make("obj_front", -10, kEventDraw, 0,
                      "draw_set_colour(c_lime); draw_rectangle(60, 60, 99, 99, false);"),
                 reader},
      prepare);
  ExpectCleanEnd(played);
  std::vector<int64_t> pixels = Numbers(played.out);
  ASSERT_EQ(pixels.size(), 10u) << played.out;
  EXPECT_EQ(pixels[0], 0xFF0000) << "the back rectangle alone";
  EXPECT_EQ(pixels[1], 0x0000FF) << "the particle over the back rectangle";
  EXPECT_EQ(pixels[2], 0x00FF00) << "the front rectangle over the particle";
  EXPECT_NEAR(pixels[3], 0xC0, 1) << "two additive particles sum";
  EXPECT_EQ(pixels[4], 0xFF0000) << "oldest first: the newer blue on top";
  EXPECT_EQ(pixels[5], 0x0000FF) << "newest first: the older red on top";
  EXPECT_NEAR(pixels[6], 0x60, 1) << "the system at 10 drawn once";
  EXPECT_NEAR(pixels[7], 0x60, 1) << "the system at 10.005 drawn once";
  EXPECT_EQ(pixels[8], 0) << "nothing elsewhere";
  EXPECT_EQ(pixels[9], GetParam() ? 0x808080 : 0) << "the tile";
}

INSTANTIATE_TEST_SUITE_P(Particles, ParticlePixels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithATile") : std::string("WithoutTiles");
                         });

// A sprite of four 8 x 8 frames (red, green, blue, white): a type that does not animate shows its first
// frame, one that animates shows the frame of its age, one stretched over a life of 2 the frame half-way
// through the four.
TEST(Particles, SpriteParticlesShowTheFrameOfTheirAnimation) {
  auto prepare = [](GameBuilder& game, Room&) {
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<uint32_t> pixels(32 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) pixels[static_cast<size_t>(y * 32 + x)] = colours[x / 8];
    game.AddTexture(EncodePng(32, 8, pixels));
    Sprite sprite;
    sprite.name = "spr_frames";
    sprite.width = sprite.height = 8;
    sprite.right = sprite.bottom = 7;
    for (int16_t f = 0; f < 4; ++f)
      sprite.frames.push_back(game.AddTexturePageEntry({static_cast<int16_t>(f * 8), 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}));
    game.AddSprite(sprite);
  };
  Object reader = Make("obj_reader", 0, kEventCreate, 0,
                       "ps = part_system_create();"
                       "still = part_type_create(); part_type_sprite(still, spr_frames, false, false, false);"
                       "part_particles_create(ps, 100, 100, still, 1);"
                       "moving = part_type_create(); part_type_sprite(moving, spr_frames, true, false, false);"
                       "part_particles_create(ps, 200, 100, moving, 1);"
                       "stretched = part_type_create(); part_type_sprite(stretched, spr_frames, true, true, false);"
                       "part_type_life(stretched, 2, 2); part_particles_create(ps, 300, 100, stretched, 1);");
  reader.events.push_back({kEventDraw, kDrawEnd,
                           "show_debug_message(string(draw_getpixel(104, 104)) + \" \" + string(draw_getpixel(204, 104))"
                           " + \" \" + string(draw_getpixel(304, 104))); game_end();"});
  Played played = PlayOneRoom("sprites", {reader}, prepare);
  ExpectCleanEnd(played);
  EXPECT_EQ(Numbers(played.out), (std::vector<int64_t>{0x0000FF, 0x00FF00, 0xFF0000})) << played.out;
}

}  // namespace
