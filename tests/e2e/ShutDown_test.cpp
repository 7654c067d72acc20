// The shut-down after SIGTERM or SIGINT: the code it runs (the game end event) runs whole, as after a closed
// window, unless a second signal or the grace time cuts it. And the endings of a game, each checking the save
// area afterwards: a file opened by code that a signal or a fatal error cut short never replaces the older
// one, the files of code that ended by itself are kept, a hang-up, a closed output pipe, a lost display (also
// before the window first shows) and a window another program destroyed end a game as a closed window does, a
// call that never returns ends soon after the grace time, and no temporary file of a write is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Files/Run/Run_Main.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XPlayer.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr const char* kOlderSave = "older save";

struct SignalledRun {
  test::ProcessResult run;
  std::string output;
};

// A game of one instance of an object with these events, written into the folder, whose save area holds the
// files given; the path of the game file.
std::string WriteGame(const test::TempDir& dir, const std::vector<Event>& events,
                      const std::map<std::string, std::string>& before) {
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
  for (const auto& [name, bytes] : before) test::WriteFile(dir / ("ShutDown/" + name), bytes);
  return path;
}

// The game with the older save already in the save area; the run gets SIGTERM once the game prints
// signalAfter (and again once it prints again, when given).
SignalledRun PlaySignalled(const test::TempDir& dir, const std::vector<Event>& events, bool oldexec,
                           const std::string& signalAfter, const std::string& again = "") {
  std::vector<std::string> args = {"-game", WriteGame(dir, events, {{"save.txt", kOlderSave}}), "-output",
                                   dir / "output.txt"};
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

// How a row of the endings ends its game.
enum class EndBy {
  kItself,           // the game ends by itself (game_end, a fatal error)
  kSignalAfterText,  // the signal (and its follower at once after it) comes once the game prints the text
  kSignalAtDialog,   // the signal comes once a dialog of the runner's shows, on an X display of the test's own
  kClosedOutput,     // the reader of its standard output goes away after the first bytes
  kLostDisplay,      // its X server (a display of the test's own) goes away once the game prints the text
  kFrozenDisplay,    // its X server stops answering (SIGSTOP) once the game prints the text, then SIGTERM
  kDestroyedWindow,  // another X client destroys its window (a display of the test's own) once the game prints
                     // the text
};

struct Ending {
  EndBy by = EndBy::kSignalAfterText;
  int signal = SIGTERM;
  std::string text;
  int follow = 0;    // a signal sent right after the first, as a session's end sends SIGHUP after SIGTERM
  std::string mark;  // with kLostDisplay: written into the save area once the X server has ended
};

std::ostream& operator<<(std::ostream& os, const Ending& e) {
  switch (e.by) {
    case EndBy::kItself: return os << "ends by itself";
    case EndBy::kClosedOutput: return os << "its output closed";
    case EndBy::kLostDisplay: return os << "its display lost after \"" << e.text << "\"";
    case EndBy::kFrozenDisplay: return os << "its display frozen after \"" << e.text << "\", then SIGTERM";
    case EndBy::kDestroyedWindow: return os << "its window destroyed after \"" << e.text << "\"";
    case EndBy::kSignalAtDialog: return os << "signal " << e.signal << " at a dialog";
    case EndBy::kSignalAfterText: break;
  }
  os << "signal " << e.signal;
  if (e.follow != 0) os << " and " << e.follow;
  return os << " after \"" << e.text << "\"";
}

struct EndingRow {
  const char* id;
  std::vector<Event> events;
  Ending ending;
  bool oldexec = false;
  bool neverReturns = false;  // the game's folder holds a native library whose one function never returns
  bool startNeverReturns = false;  // and one whose start-up code never returns
  int exitCode = 0;
  std::map<std::string, std::string> before = {{"save.txt", kOlderSave}};  // the save area's files at the start
  std::map<std::string, std::string> files;  // of the save area, with what each must hold at the end
  bool recorded = false;                     // the run records its input (-record), which must be kept too
  bool highscore = false;                    // the highscore "kept" the game added is written
  bool nothingKept = false;                  // the process ends keeping nothing: no highscore file either
  const char* says = "";                     // the runner's standard error holds this
  std::vector<std::string> lines;            // the game's output holds these lines, in this order
};

void PrintTo(const EndingRow& c, std::ostream* os) { *os << c.id; }

// Equal bytes, or where they part (a binary file of thousands of bytes would print as noise).
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  if (actual.size() + expected.size() < 200)
    return testing::AssertionFailure() << "\"" << actual << "\" where \"" << expected << "\" was expected";
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected, first differing at " << at;
}

