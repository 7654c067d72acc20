// Built games using surfaces and the window, played by the runner on the offscreen display: surfaces made,
// drawn into, read, copied and saved as the scripts see them; the application surface coming back after a
// window resize freed every surface, switched off and on, and drawn by the game itself; the window's caption
// and the display settings.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "support/ImageFiles.h"
#include "support/SpriteChunk.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "tools/gamebuilder/Playback.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

using test::Played;

Played Play(const std::string& name, const std::vector<Object>& objects, const test::TempDir& dir,
            const std::vector<RoomView>& views = {}, bool showColour = true) {
  GameBuilder game(CodeMode::Text);
  game.header.name = name;
  Room room;
  room.name = "rm_main";
  room.colour = 0;
  room.showColour = showColour;
  room.viewsEnabled = !views.empty();
  room.views = views;
  for (const Object& o : objects) room.instances.push_back({0, 0, game.AddObject(o)});
  game.AddRoom(room);
  return test::PlayGameFile(dir, game.Bytes(), dir.path());
}

// A PNG's pixels as 0xAABBGGRR words (bytes R, G, B, A in memory order).
bool ReadRgba(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
  return test::ReadPngFile(path, PNG_FORMAT_RGBA, width, height, pixels);
}

TEST(Surfaces, ScriptsMakeDrawReadCopyAndSaveSurfaces) {
  Object painter;
  painter.name = "obj_painter";
  painter.events.push_back(
      {kEventDraw, 0,
       "s = surface_create(100.4, 50.6);"
       "show_debug_message(\"size \" + string(surface_get_width(s)) + \" \" + string(surface_get_height(s)));"
       "show_debug_message(\"bad \" + string(surface_create(0, 100)));"
       "surface_set_target(s); draw_clear_alpha(c_black, 0);"
       "draw_set_colour(c_red); draw_rectangle(10, 10, 19, 19, false);"
       "draw_set_alpha(0.5); draw_set_colour(c_lime); draw_set_blend_mode_ext(bm_one, bm_zero);"
       "draw_rectangle(0, 40, 9, 49, false); draw_set_blend_mode(bm_normal); draw_set_alpha(1);"
       "surface_reset_target();"
       "show_debug_message(\"pixels \" + string(surface_getpixel(s, 15, 15)) + \" \""
       " + string(surface_getpixel_ext(s, 15, 15)) + \" \" + string(surface_getpixel(s, 50, 40)) + \" \""
       " + string(surface_getpixel(s, -1, 15)) + \" \" + string(surface_getpixel(s, 100, 15)));"
       // A copy replaces what it lands on, alpha and all.
       "t = surface_create(20, 20);"
       "surface_set_target(t); draw_clear(c_blue); surface_reset_target();"
       "surface_copy_part(t, 0, 0, s, 0, 40, 10, 10);"
       "show_debug_message(\"copy \" + string(surface_getpixel_ext(t, 5, 5)) + \" \""
       " + string(surface_getpixel(t, 15, 15)));"
       "surface_save(s, \"shots/full.png\");"
       "surface_save_part(s, \"shots/part.png\", 90, 10, 20, 5);"
       "surface_save(s, \"\");"
       "show_debug_message(\"resize \" + string(surface_resize(s, 8193, 10)) + \" \""
       " + string(surface_resize(s, 8192, 10)) + \" \" + string(surface_get_width(s)));"
       "surface_free(application_surface);"
       "show_debug_message(\"app \" + string(surface_exists(application_surface)) + \" \""
       " + string(surface_get_width(application_surface)));"
       "surface_free(s); show_debug_message(\"freed \" + string(surface_exists(s)) + \" \""
       " + string(surface_get_width(s)));"
       "draw_surface(s, 0, 0);"
       "game_end();"});
  test::TempDir dir;
  Played p = Play("Surfaces", {painter}, dir);
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  auto has = [&](const std::string& line) { return p.out.find(line + "\n") != std::string::npos; };
  EXPECT_TRUE(has("size 100 51")) << p.out;
  EXPECT_TRUE(has("bad 0")) << p.out;
  EXPECT_NE(p.out.find("Invalid surface dimensions"), std::string::npos) << p.out;
  // Red as 0xBBGGRR, then with its alpha on top; nothing drawn, left of and right of the surface: 0.
  EXPECT_TRUE(has("pixels 255 " + std::to_string(0xFF0000FFu) + " 0 0 0")) << p.out;
  // The half-transparent green, unmixed with the blue it replaced; the rest of the copy target stays blue.
  EXPECT_TRUE(has("copy " + std::to_string(0x7F00FF00u) + " " + std::to_string(0xFF0000))) << p.out;
  EXPECT_NE(p.out.find("Trying to save surface to empty image file name."), std::string::npos) << p.out;
  EXPECT_TRUE(has("resize 0 1 8192")) << p.out;
  EXPECT_TRUE(has("app 1 640")) << p.out;
  EXPECT_TRUE(has("freed 0 -1")) << p.out;
  EXPECT_NE(p.out.find("Trying to use non-existing surface."), std::string::npos) << p.out;

  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadRgba(dir / "Surfaces/shots/full.png", &w, &h, &px));
  ASSERT_EQ(w, 100);
  ASSERT_EQ(h, 51);
  EXPECT_EQ(px[15 * 100 + 15], 0xFF0000FFu);  // red, opaque
  EXPECT_EQ(px[45 * 100 + 5], 0x7F00FF00u);   // alpha 0.5 kept as 127
  EXPECT_EQ(px[30 * 100 + 50], 0u);
  // 10 columns of the surface, then 10 beyond its right edge: transparent.
  ASSERT_TRUE(ReadRgba(dir / "Surfaces/shots/part.png", &w, &h, &px));
  ASSERT_EQ(w, 20);
  ASSERT_EQ(h, 5);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[15], 0u);
}

