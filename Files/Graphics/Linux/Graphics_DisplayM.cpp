// The display services over the desktop: the primary screen's mode, changes of it, and the mouse in screen
// coordinates. On an X display the mode changes through XRandR on the primary output, and the mode the desktop
// had comes back when the run ends; a guard process puts it back when the runner ends any other way (a crash,
// a kill). Where modes cannot change (Wayland, SDL's offscreen and dummy drivers, an X server without XRandR
// 1.3) only the mode in use is accepted.
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Base/Linux/VCL_XDisplayM.h"
#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Support/Linux/Support_ShellM.h"

// Xlib's headers define words such as None, Bool and Status as macros: they come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

extern char** environ;

namespace {

// The first argument that makes the runner's program the guard (followed by the CRTC and its mode).
constexpr const char* kGuardArgument = "--display-mode-guard";

struct Mode {
  int32_t width = 0, height = 0, frequency = 0, bits = 0;
};

// The mode a change asks for: each value of 0 or less (NaN arrives as the lowest integer) is the shown mode's.
// Without a rate the same size keeps the rate shown, and a new size leaves it open (0) for FindMode to choose.
Mode Wanted(const Mode& shown, int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  Mode m;
  m.width = width > 0 ? width : shown.width;
  m.height = height > 0 ? height : shown.height;
  m.bits = bits > 0 ? bits : shown.bits;
  const bool sameSize = m.width == shown.width && m.height == shown.height;
  m.frequency = frequency > 0 ? frequency : sameSize ? shown.frequency : 0;
  return m;
}

// A rate of 0 in the wanted mode matches any.
bool Matches(const Mode& mode, const Mode& wanted) {
  return mode.width == wanted.width && mode.height == wanted.height && mode.bits == wanted.bits &&
         (wanted.frequency <= 0 || mode.frequency == wanted.frequency);
}

// ---- SDL's view, where the mode cannot change.

bool SdlMode(Mode* out) {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  out->width = mode.w;
  out->height = mode.h;
  out->frequency = mode.refresh_rate;
  // Four bytes per pixel count as 32 bits, as the drawing code expects, whatever is unused.
  out->bits = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
  return true;
}

// ---- XRandR.

using Resources = std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)>;
using OutputInfo = std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, decltype(&XRRFreeCrtcInfo)>;

// What the primary output shows.
struct Shown {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  Mode size;
};

// The connection of the display services: opened on first use when SDL drives an X display whose XRandR
// is 1.3 or later and which is not XWayland (whose modes are not the desktop's); kept for the process.
struct XState {
  bool tried = false;
  Display* display = nullptr;
  Window root = 0;
  int32_t bits = 0;  // of a pixel of the root window's depth
  // The shown mode as last read; read again after any change the server reports.
  Shown shown;
  bool shownValid = false;
};
XState g_X;

// The mode the desktop had before the run's first change, put back when the run ends.
struct Changed {
  bool active = false;
  Shown original;
};
Changed g_Changed;

// Whether this program answers to the guard argument (only the runner's entry does), and the guard's end of
// the pipe it watches (-1 before it is started).
bool g_GuardAvailable = false;
int g_GuardPipe = -1;

int g_XError = 0;
int TrapXError(Display*, XErrorEvent* error) {
  g_XError = error->error_code;
  return 0;
}

// While it lives, X errors are kept in g_XError instead of ending the process (a CRTC or mode that went away
// meanwhile); every use of XRandR here runs inside one.
struct XErrorTrap {
  XErrorHandler previous;
  XErrorTrap() : previous(XSetErrorHandler(TrapXError)) { g_XError = 0; }
  ~XErrorTrap() { XSetErrorHandler(previous); }
};

int32_t PixelBits(Display* display) {
  int depth = DefaultDepth(display, DefaultScreen(display)), count = 0;
  int32_t bits = depth;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    XFree(formats);
  }
  return bits;
}

