// The runner reading built game files: the diagnostics of a good load in order, "options.ini" and the
// debug information file beside the game, the files it refuses with exit status 1, and the open-file dialog
// that asks for a game when none is named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

using test::LinesInOrder;

std::unique_ptr<GameBuilder> SmallGame() {
  auto game = std::make_unique<GameBuilder>();
  game->header.name = "Small";
  Object o;
  o.name = "obj_counter";
  o.events.push_back({kEventCreate, 0, "push.e 0\npop.v.i self.count\n"});
  o.events.push_back({kEventStep, 0, "push.v self.count\npush.e 1\nadd.i.v\npop.v.v self.count\n"});
  int32_t obj = game->AddObject(o);
  Room room;
  room.name = "rm_main";
  room.instances.push_back({.x = 16, .y = 16, .object = obj});
  // The game ends after its first frame.
  room.creationCode = "push.s \"ready\"\npop.v.s global.state\ncall.i game_end 0\npopz.v\n";
  game->AddRoom(room);
  return game;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(GameFile, LoadsWithItsDiagnosticsInOrder) {
  test::TempDir dir;
  std::string game = dir / "small.win";
  Write(game, SmallGame()->Bytes());
  test::WriteFile(dir / "options.ini", "[DEFAULT]\ndebugIP=localhost:6510\n");
  GameBuilder debug;
  debug.chunkOrder.clear();
  debug.AddChunk("DBGI", [](ChunkWriter& w) { w.U32(0); });
  Write(dir / "small.kkdebug", debug.Bytes());

  test::ProcessResult r = test::RunRunner({"-game", game}, dir.path());
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string ini = dir / "options.ini";
  EXPECT_TRUE(LinesInOrder(r.out, {
                                      "RunnerLoadGame: " + game + "\n",
                                      "RunnerLoadGame() - " + game + "\n",
                                      "Checking if INIFile " + ini + " Exists\n",
                                      ini + " file contents: [DEFAULT]\ndebugIP=localhost:6510\n",
                                      "debugIP=localhost Port=6510\n",
                                      "Process Chunk: DBGI   4\n",
                                      "Reading File " + game + "\n",
                                      "Loaded File " + game + "(",
                                      "IFF wad found\n",
                                      "Get Resolution\n",
                                      "Get Header Information\n",
                                      "InitVNLFunctions\n",
                                      "Fini\n",
                                      "Code_Load()\n",
                                      "VARI_Load()\n",
                                      "ID_STRG\n",
                                      "Create Window\n",
                                      "Do The Work\n",
                                      "LoadGameData()\n",
                                      "initialise everything!\n",
                                      "Process Chunk: GEN8   ",
                                      "Process Chunk: OPTN   ",
                                      "Process Chunk: OBJT   ",
                                      "Process Chunk: ROOM   ",
                                      "Process Chunk: CODE   ",
                                      "Process Chunk: VARI   ",
                                      "Process Chunk: FUNC   ",
                                      "Process Chunk: STRG   ",
                                      "PrepareGame()\n",
                                      "Run_Start\n",
                                  }));
  EXPECT_EQ(r.out.find("Bad game file"), std::string::npos);
}

TEST(GameFile, SaysWhenThereIsNoOptionsIni) {
  test::TempDir dir;
  std::string game = dir / "g.win";
  Write(game, SmallGame()->Bytes());
  test::ProcessResult r = test::RunRunner({"-game", game}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("!!!!No INI File " + dir.path() + "/options.ini\n"), std::string::npos) << r.out;
}

TEST(GameFile, RefusedFilesEndWithExitOne) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    std::vector<std::string> lines;  // in order, on the diagnostics console (and the game output)
  };
  const Case cases[] = {
      {"an unknown chunk",
       [] {
         auto g = SmallGame();
         g->AddChunk("WXYZ", [](ChunkWriter& w) { w.U32(1); });
         return g->Bytes();
       },
       {"unknown Chunk WXYZ:" + std::to_string('W' | 'X' << 8 | 'Y' << 16 | 'Z' << 24) + "\n",
        "Failed to load the game\n"}},
      {"a FORM length that does not match",
       [] {
         auto g = SmallGame();
         g->formLength = 12;
         return g->Bytes();
       },
       {"Bad game file: the FORM length 12 does not match the file size", "Failed to load the game\n"}},
      {"an unresolved function",
       [] {
         auto g = SmallGame();
         g->AddScript("scr_call", "call.i nothing_here 0\npopz.v\n");
         return g->Bytes();
       },
       {"ERROR!!! :: Error on load\nUnable to find function nothing_here\n", "Failed to load the game\n"}},
      {"an unsupported format version",
       [] {
         auto g = SmallGame();
         g->header.version = 15;
         return g->Bytes();
       },
       {"Bad game file: general settings format version 15 is not supported", "Failed to load the game\n"}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::string game = dir / "bad.win";
    Write(game, c.make());
    test::ProcessResult r = test::RunRunner({"-game", game, "-noerrors"}, dir.path());
    EXPECT_TRUE(test::CleanEnd(r)) << c.name;
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out;
    EXPECT_TRUE(LinesInOrder(r.out, c.lines)) << c.name;
    EXPECT_EQ(r.out.find("Run_Start"), std::string::npos) << c.name;
  }
}

