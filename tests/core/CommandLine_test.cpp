// Tokens, options and the restart line of the command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DLL.h"

namespace {

// Checks how a line of text becomes tokens and options, and how the line for a restart is written.
// The helper parses a string and hands back a copy of the global token list; the parse also writes
// g_RunOptions, which many tests read directly. Text reaches the parser as a plain string or
// through the global buffer, which CommandLine_SetFromArgs fills from arguments and
// BuildRestartCommandLine fills with the next game's line.
std::vector<std::string> Tokens(const std::string& text) {
  ParseCommandLine(text.c_str());
  return g_CommandLineTokens;
}

class CommandLineTest : public testing::Test {
 protected:
  // The command-line buffer, the token list and the process arguments are not reset here, so a
  // test that looks at one of them has to fill it first.
  void SetUp() override {
    g_RunOptions = RunOptions{};
    g_PlayerRun = PlayerRunRequest{};
    g_RestartFlag = 0;
    g_ChildFlag = 0;
  }
};

}  // namespace

TEST_F(CommandLineTest, Tokeniser) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"  \t lead", {"lead"}},
      {"\"two words\" x", {"two words", "x"}},
      {"ab\"c d\"e", {"abc de"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      {"caf\xC3\xA9 bar", {"caf", "bar"}},  // bytes from 0x80 up separate unquoted tokens
      {"\"caf\xC3\xA9 bar\"", {"caf\xC3\xA9 bar"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST_F(CommandLineTest, TokenListKeepsAHundredAndCutsLongTokens) {
  std::string line;
  for (int i = 0; i < 120; ++i) line.append("t").append(std::to_string(i)).append(" ");
  std::vector<std::string> tokens = Tokens(line);
  ASSERT_EQ(tokens.size(), kCommandLineTokenLimit);
  EXPECT_EQ(tokens.back(), "t99");

  std::string longToken(5000, 'q');
  // The 5000 characters yield one token cut to the limit; the rest is dropped, not carried into a
  // second token, and "-trace" after it is still read.
  tokens = Tokens(longToken + " -trace");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].size(), kCommandLineTokenBytes);
  EXPECT_TRUE(g_RunOptions.trace);

  // Options past the hundredth token still take effect.
  g_RunOptions.trace = false;
  // Trace was just cleared because a parse keeps it: left set by the parse before, it would
  // satisfy the check without the late option being read.
  ParseCommandLine((line + "-trace").c_str());
  EXPECT_TRUE(g_RunOptions.trace);
}

TEST_F(CommandLineTest, ArgvJoinKeepsEachArgumentWhole) {
  const char* argv[] = {"/opt/runner", "-game", "/games/my game/caf\xC3\xA9.win", "-output", "o\"ut.txt"};
  CommandLine_SetFromArgs(5, argv);
  // Quoting keeps the blank and the bytes from 0x80 up inside one token, but the quote within the
  // last argument is lost on the way.
  std::vector<std::string> tokens = Tokens(g_CommandLineBuffer);
  std::vector<std::string> expected = {"/opt/runner", "-game", "/games/my game/caf\xC3\xA9.win", "-output", "out.txt"};
  EXPECT_EQ(tokens, expected);
  EXPECT_EQ(g_RunOptions.gamePath, "/games/my game/caf\xC3\xA9.win");
}

// The first run reads the arguments themselves: each is one token as given, a double quote included,
// which no token of the buffer can hold; what does not fit in the buffer's 8191 characters is not read.
TEST_F(CommandLineTest, ArgumentsAreReadAsGiven) {
  const std::string huge(9000, 'a');
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> tokens;
    std::string gamePath;
  } cases[] = {
      {{"/opt/runner", "-game", "/games/say \"hi\".win", "-noaudio"},
       {"/opt/runner", "-game", "/games/say \"hi\".win", "-noaudio"},
       "/games/say \"hi\".win"},
      {{"/opt/runner", "-game", "\"", "-output", "a\"\"b"}, {"/opt/runner", "-game", "\"", "-output", "a\"\"b"}, "\""},
      {{"/opt/runner", "-game", "/games/my game/caf\xC3\xA9.win", ""},
       {"/opt/runner", "-game", "/games/my game/caf\xC3\xA9.win", ""},
       "/games/my game/caf\xC3\xA9.win"},
      // The line holds the first argument quoted (13 characters), a blank, a quote and 8176 characters of the
      // second: "-game" is past it.
      {{"/opt/runner", huge, "-game", "g.win"}, {"/opt/runner", huge.substr(0, kCommandLineTokenBytes)}, ""},
  };
  for (const Case& c : cases) {
    g_RunOptions = RunOptions{};
    std::vector<const char*> argv;
    for (const std::string& argument : c.argv) argv.push_back(argument.c_str());
    CommandLine_SetFromArgs(static_cast<int>(argv.size()), argv.data());
    CommandLine_ParseArguments();
    EXPECT_EQ(g_CommandLineTokens, c.tokens) << c.argv[2].substr(0, 40);
    EXPECT_EQ(g_RunOptions.gamePath, c.gamePath);
  }
  // Both checks look at what the last case left behind: 8191 - 13 - 1 - 1 = 8176 characters of the
  // second argument are kept here, while its token is cut further, to kCommandLineTokenBytes. A
  // case added after it could change these numbers.
  EXPECT_EQ(g_ProcessArguments.size(), 2u);
  EXPECT_EQ(g_ProcessArguments[1].size(), 8176u);
}

TEST_F(CommandLineTest, BufferKeepsTheFirst8191Characters) {
  std::string huge(9000, 'a');
  const char* argv[] = {huge.c_str()};
  CommandLine_SetFromArgs(1, argv);
  EXPECT_EQ(std::strlen(g_CommandLineBuffer), 8191u);
  EXPECT_EQ(g_CommandLineBuffer[0], '"');
}

TEST_F(CommandLineTest, Options) {
  ParseCommandLine(
      "runner -trace -ext -noerrors -oldexec -noaudio -inawindow -steam -software -intel -networkdebug "
      "-vanillaGFX -dir d -record rec.bin -output out.txt -debugoutput dbg.txt -audiodebug");
  const RunOptions& o = g_RunOptions;
  EXPECT_TRUE(o.trace);
  EXPECT_TRUE(DLL_CallsDisabled());
  EXPECT_FALSE(o.errorDialogs);
  EXPECT_FALSE(o.useBytecode);
  EXPECT_TRUE(o.audioDisabled);
  EXPECT_TRUE(o.inAWindow);
  EXPECT_TRUE(o.steam);
  EXPECT_TRUE(o.softwareVertexProcessing);
  EXPECT_TRUE(o.intelGraphics1 && o.intelGraphics2);
  EXPECT_TRUE(o.networkDebug);
  EXPECT_TRUE(o.vanillaGraphics);
  EXPECT_EQ(o.folderOption, "d");
  EXPECT_TRUE(o.record);
  EXPECT_EQ(o.recordPlaybackFile, "rec.bin");
  EXPECT_EQ(o.gameOutputFile, "out.txt");
  EXPECT_EQ(o.diagnosticsFile, "dbg.txt");
  EXPECT_EQ(o.overlayFlags, 0x10);

  // The next parse resets the per-run switches and keeps the rest.
  ParseCommandLine("runner -playback p.bin");
  EXPECT_FALSE(g_RunOptions.record);
  EXPECT_TRUE(g_RunOptions.playback);
  EXPECT_TRUE(g_RunOptions.useBytecode);
  EXPECT_TRUE(g_RunOptions.trace);
  EXPECT_EQ(g_RunOptions.recordPlaybackFile, "p.bin");
}

TEST_F(CommandLineTest, DebugOnlyWithoutAGamePath) {
  ParseCommandLine("runner -debug");
  EXPECT_TRUE(g_RunOptions.debug);
  EXPECT_EQ(g_RunOptions.overlayFlags, 2);

  // The options are not reset in between: debug is still true from the first parse, so this one
  // has to turn it off, not merely leave it alone.
  ParseCommandLine("runner -game g.win -debug");
  EXPECT_FALSE(g_RunOptions.debug);

  g_RunOptions = RunOptions{};
  // A path put there before the parse counts like one from "-game", though the line itself names
  // no game.
  g_RunOptions.gamePath = "/beside/the/program/data.win";
  ParseCommandLine("runner -debug");
  EXPECT_FALSE(g_RunOptions.debug);
}

TEST_F(CommandLineTest, ProfileDump) {
  ParseCommandLine("runner -profiledump prof.txt 5");
  EXPECT_EQ(g_RunOptions.profileFile, "prof.txt");
  EXPECT_EQ(g_RunOptions.profilePeriod, 5);
  // With nothing after the option, name and period go back to empty and 0; prof.txt and 5 from the
  // parse before do not linger.
  ParseCommandLine("runner -profiledump");
  EXPECT_EQ(g_RunOptions.profileFile, "");
  EXPECT_EQ(g_RunOptions.profilePeriod, 0);
}

TEST_F(CommandLineTest, LaunchArguments) {
  struct Case {
    const char* token;
    const char* args;
  } cases[] = {
      {"vnplayer://abc/", "abc"},
      {"vnplayer:abc", "abc"},
      {"vnplayer:a/b", "a/b"},
  };
  // The scheme, the slashes right after it and a closing slash are dropped, while a slash inside
  // stays: "vnplayer:a/b" gives "a/b".
  for (const Case& c : cases) {
    ParseCommandLine((std::string("runner ") + c.token).c_str());
    EXPECT_EQ(g_RunOptions.launchArgs, c.args) << c.token;
  }
}

TEST_F(CommandLineTest, RestartForPlayerRunWithExitGame) {
  g_PlayerRun.nextGame = "/games/child.win";
  g_PlayerRun.exitGame = "/games/parent.win";
  g_PlayerRun.nextSaveFolder = "/saves/child";
  testing::internal::CaptureStdout();
  BuildRestartCommandLine();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(g_CommandLineBuffer, "-game \"/games/child.win\" -exit \"/games/parent.win\"");
  EXPECT_EQ(printed, g_CommandLineBuffer);
  EXPECT_EQ(g_RestartFlag, 1);
  EXPECT_EQ(g_ChildFlag, 1);
  EXPECT_TRUE(g_PlayerRun.nextGame.empty());
  EXPECT_STREQ(GetSaveDirectory(), "/saves/child/");

  // The child ends: its "-exit" brings the first game back alone, with the child flag cleared.
  g_RestartFlag = 0;
  // Reading the line back puts the parent's path in exitGamePath. With nextGame empty the build
  // falls back on that path, then clears it, so the parent's own end does not start it once more.
  ParseCommandLine(g_CommandLineBuffer);
  BuildRestartCommandLine();
  EXPECT_STREQ(g_CommandLineBuffer, "-game \"/games/parent.win\"");
  EXPECT_EQ(g_RestartFlag, 1);
  EXPECT_EQ(g_ChildFlag, 0);
  EXPECT_TRUE(g_RunOptions.exitGamePath.empty());
}

TEST_F(CommandLineTest, RestartWithoutAnotherGameDoesNothing) {
  std::strcpy(g_CommandLineBuffer, "unchanged");
  BuildRestartCommandLine();
  EXPECT_EQ(g_RestartFlag, 0);
  EXPECT_STREQ(g_CommandLineBuffer, "unchanged");
}

TEST_F(CommandLineTest, RestartRefusesQuotesAndOverlongLines) {
  // A quote in a path would close the quoted argument early: the first name would turn
  // "-debugoutput" into an option of its own. The second case has quotes in the exit path alone,
  // and the third path has 8205 characters, more than the 8191 the buffer holds.
  struct Case {
    std::string game;
    std::string exit;
  } cases[] = {
      {"/games/evil\" -debugoutput \"/etc/x.win", ""},
      {"/games/ok.win", "/games/\"quoted\".win"},
      {"/" + std::string(8200, 'g') + ".win", ""},
  };
  for (const Case& c : cases) {
    std::strcpy(g_CommandLineBuffer, "unchanged");
    g_RestartFlag = 0;
    g_PlayerRun.nextGame = c.game;
    g_PlayerRun.exitGame = c.exit;
    testing::internal::CaptureStdout();
    BuildRestartCommandLine();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_RestartFlag, 0) << c.game;
    EXPECT_STREQ(g_CommandLineBuffer, "unchanged");
    EXPECT_NE(printed.find("Restart refused"), std::string::npos);
  }
}
