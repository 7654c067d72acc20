// Command-line tokens and options, and the restart line written at the end of a run.
#include "Files/Run/Run_CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DLL.h"

// Turns command text or process arguments into tokens, sets the run options from them, and
// composes the line that starts a following game. CommandLine_SetFromArgs must come first: it
// fills the buffer and the argument list that CommandLine_ParseArguments reads. Later
// BuildRestartCommandLine may replace the buffer's text with a restart line, the form
// ParseCommandLine takes. Both parsers share the switch reset, the global token list and
// ApplyOptions.
char g_CommandLineBuffer[kCommandLineBufferSize] = "kestgames_command_line_array_starts_here_No_Really!!__It DOES!!";
RunOptions g_RunOptions;
std::vector<std::string> g_CommandLineTokens;
std::vector<std::string> g_ProcessArguments;
PlayerRunRequest g_PlayerRun;

namespace {

// The signed cast makes bytes from 0x80 up negative, so they separate too: 0xC3 reads as -61. Zero
// also passes, so callers test for the end of the text first.
bool IsSeparator(char c) { return static_cast<signed char>(c) <= 32; }

void CopyIntoBuffer(const std::string& line) {
  size_t length = line.size() < kCommandLineBufferSize - 1 ? line.size() : kCommandLineBufferSize - 1;
  std::memcpy(g_CommandLineBuffer, line.data(), length);
  g_CommandLineBuffer[length] = '\0';
}

// The switches every parse starts from; the other options keep their values from earlier runs.
void ResetRunSwitches() {
  RunOptions& o = g_RunOptions;
  o.debug = false;
  DLL_SetCallsDisabled(false);
  o.record = false;
  o.playback = false;
  o.useBytecode = true;
  o.audioDisabled = false;
  o.inAWindow = false;
  o.overlayFlags = 0;
}

// Sets the options the tokens name. Every token is read for its option, also those past the hundred the
// token list keeps.
void ApplyOptions(const std::vector<std::string>& tokens) {
  RunOptions& o = g_RunOptions;
  size_t i = 0;
  // Steps i onto the value, so the loop does not read it again as an option; a missing value gives
  // an empty string.
  auto next = [&]() -> std::string { return i + 1 < tokens.size() ? tokens[++i] : std::string(); };
  for (; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "-debug") {
      // A path set earlier on this line or kept from an earlier run makes this option do nothing,
      // so "-debug" counts only ahead of the first "-game".
      if (o.gamePath.empty()) {
        o.debug = true;
        o.overlayFlags = 2;
        Physics_EnableAssertReport();
      }
    } else if (t == "-trace") {
      o.trace = true;
    } else if (t == "-ext") {
      DLL_SetCallsDisabled(true);
    } else if (t == "-noerrors") {
      o.errorDialogs = false;
      VCL_SuppressErrorDialogs(true);
    } else if (t == "-oldexec") {
      o.useBytecode = false;
    } else if (t == "-noaudio") {
      o.audioDisabled = true;
    } else if (t == "-inawindow") {
      o.inAWindow = true;
    } else if (t == "-game") {
      o.gamePath = next();
    } else if (t == "-exit") {
      o.exitGamePath = next();
    } else if (t == "-dir") {
      o.folderOption = next();
    } else if (t == "-record") {
      o.record = true;
      o.recordPlaybackFile = next();
    } else if (t == "-steam") {
      o.steam = true;
    } else if (t == "-software") {
      o.softwareVertexProcessing = true;
    } else if (t == "-intel") {
      o.intelGraphics1 = true;
      o.intelGraphics2 = true;
    } else if (t == "-audiodebug") {
      o.overlayFlags += 0x10;
    } else if (t == "-networkdebug") {
      o.networkDebug = true;
    } else if (t == "-vanillaGFX") {
      o.vanillaGraphics = true;
    } else if (t == "-playback") {
      o.playback = true;
      o.recordPlaybackFile = next();
    } else if (t == "-output") {
      o.gameOutputFile = next();
      o.gameOutputFileGiven = true;
      Console_SetLogFile(kConsoleGameOutput, o.gameOutputFile);
    } else if (t == "-debugoutput") {
      o.diagnosticsFile = next();
      o.diagnosticsFileGiven = true;
      Console_SetLogFile(kConsoleDiagnostics, o.diagnosticsFile);
    } else if (t == "-profiledump") {
      o.profileFile = next();
      // The file name is taken before the period: "-profiledump out.txt 30" gives out.txt and 30.
      // A missing or non-numeric period becomes 0.
      o.profilePeriod = std::atoi(next().c_str());
    } else if (t.rfind("vnplayer:", 0) == 0) {
      std::string args = t;
      if (!args.empty() && args.back() == '/') args.pop_back();
      if (args.rfind("vnplayer://", 0) == 0)
        args.erase(0, std::strlen("vnplayer://"));
      else
        args.erase(0, std::strlen("vnplayer:"));
      o.launchArgs = args;
    }
  }
}

}  // namespace

