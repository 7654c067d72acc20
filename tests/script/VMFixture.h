// Running code units of built game files in process: a game is assembled with the test game builder,
// loaded through both walks and the code check as the runner loads it, and its units run through the
// execution entry with a small stand-in instance as self. Test built-ins record what code hands them.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "ScriptTestSupport.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace test {

using RecordingConsole = TextConsole;

// What test_record received, call by call (owned copies).
extern std::vector<std::vector<ScriptValue>> g_Recorded;
// Frees what test_record kept and forgets it.
void ClearRecorded();

// The test built-ins, registered before the second walk resolves the function references:
//   test_record(...)      records its arguments
//   test_int32(x)         x as an int32 value; test_int64(x) as an int64 value
//   test_undefined()      an undefined value; test_pointer() a pointer value
//   test_array(...)       a one-row array of its arguments
//   test_report()         records the report a non-fatal error raised here would have (g_LastReport)
//   test_nested(name)     runs the code unit named name as a nested run with the same self
//   test_error()          reports the non-fatal run-time error "oops"
//   test_long()           works until the shut-down signal stops it, looking for it as long built-ins do,
//                         then hands back -1
// and the built-in variables argument0..argument15 and argument_count over the argument slots.
extern std::string g_LastReport;

class VMTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a code unit of assembly; returns its CODE index.
  int32_t Code(const std::string& name, const std::string& assembly) { return game.AddCode(name, assembly); }
  // The consoles back to the process's own (a child process that ends with a fatal error writes there).
  void UseProcessConsoles();
  // Assembles and loads the game; false (with the reason in LoadError) when the loader refuses it.
  bool Load();
  std::string LoadError() const;
  // Runs the unit named name with self and other; the result starts as real 0.
  ScriptValue Run(const std::string& name, CInstance* runSelf = nullptr, CInstance* runOther = nullptr);
  // The real a unit returns (a failure when it is not a real).
  double RunReal(const std::string& name);
  std::string RunText(const std::string& name);

  static CInstance* As(FakeInstance* i) { return FakeInstanceTable::AsInstance(i); }
  double InstanceReal(FakeInstance* i, const std::string& variable);
  double GlobalReal(const std::string& variable);

  gamebuilder::GameBuilder game;
  FakeInstanceTable instances;
  FakeInstance* self = nullptr;
  FakeInstance* other = nullptr;
  RecordingConsole output;
  RecordingConsole diagnostics;

 private:
  ConsolesAndOptions m_settings{&output, &diagnostics};
};

// The kind and payload of a value, readable in failure messages: "real 3", "string \"ab\"", "int32 7".
std::string Describe(const ScriptValue& value);

}  // namespace test
