// The path table: the PATH chunk loader, names, and the operations that add, delete, copy and assign paths.
#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

namespace {

std::vector<CPath*> g_Paths;   // a slot may be null
std::vector<char*> g_PathNames;  // tracked texts, parallel to g_Paths; null for a never-named slot

char* NewPathName(size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%zu", index);
  return StringDuplicate(name);
}

}  // namespace

// The file's first walk has checked the table, the entries, their names and their points.
bool Path_LoadChunk(uint8_t* chunk, uint32_t, uint8_t* image) {
  Path_FreeAll();
  g_CodeLookups.assetFind[kAssetPath] = Path_FindByName;  // path names in code given as source text
  uint32_t count = GameFile_Get32(chunk);
  g_Paths.assign(count, nullptr);
  g_PathNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    if (entry == 0) continue;
    auto* path = new CPath();
    path->Load(image + entry);
    g_Paths[i] = path;
    uint32_t name = GameFile_Get32(image + entry);  // 0: no name
    g_PathNames[i] = StringDuplicate(name != 0 ? reinterpret_cast<const char*>(image + name) : "");
  }
  return true;
}

void Path_ResetTable() { Path_FreeAll(); }

void Path_FreeAll() {
  g_CodeLookups.assetFind[kAssetPath] = nullptr;
  for (CPath* path : g_Paths) delete path;
  for (char* name : g_PathNames) MemoryManager_Free(name);
  g_Paths.clear();
  g_Paths.shrink_to_fit();
  g_PathNames.clear();
  g_PathNames.shrink_to_fit();
}

int32_t Path_GetCount() { return static_cast<int32_t>(g_Paths.size()); }

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

CPath* Path_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_Paths.size()) return nullptr;
  return g_Paths[static_cast<size_t>(index)];
}

const char* Path_GetName(int32_t index) {
  if (!Path_Exists(index) || g_PathNames[static_cast<size_t>(index)] == nullptr) return "<undefined>";
  return g_PathNames[static_cast<size_t>(index)];
}

int32_t Path_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_Paths.size(); ++i)
    if (g_Paths[i] != nullptr && g_PathNames[i] != nullptr && std::strcmp(g_PathNames[i], name) == 0)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t Path_Add() {
  size_t index = g_Paths.size();
  g_Paths.push_back(new CPath());
  g_PathNames.push_back(NewPathName(index));
  return static_cast<int32_t>(index);
}

bool Path_Delete(int32_t index) {
  if (!Path_Exists(index)) return false;
  auto i = static_cast<size_t>(index);
  delete g_Paths[i];
  g_Paths[i] = nullptr;
  MemoryManager_Free(g_PathNames[i]);
  g_PathNames[i] = nullptr;
  return true;
}

int32_t Path_Duplicate(int32_t index) {
  CPath* source = Path_Get(index);
  if (source == nullptr) return -1;
  int32_t copy = Path_Add();
  g_Paths[static_cast<size_t>(copy)]->Assign(source);
  return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
  CPath* from = Path_Get(source);
  if (from == nullptr || target < 0 || static_cast<size_t>(target) >= g_Paths.size()) return false;
  if (target == source) {
    Error_Runtime("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  CPath*& slot = g_Paths[static_cast<size_t>(target)];
  if (slot == nullptr) slot = new CPath();
  slot->Assign(from);
  return true;
}