bool Rotated(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// The refresh rate of a mode in whole hertz.
int32_t RateOf(const XRRModeInfo& mode) {
  double lines = mode.vTotal;
  if (mode.modeFlags & RR_DoubleScan) lines *= 2;
  if (mode.modeFlags & RR_Interlace) lines /= 2;
  if (mode.hTotal == 0 || lines <= 0) return 0;
  return static_cast<int32_t>(static_cast<double>(mode.dotClock) / (mode.hTotal * lines) + 0.5);
}

const XRRModeInfo* FindModeInfo(const XRRScreenResources& resources, RRMode id) {
  for (int i = 0; i < resources.nmode; ++i)
    if (resources.modes[i].id == id) return &resources.modes[i];
  return nullptr;
}

// A mode as the screen shows it: width and height swap on a CRTC turned a quarter.
Mode ShownSize(const XRRModeInfo& info, Rotation rotation, int32_t bits) {
  Mode m;
  m.width = static_cast<int32_t>(Rotated(rotation) ? info.height : info.width);
  m.height = static_cast<int32_t>(Rotated(rotation) ? info.width : info.height);
  m.frequency = RateOf(info);
  m.bits = bits;
  return m;
}

Resources ReadResources(Display* display, Window root) {
  return Resources(XRRGetScreenResourcesCurrent(display, root), XRRFreeScreenResources);
}

// The output the primary screen is: the one marked primary, else the first one lit.
OutputInfo PrimaryOutput(Display* display, Window root, XRRScreenResources* resources) {
  RROutput primary = XRRGetOutputPrimary(display, root);
  if (primary != 0) {
    OutputInfo info(XRRGetOutputInfo(display, resources, primary), XRRFreeOutputInfo);
    if (info != nullptr && info->crtc != 0) return info;
  }
  for (int i = 0; i < resources->noutput; ++i) {
    OutputInfo info(XRRGetOutputInfo(display, resources, resources->outputs[i]), XRRFreeOutputInfo);
    if (info != nullptr && info->crtc != 0) return info;
  }
  return OutputInfo(nullptr, XRRFreeOutputInfo);
}

bool ReadShown(Display* display, Window root, int32_t bits, Shown* out) {
  Resources resources = ReadResources(display, root);
  if (resources == nullptr) return false;
  OutputInfo output = PrimaryOutput(display, root, resources.get());
  if (output == nullptr) return false;
  CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), output->crtc), XRRFreeCrtcInfo);
  if (crtc == nullptr) return false;
  const XRRModeInfo* info = FindModeInfo(*resources, crtc->mode);
  if (info == nullptr) return false;
  out->crtc = output->crtc;
  out->mode = crtc->mode;
  out->size = ShownSize(*info, crtc->rotation, bits);
  return true;
}

// Puts the mode on the CRTC, where it stays put and keeps its outputs and turn; the screen is grown first when
// the mode needs more room and cut to what the lit CRTCs cover afterwards. True when the server accepted.
bool ApplyMode(Display* display, Window root, RRCrtc target, RRMode mode) {
  Resources resources = ReadResources(display, root);
  if (resources == nullptr) return false;
  CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), target), XRRFreeCrtcInfo);
  const XRRModeInfo* info = FindModeInfo(*resources, mode);
  if (crtc == nullptr || info == nullptr) return false;
  Mode size = ShownSize(*info, crtc->rotation, 0);
  int32_t width = crtc->x + size.width, height = crtc->y + size.height;
  for (int i = 0; i < resources->ncrtc; ++i) {
    if (resources->crtcs[i] == target) continue;
    CrtcInfo other(XRRGetCrtcInfo(display, resources.get(), resources->crtcs[i]), XRRFreeCrtcInfo);
    if (other == nullptr || other->mode == 0) continue;
    width = std::max(width, other->x + static_cast<int32_t>(other->width));
    height = std::max(height, other->y + static_cast<int32_t>(other->height));
  }
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  if (!XRRGetScreenSizeRange(display, root, &minWidth, &minHeight, &maxWidth, &maxHeight) || width > maxWidth ||
      height > maxHeight)
    return false;
  width = std::max(width, minWidth);
  height = std::max(height, minHeight);

  // The screen's size now (Xlib's own copy is not kept up to date), and its millimetres at the same density.
  Window unusedRoot = 0;
  int x = 0, y = 0;
  unsigned screenWidth = 0, screenHeight = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, root, &unusedRoot, &x, &y, &screenWidth, &screenHeight, &border, &depth)) return false;
  const int screen = DefaultScreen(display);
  auto millimetres = [&](int32_t pixels, int screenPixels, int screenMillimetres) {
    return screenPixels > 0 ? static_cast<int>(static_cast<int64_t>(pixels) * screenMillimetres / screenPixels) : 0;
  };
  auto resize = [&](int32_t w, int32_t h) {
    XRRSetScreenSize(display, root, w, h,
                     millimetres(w, DisplayWidth(display, screen), DisplayWidthMM(display, screen)),
                     millimetres(h, DisplayHeight(display, screen), DisplayHeightMM(display, screen)));
  };

  XErrorTrap trap;
  XGrabServer(display);
  const int32_t oldWidth = static_cast<int32_t>(screenWidth), oldHeight = static_cast<int32_t>(screenHeight);
  const int32_t roomWidth = std::max(oldWidth, width), roomHeight = std::max(oldHeight, height);
  if (roomWidth != oldWidth || roomHeight != oldHeight) resize(roomWidth, roomHeight);
  Status status = XRRSetCrtcConfig(display, resources.get(), target, CurrentTime, crtc->x, crtc->y, mode,
                                   crtc->rotation, crtc->outputs, crtc->noutput);
  bool accepted = status == RRSetConfigSuccess && g_XError == 0;
  if (accepted && (width != roomWidth || height != roomHeight)) resize(width, height);
  if (!accepted && (roomWidth != oldWidth || roomHeight != oldHeight)) resize(oldWidth, oldHeight);
  XUngrabServer(display);
  XSync(display, False);
  return accepted && g_XError == 0;
}

