// The event built-ins and the by-name variable built-ins.
#include "Files/Function/Function_Event.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Argument.h"
#include "Files/Object/Object_Main.h"
#include "Files/Variable/Variable_Access.h"

void F_EventPerform(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  PerformEventForInstance(self, other, Argument_Round(argc, args, 0), Argument_Round(argc, args, 1));
}

void F_EventUser(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  PerformEventForInstance(self, other, kEventOtherType, Argument_Round(argc, args, 0) + kEventUserFirst);
}

void F_EventPerformObject(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  PerformEventForObject(self, other, Argument_Round(argc, args, 0), Argument_Round(argc, args, 1),
                        Argument_Round(argc, args, 2));
}

// The parent's version of the running event. PerformEvent sets event_object to the object where that
// handler is found, so event_inherited inside it climbs one level further.
void F_EventInherited(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue*) {
  CObject* object = Object_Get(g_EventObject);
  if (object == nullptr || !Object_Exists(object->parentIndex)) return;
  PerformEventForObject(self, other, object->parentIndex, g_EventType, g_EventNumber);
}

namespace {

constexpr int32_t kIndexLimit = 31999;

// The array index of the arguments from first on: none, i, or (row, column). False after the report of an
// index above 31999.
bool ArrayIndex(int32_t dimensions, int32_t argc, const ScriptValue* args, int32_t first, int32_t* index) {
  if (dimensions == 0) {
    *index = kArrayNoIndex;
    return true;
  }
  int32_t row = 0, column = Argument_Round(argc, args, first);
  if (dimensions == 2) {
    row = column;
    column = Argument_Round(argc, args, first + 1);
  }
  if (row > kIndexLimit || column > kIndexLimit) {
    Error_Runtime("Array index >= 32000", false);
    return false;
  }
  *index = row * kArrayRowSize + column;
  return true;
}

// The name's variable id, the name being added to the table when new; -1 when the argument is no string.
int32_t NameId(int32_t argc, const ScriptValue* args) {
  const char* name = Argument_Text(argc, args, 0);
  return name != nullptr ? Code_Variable_FindOrAdd(name) : -1;
}

// get (dimensions 0, 1, 2) and exists (dimensions -1) on the globals or on the calling instance.
template <bool Global, int32_t Dimensions>
void ReadByName(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t id = NameId(argc, args);
  int32_t index = kArrayNoIndex;
  if (id < 0 || !ArrayIndex(Dimensions < 0 ? 0 : Dimensions, argc, args, 1, &index)) return;
  ScriptValue value;
  bool ok = Global ? Variable_GetGlobal(id, index, &value) : Variable_GetValue(self, id, index, &value);
  if (Dimensions < 0) {
    ScriptValue_Free(&value);
    ScriptValue_InitReal(result, ok ? 1 : 0);
    return;
  }
  ScriptValue_Free(result);
  ScriptValue_Move(result, &value);
}

template <bool Global, int32_t Dimensions>
void WriteByName(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t id = NameId(argc, args);
  int32_t index = kArrayNoIndex;
  if (id < 0 || !ArrayIndex(Dimensions, argc, args, 1, &index) || argc < Dimensions + 2) return;
  const ScriptValue* value = &args[Dimensions + 1];
  if (Global)
    Variable_SetGlobal(id, index, value);
  else
    Variable_SetValue(self, id, index, value);  // a read-only built-in stays as it is, without a message
}

}  // namespace

void Function_Event_Init() {
  Code_Function_Add("event_inherited", F_EventInherited, 0);
  Code_Function_Add("event_perform", F_EventPerform, 2);
  Code_Function_Add("event_user", F_EventUser, 1);
  Code_Function_Add("event_perform_object", F_EventPerformObject, 3);
}

void Function_Variable_Init() {
  Code_Function_Add("variable_global_exists", ReadByName<true, -1>, 1);
  Code_Function_Add("variable_global_get", ReadByName<true, 0>, 1);
  Code_Function_Add("variable_global_array_get", ReadByName<true, 1>, 2);
  Code_Function_Add("variable_global_array2_get", ReadByName<true, 2>, 3);
  Code_Function_Add("variable_global_set", WriteByName<true, 0>, 2);
  Code_Function_Add("variable_global_array_set", WriteByName<true, 1>, 3);
  Code_Function_Add("variable_global_array2_set", WriteByName<true, 2>, 4);
  Code_Function_Add("variable_local_exists", ReadByName<false, -1>, 1);
  Code_Function_Add("variable_local_get", ReadByName<false, 0>, 1);
  Code_Function_Add("variable_local_array_get", ReadByName<false, 1>, 2);
  Code_Function_Add("variable_local_array2_get", ReadByName<false, 2>, 3);
  Code_Function_Add("variable_local_set", WriteByName<false, 0>, 2);
  Code_Function_Add("variable_local_array_set", WriteByName<false, 1>, 3);
  Code_Function_Add("variable_local_array2_set", WriteByName<false, 2>, 4);
}
