// Game start and end and room switching: the first room of the room order entered at game start, the
// running room made from its resource (or the kept copy of a persistent room), persistent instances carried
// from the room left to the next, and the events of entering and leaving a room in their fixed order.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;

// The index of the running room (the variable room); -1 before the first room.
extern int32_t g_CurrentRoomIndex;
// Copies of the persistent instances of the room being left, waiting for the next room.
extern std::vector<CInstance*> g_CarriedInstances;

// Resets the game state and enters the first room of the room order (not under the debugger, which starts
// the first room when it releases the game).
void StartGame();
// Enters the first room of the room order as the game's start; with no room to play the game ends as
// game_end would end it.
void Run_EnterFirstRoom();
// Leaves the room with room end and game end, frees every kept room.
void EndGame();
// Makes room the running room: a fresh copy of its resource with its instances, or the kept copy of a
// persistent room; the carried instances join it; then the create events and creation codes (fresh visit),
// game start (starting the game), the room's creation code (fresh visit) and room start.
void Run_StartRoom(int32_t room, bool startingGame);
// Room end (and game end) for all, then the persistent instances are set aside for the next room and the
// running copy is freed, or kept when the room is persistent.
void Run_EndRoom(bool endingGame);
void Run_SwitchRoom(int32_t room);
// Shut-down: the carried copies.
void Run_FreeCarriedInstances();
