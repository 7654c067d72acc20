// The Linux half of program start: posix_spawnp with an argument vector, a waiting loop that keeps the
// window answering, the reaping of children that were not waited for, and the shell's "open" (a program
// file started with its parameters, any other file or address handed to xdg-open).
#include "Files/Support/Linux/Support_ShellM.h"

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

// Each text handed to a started program (program, arguments, folder) holds at most this many UTF-16 units.
constexpr size_t kTextLimit = 1024;

// How long a program stopped by the runner has to end after SIGTERM before it is killed.
constexpr int32_t kStopMilliseconds = 2000;

void (*g_PumpMessages)() = nullptr;
bool (*g_GameRunning)() = nullptr;
bool (*g_Ending)() = nullptr;
const char* (*g_SaveFolder)() = nullptr;

void PumpMessages() {
  if (g_PumpMessages != nullptr) g_PumpMessages();
}

bool GameRunning() { return g_GameRunning != nullptr && g_GameRunning(); }
bool Ending() { return g_Ending != nullptr && g_Ending(); }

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
// that failed goes to *failure when given. file: the program file to run, when it is not arguments[0].
// ownGroup: the program leads a process group of its own, so that it can be stopped with all it starts.
bool Spawn(const std::vector<std::string>& arguments, const char* folder, pid_t* child, int output = -1,
           int* failure = nullptr, const char* file = nullptr, bool ownGroup = false) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr && folder[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, folder);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  // The program inherits none of the runner's files (save files the game holds open, sockets, the
  // display's connection): only the standard three, whatever opened the rest and however.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) posix_spawnattr_setpgroup(&attributes, 0);
  Shell_SetSpawnSignals(&attributes, ownGroup ? POSIX_SPAWN_SETPGROUP : 0);
  int error = posix_spawnp(child, file != nullptr ? file : argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != nullptr) *failure = error;
  return error == 0;
}

// Waits for the child's end, or until stop (when given) says yes: the child then runs on by itself, and
// its end is collected by a later start.
void WaitFor(pid_t child, bool (*stop)()) {
  for (;;) {
    pid_t done = waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    PumpMessages();
    if (stop != nullptr && stop()) {
      Unwaited().push_back(child);
      return;
    }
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

// The program file of that name in the first of the folders that holds one that may be run, as a full path;
// empty when none does.
std::string FirstProgramIn(const std::vector<std::filesystem::path>& folders, const std::string& name) {
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    std::filesystem::path candidate = std::filesystem::absolute(folder / name, error);
    if (!error && IsProgram(candidate)) return candidate.lexically_normal().string();
  }
  return {};
}

// The folders PATH names, in order.
std::vector<std::filesystem::path> PathFolders() {
  std::vector<std::filesystem::path> folders;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    if (!entry.empty()) folders.emplace_back(entry);
  }
  return folders;
}

// The full path of the program file the name (with '/' separators) means, looked for in the folder (the
// current one when null or empty) and, for a bare name, on PATH as a program start would; empty when it
// names no file that may be run.
std::string FindProgram(const std::string& name, const char* folder) {
  std::filesystem::path base = folder != nullptr && folder[0] != '\0' ? folder : ".";
  std::string local = FirstProgramIn({base}, name);
  if (!local.empty() || name.find('/') != std::string::npos) return local;
  return FirstProgramIn(PathFolders(), name);
}

// The text's first characters that fit in kTextLimit UTF-16 units: a character beyond the Basic
// Multilingual Plane (four UTF-8 bytes) takes two, and one that does not fit whole is left out. Null gives "".
std::string Cut(const char* text) {
  if (text == nullptr) return {};
  size_t units = 0;
  size_t end = 0;
  for (; text[end] != '\0'; ++end) {
    auto byte = static_cast<unsigned char>(text[end]);
    if ((byte & 0xC0) == 0x80) continue;
    units += byte >= 0xF0 ? 2 : 1;
    if (units > kTextLimit) break;
  }
  return std::string(text, end);
}

// Whether the folder is the save area or inside it: code a game wrote there must never run.
bool InSaveArea(const std::filesystem::path& folder) {
  const char* save = g_SaveFolder != nullptr ? g_SaveFolder() : nullptr;
  if (save == nullptr || save[0] == '\0') return false;
  std::error_code error;
  std::filesystem::path area = std::filesystem::weakly_canonical(save, error);
  if (error) return false;
  std::filesystem::path place = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  auto [areaEnd, placeAt] = std::mismatch(area.begin(), area.end(), place.begin(), place.end());
  // A trailing '/' of the area's name is an empty last element.
  return areaEnd == area.end() || (std::next(areaEnd) == area.end() && areaEnd->empty());
}

