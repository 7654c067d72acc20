// The event built-ins and the by-name variable built-ins.
#include "Files/Function/Function_Event.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Args.h"
#include "Files/Object/Object_Main.h"
#include "Files/Variable/Variable_Access.h"

// The parent's version of the running event. PerformEvent sets event_object to the object where that
// handler is found, so event_inherited inside it climbs one level further.
void F_EventInherited(ScriptValue*, CInstance* self, CInstance* other, const BuiltInArgs&) {
  CObject* object = Object_Get(g_EventObject);
  if (object == nullptr || !Object_Exists(object->parentIndex)) return;
  PerformEventForObject(self, other, object->parentIndex, g_EventType, g_EventNumber);
}

namespace {

using Result = ScriptValue*;
using Self = CInstance*;
using Args = const BuiltInArgs&;

void F_EventPerform(Result, Self self, Self other, Args a) {
  PerformEventForInstance(self, other, a.Round(0), a.Round(1));
}

void F_EventUser(Result, Self self, Self other, Args a) {
  PerformEventForInstance(self, other, kEventOtherType, a.Round(0) + kEventUserFirst);
}

void F_EventPerformObject(Result, Self self, Self other, Args a) {
  PerformEventForObject(self, other, a.Round(0), a.Round(1), a.Round(2));
}

constexpr int32_t kIndexLimit = 31999;

// The array index of the arguments from first on: none, i, or (row, column). False after the report of an
// index above 31999.
bool ArrayIndex(int32_t dimensions, Args a, int32_t first, int32_t* index) {
  if (dimensions == 0) {
    *index = kArrayNoIndex;
    return true;
  }
  int32_t row = 0, column = a.Round(first);
  if (dimensions == 2) {
    row = column;
    column = a.Round(first + 1);
  }
  if (row > kIndexLimit || column > kIndexLimit) {
    Error_Runtime("Array index >= 32000", false);
    return false;
  }
  *index = row * kArrayRowSize + column;
  return true;
}

// The name's variable id, the name being added to the table when new; -1 when the argument is no string.
int32_t NameId(Args a) {
  const char* name = a.TextOrEmpty(0);
  return name != nullptr ? Code_Variable_FindOrAdd(name) : -1;
}

// get (dimensions 0, 1, 2) and exists (dimensions -1) on the globals or on the calling instance.
template <bool Global, int32_t Dimensions>
void ReadByName(Result result, Self self, Self, Args a) {
  int32_t id = NameId(a);
  int32_t index = kArrayNoIndex;
  if (id < 0 || !ArrayIndex(Dimensions < 0 ? 0 : Dimensions, a, 1, &index)) return;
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
void WriteByName(Result, Self self, Self, Args a) {
  int32_t id = NameId(a);
  int32_t index = kArrayNoIndex;
  if (id < 0 || !ArrayIndex(Dimensions, a, 1, &index) || a.Count() < Dimensions + 2) return;
  const ScriptValue* value = &a.Values()[Dimensions + 1];
  if (Global)
    Variable_SetGlobal(id, index, value);
  else
    Variable_SetValue(self, id, index, value);  // a read-only built-in stays as it is, without a message
}

template <BuiltInInstanceBody body>
constexpr BuiltInHandler Bind = Function_BindInstance<body>;

const BuiltInRegistration kEventBuiltIns[] = {
    {"event_inherited", Bind<F_EventInherited>, 0},
    {"event_perform", Bind<F_EventPerform>, 2},
    {"event_user", Bind<F_EventUser>, 1},
    {"event_perform_object", Bind<F_EventPerformObject>, 3},
};

const BuiltInRegistration kVariableBuiltIns[] = {
    {"variable_global_exists", Bind<ReadByName<true, -1>>, 1},
    {"variable_global_get", Bind<ReadByName<true, 0>>, 1},
    {"variable_global_array_get", Bind<ReadByName<true, 1>>, 2},
    {"variable_global_array2_get", Bind<ReadByName<true, 2>>, 3},
    {"variable_global_set", Bind<WriteByName<true, 0>>, 2},
    {"variable_global_array_set", Bind<WriteByName<true, 1>>, 3},
    {"variable_global_array2_set", Bind<WriteByName<true, 2>>, 4},
    {"variable_local_exists", Bind<ReadByName<false, -1>>, 1},
    {"variable_local_get", Bind<ReadByName<false, 0>>, 1},
    {"variable_local_array_get", Bind<ReadByName<false, 1>>, 2},
    {"variable_local_array2_get", Bind<ReadByName<false, 2>>, 3},
    {"variable_local_set", Bind<WriteByName<false, 0>>, 2},
    {"variable_local_array_set", Bind<WriteByName<false, 1>>, 3},
    {"variable_local_array2_set", Bind<WriteByName<false, 2>>, 4},
};

}  // namespace

void Function_Event_Init() { Function_RegisterTable(kEventBuiltIns); }

void Function_Variable_Init() { Function_RegisterTable(kVariableBuiltIns); }
