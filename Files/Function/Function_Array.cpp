// The type-test and array built-ins. The array argument is the value of an array variable and shares its
// record, so writes land in the array every holder sees. Handlers whose requirements fail leave the real 0.
#include "Files/Function/Function_Array.h"

#include "Files/Function/Function_Args.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Type tests compare the whole kind word: a value carrying flag bits matches none of them.
template <uint32_t kind>
void F_IsKind(Result r, Args a) {
  Function_ReturnReal(r, a.KindWord(0) == kind ? 1.0 : 0.0);
}
// No value of this system has a four-component vector kind.
void F_IsVec4(Result r, Args a) {}

// The element index of [row, column] (a column past a row's end runs on into the next rows); false when
// it lies beyond what an index can name.
bool ElementIndex(int32_t row, int32_t column, int32_t* index) {
  int64_t wide = static_cast<int64_t>(row) * kArrayRowSize + column;
  if (wide <= INT32_MIN || wide > INT32_MAX) return false;
  *index = static_cast<int32_t>(wide);
  return true;
}

void Get(Result r, Args a, int32_t index) {
  // The no-index mark would copy the whole array instead of an element.
  if (index == kArrayNoIndex) return;
  ScriptValue_ArrayGet(r, &a.Values()[0], index);
}

// The value is copied before the store: it may be an element of the same array.
enum class Answer { kNothing, kStored, kOld };
void Set(Result r, Args a, int32_t index, const ScriptValue* value, Answer answer) {
  if (answer == Answer::kOld && index != kArrayNoIndex) ScriptValue_ArrayGet(r, &a.Values()[0], index);
  ScriptValue_ArraySet(&a.Values()[0], value, index);
  if (answer == Answer::kStored) ScriptValue_CopyFresh(r, value);
}

void F_ArrayLength1D(Result r, Args a) {
  if (!a.IsArray(0)) return;
  const ScriptArray* record = a.Values()[0].arr;
  if (record == nullptr || record->rowCount <= 0) return;
  Function_ReturnReal(r, record->rows[0].length);
}

void F_ArrayLength2D(Result r, Args a) {
  if (a.Count() != 2 || !a.IsArray(0) || !a.IsReal(1)) return;
  const ScriptArray* record = a.Values()[0].arr;
  int32_t row = a.Trunc(1);
  if (record == nullptr || row < 0 || row >= record->rowCount) return;
  Function_ReturnReal(r, record->rows[row].length);
}

void F_ArrayHeight2D(Result r, Args a) {
  if (a.Count() != 1 || !a.IsArray(0)) return;
  const ScriptArray* record = a.Values()[0].arr;
  if (record != nullptr) Function_ReturnReal(r, record->rowCount);
}

void F_ArrayGet(Result r, Args a) {
  if (a.Count() != 2 || !a.IsArray(0)) return;
  Get(r, a, Code_Function_GetInt(a.Values(), 1));
}

template <Answer answer>
void F_ArraySet(Result r, Args a) {
  if (a.Count() != 3 || !a.IsArray(0)) return;
  Set(r, a, Code_Function_GetInt(a.Values(), 1), &a.Values()[2], answer);
}

void F_ArrayGet2D(Result r, Args a) {
  if (a.Count() != 3 || !a.IsArray(0)) return;
  int32_t index;
  if (ElementIndex(Code_Function_GetInt(a.Values(), 1), Code_Function_GetInt(a.Values(), 2), &index))
    Get(r, a, index);
}

template <Answer answer>
void F_ArraySet2D(Result r, Args a) {
  if (a.Count() != 4 || !a.IsArray(0)) return;
  int32_t row = Code_Function_GetInt(a.Values(), 1);
  int32_t column = Code_Function_GetInt(a.Values(), 2);
  int32_t index;
  // An index beyond what can be named stores nothing, as a negative row does; the _pre form still
  // answers with the value.
  if (!ElementIndex(row, column, &index)) index = -1;
  Set(r, a, index, &a.Values()[3], answer);
}

const BuiltInRegistration kArrayBuiltIns[] = {
    {"is_real", Function_Bind<F_IsKind<kValueReal>>, 1},
    {"is_string", Function_Bind<F_IsKind<kValueString>>, 1},
    {"is_array", Function_Bind<F_IsKind<kValueArray>>, 1},
    {"is_int64", Function_Bind<F_IsKind<kValueInt64>>, 1},
    {"is_int32", Function_Bind<F_IsKind<kValueInt32>>, 1},
    {"is_undefined", Function_Bind<F_IsKind<kValueUndefined>>, 1},
    {"is_ptr", Function_Bind<F_IsKind<kValuePointer>>, 1},
    {"is_vec3", Function_Bind<F_IsKind<kValueVector>>, 1},
    {"is_vec4", Function_Bind<F_IsVec4>, 1},
    {"is_matrix", Function_Bind<F_IsKind<kValueMatrix>>, 1},
    {"array_length_1d", Function_Bind<F_ArrayLength1D>, 1},
    {"array_length_2d", Function_Bind<F_ArrayLength2D>, 2},
    {"array_height_2d", Function_Bind<F_ArrayHeight2D>, 1},
    {"array_get", Function_Bind<F_ArrayGet>, 2},
    {"array_set", Function_Bind<F_ArraySet<Answer::kNothing>>, 3},
    {"array_set_pre", Function_Bind<F_ArraySet<Answer::kStored>>, 3},
    {"array_set_post", Function_Bind<F_ArraySet<Answer::kOld>>, 3},
    {"array_get_2D", Function_Bind<F_ArrayGet2D>, 3},
    {"array_set_2D", Function_Bind<F_ArraySet2D<Answer::kNothing>>, 4},
    {"array_set_2D_pre", Function_Bind<F_ArraySet2D<Answer::kStored>>, 4},
    {"array_set_2D_post", Function_Bind<F_ArraySet2D<Answer::kOld>>, 4},
};

}  // namespace

void Function_Array_Register() { Function_RegisterTable(kArrayBuiltIns); }
