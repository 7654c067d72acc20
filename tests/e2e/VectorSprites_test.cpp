// Vector sprites in played games: one from the game file drawn by its instance, ones added from ".kks" files
// in the save area (drawn, and colliding by their masks), and a damaged file refused with a line saying
// why.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "tools/gamebuilder/VectorData.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;
constexpr float kPixel = 20;

// One frame, 20 x 20 pixels, of an opaque square of the colour from (5, 5) to (15, 15); with masks when
// given.
VectorData Square(uint32_t colour, std::vector<std::string> mask = {}) {
  VectorData data;
  data.items.push_back(VectorShape(1, {VectorSolid(colour)}, {VectorRectangle(0, 0, 10 * kPixel, 10 * kPixel, 0)}));
  VectorPlacementData placement = VectorShow(0, 1, 5 * kPixel, 5 * kPixel);
  placement.add[3] = 1;  // opaque: the colour transform leaves 254 of 255
  data.frames.push_back({{placement}, {0, 20 * kPixel, 0, 20 * kPixel}});
  data.bounds = {0, 20 * kPixel, 0, 20 * kPixel};
  if (!mask.empty()) {
    data.width = static_cast<uint32_t>(mask[0].size());
    data.height = static_cast<uint32_t>(mask.size());
    data.masks = {RunLengths(mask)};
  }
  return data;
}

TEST(VectorSprites, FromTheGameFileAndFromFilesDrawAndCollide) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Vectors";
  Sprite fromFile;
  fromFile.name = "spr_square";
  fromFile.width = fromFile.height = 20;
  fromFile.vectorData = WriteVectorData(Square(0xFFFF0000));
  int32_t square = game.AddSprite(fromFile);

  Object shown;
  shown.name = "obj_shown";
  shown.sprite = square;
  int32_t shownObject = game.AddObject(shown);
  Object target;
  target.name = "obj_target";
  int32_t targetObject = game.AddObject(target);
  Object maker;
  maker.name = "obj_maker";
  maker.events.push_back(
      {kEventCreate, 0,
       "v = sprite_add(\"holed.kks\", 1, false, false, 0, 0);"
       "u = sprite_add(\"upper.KKS\", 1, false, false, 0, 0);"
       "b = sprite_add(\"broken.kks\", 1, false, false, 0, 0);"
       "t = instance_create(300, 300, obj_target); t.sprite_index = v;"
       "show_debug_message(\"added \" + string(sprite_get_width(v)) + \"x\" + string(sprite_get_height(v))"
       " + \" frames \" + string(sprite_get_number(v)) + \" upper \" + string(u >= 0) + \" broken \" + string(b));"
       "show_debug_message(\"solid \" + string(collision_point(300, 300, obj_target, true, false) == t)"
       " + \" hole \" + string(collision_point(301, 301, obj_target, true, false) == noone));"});
  maker.events.push_back({kEventDraw, 0, "draw_sprite_ext(v, 0, 400, 100, 2, 2, 0, c_white, 1);"});
  maker.events.push_back(
      {kEventDraw, kDrawEnd,
       "show_debug_message(\"pixels \" + string(draw_getpixel(110, 110)) + \" \" + string(draw_getpixel(104, 110))"
       " + \" \" + string(draw_getpixel(425, 125)) + \" \" + string(draw_getpixel(405, 125)));"
       "game_end();"});
  int32_t makerObject = game.AddObject(maker);
  Room room;
  room.name = "rm_vectors";
  room.colour = 0;
  room.instances = {{100, 100, shownObject}, {0, 0, makerObject}};
  game.AddRoom(room);
  (void)targetObject;

  test::TempDir dir;
  std::filesystem::create_directories(dir / "data/Vectors");
  WriteVectorFile(dir / "data/Vectors/holed.kks", Square(0xFF00FF00, {"####", "#..#", "#..#", "####"}));
  WriteVectorFile(dir / "data/Vectors/upper.KKS", Square(0xFF0000FF));
  std::vector<uint8_t> broken = WriteVectorData(Square(0xFF0000FF));
  broken.resize(broken.size() - 4);
  test::WriteFile(dir / "data/Vectors/broken.kks", std::string(broken.begin(), broken.end()));

  test::Played played = test::PlayGameFile(dir, game.Bytes(), dir / "data", true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  // The file's masks make it precise and give its size.
  EXPECT_NE(played.out.find("added 4x4 frames 1 upper 1 broken -1\n"), std::string::npos) << played.out;
  EXPECT_NE(played.out.find("solid 1 hole 1\n"), std::string::npos) << played.out;
  EXPECT_NE(played.debug.find("broken.kks is not loaded: "), std::string::npos) << played.debug;
  // The game file's red square at (105..115, 105..115); the added green one drawn twice as large from
  // (410, 110). Each channel loses a unit to the colour transform.
  EXPECT_NE(played.out.find("pixels 254 0 65024 0\n"), std::string::npos) << played.out;
}

}  // namespace
