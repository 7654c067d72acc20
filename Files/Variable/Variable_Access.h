// Variable ids, the built-in variable table and every read and write of a variable by id: on an instance,
// on the globals and through a target (all instances, an object index, an instance id); the flags of
// variables declared with globalvar and the save form of the globals.
//
// Ids: 0..count-1 the built-in variables (a fixed table of 500 entries, the entry's position being its id);
// 10000 and above variables stored in a CVariableList, in use from 100000 (the user variable name table).
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Files/Variable/Variable_Instances.h"
#include "Files/Variable/Variable_List.h"

class IValueBuffer;

// The two forms of a built-in variable. index is row * 32000 + column, or kArrayNoIndex. A getter writes
// the whole result into out (raw storage); false means the access failed.
using BuiltInGetter = bool (*)(CInstance* self, int32_t index, ScriptValue* out);
using BuiltInSetter = bool (*)(CInstance* self, int32_t index, const ScriptValue* value);

struct BuiltInVariable {
  char* name;  // tracked copy; null only when registered without a name
  BuiltInGetter getter;
  BuiltInSetter setter;
  uint8_t settable;  // 1 when a setter was given
  // The byte offset in the instance record of the float field the getter gives as it is (x, hspeed ...),
  // which the machine then reads itself; -1 for every other variable.
  int32_t floatField = -1;
};

constexpr int32_t kBuiltInVariableLimit = 500;
constexpr int32_t kVariableListIds = 10000;  // ids from here on live in variable lists
extern BuiltInVariable g_BuiltInVariables[kBuiltInVariableLimit];
extern int32_t g_BuiltInVariableCount;

extern CVariableList* g_GlobalVariables;
// One byte per user id (id - 100000): 1 when declared with globalvar.
extern uint8_t* g_GlobalDeclared;
extern int32_t g_GlobalDeclaredCount;

// Per run: clears the table, then registers the instance and the global built-in variables.
void Variable_InitBuiltIns();
// The first 84 entries of the table: the built-in instance variables (ids 0..83).
void Variable_RegisterInstanceVariables();
void Variable_AddBuiltIn(const char* name, BuiltInGetter getter, BuiltInSetter setter);
int32_t Variable_FindBuiltIn(const char* name);
const char* Variable_GetBuiltInName(int32_t id);
// Shut-down: the table, the globals and the declared flags.
void Variable_Free();

bool Variable_GetBuiltIn(CInstance* self, int32_t id, int32_t index, ScriptValue* out);
bool Variable_SetBuiltIn(CInstance* self, int32_t id, int32_t index, const ScriptValue* value);
// The read of a list variable when self has no variable list: real 0 and false.
bool Variable_ReadWithoutList(ScriptValue* out);

// Reads a variable of self into out (raw storage, the caller's afterwards).
inline bool Variable_GetValue(CInstance* self, int32_t id, int32_t index, ScriptValue* out) {
  if (id >= kVariableListIds) {
    CVariableList* list = Variable_InstanceList(self);
    return list != nullptr ? list->Get(id, index, out) : Variable_ReadWithoutList(out);
  }
  return Variable_GetBuiltIn(self, id, index, out);
}

// Writes a variable of self; false for a read-only built-in, a failing setter, or a self without a list.
inline bool Variable_SetValue(CInstance* self, int32_t id, int32_t index, const ScriptValue* value) {
  if (id >= kVariableListIds) {
    CVariableList* list = Variable_InstanceList(self);
    if (list == nullptr) return false;
    list->Set(id, index, value);
    return true;
  }
  return Variable_SetBuiltIn(self, id, index, value);
}

bool Variable_GetGlobal(int32_t id, int32_t index, ScriptValue* out);
void Variable_SetGlobal(int32_t id, int32_t index, const ScriptValue* value);

// Through a target: -3 all, 0..99999 an object index, 100000 and above an instance id. A read that finds
// no instance sets g_InstanceNotFound and gives false; a write that writes nothing is the fatal error
// "Unable to find any instance for object index '%d'".
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, ScriptValue* out);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, const ScriptValue* value);

inline bool Variable_IsDeclaredGlobal(int32_t id) {
  int32_t slot = id - 100000;  // the first user variable id
  return slot >= 0 && slot < g_GlobalDeclaredCount && g_GlobalDeclared[slot] != 0;
}
// N when the built-in variable id is argumentN over the argument slot N (its getter copies the slot as it
// is), else -1: the machine reads such a slot itself.
int32_t Variable_ArgumentSlotOf(int32_t id);
// Marks id as declared global and gives its node in the globals (a new one holds real 0); null below 100000.
VariableNode* Variable_DeclareGlobal(int32_t id);
// Before any game code runs: a new empty globals list and 10000 cleared declaration flags.
void Variable_PrepareGlobals();
void Variable_SaveGlobals(IValueBuffer* buffer);
// False, with nothing changed, when the data is damaged.
bool Variable_LoadGlobals(IValueBuffer* buffer);
// The same in two steps, so that a saved game can be read whole before anything of the running game
// changes: the save form read into a record of its own, then that record taking the globals' place.
struct SavedGlobalVariables {
  CVariableList* variables = nullptr;
  uint8_t* declared = nullptr;  // tracked block of declaredCount flags
  int32_t declaredCount = 0;
};
bool Variable_ReadGlobals(IValueBuffer* buffer, SavedGlobalVariables* saved);  // false: damaged, nothing kept
void Variable_AdoptGlobals(SavedGlobalVariables* saved);                       // saved is left empty
void Variable_FreeSavedGlobals(SavedGlobalVariables* saved);
