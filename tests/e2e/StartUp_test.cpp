// The runner as a program: a missing game, the two log files, a run that starts and stops, and one whose
// display goes while its window is set up or is named but not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/RelayedDisplay.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "tools/gamebuilder/GameBuilder.h"

// The requests a relayed display goes away at. These headers define words such as None as macros: they come
// last.
#include <X11/Xproto.h>
// (after Xproto.h, which gives its types)
#include <GL/glxproto.h>
#include <X11/extensions/XKB.h>
#include <X11/extensions/randr.h>

TEST(StartUp, MissingGameIsReportedAndExitsWithOne) {
  test::TempDir home;
  test::ProcessResult r = test::RunRunner({"-game", "/no/such.win"}, home.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("RunnerLoadGame: /no/such.win\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Unable to find game!!: /no/such.win"), std::string::npos) << r.err;
}

TEST(StartUp, LogFilesReceiveTheirConsoles) {
  test::TempDir dir;
  std::string game = dir / "game.win";
  gamebuilder::GameBuilder().WriteFile(game);
  std::string output = dir / "out.txt";
  std::string diagnostics = dir / "diag.txt";
  test::WriteFile(diagnostics, "earlier run\n");

  test::ProcessResult r = test::RunRunner({"-game", game, "-output", output, "-debugoutput", diagnostics}, dir.path());
  std::string diag = test::ReadFile(diagnostics);
  EXPECT_EQ(diag.rfind("earlier run\nRunnerLoadGame: " + game + "\n", 0), 0u) << diag;  // appended
  EXPECT_NE(diag.find("Create Window\n"), std::string::npos);
  EXPECT_NE(r.out.find("RunnerLoadGame: " + game), std::string::npos);  // still on stdout too
  EXPECT_EQ(test::ReadFile(output).find("RunnerLoadGame"), std::string::npos);
}

