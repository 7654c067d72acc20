// A game reading the clipboard of an X display (Xvfb) that another program owns: clipboard_has_text says
// whether that program offers a text at all, an empty one included, and clipboard_get_text gives the text;
// an empty text the game puts there itself is a text too.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "tools/gamebuilder/GameBuilder.h"

// Last: Xlib defines names (None, Bool) that the headers above use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace gamebuilder;

namespace {

// Another program on the display: it owns the clipboard with the forms it is given (each holding the same
// text) and answers requests for them, and for the list of them, on a thread of its own until it goes.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& display, const std::vector<std::string>& forms, std::string text)
      : m_text(std::move(text)) {
    m_display = XOpenDisplay(display.c_str());
    if (m_display == nullptr) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    m_targets = XInternAtom(m_display, "TARGETS", False);
    for (const std::string& form : forms) m_forms.push_back(XInternAtom(m_display, form.c_str(), False));
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    m_owns = XGetSelectionOwner(m_display, m_clipboard) == m_window;
    m_thread = std::thread([this] { Serve(); });
  }
  ~ClipboardOwner() {
    if (m_display == nullptr) return;
    m_stop = true;
    m_thread.join();
    XCloseDisplay(m_display);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  bool owns() const { return m_owns; }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
      poll(&ready, 1, 20);
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == SelectionRequest) Answer(event.xselectionrequest);
      }
    }
  }

  void Answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = m_display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    Atom property = request.property != None ? request.property : request.target;
    if (request.target == m_targets) {
      std::vector<Atom> list = {m_targets};
      list.insert(list.end(), m_forms.begin(), m_forms.end());
      XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      reply.property = property;
    } else if (std::find(m_forms.begin(), m_forms.end(), request.target) != m_forms.end()) {
      XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
      reply.property = property;
    }
    XSendEvent(m_display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(m_display);
  }

  std::string m_text;
  Display* m_display = nullptr;
  Window m_window = None;
  Atom m_clipboard = None, m_targets = None;
  std::vector<Atom> m_forms;
  bool m_owns = false;
  std::atomic<bool> m_stop = false;
  std::thread m_thread;
};

TEST(Clipboard, AnotherProgramsEmptyTextIsATextAndAPictureIsNone) {
  test::TempDir dir;
  GameBuilder game(CodeMode::Text);
  game.header.name = "Clipboard";
  Object o;
  o.name = "obj_read";
  // Then the game's own empty text, which the runner itself is asked about.
  o.events.push_back({kEventCreate, 0,
                      "show_debug_message(\"> \" + string(clipboard_has_text()) + \" [\" + clipboard_get_text() + "
                      "\"]\"); clipboard_set_text(\"\"); show_debug_message(\"> own \" + string(clipboard_has_text()));"
                      "game_end();"});
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_main";
  room.instances.push_back({.x = 0, .y = 0, .object = obj});
  game.AddRoom(room);
  std::string path = dir / "clipboard.win";
  game.WriteFile(path);

  const struct {
    const char* name;
    bool owned;
    std::vector<std::string> forms;
    std::string text;
    std::string printed;
  } cases[] = {
      {"an empty text", true, {"UTF8_STRING", "STRING"}, "", "1 []\n"},
      {"a text", true, {"UTF8_STRING"}, "words", "1 [words]\n"},
      {"a picture", true, {"image/png"}, "", "0 []\n"},
      {"nobody owns the clipboard", false, {}, "", "0 []\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A display of each case's own: what the runner of one case leaves on the clipboard as it goes (its own
    // text, whose end the server may learn of only later) is no other case's.
    test::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << display.error();
    std::unique_ptr<ClipboardOwner> owner;
    if (c.owned) {
      owner = std::make_unique<ClipboardOwner>(display.name(), c.forms, c.text);
      ASSERT_TRUE(owner->owns());
    }
    std::map<std::string, std::string> env = {
        {"DISPLAY", display.name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    test::ProcessResult r = test::RunRunner({"-game", path}, dir.path(), env);
    ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::Printed(r.out), c.printed + "own 1\n") << r.out;
  }
}

}  // namespace
