// What the fuzz targets share: consoles that keep nothing, the seeding of an empty corpus folder, and the
// start and end of a built game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"

namespace fuzz {

class SilentConsole final : public tagIConsole {
 public:
  void OutputV(const char*, va_list) override {}
};

// Both consoles write nothing: inputs make many lines.
inline void Silence() {
  static SilentConsole silent;
  g_Console = &silent;
  g_OutputConsole = &silent;
}

// Writes the seeds ("seed0", "seed1" ...) into the first folder named on the command line, when it is
// empty.
inline void SeedEmptyCorpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') continue;
    std::error_code error;
    if (!std::filesystem::is_directory(arg, error) || !std::filesystem::is_empty(arg, error)) return;
    int n = 0;
    for (const std::vector<uint8_t>& seed : seeds) {
      std::ofstream out(std::string(arg) + "/seed" + std::to_string(n++), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    return;
  }
}

// Loads the game's bytes, prepares it and plays its first frame, with no frame waits; false when it does not
// load or prepare.
inline bool StartPlaying(std::vector<uint8_t> bytes) {
  Run_ResetGlobals();
  Code_Constant_Init();
  Variable_InitBuiltIns();
  Instance_InstallAccess();
  Runner_AdoptFileCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
  if (Runner_GetLoadError() != nullptr || !Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize)) return false;
  Variable_PrepareGlobals();
  if (!Script_Prepare() || !Object_Prepare() || !Room_Prepare()) return false;
  g_FrameWaitEnabled = 0;
  g_Running = 1;
  StartGame();
  Run_EnterMainLoop();
  Run_Frame();
  return true;
}

// The game ends and everything it holds is freed, so that the leak check sees only real leaks.
inline void EndPlaying() {
  EndGame();
  Room_FreeAll();
  Instance_FreeAll();
  Run_FreeCarriedInstances();
  Object_FreeAll();
  Script_Quit();
  Code_FreeList();
  VM_Free();
  Runner_FreeGameFile();
  Code_Constant_Free();
  Code_Function_Free();
  Code_Main_FreeArguments();
  Variable_Free();
  Error_Free();
  Buffer_FreeAll();
  Run_FreeGlobals();
}

}  // namespace fuzz
