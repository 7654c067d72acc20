// Saved games: the whole game state as one typed buffer (version 851), written to a file in the save area or
// into a buffer the game owns, and read back at the start of the next frame.
//
// Layout, values following each other at the buffer's alignment: s32 851; s32 game_id, room index, new-room
// code, transition kind, score, show_score, caption-set flag; text caption_score; s32 lives, show_lives;
// text caption_lives; f64 health; s32 show_health; text caption_health; s32 cursor sprite, frame counter,
// drawing enabled; the global variables; s32 stored-room count n, next instance id, next tile id; n times
// s32 1 and the room's save form, or s32 0; the virtual keys.
//
// A load is read whole and checked (every count and index against the bytes left and against the game)
// before anything of the running game changes; a save that fails any check is refused and the game goes on
// as it was.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t kSaveGameVersion = 851;

// game_save: the save-area file of that name replaced whole by the state.
void Run_SaveGame(const char* name);
// game_save_buffer: the state written at the buffer's position; false when there is no such buffer or the
// buffer could not hold it all.
bool Run_SaveToBuffer(int32_t bufferId);
// game_load: the file (save area first, then the game's folder) read into a new buffer and queued.
void Run_LoadGame(const char* name);
// game_load_buffer: true when the game's buffer was queued (it replaces an earlier queued buffer).
bool Run_QueueLoadBuffer(int32_t bufferId);
// The frame's first step: applies a load queued during the last frame; true when it was applied.
bool Run_ApplyQueuedLoad();
// The new-room code -300: the remembered saved game loaded (nothing remembers one on this platform).
void Run_LoadGameNow();
// End of a run: the queue forgotten, a buffer made for it deleted.
void Run_ForgetQueuedLoad();

// The sections, for the tests and the fuzz target: all four writers in order, and the whole checked load
// from a buffer's position (false: refused, nothing changed).
void Run_WriteSaveGame(IBuffer* buffer);
bool Run_LoadFromBuffer(IBuffer* buffer);
