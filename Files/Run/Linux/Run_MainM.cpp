// The Linux half of the run loop: folder caches from /proc and the XDG folders, the "@" file moves and the
// message pump over SDL's event queue.
#include <SDL.h>
#include <pwd.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "Files/Base/Linux/VCL_XDisplayM.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Debug/Linux/InputQueryM.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Support/Support_File.h"
#include "Files/Variable/Variable_Global.h"

namespace fs = std::filesystem;

// Changed by the signal handler, which may run on any thread: lock-free, so that the handler may.
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);
std::atomic<int32_t> g_TerminationSignals{0};

namespace {

std::string g_ExecutablePath;
std::string g_GameDirectory;
std::optional<std::string> g_SaveDirectory;

constexpr uint32_t kRoamingSaveFolderFlag = 0x2000;

// Changed by the signal handler too.
std::atomic<int64_t> g_FirstSignalAt{0};   // CLOCK_MONOTONIC nanoseconds; 0 until the first handler stored it
std::atomic<int64_t> g_SecondSignalAt{0};  // the same for the first signal counted after it
std::atomic<bool> g_ShuttingDown{false};

// The shut-down watchdog (Run_StartShutDownWatchdog): the handler posts each signal counted once it is ready.
sem_t g_SignalCounted;
std::atomic<bool> g_WatchdogReady{false};
// Held by the watchdog as it looks where the main thread is, and for good from the moment it ends the process;
// taken by the run's end, and by the main thread as it leaves a native library's code once the watchdog looks:
// once the watchdog ends the process while the main thread is in such code, the main thread never comes back
// from it, and what the end keeps (files, slots, tables) is the watchdog's alone.
std::mutex g_WatchdogMutex;
// The main thread entered a library's code, or the run ended. Never destroyed: the process's end (an exit
// without the run's end) would otherwise wait for the watchdog waiting on it.
std::condition_variable& g_WatchdogWake = *new std::condition_variable;
bool g_WatchdogStopped = false;  // under g_WatchdogMutex
// The main thread stores its way in and out of a library's code, then reads whether the watchdog looks; the
// watchdog stores that it looks, then reads where the main thread is. Both in one order (sequentially
// consistent), so that one of the two always sees the other, the main thread's usual case costing no lock.
std::atomic<bool> g_InLibraryCode{false};
std::atomic<bool> g_WatchdogLooks{false};

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void OnTerminationSignal(int) {
  // The signal is no cut by itself: only what stops for it counts one (Run_Cuts). The time is stored before the
  // count, so that whoever sees a signal counted finds its time.
  int64_t now = MonotonicNanoseconds();
  int64_t first = 0;
  if (g_FirstSignalAt.compare_exchange_strong(first, now)) {
    g_TerminationSignals.fetch_add(1);
  } else if (now - first >= int64_t{kSignalPairMilliseconds} * 1000000) {
    int64_t second = 0;
    g_SecondSignalAt.compare_exchange_strong(second, now);
    g_TerminationSignals.fetch_add(1);
  } else {
    return;
  }
  if (g_WatchdogReady.load()) sem_post(&g_SignalCounted);  // safe in a signal handler
}

// Whether the game code now running should give way to the signal: at once in the run, and in the shut-down's
// own code only once a second signal came or the grace time since the first is over.
bool SignalInForce() {
  int32_t signals = g_TerminationSignals.load(std::memory_order_relaxed);
  if (signals == 0) return false;
  if (signals > 1 || !g_ShuttingDown.load(std::memory_order_relaxed)) return true;
  int64_t first = g_FirstSignalAt.load();
  return first != 0 && MonotonicNanoseconds() - first >= int64_t{kShutDownGraceSeconds} * 1000000000;
}

// When the watchdog ends the process: kShutDownStuckSeconds after the cut is due, at the end of the grace
// time or at the second signal, whichever comes first. Only once a signal was counted.
int64_t WatchdogDeadline() {
  int64_t cut = g_FirstSignalAt.load() + int64_t{kShutDownGraceSeconds} * 1000000000;
  int64_t second = g_SecondSignalAt.load();
  if (second != 0 && second < cut) cut = second;
  return cut + int64_t{kShutDownStuckSeconds} * 1000000000;
}

// Says why and ends the process with status 0 once end has run, from a thread of its own: what it does can be
// held too (a folder on a file system that stopped answering), and the process then ends once the same time
// has gone by again, whatever. The watchdog's lock stays held until then.
[[noreturn]] void EndHeld(const char* message, void (*end)()) {
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, message, std::strlen(message));
  std::thread([end] {
    end();
    std::_Exit(0);
  }).detach();
  std::this_thread::sleep_for(std::chrono::seconds(kShutDownStuckSeconds));
  std::_Exit(0);
}

