// What a benchmark that runs the script engine in-process sets up first: the consoles silenced (so printing
// costs nothing), the built-in variables, the globals and the instance variable access; and what it frees at
// its end.
#pragma once

#include "Files/Base/VCL.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Access.h"

namespace bench {

class SilentConsole : public tagIConsole {
 public:
  void OutputV(const char*, va_list) override {}
};

inline void SilenceConsoles() {
  static SilentConsole silent;
  g_Console = &silent;
  g_OutputConsole = &silent;
}

inline void QuietRunner() {
  SilenceConsoles();
  Variable_InitBuiltIns();
  Variable_PrepareGlobals();
  Instance_InstallAccess();
}

// The runner's own shut-down (silent, as its figures would follow the table), after the benchmarks ran: what
// the engine keeps from run to run (the machine's stacks, the texts of the code's string table...) is freed,
// so that the leak checker reports only what a game's run would leak.
inline void EndRunner() {
  SilenceConsoles();
  ShutDown();
}

}  // namespace bench
