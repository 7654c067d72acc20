// The highscore table: ten places, best first, kept per game in "hiscore.dat" in the save area; loaded when
// a run starts and written at shut-down only when a score was added since.
//
// "hiscore.dat", little-endian: "HISC", u32 file size, then ten records (place 1 first): u32 name length
// (0 for no name), the name's bytes, 0xF0 fill bytes up to a multiple of 4, i32 score.
#pragma once

#include <cstdint>

constexpr int32_t kHighscorePlaces = 10;

// How the table would be shown (highscore_set_* and highscore_show_ext keep them; nothing shows it on this
// platform). Texts are tracked blocks or null for none.
struct ScoreDisplaySettings {
  int32_t background = -1;
  int32_t backColour = 0xF0FBFF;
  int32_t newEntryColour = 0xFF;
  int32_t otherColour = 0;
  char* fontName = nullptr;
  int32_t fontSize = 12;
  bool border = true;
  char* caption = nullptr;
  char* emptyName = nullptr;  // also the name highscore_clear gives every place
  char* closeHint = nullptr;
};
extern ScoreDisplaySettings g_ScoreDisplay;
// Replaces one of the settings' texts by a copy (null: none).
void Score_SetDisplayText(char** holder, const char* text);

// Every place "<nobody>" with score 0 and the display settings at their defaults; the changed flag is left
// alone. Per-run initialisation.
void Score_Reset();
// Every place the current empty-entry name (none when it was set to none) with score 0.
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
// The table as ten rows of text between x1 and x2 from y1 on, (y2 - y1) / 10 apart: each name from x1, each
// score ending at x2, through the text drawing's draw and width calls (the game's own unless given).
struct ScoreTextDrawing {
  void (*draw)(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
  int32_t (*width)(const char* text, int32_t separation, int32_t wrapWidth);
};
void Score_Draw(double x1, double y1, double x2, double y2, const ScoreTextDrawing* drawing = nullptr);
bool Score_Changed();

// The file form at a mapped path. Save replaces the file whole (never half written) and reports a failure
// on the diagnostics console; both clear the changed flag.
void Score_Save(const char* path);
void Score_Load(const char* path);
// Reads the file form from bytes; false (nothing changed) when they are not a highscore file.
bool Score_LoadBytes(const uint8_t* bytes, int32_t size);