void WatchShutDown() {
  while (g_TerminationSignals.load() == 0) sem_wait(&g_SignalCounted);
  for (int64_t deadline = WatchdogDeadline(); MonotonicNanoseconds() < deadline; deadline = WatchdogDeadline()) {
    // A second signal wakes the wait: the end comes nearer.
    timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
    sem_clockwait(&g_SignalCounted, CLOCK_MONOTONIC, &at);
  }
  // The end is made here only while the main thread is in a library's code or the window system's calls.
  // Anywhere else it is working (a long built-in, the shut-down's own steps) on what the end would keep: its
  // game code gives way to the cut at its next look, and the run ends by itself unless it enters such a call.
  std::unique_lock<std::mutex> lock(g_WatchdogMutex);
  g_WatchdogLooks.store(true);
  bool woken = g_WatchdogWake.wait_for(lock, std::chrono::seconds(kShutDownBusySeconds),
                                       [] { return g_WatchdogStopped || g_InLibraryCode.load(); });
  if (g_WatchdogStopped) return;
  // Held that long anywhere else, the main thread is blocked rather than at work (in the system's loader
  // running a library's start-up code, say). Nothing is kept, since it may be touching what would be (and the
  // loader's lock is held): every file written anew is in its unnamed or marked file until it is whole, so
  // the older files stay. Only the run's temporary folder goes, which holds nothing of the game's.
  if (!woken)
    EndHeld("The shut-down is held outside a library's code: the process ends, keeping nothing\n",
            FileM_DeleteTempDirectory);
  EndHeld("The shut-down is held by a call that does not return: the process ends\n", [] { Error_EndProcess(0); });
}

void EnterLibraryCode() {
  g_InLibraryCode.store(true);
  if (!g_WatchdogLooks.load()) [[likely]]
    return;
  std::lock_guard<std::mutex> lock(g_WatchdogMutex);
  g_WatchdogWake.notify_one();
}

void LeaveLibraryCode() {
  g_InLibraryCode.store(false);
  if (!g_WatchdogLooks.load()) [[likely]]
    return;
  // The watchdog may have seen the main thread in the library: its lock is free again unless it is ending the
  // process, and then the main thread waits here for good.
  g_WatchdogMutex.lock();
  g_WatchdogMutex.unlock();
}

}  // namespace

RunOutsideCall::RunOutsideCall() : m_outside(g_InLibraryCode.load(std::memory_order_relaxed)) {
  if (!m_outside) EnterLibraryCode();
}

RunOutsideCall::~RunOutsideCall() {
  if (!m_outside) LeaveLibraryCode();
}

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The file layer's mappers work in the folders kept here.
const char* WorkingDirectory() { return g_WorkingDirectory; }
[[maybe_unused]] const bool g_FolderHooksInstalled =
    (LoadSave_SetFolderHooks({GetGameDirectory, GetSaveDirectory, WorkingDirectory}), true);

}  // namespace

const char* GetExecutablePath() {
  if (g_ExecutablePath.empty()) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    g_ExecutablePath = error ? std::string("./runner") : self.string();
  }
  return g_ExecutablePath.c_str();
}

std::string Run_GetExecutableDirectory() {
  std::string path = GetExecutablePath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

const char* GetGameDirectory() {
  if (g_GameDirectory.empty()) {
    const std::string& game = g_RunOptions.gamePath;
    size_t slash = game.find_last_of('/');
    if (slash == std::string::npos) slash = game.find_last_of('\\');
    g_GameDirectory = slash == std::string::npos ? std::string("./") : game.substr(0, slash) + "/";
  }
  return g_GameDirectory.c_str();
}

void Run_ForgetGameDirectory() { g_GameDirectory.clear(); }

std::string Run_SafeFolderName(const char* name) {
  std::string safe;
  for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    safe += (b == '/' || b == '\\' || b < 32 || b == 127) ? '_' : static_cast<char>(b);
  }
  if (safe.find_first_not_of('.') == std::string::npos) safe.insert(0, "game");  // "", "." and ".."
  return safe;
}

std::string Run_ComputeSaveDirectory(const char* gameName, uint32_t flags) {
  bool roaming = (flags & kRoamingSaveFolderFlag) != 0;
  const char* xdg = std::getenv(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;  // the XDG rules ignore relative settings
  } else {
    std::string home = HomeDirectory();
    if (home.empty()) return {};
    base = home + (roaming ? "/.config" : "/.local/share");
  }
  return WithSlash(base) + Run_SafeFolderName(gameName) + "/";
}

const char* GetSaveDirectory() {
  if (!g_SaveDirectory) {
    const char* name = Options_GetGameName();
    if (name == nullptr) return nullptr;  // not known before the general settings are read
    std::string folder = Run_ComputeSaveDirectory(name, Options_GetFlags());
    if (folder.empty()) return nullptr;
    g_SaveDirectory = folder;
  }
  return g_SaveDirectory->c_str();
}

