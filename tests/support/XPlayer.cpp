// The X player: top-level windows read from the root's children, keys sent as events to the window given the
// focus.
#include "support/XPlayer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test {

namespace {

// The runner's windows come and go while they are looked at: a window gone between the listing and the look
// at it is no error of the test's (Xlib's own handler would end the test program).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

bool KeptOffTaskBar(Display* display, Window window) {
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool kept = false;
  if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) kept = kept || atoms[i] == skip;
  }
  if (data != nullptr) XFree(data);
  return kept;
}

}  // namespace

XPlayer::XPlayer(const std::string& display) {
  XSetErrorHandler(IgnoreError);
  m_display = XOpenDisplay(display.c_str());
}

XPlayer::~XPlayer() {
  if (m_display != nullptr) XCloseDisplay(m_display);
}

namespace {

// The first top-level window shown now, other than `other`, whose being kept off the task bar is `kept`.
unsigned long FindShown(Display* display, unsigned long other, bool kept) {
  if (display == nullptr) return 0;
  Window root = DefaultRootWindow(display), parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (children[i] == other || XGetWindowAttributes(display, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable)
      continue;
    if (KeptOffTaskBar(display, children[i]) == kept) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

unsigned long XPlayer::FindGameWindow() { return FindShown(m_display, 0, false); }

void XPlayer::CloseWindow(unsigned long window) {
  if (m_display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XSync(m_display, False);
}

void XPlayer::DestroyWindow(unsigned long window) {
  if (m_display == nullptr) return;
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
}

unsigned long XPlayer::FindDialog(unsigned long other) { return FindShown(m_display, other, true); }

void XPlayer::PressKey(unsigned long window, const char* key) {
  if (m_display == nullptr) return;
  XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  XKeyEvent event{};
  event.display = m_display;
  event.window = window;
  event.root = DefaultRootWindow(m_display);
  event.same_screen = True;
  event.keycode = XKeysymToKeycode(m_display, XStringToKeysym(key));
  for (int type : {KeyPress, KeyRelease}) {
    event.type = type;
    XSendEvent(m_display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
  }
  XSync(m_display, False);
}

}  // namespace test