Display* XDisplay() {
  if (g_X.tried) return g_X.display;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;  // asked again once video runs
  g_X.tried = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return nullptr;
  Display* display = VCL_OpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0, opcode = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major * 100 + minor < 103 || XQueryExtension(display, "XWAYLAND", &opcode, &eventBase, &errorBase)) {
    // A connection found broken here is left as it is: its close would free the extension's records twice.
    if (!VCL_DisplayLost()) XCloseDisplay(display);
    return nullptr;
  }
  g_X.display = display;
  g_X.root = DefaultRootWindow(display);
  g_X.bits = PixelBits(display);
  // Changes made by anyone are reported, so that the mode read last can be kept until then.
  XRRSelectInput(display, g_X.root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  return display;
}

// The mode the primary output shows, read again only after the server reported a change.
bool XShown(Shown* out) {
  Display* display = XDisplay();
  if (display == nullptr) return false;
  if (XEventsQueued(display, QueuedAfterReading) > 0) {
    XEvent event;
    while (XPending(display) > 0) XNextEvent(display, &event);
    g_X.shownValid = false;
  }
  if (!g_X.shownValid) g_X.shownValid = ReadShown(display, g_X.root, g_X.bits, &g_X.shown);
  if (g_X.shownValid) *out = g_X.shown;
  return g_X.shownValid;
}

// The mode of the primary output that is the wanted one: the mode shown when it is, else one at the rate
// shown now where the rate is open and the output lists it, else the first the output lists (its preferred
// first). 0 when the output has none.
RRMode FindMode(const Shown& shown, const Mode& wanted) {
  if (wanted.bits != g_X.bits) return 0;  // the depth of an X screen is fixed while it runs
  Resources resources = ReadResources(g_X.display, g_X.root);
  if (resources == nullptr) return 0;
  OutputInfo output = PrimaryOutput(g_X.display, g_X.root, resources.get());
  CrtcInfo crtc(output != nullptr ? XRRGetCrtcInfo(g_X.display, resources.get(), output->crtc) : nullptr,
                XRRFreeCrtcInfo);
  if (crtc == nullptr) return 0;
  RRMode first = 0, sameRate = 0;
  for (int i = 0; i < output->nmode; ++i) {
    const XRRModeInfo* info = FindModeInfo(*resources, output->modes[i]);
    if (info == nullptr) continue;
    Mode m = ShownSize(*info, crtc->rotation, g_X.bits);
    if (!Matches(m, wanted)) continue;
    if (info->id == shown.mode) return info->id;
    if (first == 0) first = info->id;
    if (sameRate == 0 && m.frequency == shown.size.frequency) sameRate = info->id;
  }
  return sameRate != 0 ? sameRate : first;
}

// Starts the guard: a copy of this program that waits for the end of a pipe only this process holds and
// then puts the mode back. It runs in a process group of its own, so that an interrupt from the terminal
// reaches the runner alone.
void StartGuard(const Shown& original) {
  if (!g_GuardAvailable || g_GuardPipe >= 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  Shell_SetSpawnSignals(&attributes, POSIX_SPAWN_SETPGROUP);
  std::string crtc = std::to_string(original.crtc), mode = std::to_string(original.mode);
  char* argv[] = {const_cast<char*>("runner"), const_cast<char*>(kGuardArgument), crtc.data(), mode.data(), nullptr};
  pid_t pid = 0;
  int error = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (error != 0) {
    close(ends[1]);
    return;
  }
  g_GuardPipe = ends[1];
}

// Puts the mode on the CRTC unless it shows it already.
void RestoreMode(Display* display, Window root, RRCrtc crtc, RRMode mode) {
  Resources resources = ReadResources(display, root);
  if (resources == nullptr) return;
  CrtcInfo info(XRRGetCrtcInfo(display, resources.get(), crtc), XRRFreeCrtcInfo);
  if (info != nullptr && info->mode != mode) ApplyMode(display, root, crtc, mode);
}

int RunGuard(const char* crtcText, const char* modeText) {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  char byte = 0;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  XErrorTrap trap;
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) {
    RestoreMode(display, DefaultRootWindow(display), static_cast<RRCrtc>(std::strtoul(crtcText, nullptr, 10)),
                static_cast<RRMode>(std::strtoul(modeText, nullptr, 10)));
  }
  XCloseDisplay(display);
  return 0;
}

