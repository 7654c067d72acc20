// The highscore built-ins: thin bindings over the highscore table.
#include "Files/Function/Function_Highscore.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"

namespace {

// An argument's number, 0 when it holds no number.
double NumberOf(const ScriptValue& v) {
  switch (v.kind & kValueKindMask) {
    case kValueReal: return v.real;
    case kValueInt32: return v.i32;
    case kValueInt64: return static_cast<double>(v.i64);
    default: return 0;
  }
}

// A name argument that holds no text gives no name (it is never read as a text when it is not one).
const char* TextOf(const ScriptValue& v) { return (v.kind & kValueKindMask) == kValueString ? v.text : nullptr; }

void F_HighscoreClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Score_Clear(); }

void F_HighscoreAdd(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 2) return;
  Score_Add(TextOf(args[0]), Real_RoundInt32(NumberOf(args[1])));
}

void F_HighscoreAddCurrent(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Score_Add("DEFAULT", g_GameState.score);
  IO_Clear();
}

void F_HighscoreValue(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1) return;
  ScriptValue_InitReal(result, Score_GetValue(Real_RoundInt32(NumberOf(args[0]))));
}

void F_HighscoreName(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1) return;
  ScriptValue_InitString(result, Score_GetName(Real_RoundInt32(NumberOf(args[0]))));
}

}  // namespace

void Function_Highscore_Init() {
  Code_Function_Add("highscore_clear", F_HighscoreClear, 0);
  Code_Function_Add("highscore_add", F_HighscoreAdd, 2);
  Code_Function_Add("highscore_add_current", F_HighscoreAddCurrent, 0);
  Code_Function_Add("highscore_value", F_HighscoreValue, 1);
  Code_Function_Add("highscore_name", F_HighscoreName, 1);
}
