// Helpers of the built-in library tests.
#include "LibraryFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Math.h"
#include "Files/Run/Run_CommandLine.h"
#include "support/TestSupport.h"

namespace library {

// Builds script values for tests, calls built-ins through the function table and compares what
// comes back. A factory here starts from an undefined value and overwrites its payload.
// Library::Expect passes each case through Call, checks the result with SameValue and prints both
// sides with Describe on a mismatch. FatalOutput covers calls that end the process, so they run in
// a child.
Val Val::Int32(int32_t x) {
  Val value;
  ScriptValue_InitInt32(&value.v, x);
  return value;
}

Val Val::Int64(int64_t x) {
  Val value;
  ScriptValue_InitInt64(&value.v, x);
  return value;
}

Val Val::Pointer(void* p) {
  Val value;
  ScriptValue_InitPointer(&value.v, p);
  return value;
}

Val Val::NullText() {
  Val value;
  ScriptValue_InitText(&value.v, nullptr);
  return value;
}

// The kind word is stored as given, flag bits included, so a test can pass a real that carries an
// extra flag.
Val Val::KindWord(uint32_t kind, double payload) {
  Val value;
  value.v.real = payload;
  value.v.kind = kind;
  return value;
}

Val Val::Array(const std::vector<std::vector<double>>& rows) {
  Val value;
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < rows[row].size(); ++column) {
      ScriptValue element;
      ScriptValue_InitReal(&element, rows[row][column]);
      // Row 1, column 2 lands at index kArrayRowSize + 2. With no elements nothing is assigned and
      // the value stays undefined.
      ScriptValue_AssignIndexed(&value.v, &element, static_cast<int32_t>(row * kArrayRowSize + column));
    }
  }
  return value;
}

std::string Val::Describe() const {
  char number[64];
  // The whole kind word is switched on, so a real with a flag bit prints as a kind word.
  switch (v.kind) {
    case kValueReal:
      std::snprintf(number, sizeof number, "%.17g", v.real);
      return std::string("real ") + number;
    case kValueString: {
      std::string shown = "string '";
      for (unsigned char c : Text()) {
        if (c >= 32 && c < 127) {
          shown += static_cast<char>(c);
        } else {
          std::snprintf(number, sizeof number, "\\x%02X", c);
          shown += number;
        }
      }
      return shown + (v.text == nullptr ? "' (no text)" : "'");
    }
    default:
      std::snprintf(number, sizeof number, "kind word 0x%X", v.kind);
      return number;
  }
}

bool SameValue(const Val& a, const Val& b) {
  // Whole kind words must match, so an Int32 4 differs from a real 4.
  if (a.v.kind != b.v.kind) return false;
  switch (a.v.kind & kValueKindMask) {
    case kValueReal:
      // NaN counts as equal to NaN, which lets a table expect it.
      return a.v.real == b.v.real || (std::isnan(a.v.real) && std::isnan(b.v.real));
    case kValueString:
      return a.Text() == b.Text();
    default:
      return ScriptValue_Equal(&a.v, &b.v);
  }
}

void Library::SetUp() {
  Function_Game_Init();
  Function_Math_Init();
}

void Library::TearDown() {
  Code_Function_Free();
  Error_Free();
}

Val Library::Call(const char* name, std::vector<Val> args) {
  Val result(0);
  std::vector<ScriptValue> raw;
  for (Val& a : args) raw.push_back(a.v);  // borrowed: args keeps ownership
  test::CallBuiltIn(name, &result.v, raw);
  return result;
}

void Library::Expect(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Val result = Call(c.name, c.args);
    std::string call = std::string(c.name) + "(";
    for (size_t i = 0; i < c.args.size(); ++i) call += (i > 0 ? ", " : "") + c.args[i].Describe();
    EXPECT_TRUE(SameValue(result, c.expected))
        << call << "): got " << result.Describe() << ", expected " << c.expected.Describe();
  }
}

std::string Library::FatalOutput(const std::function<void()>& body) {
  test::TempDir dir;
  std::string log = dir / "output.txt";
  tagIConsole* console = g_OutputConsole;
  EXPECT_EXIT(
      {
        g_OutputConsole = new TConsole(kConsoleGameOutput);
        Console_SetLogFile(kConsoleGameOutput, log);
        body();
        std::fflush(stdout);
        std::_Exit(100);
      },
      [](int) { return true; }, "");
  g_OutputConsole = console;
  // The child's memory is lost with it, so the log file carries its output back; no file gives an
  // empty string.
  return test::FileExists(log) ? test::ReadFile(log) : std::string();
}

}  // namespace library
