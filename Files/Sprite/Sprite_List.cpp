// The sprite table: the SPRT chunk walk, lookups by index and by name, and freeing.
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

int32_t g_SpriteCount = 0;
CSprite** g_Sprites = nullptr;  // tracked block; a slot may be null
char** g_SpriteNames = nullptr;  // tracked block of tracked texts

}  // namespace

void Sprite_Clear() {
  g_CodeLookups.assetFind[kAssetSprite] = nullptr;
  for (int32_t i = 0; i < g_SpriteCount; ++i) {
    MemoryManager_Free(g_SpriteNames[i]);
    delete g_Sprites[i];
  }
  MemoryManager_Free(g_SpriteNames);
  MemoryManager_Free(g_Sprites);
  g_SpriteNames = nullptr;
  g_Sprites = nullptr;
  g_SpriteCount = 0;
}

// The sprites' own textures come with the graphics of sprites; until then freeing is clearing.
void Sprite_Free() { Sprite_Clear(); }

bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* image) {
  Sprite_Clear();
  g_CodeLookups.assetFind[kAssetSprite] = Sprite_Find;  // sprite names in code given as source text
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(chunk - file.image());
  uint32_t count = 0;
  if (!file.Table(at, at + length, &count)) {
    Runner_BadFile("the sprite table does not fit its chunk of %u bytes", length);
    return false;
  }
  g_Sprites = static_cast<CSprite**>(MEM_ALLOC(count * static_cast<uint32_t>(sizeof(CSprite*)) + 1, true));
  g_SpriteNames = static_cast<char**>(MEM_ALLOC(count * static_cast<uint32_t>(sizeof(char*)) + 1, true));
  g_SpriteCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    if (entry == 0) continue;
    const char* name = file.Has(entry, 4) ? file.StringOrEmpty(GameFile_Get32(image + entry)) : nullptr;
    if (name == nullptr) {
      Runner_BadFile("sprite %u: its entry or its name lies outside the file", i);
      return false;
    }
    auto* sprite = new CSprite();
    g_Sprites[i] = sprite;
    if (!sprite->LoadFromChunk(image + entry, image)) return false;
    g_SpriteNames[i] = StringDuplicate(name);
    sprite->index = static_cast<int32_t>(i);
    sprite->name = g_SpriteNames[i];
  }
  return true;
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

CSprite* Sprite_Get(int32_t index) {
  if (index < 0 || index >= g_SpriteCount) return nullptr;
  return g_Sprites[index];
}

int32_t Sprite_GetCount() { return g_SpriteCount; }

const char* Sprite_GetName(int32_t index) {
  return Sprite_Exists(index) && g_SpriteNames[index] != nullptr ? g_SpriteNames[index] : "<undefined>";
}

int32_t Sprite_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_SpriteCount; ++i)
    if (g_Sprites[i] != nullptr && g_SpriteNames[i] != nullptr && std::strcmp(g_SpriteNames[i], name) == 0) return i;
  return -1;
}
