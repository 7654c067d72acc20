// Helpers of the built-in library tests: script values that free themselves, calls through the built-in
// function table by name (as compiled code makes them), and the game output where errors are reported.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "support/GameFixture.h"

namespace library {

// A script value owning its payload. Numbers and texts convert implicitly, so tables read naturally.
class Val {
 public:
  Val() { ScriptValue_InitUndefined(&v); }
  Val(double x) { ScriptValue_InitReal(&v, x); }
  Val(int x) { ScriptValue_InitReal(&v, x); }
  Val(const char* text) { ScriptValue_InitString(&v, text); }
  Val(const std::string& text) {
    ScriptValue_InitText(&v, ScriptText_CreateN(text.data(), static_cast<uint32_t>(text.size())));
  }
  Val(const Val& other) { ScriptValue_CopyFresh(&v, &other.v); }
  Val& operator=(const Val& other) {
    ScriptValue_Copy(&v, &other.v);
    return *this;
  }
  ~Val() { ScriptValue_Free(&v); }

  static Val Int32(int32_t x);
  static Val Int64(int64_t x);
  static Val Undefined() { return Val(); }
  static Val Pointer(void* p);
  static Val NullText();  // a string value without text
  static Val KindWord(uint32_t kind, double payload);  // a real payload under any kind word
  // An array with the given rows of reals.
  static Val Array(const std::vector<std::vector<double>>& rows);

  uint32_t Kind() const { return v.kind; }
  double Real() const { return v.real; }
  std::string Text() const { return v.text != nullptr ? v.text : ""; }
  // What a test prints on failure.
  std::string Describe() const;

  ScriptValue v;
};

bool SameValue(const Val& a, const Val& b);

// One call with its expected result.
struct Case {
  const char* name;
  std::vector<Val> args;
  Val expected;
};

using StringConsole = test::TextConsole;

// Registers the game and math registrars' built-ins and catches the game's output for each test.
class Library : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls the built-in by name with the arguments (borrowed, as the machine lends them).
  static Val Call(const char* name, std::vector<Val> args);
  // Runs every case and compares its result with the expected one, kind included.
  static void Expect(const std::vector<Case>& cases);
  // The game output written since the test began (errors appear there as "ERROR!!! :: ...").
  std::string Output() const { return m_output.text; }
  void ClearOutput() { m_output.text.clear(); }
  // Runs body in a child process and gives the game output it wrote before it ended or returned: for
  // errors that end the game.
  static std::string FatalOutput(const std::function<void()>& body);

 private:
  StringConsole m_output;
  // With no error dialog, reports go to the output only.
  test::ConsolesAndOptions m_settings{&m_output, nullptr};
};

}  // namespace library
