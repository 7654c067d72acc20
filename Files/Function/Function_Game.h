// The game registrar: the built-ins registered under "Game.." at start-up; so far the point-in and
// rectangle-in shape tests and the game-flow built-ins game_end and game_restart.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct CInstance;

void Function_Game_Init();
// Ends the game the way game_end does (also the window's Alt+F4 in a child game).
void Function_Game_End();

void F_GameEnd(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_GameRestart(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