std::string Bytes(size_t count, const std::function<char(size_t)>& byte) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = byte(i);
  return bytes;
}

// A game ended from outside while it runs frames: its game end event saves in a loop and must run whole, and
// its highscore must be written, as after a closed window. With steps, the game ends itself after that many.
std::vector<Event> EndedFromOutside(int steps = 0) {
  std::string step = "n += 1 show_debug_message('step ' + string(n))";
  if (steps > 0) step += " if (n == " + std::to_string(steps) + ") game_end()";
  return {{kEventCreate, 0, "highscore_add('kept', 5) n = 0 show_debug_message('running')"},
          {kEventStep, 0, step},
          {kEventOther, 3,
           "f = file_text_open_write('save.txt') for (i = 0; i < 10000; i += 1) { file_text_write_string(f, "
           "'line ' + string(i)) file_text_writeln(f) } file_text_write_string(f, 'complete') file_text_close(f) "
           "show_debug_message('saved')"}};
}

std::vector<EndingRow> EndingRows() {
  const Ending afterSaving = {.text = "saving"};
  // The create event leaves a file open and ends by itself; the step event's loop is cut half-way through its
  // save (in the machine, once a sleep in it has pumped the signal's messages).
  const std::vector<Event> cutInALoop = {
      {kEventCreate, 0, "g = file_text_open_write('left.txt') file_text_write_string(g, 'whole')"},
      {kEventStep, 0,
       "f = file_text_open_write('save.txt') file_text_write_string(f, 'part1') show_debug_message('saving')"
       "while (true) sleep(50) file_text_write_string(f, 'part2') file_text_close(f)"}};
  const std::map<std::string, std::string> olderStays = {{"save.txt", kOlderSave}, {"left.txt", "whole"}};
  // A log the create event opens, a line each step: the third step's loop is cut after its line, and the game
  // end event, which runs whole, writes the last line and closes it.
  const std::vector<Event> aLog = {
      {kEventCreate, 0, "n = 0 f = file_text_open_write('log.txt') file_text_write_string(f, 'create')"},
      {kEventStep, 0,
       "n += 1 file_text_writeln(f) file_text_write_string(f, 'step ' + string(n))"
       "if (n == 3) { show_debug_message('stepping') while (true) {} }"},
      {kEventOther, 3, "file_text_writeln(f) file_text_write_string(f, 'game end') file_text_close(f)"}};
  const std::map<std::string, std::string> wholeLog = {{"log.txt", "create\r\nstep 1\r\nstep 2\r\nstep 3\r\ngame end"}};
  // The complete create event adds a highscore and leaves a text, a binary and an ini file open; the step
  // event opens a save and does not close it, ended where the code given ends it.
  const std::string leavesFilesOpen =
      "highscore_add('kept', 5) g = file_text_open_write('left.txt') file_text_write_string(g, 'whole')"
      "b = file_bin_open('left.bin', 1) file_bin_write_byte(b, 65)"
      "ini_open('left.ini') ini_write_string('s', 'v', 'kept')";
  auto failing = [&leavesFilesOpen](const std::string& error) {
    return std::vector<Event>{
        {kEventCreate, 0, leavesFilesOpen},
        {kEventStep, 0, "f = file_text_open_write('save.txt') file_text_write_string(f, 'part') " + error}};
  };
  const std::vector<Event> fatal = failing("s = 'text' t = s[0]");
  const std::map<std::string, std::string> fatalKeeps = {
      {"save.txt", kOlderSave}, {"left.txt", "whole"}, {"left.bin", "A"}, {"left.ini", "[s]\r\nv=\"kept\"\r\n"}};
  const std::vector<Event> fromOutside = EndedFromOutside();
  // The same with a file of its own left open, whose first draw event waits until the X server has ended (for
  // the mark the test writes then, without a call to the server): the window's first show, which comes next,
  // finds the display gone. (Before the draw event the frame reads the mouse from the server.)
  std::vector<Event> lostBeforeShowing = fromOutside;
  lostBeforeShowing[0].code += " g = file_text_open_write('left.txt') file_text_write_string(g, 'whole')";
  lostBeforeShowing.push_back({kEventDraw, 0,
                               "if (n == 1) { show_debug_message('drawing') while (!file_exists('gone')) {} }"});
  std::string whole;
  for (int i = 0; i < 10000; ++i) whole += "line " + std::to_string(i) + "\r\n";
  const std::map<std::string, std::string> wholeSave = {{"save.txt", whole + "complete"}};
  // A game end event whose every turn takes a while (a sum over four million cells), thousands of turns
  // between two looks by the count of branches: the grace time cuts it in the turn it ends, and the rest of
  // the shut-down writes the create event's highscore, long before the watchdog would end a busy run keeping
  // nothing. The save the cut event opened never replaces the older one.
  const std::vector<Event> slowTurns = {
      {kEventCreate, 0, "highscore_add('kept', 5) g = ds_grid_create(2000, 2000) show_debug_message('running')"},
      {kEventOther, 3,
       "f = file_text_open_write('save.txt') file_text_write_string(f, 'part') show_debug_message('summing') "
       "while (true) s = ds_grid_get_sum(g, 0, 0, 1999, 1999)"}};
  return {
      {.id = "ALoopCutHalfWayLeavesTheOlderSave", .events = cutInALoop, .ending = afterSaving, .files = olderStays},
      {.id = "ALoopCutHalfWayLeavesTheOlderSaveInTheTreeInterpreter",
       .events = cutInALoop,
       .ending = afterSaving,
       .oldexec = true,
       .files = olderStays},
      // A sleep the signal comes in (or before) is not cut short: the code goes on to finish its save.
      {.id = "ACallTheSignalDidNotCutLetsTheSaveFinish",
       .events = {{kEventCreate, 0,
                   "f = file_text_open_write('save.txt') file_text_write_string(f, 'part1') "
                   "show_debug_message('saving') sleep(2500) file_text_write_string(f, 'part2') file_text_close(f)"}},
       .ending = afterSaving,
       .files = {{"save.txt", "part1part2"}}},
      {.id = "ALogOfCompleteEventsIsKeptWholeWhenAStepIsCut",
       .events = aLog,
       .ending = {.text = "stepping"},
       .before = {{"log.txt", "older log"}},
       .files = wholeLog},
      {.id = "ALogOfCompleteEventsIsKeptWholeWhenAStepIsCutInTheTreeInterpreter",
       .events = aLog,
       .ending = {.text = "stepping"},
       .oldexec = true,
       .before = {{"log.txt", "older log"}},
       .files = wholeLog},
      // The signal closes the error dialog of the step: the step is cut there. Its own save never replaces the
      // older one; the log of the create event keeps its line.
      {.id = "ALogIsKeptWhenTheSignalClosesAnErrorDialog",
       .events = {{kEventCreate, 0, "f = file_text_open_write('log.txt') file_text_write_string(f, 'create')"},
                  {kEventStep, 0,
                   "s = file_text_open_write('save.txt') file_text_write_string(s, 'half') "
                   "file_text_writeln(f) file_text_write_string(f, 'step') show_error('Broken', false) "
                   "file_text_write_string(f, ' went on') file_text_close(s)"},
                  {kEventOther, 3, "file_text_writeln(f) file_text_write_string(f, 'game end') file_text_close(f)"}},
       .ending = {.by = EndBy::kSignalAtDialog},
       .files = {{"save.txt", kOlderSave}, {"log.txt", "create\r\nstep\r\ngame end"}}},
      // The cut step opened the ini: neither its close in the game end event nor the end writes it.
      {.id = "AnIniOpenedByCutCodeLeavesTheOlderOne",
       .events = {{kEventStep, 0,
                   "ini_open('s.ini') for (i = 0; i < 100; i += 1) ini_write_real('k', string(i), i) "
                   "show_debug_message('saving') while (true) sleep(50) ini_write_string('s', 'v', 'new') ini_close()"},
                  {kEventOther, 3, "ini_close() ini_open('t.ini') ini_write_string('t', 'v', 'end') ini_close()"}},
       .ending = afterSaving,
       .before = {{"s.ini", "[s]\r\nv=old\r\n"}},
       .files = {{"s.ini", "[s]\r\nv=old\r\n"}, {"t.ini", "[t]\r\nv=\"end\"\r\n"}}},
      // The create event's binary saves are placed whole, the one it leaves open at the end; the cut step's
      // new file never replaces the older one, and its file opened to read and write is changed in place.
      {.id = "ABinarySaveCutHalfWayLeavesTheOlderOne",
       .events = {{kEventCreate, 0,
                   "b = file_bin_open('left.bin', 1) file_bin_write_byte(b, 65) c = file_bin_open('done.bin', 1) "
                   "for (i = 0; i < 40001; i += 1) file_bin_write_byte(c, i) file_bin_close(c)"},
                  {kEventStep, 0,
                   "g = file_bin_open('inplace.bin', 2) file_bin_write_byte(g, 90) f = file_bin_open('save.bin', 1) "
                   "for (i = 0; i < 17000; i += 1) file_bin_write_byte(f, 1) "
                   "show_debug_message('saving') while (true) sleep(50) file_bin_close(f)"}},
       .ending = afterSaving,
       .before = {{"save.bin", std::string(1000, 'g')}, {"inplace.bin", "abc"}},
       .files = {{"save.bin", std::string(1000, 'g')},
                 {"inplace.bin", "Zbc"},
                 {"left.bin", "A"},
                 {"done.bin", Bytes(40001, [](size_t i) { return static_cast<char>(i & 0xFF); })}}},
      // A fatal error ends the process at once: what the step opened is dropped, what the create event left
      // open is kept, and so are the highscores.
      {.id = "AFatalErrorKeepsTheFilesOfCompleteCode",
       .events = fatal,
       .ending = {.by = EndBy::kItself},
       .exitCode = 1,
       .files = fatalKeeps,
       .recorded = true,
       .highscore = true},
      {.id = "AFatalErrorKeepsTheFilesOfCompleteCodeInTheTreeInterpreter",
       .events = fatal,
       .ending = {.by = EndBy::kItself},
       .oldexec = true,
       .exitCode = 1,
       .files = fatalKeeps,
       .highscore = true},
      // "Out of Memory!" shuts the run down before the process ends, with the same files.
      {.id = "OutOfMemoryKeepsTheFilesOfCompleteCode",
       .events = failing("g = ds_grid_create(100000, 100000)"),
       .ending = {.by = EndBy::kItself},
       .exitCode = 1,
       .files = fatalKeeps,
       .highscore = true},
      // Ended from outside: each runs the game end event whole and exits as after a closed window.
      {.id = "AHangUp", .events = fromOutside, .ending = {.signal = SIGHUP, .text = "step 2"}, .files = wholeSave,
       .highscore = true, .lines = {"running", "step 2", "saved"}},
      {.id = "AHangUpInTheTreeInterpreter",
       .events = fromOutside,
       .ending = {.signal = SIGHUP, .text = "step 2"},
       .oldexec = true,
       .files = wholeSave,
       .highscore = true,
       .lines = {"running", "step 2", "saved"}},
      // A session's end: the pair is one request, so the game end event's loop is not cut.
      {.id = "SIGTERMAndSIGHUPAtOnce",
       .events = fromOutside,
       .ending = {.text = "step 2", .follow = SIGHUP},
       .files = wholeSave,
       .highscore = true,
       .lines = {"running", "step 2", "saved"}},
      {.id = "SIGTERMAndSIGHUPAtOnceInTheTreeInterpreter",
       .events = fromOutside,
       .ending = {.text = "step 2", .follow = SIGHUP},
       .oldexec = true,
       .files = wholeSave,
       .highscore = true,
       .lines = {"running", "step 2", "saved"}},
      {.id = "ALoopOfSlowCallsInTheGameEndEventIsCutAtTheGraceTime",
       .events = slowTurns,
       .ending = {.text = "running"},
       .files = {{"save.txt", kOlderSave}},
       .highscore = true,
       .lines = {"running", "summing"}},
      {.id = "ALoopOfSlowCallsInTheGameEndEventIsCutAtTheGraceTimeInTheTreeInterpreter",
       .events = slowTurns,
       .ending = {.text = "running"},
       .oldexec = true,
       .files = {{"save.txt", kOlderSave}},
       .highscore = true,
       .lines = {"running", "summing"}},
      {.id = "AClosedOutputPipe",
       .events = EndedFromOutside(30),
       .ending = {.by = EndBy::kClosedOutput},
       .files = wholeSave,
       .highscore = true,
       .lines = {"running", "step 30", "saved"}},
      {.id = "ALostDisplay",
       .events = fromOutside,
       .ending = {.by = EndBy::kLostDisplay, .text = "step 2"},
       .files = wholeSave,
       .highscore = true,
       .lines = {"running", "step 2", "saved"}},
      // An X server that stopped answering holds the frame in a call of the window system's, which touches
      // nothing the end keeps: the process ends as when a library's call holds it, keeping the files of the
      // create event and its highscore.
      {.id = "AFrozenDisplayEndsAsAHeldCall",
       .events = {{kEventCreate, 0, leavesFilesOpen + " n = 0"},
                  {kEventStep, 0, "n += 1 show_debug_message('step ' + string(n))"}},
       .ending = {.by = EndBy::kFrozenDisplay, .text = "step 2"},
       .files = fatalKeeps,
       .highscore = true},
      // The same while the game's window is set up, before any code of the game's ran: the process ends as a
      // held call ends it, keeping what there is, rather than taking the main thread for blocked ten seconds
      // later.
      {.id = "ADisplayFrozenWhileTheWindowIsSetUpEndsAsAHeldCall",
       .events = {{kEventCreate, 0, "show_debug_message('created')"}},
       .ending = {.by = EndBy::kFrozenDisplay, .text = "Create Window"},
       .files = {{"save.txt", kOlderSave}},
       .says = "The shut-down is held by a call that does not return: the process ends\n"},
      // A main thread held anywhere else, here in the system's loader running a library's start-up code, may be
      // anywhere in what the end would keep: the process still ends, some seconds after the watchdog's
      // deadline, keeping nothing; every file written anew stays the older one.
      {.id = "ALibraryWhoseStartNeverReturnsEndsKeepingNothing",
       .events = {{kEventCreate, 0, leavesFilesOpen},
                  {kEventStep, 0,
                   "show_debug_message('loading') external_define('libstartneverreturns.so', 'never_reached', 0, 0, 0)"}},
       .ending = {.text = "loading"},
       .startNeverReturns = true,
       .files = {{"save.txt", kOlderSave}, {"left.txt", "<none>"}, {"left.bin", "<none>"}, {"left.ini", "<none>"}},
       .nothingKept = true},
      {.id = "ALostDisplayBeforeTheWindowFirstShows",
       .events = lostBeforeShowing,
       .ending = {.by = EndBy::kLostDisplay, .text = "drawing", .mark = "gone"},
       .files = {{"save.txt", whole + "complete"}, {"left.txt", "whole"}},
       .highscore = true,
       .lines = {"running", "step 1", "drawing", "saved"}},
      // Another program destroyed the window: it is gone as surely as after a close, and the requests still
      // made for it fail, which ended the process before.
      {.id = "AWindowDestroyedByAnotherProgram",
       .events = fromOutside,
       .ending = {.by = EndBy::kDestroyedWindow, .text = "step 2"},
       .files = wholeSave,
       .highscore = true,
       .lines = {"running", "step 2", "saved"}},
      // A call that no signal cuts (a native library's that never returns) still ends a few seconds after the
      // grace time, keeping what a fatal error keeps: the files of the create event, which ended by itself, its
      // highscore and the recording; the blocked step's save never replaces the older one.
      {.id = "ACallThatNeverReturns",
       .events = {{kEventCreate, 0,
                   leavesFilesOpen + " w = external_define('libneverreturns.so', 'wait_for_ever', 0, 0, 0)"},
                  {kEventStep, 0,
                   "f = file_text_open_write('save.txt') file_text_write_string(f, 'part') "
                   "show_debug_message('blocking') external_call(w)"}},
       .ending = {.text = "blocking"},
       .neverReturns = true,
       .files = fatalKeeps,
       .recorded = true,
       .highscore = true},
  };
}

