// General settings by format version, the options in both layouts, the defaults, the constants and
// "options.ini".
#include <fstream>

#include "Files/Base/IniFile.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "Files/Variable/Variable_List.h"
#include "gamefile/GameFileFixture.h"
#include "support/TestSupport.h"

using namespace gamebuilder;

namespace {

// Checks how a game's general settings, options and constants reach the loader's global state, and
// how an options.ini changes the run. Most tests set fields on a GameBuilder, load the bytes and
// then read globals such as g_GameHeader, g_GameOptions and g_RunOptions; the refusal tests look
// at Error() instead. As those globals outlive a test, the fixture saves the run options
// beforehand and puts them back afterwards. Tests that change other globals have to tidy up
// themselves.
class SettingsTest : public test::GameFileTest {
 protected:
  void SetUp() override { saved = g_RunOptions; }
  // This replaces the base class's TearDown, so that one has to be called here; without the call
  // the rooms, the functions and the game file would not be freed.
  void TearDown() override {
    g_RunOptions = saved;
    test::GameFileTest::TearDown();
  }
  RunOptions saved;
};

}  // namespace

TEST_F(SettingsTest, HeaderFieldsFollowTheFormatVersion) {
  struct Case {
    uint8_t version;
    bool displayName;
    bool value68;
    bool features;  // before 12 every feature bit is on
    bool steam;
    bool port;  // before 14 the port stays 6502
  };
  // Each row adds at most one field to the row before. The display name starts at version 10,
  // value68 at 11, the feature flags at 12, the Steam id at 13 and the debugger port at 14, while
  // 8 and 9 behave alike.
  const Case cases[] = {
      {8, false, false, false, false, false}, {9, false, false, false, false, false},
      {10, true, false, false, false, false}, {11, true, true, false, false, false},
      {12, true, true, true, false, false},   {13, true, true, true, true, false},
      {14, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    GameBuilder game;
    Header& h = game.header;
    // All the fields are set whatever the version, so a reader that ignored the version would show
    // up in the old rows.
    h.version = c.version;
    h.name = "Named";
    h.displayName = "Shown";
    h.windowWidth = 320;
    h.windowHeight = 200;
    h.flags = 0x41;
    h.gameId = 77;
    h.value68 = 5;
    h.featureFlags = 0x4;
    // Negative: a positive id would have the first walk write its id file beside this test program.
    h.steamAppId = -480;
    h.debuggerPort = 7000;
    // The three rooms give the numbers in the room order something to refer to.
    for (int i = 0; i < 3; ++i) game.AddRoom(Room{.name = "r" + std::to_string(i)});
    h.roomOrder = std::vector<int32_t>{2, 0, 1};
    ASSERT_TRUE(FirstWalk(game.Bytes())) << int(c.version) << ": " << Error();
    const GameHeader& g = g_GameHeader;
    SCOPED_TRACE(int(c.version));
    EXPECT_EQ(g.version, c.version);
    EXPECT_STREQ(g.name, "Named");
    EXPECT_STREQ(g.configName, "Default");
    EXPECT_EQ(Options_GetWindowWidth(), 320);
    EXPECT_EQ(Options_GetWindowHeight(), 200);
    EXPECT_EQ(Options_GetFlags(), 0x41u);
    EXPECT_EQ(g.gameId, 77);
    EXPECT_EQ(g_GameState.gameId, 77);
    // Comparing a whole condition with the expected flag covers both sides: the name must be
    // "Shown" from version 10 on, and must be absent or different before that.
    EXPECT_EQ(g.displayName != nullptr && std::string(g.displayName) == "Shown", c.displayName);
    EXPECT_EQ(g.value68, c.value68 ? 5 : 0);
    // The default is a 64-bit value with every bit set, hence ~0ull and not ~0u.
    EXPECT_EQ(g.featureFlags, c.features ? 0x4u : ~0ull);
    EXPECT_EQ(g.steamAppId, c.steam ? -480 : 0);
    EXPECT_EQ(g.debuggerPort, c.port ? 7000 : 6502);
    ASSERT_EQ(g.roomOrderCount, 3u);
    EXPECT_EQ(Options_RoomOrderAt(0), 2);
    EXPECT_EQ(Options_RoomOrderAt(2), 1);
    // Position 3 is one past the last room of the order; asking for it gives -1 and does not read
    // on.
    EXPECT_EQ(Options_RoomOrderAt(3), -1);
  }
}

TEST_F(SettingsTest, UnsupportedVersionsAndShortRecordsAreRefused) {
  // 7 and 15 lie directly outside the accepted range of 8 to 14.
  for (uint8_t version : {7, 15, 0}) {
    GameBuilder game;
    game.header.version = version;
    EXPECT_FALSE(FirstWalk(game.Bytes()));
    EXPECT_NE(Error().find("general settings format version " + std::to_string(version) + " is not supported"),
              std::string::npos)
        << Error();
    // The version has to be rejected before the walk registers the built-in functions.
    EXPECT_EQ(console.diagnostics.text.find("InitVNLFunctions"), std::string::npos);  // nothing registered
  }
  GameBuilder game;
  BuiltGame g = game.Build();
  const ChunkSpan& gen8 = g.Chunk("GEN8");
  g.PutU32(gen8.data() + 0x80, 1000);  // a room order longer than the record
  EXPECT_FALSE(FirstWalk(g.bytes));
  EXPECT_NE(Error().find("room order of 1000 rooms"), std::string::npos) << Error();
  // A fresh build removes the damaged room count; with it, the error might name the room order and
  // not the game name. 0xFFFFFF00 is the 4294967040 in the message.
  g = game.Build();
  g.PutU32(g.Chunk("GEN8").data() + 0x28, 0xFFFFFF00u);
  EXPECT_FALSE(FirstWalk(g.bytes));
  EXPECT_NE(Error().find("game name (offset 4294967040)"), std::string::npos) << Error();
}

TEST_F(SettingsTest, SteamBitTurnsOnTheSteamFlag) {
  GameBuilder game;
  game.header.flags = 0x1000;
  // Cleared first, so that a true value afterwards can only come from the header's bit.
  g_RunOptions.steam = false;
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  EXPECT_TRUE(g_RunOptions.steam);
}

TEST_F(SettingsTest, OlderHeaderTagSetsTheOlderLevel) {
  GameBuilder game;
  game.header.tag = "GENL";
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  // The older tag has no effect on the level until the second walk, so the level is checked after
  // each walk separately.
  EXPECT_EQ(g_FormatLevel, 800);  // the built-ins were registered at 800
  ASSERT_TRUE(SecondWalk());
  EXPECT_EQ(g_FormatLevel, 700);
}

TEST_F(SettingsTest, NewLayoutOptions) {
  GameBuilder game;
  Options& o = game.options;
  // 0x3E000000 is bits 25 to 29. Only bit 25, 0x02000000, may arrive in the loaded flags.
  o.flags = kOptionFullscreen | kOptionNewAudio | kOptionSetDisplayMode | kOptionUnsetVariableErrors | 0x3E000000u;
  o.windowColour = 0x123456;
  o.colourDepth = 2;
  o.resolution = 3;
  o.frequency = 5;
  o.optionText = "text";
  // The lower-case name stands after the right one on purpose: a search that ignored case and let
  // the last match win would give 99 as the minor version.
  o.constants = {{"VersionMajor", "3"}, {"VersionMinor", "12"}, {"versionminor", "99"}, {"Speed", "4.5"}};
  ASSERT_TRUE(Load(game.Bytes())) << Error();
  const GameOptions& g = g_GameOptions;
  EXPECT_EQ(g.flags, kOptionFullscreen | kOptionNewAudio | kOptionSetDisplayMode | kOptionUnsetVariableErrors |
                         0x02000000u);  // bits above 25 are not read
  EXPECT_TRUE(g_AudioEngineOn);
  EXPECT_EQ(g.windowColour, 0x123456);
  RunDisplayOptions d = Options_GetDisplayOptions();
  EXPECT_TRUE(d.setDisplayMode);
  EXPECT_EQ(d.colourDepth, 2);
  EXPECT_EQ(d.resolution, 3);
  EXPECT_EQ(d.frequency, 5);
  EXPECT_STREQ(g.optionText, "text");
  ASSERT_EQ(g_ConstantCount, 4);
  EXPECT_STREQ(g_ConstantNames[3], "Speed");
  EXPECT_STREQ(g_ConstantValues[3], "4.5");
  EXPECT_EQ(g_GameVersionMajor, 3);
  EXPECT_EQ(g_GameVersionMinor, 12);  // the lower-case name does not count
  // The fixture restores only the run options, so this flag would otherwise stay on for later
  // tests.
  g_AudioEngineOn = false;
}

TEST_F(SettingsTest, InAWindowClearsFullscreen) {
  // Both layouts set the flag by their own route, so each is loaded with the window option on and
  // then off. The second load shows that the flag is still in the file and was cleared only in the
  // loaded options.
  for (bool oldLayout : {false, true}) {
    GameBuilder game;
    game.options.oldLayout = oldLayout;
    game.options.flags |= kOptionFullscreen;
    g_RunOptions.inAWindow = true;
    ASSERT_TRUE(Load(game.Bytes())) << Error();
    EXPECT_EQ(g_GameOptions.flags & kOptionFullscreen, 0u) << oldLayout;
    g_RunOptions.inAWindow = false;
    ASSERT_TRUE(Load(game.Bytes())) << Error();
    EXPECT_NE(g_GameOptions.flags & kOptionFullscreen, 0u) << oldLayout;
  }
}

TEST_F(SettingsTest, OldLayoutReadsOneWordPerSetting) {
  GameBuilder game;
  Options& o = game.options;
  o.oldLayout = true;
  // The same flag bits as in the new layout must come out, although here they are put together
  // from separate words.
  o.flags = kOptionShowCursor | kOptionFreezeWhenInactive | kOptionErrorsFatal | 0x800000u | 0x20000u;
  o.windowColour = 0xABCDEF;
  o.resolution = 4;
  o.optionD = 1;
  o.constants = {{"VersionMinor", "7"}};
  ASSERT_TRUE(Load(game.Bytes())) << Error();
  EXPECT_EQ(g_GameOptions.flags,
            kOptionShowCursor | kOptionFreezeWhenInactive | kOptionErrorsFatal | 0x800000u | 0x20000u);
  EXPECT_EQ(g_GameOptions.windowColour, 0xABCDEF);
  EXPECT_EQ(g_GameOptions.resolution, 4);
  EXPECT_EQ(g_GameOptions.optionD, 1);
  EXPECT_EQ(g_GameVersionMinor, 7);
}

// The option that makes reading an unset variable a failure reaches the variable lists in both layouts,
// and the defaults of the next game's preparation turn it off.
TEST_F(SettingsTest, TheUnsetVariableOptionReachesTheVariables) {
  for (bool oldLayout : {false, true}) {
    GameBuilder game;
    game.options.oldLayout = oldLayout;
    game.options.flags |= kOptionUnsetVariableErrors;
    ASSERT_TRUE(Load(game.Bytes())) << Error();
    EXPECT_TRUE(g_UnsetVariableIsError) << oldLayout;
    // Besides being checked, this call sets the flag back, so the second layout starts with it
    // off.
    Options_SetDefaults();
    EXPECT_FALSE(g_UnsetVariableIsError) << oldLayout;
  }
}

TEST_F(SettingsTest, AnotherLayoutVersionLeavesTheDefaults) {
  GameBuilder game;
  // An unknown layout version is no error: the load succeeds, but nothing of the options is taken
  // over. optionA stays at its default 100 although the file says 5, and the constant is not
  // counted.
  game.options.layoutVersion = 3;
  game.options.flags = kOptionFullscreen;
  game.options.optionA = 5;
  game.options.constants = {{"A", "1"}};
  ASSERT_TRUE(Load(game.Bytes())) << Error();
  EXPECT_EQ(g_GameOptions.flags & kOptionFullscreen, 0u);
  EXPECT_NE(g_GameOptions.flags & kOptionShowCursor, 0u);
  EXPECT_EQ(g_GameOptions.optionA, 100);
  EXPECT_EQ(g_GameOptions.optionD, 255);
  EXPECT_EQ(g_ConstantCount, 0);
}

TEST_F(SettingsTest, DefaultsKeepTheAudioChoiceAndNoErrors) {
  // The flags are set directly, without loading a game, to stand for what an earlier game left
  // behind. The defaults must keep two of these bits and clear the one for fatal errors.
  g_GameOptions.flags = kOptionNewAudio | kOptionErrorsFatal | 0x1000000u;
  g_RunOptions.errorDialogs = false;  // "-noerrors"
  Options_SetDefaults();
  EXPECT_EQ(g_GameOptions.flags & (kOptionNewAudio | 0x1000000u), kOptionNewAudio | 0x1000000u);
  EXPECT_EQ(g_GameOptions.flags & kOptionErrorsFatal, 0u);
  EXPECT_NE(g_GameOptions.flags & kOptionAltEnterFullscreen, 0u);
  EXPECT_FALSE(g_RunOptions.errorDialogs);  // an unattended run stays without dialogs
}

TEST_F(SettingsTest, DamagedOptionsAreRefused) {
  // The damage is done to the finished file, so the offsets it uses are those of the new layout:
  // the constant count at 0x3C and the first constant's name at 0x40.
  auto withConstant = [](const std::function<void(BuiltGame&)>& damage) {
    GameBuilder game;
    game.options.constants = {{"A", "1"}};
    BuiltGame g = game.Build();
    damage(g);
    return g.bytes;
  };
  // Writes the options chunk word by word, for lengths that the builder's own options would not
  // produce.
  auto raw = [](std::vector<uint32_t> words) {
    GameBuilder game;
    game.AddChunk("OPTN", [words](ChunkWriter& w) {
      for (uint32_t v : words) w.U32(v);
    });
    return game.Bytes();
  };
  // The raw chunk that starts with 0x80000000 is measured against the new layout's 60 bytes, those
  // that start with 0 against the old layout's 140. Thirty-five zero words are exactly 140 bytes,
  // so the fixed part is complete and only the constant count behind it is lacking.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"constant count", withConstant([](BuiltGame& g) { g.PutU32(g.Chunk("OPTN").data() + 0x3C, 0x10000000); }),
       "constants run past the end"},
      {"constant name", withConstant([](BuiltGame& g) { g.PutU32(g.Chunk("OPTN").data() + 0x40, 3); }),
       "constant 0: its name (offset 3)"},
      {"new layout cut short", raw({0x80000000u, 2, 0, 0}), "the options are 16 bytes long; their layout needs 60"},
      {"old layout cut short", raw({0, 1, 1}), "the options are 12 bytes long; their layout needs 140"},
      {"no constant count", raw(std::vector<uint32_t>(35, 0)), "the options end before their constants"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Load(c.bytes)) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
  }
}

