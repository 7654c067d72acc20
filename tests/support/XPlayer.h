// A player at an X display for the tests that run the runner there: finds the runner's dialog windows and
// presses keys in them.
#pragma once

#include <string>

struct _XDisplay;

namespace test {

class XPlayer {
 public:
  explicit XPlayer(const std::string& display);
  ~XPlayer();
  XPlayer(const XPlayer&) = delete;
  XPlayer& operator=(const XPlayer&) = delete;

  bool connected() const { return m_display != nullptr; }
  // A dialog window shown now, other than `other`: a top-level window kept off the task bar, as the
  // runner's dialogs are and its game window is not. 0 when there is none.
  unsigned long FindDialog(unsigned long other = 0);
  // The game's window: a top-level window shown now that is not kept off the task bar; 0 when there is none.
  unsigned long FindGameWindow();
  // Gives the window the keyboard focus and presses the key (an X key name: "Return", "Escape") down and up.
  void PressKey(unsigned long window, const char* key);
  // Presses the window's close box: the window manager's request that it close.
  void CloseWindow(unsigned long window);
  // Destroys the window as another program may (xdotool's windowclose), asking no one.
  void DestroyWindow(unsigned long window);

 private:
  _XDisplay* m_display = nullptr;
};

}  // namespace test
