// What a benchmark that loads a game in-process sets up first: the consoles silenced (so printing costs
// nothing), the built-in variables, the globals and the instance variable access.
#pragma once

#include "Files/Base/VCL.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Variable/Variable_Access.h"

namespace bench {

class SilentConsole : public tagIConsole {
 public:
  void OutputV(const char*, va_list) override {}
};

inline void QuietRunner() {
  static SilentConsole silent;
  g_Console = &silent;
  g_OutputConsole = &silent;
  Variable_InitBuiltIns();
  Variable_PrepareGlobals();
  Instance_InstallAccess();
}

}  // namespace bench
