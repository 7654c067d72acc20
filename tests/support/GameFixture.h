// What the in-process game fixtures share: a console that keeps what it is given (and a swap of both
// consoles for two of them), the consoles and run options saved and put back around a test, a built game
// loaded through both walks as the runner loads a file, built-ins called as compiled code calls them, and
// the script engine's tables freed after a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "Files/Run/Run_CommandLine.h"

struct CInstance;

namespace test {

class TextConsole final : public tagIConsole {
 public:
  void OutputV(const char* format, va_list args) override;
  std::string text;
  bool echo = false;  // also to standard error (what a death test reads)
};

// Swaps both consoles for recorders while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() : m_console(g_Console), m_output(g_OutputConsole) {
    g_Console = &diagnostics;
    g_OutputConsole = &output;
  }
  ~ConsoleCapture() {
    g_Console = m_console;
    g_OutputConsole = m_output;
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  TextConsole diagnostics;
  TextConsole output;

 private:
  tagIConsole* m_console;
  tagIConsole* m_output;
};

// Saves both consoles and the run options while it lives: the consoles take the recorders given (a null one
// leaves that console as it was) and the options start from their defaults with no error dialog; both are
// put back as they were when it goes. A fixture holds it as a member declared after its recorders.
class ConsolesAndOptions {
 public:
  ConsolesAndOptions(tagIConsole* output, tagIConsole* diagnostics);
  ~ConsolesAndOptions();
  ConsolesAndOptions(const ConsolesAndOptions&) = delete;
  ConsolesAndOptions& operator=(const ConsolesAndOptions&) = delete;
  // The consoles back to those it found while it still lives (a child process that ends with a fatal error
  // writes there).
  void UseSavedConsoles() const;

 private:
  tagIConsole* m_output;
  tagIConsole* m_console;
  RunOptions m_options;
};

// The first walk, then `beforeChunks` (where a test adds built-ins of its own),
// the second walk and the code check. False when any of them fails;
// Runner_GetLoadError or the diagnostics console says why.
bool LoadGameBytes(const std::vector<uint8_t>& bytes, const std::function<void()>& beforeChunks = {});

// Calls the registered built-in of that name as compiled code does, for self and other (either may be null):
// the arguments are lent (the caller keeps them), result (raw storage) receives the result. False, after a
// test failure, when no built-in has the name.
bool CallBuiltIn(const char* name, ScriptValue* result, std::vector<ScriptValue> lent, CInstance* self = nullptr,
                 CInstance* other = nullptr);

// Calls each registered built-in from index first on as compiled code calls it with no arguments (no self or
// other), except those skip names, and checks that each leaves a valid value as its result (ValidResult);
// the results are freed.
void CallBuiltInsWithoutArguments(int32_t first = 0, const std::function<bool(const std::string& name)>& skip = {});

// A value a built-in may leave as its result: one of the kinds a value can hold (a vector or matrix kind has
// no payload anything gives it), a container mark only on a real and never both, a text that is null or
// alive (referenced, its length that of its characters), an array with no record or a live one.
testing::AssertionResult ValidResult(const ScriptValue& value);

// Frees what loading and running scripts made: scripts, the code list, the
// machine, the file image, the texture slots, the built-in function table, the
// argument slots, the variables and the error state.
void FreeScriptEngine();

}  // namespace test
