// The command-line buffer, its tokens, the per-run option state they set, and the restart line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kCommandLineBufferSize = 8192;
constexpr size_t kCommandLineTokenLimit = 100;
constexpr size_t kCommandLineTokenBytes = 4095;

// Holds the process command line at entry and the restart command line afterwards.
extern char g_CommandLineBuffer[kCommandLineBufferSize];

struct RunOptions {
  std::string gamePath;      // full path after parsing
  std::string exitGamePath;  // the game a child game returns to
  std::string folderOption;  // "-dir"; nothing reads it
  bool debug = false;
  bool trace = false;
  bool errorDialogs = true;
  bool useBytecode = true;
  bool audioDisabled = false;
  bool inAWindow = false;
  bool record = false;
  bool playback = false;
  bool steam = false;
  bool softwareVertexProcessing = false;
  bool intelGraphics1 = false;
  bool intelGraphics2 = false;
  bool networkDebug = false;
  bool vanillaGraphics = false;
  bool gameOutputFileGiven = false;
  bool diagnosticsFileGiven = false;
  int32_t overlayFlags = 0;
  std::string recordPlaybackFile;
  std::string gameOutputFile;
  std::string diagnosticsFile;
  std::string profileFile;
  int32_t profilePeriod = 0;
  std::string launchArgs;
};
extern RunOptions g_RunOptions;

// Every token of the last parsed command line, option names and values alike (parameter_count/_string).
extern std::vector<std::string> g_CommandLineTokens;

// What player_run asked for: the next game, the game to return to, the next run's save folder.
struct PlayerRunRequest {
  std::string nextGame;
  std::string exitGame;
  std::string nextSaveFolder;
};
extern PlayerRunRequest g_PlayerRun;

// The process's arguments, each whole (a double quote included), as far as the buffer holds them.
extern std::vector<std::string> g_ProcessArguments;

// Process entry: joins argv, each argument quoted, into the buffer (at most 8191 characters), so that an
// argument with blanks or bytes from 0x80 up stays one token, and keeps the arguments that fit in it.
void CommandLine_SetFromArgs(int argc, const char* const* argv);
// Parses a command line from its text: the restart line.
void ParseCommandLine(const char* text);
// Parses the process's own arguments (the first run): the tokens the buffer gives, each argument whole,
// but keeping the double quotes that the buffer's tokens cannot hold, so that a path holding one is played.
void CommandLine_ParseArguments();
// Reads the token at or after *position into token and the token list and moves *position past it; false
// (nothing read) at the end of the text.
bool NextCommandLineToken(size_t* position, const char* text, std::string* token);
// Writes the restart line when another game is to follow; sets the restart flag. Refuses (with a
// diagnostics line) a line that would not fit or a path holding a double quote.
void BuildRestartCommandLine();
// The line the buffer holds after a restart of `game` (and `exitGame` when not empty); empty when refused.
std::string CommandLine_FormatRestart(const std::string& game, const std::string& exitGame);
