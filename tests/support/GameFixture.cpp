// The shared pieces of the in-process game fixtures.
#include "support/GameFixture.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

namespace test {

void TextConsole::OutputV(const char* format, va_list args) {
  va_list sizing;
  va_copy(sizing, args);
  int size = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (size <= 0) return;
  std::string piece(static_cast<size_t>(size), '\0');
  std::vsnprintf(piece.data(), piece.size() + 1, format, args);
  text += piece;
  if (echo) std::fputs(piece.c_str(), stderr);
}

bool LoadGameBytes(const std::vector<uint8_t>& bytes, const std::function<void()>& beforeChunks) {
  Runner_AdoptFileCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
  if (Runner_GetLoadError() != nullptr) return false;
  if (beforeChunks) beforeChunks();
  return Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize) && Code_CheckAll();
}

void UseGameFolders(const std::string& game, const std::string& save) {
  g_RunOptions = RunOptions{};
  g_RunOptions.errorDialogs = false;
  g_RunOptions.gamePath = game + "/data.win";
  Run_ForgetGameDirectory();
  Run_ReplaceSaveDirectory(save);
  g_WorkingDirectory = StringDuplicate((game + "/").c_str());
}

void ForgetGameFolders() {
  MemoryManager_Free(g_WorkingDirectory);
  g_WorkingDirectory = nullptr;
  Run_ForgetSaveDirectory();
  g_RunOptions = RunOptions{};
  Run_ForgetGameDirectory();
}

ConsolesAndOptions::ConsolesAndOptions(tagIConsole* output, tagIConsole* diagnostics)
    : m_output(g_OutputConsole), m_console(g_Console), m_options(g_RunOptions) {
  if (output != nullptr) g_OutputConsole = output;
  if (diagnostics != nullptr) g_Console = diagnostics;
  g_RunOptions = RunOptions{};
  g_RunOptions.errorDialogs = false;
}

ConsolesAndOptions::~ConsolesAndOptions() {
  g_RunOptions = m_options;
  UseSavedConsoles();
}

void ConsolesAndOptions::UseSavedConsoles() const {
  g_OutputConsole = m_output;
  g_Console = m_console;
}

bool CallBuiltIn(const char* name, ScriptValue* result, std::vector<ScriptValue> lent) {
  int32_t index = -1;
  bool found = Code_Function_Find(name, &index);
  EXPECT_TRUE(found) << name << " is not registered";
  ScriptValue_InitReal(result, 0.0);
  if (!found) return false;
  g_CurrentFunction = &g_BuiltInFunctions[index];
  g_BuiltInFunctions[index].handler(result, nullptr, nullptr, static_cast<int32_t>(lent.size()), lent.data());
  g_CurrentFunction = nullptr;
  return true;
}

void FreeScriptEngine() {
  Script_Quit();
  Code_FreeList();
  VM_Free();
  Font_Free();  // data-file fonts point into the file image
  Runner_FreeGameFile();
  GR_Texture_FreeAll();
  GR_Text_Shutdown();
  Code_Function_Free();
  Code_Main_FreeArguments();
  Variable_Free();
  Error_Free();
}

}  // namespace test
