// The game registrar: the built-ins registered under "Game.." at start-up; the instance built-ins, the
// point-in and rectangle-in shape tests, and the room and game flow built-ins (room changes, the room
// order's neighbours, game end and restart, save and load, transitions, sleep).
#pragma once

void Function_Game_Init();
// Ends the game the way game_end does (also the window's Alt+F4 in a child game).
void Function_Game_End();
