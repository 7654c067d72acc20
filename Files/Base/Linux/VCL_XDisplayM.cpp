// A broken connection to the X server marks the display lost instead of ending the process.
#include "Files/Base/Linux/VCL_XDisplayM.h"

#include <SDL_syswm.h>

#include <atomic>
#include <csetjmp>
#include <mutex>

#include "Files/Base/VCL.h"

// Xlib's headers define words such as None, Bool and Status as macros: they come last. Xlibint.h gives the
// display's output buffer (see DropQueuedRequests) and its records of replies waited for (see
// AfterConnectionBroken).
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace {

std::atomic<bool> g_DisplayLost{false};
XErrorHandler g_ErrorHandlerBefore = nullptr;
std::once_flag g_ErrorHandlerInstalled;

// Where a call made through VCL_CallWhileDisplayLives on this thread goes back to when it is abandoned.
thread_local std::jmp_buf* t_AbandonCall = nullptr;

// Once the connection broke, Xlib sends nothing more but still queues each request in the display's output
// buffer, and one that no longer fits is a null dereference (after about a thousand small ones, or at once
// when the connection is found broken by the flush of a full buffer): what is queued is thrown away after
// each call instead.
int DropQueuedRequests(Display* display) {
  display->bufptr = display->buffer;
  return 0;
}

// Xlib calls this first, on whichever thread found the connection broken (Xlib's own prints and ends the
// process), then the display's exit handler; once that returns, the call that found it goes on.
int OnConnectionBroken(Display*) {
  g_DisplayLost.store(true);
  return 0;
}

void AfterConnectionBroken(Display* display, void*) {
  g_DisplayLost.store(true);
  DropQueuedRequests(display);
  XSetAfterFunction(display, DropQueuedRequests);
  std::jmp_buf* abandon = t_AbandonCall;
  if (abandon == nullptr) return;
  // The call that found it goes on no further: it may be a wait for an event or a state that a server that is
  // gone never brings (Xlib's reads now return at once, so such a wait would spin for ever). The display's
  // lock is as Xlib leaves it when this returns. Xlib links the record of a reply waited for from the stack of
  // the call left behind: no reply comes any more, and a stale record would be followed by the next error.
  display->async_handlers = nullptr;
  t_AbandonCall = nullptr;
  std::longjmp(*abandon, 1);
}

// Errors that come once the display is lost (the GL library makes one up for a swap of a window it can no
// longer look up) are no fault of the game's: they are dropped instead of ending the process.
int OnProtocolError(Display* display, XErrorEvent* error) {
  if (VCL_DisplayLost() || (display->flags & XlibDisplayIOError) != 0) return 0;
  return g_ErrorHandlerBefore != nullptr ? g_ErrorHandlerBefore(display, error) : 0;
}

}  // namespace

void VCL_KeepRunningWithoutDisplay(Display* display) {
  if (display == nullptr) return;
  // Each time: Xlib installs its own when the first display opens and none is set.
  XSetIOErrorHandler(OnConnectionBroken);
  XSetIOErrorExitHandler(display, AfterConnectionBroken, nullptr);
}

void VCL_KeepRunningWithoutWindowDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  VCL_KeepRunningWithoutDisplay(info.info.x11.display);
  // Once only, and here, where no handler of the moment is set (the display modes set one around their
  // requests, and put back what they found): a handler set later (a dialog's) passes errors on to the one
  // it found, this one, and taking that one as the one before would pass errors round in a circle.
  std::call_once(g_ErrorHandlerInstalled, [] { g_ErrorHandlerBefore = XSetErrorHandler(OnProtocolError); });
}

bool VCL_DisplayLost() { return g_DisplayLost.load(std::memory_order_relaxed); }

bool VCL_CallWhileDisplayLives(void (*call)(void*), void* context) {
  if (VCL_DisplayLost()) return false;
  std::jmp_buf abandon;
  std::jmp_buf* outer = t_AbandonCall;
  if (setjmp(abandon) != 0) {
    t_AbandonCall = outer;
    return false;
  }
  t_AbandonCall = &abandon;
  call(context);
  t_AbandonCall = outer;
  return !VCL_DisplayLost();
}
