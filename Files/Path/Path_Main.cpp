// The path table: the PATH chunk loader, names, and the operations that add, delete, copy and assign paths.
#include "Files/Path/Path_Main.h"

#include <cstdio>

#include "Files/Base/Base_Resources.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

namespace {

ResourceTable<CPath> g_Paths;

}  // namespace

// The file's first walk has checked the table, the entries, their names and their points.
bool Path_LoadChunk(uint8_t* chunk, uint32_t, uint8_t* image) {
  Path_FreeAll();
  g_CodeLookups.assetFind[kAssetPath] = Path_FindByName;  // path names in code given as source text
  uint32_t count = GameFile_Get32(chunk);
  g_Paths.Reset(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    if (entry == 0) continue;
    auto* path = new CPath();
    path->Load(image + entry);
    uint32_t name = GameFile_Get32(image + entry);  // 0: no name
    g_Paths.Set(static_cast<int32_t>(i), path, name != 0 ? reinterpret_cast<const char*>(image + name) : "");
  }
  return true;
}

void Path_ResetTable() { Path_FreeAll(); }

void Path_FreeAll() {
  g_CodeLookups.assetFind[kAssetPath] = nullptr;
  g_Paths.Clear();
}

bool Path_Exists(int32_t index) { return g_Paths.Exists(index); }

CPath* Path_Get(int32_t index) { return g_Paths.Get(index); }

const char* Path_GetName(int32_t index) { return g_Paths.Name(index); }

int32_t Path_FindByName(const char* name) { return g_Paths.Find(name); }

int32_t Path_Add() {
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%d", g_Paths.Count());
  return g_Paths.Add(new CPath(), name);
}

bool Path_Delete(int32_t index) { return g_Paths.Delete(index); }

int32_t Path_Duplicate(int32_t index) {
  CPath* source = Path_Get(index);
  if (source == nullptr) return -1;
  int32_t copy = Path_Add();
  g_Paths.Get(copy)->Assign(source);
  return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
  CPath* from = Path_Get(source);
  if (from == nullptr || target < 0 || target >= g_Paths.Count()) return false;
  if (target == source) {
    Error_Runtime("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  CPath*& slot = g_Paths.Slot(target);
  if (slot == nullptr) slot = new CPath();
  slot->Assign(from);
  return true;
}
