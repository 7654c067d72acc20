// Built games that add, read, change and delete tiles while they run: the tile built-ins' results and
// messages, and the room's picture read back after layers are hidden and a tile changes depth.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/ImageFiles.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;
constexpr uint32_t kYellow = 0xFFFFFF00, kRed = 0xFFFF0000;

using test::Played;

// A 4 x 4 page of one colour and its entry.
int32_t SolidEntry(GameBuilder& game, uint32_t colour) {
  int32_t texture = game.AddTexture(EncodePng(4, 4, std::vector<uint32_t>(16, colour)));
  return game.AddTexturePageEntry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)});
}

int32_t AddYellowBackground(GameBuilder& game) {
  return game.AddBackground({"bg_tile", false, false, true, SolidEntry(game, kYellow)});
}

// A room of the default size, black, holding the instances.
Room BlackRoom(std::vector<RoomInstance> instances) {
  Room room;
  room.name = "rm_tiles";
  room.colour = 0;
  room.instances = std::move(instances);
  return room;
}

TEST(Tiles, TheBuiltInsAddReadChangeAndDeleteTilesByIdAndByLayer) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "TileBuiltIns";
  AddYellowBackground(game);
  Object controller;
  controller.name = "obj_controller";
  // Everything in one event: the room sorts its tiles by depth before it draws, which would reorder them.
  controller.events.push_back({kEventCreate, 0, R"(
    r = tile_get_ids();
    show_debug_message(string(is_array(r)) + " " + string(r));
    a = tile_add(bg_tile, 0, 0, 4, 4, 10, 20, 1000);
    b = tile_add(bg_tile, 0, 0, 4, 4, 30, 20, 1000.5);
    c = tile_add(bg_tile, 0, 0, 4, 4, 50, 20, 1000);
    show_debug_message(string(b - a) + " " + string(c - b) + " " + string(tile_get_count()));
    show_debug_message(string(tile_get_xscale(a)) + " " + string(tile_get_yscale(a)) + " " +
        string(tile_get_blend(a)) + " " + string(tile_get_alpha(a)) + " " + string(tile_get_visible(a)) + " " +
        string(tile_get_depth(b)) + " " + string(tile_get_x(c)) + " " + string(tile_get_y(c)) + " " +
        string(tile_get_width(c)) + " " + string(tile_get_background(c)));
    r = tile_get_ids();
    show_debug_message(string(array_length_1d(r)) + " " + string(r[0] == a) + string(r[1] == b) + string(r[2] == c));
    r = tile_get_ids_at_depth(1000);
    show_debug_message(string(array_length_1d(r)) + " " + string(r[0] == a) + string(r[1] == c));
    r = tile_get_ids_at_depth(7);
    show_debug_message(string(array_length_1d(r)) + " " + string(r[0]));
    show_debug_message(string(tile_get_id(2.7) == c) + " " + string(tile_get_id(-1)) + " " + string(tile_get_id(3)));

    tile_layer_hide(1000);
    show_debug_message(string(tile_get_visible(a)) + string(tile_get_visible(b)) + string(tile_get_visible(c)));
    tile_layer_show(1000);
    show_debug_message(string(tile_get_visible(a)) + string(tile_get_visible(b)) + string(tile_get_visible(c)));
    tile_layer_shift(1000, 5, -3);
    show_debug_message(string(tile_get_x(a)) + " " + string(tile_get_y(a)) + " " + string(tile_get_x(b)));
    // a covers 15..19 x 17..21, d 16..20 x 17..21: the nearer centre wins.
    d = tile_add(bg_tile, 0, 0, 4, 4, 16, 17, 1000);
    show_debug_message(string(tile_layer_find(1000, 18.5, 19) == d) + string(tile_layer_find(1000, 16.2, 19) == a) +
        " " + string(tile_layer_find(1000, 100, 100)) + " " + string(tile_layer_find(999, 18.5, 19)));
    tile_layer_delete_at(1000, 18.5, 19);
    show_debug_message(string(tile_exists(a)) + string(tile_exists(d)) + string(tile_exists(c)) + " " +
        string(tile_get_count()));
    tile_layer_depth(1000.5, 2000);
    show_debug_message(string(tile_get_depth(b)));
    tile_layer_delete(2000);
    show_debug_message(string(tile_exists(b)) + " " + string(tile_get_count()));
    tile_delete(c);
    show_debug_message(string(tile_get_x(c)) + " " + string(tile_exists(c)) + " " + string(tile_get_count()));
    tile_set_alpha(c, 0.5);
    tile_delete(c);

    show_debug_message(string(tile_add(99, 0, 0, 4, 4, 0, 0, 0)) + " " + string(tile_get_count()));
    e = tile_add(bg_tile, 0, 0, 4, 4, 0, 0, 0);
    tile_set_background(e, 99);
    tile_set_position(e, 1.5, -2);
    tile_set_region(e, 1.4, 2.6, 3, 4);
    tile_set_scale(e, 2, -1);
    tile_set_blend(e, 255.4);
    tile_set_alpha(e, 1.5);
    tile_set_depth(e, -7.25);
    tile_set_visible(e, 0.4);
    show_debug_message(string(tile_get_background(e)) + " " + string(tile_get_x(e)) + " " + string(tile_get_y(e)) +
        " " + string(tile_get_left(e)) + " " + string(tile_get_top(e)) + " " + string(tile_get_width(e)) + " " +
        string(tile_get_height(e)) + " " + string(tile_get_xscale(e)) + " " + string(tile_get_yscale(e)) + " " +
        string(tile_get_blend(e)) + " " + string(tile_get_alpha(e)) + " " + string(tile_get_depth(e)) + " " +
        string(tile_get_visible(e)));
    game_end();
  )"});
  int32_t controllerObject = game.AddObject(controller);
  game.AddRoom(BlackRoom({{0, 0, controllerObject}}));

  test::TempDir dir;
  Played played = test::PlayGame(game, dir);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  // The non-fatal reports come in the output between the prints: taken out, and their messages kept.
  static const std::regex report(R"(ERROR!!! :: #+\n[\s\S]*?\n#+\n\n)");
  std::string reports, prints;
  for (std::sregex_iterator it(played.out.begin(), played.out.end(), report), end; it != end; ++it)
    reports += it->str();
  prints = std::regex_replace(played.out, report, "");
  EXPECT_EQ(prints,
            "0 0\n"
            "1 1 3\n"
            "1 1 16777215 1 1 1000.50 50 20 4 0\n"
            "3 111\n"
            "2 11\n"
            "1 0\n"
            "1 -1 -1\n"
            "010\n"
            "111\n"
            "15 17 30\n"
            "11 -1 -1\n"
            "001 2\n"
            "2000\n"
            "0 1\n"
            "0 0 0\n"
            "-1 0\n"
            "99 1.50 -2 1 3 3 4 2 -1 255 1.50 -7.25 0\n")
      << played.out;
  // One report for each use of the deleted tile's id (the read, the change and the delete), one for the
  // missing background.
  size_t missing = 0;
  for (size_t at = reports.find("Tile does not exist."); at != std::string::npos;
       at = reports.find("Tile does not exist.", at + 1))
    ++missing;
  EXPECT_EQ(missing, 3u) << reports;
  EXPECT_NE(reports.find("Background does not exist."), std::string::npos) << reports;
}

