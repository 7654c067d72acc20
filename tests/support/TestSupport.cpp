// Temporary folders, file helpers, child processes with captured output, games played by the runner and
// what the tests read in their output.
#include "support/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tools/gamebuilder/GameBuilder.h"

// Gives tests their surroundings: temporary folders, whole-file reads and writes, child processes,
// and helpers that read what a child printed. A game goes from PlayGame through PlayGameFile,
// which writes it to disk, to RunRunner, which adds the data folders, and on to RunProcess, which
// spawns the runner and collects its output, exit code and memory peak. CleanEnd relies on the way
// RunProcess encodes a death by signal. StartInBackground and StopBackground are a pair for
// helpers that outlive a single call.
extern char** environ;

namespace test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/runner-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = buffer.data();
}

TempDir::~TempDir() {
  std::error_code error;
  // The error code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(m_path, error);
}

std::string RealPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) throw std::runtime_error("no real path for " + path);
  return real.string();
}

// A file that can't be opened reads as an empty string; callers that must tell the two apart ask
// FileExists first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) {
  std::error_code error;
  // symlink_status doesn't follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the program to its end while draining both pipes, so that a child with much output never
// blocks on a full one. args includes argv[0]; when it is empty, program takes that place. A
// failed spawn comes back as text in err, not as an exception.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& workDir,
                         double timeoutSeconds, const SignalOnOutput& signal) {
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) environment[std::string(static_cast<const char*>(*e), eq)] = eq + 1;
  }
  for (const auto& [key, value] : env) {
    // An empty value removes an inherited variable instead of setting it to nothing.
    if (value.empty())
      environment.erase(key);
    else
      environment[key] = value;
  }
  std::vector<std::string> envText;
  for (const auto& [key, value] : environment) envText.push_back(key + "=" + value);
  // Pointers are taken only once envText is complete, because its growth could move the strings.
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText = args;
  if (argText.empty()) argText.push_back(program);
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made by dup2 lose the close-on-exec flag, so the child keeps its stdout and
  // stderr but none of the original pipe ends.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or its reads would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);

  ProcessResult result;
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = std::string("spawn failed: ") + std::strerror(spawned);
    return result;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  std::optional<std::chrono::steady_clock::time_point> signalled;
  bool signalledAgain = false;
  // The first signals may go to another process, while signal.own goes to the child itself.
  const pid_t target = signal.target > 0 ? signal.target : pid;
  const bool acts = signal.signal != 0 || signal.then;
  auto sendFirst = [&] {
    if (signal.signal != 0) kill(target, signal.signal);
    if (signal.follow != 0) kill(target, signal.follow);
    // The clock starts before the callback, so secondsAfterSignal includes the time the callback
    // takes.
    signalled = std::chrono::steady_clock::now();
    if (signal.then) signal.then();
    if (signal.own != 0) kill(pid, signal.own);
  };
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    int wait = static_cast<int>(left.count());
    // With a ready callback the wait is cut to 20 ms, so the condition is asked again even when
    // the child prints nothing: 5000 ms left still polls for 20.
    if (signal.ready && acts && !signalled) {
      if (signal.ready()) {
        sendFirst();
      } else if (wait > 20) {
        wait = 20;
      }
    }
    if (poll(fds, 2, wait) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
        // The search covers all output so far, so a text split over two reads is still found.
        if (i == 0 && acts && !signal.ready && !signalled && result.out.find(signal.text) != std::string::npos) {
          sendFirst();
        }
        if (i == 0 && signalled && !signalledAgain && !signal.again.empty() &&
            result.out.find(signal.again) != std::string::npos) {
          kill(target, signal.signal);
          signalledAgain = true;
        }
        // Closing the read end makes the child's later writes to stdout fail with a broken pipe.
        if (i == 0 && signal.closeOutput) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);

  int status = 0;
  rusage usage{};
  // wait4 reaps the child and reports the resource use of that one process.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKilobytes = usage.ru_maxrss;
  if (signalled)
    result.secondsAfterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - *signalled).count();
  return result;
}

std::string RunnerExecutable() { return RUNNER_EXECUTABLE; }

