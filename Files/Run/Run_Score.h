// The highscore table: ten places, best first, kept per game in "hiscore.dat" in the save area; loaded when
// a run starts and written at shut-down only when a score was added since.
//
// "hiscore.dat", little-endian: "HISC", u32 file size, then ten records (place 1 first): u32 name length
// (0 for no name), the name's bytes, 0xF0 fill bytes up to a multiple of 4, i32 score.
#pragma once

#include <cstdint>

constexpr int32_t kHighscorePlaces = 10;

// Every place "<nobody>" with score 0; the changed flag is left alone. Per-run initialisation.
void Score_Reset();
void Score_Clear();
// Run start: the table from "hiscore.dat" in the save area, when it is there and valid.
void Score_Init();
// Shut-down: "hiscore.dat" written when the table changed; the names freed.
void Score_Quit();
// The table's dialog holder; there is no dialog on this platform.
void Score_CreateForm();
// Inserts at the first place whose score is lower (equal scores go below); nothing when no place is.
void Score_Add(const char* name, int32_t score);
// Place 1..10; outside that, no name and 0.
const char* Score_GetName(int32_t place);
int32_t Score_GetValue(int32_t place);
// A copy of name (none gives the empty text) and the score at place 1..10.
void Score_SetEntry(int32_t place, const char* name, int32_t score);
// Shows the table: nothing on this platform.
void Score_Show();
bool Score_Changed();

// The file form at a mapped path. Save replaces the file whole (never half written) and reports a failure
// on the diagnostics console; both clear the changed flag.
void Score_Save(const char* path);
void Score_Load(const char* path);
// Reads the file form from bytes; false (nothing changed) when they are not a highscore file.
bool Score_LoadBytes(const uint8_t* bytes, int32_t size);
