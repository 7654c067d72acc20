// A broken connection to the X server marks the display lost instead of ending the process.
#include "Files/Base/Linux/VCL_XDisplayM.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "Files/Base/VCL.h"

// Xlib's headers define words such as None, Bool and Status as macros: they come last. Xlibint.h gives the
// display's output buffer (see DropQueuedRequests) and its records of replies waited for (see
// ConnectionBroken).
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace {

std::atomic<bool> g_DisplayLost{false};
XErrorHandler g_ErrorHandlerBefore = nullptr;
std::once_flag g_ErrorHandlerInstalled;

// Where a call made through VCL_CallWhileDisplayLives on this thread goes back to when it is abandoned. The
// signal mask goes back with it: a crash's signal is blocked while its handler runs.
thread_local sigjmp_buf* t_AbandonCall = nullptr;

// The runner's own connection to the server SDL's video runs on (see VCL_CallSettingUpDisplay), never used:
// when the server ends, it closes this connection as it closes SDL's.
Display* g_ServerWatch = nullptr;
int g_ServerWatchSocket = -1;
// How long a crash in a set-up call waits for that connection to break: a server that ends closes its
// connections one after the other. A crash of another cause is reported that much later.
constexpr int kServerEndMilliseconds = 2000;
struct sigaction g_CrashActionBefore;
std::atomic<void (*)()> g_DisplayLostInSetUp{nullptr};
std::atomic<void (*)(void (*)(void*), void*)> g_AroundSetUp{nullptr};

// Once the connection broke, Xlib sends nothing more but still queues each request in the display's output
// buffer, and one that no longer fits is a null dereference (after about a thousand small ones, or at once
// when the connection is found broken by the flush of a full buffer): what is queued is thrown away after
// each call instead.
int DropQueuedRequests(Display* display) {
  display->bufptr = display->buffer;
  return 0;
}

// Marks the display lost and, in a call made through VCL_CallWhileDisplayLives, goes back out of that call.
void ConnectionBroken(Display* display) {
  g_DisplayLost.store(true);
  DropQueuedRequests(display);
  XSetAfterFunction(display, DropQueuedRequests);
  sigjmp_buf* abandon = t_AbandonCall;
  if (abandon == nullptr) return;
  // The call that found it goes on no further: it may be a wait for an event or a state that a server that is
  // gone never brings (Xlib's reads now return at once, so such a wait would spin for ever). The display's
  // lock is as Xlib leaves it when its handlers return. Xlib links the record of a reply waited for from the
  // stack of the call left behind: no reply comes any more, and a stale record would be followed by the next
  // error.
  display->async_handlers = nullptr;
  t_AbandonCall = nullptr;
  siglongjmp(*abandon, 1);
}

// Xlib calls this first, on whichever thread found the connection broken (Xlib's own prints), then the
// display's exit handler (Xlib's own ends the process); once that returns, the call that found it goes on.
// Both go back out of a call made through VCL_CallWhileDisplayLives: this one also for a connection that has
// no exit handler of the runner's yet (SDL's, while its video starts and its window is made).
int OnConnectionBroken(Display* display) {
  ConnectionBroken(display);
  return 0;
}

void AfterConnectionBroken(Display* display, void*) { ConnectionBroken(display); }

// The game's window as the server names it (0: none), and those of its windows found gone.
std::mutex g_GameWindowMutex;
XID g_GameWindow = 0;
std::vector<XID> g_GoneWindows;
std::atomic<bool> g_GameWindowGone{false};

// Whether the error says that the game's window, or one found gone before, is not there.
bool GameWindowNotThere(const XErrorEvent& error) {
  if (error.error_code != BadWindow && error.error_code != BadDrawable) return false;
  std::lock_guard<std::mutex> lock(g_GameWindowMutex);
  if (g_GameWindow != 0 && error.resourceid == g_GameWindow) {
    g_GoneWindows.push_back(g_GameWindow);
    g_GameWindow = 0;
    g_GameWindowGone.store(true);
    return true;
  }
  return std::find(g_GoneWindows.begin(), g_GoneWindows.end(), error.resourceid) != g_GoneWindows.end();
}

// Errors that come once the display is lost (the GL library makes one up for a swap of a window it can no
// longer look up), or that say the game's window is gone, are no fault of the game's: they are dropped
// instead of ending the process.
int OnProtocolError(Display* display, XErrorEvent* error) {
  if (VCL_DisplayLost() || (display->flags & XlibDisplayIOError) != 0) return 0;
  if (GameWindowNotThere(*error)) return 0;
  return g_ErrorHandlerBefore != nullptr ? g_ErrorHandlerBefore(display, error) : 0;
}

// Once only, and before a handler of the moment is set (the display modes set one around their requests, and
// put back what they found): a handler set later (SDL's, a dialog's) passes errors on to the one it found,
// this one, and taking that one as the one before would pass errors round in a circle.
void KeepProtocolErrorsOfALostDisplay() {
  std::call_once(g_ErrorHandlerInstalled, [] { g_ErrorHandlerBefore = XSetErrorHandler(OnProtocolError); });
}

// Opens the watch once SDL's video runs on X. A server that cannot be reached again is gone.
void WatchServer() {
  if (g_ServerWatch != nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  Display* watch = VCL_OpenDisplay(nullptr);  // the server SDL connected to
  if (watch == nullptr) {
    g_DisplayLost.store(true);
    return;
  }
  g_ServerWatchSocket = ConnectionNumber(watch);
  g_ServerWatch = watch;
}

bool ServerGone() {
  if (g_DisplayLost.load()) return true;
  if (g_ServerWatchSocket < 0) return false;
  pollfd watch{g_ServerWatchSocket, POLLRDHUP, 0};
  return poll(&watch, 1, kServerEndMilliseconds) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// A crash in a set-up call: once the server is gone, the GL library's read of an answer that never came.
void OnCrash(int signal, siginfo_t* info, void*) {
  sigjmp_buf* abandon = t_AbandonCall;
  bool fault = info->si_code > 0;  // not a signal sent by a process
  if (fault && abandon != nullptr && ServerGone()) {
    g_DisplayLost.store(true);
    t_AbandonCall = nullptr;
    siglongjmp(*abandon, 1);
  }
  // Anything else is what it is: the handler before takes it, when the instruction runs again or the signal
  // is sent again.
  sigaction(SIGSEGV, &g_CrashActionBefore, nullptr);
  if (!fault) raise(signal);
}

// The X connection and window an SDL window is shown through; false for none, or one not shown through X.
bool X11WindowInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window != nullptr && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

struct SetUpCall {
  void (*call)(void*);
  void* context;
  bool lived = false;
};

}  // namespace

void VCL_KeepRunningWithoutDisplay(Display* display) {
  if (display == nullptr) return;
  // Each time: Xlib installs its own when the first display opens and none is set.
  XSetIOErrorHandler(OnConnectionBroken);
  XSetIOErrorExitHandler(display, AfterConnectionBroken, nullptr);
}

Display* VCL_OpenDisplay(const char* name) {
  XSetIOErrorHandler(OnConnectionBroken);  // Xlib's own would end the process
  Display* display = nullptr;
  if (!VCL_WhileDisplayLives([&display, name] { display = XOpenDisplay(name); })) return nullptr;
  VCL_KeepRunningWithoutDisplay(display);
  return display;
}

void VCL_KeepRunningWithoutWindowDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11WindowInfo(window, &info)) return;
  VCL_KeepRunningWithoutDisplay(info.info.x11.display);
  KeepProtocolErrorsOfALostDisplay();
}

void VCL_KeepRunningWithoutGameWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  bool x = X11WindowInfo(window, &info);
  std::lock_guard<std::mutex> lock(g_GameWindowMutex);
  g_GameWindow = x ? info.info.x11.window : 0;
  g_GameWindowGone.store(false);
}

bool VCL_GameWindowGone() { return g_GameWindowGone.load(std::memory_order_relaxed); }

bool VCL_DisplayLost() { return g_DisplayLost.load(std::memory_order_relaxed); }

bool VCL_CallWhileDisplayLives(void (*call)(void*), void* context) {
  if (VCL_DisplayLost()) return false;
  sigjmp_buf abandon;
  sigjmp_buf* outer = t_AbandonCall;
  if (sigsetjmp(abandon, 1) != 0) {
    t_AbandonCall = outer;
    return false;
  }
  t_AbandonCall = &abandon;
  call(context);
  t_AbandonCall = outer;
  return !VCL_DisplayLost();
}

void VCL_SetDisplayLostInSetUpHook(void (*end)()) { g_DisplayLostInSetUp = end; }

void VCL_SetSettingUpDisplayHook(void (*around)(void (*call)(void*), void* context)) { g_AroundSetUp = around; }

bool VCL_CallSettingUpDisplay(void (*call)(void*), void* context) {
  void (*end)() = g_DisplayLostInSetUp.load();
  if (VCL_DisplayLost()) {
    if (end != nullptr) end();
    return false;
  }
  // Before SDL opens its connection, which gets the exit handler only with the window made.
  XSetIOErrorHandler(OnConnectionBroken);
  KeepProtocolErrorsOfALostDisplay();
  struct sigaction crash {};
  crash.sa_sigaction = OnCrash;
  crash.sa_flags = SA_SIGINFO;
  sigemptyset(&crash.sa_mask);
  sigaction(SIGSEGV, &crash, &g_CrashActionBefore);
  SetUpCall setUp{call, context};
  // The watch is opened inside the call: the server may be found gone while it connects. The call is given
  // up within the hook's call, which so always returns.
  auto whileDisplayLives = [](void* context) {
    SetUpCall* setUp = static_cast<SetUpCall*>(context);
    setUp->lived = VCL_CallWhileDisplayLives(
        [](void* context) {
          WatchServer();
          const SetUpCall* setUp = static_cast<const SetUpCall*>(context);
          if (!VCL_DisplayLost()) setUp->call(setUp->context);
        },
        setUp);
  };
  if (void (*around)(void (*)(void*), void*) = g_AroundSetUp.load())
    around(whileDisplayLives, &setUp);
  else
    whileDisplayLives(&setUp);
  bool lived = setUp.lived;
  sigaction(SIGSEGV, &g_CrashActionBefore, nullptr);
  if (!lived && end != nullptr) end();
  return lived;
}
