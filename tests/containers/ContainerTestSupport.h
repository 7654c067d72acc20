// Helpers of the container tests: value makers, a fixture that registers the ds_* built-ins on empty tables
// and keeps what the game output console receives, and calls of a built-in by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"

namespace test {

// Values owned by the test; an Arg frees its value when it goes.
struct Arg {
  ScriptValue v;
  Arg(double x) { ScriptValue_InitReal(&v, x); }         // NOLINT: a real reads naturally
  Arg(int x) : Arg(static_cast<double>(x)) {}            // NOLINT
  Arg(const char* s) { ScriptValue_InitString(&v, s); }  // NOLINT
  explicit Arg(const ScriptValue& value) { ScriptValue_CopyFresh(&v, &value); }
  Arg(const Arg& o) { ScriptValue_CopyFresh(&v, &o.v); }
  Arg& operator=(const Arg&) = delete;
  ~Arg() { ScriptValue_Free(&v); }
  static Arg Undefined() {
    Arg a(0.0);
    ScriptValue_InitUndefined(&a.v);
    return a;
  }
  static Arg NullText() {
    Arg a(0.0);
    ScriptValue_InitText(&a.v, nullptr);
    return a;
  }
};

// The value an Arg holds, for the container calls (valid while the Arg lives, a temporary included).
inline const ScriptValue* V(const Arg& a) { return &a.v; }

inline std::string TextOf(const ScriptValue& v) {
  if ((v.kind & kValueKindMask) != kValueString) return "<not a text>";
  return v.text != nullptr ? v.text : "";
}

class OutputCapture final : public tagIConsole {
 public:
  void OutputV(const char* format, va_list args) override {
    char buffer[8192];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    text += buffer;
  }
  std::string text;
};

// A console that appends to a file and flushes every line (for what a child process says before it ends).
class FileConsole final : public tagIConsole {
 public:
  explicit FileConsole(const std::string& path) : m_file(std::fopen(path.c_str(), "a")) {}
  ~FileConsole() override {
    if (m_file != nullptr) std::fclose(m_file);
  }
  void OutputV(const char* format, va_list args) override {
    if (m_file == nullptr) return;
    std::vfprintf(m_file, format, args);
    std::fflush(m_file);
  }

 private:
  std::FILE* m_file;
};

class ContainerTest : public testing::Test {
 protected:
  void SetUp() override {
    Ds_FreeAll();
    g_DsPrecision = 1e-08;
    Function_Data_Structures_Init();
  }
  void TearDown() override {
    Ds_FreeAll();
    Code_Function_Free();
    g_DsPrecision = 1e-08;
  }

  // Calls a registered built-in; the result belongs to the returned Arg.
  Arg Call(const char* name, std::initializer_list<Arg> args) {
    std::vector<ScriptValue> values;
    for (const Arg& a : args) values.push_back(a.v);  // borrowed bit copies, as the machine passes them
    Arg result(0.0);
    test::CallBuiltIn(name, &result.v, values);
    return result;
  }
  double Real(const char* name, std::initializer_list<Arg> args) {
    Arg r = Call(name, args);
    EXPECT_EQ(r.v.kind & kValueKindMask, kValueReal) << name;
    return r.v.real;
  }
  std::string Text(const char* name, std::initializer_list<Arg> args) { return TextOf(Call(name, args).v); }
  // How many times the missing-structure error was reported since the last call.
  int Missing() {
    int n = 0;
    for (size_t at = output.text.find("Data structure with index does not exist."); at != std::string::npos;
         at = output.text.find("Data structure with index does not exist.", at + 1))
      ++n;
    output.text.clear();
    return n;
  }

  OutputCapture output;

 private:
  ConsolesAndOptions m_settings{&output, nullptr};
};

}  // namespace test