// What the room shows: a hidden layer goes, a layer of a near depth stays, a tile moved in front of an
// instance covers it, a tile behind one is covered.
TEST(Tiles, HiddenLayersVanishAndATileChangedInDepthMovesInFrontOfAnInstance) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "TilePicture";
  int32_t background = AddYellowBackground(game);
  Sprite red;
  red.name = "spr_red";
  red.width = red.height = 4;
  red.right = red.bottom = 3;
  red.frames = {SolidEntry(game, kRed)};
  Object shows;
  shows.name = "obj_red";
  shows.sprite = game.AddSprite(red);
  int32_t redObject = game.AddObject(shows);
  Object reader;
  reader.name = "obj_reader";
  // The room's data holds whole depths: the last tile is moved half a step off its layer first.
  reader.events.push_back({kEventCreate, 0, R"(
    tile_set_depth(tile_layer_find(10, 101, 11), -10);
    tile_set_depth(tile_layer_find(1000, 301, 11), 1000.5);
    tile_layer_hide(1000);
  )"});
  reader.events.push_back({kEventDraw, kDrawEnd, R"(
    show_debug_message(string(draw_getpixel(101, 11)) + " " + string(draw_getpixel(151, 11)) + " " +
        string(draw_getpixel(201, 11)) + " " + string(draw_getpixel(301, 11)));
    game_end();
  )"});
  int32_t readerObject = game.AddObject(reader);
  Room room = BlackRoom({{100, 10, redObject}, {150, 10, redObject}, {0, 0, readerObject}});
  auto tile = [&](int32_t x, int32_t depth) {
    RoomTile t;
    t.x = x;
    t.y = 10;
    t.background = background;
    t.width = t.height = 4;
    t.depth = depth;
    return t;
  };
  // Behind the first instance until moved; behind the second for good; a hidden layer; a layer 0.5 away.
  room.tiles = {tile(100, 10), tile(150, 10), tile(200, 1000), tile(300, 1000)};
  game.AddRoom(room);

  test::TempDir dir;
  Played played = test::PlayGame(game, dir);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  const std::string yellow = std::to_string(0x00FFFF), redPixel = std::to_string(0x0000FF);
  EXPECT_EQ(played.out, yellow + " " + redPixel + " 0 " + yellow + "\n") << played.run.err;
}

}  // namespace
