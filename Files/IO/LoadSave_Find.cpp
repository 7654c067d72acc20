// The file-name search of the file built-ins: one list of names, found in the save area and then in the
// game's folder, handed out one at a time.
#include <string>
#include <vector>

#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Slots.h"
#include "Files/Support/Support_File.h"

namespace {

constexpr int32_t kPathBytes = 2048;

struct FileSearch {
  std::vector<std::string> names;
  size_t next = 0;
  bool active = false;
};

FileSearch g_Search;

}  // namespace

std::string FileFind_First(const char* mask, int32_t attributes) {
  FileFind_Close();
  if (mask == nullptr) return {};
  char path[kPathBytes];
  if (LoadSave_GetSavePath(path, sizeof path, mask)) FileM_FindFiles(path, attributes, &g_Search.names);
  if (LoadSave_GetBundlePath(path, sizeof path, mask)) FileM_FindFiles(path, attributes, &g_Search.names);
  // The runner's own temporary files are no names of the game's: a file being written is listed under its
  // name only once it exists, as file_exists answers for it.
  std::erase_if(g_Search.names, [](const std::string& name) { return LoadSave_IsBesideName(name); });
  if (g_Search.names.empty()) return {};
  g_Search.active = true;
  g_Search.next = 1;
  return g_Search.names[0];
}

std::string FileFind_Next() {
  if (!g_Search.active || g_Search.next >= g_Search.names.size()) return {};
  return g_Search.names[g_Search.next++];
}

void FileFind_Close() { g_Search = FileSearch{}; }