TEST_F(SettingsTest, ConstantWithoutNameIsKeptEmpty) {
  GameBuilder game;
  game.options.constants = {{"VersionMinor", "5"}, {"Other", "6"}};
  BuiltGame g = game.Build();
  // Offset 0 stands for no name and is accepted, unlike the offset 3 refused above. The constant
  // keeps its place with a null name, so the search for the version constants must cope with null.
  g.PutU32(g.Chunk("OPTN").data() + 0x40, 0);  // the first constant's name
  ASSERT_TRUE(Load(g.bytes)) << Error();
  ASSERT_EQ(g_ConstantCount, 2);
  EXPECT_EQ(g_ConstantNames[0], nullptr);
  EXPECT_STREQ(g_ConstantValues[0], "5");
  EXPECT_STREQ(g_ConstantNames[1], "Other");
}

TEST_F(SettingsTest, OptionsIniSetsTheDebuggerAndDebugOptions) {
  test::TempDir dir;
  // The ini file is read from the game's folder, as when the loader finds it beside the game.
  g_RunOptions.gamePath = dir / "game.win";
  // The game path has just changed, so a directory remembered from earlier must be dropped before
  // the working directory is set up from it.
  Run_ForgetGameDirectory();
  Variable_InitWorkingDirectory();
  // A destructor does the cleaning up, so it also happens when an assertion leaves the test early.
  // As folders is declared after dir, it is destroyed before the temporary directory is.
  struct Folders {
    ~Folders() {
      MemoryManager_Free(g_WorkingDirectory);
      g_WorkingDirectory = nullptr;
      Run_ForgetGameDirectory();
    }
  } folders;
  struct Case {
    const char* ini;
    const char* address;
    int32_t port;
    bool newDebugger;
    const char* line;
  };
  // An address with a port also turns the new debugger on; without a port the port is 0 and the
  // debugger stays off. NewDebugger works alone, but only under [DEFAULT]. A null line means that
  // no message is looked for.
  const Case cases[] = {
      {"[DEFAULT]\ndebugIP=127.0.0.1:6502\n", "127.0.0.1", 6502, true, "debugIP=127.0.0.1 Port=6502\n"},
      {"[DEFAULT]\ndebugIP=somehost\n", "somehost", 0, false, "debugIP=somehost Port=0\n"},
      {"[DEFAULT]\nNewDebugger=1\n", "", 0, true, nullptr},
      {"[OTHER]\nNewDebugger=1\n", "", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    std::string path = dir / "options.ini";
    test::WriteFile(path, c.ini);
    // Without the reset, the debugger switched on by the first row would still be on in the
    // second, which expects it off.
    Runner_ResetOptionsIniSettings();
    Runner_OpenOptionsIni(path.c_str());
    EXPECT_EQ(g_DebuggerAddress, c.address) << c.ini;
    EXPECT_EQ(g_DebuggerIPPort, c.port) << c.ini;
    EXPECT_EQ(Options_GetNewDebugger(), c.newDebugger) << c.ini;
    if (c.line != nullptr) {
      EXPECT_NE(console.diagnostics.text.find(c.line), std::string::npos) << c.ini;
    }
    // The diagnostics are not cleared between rows, so the text searched for includes this row's
    // own file contents.
    EXPECT_NE(console.diagnostics.text.find(path + " file contents: " + c.ini), std::string::npos);
    Runner_CloseOptionsIni();
  }

  test::WriteFile(dir / "options.ini", "[DEFAULT]\nDebug=1\nTrace=1\nOrientPortrait=0\n");
  // These are cleared so that the values checked below must come from the file. They are run
  // options, so the fixture puts the old ones back.
  g_RunOptions.debug = false;
  g_RunOptions.trace = false;
  g_RunOptions.overlayFlags = 0;
  Runner_ResetOptionsIniSettings();
  Runner_OpenOptionsIni((dir / "options.ini").c_str());
  EXPECT_TRUE(g_RunOptions.debug);
  EXPECT_TRUE(g_RunOptions.trace);
  EXPECT_EQ(g_RunOptions.overlayFlags, 2);
  EXPECT_FALSE(g_OrientPortrait);
  EXPECT_TRUE(g_OrientLandscape);  // absent keys allow the orientation
  Runner_CloseOptionsIni();
}
