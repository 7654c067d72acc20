// Games that ask the player, run by the runner. With no display every dialog answers at once as if no choice
// was made, the asynchronous ones one after another in the order they were asked for, and their texts (never
// a password) go to standard error. On an X display of the test's own, with no zenity on PATH or a stand-in
// for it, the modal dialogs and the run-time error dialog wait for the player in the runner's own windows,
// and one shut-down signal ends the run from inside any of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XPlayer.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// Writes a game of one instance of an object with the events given to the path.
void WriteOneObjectGame(const std::string& path, const char* name, std::vector<Event> events) {
  GameBuilder game(CodeMode::Text);
  game.header.name = name;
  Object asker;
  asker.name = "obj_asker";
  asker.events = std::move(events);
  int32_t obj = game.AddObject(asker);
  Room room;
  room.name = "rm_ask";
  room.instances.push_back({.x = 0, .y = 0, .object = obj});
  game.AddRoom(room);
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The events of a game whose create event runs the code, and whose game end event prints "game end".
std::vector<Event> AskingEvents(const std::string& code) {
  return {{kEventCreate, 0, code}, {kEventOther, 3, "show_debug_message(\"> game end\");"}};
}

TEST(DialogGames, EveryDialogAnswersAtOnceWithoutADisplay) {
  test::TempDir dir;
  std::string path = dir / "dialogs.win";
  std::vector<Event> events = {
      {kEventCreate, 0, R"(
        events = 0;
        frames = 0;
        show_debug_message("> message " + string(show_message("Hello#there")));
        show_debug_message("> question " + string(show_question("Sure?")));
        show_debug_message("> string [" + get_string("Name?", "bob") + "]");
        show_debug_message("> integer " + string(get_integer("Count?", 7.5)));
        show_debug_message("> integer of text " + string(get_integer("Count?", "3x")));
        show_debug_message("> open [" + get_open_filename("Text|*.txt", "") + "]");
        show_debug_message("> save [" + get_save_filename_ext("Text|*.txt", "a", "", "Keep it") + "]");
        first = get_string_async("First?", "1");
        second = get_integer_async("Second?", 2);
        third = show_question_async("Third?");
        fourth = show_message_async("Fourth");
        fifth = get_login_async("me", "hunter2");
        show_debug_message("> asked " + string(second - first) + string(third - first) + string(fourth - first)
                           + string(fifth - first));
      )"},
      {kEventOther, 63, R"(
        events += 1;
        m = async_load;
        show_debug_message("> event " + string(ds_map_find_value(m, "id") - first) + " "
                           + string(ds_map_find_value(m, "result")) + "|" + string(ds_map_find_value(m, "value"))
                           + "|" + string(ds_map_find_value(m, "status")) + "|"
                           + string(ds_map_find_value(m, "username")) + "|"
                           + string(ds_map_find_value(m, "password")) + " in frame " + string(frames));
      )"},
      {kEventStep, 0, "frames += 1; if (events == 5 || frames > 30) game_end();"},
  };
  WriteOneObjectGame(path, "Dialogs", events);
  test::ProcessResult r = test::RunRunner({"-game", path}, dir.path());
  ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::Printed(r.out),
            "message 1\n"
            "question 0\n"
            "string []\n"
            "integer 8\n"
            "integer of text 3\n"
            "open []\n"
            "save []\n"
            "asked 1234\n"
            "event 0 |0|0|undefined|undefined in frame 1\n"
            "event 1 |0|0|undefined|undefined in frame 1\n"
            "event 2 |0|0|undefined|undefined in frame 1\n"
            "event 3 undefined|undefined|1|undefined|undefined in frame 1\n"
            "event 4 undefined|undefined|0|| in frame 1\n")
      << r.out;
  for (const char* text : {"Hello\rthere\n", "Sure?\n", "Name?\n", "Count?\n", "Keep it\n", "First?\n", "Second?\n",
                           "Third?\n", "Fourth\n", "Login\n"})
    EXPECT_NE(r.err.find(text), std::string::npos) << text << " in " << r.err;
  EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
}

