// The runner reading built game files: the diagnostics of a good load in order, "options.ini" and the
// debug information file beside the game, and the files it refuses with exit status 1.
#include <gtest/gtest.h>

#include <functional>

#include "support/TestSupport.h"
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

TEST(GameFile, NoGameGivenIsReported) {
  test::TempDir dir;
  test::ProcessResult r = test::RunRunner({}, dir.path());
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("No game file given"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Unable to find game!!: "), std::string::npos) << r.err;
}
