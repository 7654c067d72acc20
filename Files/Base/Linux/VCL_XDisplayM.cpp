// A broken connection to the X server marks the display lost instead of ending the process.
#include "Files/Base/Linux/VCL_XDisplayM.h"

#include <SDL_syswm.h>

#include <atomic>

#include "Files/Base/VCL.h"

// Xlib's headers define words such as None, Bool and Status as macros: they come last. Xlibint.h gives the
// display's output buffer (see DropQueuedRequests).
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace {

std::atomic<bool> g_DisplayLost{false};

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
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    VCL_KeepRunningWithoutDisplay(info.info.x11.display);
}

bool VCL_DisplayLost() { return g_DisplayLost.load(std::memory_order_relaxed); }
