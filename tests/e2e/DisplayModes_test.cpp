// Display-mode changes on an X server whose mode really changes: a mode the display lists is taken and read
// back, one it does not list is refused with the device reset all the same, a test changes nothing, the
// values a change leaves out are the shown mode's, and the desktop's mode is back once the game has ended,
// however it ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "support/TestSupport.h"
#include "support/XServer.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr const char* kDesktop = "1024x768";

// The game's create event: a surface made first is gone after each change asked for (the device reset frees
// every surface); each line shows what the display functions answered.
constexpr const char* kChanges =
    "s = surface_create(16, 16);"
    "r = display_set_size(1000, 700);"
    "show_debug_message('refused ' + string(r) + ' ' + string(surface_exists(s)) + ' ' + "
    "  string(display_get_width()));"
    "show_debug_message('tested ' + string(display_test_all(800, 600, 0, 0)) + ' ' + "
    "  string(display_test_all(1000, 700, 0, 0)) + ' ' + string(display_test_all(800, 600, 0, 16)) + ' ' + "
    "  string(display_get_width()));"
    "s = surface_create(16, 16);"
    "r = display_set_size(800, 600);"
    "show_debug_message('taken ' + string(r) + ' ' + string(surface_exists(s)) + ' ' + "
    "  string(display_get_width()) + 'x' + string(display_get_height()) + ' ' + string(display_get_frequency()));";

std::vector<uint8_t> Game(const std::string& step, const std::string& changes = kChanges) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "DisplayModes";
  Object o;
  o.name = "obj_main";
  o.events.push_back({kEventCreate, 0, "frames = 0;" + changes});
  o.events.push_back({kEventStep, 0, "frames += 1;" + step});
  int32_t index = game.AddObject(o);
  Room room;
  room.name = "rm_main";
  room.instances = {{0, 0, index}};
  game.AddRoom(room);
  return game.Bytes();
}

// The screen's size once it is the desktop's again, or what it was when the wait gave up.
std::string WaitForDesktop(const test::DummyXServer& server) {
  std::string size = server.ScreenSize();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (size != kDesktop && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    size = server.ScreenSize();
  }
  return size;
}

// How a game ends; each runs as a test of its own, on an X server of its own.
struct Ending {
  const char* what;  // the test's name
  std::string step;  // what the step event does besides counting
  int signal;        // sent once the game has changed the mode
  int exitCode;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.what; }

class DisplayModes : public testing::TestWithParam<Ending> {};

TEST_P(DisplayModes, ListedModeIsTakenAndTheDesktopsComesBackWhenTheGameEnds) {
  const Ending& e = GetParam();
  test::DummyXServer server;
  if (!server.running()) GTEST_SKIP() << server.failure();
  ASSERT_EQ(server.ScreenSize(), kDesktop);
  test::TempDir dir;
  std::vector<uint8_t> bytes = Game(e.step);
  test::WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));
  // The runner's temporary folder is made in the test's: a killed runner cannot take its own away.
  test::ProcessResult run = test::RunRunner(
      {"-game", dir / "game.win", "-noerrors"}, dir.path(),
      {{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", ""}, {"TMPDIR", dir.path()}},
      60, {e.signal != 0 ? "taken" : "", e.signal});
  ASSERT_FALSE(run.timedOut) << run.out << run.err;
  EXPECT_EQ(run.exitCode, e.exitCode) << run.out << run.err;
  EXPECT_NE(run.out.find("refused 0 0 1024\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tested 1 0 0 1024\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("taken 1 0 800x600 60\n"), std::string::npos) << run.out;
  EXPECT_EQ(WaitForDesktop(server), kDesktop);
}

// Each value a change leaves out (0 or less, or NaN) is the shown mode's, so a change the output lists no mode
// for is refused, whatever other sizes list the rate; a new size without a rate keeps the rate shown where
// that size has it, else takes the size's first. In order, from the desktop's 1024x768 at 60 Hz.
TEST(DisplayModeFields, ValuesLeftOutAreTheShownModes) {
  struct Change {
    const char* call;
    const char* expected;  // the answer, then the mode shown after it
  };
  const Change changes[] = {
      {"display_set_frequency(72)", "0 1024x768@60"},  // only 800x600 has 72 Hz
      {"display_test_all(0, 0, 72, 0)", "0 1024x768@60"},
      {"display_test_all(-1, 0, 70, 0)", "1 1024x768@60"},
      {"display_set_frequency(70)", "1 1024x768@70"},
      {"display_set_size(832, 624)", "1 832x624@75"},  // no 70 Hz there: the size's first rate
      {"display_set_size(800, 600)", "1 800x600@75"},
      {"display_set_frequency(60)", "1 800x600@60"},
      {"display_set_colordepth(16)", "0 800x600@60"},
      {"display_set_colordepth(32)", "1 800x600@60"},
      {"display_set_all(1024, 0, 0, 0)", "0 800x600@60"},
      {"display_set_all(0, 0, 85, 0)", "1 800x600@85"},
      {"display_set_all(nan, nan, 75, nan)", "1 800x600@75"},
      {"display_set_all(1024, 768, 0, 32)", "1 1024x768@75"},
      {"display_set_all(0, 600, -5, 0)", "0 1024x768@75"},
  };
  std::string script = "nan = ln(-1);";
  for (const Change& c : changes)
    script += std::string("r = ") + c.call + "; show_debug_message('" + c.call +
              " ' + string(r) + ' ' + string(display_get_width()) + 'x' + string(display_get_height()) + '@' + "
              "string(display_get_frequency()));";
  // A refused rate resets the device as any refusal does: the surface is gone.
  script += "s = surface_create(16, 16); display_set_frequency(72);"
            "show_debug_message('surface after a refused rate ' + string(surface_exists(s)));";
  test::DummyXServer server;
  if (!server.running()) GTEST_SKIP() << server.failure();
  ASSERT_EQ(server.ScreenSize(), kDesktop);
  test::TempDir dir;
  std::vector<uint8_t> bytes = Game("if (frames == 2) game_end();", script);
  test::WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run =
      test::RunRunner({"-game", dir / "game.win", "-noerrors"}, dir.path(),
                      {{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", ""}}, 60);
  ASSERT_FALSE(run.timedOut) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (const Change& c : changes)
    EXPECT_NE(run.out.find(std::string(c.call) + " " + c.expected + "\n"), std::string::npos) << c.call << "\n"
                                                                                               << run.out;
  EXPECT_NE(run.out.find("surface after a refused rate 0\n"), std::string::npos) << run.out;
  EXPECT_EQ(WaitForDesktop(server), kDesktop);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DisplayModes,
    testing::Values(Ending{"GameEnd", "if (frames == 2) game_end();", 0, 0},
                    // A fatal run-time error ends the process at once, without the shut-down.
                    Ending{"FatalError", "if (frames == 2) { a[0] = 1; i = -2147483648; a[i] = 5; }", 0, 1},
                    Ending{"Sigterm", "", SIGTERM, 0},
                    // Nothing in the runner runs after this one either: the guard it started puts the mode back.
                    Ending{"Sigkill", "", SIGKILL, 128 + SIGKILL}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.what); });

}  // namespace
