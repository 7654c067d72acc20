// Games with a crafted FONT chunk loaded in process, and the text and font built-ins called by name as
// compiled code calls them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace text {

// An argument or result: a number or a text.
struct Arg {
  Arg(double x) : real(x) {}
  Arg(int x) : real(x) {}
  Arg(const char* s) : isText(true), text(s) {}
  Arg(const std::string& s) : isText(true), text(s) {}
  bool isText = false;
  double real = 0;
  std::string text;
};

// The test font: 12 pixels high; 'A' advances 9, 'B' 7, '#' 5, the space 4 and every digit and
// lower-case letter 6.
// Codes without a glyph advance 0.
gamebuilder::Font TestFont(const std::string& name = "fnt_test");

class TextGame : public ::testing::Test {
 protected:
  void TearDown() override;
  // Loads the game (its first walk registers every built-in); the default game holds the test font.
  void Load(gamebuilder::GameBuilder& game);
  void LoadTestFont();

  // A built-in's result as a number, or as its text.
  static double Real(const char* name, const std::vector<Arg>& args);
  static std::string Text(const char* name, const std::vector<Arg>& args);
  // What run-time errors and the diagnostics console said since the test began.
  std::string Errors() const { return m_output.text; }
  std::string Diagnostics() const { return m_diagnostics.text; }

 private:
  static ScriptValue Call(const char* name, const std::vector<Arg>& args);
  test::TextConsole m_output, m_diagnostics;
  test::ConsolesAndOptions m_settings{&m_output, &m_diagnostics};
};

}  // namespace text
