// Helpers of the dialog tests: the interaction built-ins called by name, the dialogs' windows opened on
// SDL's offscreen driver (taken as a screen) and driven by pushed SDL events, and the event-63 maps
// delivered by the asynchronous pass caught as text.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "Files/Debug/Linux/InputQueryM.h"
#include "support/GameFixture.h"

namespace dialogs {

// A script value owned by the test.
struct Arg {
  ScriptValue v;
  Arg(double x) { ScriptValue_InitReal(&v, x); }         // NOLINT: numbers read naturally in calls
  Arg(int x) : Arg(static_cast<double>(x)) {}            // NOLINT
  Arg(const char* s) { ScriptValue_InitString(&v, s); }  // NOLINT
  Arg(const std::string& s) : Arg(s.c_str()) {}          // NOLINT
  Arg(const Arg& o) { ScriptValue_CopyFresh(&v, &o.v); }
  Arg& operator=(const Arg&) = delete;
  ~Arg() { ScriptValue_Free(&v); }
  static Arg NullText();  // a text value that holds no text

  double Real() const { return v.real; }
  // The text, or "<real x>" when the value is no text.
  std::string Text() const;
};

// The interaction registrar's built-ins, the consoles caught, the input started as a run starts it, and
// SDL's video on the offscreen driver with the dialogs taking it for a screen.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Arg Call(const char* name, const std::vector<Arg>& args = {});

  // Events for a dialog window, pushed onto SDL's queue. Typing is a key down, its text and the key up.
  static void Type(uint32_t window, const char* utf8);
  static void Key(uint32_t window, SDL_Scancode key, uint16_t mod = KMOD_NONE);  // down and up
  static void Click(uint32_t window, const DialogControlView& control);
  static void Wheel(uint32_t window, int32_t notches);  // away from the player: up
  static void CloseBox(uint32_t window);                // the window's close box pressed
  // The left button pressed at one point, moved to another and let go there.
  static void Drag(uint32_t window, int32_t x, int32_t y, int32_t toX, int32_t toY);
  // The open asynchronous dialog; a failure when none is open.
  static DialogView Open();
  // The message pump, then the asynchronous pass: returns the maps delivered, one line each.
  std::vector<std::string> Deliver();
  // Runs `script` on every dialog window as it is shown (modal ones before they wait).
  static void OnOpen(std::function<void(const DialogView&)> script);
  // Runs `script` on every dialog window each time it has been drawn.
  static void OnDraw(std::function<void(const DialogView&)> script);

  test::TextConsole output;       // the game's output
  test::TextConsole diagnostics;  // the runner's console
  std::vector<std::string> delivered;

 private:
  test::ConsolesAndOptions m_settings{&output, &diagnostics};
};

}  // namespace dialogs
