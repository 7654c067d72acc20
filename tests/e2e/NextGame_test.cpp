// Games that start other games in the same process with player_run: what the next game starts with.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// A game of one room whose creation code is the given text, written as name in dir.
void WriteGame(const test::TempDir& dir, const std::string& name, const std::string& title, const std::string& code) {
  GameBuilder game(CodeMode::Text);
  game.header.name = title;
  Room room;
  room.name = "rm_" + title;
  room.creationCode = code;
  game.AddRoom(room);
  game.WriteFile(dir / name);
}

// What a game prints of the display settings it finds: the GUI layer's size, and whether the application
// surface is enabled.
const std::string kShowSettings =
    "show_debug_message(stage + ': gui ' + string(display_get_gui_width()) + ' x ' + "
    "string(display_get_gui_height()) + ', surface enabled ' + string(application_surface_is_enabled()));";

TEST(NextGame, StartsWithTheDisplaySettingsOfItsOwnWhileARestartKeepsThem) {
  test::TempDir dir;
  // A changes the settings and starts B; B shows what it found and ends, which returns to A. A, run again,
  // changes them once more and restarts itself, then shows what the restart kept.
  WriteGame(dir, "a.win", "A",
            "if (player_restarted() == 0) { display_set_gui_size(320, 240); application_surface_enable(false);"
            "  player_run('b.win', '', 0, 0); exit; }"
            "if (!file_exists('restarted')) { file_text_close(file_text_open_write('restarted'));"
            "  display_set_gui_size(200, 100); application_surface_enable(false); game_restart(); exit; }"
            "stage = 'A after its restart';" +
                kShowSettings + "game_end();");
  WriteGame(dir, "b.win", "B", "stage = 'B';" + kShowSettings + "game_end();");
  test::ProcessResult r = test::RunRunner({"-game", dir / "a.win", "-noerrors"}, dir / "data");
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The window, and so the GUI that follows it, is 640 x 480.
  EXPECT_TRUE(test::LinesInOrder(
      r.out, {"B: gui 640 x 480, surface enabled 1", "A after its restart: gui 200 x 100, surface enabled 0"}))
      << r.out;
}

}  // namespace
