// The shut-down after SIGTERM or SIGINT: the code it runs (the game end event) runs whole, as after a closed
// window, unless a second signal or the grace time cuts it; and code the signal cut short in the run leaves
// the save it was writing unfinished, so the older save stays. A hang-up, a closed output pipe and a lost
// display end a game as a closed window does too.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Files/Run/Run_Main.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr const char* kOlderSave = "older save";

struct SignalledRun {
  test::ProcessResult run;
  std::string output;
};

// One instance of an object with these events, the older save already in the save area; the run gets SIGTERM
// once the game prints signalAfter (and again once it prints again, when given).
SignalledRun PlaySignalled(const test::TempDir& dir, const std::vector<Event>& events, bool oldexec,
                           const std::string& signalAfter, const std::string& again = "") {
  GameBuilder game(CodeMode::Text);
  game.header.name = "ShutDown";
  Object object;
  object.name = "obj_saver";
  object.events = events;
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_saver", .instances = {{.object = index}}});
  std::string path = dir / "game.win";
  game.WriteFile(path);
  std::filesystem::create_directories(dir / "ShutDown");
  test::WriteFile(dir / "ShutDown/save.txt", kOlderSave);
  std::vector<std::string> args = {"-game", path, "-output", dir / "output.txt"};
  if (oldexec) args.push_back("-oldexec");
  SignalledRun played;
  played.run = test::RunRunner(args, dir.path(), {}, 60, {.text = signalAfter, .signal = SIGTERM, .again = again});
  played.output = test::FileExists(dir / "output.txt") ? test::ReadFile(dir / "output.txt") : "";
  return played;
}

// A long text as its line count and last line, so that a failure shows what went missing.
std::string Summary(const std::string& text) {
  std::vector<std::string> lines = test::Lines(text);
  if (lines.size() < 3) return text;
  return std::to_string(lines.size()) + " lines, the last \"" + lines.back() + "\"";
}

struct ShutDownCode {
  const char* id;
  std::string gameEnd;
  bool oldexec = false;
  const char* again = "";    // the text after which the second signal comes
  std::string save;          // what save.txt must hold at the end
  bool endsByGrace = false;  // only the grace time ends the game end event
};

void PrintTo(const ShutDownCode& c, std::ostream* os) { *os << c.id; }

std::vector<ShutDownCode> ShutDownCodes() {
  // Ten thousand lines in a loop, then the mark of a whole save.
  const std::string saving =
      "f = file_text_open_write('save.txt') for (i = 0; i < 10000; i += 1) { file_text_write_string(f, 'line ' + "
      "string(i)) file_text_writeln(f) } file_text_write_string(f, 'complete') file_text_close(f)";
  std::string whole;
  for (int i = 0; i < 10000; ++i) whole += "line " + std::to_string(i) + "\r\n";
  whole += "complete";
  // The second signal comes once the game end event says so: past the time in which a signal still belongs to
  // the first.
  const std::string endless =
      "sleep(" + std::to_string(2 * kSignalPairMilliseconds) + ") show_debug_message('ending') while (true) {}";
  return {
      {.id = "ASaveInALoopIsWritten", .gameEnd = saving, .save = whole},
      {.id = "ASaveInALoopIsWrittenByTheTreeInterpreter", .gameEnd = saving, .oldexec = true, .save = whole},
      {.id = "AnEndlessEventEndsAtASecondSignal", .gameEnd = endless, .again = "ending", .save = kOlderSave},
      {.id = "AnEndlessEventEndsAfterTheGraceTime", .gameEnd = endless, .save = kOlderSave, .endsByGrace = true},
  };
}

class ShutDownAfterASignal : public testing::TestWithParam<ShutDownCode> {};

