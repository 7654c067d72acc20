// Asks the owner of the X clipboard which forms it offers (its "TARGETS"), over a connection of its own: SDL
// only reads the text, and takes an empty one for none.
#include "Files/Function/Linux/Function_ClipboardX11.h"

#include <SDL.h>
#include <poll.h>

#include <chrono>
#include <cstring>

#include "Files/Base/Linux/VCL_XDisplayM.h"

// Xlib's headers define words such as None, Bool and Status as macros: they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// How long the owner may take to answer, as SDL allows it for the text itself.
constexpr auto kAnswerTime = std::chrono::seconds(1);
// How often SDL's events are pumped meanwhile (the runner's own clipboard answers only then).
constexpr int kPumpMilliseconds = 10;
// The most forms of an answer that are looked at.
constexpr long kMostForms = 1024;

// The connection and the unmapped window that receives the answers; opened on first use when SDL drives an
// X display, kept for the process.
struct ClipboardConnection {
  bool tried = false;
  Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0, targets = 0, property = 0;
  Atom textForms[6] = {};
};
ClipboardConnection g_Clipboard;

ClipboardConnection* Connection() {
  if (g_Clipboard.tried) return g_Clipboard.display != nullptr ? &g_Clipboard : nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;  // asked again once video runs
  g_Clipboard.tried = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return nullptr;
  Display* display = VCL_OpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  g_Clipboard.display = display;
  g_Clipboard.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  g_Clipboard.clipboard = XInternAtom(display, "CLIPBOARD", False);
  g_Clipboard.targets = XInternAtom(display, "TARGETS", False);
  g_Clipboard.property = XInternAtom(display, "RUNNER_CLIPBOARD_TARGETS", False);
  const char* const kTextForms[] = {"UTF8_STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8"};
  g_Clipboard.textForms[0] = XA_STRING;
  for (size_t i = 0; i < std::size(kTextForms); ++i)
    g_Clipboard.textForms[i + 1] = XInternAtom(display, kTextForms[i], False);
  return &g_Clipboard;
}

bool IsTextForm(const ClipboardConnection& c, Atom form) {
  for (Atom text : c.textForms)
    if (form == text) return true;
  return false;
}

// The owner's answer to the request for its forms, waited for until the deadline; false when none came.
bool AwaitAnswer(ClipboardConnection& c, XEvent* answer) {
  auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  for (;;) {
    if (XCheckTypedWindowEvent(c.display, c.window, SelectionNotify, answer)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    SDL_PumpEvents();
    pollfd ready{ConnectionNumber(c.display), POLLIN, 0};
    poll(&ready, 1, kPumpMilliseconds);
  }
}

}  // namespace

ClipboardOffer Function_ClipboardX11_Offer() {
  ClipboardConnection* c = Connection();
  if (c == nullptr) return ClipboardOffer::Unknown;
  if (XGetSelectionOwner(c->display, c->clipboard) == None) return ClipboardOffer::NoText;
  // An answer to an earlier request that came too late is no answer to this one.
  XEvent stale;
  while (XCheckTypedWindowEvent(c->display, c->window, SelectionNotify, &stale)) {
  }
  XDeleteProperty(c->display, c->window, c->property);
  XConvertSelection(c->display, c->clipboard, c->targets, c->property, c->window, CurrentTime);
  XFlush(c->display);
  XEvent answer;
  if (!AwaitAnswer(*c, &answer) || answer.xselection.property == None) return ClipboardOffer::NoText;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool read = XGetWindowProperty(c->display, c->window, c->property, 0, kMostForms, True, AnyPropertyType, &type,
                                 &format, &count, &after, &data) == Success;
  bool text = false;
  // Xlib hands 32-bit items over as longs.
  if (read && data != nullptr && format == 32) {
    const auto* forms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !text; ++i) text = IsTextForm(*c, static_cast<Atom>(forms[i]));
  }
  if (data != nullptr) XFree(data);
  return text ? ClipboardOffer::Text : ClipboardOffer::NoText;
}