// A folder for PATH whose zenity stands in for the real one: each call appends its arguments to
// "zenity.calls", then it waits for ever with a child of its own, and writes both process ids to
// "zenity.pids" once it does.
struct FakeDialogProgram {
  std::string bin;
  explicit FakeDialogProgram(const test::TempDir& dir) : bin(dir / "bin") {
    mkdir(bin.c_str(), 0700);
    test::WriteFile(bin + "/zenity",
                    "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.calls\"\n/bin/sleep 600 &\n"
                    "printf '%s %s\\n' $$ $! > \"$0.pids.new\"\n/bin/mv \"$0.pids.new\" \"$0.pids\"\nwait\n");
    chmod((bin + "/zenity").c_str(), 0755);
  }
  std::string Calls() const {
    return test::FileExists(bin + "/zenity.calls") ? test::ReadFile(bin + "/zenity.calls") : "";
  }
  bool Waiting() const { return test::FileExists(bin + "/zenity.pids"); }
  // Whether every process the stand-in made has ended (a child not yet collected by its new parent counts).
  testing::AssertionResult AllEnded() const {
    std::istringstream pids(test::ReadFile(bin + "/zenity.pids"));
    for (std::string pid; pids >> pid;) {
      std::string state;
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        std::string stat = test::FileExists("/proc/" + pid + "/stat") ? test::ReadFile("/proc/" + pid + "/stat") : "";
        size_t close = stat.rfind(')');
        state = close == std::string::npos || close + 2 >= stat.size() ? "gone" : stat.substr(close + 2, 1);
        if (state == "gone" || state == "Z" || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (state != "gone" && state != "Z") return testing::AssertionFailure() << "process " << pid << " still runs";
    }
    return testing::AssertionSuccess();
  }
};

// The runner plays on the display, with PATH holding only the folder given.
std::map<std::string, std::string> OnDisplay(const test::VirtualDisplay& display, const std::string& path) {
  return {{"DISPLAY", display.name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"PATH", path}};
}

// Runs on a display are given long: on a loaded machine the sanitised runner starts slowly, and each test
// waits for the runner's end, never for a time to pass.
constexpr double kRunSeconds = 300;

// Waits for a dialog window other than `other` until one is shown or `over` is set; 0 for none.
unsigned long WaitForDialog(test::XPlayer& x, unsigned long other, const std::atomic<bool>& over) {
  while (!over) {
    if (unsigned long window = x.FindDialog(other)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// A display of the test's own, a folder with a zenity stand-in and an empty one (for PATH), and the game
// file written there.
struct OnXSetup {
  test::VirtualDisplay display;
  test::TempDir dir;
  FakeDialogProgram program{dir};
  std::string empty = dir / "empty";
  std::string path = dir / "asking.win";
  explicit OnXSetup(std::vector<Event> events, const char* name = "Asking") {
    mkdir(empty.c_str(), 0700);
    WriteOneObjectGame(path, name, std::move(events));
  }
  explicit OnXSetup(const std::string& code) : OnXSetup(AskingEvents(code)) {}
  // Runs the game with PATH the folder given while `player` plays on the display in a thread of its own,
  // which is told (over) once the runner has ended.
  test::ProcessResult Play(const std::string& folder,
                           const std::function<void(test::XPlayer& x, const std::atomic<bool>& over)>& player) {
    std::atomic<bool> over{false};
    std::thread thread([&] {
      test::XPlayer x(display.name());
      player(x, over);
    });
    test::ProcessResult r = test::RunRunner({"-game", path}, dir.path(), OnDisplay(display, folder), kRunSeconds);
    over = true;
    thread.join();
    return r;
  }
};

// Whether zenity is there (a stand-in on PATH) or not (PATH an empty folder), the same windows are shown.
TEST(DialogGamesOnX, TheQuestionAndTheMessageWaitForThePlayer) {
  OnXSetup on(R"(
    show_debug_message("> question " + string(show_question("Sure?")));
    show_message("Done");
    show_debug_message("> message closed");
    game_end();
  )");
  ASSERT_FALSE(on.display.name().empty()) << on.display.error();

  for (const std::string& folder : {on.program.bin, on.empty}) {
    SCOPED_TRACE(folder == on.empty ? "no zenity" : "zenity");
    std::vector<std::string> answered;
    test::ProcessResult r = on.Play(folder, [&](test::XPlayer& x, const std::atomic<bool>& over) {
      unsigned long question = WaitForDialog(x, 0, over);
      if (question == 0) return;
      x.PressKey(question, "Escape");  // leaves the question open
      x.PressKey(question, "Return");  // Yes
      answered.emplace_back("question");
      unsigned long message = WaitForDialog(x, question, over);
      if (message == 0) return;
      x.PressKey(message, "Return");
      answered.emplace_back("message");
    });
    ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(answered, (std::vector<std::string>{"question", "message"}));
    EXPECT_EQ(test::Printed(r.out), "question 1\nmessage closed\ngame end\n") << r.out;
    EXPECT_EQ(on.program.Calls(), "");
  }
}

// The run-time error dialog waits in the runner's own window too, whether zenity is there or not: Escape
// leaves it open, Abort ends the game with status 1 and no dialog after it, Ignore lets the game go on.
TEST(DialogGamesOnX, TheErrorDialogWaitsForAbortOrIgnore) {
  OnXSetup on(R"(
    show_debug_message("> failing");
    show_error("first failure", false);
    show_debug_message("> went on");
    show_error("second failure", false);
    game_end();
  )");
  ASSERT_FALSE(on.display.name().empty()) << on.display.error();

  const struct {
    const char* name;
    std::vector<const char*> keys;  // pressed in each error dialog that opens
    int dialogs;
    int exitCode;
    const char* printed;
  } cases[] = {
      // The report area has the focus first; Tab goes to Abort, then to Ignore.
      {"Abort", {"Escape", "Tab", "Return"}, 1, 1, "failing\nwent on\ngame end\n"},
      {"Ignore", {"Escape", "Tab", "Tab", "space"}, 2, 0, "failing\nwent on\ngame end\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& folder : {on.program.bin, on.empty}) {
      SCOPED_TRACE(std::string(c.name) + (folder == on.empty ? ", no zenity" : ", zenity"));
      int answered = 0;
      test::ProcessResult r = on.Play(folder, [&](test::XPlayer& x, const std::atomic<bool>& over) {
        for (unsigned long last = 0; unsigned long window = WaitForDialog(x, last, over); last = window) {
          for (const char* key : c.keys) x.PressKey(window, key);
          ++answered;
        }
      });
      ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
      EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
      EXPECT_EQ(answered, c.dialogs);
      EXPECT_EQ(test::Printed(r.out), c.printed) << r.out;
      EXPECT_EQ(on.program.Calls(), "");
    }
  }
}

// The player types into each dialog as it opens, on the display: what is typed replaces the offered default
// (in the modal and the asynchronous text input and in the login), and a question far taller than the
// screen shows and waits for its answer.
TEST(DialogGamesOnX, TypedAnswersReplaceTheDefaultsAndATallQuestionWaits) {
  std::vector<Event> events = {
      {kEventCreate, 0, R"(
        show_debug_message("> string [" + get_string("Name?", "Player") + "]");
        show_debug_message("> integer " + string(get_integer("N?", 5)));
        tall = "1";
        for (i = 1; i < 1300; i += 1) tall += "#" + string(i mod 10);
        show_debug_message("> question " + string(show_question(tall)));
        first = get_string_async("Again?", "Player");
      )"},
      {kEventOther, 63, R"(
        if (ds_map_find_value(async_load, "id") == first) {
          show_debug_message("> async [" + ds_map_find_value(async_load, "result") + "]");
          get_login_async("me", "old");
        } else {
          show_debug_message("> login " + ds_map_find_value(async_load, "username") + " "
                             + ds_map_find_value(async_load, "password"));
          game_end();
        }
      )"},
      {kEventOther, 3, "show_debug_message(\"> game end\");"},
  };
  OnXSetup on(std::move(events), "Typing");
  ASSERT_FALSE(on.display.name().empty()) << on.display.error();

  // The keys pressed in each dialog as it opens, in order.
  const std::vector<std::vector<const char*>> keys = {
      {"b", "o", "b", "Return"},                        // get_string
      {"7", "Return"},                                  // get_integer
      {"Return"},                                       // the tall question: Yes
      {"a", "n", "n", "Return"},                        // get_string_async
      {"b", "o", "b", "Tab", "n", "e", "w", "Return"},  // the login: user name, then password
  };
  size_t answered = 0;
  test::ProcessResult r = on.Play(on.empty, [&](test::XPlayer& x, const std::atomic<bool>& over) {
    for (unsigned long last = 0; answered < keys.size();) {
      unsigned long window = WaitForDialog(x, last, over);
      if (window == 0) return;
      for (const char* key : keys[answered]) x.PressKey(window, key);
      ++answered;
      last = window;
    }
  });
  ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(answered, keys.size());
  EXPECT_EQ(test::Printed(r.out), "string [bob]\ninteger 7\nquestion 1\nasync [ann]\nlogin bob new\ngame end\n")
      << r.out;
  EXPECT_EQ(r.out.find("Dialog window failed"), std::string::npos) << r.out;
}

// Closing the game's window closes the waiting dialog with no choice, and no dialog after it waits, whether
// zenity is there or not: the run ends as after a shut-down signal.
TEST(DialogGamesOnX, AfterTheGamesWindowClosedNoDialogWaits) {
  OnXSetup on(R"(
    show_debug_message("> asking");
    a = show_question("Sure?");
    b = get_string("Name?", "x");
    show_message("Done");
    show_error("Broken", false);
    c = get_open_filename("Text|*.txt", "");
    show_debug_message("> went on " + string(a) + " [" + b + "] [" + c + "]");
  )");
  ASSERT_FALSE(on.display.name().empty()) << on.display.error();

  for (const std::string& folder : {on.program.bin, on.empty}) {
    SCOPED_TRACE(folder == on.empty ? "no zenity" : "zenity");
    int dialogs = 0;
    bool closed = false;
    test::ProcessResult r = on.Play(folder, [&](test::XPlayer& x, const std::atomic<bool>& over) {
      for (unsigned long last = 0; unsigned long window = WaitForDialog(x, last, over); last = window) {
        ++dialogs;
        if (unsigned long game = x.FindGameWindow(); game != 0 && !closed) {
          x.CloseWindow(game);
          closed = true;
        }
      }
    });
    ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(closed);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(test::Printed(r.out), "asking\nwent on 0 [] []\ngame end\n") << r.out;
    EXPECT_EQ(on.program.Calls(), "");
  }
}

TEST(DialogGamesOnX, OneShutDownSignalEndsTheRunFromInsideAnyDialog) {
  test::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << display.error();
  test::XPlayer x(display.name());
  ASSERT_TRUE(x.connected());
  const struct {
    const char* ask;
    bool program;  // the dialog is the dialog program's, else the runner's own window
    int signal;
  } cases[] = {
      {"show_question(\"Sure?\")", false, SIGTERM},
      {"show_message(\"Wait\")", false, SIGINT},
      {"get_string(\"Name?\", \"\")", false, SIGTERM},
      {"get_integer(\"Count?\", 1)", false, SIGINT},
      {"show_error(\"Broken\", false)", false, SIGTERM},
      {"get_open_filename(\"Text|*.txt\", \"\")", true, SIGTERM},
      {"get_save_filename(\"Text|*.txt\", \"\")", true, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ask);
    test::TempDir dir;
    FakeDialogProgram program(dir);
    std::string path = dir / "asking.win";
    // The dialog the signal closed hands back no answer of the player's: the code that asked ends there. The
    // game end event asks again after the signal: that dialog must not wait, and the event goes on.
    WriteOneObjectGame(
        path, "Asking",
        {{kEventCreate, 0,
          std::string("show_debug_message(\"> asking\"); a = ") + c.ask + "; show_debug_message(\"> went on\");"},
         {kEventOther, 3, std::string("b = ") + c.ask + "; show_debug_message(\"> game end\");"}});
    auto shown = [&] { return c.program ? program.Waiting() : x.FindDialog() != 0; };
    test::ProcessResult r = test::RunRunner({"-game", path}, dir.path(), OnDisplay(display, program.bin), kRunSeconds,
                                            {"", c.signal, shown});
    ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
    EXPECT_GE(r.secondsAfterSignal, 0) << "the dialog was never shown";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::Printed(r.out), "asking\ngame end\n") << r.out;
    if (c.program) {
      std::string calls = program.Calls();
      EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;
      EXPECT_TRUE(program.AllEnded());
    } else {
      EXPECT_EQ(program.Calls(), "");
    }
  }
}

}  // namespace
