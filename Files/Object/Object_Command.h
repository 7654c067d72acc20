// The instance commands the built-ins share: create, destroy and change an instance, count and find
// instances of a target, and change rooms (-3 all, an instance id from 100000, otherwise an object index: its instances and
// those of its descendants). Errors go to the run-time error report and are not fatal.
#pragma once

#include <cstdint>

struct CInstance;

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetIdBase = 100000;

// A new instance of object at (x, y) in the running room, its create event run; null when the object does
// not exist ("Creating instance for non-existing object: ") or no room runs.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
// Once per instance: the destroy event, then the mark that removes it after the frame's passes.
void Command_DestroyInstance(CInstance* instance);
// Makes the instance one of object (the lists change after the pass); with perform the destroy event runs
// before and the create event after. Nothing for its own object.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform);
// Live instances of the target; for an object also the live instances changed into exactly it during
// this pass (they still sit in their old object's lists).
int32_t Command_InstanceNumber(int32_t target);
// The live instance of the target (-3 or an object) whose position is nearest to, or furthest from,
// (x, y); the first met wins a tie; null for an instance id, an unknown object or no instance.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// Room changes and the end and restart of the game: they set the new-room code, which the frame acts on
// after the current pass. A room that does not exist, or a move past either end of the room order, is a
// fatal error that quits the game.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();

// The message followed by the number in decimal, reported as a run-time error.
void Command_ErrorWithNumber(const char* message, int32_t number, bool fatal);
