// Functions of native libraries that a game names: a definition gets an index in one process-wide table
// and is then called by index with script values; a library is freed by its path. Libraries are loaded
// from the game's folder, or by the system's own search for a bare name the folder lacks; never from the
// save area. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/Code_Value.h"

constexpr int32_t kDllArgumentLimit = 16;
// Functions of more arguments than this take reals only.
constexpr int32_t kDllMixedArgumentLimit = 4;
constexpr int32_t kDllKindReal = 0;
constexpr int32_t kDllKindText = 1;

// Defines name of the library at path with argc arguments of the kinds given (0 real, any other value
// text) and a result of resultKind (1 text, any other value real); callType is accepted and not used.
// Returns the definition's index, or -1 when the arguments are refused, the path would leave the game's
// folder, the library does not load or has no such export. A name containing "RegisterCallbacks" is called
// once here with the four engine functions of extension_api.h.
int32_t DLL_Define(const char* path, const char* name, int32_t callType, int32_t argc, const int32_t* argKinds,
                   int32_t resultKind);
// Calls definition index with argc arguments into result (which holds a value; it becomes real 0 first).
// Nothing is called when the index or the count does not match a definition, its library was freed, calls
// are disabled ("-ext"), or an argument's kind is not the one defined (a diagnostics line names it).
void DLL_Call(int32_t index, int32_t argc, const ScriptValue* args, ScriptValue* result);
// Frees the library of the definitions made with that path (resolved as DLL_Define resolves it); they can
// be called again only after a new definition loads it again.
void DLL_Free(const char* path);
// Called as the main thread enters a library's code (a call, the callbacks' registration) and as it leaves
// it, also for the while an engine function the library called runs: installed by the run, whose shut-down
// may end the process from another thread while the main thread is held in a library's code, which no signal
// cuts, and then keeps it there (leave does not return). Null hooks do nothing.
void DLL_SetCodeHooks(void (*enter)(), void (*leave)());

// The library file a game's name stands for: the name mapped into the game's folder; a ".dll" name is
// looked for as given, then as "<base>.so" and "lib<base>.so" beside it. A bare name that the game's folder
// does not hold stays as it is, for the system's own library search. Empty when the name would leave the
// game's folder.
std::string DLL_ResolvePath(const char* name);
// "-ext": definitions are still made, but no library code runs (no call, no callback registration).
void DLL_SetCallsDisabled(bool disabled);
bool DLL_CallsDisabled();

// The platform half: load a library (the current folder is put back afterwards), find an export, free it.
void* DLLM_Load(const char* path);
void* DLLM_Find(void* module, const char* name);
void DLLM_Free(void* module);
