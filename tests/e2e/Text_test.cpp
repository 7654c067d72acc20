// Built games with fonts played by the runner on the offscreen display: code given as source text names a
// font of the FONT chunk, measures and draws with it and with a font file shipped beside the game, and a
// game whose FONT chunk is damaged is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

TEST(Text, AFontNamedInSourceTextMeasuresAndDrawsAndAFontFileBesideTheGameIsRendered) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Text";
  game.AddTexture(EncodePng(16, 16, std::vector<uint32_t>(256, 0xFFFFFFFF)));
  int32_t page = game.AddTexturePageEntry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0});
  Font font;
  font.name = "fnt_score";
  font.pageEntry = page;
  font.glyphs = {{'A', 0, 0, 8, 12, 9, 0}, {'B', 0, 0, 6, 12, 7, 0}};
  game.AddFont(font);

  Object painter;
  painter.name = "obj_painter";
  painter.events.push_back({kEventDraw, 0,
                            "draw_set_colour(c_white);"
                            "draw_set_font(fnt_score);"
                            "draw_text(10, 10, \"AB\");"
                            "global.w = string_width(\"AB\");"
                            "global.f = font_add(\"DejaVuSans.ttf\", 24, false, false, 32, 128);"
                            "draw_set_font(global.f);"
                            "draw_text(100, 100, \"Hi\");"
                            "global.fw = string_width(\"Hi\");"});
  painter.events.push_back({kEventDraw, kDrawEnd,
                            "show_debug_message(string(global.w) + \" \" + string(draw_getpixel(13, 15) != 0) + \" \""
                            " + string(global.fw > 10) + \" \" + string(draw_getpixel(14, 40))"
                            " + \" \" + font_get_name(global.f) + \" \" + font_get_fontname(fnt_score));"
                            "game_end();"});
  int32_t painterIndex = game.AddObject(painter);
  Room room;
  room.name = "rm_text";
  room.colour = 0;
  room.instances = {{0, 0, painterIndex}};
  game.AddRoom(room);

  test::TempDir dir;
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "text.win", std::string(bytes.begin(), bytes.end()));
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  test::ProcessResult run = test::RunRunner(
      {"-game", dir / "text.win", "-output", dir / "out.txt", "-debugoutput", dir / "debug.txt", "-noerrors"},
      dir.path());
  EXPECT_TRUE(test::CleanEnd(run)) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), "16 1 1 0 __newfont1 Arial\n") << test::ReadFile(dir / "debug.txt");
}

TEST(Text, ADamagedFontChunkIsABadGameFile) {
  GameBuilder game;
  Room room;
  room.name = "rm";
  game.AddRoom(room);
  game.AddChunk("FONT", [](ChunkWriter& w) {
    w.U32(1);
    w.U32(0xFFFFFF00);  // an entry past the end of the file
    for (int i = 0; i < 256; ++i) w.U16(static_cast<uint16_t>(i));
  });
  test::TempDir dir;
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "bad.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run = test::RunRunner({"-game", dir / "bad.win", "-noerrors"}, dir.path());
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE((run.out + run.err).find("Bad game file: font 0: its entry"), std::string::npos) << run.out << run.err;
}

}  // namespace
