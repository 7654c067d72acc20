// Helpers of the input tests: SDL events made up by the test and handed to the window procedure, frames
// of the input update, calls of the input built-ins by name, and small games whose events print what
// they receive.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "Files/Room/Room_Main.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace input {

using TextConsole = test::TextConsole;

// A script value owned by the test.
struct Arg {
  ScriptValue v;
  Arg(double x) { ScriptValue_InitReal(&v, x); }         // NOLINT: numbers read naturally in calls
  Arg(int x) : Arg(static_cast<double>(x)) {}            // NOLINT
  Arg(const char* s) { ScriptValue_InitString(&v, s); }  // NOLINT
  Arg(const Arg& o) { ScriptValue_CopyFresh(&v, &o.v); }
  Arg& operator=(const Arg&) = delete;
  ~Arg() { ScriptValue_Free(&v); }
};

// The input started as a run starts it (no record file, identity key map, empty state, the first frame's
// sync already taken), the consoles captured, and the input built-ins registered.
class InputTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Window-procedure events.
  static void Key(SDL_Scancode scancode, bool down, bool repeat = false, uint16_t mod = KMOD_NONE,
                  SDL_Keycode sym = SDLK_UNKNOWN);
  static void Press(SDL_Scancode scancode) { Key(scancode, true); }
  static void Release(SDL_Scancode scancode) { Key(scancode, false); }
  static void Type(const char* utf8);
  static void MouseMove(int32_t x, int32_t y);
  static void Button(uint8_t sdlButton, bool down, int32_t x = 0, int32_t y = 0);
  static void Wheel(int32_t y, bool flipped = false);
  // One frame's input: the pointer table copied as the main loop does, then the update.
  static void Frame();

  // The built-ins.
  Arg Call(const char* name, std::initializer_list<Arg> args = {});
  double Real(const char* name, std::initializer_list<Arg> args = {});
  std::string Text(const char* name, std::initializer_list<Arg> args = {});

  // keyboard_string as the game reads it.
  static std::string TypedText();

  TextConsole output;       // the game's output (errors)
  TextConsole diagnostics;  // the runner's console

 private:
  test::ConsolesAndOptions m_settings{&output, &diagnostics};
};

// Assembly that prints a text on its own line.
std::string Say(const std::string& text);

// A game of the test's objects, loaded and prepared in process, with a room of the test's own: events
// print what they are, and the frame's input passes run on demand.
class InputGameTest : public InputTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An object whose every listed (type, sub-type) event prints "<name> <type>,<sub-type>".
  int32_t Object(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& events);
  bool Load();
  CInstance* Add(int32_t object, float x = 0, float y = 0);
  std::string TakeOutput();

  gamebuilder::GameBuilder game;
  CRoom room;
};

}  // namespace input
