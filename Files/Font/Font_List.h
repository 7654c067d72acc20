// The font list: every font of the running game by index (the FONT chunk's first, then those scripts add
// from font files or sprites), their names, and the FreeType library the run-time fonts use. Slots are never
// reused: a deleted font leaves its slot empty and new fonts are appended as "__newfont<index>".
#pragma once

#include <cstdint>

class CFontVN;
typedef struct FT_LibraryRec_* FT_Library;

extern FT_Library g_FreeTypeLibrary;
// The FONT chunk's 256 character codes (in the game file), or null without one.
extern const uint8_t* g_FontCodeTable;
// Slots in use (empty ones included) and the allocated length of the list, which grows by 5 slots.
extern int32_t g_FontCount;
extern int32_t g_FontCapacity;

// (Re)starts FreeType and empties the list.
void Font_ClearAll();
// The FONT chunk: u32 count, count entry offsets (0 an empty slot), the 512-byte code table last. False,
// after Runner_BadFile, when anything it names lies outside the image.
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t* image);
int32_t Font_GetCount();
bool Font_Exists(int32_t index);
CFontVN* Font_Get(int32_t index);
// "<undefined>" when the font does not exist.
const char* Font_GetName(int32_t index);
// The lowest index of an existing font with exactly that name; -1 when none.
int32_t Font_Find(const char* name);
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// One glyph per frame of the sprite, for the codes of the FONT chunk's code table from first on.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// One glyph per frame for the UTF-8 characters.
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// The replaces keep the slot's index and name; false for an index outside the list.
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
// As Font_AddSprite, but with the codes first, first + 1, ... themselves.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
// Graphics start and shut-down: every font's own texture made again from its coverage image, or freed.
void Font_RestoreTextures();
void Font_FreeTextures();
void Font_Free();