void Run_ReplaceSaveDirectory(const std::string& folder) {
  if (folder.empty())
    g_SaveDirectory.reset();
  else
    g_SaveDirectory = WithSlash(folder);
}

void Run_ForgetSaveDirectory() { g_SaveDirectory.reset(); }

bool UnflattenFileName(const std::string& folder, const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = name.find('@', start);
    parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (parts.size() < 2) return false;
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == "..") return false;

  fs::path target = folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    target /= parts[i];
    std::error_code error;
    fs::create_directory(target, error);
    if (!fs::is_directory(fs::symlink_status(target))) return false;  // never through a link or a file
  }
  target /= parts.back();
  std::error_code error;
  if (fs::exists(fs::symlink_status(target))) return false;  // never overwrite what is there
  fs::rename(fs::path(folder) / name, target, error);
  return !error;
}

void UnflattenCurrentFolder(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.find('@') == std::string::npos || name[0] == '.') continue;  // hidden files stay
    fs::file_status status = it->symlink_status(error);
    if (error || !fs::is_regular_file(status)) continue;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) continue;  // read-only
    names.push_back(name);
  }
  for (const std::string& name : names) UnflattenFileName(folder, name);
}

void Run_WatchTerminationSignals() {
  // Set before SDL starts, which then leaves SIGTERM and SIGINT to us instead of turning them into a quit event
  // that nothing reads while game code runs (SIGHUP it never takes).
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A write to a pipe that no one reads any more (the output piped into a program that stopped reading, an X
  // server's socket after it went away) fails with EPIPE instead of ending the process; what the runner
  // starts gets the signal back (Support_ShellM, the display's guard).
  signal(SIGPIPE, SIG_IGN);
}

void Run_StartShutDownWatchdog() {
  sem_init(&g_SignalCounted, 0, 0);
  DLL_SetCodeHooks(EnterLibraryCode, LeaveLibraryCode);
  VCL_SetSettingUpDisplayHook([](void (*call)(void*), void* context) {
    RunOutsideCall outside;
    call(context);
  });
  g_WatchdogReady.store(true);
  std::thread(WatchShutDown).detach();
}

void Run_StopShutDownWatchdog() {
  std::lock_guard<std::mutex> lock(g_WatchdogMutex);
  g_WatchdogStopped = true;
  g_WatchdogWake.notify_one();  // a waiting watchdog leaves before the process's end takes its wait apart
}

static_assert(std::atomic<uint32_t>::is_always_lock_free);
std::atomic<uint32_t> g_RunCuts{0};

bool Run_StopForTermination() {
  if (!SignalInForce()) return false;
  g_RunCuts.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool Run_TerminationRequested() { return Run_StopForTermination(); }

void Run_SetShuttingDown(bool shuttingDown) { g_ShuttingDown.store(shuttingDown, std::memory_order_relaxed); }

namespace {
bool g_WindowClosed = false;
}  // namespace

void Run_SetWindowClosed(bool closed) { g_WindowClosed = closed; }

bool Run_Ending() { return g_WindowClosed || VCL_DisplayLost() || VCL_GameWindowGone() || Run_SignalCame(); }

void ProcessMessages() {
  ProfilerScope scope(kProfileProcessMessages);
  if (Run_SignalCame()) g_Running = 0;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event event;
  auto poll = [&event] {
    RunOutsideCall outside;  // a poll may wait on the X server for an answer
    return SDL_PollEvent(&event) != 0;
  };
  while (poll()) {
    if (event.type == SDL_QUIT) {
      g_Running = 0;
      Run_SetWindowClosed(true);
      // The poll ends here, short of SDL's end-of-poll mark: left queued, it would stop the next poll
      // before any event after it.
      SDL_FlushEvent(SDL_POLLSENTINEL);
      return;
    }
    if (InputQueryM_OfferEvent(&event)) continue;  // an asynchronous dialog's own
    Window_ProcessEvent(&event);
  }
  // The connection broke (here or in an earlier call): the run ends as after a closed window, once. Before
  // the game started, the start fails instead (Run_Start), and says so.
  if (VCL_DisplayLost() && !g_WindowClosed) {
    if (g_Running != 0) g_Console->Output("The display is gone: the game ends as after a closed window\n");
    g_Running = 0;
    Run_SetWindowClosed(true);
  }
  // Another program destroyed the window: it is gone as surely as after a close.
  if (VCL_GameWindowGone() && !g_WindowClosed) {
    if (g_Running != 0) g_Console->Output("The window was destroyed: the game ends as after a closed window\n");
    g_Running = 0;
    Run_SetWindowClosed(true);
  }
  InputQueryM_Refresh();
}

void InitWindowsCommon() { IO_ClearPointerTable(); }

void ShutdownGdiPlus() {}
