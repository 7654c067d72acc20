// Lookups by name that name resolution needs from the modules owning resources, scripts and extension
// functions. Each owner sets its own entries when it is built (or its tests set doubles); an entry left
// null finds nothing.
#pragma once

#include <cstdint>

// In the order Code_Constant_ResolveName tries them. Each owner installs its find when its table loads from
// the game file and clears it when the table is freed; the owner is named beside its kind.
enum CodeAssetKind : int32_t {
  kAssetObject,      // Object_LoadChunk
  kAssetSprite,      // Sprite_Load
  kAssetSound,       // Sound_Init
  kAssetAudio,       // Audio_Load
  kAssetBackground,  // Background_Load
  kAssetPath,        // Path_LoadChunk
  kAssetFont,        // Font_Load
  kAssetTimeLine,    // TimeLine_LoadChunk
  kAssetScript,      // Script_Clear (every table, even an empty one)
  kAssetRoom,        // Room_LoadChunk
  kAssetKindCount
};

struct CodeLookups {
  // The index of the first resource of that kind with exactly that name, or -1.
  int32_t (*assetFind[kAssetKindCount])(const char* name);
  // Extension functions: the id of the first function with that name, or -1; the argument count of an id,
  // -100 when none.
  int32_t (*extensionFindIdByName)(const char* name);
  int32_t (*extensionGetArgumentCount)(int32_t id);
};

extern CodeLookups g_CodeLookups;