void CommandLine_SetFromArgs(int argc, const char* const* argv) {
  constexpr size_t kLimit = kCommandLineBufferSize - 1;
  std::string line;
  g_ProcessArguments.clear();
  for (int i = 0; i < argc && line.size() < kLimit; ++i) {
    if (i > 0) line += ' ';
    if (line.size() >= kLimit) break;
    line += '"';
    // The buffer's tokeniser cannot keep a double quote (it only toggles quoting), so the line leaves it
    // out rather than let it split the argument; the argument itself keeps it, as far as the line holds.
    std::string& kept = g_ProcessArguments.emplace_back();
    for (const char* c = argv[i]; *c != '\0' && line.size() < kLimit; ++c) {
      if (*c != '"') line += *c;
      kept += *c;
    }
    // On a full line this quote is the 8192nd character and CopyIntoBuffer cuts it; the tokeniser
    // then ends the token at the end of the text.
    line += '"';
  }
  CopyIntoBuffer(line);
}

// Quotes toggle anywhere and are dropped, so ab"c d"e is the one token abc de, and a bare "" is an
// empty token that still returns true.
bool NextCommandLineToken(size_t* position, const char* text, std::string* token) {
  token->clear();
  size_t at = *position;
  while (text[at] != '\0' && IsSeparator(text[at])) ++at;
  if (text[at] == '\0') {
    *position = at;
    return false;
  }
  bool quoted = false;
  for (; text[at] != '\0'; ++at) {
    char c = text[at];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsSeparator(c)) break;
    if (token->size() < kCommandLineTokenBytes) *token += c;  // longer tokens are cut
  }
  *position = at;
  // The caller still receives tokens past the limit; only the global list stops growing. This call
  // never clears that list, so each parse does so first.
  if (g_CommandLineTokens.size() < kCommandLineTokenLimit) g_CommandLineTokens.push_back(*token);
  return true;
}

void ParseCommandLine(const char* text) {
  ResetRunSwitches();
  // Null text still resets the switches but leaves the previous token list in place.
  if (text == nullptr) return;
  g_CommandLineTokens.clear();
  std::vector<std::string> tokens;
  std::string token;
  size_t position = 0;
  while (NextCommandLineToken(&position, text, &token)) tokens.push_back(token);
  ApplyOptions(tokens);
}

void CommandLine_ParseArguments() {
  ResetRunSwitches();
  g_CommandLineTokens.clear();
  std::vector<std::string> tokens;
  for (const std::string& argument : g_ProcessArguments) {
    tokens.push_back(argument.substr(0, kCommandLineTokenBytes));  // as the tokeniser cuts a longer token
    if (g_CommandLineTokens.size() < kCommandLineTokenLimit) g_CommandLineTokens.push_back(tokens.back());
  }
  ApplyOptions(tokens);
}

std::string CommandLine_FormatRestart(const std::string& game, const std::string& exitGame) {
  // The tokeniser would drop the quote and so name a different path.
  if (game.find('"') != std::string::npos || exitGame.find('"') != std::string::npos) {
    g_Console->Output("Restart refused: a game path holds a double quote\n");
    return {};
  }
  std::string line = "-game \"" + game + "\"";
  if (!exitGame.empty()) line += " -exit \"" + exitGame + "\"";
  // Refused rather than cut, since a cut would change a path. The fixed text takes 8 characters,
  // or 17 with "-exit", leaving 8174 for two paths.
  if (line.size() > kCommandLineBufferSize - 1) {
    g_Console->Output("Restart refused: the restart command line is longer than %d characters\n",
                      static_cast<int>(kCommandLineBufferSize - 1));
    return {};
  }
  return line;
}

// A player_run request goes before the exit game, whose path then stays set for a later run's end,
// as the switch reset does not touch it.
void BuildRestartCommandLine() {
  if (!g_PlayerRun.nextGame.empty()) {
    std::string line = CommandLine_FormatRestart(g_PlayerRun.nextGame, g_PlayerRun.exitGame);
    if (!line.empty()) {
      CopyIntoBuffer(line);
      if (!g_PlayerRun.exitGame.empty()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        g_ChildFlag = 1;
      }
      g_RestartFlag = 1;
      Run_ReplaceSaveDirectory(g_PlayerRun.nextSaveFolder);
    }
    // Cleared even after a refusal: Run_Frame quits whenever nextGame is set, so a leftover
    // request would end the next run in its first frame.
    g_PlayerRun = PlayerRunRequest{};
    return;
  }
  if (!g_RunOptions.exitGamePath.empty()) {
    std::string line = CommandLine_FormatRestart(g_RunOptions.exitGamePath, std::string());
    if (!line.empty()) {
      CopyIntoBuffer(line);
      g_ChildFlag = 0;
      g_RestartFlag = 1;
      Run_ForgetSaveDirectory();
    }
    // Cleared whether or not the line was accepted, because the path outlives a parse and would
    // otherwise restart the same game each time it ended.
    g_RunOptions.exitGamePath.clear();
  }
}
