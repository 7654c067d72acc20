// The script table: loading the SCPT chunk, preparing each script's code, calling a script by index.
#include "Files/Script/Script_Main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Base_Resources.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

// Holds the scripts in two parallel arrays, objects and names, that share one index and one count.
// Loading fills them from the chunk, preparing then gives each script its code, and a call finds
// the script by index and runs that code with its arguments in the global slots. Preparing has to
// follow loading, because a script without code counts as a successful call that does nothing.
int32_t g_ScriptCount = 0;
CScript** g_Scripts = nullptr;
char** g_ScriptNames = nullptr;

namespace {

constexpr size_t kCodeNameLimit = 255;
constexpr size_t kErrorTextLimit = 1023;

void InstallLookup() { g_CodeLookups.assetFind[kAssetScript] = Script_Find; }

// The name of an existing script; null for none.
const char* NameOf(int32_t index) { return Script_Exists(index) ? g_ScriptNames[index] : nullptr; }

}  // namespace

// The source text is copied, but the name stays the caller's pointer, so the game file image must
// outlive the script.
CScript::CScript(const char* scriptName, int32_t index, const char* sourceText)
    : text(sourceText != nullptr ? StringDuplicate(sourceText) : nullptr), codeIndex(index), name(scriptName) {}

CScript::~CScript() {
  delete code;
  MemoryManager_Free(text);
}

char* CScript::GetText() const { return StringDuplicate(text != nullptr ? text : ""); }

void Script_Clear() {
  for (int32_t i = 0; i < g_ScriptCount; ++i) {
    delete g_Scripts[i];
    MemoryManager_Free(g_ScriptNames[i]);
  }
  MemoryManager_Free(g_Scripts);
  MemoryManager_Free(g_ScriptNames);
  g_Scripts = nullptr;
  g_ScriptNames = nullptr;
  g_ScriptCount = 0;
  InstallLookup();
}

bool Script_LoadChunk(uint8_t* chunk, uint32_t, uint8_t*) {
  // The chunk's table, entries and texts were checked before the walk handed it here.
  Script_Clear();
  GameFileReader reader;
  uint32_t count = GameFile_Get32(chunk);
  if (count == 0) return true;
  g_Scripts = static_cast<CScript**>(MEM_ALLOC(count * static_cast<uint32_t>(sizeof(CScript*)), true));
  g_ScriptNames = static_cast<char**>(MEM_ALLOC(count * static_cast<uint32_t>(sizeof(char*)), true));
  g_ScriptCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Word 0 of the chunk is the count, so the offset of script 2 lies at chunk + 12. Offsets
    // count from the start of the image, not of the chunk.
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    // A gap writes to neither array, so both have to start out zeroed for it to read as null.
    if (entry == 0) continue;
    const uint8_t* record = reader.image() + entry;
    const char* name = reader.StringOrEmpty(GameFile_Get32(record));
    if (name == nullptr) name = "";
    // The second word depends on the kind of game: a code index in bytecode mode, otherwise the
    // offset of the source text.
    uint32_t second = GameFile_Get32(record + 4);
    if (g_BytecodeMode) {
      g_Scripts[i] = new CScript(name, static_cast<int32_t>(second), nullptr);
    } else {
      const char* source = reader.StringOrEmpty(second);
      g_Scripts[i] = new CScript(name, -1, source != nullptr ? source : "");
    }
    g_ScriptNames[i] = StringDuplicate(name);
  }
  return true;
}

bool Script_Prepare() {
  for (int32_t i = 0; i < g_ScriptCount; ++i) {
    CScript* script = g_Scripts[i];
    if (script == nullptr) continue;
    delete script->code;
    script->code = nullptr;
    if (g_BytecodeMode) {
      script->code = CCode::CCodeFromIndex(script->codeIndex, false);
      continue;
    }
    script->code = new CCode(script->text, false);
    std::string codeName = std::string("Script.") + script->name;
    // The prefix takes 7 characters, so at most 248 of the script's name are left.
    if (codeName.size() > kCodeNameLimit) codeName.resize(kCodeNameLimit);
    if (!script->code->Compile(codeName.c_str())) {
      if (Run_TerminationRequested()) return false;  // the compile gave up: nothing to report
      std::string message = std::string("COMPILATION ERROR in Script: ") + script->name + "\n" +
                            (g_ErrorText != nullptr ? g_ErrorText : "");
      Error_Show(message.c_str(), true);
      return false;
    }
  }
  return true;
}

void Script_Quit() {
  Script_Clear();
  // Has to come after Script_Clear, which installs the lookup again.
  g_CodeLookups.assetFind[kAssetScript] = nullptr;
}

const char* Script_GetName(int32_t index) { return Resource_NameOr(NameOf(index)); }

int32_t Script_Find(const char* name) { return Resource_FindByName(name, g_ScriptCount, NameOf); }

bool Script_RunCode(CCode* code, CInstance* self, CInstance* other, int32_t count, ScriptValue* result,
                    const ScriptValue* arguments, const char* failureFormat, const char* name) {
  // A count of 20 runs with the first 16 arguments, one of -3 with none.
  if (count < 0) count = 0;
  if (count > kArgumentSlots) count = kArgumentSlots;

  // The caller's slots move aside and come back afterwards, whatever the code left in them.
  ScriptValue saved[kArgumentSlots];
  // The values move as raw bytes, so ownership goes with them and no slot is released here. Each
  // call has its own saved block, which lets calls nest.
  std::memcpy(static_cast<void*>(saved), g_Arguments, sizeof saved);
  int32_t savedCount = g_ArgumentCounts.count, savedUsed = g_ArgumentCounts.used;
  for (int32_t i = 0; i < kArgumentSlots; ++i) {
    // With a count of 2, slots 2 to 15 become real 0, so nothing of the caller's arguments shows
    // through.
    if (i < count)
      ScriptValue_CopyFresh(&g_Arguments[i], &arguments[i]);
    else
      ScriptValue_InitReal(&g_Arguments[i], 0);
  }
  g_ArgumentCounts.count = count;
  g_ArgumentCounts.used = count;

  bool ok = true;
  if (code != nullptr) {
    ok = Code_ExecuteOrErrorString(self, other, code, result);
    if (!ok) {
      char text[kErrorTextLimit + 1];
      // The old error text is one of the inputs, so the new one is built in a local buffer before
      // the old is freed. The format has to take two strings, the name first.
      std::snprintf(text, sizeof text, failureFormat, name, g_ErrorText != nullptr ? g_ErrorText : "");
      MemoryManager_Free(g_ErrorText);
      g_ErrorText = StringDuplicate(text);
    }
  }

  // All 16 slots are released, not just count of them, and before the copy back, which overwrites
  // without releasing.
  for (int32_t i = 0; i < kArgumentSlots; ++i) ScriptValue_Free(&g_Arguments[i]);
  std::memcpy(static_cast<void*>(g_Arguments), saved, sizeof saved);
  g_ArgumentCounts.count = savedCount;
  g_ArgumentCounts.used = savedUsed;
  return ok;
}

bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t count, ScriptValue* result,
                    const ScriptValue* arguments) {
  CScript* script = Script_Get(index);
  if (script == nullptr) return false;
  return Script_RunCode(script->code, self, other, count, result, arguments, "In script %s:\n%s",
                        Script_GetName(index));
}