// A change through XRandR; false with *handled false where the display has no XRandR to ask.
bool XSetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits, bool change, bool* handled) {
  Shown shown;
  *handled = XShown(&shown);
  if (!*handled) return false;
  RRMode mode = FindMode(shown, Wanted(shown.size, width, height, frequency, bits));
  if (mode == 0) return false;
  if (!change || mode == shown.mode) return true;
  if (!g_Changed.active) {
    g_Changed.original = shown;
    StartGuard(shown);
  }
  bool accepted = ApplyMode(g_X.display, g_X.root, shown.crtc, mode);
  g_X.shownValid = false;
  if (accepted) g_Changed.active = true;
  return accepted;
}

bool CurrentMode(Mode* out) {
  XErrorTrap trap;
  Shown shown;
  if (XShown(&shown)) {
    *out = shown.size;
    return true;
  }
  return SdlMode(out);
}

bool SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits, bool change) {
  XErrorTrap trap;
  bool handled = false;
  bool accepted = XSetMode(width, height, frequency, bits, change, &handled);
  if (handled) return accepted;
  Mode current;
  return SdlMode(&current) && Matches(current, Wanted(current, width, height, frequency, bits));
}

}  // namespace

int32_t GR_D3D_DisplayGetWidth() {
  Mode mode;
  return CurrentMode(&mode) ? mode.width : 0;
}

int32_t GR_D3D_DisplayGetHeight() {
  Mode mode;
  return CurrentMode(&mode) ? mode.height : 0;
}

int32_t GR_D3D_DisplayGetFrequency() {
  Mode mode;
  return CurrentMode(&mode) && mode.frequency > 0 ? mode.frequency : -1;
}

int32_t GR_D3D_DisplayGetColourDepth() {
  Mode mode;
  return CurrentMode(&mode) ? mode.bits : -1;
}

bool GR_D3D_DisplayTestAll(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  return SetMode(width, height, frequency, bits, false);
}

bool GR_D3D_DisplaySetAll(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  return SetMode(width, height, frequency, bits, true);
}

bool GR_D3D_DisplaySetSize(int32_t width, int32_t height) { return GR_D3D_DisplaySetAll(width, height, 0, 0); }
bool GR_D3D_DisplaySetFrequency(int32_t frequency) { return GR_D3D_DisplaySetAll(0, 0, frequency, 0); }
bool GR_D3D_DisplaySetColourDepth(int32_t bits) { return GR_D3D_DisplaySetAll(0, 0, 0, bits); }

void GR_D3D_DisplayRestore() {
  if (!g_Changed.active || g_X.display == nullptr) return;
  g_Changed.active = false;
  XErrorTrap trap;
  RestoreMode(g_X.display, g_X.root, g_Changed.original.crtc, g_Changed.original.mode);
  g_X.shownValid = false;
}

bool GR_D3D_DisplayGuardEntry(int argc, char** argv, int* exitCode) {
  if (argc == 4 && std::strcmp(argv[1], kGuardArgument) == 0) {
    *exitCode = RunGuard(argv[2], argv[3]);
    return true;
  }
  g_GuardAvailable = true;
  return false;
}

namespace {

// A round trip to the X server.
void GlobalMouse(int* x, int* y) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  RunOutsideCall outside;
  SDL_GetGlobalMouseState(x, y);
}

}  // namespace

int32_t GR_D3D_DisplayMouseGetX() {
  int x = 0, y = 0;
  GlobalMouse(&x, &y);
  return x;
}

int32_t GR_D3D_DisplayMouseGetY() {
  int x = 0, y = 0;
  GlobalMouse(&x, &y);
  return y;
}

void GR_D3D_DisplayMouseSet(int32_t x, int32_t y) {
  if (!g_WindowHasFocus || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_WarpMouseGlobal(x, y);
}