// Starts a program found through PATH with its output discarded, and returns its process id, or -1
// with the reason in error. The caller has to pass the id to StopBackground, which also reaps the
// process.
int StartInBackground(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argText = args;
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // argv always ends in a null, so a size of 1 means that no program was given.
  int failed = argv.size() > 1 ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) : EINVAL;
  posix_spawn_file_actions_destroy(&actions);
  if (failed == 0) return pid;
  if (error != nullptr) *error = std::strerror(failed);
  return -1;
}

void StopBackground(int pid) {
  // This takes the -1 of a failed start; kill would read 0 or -1 as a whole group of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& dataHome,
                        const std::map<std::string, std::string>& env, double timeoutSeconds,
                        const SignalOnOutput& signal) {
  std::vector<std::string> argv = {RunnerExecutable()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::map<std::string, std::string> environment = env;
  // Both folders override what env says and keep the runner off the user's own data and settings.
  if (!dataHome.empty()) {
    environment["XDG_DATA_HOME"] = dataHome;
    environment["XDG_CONFIG_HOME"] = dataHome;
  }
  return RunProcess(RunnerExecutable(), argv, environment, "", timeoutSeconds, signal);
}

// An ordinary exit code below 128 passes, even when it isn't 0. Sanitizer reports are looked for
// in the text, as a program can print one and still exit normally.
testing::AssertionResult CleanEnd(const ProcessResult& r) {
  if (r.timedOut) return testing::AssertionFailure() << "timed out";
  if (r.exitCode >= 128) return testing::AssertionFailure() << "killed by signal " << r.exitCode - 128 << "\n" << r.err;
  if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
    return testing::AssertionFailure() << r.err;
  return testing::AssertionSuccess();
}

Played PlayGameFile(const TempDir& dir, const std::vector<uint8_t>& bytes, const std::string& dataHome,
                    bool debugFile) {
  WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> args = {"-game", dir / "game.win", "-output", dir / "out.txt", "-noerrors"};
  // Inserting at end() - 1 puts the pair before "-noerrors", which stays last.
  if (debugFile) args.insert(args.end() - 1, {"-debugoutput", dir / "debug.txt"});
  Played played;
  played.run = RunRunner(args, dataHome);
  // A runner that ended before it made the file leaves out empty.
  if (FileExists(dir / "out.txt")) played.out = ReadFile(dir / "out.txt");
  if (debugFile && FileExists(dir / "debug.txt")) played.debug = ReadFile(dir / "debug.txt");
  return played;
}

Played PlayGame(gamebuilder::GameBuilder& game, const TempDir& dir, bool debugFile) {
  return PlayGameFile(dir, game.Bytes(), dir / "data", debugFile);
}

int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  // The second number in statm is the resident size in pages: 1000 pages of 4096 bytes give
  // 4096000.
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return int64_t{resident} * sysconf(_SC_PAGESIZE);
}

// A closing newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Keeps the lines marked "> " and drops the mark: "> 5\nnoise\n> 6" gives "5\n6\n".
std::string Printed(const std::string& output) {
  std::string lines;
  for (const std::string& line : Lines(output))
    if (line.rfind("> ", 0) == 0) lines += line.substr(2) + "\n";
  return lines;
}

testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line, at);
    if (found == std::string::npos)
      return testing::AssertionFailure() << "missing (in order): \"" << line << "\"\nin:\n" << text;
    // The next search starts behind this match, so a line listed twice must occur twice. Matches
    // may be parts of lines.
    at = found + line.size();
  }
  return testing::AssertionSuccess();
}

// Builds one script statement; for the point (1, 2) it adds string(draw_getpixel(1, 2)) + " ", so
// each value is followed by a space.
std::string PrintPixels(const std::vector<std::pair<int, int>>& points) {
  std::string text = "show_debug_message(\"\"";
  for (const auto& [x, y] : points)
    text += " + string(draw_getpixel(" + std::to_string(x) + ", " + std::to_string(y) + ")) + \" \"";
  return text + ");";
}

// Drops alpha and swaps red and blue, giving the decimal form of the script's colours: 0xFFFF0000
// becomes 255 and 0xFF0000FF becomes 16711680.
std::string PixelText(uint32_t argb) {
  return std::to_string(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
}

}  // namespace test
