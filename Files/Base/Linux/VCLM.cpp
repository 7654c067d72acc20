// The modal message box in place of the system's: in a window of the runner's own where the layers above
// can make one, else SDL's message box; standard error always gets the text.
#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Linux/VCL_XDisplayM.h"
#include "Files/Base/VCL.h"

namespace {
std::atomic<bool> g_ErrorDialogsSuppressed{false};
std::atomic<void (*)()> g_LeaveFullscreen{nullptr};
std::atomic<const char* (*)()> g_Caption{nullptr};
std::atomic<bool (*)(const char*, const char*)> g_OwnBox{nullptr};
std::atomic<bool (*)()> g_Ending{nullptr};

bool Ending() {
  bool (*ending)() = g_Ending.load();
  return ending != nullptr && ending();
}

}  // namespace

void VCL_SetDialogHooks(const VCL_DialogHooks& hooks) {
  g_LeaveFullscreen = hooks.leaveFullscreen;
  g_Caption = hooks.caption;
  g_OwnBox = hooks.ownBox;
  g_Ending = hooks.ending;
}

void VCL_WriteToStderr(const char* text) {
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  if (write(STDERR_FILENO, text, length) < 0) return;
  if (length == 0 || text[length - 1] != '\n') (void)!write(STDERR_FILENO, "\n", 1);
}

bool VCL_HasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

namespace {

// The compositor's socket answers: the name is a path, or a socket's name in the user's run-time folder.
bool WaylandOpens(const char* name) {
  std::string path = name;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return connected;
}

}  // namespace

bool VCL_DisplayOpens() {
  if (!VCL_HasDisplay()) return false;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && wayland[0] != '\0' && WaylandOpens(wayland)) return true;
  const char* x11 = std::getenv("DISPLAY");
  if (x11 == nullptr || x11[0] == '\0') return false;
  Display* display = VCL_OpenDisplay(x11);  // kept running: the close waits for the server's answer
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

void VCL_SuppressErrorDialogs(bool suppress) { g_ErrorDialogsSuppressed = suppress; }
bool VCL_ErrorDialogsSuppressed() { return g_ErrorDialogsSuppressed; }

bool VCL_ErrorDialogsAllowed() { return !g_ErrorDialogsSuppressed && VCL_HasDisplay() && !Ending(); }

namespace {

// SDL's message box is only the last resort: on X it is shown by zenity, or by SDL's own X11 box, which
// refuses where the server has no core fonts; and neither can be closed when a shut-down signal comes.
void ShowBox(uint32_t flags, const char* caption, const char* text) {
  bool (*ownBox)(const char*, const char*) = g_OwnBox.load();
  if (ownBox != nullptr && ownBox(caption, text)) return;
  SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
}

int ShowMessageBox(const char* text, bool mayWait) {
  if (text == nullptr) text = "";
  if (void (*leaveFullscreen)() = g_LeaveFullscreen.load()) leaveFullscreen();
  VCL_WriteToStderr(text);
  if (mayWait) {
    const char* (*captionHook)() = g_Caption.load();
    const char* caption = captionHook != nullptr ? captionHook() : nullptr;
    ShowBox(SDL_MESSAGEBOX_INFORMATION, caption != nullptr ? caption : "", text);
  }
  return 1;
}

}  // namespace

int VCL_MessageBox(const char* text) { return ShowMessageBox(text, VCL_HasDisplay() && !Ending()); }
int VCL_ErrorMessageBox(const char* text) { return ShowMessageBox(text, VCL_ErrorDialogsAllowed()); }

void VCL_ShowErrorBox(const char* caption, const char* text) {
  if (!VCL_ErrorDialogsAllowed()) return;
  if (void (*leaveFullscreen)() = g_LeaveFullscreen.load()) leaveFullscreen();
  ShowBox(SDL_MESSAGEBOX_ERROR, caption != nullptr ? caption : "", text != nullptr ? text : "");
}

void VCL_FatalMessageBox(const char* text, const char* caption) {
  VCL_WriteToStderr(text);
  if (VCL_ErrorDialogsAllowed()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
