// The built-in function table: registration by name (the registration order gives each built-in its
// callable index), handler replacement, resolution of a callable name, argument counts, and the argument
// readers built-in handlers take their arguments with.
//
// Callable indexes: 0..99999 built-ins, 100000 + script index, 500000 + extension function id, -1 none.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Convert.h"

struct CInstance;

// The handler receives a result already set to real 0 and argc borrowed arguments; it must not keep
// pointers into them.
using BuiltInHandler = void (*)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                ScriptValue* args);

constexpr int32_t kBuiltInNameSize = 64;  // names are at most 63 bytes
constexpr int32_t kCallableScriptBase = 100000;
constexpr int32_t kCallableExtensionBase = 500000;

struct BuiltInFunction {
  char name[kBuiltInNameSize];
  BuiltInHandler handler;
  int32_t argumentCount;  // -1: any number (0 to 16)
  int32_t callCount;      // starts at -1; the tree interpreter counts its calls here
};

extern BuiltInFunction* g_BuiltInFunctions;
extern int32_t g_BuiltInFunctionCount;
extern int32_t g_BuiltInFunctionCapacity;
// The built-in being called; the argument readers name it in their messages. Set by the callers.
extern BuiltInFunction* g_CurrentFunction;

// Appends a record (a name registered before gets a second record, which lookups never reach) and returns
// the new record count. A name of 64 bytes or more is refused: nothing is added.
int32_t Code_Function_Add(const char* name, BuiltInHandler handler, int32_t argumentCount);
// Gives the first record of that exact name a new handler; nothing for an unknown name.
void Code_Function_Replace(const char* name, BuiltInHandler handler);
// Scripts first, then extension functions, then built-ins (the first record of a name).
bool Code_Function_Find(const char* name, int32_t* index);
// The argument count of a callable index: -1 for scripts and "any"; -100 for an index that names nothing.
int32_t Code_Function_GetArgCount(int32_t index);
void Code_Function_Free();

// Argument readers: args[argIndex] (argIndex from 0; the messages count from 1). A wrong kind is reported
// through VM_Error ("%s argument %d incorrect type expecting a Number" and its kin) and gives the fallback
// 0, 0.0, null or -1.
int32_t Code_Function_GetIntSlow(const ScriptValue* args, int32_t argIndex);
double Code_Function_GetRealSlow(const ScriptValue* args, int32_t argIndex);
const char* Code_Function_GetStringSlow(const ScriptValue* args, int32_t argIndex);
intptr_t Code_Function_GetPointerOrNumber(const ScriptValue* args, int32_t argIndex);

// A real truncated toward zero to 32 bits; int64 gives its low 32 bits; int32 as it is.
inline int32_t Code_Function_GetInt(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  return v.kind == kValueReal ? Real_TruncInt32(v.real) : Code_Function_GetIntSlow(args, argIndex);
}
inline double Code_Function_GetReal(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  return v.kind == kValueReal ? v.real : Code_Function_GetRealSlow(args, argIndex);
}
// The value's own text, borrowed: valid while the argument lives.
inline const char* Code_Function_GetString(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  return v.kind == kValueString ? v.text : Code_Function_GetStringSlow(args, argIndex);
}
