// The game registrar: its families' built-ins in their order. Its own are the ones that end and restart
// the game: they only set the new-room code, which the frame acts on after the current pass.
#include "Files/Function/Function_Game.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Geometry.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Run/Run_Main.h"

void Function_Game_End() { g_NewRoom = kNewRoomEndGame; }

void F_GameEnd(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Function_Game_End(); }

void F_GameRestart(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { g_NewRoom = kNewRoomRestart; }

void Function_Game_Init() {
  Function_Instance_Init();
  Function_Geometry_RegisterGame();
  Code_Function_Add("game_end", F_GameEnd, 0);
  Code_Function_Add("game_restart", F_GameRestart, 0);
}
