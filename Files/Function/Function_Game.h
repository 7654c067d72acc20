// The game registrar: the built-ins registered under "Game.." at start-up; the instance built-ins, the
// point-in and rectangle-in shape tests, and the room and game flow built-ins (room changes, the room
// order's neighbours, game end and restart, save and load, transitions, sleep).
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct CInstance;

void Function_Game_Init();
// Ends the game the way game_end does (also the window's Alt+F4 in a child game).
void Function_Game_End();

void F_RoomGoto(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RoomGotoPrevious(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RoomGotoNext(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RoomRestart(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RoomPrevious(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RoomNext(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameEnd(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameRestart(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameSave(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameLoad(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameSaveBuffer(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameLoadBuffer(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_TransitionDefine(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_TransitionExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Sleep(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