// Damaged files of every kind the loader reads: each ends with a reason and exit status 1, and none
// makes the runner read outside the file (the sanitizers would end it with a report instead).
TEST(GameFile, DamagedCorpusEndsWithAMessage) {
  BuiltGame base = SmallGame()->Build();
  auto at = [&](const char* tag) { return base.Chunk(tag).data(); };
  auto entry = [&](const char* tag, uint32_t i) { return base.U32At(at(tag) + 4 + 4 * i); };
  const uint32_t size = static_cast<uint32_t>(base.bytes.size());
  struct Case {
    const char* name;
    std::function<void(BuiltGame&)> damage;
  };
  const Case cases[] = {
      {"truncated in the middle",
       [&](BuiltGame& g) {
         g.bytes.resize(size / 2);
         g.PutU32(4, size / 2 - 8);
       }},
      {"truncated in a chunk header",
       [&](BuiltGame& g) {
         g.bytes.resize(base.Chunk("ROOM").offset + 5);
         g.PutU32(4, static_cast<uint32_t>(g.bytes.size() - 8));
       }},
      {"a chunk length past the end", [&](BuiltGame& g) { g.PutU32(base.Chunk("OBJT").offset + 4, 0x7FFFFFFF); }},
      {"a huge string count", [&](BuiltGame& g) { g.PutU32(at("STRG"), 0x3FFFFFFF); }},
      {"a string past the end", [&](BuiltGame& g) { g.PutU32(at("STRG") + 4, size - 3); }},
      {"a huge code count", [&](BuiltGame& g) { g.PutU32(at("CODE"), 0xFFFFFFFF); }},
      {"a code entry past the end", [&](BuiltGame& g) { g.PutU32(at("CODE") + 4, size + 100); }},
      {"a code length past the end", [&](BuiltGame& g) { g.PutU32(entry("CODE", 0) + 4, 0x40000000); }},
      {"a fix-up chain that loops", [&](BuiltGame& g) { g.PutU32(at("VARI") + 4, 50); }},
      {"a fix-up chain that leaves the code", [&](BuiltGame& g) { g.PutU32(at("VARI") + 8, 8); }},
      {"a variable name past the end", [&](BuiltGame& g) { g.PutU32(at("VARI"), 0xFFFFFFFF); }},
      {"a general settings name past the end", [&](BuiltGame& g) { g.PutU32(at("GEN8") + 0x28, size); }},
      {"a huge room order", [&](BuiltGame& g) { g.PutU32(at("GEN8") + 0x80, 0x7FFFFFFF); }},
      {"a huge object count", [&](BuiltGame& g) { g.PutU32(at("OBJT"), 0x20000000); }},
      {"an object past the end", [&](BuiltGame& g) { g.PutU32(at("OBJT") + 4, 0xFFFFFF00u); }},
      {"a huge event type count", [&](BuiltGame& g) { g.PutU32(entry("OBJT", 0) + 0x50, 0x10000); }},
      {"a huge room instance count", [&](BuiltGame& g) { g.PutU32(base.U32At(entry("ROOM", 0) + 48), 0x0FFFFFFF); }},
      {"a huge constant count", [&](BuiltGame& g) { g.PutU32(at("OPTN") + 0x3C, 0xFFFFFFFF); }},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    BuiltGame g = base;
    c.damage(g);
    std::string game = dir / "damaged.win";
    Write(game, g.bytes);
    test::ProcessResult r = test::RunRunner({"-game", game, "-noerrors"}, dir.path());
    EXPECT_TRUE(test::CleanEnd(r)) << c.name;
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out;
    EXPECT_TRUE(LinesInOrder(r.out, {"Bad game file: ", "Failed to load the game\n"})) << c.name;
  }
}