// The program a bare name means to a program start: the file beside the runner, else in the current
// folder, else in a PATH folder; empty when none may be run there.
std::string FindBareProgram(const std::string& name) {
  std::error_code error;
  std::vector<std::filesystem::path> folders;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back(self.parent_path());
  std::filesystem::path current = std::filesystem::current_path(error);
  if (!error) folders.push_back(current);
  for (std::filesystem::path& folder : PathFolders()) folders.push_back(std::move(folder));
  std::erase_if(folders, InSaveArea);
  return FirstProgramIn(folders, name);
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

// Ends the process group the child leads: SIGTERM, then SIGKILL to what is left of it once the child has
// not ended in time. The child's exit is left for the caller to collect.
void StopGroup(pid_t child) {
  kill(-child, SIGTERM);
  for (int32_t waited = 0; waited < kStopMilliseconds; waited += kWaitPollMilliseconds) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) break;
    Thread_Sleep(kWaitPollMilliseconds);
  }
  kill(-child, SIGKILL);
}

}  // namespace

void Shell_SetSpawnSignals(posix_spawnattr_t* attributes, short flags) {
  // A program writing into a pipe whose reader went away then ends as it would elsewhere (status 141 from
  // a shell), rather than seeing the write fail.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes, &none);
  posix_spawnattr_setflags(attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

void Shell_SetWaitHooks(void (*pumpMessages)(), bool (*gameRunning)(), bool (*ending)()) {
  g_PumpMessages = pumpMessages;
  g_GameRunning = gameRunning;
  g_Ending = ending;
}

void Shell_SetSaveFolderHook(const char* (*saveFolder)()) { g_SaveFolder = saveFolder; }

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

bool Shell_RunProgram(const char* program, const char* arguments, const char* folder, bool wait, bool (*stop)()) {
  ReapUnwaited();
  if (program == nullptr || program[0] == '\0') return false;
  std::string name = Cut(program);
  std::string where = Cut(folder);
  std::string file = name.find('/') == std::string::npos ? FindBareProgram(name) : name;
  if (file.empty()) return false;
  std::vector<std::string> argv = {name};
  for (std::string& argument : Shell_SplitArguments(Cut(arguments).c_str())) argv.push_back(std::move(argument));
  pid_t child = 0;
  if (!Spawn(argv, where.c_str(), &child, -1, nullptr, file.c_str())) return false;
  if (wait)
    WaitFor(child, stop);
  else
    Unwaited().push_back(child);
  return true;
}

bool Shell_Open(const char* file, const char* parameters, const char* folder) {
  ReapUnwaited();
  if (file == nullptr || file[0] == '\0') return false;
  std::string path = Cut(file);
  std::string where = Cut(folder);
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::error_code error;
  bool exists = std::filesystem::exists(std::filesystem::path(where.empty() ? "." : where) / name, error);
  // A web site's name that names no file is its address, as the shell takes it.
  if (!exists && strncasecmp(path.c_str(), "www.", 4) == 0) return StartOpener("http://" + path, where.c_str());
  if (IsAddress(path)) return StartOpener(path, where.c_str());
  std::string program = FindProgram(name, where.c_str());
  if (program.empty()) {
    // A name that names no file is a failure, not a document for the opener to report.
    if (!exists) return false;
    return StartOpener(name, where.c_str());
  }
  std::vector<std::string> argv = {program};
  for (std::string& argument : Shell_SplitArguments(Cut(parameters).c_str())) argv.push_back(std::move(argument));
  pid_t child = 0;
  int failure = 0;
  if (!Spawn(argv, where.c_str(), &child, -1, &failure)) {
    // A file that may be run but is no program (no "#!" line, no executable format) is a document.
    return failure == ENOEXEC && StartOpener(name, where.c_str());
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
  if (arguments.empty() || Ending()) return -1;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  pid_t child = 0;
  bool started = Spawn(arguments, nullptr, &child, pipeEnds[1], nullptr, nullptr, true);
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
    // The game's window was closed, or a shut-down signal came: the run ends, and the program with it. The
    // signal is asked first (the pump has dropped the running flag for it too): a program stopped for it
    // is a call cut short.
    if (Ending() || (running && !GameRunning())) {
      StopGroup(child);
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
