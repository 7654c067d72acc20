// The Linux half of program start: posix_spawnp with an argument vector, a waiting loop that keeps the
// window answering, and the reaping of children that were not waited for.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Shell.h"
#include "Files/Support/Support_Thread.h"

extern char** environ;

namespace {

constexpr int32_t kWaitPollMilliseconds = 50;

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

bool Spawn(const std::vector<std::string>& arguments, const char* folder, pid_t* child) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr && folder[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, folder);
  int error = posix_spawnp(child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

void WaitFor(pid_t child) {
  for (;;) {
    pid_t done = waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    ProcessMessages();
    Thread_Sleep(kWaitPollMilliseconds);
  }
}

}  // namespace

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

bool Shell_Open(const char* file, const char* /*parameters*/, const char* folder) {
  ReapUnwaited();
  if (file == nullptr || file[0] == '\0') return false;
  // A name that begins with '-' would be read as an option of the opener.
  std::string target = file[0] == '-' ? std::string("./") + file : std::string(file);
  pid_t child = 0;
  if (!Spawn({"xdg-open", target}, folder, &child)) return false;
  Unwaited().push_back(child);
  return true;
}
