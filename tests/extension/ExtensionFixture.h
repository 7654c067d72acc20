// The extension tests' world: a game folder holding a copy of the test library (built from
// library/TestLibrary.c), a save folder, a working folder the process stands in and a folder outside them
// all; both consoles caught; the library's call log read back.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "support/GameFixture.h"
#include "support/Sandbox.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace extension {

// The test library as built.
std::string LibraryFile();

// An extension function (argument kinds 1 text, 2 real; return type 1 text, 2 real), and a package of one
// file of such functions (file kind 1 a native library).
gamebuilder::ExtensionFunction Function(const std::string& name, int32_t id, const std::string& external,
                                        std::vector<int32_t> argKinds = {}, int32_t returnType = 2);
gamebuilder::ExtensionPackage Package(const std::string& name, const std::string& fileName,
                                      std::vector<gamebuilder::ExtensionFunction> functions,
                                      const std::string& init = "", const std::string& final = "", int32_t kind = 1);

// A script value that frees itself.
class Value {
 public:
  Value(double x) { ScriptValue_InitReal(&v, x); }
  Value(int x) { ScriptValue_InitReal(&v, x); }
  Value(const char* text) { ScriptValue_InitString(&v, text); }
  Value(const Value& other) { ScriptValue_CopyFresh(&v, &other.v); }
  Value& operator=(const Value&) = delete;
  ~Value() { ScriptValue_Free(&v); }
  static Value Undefined();

  bool IsReal() const { return v.kind == kValueReal; }
  bool IsString() const { return v.kind == kValueString; }
  double Real() const { return v.real; }
  std::string Text() const { return v.text != nullptr ? v.text : ""; }
  std::string Describe() const;

  ScriptValue v;
};

class ExtensionTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls a registered built-in by name, as compiled code does (the arguments are lent).
  static Value Call(const char* name, std::vector<Value> args);
  // The names the library logged since the last call, one per line.
  std::string TakeLog();
  // A copy of the test library at path.
  static void PlaceLibrary(const std::string& path);

  std::string root, game, save, work, outside, log;
  test::TextConsole output;       // the game's output
  test::TextConsole diagnostics;  // the runner's diagnostics

 private:
  test::ConsolesAndOptions m_settings{&output, &diagnostics};
  std::unique_ptr<test::SandboxWorld> m_world;
};

}  // namespace extension
