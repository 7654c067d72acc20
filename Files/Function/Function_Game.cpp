// The game registrar: its families' built-ins in their order. Its own are the room and game flow built-ins:
// thin bindings over the room commands, the room order, the save games, the transitions and the clock. None
// changes rooms itself: they set the new-room code, which the frame acts on after the current pass.
#include "Files/Function/Function_Game.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Argument.h"
#include "Files/Function/Function_Geometry.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Object/Object_Command.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Support/Support_Clock.h"

namespace {

inline void Give(ScriptValue* result, double value) { ScriptValue_InitReal(result, value); }

// Exactly one argument, of the given kind.
inline bool OneOfKind(int32_t argc, const ScriptValue* args, uint32_t kind) {
  return argc == 1 && (args[0].kind & kValueKindMask) == kind;
}

}  // namespace

void Function_Game_End() { Command_GameEnd(); }

void F_RoomGoto(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Command_RoomGoto(Argument_Round(argc, args, 0));
}

void F_RoomGotoPrevious(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Command_RoomGotoPrevious(); }

void F_RoomGotoNext(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Command_RoomGotoNext(); }

void F_RoomRestart(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Command_RoomRestart(); }

void F_RoomPrevious(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t room = Argument_Round(argc, args, 0);
  Give(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t room = Argument_Round(argc, args, 0);
  Give(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_GameEnd(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Function_Game_End(); }

void F_GameRestart(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Command_GameRestart(); }

void F_GameSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (OneOfKind(argc, args, kValueString)) Run_SaveGame(Argument_Text(argc, args, 0));
  Give(result, -1);
}

void F_GameLoad(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (OneOfKind(argc, args, kValueString)) Run_LoadGame(Argument_Text(argc, args, 0));
  Give(result, -1);
}

void F_GameSaveBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (OneOfKind(argc, args, kValueReal)) Run_SaveToBuffer(Argument_Round(argc, args, 0));
  Give(result, -1);
}

void F_GameLoadBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (OneOfKind(argc, args, kValueReal)) Run_QueueLoadBuffer(Argument_Round(argc, args, 0));
  Give(result, -1);
}

void F_TransitionDefine(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const char* name = Argument_Text(argc, args, 1);
  Give(result, GR_Transition_Define(Argument_Round(argc, args, 0), name != nullptr ? name : "") ? 1 : 0);
}

void F_TransitionExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Give(result, GR_Transition_Exists(Argument_Round(argc, args, 0)) ? 1 : 0);
}

void F_Sleep(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The clock's wait stops at 3 seconds and pumps the window's messages meanwhile.
  Clock_Wait(Real_RoundInt64(Argument_Real(argc, args, 0) * 1000));
}

void Function_Game_Init() {
  Function_Instance_Init();
  Function_Collision_Register();
  Function_Motion_Register();
  Function_Geometry_RegisterGame();
  Code_Function_Add("game_end", F_GameEnd, 0);
  Code_Function_Add("game_restart", F_GameRestart, 0);
  Code_Function_Add("room_goto", F_RoomGoto, 1);
  Code_Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
  Code_Function_Add("room_goto_next", F_RoomGotoNext, 0);
  Code_Function_Add("room_restart", F_RoomRestart, 0);
  Code_Function_Add("room_previous", F_RoomPrevious, 1);
  Code_Function_Add("room_next", F_RoomNext, 1);
  Code_Function_Add("game_save", F_GameSave, 1);
  Code_Function_Add("game_load", F_GameLoad, 1);
  Code_Function_Add("game_save_buffer", F_GameSaveBuffer, 1);
  Code_Function_Add("game_load_buffer", F_GameLoadBuffer, 1);
  Code_Function_Add("transition_define", F_TransitionDefine, 2);
  Code_Function_Add("transition_exists", F_TransitionExists, 1);
  Code_Function_Add("sleep", F_Sleep, 1);
}