// With no game named and none beside the runner the open-file dialog asks for one, where a dialog may wait
// and the desktop's dialog program is there. That program is a stand-in, the only one on the PATH the test
// gives, which writes down its arguments and answers with the path the case gives (no path: Cancel); without
// it the PATH is an empty folder, so a dialog program installed on the machine never answers. (SDL's message
// box falls back on the same program where it cannot show its own; the stand-in answers that as a failure.)
TEST(GameFile, WithNoGameTheOpenFileDialogAsksForOne) {
  test::TempDir dir;
  GameBuilder game(CodeMode::Text);
  game.header.name = "Chosen";
  game.header.displayName = "Chosen";
  Object o;
  o.name = "obj_say";
  o.events.push_back({kEventCreate, 0, "show_debug_message(\"> played \" + game_display_name); game_end();"});
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_main";
  room.instances.push_back({.x = 0, .y = 0, .object = obj});
  game.AddRoom(room);
  std::string chosen = dir / "chosen game.win";
  game.WriteFile(chosen);
  std::string bin = dir / "bin";
  std::filesystem::create_directory(bin);
  test::WriteFile(bin + "/zenity",
                  "#!/bin/sh\n[ \"$1\" = --file-selection ] || exit 1\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                  "[ -n \"$DIALOG_ANSWER\" ] || exit 1\nprintf '%s\\n' \"$DIALOG_ANSWER\"\n");
  chmod((bin + "/zenity").c_str(), 0755);
  std::string empty = dir / "empty";
  std::filesystem::create_directory(empty);
  test::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << display.error();
  // A display nobody serves: a message box there fails at once instead of waiting for a click.
  const std::string unserved = ":65000";

  const std::string asked = "--file-selection\n--file-filter=All Files (*.*) | *\n";
  const std::string noGame = "No game file given: name one with -game FILE or put data.win beside the runner\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string display;  // empty: none
    bool dialogProgram;
    std::string answer;  // empty: Cancel
    int exitCode;
    bool dialogShown;
    std::string printed;
  } cases[] = {
      {"a chosen game is played", {}, display.name(), true, chosen, 0, true, "played Chosen\n"},
      {"a cancel ends the run at once", {}, display.name(), true, "", 1, true, ""},
      {"no display", {}, "", true, chosen, 1, false, ""},
      // The dialog program would fail there as a cancel does; nothing could be shown, so the run says so.
      {"a display that cannot be opened", {}, unserved, true, "", 1, false, ""},
      // "-noerrors" keeps the message box that names the missing game from waiting.
      {"no dialog program", {"-noerrors"}, display.name(), false, chosen, 1, false, ""},
      {"error dialogs off still ask the player", {"-noerrors"}, display.name(), true, chosen, 0, true,
       "played Chosen\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((bin + "/zenity.args").c_str());
    std::map<std::string, std::string> env = {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""},
                                              {"DIALOG_ANSWER", c.answer},
                                              {"PATH", c.dialogProgram ? bin : empty}};
    if (!c.display.empty()) env["SDL_VIDEODRIVER"] = "";  // the game plays in a window on the display
    test::ProcessResult r = test::RunRunner(c.args, dir.path(), env);
    ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(test::FileExists(bin + "/zenity.args"), c.dialogShown);
    if (c.dialogShown) {
      EXPECT_EQ(test::ReadFile(bin + "/zenity.args"), asked);
    }
    EXPECT_EQ(test::Printed(r.out), c.printed) << r.out;
    if (c.exitCode == 0) {
      EXPECT_NE(r.out.find("RunnerLoadGame() - " + chosen + "\n"), std::string::npos) << r.out;
    } else if (c.dialogShown) {
      // Nothing after the dialog: the load's first line is the last, and nothing went to standard error.
      EXPECT_TRUE(r.out.ends_with("RunnerLoadGame: \n")) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.out.find(noGame), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("Unable to find game!!: "), std::string::npos) << r.err;
    }
  }
}
