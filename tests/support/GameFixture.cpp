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
#include "Files/Graphics/Graphics_Device.h"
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

// Carries a test through the life of a loaded game: console output is gathered as text, a game
// image is adopted and walked twice, built-ins are run straight from the function table, and the
// engine's tables are freed at the end. The parts meet in globals (both console pointers, the run
// options, the file image, g_CurrentFunction), so one game is in play at a time. Whatever a test
// does with game data belongs between LoadGameBytes and FreeScriptEngine, since the latter
// releases the image.
void TextConsole::OutputV(const char* format, va_list args) {
  // Measuring uses up a va_list, so it works on a copy and args is still unread when the text is
  // written.
  va_list sizing;
  va_copy(sizing, args);
  int size = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  // Zero is an empty text and a negative size a formatting error; neither changes the recorded
  // text.
  if (size <= 0) return;
  std::string piece(static_cast<size_t>(size), '\0');
  // The limit counts the terminating null, which lands on the string's own terminator: "abc" has
  // size 3 and a limit of 4.
  std::vsnprintf(piece.data(), piece.size() + 1, format, args);
  text += piece;
  if (echo) std::fputs(piece.c_str(), stderr);
}

bool LoadGameBytes(const std::vector<uint8_t>& bytes, const std::function<void()>& beforeChunks) {
  Runner_AdoptFileCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
  // A failed first walk is known by its load error and ends the load before beforeChunks runs.
  if (Runner_GetLoadError() != nullptr) return false;
  if (beforeChunks) beforeChunks();
  return Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize) && Code_CheckAll();
}

// The initialisers take the old pointers and options before the body replaces them.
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

bool CallBuiltIn(const char* name, ScriptValue* result, std::vector<ScriptValue> lent, CInstance* self,
                 CInstance* other) {
  int32_t index = -1;
  bool found = Code_Function_Find(name, &index);
  EXPECT_TRUE(found) << name << " is not registered";
  // Set before the lookup is judged, so the caller holds a valid real 0 even when the name is
  // unknown.
  ScriptValue_InitReal(result, 0.0);
  if (!found) return false;
  g_CurrentFunction = &g_BuiltInFunctions[index];
  g_BuiltInFunctions[index].handler(result, self, other, static_cast<int32_t>(lent.size()), lent.data());
  g_CurrentFunction = nullptr;
  return true;
}

void CallBuiltInsWithoutArguments(int32_t first, const std::function<bool(const std::string& name)>& skip) {
  for (int32_t i = first; i < g_BuiltInFunctionCount; ++i) {
    BuiltInFunction& f = g_BuiltInFunctions[i];
    if (skip && skip(f.name)) continue;
    ScriptValue result;
    ScriptValue_InitReal(&result, 0.0);
    g_CurrentFunction = &f;
    f.handler(&result, nullptr, nullptr, 0, nullptr);
    g_CurrentFunction = nullptr;
    // The check reads the text or array the result refers to, so it has to come before the free.
    EXPECT_TRUE(ValidResult(result)) << f.name;
    ScriptValue_Free(&result);
  }
}

testing::AssertionResult ValidResult(const ScriptValue& value) {
  uint32_t kind = value.kind & kValueKindMask;
  uint32_t flags = value.kind & ~kValueKindMask;
  if (kind > kValuePointer) return testing::AssertionFailure() << "the kind " << kind << " is no value's";
  // The flags are compared whole: a list mark and a map mark together equal neither and fail, as
  // does either one on a text.
  if (flags != 0 && (kind != kValueReal || (flags != kValueFlagList && flags != kValueFlagMap)))
    return testing::AssertionFailure() << "the kind word 0x" << std::hex << value.kind << " has flags no value has";
  if (kind == kValueString && value.text != nullptr) {
    if (ScriptText_RefCount(value.text) < 1)
      return testing::AssertionFailure() << "its text has " << ScriptText_RefCount(value.text) << " references";
    // strlen stops at the first null, so a text with a null inside it fails here too.
    if (ScriptText_Length(value.text) != std::strlen(value.text))
      return testing::AssertionFailure() << "its text's length " << ScriptText_Length(value.text)
                                         << " is not that of its characters";
  }
  if (kind == kValueArray && value.arr != nullptr &&
      (value.arr->refs < 1 || value.arr->rowCount < 0 || (value.arr->rowCount > 0 && value.arr->rows == nullptr)))
    return testing::AssertionFailure() << "its array record is not alive";
  return testing::AssertionSuccess();
}

void FreeScriptEngine() {
  Script_Quit();
  Code_FreeList();
  VM_Free();
  Font_Free();  // data-file fonts point into the file image
  Runner_FreeGameFile();
  GR_Texture_FreeAll();
  // The device lives on for the next test, and with it its white texture.
  if (GR_D3D_DeviceExists()) GR_D3D_MakeWhiteTexture();
  GR_Text_Shutdown();
  Code_Function_Free();
  Code_Main_FreeArguments();
  Variable_Free();
  Error_Free();
}

}  // namespace test
