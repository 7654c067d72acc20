// The font list and the FONT chunk: fonts by index with their names, added, replaced and deleted at run
// time, and the FreeType library handle.
#include "Files/Font/Font_List.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "Files/Base/Base_Resources.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

FT_Library g_FreeTypeLibrary = nullptr;
// Points into the loaded chunk and is not owned, so it is only reset, never freed.
const uint8_t* g_FontCodeTable = nullptr;
// g_Fonts and g_FontNames run in parallel: one index serves both, and they grow together. The list
// owns the fonts and the name strings.
CFontVN** g_Fonts = nullptr;
char** g_FontNames = nullptr;
int32_t g_FontCount = 0;
int32_t g_FontCapacity = 0;

namespace {

constexpr uint32_t kEntryBytes = 44;  // before the glyph offsets
constexpr uint32_t kGlyphBytes = 14;
constexpr uint32_t kPageEntryBytes = 22;
constexpr uint32_t kCodeTableBytes = 512;

void Grow(int32_t capacity) {
  auto bytes = [](int32_t n, size_t each) { return static_cast<uint32_t>(static_cast<size_t>(n) * each); };
  g_Fonts =
      static_cast<CFontVN**>(MemoryManager_ReAlloc(g_Fonts, bytes(capacity, sizeof(CFontVN*)), __FILE__, __LINE__));
  g_FontNames =
      static_cast<char**>(MemoryManager_ReAlloc(g_FontNames, bytes(capacity, sizeof(char*)), __FILE__, __LINE__));
  // Reallocation leaves the added slots undefined, and a null font is what marks a slot as empty.
  for (int32_t i = g_FontCapacity; i < capacity; ++i) {
    g_Fonts[i] = nullptr;
    g_FontNames[i] = nullptr;
  }
  g_FontCapacity = capacity;
}

// Takes ownership of the font and returns its index, which also makes its name: the font in slot 7
// becomes "__newfont7".
int32_t Append(CFontVN* font) {
  // Font_Load sizes the list exactly, so after loading 12 fonts the first one appended grows it to
  // 17.
  if (g_FontCount == g_FontCapacity) Grow(g_FontCapacity + 5);
  int32_t index = g_FontCount++;
  g_Fonts[index] = font;
  g_FontNames[index] = Common_StringConcat(nullptr, "__newfont", std::to_string(index).c_str());
  return index;
}

bool InList(int32_t index) { return index >= 0 && index < g_FontCount; }

// The caller has checked the index and already built the new font. An empty slot is accepted,
// since deleting null does nothing.
bool Replace(int32_t index, CFontVN* font) {
  delete g_Fonts[index];
  g_Fonts[index] = font;
  return true;
}

// The UTF-8 text of count codes from first on: through the FONT chunk's code table where it has an entry,
// else the codes themselves.
std::string SpriteCharacters(int32_t sprite, int32_t first, bool throughTable) {
  const CSprite* s = Sprite_Get(sprite);
  // A missing sprite gives an empty text.
  int32_t count = s != nullptr ? s->frameCount : 0;
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    int32_t code = first + i;
    // Table entries are two bytes, low byte first: for code 65, bytes 130 and 131 holding 0x42 and
    // 0x04 give 0x0442. Codes above 255 have no entry.
    if (throughTable && g_FontCodeTable != nullptr && code >= 0 && code <= 255)
      code = g_FontCodeTable[2 * code] | g_FontCodeTable[2 * code + 1] << 8;
    char bytes[4] = {};
    char* cursor = bytes;
    Utf8_EncodeChar(&cursor, static_cast<uint16_t>(code));
    // The length comes from how far the cursor moved, as a code takes one to three bytes.
    text.append(bytes, static_cast<size_t>(cursor - bytes));
  }
  return text;
}

// Everything a FONT entry names lies inside the image.
bool CheckEntry(const GameFileReader& reader, uint32_t index, uint32_t at) {
  if (!reader.Has(at, kEntryBytes)) {
    Runner_BadFile("font %u: its entry (offset %u) does not lie inside the file", index, at);
    return false;
  }
  const uint8_t* entry = reader.image() + at;
  if (reader.String(GameFile_Get32(entry)) == nullptr) {
    Runner_BadFile("font %u: its name is not a string inside the file", index);
    return false;
  }
  // Zero is allowed for the face name and the page entry, meaning there is none, but not for the
  // name or a glyph.
  uint32_t face = GameFile_Get32(entry + 4);
  if (face != 0 && reader.String(face) == nullptr) {
    Runner_BadFile("font %u: its face name is not a string inside the file", index);
    return false;
  }
  uint32_t page = GameFile_Get32(entry + 28);
  if (page != 0 && !reader.Has(page, kPageEntryBytes)) {
    Runner_BadFile("font %u: its texture page entry (offset %u) does not lie inside the file", index, page);
    return false;
  }
  uint32_t count = GameFile_Get32(entry + 40);
  // The sum and product are 64-bit because a count of 0x40000000 times 4 would wrap to 0 in 32
  // bits and pass.
  if (!reader.Has(static_cast<uint64_t>(at) + kEntryBytes, 4ull * count)) {
    Runner_BadFile("font %u: its %u glyph offsets do not lie inside the file", index, count);
    return false;
  }
  for (uint32_t g = 0; g < count; ++g) {
    uint32_t glyph = GameFile_Get32(entry + kEntryBytes + 4 * g);
    if (glyph == 0 || !reader.Has(glyph, kGlyphBytes)) {
      Runner_BadFile("font %u: glyph %u (offset %u) does not lie inside the file", index, g, glyph);
      return false;
    }
  }
  return true;
}

