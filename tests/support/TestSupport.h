// Helpers the tests share: temporary folders, whole-file reads and writes, running the runner as a child
// process with its output captured, and reading what a game printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gamebuilder {
class GameBuilder;
}

namespace test {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// The path with every symbolic link resolved (a $TMPDIR behind a link), as the runner's own paths come out.
std::string RealPath(const std::string& path);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

struct ProcessResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  bool timedOut = false;
  std::string out;
  std::string err;
  double secondsAfterSignal = -1;  // from a SignalOnOutput's signal to the end of the process, once sent
  long peakKilobytes = 0;          // the largest resident size the process reached
};

// A signal sent to the process once its standard output holds text, or, when ready is given, once ready
// says so (asked every 20 ms while the process runs); none when signal is 0. When again is given, the same
// signal is sent a second time once standard output holds again, after the first. follow, when given, is
// sent right after the first signal, back to back (as a session's end sends SIGHUP after SIGTERM). target,
// when given, is the process the signals go to instead (the X server the process shows its window on). then,
// when given, runs right after the first signal went, before the output is read on (it may wait for the target
// to end); given without a signal, it runs in the signal's place (another program closing the process's
// window). own, when given with a target, is sent to the process itself after that (the X server stopped
// first, then the process asked to end).
//
// With closeOutput, the reader closes the process's standard output as soon as it got its first bytes, as a
// program that stopped reading does (`... | head -c 200`): what the process writes there later fails.
struct SignalOnOutput {
  std::string text;
  int signal = 0;
  std::function<bool()> ready;
  std::string again;
  int follow = 0;
  int target = 0;
  bool closeOutput = false;
  std::function<void()> then;
  int own = 0;
};

// Runs program with args (argv[0] is the program) and the environment changed by env (an empty value
// removes a variable), in workDir when given; kills it after timeoutSeconds. OpenAL gets its null driver
// unless ALSOFT_CONF is set.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}, const std::string& workDir = "",
                         double timeoutSeconds = 60, const SignalOnOutput& signal = {});

// Runs the runner binary with args; the save area is redirected into dataHome when given.
ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& dataHome = "",
                        const std::map<std::string, std::string>& env = {}, double timeoutSeconds = 60,
                        const SignalOnOutput& signal = {});

std::string RunnerExecutable();

// Starts a program in the background (args[0] names it, looked up on PATH when it has no folder) with its
// standard streams on /dev/null; it inherits the descriptors that are not close-on-exec. Its process id, or
// -1 with the reason in error.
int StartInBackground(const std::vector<std::string>& args, std::string* error = nullptr);
// Ends a program StartInBackground started: SIGTERM, then its exit is collected.
void StopBackground(int pid);

// A game file played by the runner: how it ended, what the game printed ("-output") and, when asked for,
// what went to the debug console ("-debugoutput", which then leaves the process's standard output).
struct Played {
  ProcessResult run;
  std::string out;
  std::string debug;
};

// Writes the game's bytes as "game.win" in dir and plays it there with "-noerrors", the save area in
// dataHome.
Played PlayGameFile(const TempDir& dir, const std::vector<uint8_t>& bytes, const std::string& dataHome,
                    bool debugFile = false);
// The built game played as PlayGameFile plays it, the save area under dir's "data".
Played PlayGame(gamebuilder::GameBuilder& game, const TempDir& dir, bool debugFile = false);

// A run that ended on its own: no time-out, no signal, no sanitizer report.
testing::AssertionResult CleanEnd(const ProcessResult& r);

// The resident bytes of this process.
int64_t ResidentBytes();

// The text's lines without their line ends (a last line without one counts too).
std::vector<std::string> Lines(const std::string& text);

// The lines of a game's output that begin with "> " (the game's own prints; error reports have others),
// without that mark.
std::string Printed(const std::string& output);

// The lines expected in this order in the text (others may come between them).
testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& lines);

// Script text that prints draw_getpixel at each point, each value followed by a space, as one debug line.
std::string PrintPixels(const std::vector<std::pair<int, int>>& points);
// draw_getpixel's answer (0xBBGGRR), as the game prints it, for an opaque pixel 0xAARRGGBB.
std::string PixelText(uint32_t argb);

}  // namespace test
