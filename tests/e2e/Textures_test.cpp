// Built games with texture pages played by the runner on the offscreen display: a user primitive textured
// with a sprite frame's texture shows that frame, sprite_get_uvs tells where it lies on its page, and a
// page whose data is damaged leaves the game running.
#include <gtest/gtest.h>

#include "support/SpriteChunk.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

TEST(Textures, SpriteTextureAndUVsDrawItsFrameAndADamagedPageIsNoTexture) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Textures";
  // A 16 x 16 page: blue where frame 1 lies (8, 0)-(11, 3), its bottom-right texel red.
  std::vector<uint32_t> page(256, 0xFF808080);
  for (int y = 0; y < 4; ++y)
    for (int x = 8; x < 12; ++x) page[y * 16 + x] = 0xFF0000FF;
  page[3 * 16 + 11] = 0xFFFF0000;
  game.AddTexture({'d', 'a', 'm', 'a', 'g', 'e', 'd'});  // page 0 does not decode
  game.AddTexture(EncodePng(16, 16, page));
  int32_t onDamaged = game.AddTexturePageEntry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0});
  int32_t onPage = game.AddTexturePageEntry({8, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1});
  test::SpriteChunk sprites;
  test::TestSprite sprite;
  sprite.width = sprite.height = 4;
  sprite.frames = 2;
  sprite.pages = {onDamaged, onPage};
  sprites.Add(game, sprite);

  Object painter;
  painter.name = "obj_painter";
  painter.events.push_back({kEventDraw, 0,
                            "draw_set_colour(c_white);"
                            "tex = sprite_get_texture(0, 1.5);"  // 1.5 rounds to 2, which wraps to frame 0
                            "draw_primitive_begin_texture(pr_trianglestrip, sprite_get_texture(0, 1));"
                            "draw_vertex_texture(100, 100, 0, 0); draw_vertex_texture(104, 100, 1, 0);"
                            "draw_vertex_texture(100, 104, 0, 1); draw_vertex_texture(104, 104, 1, 1);"
                            "draw_primitive_end();"
                            "draw_primitive_begin_texture(pr_trianglestrip, tex);"
                            "draw_vertex_texture(200, 100, 0, 0); draw_vertex_texture(204, 100, 1, 0);"
                            "draw_vertex_texture(200, 104, 0, 1); draw_vertex_texture(204, 104, 1, 1);"
                            "draw_primitive_end();"});
  painter.events.push_back(
      {kEventDraw, kDrawEnd,
       "uv = sprite_get_uvs(0, 1);"
       "show_debug_message(string(draw_getpixel(100, 100)) + \" \" + string(draw_getpixel(103, 103)) + \" \""
       " + string(draw_getpixel(202, 102)) + \" \" + string(uv[0]) + \" \" + string(uv[1]) + \" \" + string(uv[2])"
       " + \" \" + string(uv[3]) + \" \" + string(texture_exists(sprite_get_texture(0, 1))));"
       "game_end();"});
  int32_t painterIndex = game.AddObject(painter);
  Room room;
  room.name = "rm_textures";
  room.colour = 0;
  room.instances = {{0, 0, painterIndex}};
  game.AddRoom(room);

  test::TempDir dir;
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "textures.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run = test::RunRunner(
      {"-game", dir / "textures.win", "-output", dir / "out.txt", "-debugoutput", dir / "debug.txt", "-noerrors"},
      dir.path());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  // Frame 1 drawn 1:1: blue (script 0xFF0000) at its top-left, red (0x0000FF) at its bottom-right. Frame
  // 2 wraps to frame 0, on the page that did not decode: drawn without texture, in the draw colour
  // (white). The frame lies at (8, 0) of the 16 x 16 page, 4 x 4; a page entry is no texture slot.
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), std::to_string(0xFF0000) + " " + std::to_string(0x0000FF) + " " +
                                                 std::to_string(0xFFFFFF) + " 0.50 0 0.75 0.25 0\n");
  EXPECT_NE(test::ReadFile(dir / "debug.txt").find("Texture data of "), std::string::npos);
}

}  // namespace
