// Games that start other games in the same process with player_run: what the next game starts with, and the
// shut-down signal ending the process at every stage of a chain of games.
#include <gtest/gtest.h>

#include <csignal>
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

// A starts B, B starts A again, and each goes on at once unless "hold.txt" names its stage: that one runs
// until the signal comes.
struct Chain {
  test::TempDir dir;
  explicit Chain(const std::string& held) {
    test::WriteFile(dir / "hold.txt", held);
    const std::string holds =
        "f = file_text_open_read('hold.txt'); held = file_text_read_string(f); "
        "file_text_close(f); show_debug_message(stage + ' runs'); if (held != stage) ";
    WriteGame(
        dir, "a.win", "A",
        "if (player_restarted() == 0) stage = 'A'; else stage = 'A again';" + holds + "player_run('b.win', '', 0, 0);");
    WriteGame(dir, "b.win", "B", "stage = 'B';" + holds + "player_run('a.win', '', 0, 0);");
  }
};

TEST(NextGame, TheShutDownSignalEndsTheProcessAtEveryStage) {
  for (const char* stage : {"A", "B", "A again"}) {
    Chain chain(stage);
    for (int signal : {SIGTERM, SIGINT}) {
      test::ProcessResult r = test::RunRunner({"-game", chain.dir / "a.win", "-noerrors"}, chain.dir / "data", {}, 30,
                                              {std::string(stage) + " runs\n", signal});
      EXPECT_TRUE(test::CleanEnd(r)) << stage << " " << signal << "\n" << r.out;
      EXPECT_EQ(r.exitCode, 0) << stage << " " << signal;
      EXPECT_GE(r.secondsAfterSignal, 0) << stage << ": the signal was sent";
    }
  }
}

// The restart line goes to standard output after the run's last look for a signal, so the signal sent on it
// comes while the next game loads (which takes far longer than a signal to arrive): that game never starts.
TEST(NextGame, ASignalAfterTheGameEndedKeepsTheNextOneFromStarting) {
  test::TempDir dir;
  WriteGame(dir, "a.win", "A", "player_run('b.win', '', 0, 0);");
  WriteGame(dir, "b.win", "B", "show_debug_message('B runs'); game_end();");
  for (int signal : {SIGTERM, SIGINT}) {
    test::ProcessResult r =
        test::RunRunner({"-game", dir / "a.win", "-noerrors"}, dir / "data", {}, 60, {"b.win\" -exit \"", signal});
    EXPECT_TRUE(test::CleanEnd(r)) << r.out;
    EXPECT_EQ(r.exitCode, 0) << signal;
    EXPECT_GE(r.secondsAfterSignal, 0) << signal << ": the signal was sent\n" << r.out;
    EXPECT_EQ(r.out.find("B runs"), std::string::npos) << signal << "\n" << r.out;
  }
}

// A restart asked for in a frame that the signal interrupts does not start the game again: it ends, once.
TEST(NextGame, ASignalBeforeARestartKeepsTheGameFromStartingAgain) {
  test::TempDir dir;
  GameBuilder game(CodeMode::Text);
  game.header.name = "A";
  Object restarter;
  restarter.name = "obj_restarter";
  restarter.events = {{kEventStep, 0, "game_restart(); show_debug_message('A loops'); while (true) {}"}};
  int32_t object = game.AddObject(restarter);
  Room room;
  room.name = "rm_a";
  room.creationCode = "show_debug_message('A starts');";
  room.instances.push_back({.x = 0, .y = 0, .object = object});
  game.AddRoom(room);
  game.WriteFile(dir / "a.win");
  test::ProcessResult r =
      test::RunRunner({"-game", dir / "a.win", "-noerrors"}, dir / "data", {}, 60, {"A loops\n", SIGTERM});
  EXPECT_TRUE(test::CleanEnd(r)) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_GE(r.secondsAfterSignal, 0) << "the signal was sent\n" << r.out;
  size_t first = r.out.find("A starts");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("A starts", first + 1), std::string::npos) << r.out;
}

}  // namespace