void InstallLookup() { g_CodeLookups.assetFind[kAssetFont] = Font_Find; }

}  // namespace

void Font_ClearAll() {
  // Fonts go before the library because a FreeType font's face belongs to it.
  for (int32_t i = 0; i < g_FontCount; ++i) {
    delete g_Fonts[i];
    MemoryManager_Free(g_FontNames[i]);
  }
  MemoryManager_Free(g_Fonts);
  MemoryManager_Free(g_FontNames);
  g_Fonts = nullptr;
  g_FontNames = nullptr;
  g_FontCount = g_FontCapacity = 0;
  g_FontCodeTable = nullptr;
  // Every face of the old library is closed above.
  if (g_FreeTypeLibrary != nullptr) FT_Done_FreeType(g_FreeTypeLibrary);
  g_FreeTypeLibrary = nullptr;
  // If this fails the handle stays null, and opening a font file then ends in FreeType's error for
  // a bad library handle.
  FT_Error e = FT_Init_FreeType(&g_FreeTypeLibrary);
  if (e != 0) {
    g_Console->Output("Error while initialising FreeType %d\n", e);
    g_FreeTypeLibrary = nullptr;
  }
  InstallLookup();
}

// Goes over the entries twice: all are checked before the list is touched, so a rejected chunk
// leaves the current fonts in place.
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t* image) {
  GameFileReader reader;
  if (length < 4 + kCodeTableBytes) {
    Runner_BadFile("the FONT chunk of %u bytes has no room for its code table", length);
    return false;
  }
  uint32_t count = GameFile_Get32(chunk);
  // The test above keeps the subtraction from wrapping. A chunk of 1000 bytes leaves 488, enough
  // for the count and 121 offsets.
  if (4ull + 4ull * count > length - kCodeTableBytes) {
    Runner_BadFile("the font table of %u entries does not fit its chunk of %u bytes", count, length);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    if (entry != 0 && !CheckEntry(reader, i, entry)) return false;
  }

  if (g_FontCount > 0) Font_ClearAll();
  Grow(static_cast<int32_t>(count));
  g_FontCount = static_cast<int32_t>(count);
  // The table is used in place, so the chunk must stay in memory while the list is in use.
  g_FontCodeTable = chunk + length - kCodeTableBytes;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    // The slot stays null, so later fonts keep the index they have in the file.
    if (entry == 0) continue;
    auto* font = new CFontVN();
    // The glyphs are not copied either: the image has to outlive the font.
    font->LoadFromChunk(image + entry, image);
    g_Fonts[i] = font;
    g_FontNames[i] = StringDuplicate(reader.String(GameFile_Get32(image + entry)));
  }
  return true;
}

int32_t Font_GetCount() { return g_FontCount; }

bool Font_Exists(int32_t index) { return InList(index) && g_Fonts[index] != nullptr; }

// Null covers both an index outside the list and an empty slot.
CFontVN* Font_Get(int32_t index) { return InList(index) ? g_Fonts[index] : nullptr; }

const char* Font_GetName(int32_t index) { return Font_Exists(index) ? g_FontNames[index] : kUndefinedName; }

int32_t Font_Find(const char* name) {
  // Empty slots are reported as null in place of a name.
  return Resource_FindByName(name, g_FontCount, [](int32_t i) { return Font_Exists(i) ? g_FontNames[i] : nullptr; });
}

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  // The font is appended even when its file could not be opened, so a returned index does not
  // prove that it has glyphs.
  return Append(new CFontVN(fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // The temporary string lives until the whole call returns, so the pointer stays valid while the
  // font is built.
  return Font_AddSpriteExt(sprite, SpriteCharacters(sprite, first, true).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  return Append(new CFontVN(sprite, characters, proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
  // The index is tested first, so no font is built, and none leaked, for a bad one.
  return InList(index) && Replace(index, new CFontVN(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return InList(index) &&
         Replace(index, new CFontVN(sprite, SpriteCharacters(sprite, first, false).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  return InList(index) && Replace(index, new CFontVN(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  delete g_Fonts[index];
  MemoryManager_Free(g_FontNames[index]);
  // Both pointers are cleared so that Font_ClearAll does not free them again. The count stays,
  // which keeps the other indices valid.
  g_Fonts[index] = nullptr;
  g_FontNames[index] = nullptr;
  return true;
}

void Font_RestoreTextures() {
  for (int32_t i = 0; i < g_FontCount; ++i)
    if (g_Fonts[i] != nullptr) g_Fonts[i]->CreateTexture();
}

void Font_FreeTextures() {
  for (int32_t i = 0; i < g_FontCount; ++i)
    if (g_Fonts[i] != nullptr) g_Fonts[i]->FreeTexture();
}

void Font_Free() {
  Font_FreeTextures();
  Font_ClearAll();
  // Font_ClearAll has just started a fresh library, which has to be closed as well.
  FT_Done_FreeType(g_FreeTypeLibrary);
  g_FreeTypeLibrary = nullptr;
  // Must follow Font_ClearAll, which installs Font_Find again.
  g_CodeLookups.assetFind[kAssetFont] = nullptr;
}
