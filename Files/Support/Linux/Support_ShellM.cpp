// The Linux half of program start: posix_spawnp with an argument vector, a waiting loop that keeps the
// window answering, the reaping of children that were not waited for, and the shell's "open" (a program
// file started with its parameters, any other file or address handed to xdg-open).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Files/Support/Support_Shell.h"
#include "Files/Support/Support_Thread.h"

extern char** environ;

namespace {

constexpr int32_t kWaitPollMilliseconds = 50;

void (*g_PumpMessages)() = nullptr;
bool (*g_GameRunning)() = nullptr;

void PumpMessages() {
  if (g_PumpMessages != nullptr) g_PumpMessages();
}

bool GameRunning() { return g_GameRunning != nullptr && g_GameRunning(); }

// Children started without waiting; their exit is collected by later starts so none stays a zombie.
std::vector<pid_t>& Unwaited() {
  static auto* children = new std::vector<pid_t>();
  return *children;
}

void ReapUnwaited() {
  std::vector<pid_t>& children = Unwaited();
  for (size_t i = 0; i < children.size();) {
    pid_t done = waitpid(children[i], nullptr, WNOHANG);
    if (done == children[i] || (done < 0 && errno == ECHILD)) {
      children[i] = children.back();
      children.pop_back();
    } else {
      ++i;
    }
  }
}

// output: the descriptor that becomes the program's standard output, -1 to keep ours. The error of a start
// that failed goes to *failure when given.
bool Spawn(const std::vector<std::string>& arguments, const char* folder, pid_t* child, int output = -1,
           int* failure = nullptr) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr && folder[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, folder);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  int error = posix_spawnp(child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != nullptr) *failure = error;
  return error == 0;
}

void WaitFor(pid_t child) {
  for (;;) {
    pid_t done = waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    PumpMessages();
    Thread_Sleep(kWaitPollMilliseconds);
  }
}

// "scheme:" at the start, as addresses begin (a letter, then letters, digits, '+', '-' or '.'); a single
// letter is a drive, not a scheme.
bool IsAddress(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

bool IsProgram(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The full path of the program file the name (with '/' separators) means, looked for in the folder (the
// current one when null or empty) and, for a bare name, on PATH as a program start would; empty when it
// names no file that may be run.
std::string FindProgram(const std::string& name, const char* folder) {
  std::filesystem::path base = folder != nullptr && folder[0] != '\0' ? folder : ".";
  std::error_code error;
  std::filesystem::path local = std::filesystem::absolute(base / name, error);
  if (!error && IsProgram(local)) return local.lexically_normal().string();
  if (name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    if (entry.empty()) continue;
    std::filesystem::path candidate = std::filesystem::absolute(std::filesystem::path(entry) / name, error);
    if (!error && IsProgram(candidate)) return candidate.lexically_normal().string();
  }
  return {};
}

// Hands the document or address to the desktop's opener in the folder, as its one argument.
bool StartOpener(const std::string& target, const char* folder) {
  // The opener takes every argument that begins with '-' for an option and has no "--" to end them.
  std::string argument = target[0] == '-' ? "./" + target : target;
  pid_t child = 0;
  if (!Spawn({"xdg-open", argument}, folder, &child)) return false;
  Unwaited().push_back(child);
  return true;
}

}  // namespace

void Shell_SetWaitHooks(void (*pumpMessages)(), bool (*gameRunning)()) {
  g_PumpMessages = pumpMessages;
  g_GameRunning = gameRunning;
}

std::vector<std::string> Shell_SplitArguments(const char* text) {
  std::vector<std::string> arguments;
  if (text == nullptr) return arguments;
  std::string current;
  bool started = false;  // a pair of quotes alone still makes an (empty) argument
  bool quoted = false;
  for (const char* c = text; *c != '\0';) {
    if (*c == '\\') {
      size_t count = 0;
      while (*c == '\\') {
        ++count;
        ++c;
      }
      if (*c == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++c;
        }
      } else {
        current.append(count, '\\');
      }
      started = true;
    } else if (*c == '"') {
      if (quoted && c[1] == '"') {
        current += '"';
        c += 2;
      } else {
        quoted = !quoted;
        ++c;
      }
      started = true;
    } else if (!quoted && (*c == ' ' || *c == '\t')) {
      if (started) arguments.push_back(current);
      current.clear();
      started = false;
      ++c;
    } else {
      current += *c++;
      started = true;
    }
  }
  if (started) arguments.push_back(current);
  return arguments;
}

bool Shell_RunProgram(const char* program, const char* arguments, const char* folder, bool wait) {
  ReapUnwaited();
  if (program == nullptr || program[0] == '\0') return false;
  std::vector<std::string> argv = {program};
  for (std::string& argument : Shell_SplitArguments(arguments)) argv.push_back(std::move(argument));
  pid_t child = 0;
  if (!Spawn(argv, folder, &child)) return false;
  if (wait)
    WaitFor(child);
  else
    Unwaited().push_back(child);
  return true;
}

bool Shell_Open(const char* file, const char* parameters, const char* folder) {
  ReapUnwaited();
  if (file == nullptr || file[0] == '\0') return false;
  if (IsAddress(file)) return StartOpener(file, folder);
  std::string path = file;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string program = FindProgram(path, folder);
  if (program.empty()) {
    // A name that names no file is a failure, not a document for the opener to report.
    std::filesystem::path base = folder != nullptr && folder[0] != '\0' ? folder : ".";
    std::error_code error;
    if (!std::filesystem::exists(base / path, error)) return false;
    return StartOpener(path, folder);
  }
  std::vector<std::string> argv = {program};
  for (std::string& argument : Shell_SplitArguments(parameters)) argv.push_back(std::move(argument));
  pid_t child = 0;
  int failure = 0;
  if (!Spawn(argv, folder, &child, -1, &failure)) {
    // A file that may be run but is no program (no "#!" line, no executable format) is a document.
    return failure == ENOEXEC && StartOpener(path, folder);
  }
  Unwaited().push_back(child);
  return true;
}

bool Shell_OpenUrl(const char* url) {
  ReapUnwaited();
  if (url == nullptr || url[0] == '\0' || strncasecmp(url, "file:/", 6) == 0) return false;
  return StartOpener(url, nullptr);
}

int32_t Shell_RunForOutput(const std::vector<std::string>& arguments, std::string* output) {
  ReapUnwaited();
  if (arguments.empty()) return -1;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  pid_t child = 0;
  bool started = Spawn(arguments, nullptr, &child, pipeEnds[1]);
  close(pipeEnds[1]);
  if (!started) {
    close(pipeEnds[0]);
    return -1;
  }
  bool abandoned = false;
  bool running = GameRunning();
  for (;;) {
    pollfd ready{pipeEnds[0], POLLIN, 0};
    int polled = poll(&ready, 1, kWaitPollMilliseconds);
    if (polled > 0) {
      char chunk[4096];
      ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
      if (n > 0) {
        if (output != nullptr) output->append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || errno != EINTR) break;  // the program closed its output
    } else if (polled < 0 && errno != EINTR) {
      break;
    }
    PumpMessages();
    if (running && !GameRunning()) {  // the game's window was closed: the run ends, the program with it
      kill(child, SIGTERM);
      abandoned = true;
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (abandoned || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
