// Built games with fonts played by the runner on the offscreen display: code given as source text names a
// font of the FONT chunk, measures and draws with it and with a font file shipped beside the game; sprite
// fonts over frames of the file's pages and over frames made at run time draw their letters spaced by the
// frames' drawn columns; and a game whose FONT chunk is damaged is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

struct Printed {
  std::string out, debug;
};

// Adds the painter alone in a black room, writes the game into the folder (files the game reads are put
// there first) and plays it there; what it printed and its debug output.
Printed PlayPainter(GameBuilder& game, const Object& painter, const test::TempDir& dir) {
  int32_t painterIndex = game.AddObject(painter);
  Room room;
  room.name = "rm_text";
  room.colour = 0;
  room.instances = {{0, 0, painterIndex}};
  game.AddRoom(room);
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "text.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run = test::RunRunner(
      {"-game", dir / "text.win", "-output", dir / "out.txt", "-debugoutput", dir / "debug.txt", "-noerrors"},
      dir.path());
  EXPECT_TRUE(test::CleanEnd(run)) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  Printed printed;
  if (test::FileExists(dir / "out.txt")) printed.out = test::ReadFile(dir / "out.txt");
  if (test::FileExists(dir / "debug.txt")) printed.debug = test::ReadFile(dir / "debug.txt");
  return printed;
}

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
  test::TempDir dir;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  Printed printed = PlayPainter(game, painter, dir);
  EXPECT_EQ(printed.out, "16 1 1 0 __newfont1 Arial\n") << printed.debug;
}

// The letters of count pixels as draw_getpixel reads them from (x, y) in steps of (dx, dy): 'r' red,
// 'g' green, 'b' blue, 'y' yellow, '.' black, '?' anything else.
constexpr const char* kScanScript =
    "var s, c, i; s = \"\";"
    "for (i = 0; i < argument4; i += 1) {"
    "  c = draw_getpixel(argument0 + i * argument2, argument1 + i * argument3);"
    "  if (c == c_red) s += \"r\"; else if (c == c_lime) s += \"g\"; else if (c == c_blue) s += \"b\";"
    "  else if (c == c_yellow) s += \"y\"; else if (c == 0) s += \".\"; else s += \"?\";"
    "}"
    "return s;";

TEST(Text, SpriteFontsDrawTheirFramesSpacedByTheFramesDrawnColumns) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "SpriteText";
  // Frame 0: red, 3 columns placed 2 in; frame 1: green, 5 columns placed 1 in; both of an 8 x 8 frame.
  std::vector<uint32_t> page(16 * 8, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 3; ++x) page[static_cast<size_t>(y * 16 + x)] = 0xFFFF0000;
    for (int x = 8; x < 13; ++x) page[static_cast<size_t>(y * 16 + x)] = 0xFF00FF00;
  }
  game.AddTexture(EncodePng(16, 8, page));
  Sprite letters;
  letters.name = "spr_letters";
  letters.width = letters.height = 8;
  letters.right = letters.bottom = 7;
  letters.frames = {game.AddTexturePageEntry({0, 0, 3, 8, 2, 0, 3, 8, 8, 8, 0}),
                    game.AddTexturePageEntry({8, 0, 5, 8, 1, 0, 5, 8, 8, 8, 0})};
  game.AddSprite(letters);
  game.AddScript("scr_scan", kScanScript);

  Object painter;
  painter.name = "obj_painter";
  // A font whose sprite is gone draws nothing.
  painter.events.push_back({kEventCreate, 0,
                            "var s; s = sprite_add(\"glyphs.png\", 2, false, false, 0, 0);"
                            "global.fd = font_add_sprite_ext(s, \"xy\", true, 0);"
                            "sprite_delete(s);"});
  painter.events.push_back(
      {kEventDraw, 0,
       "draw_set_colour(c_white);"
       // 'A', 'B' and an appended space as wide as 'B'; one pixel between letters.
       "global.fa = font_add_sprite(spr_letters, ord(\"A\"), true, 1);"
       "draw_set_font(global.fa);"
       "draw_text(10, 10, \"AB A\");"
       "global.wa = string_width(\"AB A\");"
       "draw_text_transformed(10, 30, \"AB\", 2, 2, 0);"
       "draw_text_colour(10, 50, \"AB\", c_white, c_white, c_white, c_white, 1);"
       "draw_text_transformed(10, 150, \"AB\", 1, 1, 90);"
       // Frames made at run time: blue in columns 1..3, yellow in columns 2..6 of 8, each spanning its
       // whole frame.
       "global.s = sprite_add(\"glyphs.png\", 2, false, false, 0, 0);"
       "global.fx = font_add_sprite_ext(global.s, \"xy\", true, 0);"
       "draw_set_font(global.fx);"
       "draw_text(10, 70, \"xyx\");"
       "global.wx = string_width(\"xyx\");"
       "global.fm = font_add_sprite_ext(global.s, \"xy\", false, 0);"
       "draw_set_font(global.fm);"
       "draw_text(10, 90, \"xy\");"
       "draw_set_font(global.fd);"
       "draw_text(10, 110, \"xy\");"});
  painter.events.push_back({kEventDraw, kDrawEnd,
                            "show_debug_message(string(global.wa) + \" \" + string(global.wx));"
                            "show_debug_message(scr_scan(8, 12, 1, 0, 23));"
                            "show_debug_message(scr_scan(8, 40, 1, 0, 23));"
                            "show_debug_message(scr_scan(8, 52, 1, 0, 23));"
                            "show_debug_message(scr_scan(8, 72, 1, 0, 23));"
                            "show_debug_message(scr_scan(8, 92, 1, 0, 23));"
                            "show_debug_message(scr_scan(8, 112, 1, 0, 23));"
                            "show_debug_message(scr_scan(13, 155, 0, -1, 16));"
                            "game_end();"});
  test::TempDir dir;
  std::vector<uint32_t> strip(16 * 8, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 1; x <= 3; ++x) strip[static_cast<size_t>(y * 16 + x)] = 0xFF0000FF;
    for (int x = 10; x <= 14; ++x) strip[static_cast<size_t>(y * 16 + x)] = 0xFFFFFF00;
  }
  std::vector<uint8_t> png = EncodePng(16, 8, strip);
  test::WriteFile(dir / "glyphs.png", std::string(png.begin(), png.end()));
  Printed printed = PlayPainter(game, painter, dir);
  // Columns 8 to 30 of each row. A is drawn 2 left of the pen so that its columns start there; twice as
  // wide when scaled; the run-time frames by their whole frames (8), proportional or not.
  // Turned by 90 degrees the text runs upwards: rows 155 to 140 of column 13.
  EXPECT_EQ(printed.out,
            "20 24\n"
            "..rrr.ggggg.......rrr..\n"
            "..rrrrrr..gggggggggg...\n"
            "..rrr.ggggg............\n"
            "...bbb......yyyyy..bbb.\n"
            "...bbb......yyyyy......\n"
            ".......................\n"
            "......rrr.ggggg.\n")
      << printed.debug;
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