// Whatever the ending, the save area holds the files the row names, and no temporary file of a write is left.
class EndingsOfAGame : public testing::TestWithParam<EndingRow> {};

TEST_P(EndingsOfAGame, KeepWhatCompleteCodeSavedAndLeaveNoTemporaryFile) {
  const EndingRow& c = GetParam();
  test::TempDir dir;
  std::string path = WriteGame(dir, c.events, c.before);
  if (c.neverReturns) std::filesystem::copy_file(TEST_NEVER_RETURNS_LIBRARY, dir / "libneverreturns.so");
  if (c.startNeverReturns)
    std::filesystem::copy_file(TEST_START_NEVER_RETURNS_LIBRARY, dir / "libstartneverreturns.so");
  std::vector<std::string> args = {"-game", path, "-output", dir / "output.txt"};
  if (c.oldexec) args.push_back("-oldexec");
  if (c.recorded) args.insert(args.end(), {"-record", dir / "input.rec"});
  std::map<std::string, std::string> env;
  test::SignalOnOutput signal;
  std::unique_ptr<test::VirtualDisplay> display;
  std::unique_ptr<test::XPlayer> x;
  bool destroyed = false;
  switch (c.ending.by) {
    case EndBy::kItself: break;
    case EndBy::kSignalAfterText:
      signal = {.text = c.ending.text, .signal = c.ending.signal, .follow = c.ending.follow};
      break;
    case EndBy::kClosedOutput: signal = {.closeOutput = true}; break;
    case EndBy::kSignalAtDialog: {
      display = std::make_unique<test::VirtualDisplay>();
      ASSERT_FALSE(display->name().empty()) << display->error();
      x = std::make_unique<test::XPlayer>(display->name());
      ASSERT_TRUE(x->connected());
      std::string empty = dir / "empty";
      std::filesystem::create_directories(empty);
      env = {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"PATH", empty}};
      signal = {.signal = c.ending.signal, .ready = [&x] { return x->FindDialog() != 0; }};
      break;
    }
    case EndBy::kFrozenDisplay:
      display = std::make_unique<test::VirtualDisplay>();
      if (display->name().empty()) GTEST_SKIP() << display->error();
      env = {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}};
      signal = {.text = c.ending.text, .signal = SIGSTOP, .target = display->pid(), .own = SIGTERM};
      break;
    case EndBy::kDestroyedWindow:
      display = std::make_unique<test::VirtualDisplay>();
      if (display->name().empty()) GTEST_SKIP() << display->error();
      x = std::make_unique<test::XPlayer>(display->name());
      ASSERT_TRUE(x->connected());
      env = {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}};
      signal = {.text = c.ending.text, .then = [&x, &destroyed] {
                  unsigned long window = x->FindGameWindow();
                  if (window != 0) x->DestroyWindow(window);
                  destroyed = window != 0;
                }};
      break;
    case EndBy::kLostDisplay:
      display = std::make_unique<test::VirtualDisplay>();
      if (display->name().empty()) GTEST_SKIP() << display->error();
      env = {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}};
      signal = {.text = c.ending.text, .signal = SIGTERM, .target = display->pid()};
      if (!c.ending.mark.empty()) {
        signal.then = [&display, &dir, &c] {
          display->Stop();
          test::WriteFile(dir / ("ShutDown/" + c.ending.mark), "");
        };
      }
      break;
  }
  std::filesystem::create_directories(dir / "temporary");
  env["TMPDIR"] = dir / "temporary";  // where the run makes its temporary folder, which every ending removes
  test::ProcessResult run = test::RunRunner(args, dir.path(), env, display != nullptr ? 300 : 60, signal);
  if (c.ending.by == EndBy::kFrozenDisplay) kill(display->pid(), SIGCONT);  // so that it can be stopped
  std::string output = test::FileExists(dir / "output.txt") ? test::ReadFile(dir / "output.txt") : "";
  SCOPED_TRACE(testing::Message() << c.ending);
  ASSERT_TRUE(test::CleanEnd(run)) << output << run.err;
  EXPECT_EQ(run.exitCode, c.exitCode) << output << run.err;
  if (signal.signal != 0) {
    EXPECT_GE(run.secondsAfterSignal, 0) << "the signal was never sent";
  }
  if (c.ending.by == EndBy::kDestroyedWindow) {
    EXPECT_TRUE(destroyed) << "no window of the game's was found";
  }
  for (const auto& [name, bytes] : c.files) {
    std::string file = dir / ("ShutDown/" + name);
    EXPECT_TRUE(SameBytes(test::FileExists(file) ? test::ReadFile(file) : "<none>", bytes)) << name;
  }
  if (c.recorded) {
    EXPECT_TRUE(test::FileExists(dir / "input.rec") && !test::ReadFile(dir / "input.rec").empty());
  }
  if (c.highscore) {
    EXPECT_NE(test::ReadFile(dir / "ShutDown/hiscore.dat").find("kept"), std::string::npos);
  }
  if (c.nothingKept) {
    EXPECT_FALSE(test::FileExists(dir / "ShutDown/hiscore.dat"));
    EXPECT_NE(run.err.find("keeping nothing"), std::string::npos) << run.err;
  }
  if (!c.lines.empty()) {
    EXPECT_TRUE(test::LinesInOrder(output, c.lines));
  }
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "temporary")) << "the run's temporary folder is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingsOfAGame, testing::ValuesIn(EndingRows()),
                         [](const testing::TestParamInfo<EndingRow>& info) { return std::string(info.param.id); });

}  // namespace
