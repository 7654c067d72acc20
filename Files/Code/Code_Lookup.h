// Lookups by name that name resolution needs from the modules owning resources, scripts and extension
// functions. Each owner sets its own entries when it is built (or its tests set doubles); an entry left
// null finds nothing.
#pragma once

#include <cstdint>

// In the order Code_Constant_ResolveName tries them.
enum CodeAssetKind : int32_t {
  kAssetObject,
  kAssetSprite,
  kAssetSound,
  kAssetAudio,
  kAssetBackground,
  kAssetPath,
  kAssetFont,
  kAssetTimeLine,
  kAssetScript,
  kAssetRoom,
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