// The signal cuts the endless loop of the create event; the game end event then runs as after a closed
// window, and the rest of the shut-down after it (the highscores are written).
TEST_P(ShutDownAfterASignal, RunsTheGameEndEventWholeUntilASecondSignalOrTheGraceTime) {
  const ShutDownCode& c = GetParam();
  test::TempDir dir;
  SignalledRun p =
      PlaySignalled(dir,
                    {{kEventCreate, 0, "highscore_add('kept', 5) show_debug_message('looping') while (true) {}"},
                     {kEventOther, 3, c.gameEnd}},
                    c.oldexec, "looping", c.again);
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.output << p.run.err;
  EXPECT_EQ(p.run.exitCode, 0);
  EXPECT_EQ(Summary(test::ReadFile(dir / "ShutDown/save.txt")), Summary(c.save));
  EXPECT_NE(test::ReadFile(dir / "ShutDown/hiscore.dat").find("kept"), std::string::npos);
  // Only the time after the first signal tells the grace's end from the second signal's (which ends the game
  // in about half a second here, most of it the sanitizers' checks at exit).
  if (c.endsByGrace) {
    EXPECT_GE(p.run.secondsAfterSignal, kShutDownGraceSeconds);
  }
  if (c.again[0] != '\0') {
    EXPECT_LT(p.run.secondsAfterSignal, kShutDownGraceSeconds);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShutDownAfterASignal, testing::ValuesIn(ShutDownCodes()),
                         [](const testing::TestParamInfo<ShutDownCode>& info) { return std::string(info.param.id); });

struct CutSave {
  const char* id;
  std::vector<Event> events;
  bool oldexec = false;
  std::map<std::string, std::string> files;  // of the save area, with what each must hold at the end
};

void PrintTo(const CutSave& c, std::ostream* os) { *os << c.id; }

std::vector<CutSave> CutSaves() {
  // The create event leaves a file open and ends by itself; the step event's loop is cut half-way through its
  // save (in the machine, once a sleep in it has pumped the signal's messages).
  const std::vector<Event> cutInALoop = {
      {kEventCreate, 0, "g = file_text_open_write('left.txt') file_text_write_string(g, 'whole')"},
      {kEventStep, 0,
       "f = file_text_open_write('save.txt') file_text_write_string(f, 'part1') show_debug_message('saving')"
       "while (true) sleep(50) file_text_write_string(f, 'part2') file_text_close(f)"}};
  const std::map<std::string, std::string> olderStays = {{"save.txt", kOlderSave}, {"left.txt", "whole"}};
  return {
      {.id = "ALoopCutHalfWayLeavesTheOlderSave", .events = cutInALoop, .files = olderStays},
      {.id = "ALoopCutHalfWayLeavesTheOlderSaveInTheTreeInterpreter",
       .events = cutInALoop,
       .oldexec = true,
       .files = olderStays},
      // A sleep the signal comes in (or before) is not cut short: the code goes on to finish its save.
      {.id = "ACallTheSignalDidNotCutLetsTheSaveFinish",
       .events = {{kEventCreate, 0,
                   "f = file_text_open_write('save.txt') file_text_write_string(f, 'part1') "
                   "show_debug_message('saving') sleep(2500) file_text_write_string(f, 'part2') file_text_close(f)"}},
       .files = {{"save.txt", "part1part2"}}},
  };
}

class SaveInCodeTheSignalCut : public testing::TestWithParam<CutSave> {};

TEST_P(SaveInCodeTheSignalCut, NeverReplacesTheOlderSave) {
  const CutSave& c = GetParam();
  test::TempDir dir;
  SignalledRun p = PlaySignalled(dir, c.events, c.oldexec, "saving");
  ASSERT_TRUE(test::CleanEnd(p.run)) << p.output << p.run.err;
  EXPECT_EQ(p.run.exitCode, 0);
  EXPECT_GE(p.run.secondsAfterSignal, 0) << "the signal was never sent";
  for (const auto& [name, bytes] : c.files) EXPECT_EQ(test::ReadFile(dir / ("ShutDown/" + name)), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveInCodeTheSignalCut, testing::ValuesIn(CutSaves()),
                         [](const testing::TestParamInfo<CutSave>& info) { return std::string(info.param.id); });

// How a game is ended from outside while it runs frames.
enum class EndedBy {
  Signals,       // the row's signal, and its follower at once after it
  ClosedOutput,  // nothing: the reader of its output goes away, and the game ends itself after some steps
  LostDisplay,   // its X server goes away
};

struct OutsideEnding {
  const char* id;
  EndedBy by;
  int signal = 0;
  int follow = 0;
  bool oldexec = false;
};

void PrintTo(const OutsideEnding& c, std::ostream* os) { *os << c.id; }

std::vector<OutsideEnding> OutsideEndings() {
  return {
      {.id = "AHangUp", .by = EndedBy::Signals, .signal = SIGHUP},
      {.id = "AHangUpInTheTreeInterpreter", .by = EndedBy::Signals, .signal = SIGHUP, .oldexec = true},
      // A session's end: the pair is one request, so the game end event's loop is not cut.
      {.id = "SIGTERMAndSIGHUPAtOnce", .by = EndedBy::Signals, .signal = SIGTERM, .follow = SIGHUP},
      {.id = "SIGTERMAndSIGHUPAtOnceInTheTreeInterpreter",
       .by = EndedBy::Signals,
       .signal = SIGTERM,
       .follow = SIGHUP,
       .oldexec = true},
      {.id = "AClosedOutputPipe", .by = EndedBy::ClosedOutput},
      {.id = "ALostDisplay", .by = EndedBy::LostDisplay},
  };
}

class EndedFromOutside : public testing::TestWithParam<OutsideEnding> {};

// The game end event saves in a loop and runs whole, the highscores are written, the process ends by itself
// as after a closed window, and no temporary file of the save area's writes is left.
TEST_P(EndedFromOutside, RunsTheGameEndEventWholeAndKeepsItsSave) {
  const OutsideEnding& c = GetParam();
  std::unique_ptr<test::VirtualDisplay> display;
  std::map<std::string, std::string> env;
  test::SignalOnOutput ending = {.text = "step 2", .signal = c.signal, .follow = c.follow};
  if (c.by == EndedBy::LostDisplay) {
    display = std::make_unique<test::VirtualDisplay>();
    if (display->name().empty()) GTEST_SKIP() << display->error();
    env = {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}};
    ending.signal = SIGTERM;
    ending.target = display->pid();
  }
  if (c.by == EndedBy::ClosedOutput) ending = {.closeOutput = true};
  std::string steps = "n += 1 show_debug_message('step ' + string(n))";
  if (c.by == EndedBy::ClosedOutput) steps += " if (n == 30) game_end()";
  const std::string saving =
      "f = file_text_open_write('save.txt') for (i = 0; i < 10000; i += 1) { file_text_write_string(f, 'line ' + "
      "string(i)) file_text_writeln(f) } file_text_write_string(f, 'complete') file_text_close(f) "
      "show_debug_message('saved')";
  std::string whole;
  for (int i = 0; i < 10000; ++i) whole += "line " + std::to_string(i) + "\r\n";
  whole += "complete";

  test::TempDir dir;
  GameBuilder game(CodeMode::Text);
  game.header.name = "ShutDown";
  Object object;
  object.name = "obj_saver";
  object.events = {{kEventCreate, 0, "highscore_add('kept', 5) n = 0 show_debug_message('running')"},
                   {kEventStep, 0, steps},
                   {kEventOther, 3, saving}};
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_saver", .instances = {{.object = index}}});
  game.WriteFile(dir / "game.win");
  std::filesystem::create_directories(dir / "ShutDown");
  test::WriteFile(dir / "ShutDown/save.txt", kOlderSave);
  std::vector<std::string> args = {"-game", dir / "game.win", "-output", dir / "output.txt"};
  if (c.oldexec) args.push_back("-oldexec");
  test::ProcessResult run = test::RunRunner(args, dir.path(), env, 300, ending);
  std::string output = test::FileExists(dir / "output.txt") ? test::ReadFile(dir / "output.txt") : "";

  ASSERT_TRUE(test::CleanEnd(run)) << output << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(test::LinesInOrder(output, {"running", c.by == EndedBy::ClosedOutput ? "step 30" : "step 2", "saved"}));
  EXPECT_EQ(Summary(test::ReadFile(dir / "ShutDown/save.txt")), Summary(whole));
  EXPECT_NE(test::ReadFile(dir / "ShutDown/hiscore.dat").find("kept"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(dir / "ShutDown"))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, EndedFromOutside, testing::ValuesIn(OutsideEndings()),
                         [](const testing::TestParamInfo<OutsideEnding>& info) { return std::string(info.param.id); });

}  // namespace
