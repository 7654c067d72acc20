// Scripts: the named, callable code units of the game (SCPT chunk), their preparation into compiled code,
// and the call of a script from outside the virtual machine with its 16 argument slots. The callable
// index of script i is 100000 + i.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

class CCode;
struct CInstance;

class CScript {
 public:
  CScript(const char* name, int32_t codeIndex, const char* sourceText);
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // The source text in a source game; a new empty text otherwise. The caller frees it.
  char* GetText() const;

  CCode* code = nullptr;       // owned; null until prepared
  char* text = nullptr;        // owned copy of the source (a source game)
  int32_t codeIndex = -1;      // the CODE entry (a bytecode game)
  const char* name = nullptr;  // in the game file image
};

extern int32_t g_ScriptCount;
extern CScript** g_Scripts;   // null entries where the chunk has no script
extern char** g_ScriptNames;  // owned copies, null where there is no script

void Script_Clear();
bool Script_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
// Makes every script's code (bytecode, or compiled from its source); false after the fatal report of the
// first script that does not compile.
bool Script_Prepare();
void Script_Quit();

inline CScript* Script_Get(int32_t index) { return index >= 0 && index < g_ScriptCount ? g_Scripts[index] : nullptr; }
inline bool Script_Exists(int32_t index) { return Script_Get(index) != nullptr; }
// The name of an existing script, else "<undefined>".
const char* Script_GetName(int32_t index);
// The first existing script whose name is exactly name, or -1.
int32_t Script_Find(const char* name);
// Runs script index with count arguments (at most 16, copied into the argument slots, which are restored
// afterwards) into result (raw storage). False, touching nothing, when there is no such script; false with
// the result "ERROR" and g_ErrorText "In script ..." when it fails.
bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t count, ScriptValue* result,
                    const ScriptValue* arguments);
// What Script_Execute does with the code it found (null code runs nothing and succeeds): on failure
// g_ErrorText becomes failureFormat with name and the previous error text (at most 1023 characters).
bool Script_RunCode(CCode* code, CInstance* self, CInstance* other, int32_t count, ScriptValue* result,
                    const ScriptValue* arguments, const char* failureFormat, const char* name);
