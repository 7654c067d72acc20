// What a benchmark that runs the script engine in-process sets up first: the consoles silenced (so printing
// costs nothing), the built-in variables, the globals and the instance variable access; the loading of its
// built game; and what it frees at its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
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

// Takes a copy of the built game's bytes as the runner takes a game file and loads its chunks; true when
// they loaded.
inline bool LoadGameFile(const std::vector<uint8_t>& bytes) {
  Runner_AdoptFileCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
  return Runner_GetLoadError() == nullptr && Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize);
}

// The same, then its code checked and its scripts and objects prepared as a game's start does, and the
// objects' lists built; when any step fails, false, and the reason on standard error after `who`.
inline bool LoadGame(const std::vector<uint8_t>& bytes, const char* who) {
  bool ok = LoadGameFile(bytes) && Code_CheckAll() && Script_Prepare() && Object_Prepare();
  if (ok)
    ObjectLists_Rebuild();
  else
    std::fprintf(stderr, "%s: the game did not load: %s\n", who, Runner_GetLoadError());
  return ok;
}

// The runner's own shut-down (silent, as its figures would follow the table), after the benchmarks ran: what
// the engine keeps from run to run (the machine's stacks, the texts of the code's string table...) is freed,
// so that the leak checker reports only what a game's run would leak.
inline void EndRunner() {
  SilenceConsoles();
  ShutDown();
}

}  // namespace bench