// A game path given as one argument is played as it is: blanks, bytes from 0x80 up and double quotes too.
TEST(StartUp, AGamePathGivenAsOneArgumentIsPlayedAsItIs) {
  for (const char* name : {"say \"hi\".win", "\"", "two words, caf\xC3\xA9.win"}) {
    test::TempDir dir;
    std::string game = dir / name;
    gamebuilder::ParseDescription(
        "mode text\nheader name=\"Path\"\nobject obj_a\nevent create <<\n  show_debug_message(\"played\");\n"
        "  game_end();\n>>\nroom rm_a\ninstance obj_a 0 0\n")
        ->WriteFile(game);
    test::ProcessResult r = test::RunRunner({"-game", game, "-noerrors"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("RunnerLoadGame: " + game + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nplayed\n"), std::string::npos) << r.out;
  }
}

TEST(StartUp, RelativeGamePathBecomesFull) {
  test::TempDir dir;
  test::WriteFile(dir / "g.win", "x");
  test::ProcessResult r = test::RunProcess(test::RunnerExecutable(), {test::RunnerExecutable(), "-game", "g.win"},
                                           {{"XDG_DATA_HOME", dir.path()}}, dir.path());
  EXPECT_NE(r.out.find("RunnerLoadGame: " + dir.path() + "/g.win\n"), std::string::npos) << r.out;
}

// The run's temporary folder goes with it however the run ends: normally, on a game file it cannot read
// (exit), or on a fatal error in the game's code (an exit that runs no exit handlers).
TEST(StartUp, TheRunsTemporaryFolderIsGoneAfterIt) {
  const struct {
    const char* ending;
    const char* game;  // a game description, or nullptr for no game file at all
    int exitCode;
  } cases[] = {
      {"normal end",
       "mode text\nheader name=\"Ends\"\nobject obj_a\nevent step <<\n  game_end();\n>>\n"
       "room rm_a\ninstance obj_a 0 0\n",
       0},
      {"no game file", nullptr, 1},
      {"fatal error",
       "mode text\nheader name=\"Fails\"\nobject obj_a\nevent step <<\n  s = \"a\";\n  x = 1 + s;\n>>\n"
       "room rm_a\ninstance obj_a 0 0\n",
       1},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::TempDir temporary;
    if (c.game != nullptr) gamebuilder::ParseDescription(c.game)->WriteFile(dir / "g.win");
    test::ProcessResult r = test::RunRunner({"-game", dir / "g.win", "-noerrors"}, dir.path(),
                                            {{"TMPDIR", temporary.path()}, {"SDL_VIDEODRIVER", "offscreen"}}, 60);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.ending << "\n" << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << c.ending;
  }
}

// The network transfer and archive libraries (and the cryptography they bring) are loaded by the first
// request or archive, never by a game that makes none: the loader's own log of the files it loads shows it.
TEST(StartUp, TransferAndArchiveLibrariesLoadOnlyWhenFirstUsed) {
  const struct {
    const char* what;
    const char* code;
    bool transfer, archive;
  } cases[] = {
      {"nothing asked for", "", false, false},
      {"an archive unzipped and a request made",
       "zip_unzip(\"missing.zip\", \"out\");\n  http_get(\"http://127.0.0.1:9/\");", true, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string text = std::string("mode text\nheader name=\"Lean\"\nobject obj_a\nevent create <<\n  ") + c.code +
                       "\n>>\nevent step <<\n  game_end();\n>>\nroom rm_a\ninstance obj_a 0 0\n";
    gamebuilder::ParseDescription(text)->WriteFile(dir / "g.win");
    test::ProcessResult r = test::RunRunner({"-game", dir / "g.win", "-noerrors"}, dir.path(),
                                            {{"SDL_VIDEODRIVER", "offscreen"}, {"LD_DEBUG", "files"}}, 60);
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.out << r.err;
    ASSERT_NE(r.err.find("file=libSDL2"), std::string::npos) << "the loader logs the files it loads";
    EXPECT_EQ(r.err.find("file=libcurl.so") != std::string::npos, c.transfer) << c.what;
    EXPECT_EQ(r.err.find("file=libzip.so") != std::string::npos, c.archive) << c.what;
  }
}

// Code that does not compile ends the run at preparation, with or without a display and error dialogs:
// the compiler's message, exit status 1, never a wait.
TEST(StartUp, CodeThatDoesNotCompileEndsTheRunWithOne) {
  const struct {
    const char* where;
    const char* game;
    const char* message;
  } cases[] = {
      {"room creation code", "room rm_a\ncreation <<\n  1 + \"a\"\n>>\ninstance obj_a 0 0\n",
       "at position 3: Variable name expected."},
      {"instance creation code", "room rm_a\ninstance obj_a 0 0 <<\n  x = 1 + \"a\";\n>>\n",
       "Wrong type of arguments to +."},
      {"second room's creation code", "room rm_a\ninstance obj_a 0 0\nroom rm_b\ncreation <<\n  x = 1 + \"a\";\n>>\n",
       "Wrong type of arguments to +."},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string text =
        std::string("mode text\nheader name=\"Broken\"\nobject obj_a\nevent step <<\n  game_end();\n>>\n") + c.game;
    gamebuilder::ParseDescription(text)->WriteFile(dir / "g.win");
    for (bool dialogs : {false, true}) {
      std::vector<std::string> args{"-game", dir / "g.win"};
      if (!dialogs) args.push_back("-noerrors");
      test::ProcessResult r = test::RunRunner(args, dir.path(), {{"SDL_VIDEODRIVER", "offscreen"}}, 60);
      EXPECT_FALSE(r.timedOut) << c.where;
      EXPECT_EQ(r.exitCode, 1) << c.where << (dialogs ? "" : " -noerrors") << "\n" << r.out << r.err;
      std::string said = r.out + r.err;
      EXPECT_NE(said.find("COMPILATION ERROR in room script"), std::string::npos) << c.where << said;
      EXPECT_NE(said.find(c.message), std::string::npos) << c.where << said;
    }
  }
}

namespace {

// A folder for PATH whose zenity (the dialog program SDL's message box starts) only records that it started.
std::string PathWithRecordingZenity(const test::TempDir& dir) {
  std::string bin = dir / "bin";
  std::filesystem::create_directories(bin);
  test::WriteFile(bin + "/zenity", "#!/bin/sh\necho \"$@\" >> \"$0.started\"\nexit 1\n");
  chmod((bin + "/zenity").c_str(), 0755);
  return bin;
}

// A start that cannot show its window: status 1 and the one line that says why, before any code of the game's
// ran (its create event prints), with no dialog program started and nothing written into the save area.
void ExpectAStartThatCannotShow(const test::TempDir& dir, const test::ProcessResult& r, const std::string& says) {
  ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, says);
  std::string printed = test::FileExists(dir / "out.txt") ? test::ReadFile(dir / "out.txt") : "";
  EXPECT_EQ(printed.find("created"), std::string::npos) << printed;
  EXPECT_FALSE(test::FileExists(dir / "bin/zenity.started")) << test::ReadFile(dir / "bin/zenity.started");
  if (std::filesystem::exists(dir / "Lost")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "Lost"))
      ADD_FAILURE() << "written into the save area: " << entry.path();
  }
}

void WriteLostGame(const test::TempDir& dir) {
  gamebuilder::ParseDescription(
      "mode text\nheader name=\"Lost\"\nobject obj_a\nevent create <<\n  show_debug_message(\"created\");\n"
      "  game_end();\n>>\nroom rm_a\ninstance obj_a 0 0\n")
      ->WriteFile(dir / "g.win");
}

}  // namespace

// A display lost while the game's window and its graphics are set up, before any code of the game's ran, ends
// the run with status 1 and a line that says why, whichever call of the set-up finds it gone: not Xlib's end
// of the process, nor a crash of the GL library reading the answers that never came, nor a game played where
// no one sees it (SDL, asked for no driver, falls back to another one). A relay in front of the test's own
// server goes away at the same request on every run.
TEST(StartUp, ADisplayLostWhileTheWindowIsSetUpEndsTheRunWithOne) {
  test::VirtualDisplay server;
  if (server.name().empty()) GTEST_SKIP() << server.error();
  const int gl = test::XExtensionOpcode(server.name(), "GLX");
  const int keyboard = test::XExtensionOpcode(server.name(), "XKEYBOARD");
  const int modes = test::XExtensionOpcode(server.name(), "RANDR");
  ASSERT_TRUE(gl > 0 && keyboard > 0 && modes > 0);
  const std::string lost = "The display was lost before the game could start.\n";
  const std::string cannotOpen = "The display cannot be opened: the game cannot start.\n";
  const struct {
    const char* where;
    test::XRequest goesAt;
    std::string says;
    const char* driver = "x11";  // SDL_VIDEODRIVER; empty: none asked for
  } cases[] = {
      {"before SDL's video connects", {.nth = 0}, cannotOpen},
      {"before SDL's video connects, no driver asked for", {.nth = 0}, cannotOpen, ""},
      {"SDL's video start, reading the keyboard", {.major = keyboard, .minor = X_kbGetMap}},
      {"the GL library's first request, as SDL loads it", {.major = gl}},
      // Unanswered, the query of an extension is a null the GL library reads the extension's opcode from.
      {"the GL library's query of an extension", {.major = gl, .minor = X_GLXGetFBConfigs, .after = 1}},
      // The first window is the GL library's probe.
      {"the game's window made", {.major = X_CreateWindow, .nth = 2}},
      // SDL's video asked first.
      {"the display modes' first request", {.major = modes, .minor = X_RRQueryVersion, .nth = 2}},
      // Its connection is the fourth, after SDL's two and the runner's watch of the server; opening it reads the
      // server's resources.
      {"the display modes' connection opening", {.major = X_GetProperty, .connection = 4}},
      // A close of the connection found broken there freed the extension's records twice.
      {"the display modes' query of an extension", {.major = X_QueryExtension, .nth = 4, .connection = 4}},
      {"the window's GL context made", {.major = gl, .minor = X_GLXCreateContextAttribsARB}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    test::TempDir dir;
    WriteLostGame(dir);
    test::RelayedDisplay display(server.name(), c.goesAt);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::ProcessResult r = test::RunRunner({"-game", dir / "g.win", "-output", dir / "out.txt"}, dir.path(),
                                            {{"DISPLAY", display.name()},
                                             {"WAYLAND_DISPLAY", ""},
                                             {"SDL_VIDEODRIVER", c.driver},
                                             {"XDG_RUNTIME_DIR", dir.path()},
                                             {"PATH", PathWithRecordingZenity(dir)}},
                                            120);
    EXPECT_TRUE(display.Gone());
    ExpectAStartThatCannotShow(dir, r, c.says.empty() ? lost : c.says);
  }
}

// A display named that nothing answers on (a stale DISPLAY or WAYLAND_DISPLAY in a terminal) ends the start as
// one that cannot open its display, also with no driver asked for; with the offscreen driver asked for, the game
// plays headless whatever display is named.
TEST(StartUp, ADisplayNamedThatIsNotThereEndsTheStartWithOne) {
  const struct {
    const char* named;
    const char* x;
    const char* wayland;  // a name in the run-time folder, where no compositor listens
    const char* driver;   // SDL_VIDEODRIVER; empty: none asked for
  } cases[] = {
      {"an X display no server answers", ":65000", "", ""},
      {"a Wayland display no compositor answers", "", "wayland-gone", ""},
      {"an X display no server answers, the offscreen driver asked for", ":65000", "", "offscreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    test::TempDir dir;
    WriteLostGame(dir);
    test::ProcessResult r = test::RunRunner({"-game", dir / "g.win", "-output", dir / "out.txt"}, dir.path(),
                                            {{"DISPLAY", c.x},
                                             {"WAYLAND_DISPLAY", c.wayland},
                                             {"SDL_VIDEODRIVER", c.driver},
                                             {"XDG_RUNTIME_DIR", dir.path()},
                                             {"PATH", PathWithRecordingZenity(dir)}},
                                            120);
    if (std::string(c.driver) != "offscreen") {
      ExpectAStartThatCannotShow(dir, r, "The display cannot be opened: the game cannot start.\n");
      continue;
    }
    ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(test::ReadFile(dir / "out.txt").find("created"), std::string::npos);
  }
}