TEST(Surfaces, AWindowResizeFreesSurfacesAndTheApplicationSurfaceComesBack) {
  Object window;
  window.name = "obj_window";
  window.events.push_back({kEventCreate, 0, "frames = 0; s = -1;"});
  window.events.push_back(
      {kEventDraw, kDrawEnd,
       "frames += 1;"
       "if (frames == 1) {"
       "  s = surface_create(8, 8);"
       "  window_set_caption(\"Titel \u00fc\"); show_debug_message(\"caption \" + window_get_caption());"
       "  window_set_caption(\"\"); show_debug_message(\"empty [\" + window_get_caption() + \"]\");"
       "  window_set_colour($123456); show_debug_message(\"colour \" + string(window_get_colour()));"
       "  window_set_showborder(1); show_debug_message(\"fixed \" + string(window_get_showborder())"
       "    + string(window_get_sizeable()) + string(window_get_stayontop()) + string(window_get_visible()));"
       "  window_set_cursor(cr_none); show_debug_message(\"cursor \" + string(window_get_cursor()));"
       "  window_set_size(800, 600);"
       "}"
       "if (frames == 2) {"
       "  show_debug_message(\"after \" + string(surface_exists(s)) + \" \" + string(window_get_width()) + \" \""
       "    + string(window_get_height()) + \" \" + string(surface_exists(application_surface)) + \" \""
       "    + string(surface_get_width(application_surface)));"
       "  game_end();"
       "}"});
  test::TempDir dir;
  Played p = Play("Window", {window}, dir);
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  EXPECT_NE(p.out.find("caption Titel \xC3\xBC\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("empty []\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("colour " + std::to_string(0x123456) + "\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("fixed 0001\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("cursor -1\n"), std::string::npos) << p.out;
  // The surface went with the reset; the application surface is made again at the room's size.
  EXPECT_NE(p.out.find("after 0 800 600 1 640\n"), std::string::npos) << p.out;
}

TEST(Surfaces, TheGuiLayerIsDrawnAtItsSizeOverTheWindow) {
  constexpr int32_t kDrawGui = 64;
  Object gui;
  gui.name = "obj_gui";
  gui.events.push_back({kEventCreate, 0, "display_set_gui_size(320, 240);"});
  // 10 x 10 GUI pixels at 2 x 2 window pixels each.
  gui.events.push_back({kEventDraw, kDrawGui,
                        "draw_set_colour(c_red); draw_rectangle(0, 0, 9, 9, false);"
                        "show_debug_message(\"gui \" + string(draw_getpixel(19, 19)) + \" \""
                        " + string(draw_getpixel(21, 21)) + \" \" + string(display_get_gui_width()));"
                        "game_end();"});
  test::TempDir dir;
  Played p = Play("Gui", {gui}, dir);
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  EXPECT_EQ(p.out, "gui 255 0 320\n");
}

TEST(Surfaces, PixelsAndTheMouseAreMappedThroughTheViewsPort) {
  Object reader;
  reader.name = "obj_reader";
  reader.events.push_back({kEventDraw, 0, "draw_set_colour(c_red); draw_rectangle(110, 110, 119, 119, false);"});
  // The pointer never moved: it is at the window's top-left, which the view shows as room (100, 100).
  reader.events.push_back(
      {kEventDraw, kDrawEnd,
       "show_debug_message(\"view \" + string(draw_getpixel(115, 115)) + \" \""
       " + string(draw_getpixel(125, 125)) + \" \" + string(mouse_x) + \" \" + string(mouse_y)"
       " + \" \" + string(window_view_mouse_get_x(0)) + \" \" + string(window_views_mouse_get_y()));"
       "game_end();"});
  // A 320 x 240 view of the room from (100, 100) shown at twice its size over the whole window.
  RoomView view;
  view.visible = true;
  view.viewX = 100;
  view.viewY = 100;
  view.viewWidth = 320;
  view.viewHeight = 240;
  test::TempDir dir;
  Played p = Play("Views", {reader}, dir, {view});
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  // Room (115, 115) is port pixel (30, 30), inside the red square drawn at (20..39); (125, 125) is (50, 50).
  EXPECT_EQ(p.out, "view 255 0 100 100 100 100\n");
}

// A frame that leaves a surface target set ends after its views: the step after it still reads the last
// view passed, and a balanced frame sets view_current back to 0.
TEST(Surfaces, AnUnbalancedFrameLeavesViewCurrentAtTheLastView) {
  Object unbalanced;
  unbalanced.name = "obj_unbalanced";
  unbalanced.events.push_back({kEventCreate, 0, "frames = 0;"});
  unbalanced.events.push_back({kEventStep, 0,
                               "frames += 1;"
                               "show_debug_message(\"step \" + string(frames) + \" view \" + string(view_current));"
                               "if (frames == 3) game_end();"});
  unbalanced.events.push_back({kEventDraw, 0, "if (frames == 1) { s = surface_create(8, 8); surface_set_target(s); }"});
  RoomView view;
  view.visible = true;
  test::TempDir dir;
  Played p = Play("Unbalanced", {unbalanced}, dir, {view});
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  EXPECT_TRUE(test::LinesInOrder(
      p.out, {"step 1 view 0", "Unbalanced surface stack. You MUST use surface_reset_target() for each set.",
              "step 2 view 7", "step 3 view 0"}))
      << p.out;
}

}  // namespace

TEST(Surfaces, TheApplicationSurfaceIsSwitchedOffAndOnAndDrawnByTheGameItself) {
  constexpr int32_t kPostDraw = 77, kDrawGui = 64;
  Object app;
  app.name = "obj_app";
  app.events.push_back({kEventCreate, 0, "frames = 0;"});
  app.events.push_back({kEventStep, 0,
                        "frames += 1;"
                        "if (frames == 1) { application_surface_enable(0);"
                        "  show_debug_message(\"off \" + string(application_surface_is_enabled())); }"
                        "if (frames == 3) application_surface_enable(1);"
                        "if (frames == 5) application_surface_draw_enable(0);"});
  app.events.push_back({kEventDraw, 0, "draw_set_colour(c_red); draw_rectangle(0, 0, 9, 9, false);"});
  // Without the surface the room is drawn straight into the window, where draw_getpixel finds it.
  app.events.push_back(
      {kEventDraw, kDrawEnd,
       "if (frames == 2) show_debug_message(\"gone \" + string(surface_exists(application_surface)) + \" \""
       "  + string(draw_getpixel(5, 5)));"
       "if (frames == 4) { p = application_get_position();"
       "  show_debug_message(\"back \" + string(surface_exists(application_surface)) + \" \""
       "  + string(surface_get_width(application_surface)) + \" \" + string(application_surface_is_enabled())"
       "  + \" \" + string(p[0]) + \" \" + string(p[1]) + \" \" + string(p[2]) + \" \" + string(p[3])); }"});
  // Not drawn automatically, the surface is put on the window by the game at half its size.
  app.events.push_back({kEventDraw, kPostDraw,
                        "if (frames == 5) draw_surface_stretched(application_surface, 0, 0, 320, 240);"});
  app.events.push_back({kEventDraw, kDrawGui, "if (frames == 5) { screen_save(\"shot.png\"); game_end(); }"});
  test::TempDir dir;
  Played p = Play("AppSurface", {app}, dir);
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  EXPECT_NE(p.out.find("off 0\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("gone 0 255\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("back 1 640 1 0 0 640 480\n"), std::string::npos) << p.out;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadRgba(dir / "AppSurface/shot.png", &w, &h, &px));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // The 10-pixel square at half size: 5 pixels, and nothing of the surface drawn over it at full size.
  EXPECT_EQ(px[2 * 640 + 2], 0xFF0000FFu);
  EXPECT_EQ(px[7 * 640 + 7], 0xFF000000u);
}

// A room that does not clear shows every earlier frame under the new one, and the application surface read
// during the frame and in the next step holds what was drawn into it so far.
TEST(Surfaces, TheApplicationSurfaceKeepsItsFramesAndReadsWhatWasDrawnIntoIt) {
  Object trail;
  trail.name = "obj_trail";
  trail.events.push_back({kEventCreate, 0, "frames = 0;"});
  trail.events.push_back(
      {kEventStep, 0,
       "frames += 1;"
       "if (frames == 4) { show_debug_message(\"step \" + string(surface_getpixel(application_surface, 5, 5))"
       "  + \" \" + string(surface_getpixel(application_surface, 45, 25)) + \" \" + string(draw_getpixel(25, 5)));"
       "  game_end(); }"});
  // Frame n draws a red square at x = 20 (n - 1); the third frame reads the surface and then adds green.
  trail.events.push_back(
      {kEventDraw, 0,
       "draw_set_colour(c_red); draw_rectangle(20 * (frames - 1), 0, 20 * (frames - 1) + 9, 9, false);"
       "if (frames == 3) { show_debug_message(\"mid \" + string(surface_getpixel(application_surface, 45, 5))"
       "  + \" \" + string(surface_getpixel(application_surface, 5, 5)) + \" \""
       "  + string(surface_getpixel(application_surface, 45, 25)));"
       "  draw_set_colour(c_lime); draw_rectangle(40, 20, 49, 29, false); }"});
  test::TempDir dir;
  Played p = Play("Trail", {trail}, dir, {}, false);
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.run.out << p.run.err;
  EXPECT_EQ(p.out, "mid 255 255 0\nstep 255 65280 255\n");
}

TEST(Surfaces, AnInstanceIsPressedWhereTheViewShowsItNotWhereTheWindowPointIsInTheRoom) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "ViewPress";
  int32_t sprite = test::AddWhiteSquareSprite(game, "spr_box", 16);
  auto pressed = [](const std::string& what) {
    return "show_debug_message(\"" + what + " \" + string(global.frame) + \" \" + string(mouse_x) + \" \""
           " + string(mouse_y));";
  };
  Object target;
  target.name = "obj_target";
  target.sprite = sprite;
  target.events.push_back({kEventMouse, 4, pressed("target pressed")});
  Object decoy = target;
  decoy.name = "obj_decoy";
  decoy.events = {{kEventMouse, 4, pressed("decoy pressed")}};
  Object counter;
  counter.name = "obj_counter";
  counter.events.push_back({kEventCreate, 0, "global.frame = 0;"});
  counter.events.push_back({kEventStep, 1, "global.frame += 1; if (global.frame == 4) game_end();"});
  int32_t counterObject = game.AddObject(counter);
  Room room;
  room.name = "rm_view";
  room.colour = 0;
  // A 320 x 240 view of the room from (100, 100), shown at twice its size over the whole window. The played
  // back pointer at window point (10, 10) is room point (105, 105) through the view, inside the target;
  // taken as a room point it would be inside the decoy.
  RoomView view;
  view.visible = true;
  view.viewX = 100;
  view.viewY = 100;
  view.viewWidth = 320;
  view.viewHeight = 240;
  room.viewsEnabled = true;
  room.views = {view};
  room.instances = {{0, 0, counterObject}, {95, 95, game.AddObject(target)}, {0, 0, game.AddObject(decoy)}};
  game.AddRoom(room);

  test::TempDir dir;
  std::vector<InputFrame> frames(5);
  for (InputFrame& f : frames) f.mouseX = f.mouseY = 10;
  frames[1].buttonsPressed = frames[1].buttonsHeld = {1};
  frames[1].mouseButton = frames[1].lastMouseButton = 1;
  test::WriteFile(dir / "mouse.rec", PlaybackFile(frames));
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run =
      test::RunRunner({"-game", dir / "game.win", "-noerrors", "-playback", dir / "mouse.rec"}, dir.path());
  ASSERT_TRUE(test::CleanEnd(run)) << run.out << run.err;
  EXPECT_NE(run.out.find("target pressed 2 105 105\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("decoy pressed"), std::string::npos) << run.out;
}
