// File-system operations for the file built-ins, each on the sandbox's paths of a name.
#include <cstdio>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns a name from the game into a real path and runs one file-system operation on it. Existence
// tests, attributes and the source of a copy fall back to the bundle when the first place has
// nothing, while operations that change something never use a bundle path. An empty string stands
// for a path that could not be made, and it is tested before the disk is touched.
constexpr int32_t kPathBytes = 2048;

std::string BundlePath(const char* name) {
  char path[kPathBytes];
  return LoadSave_GetBundlePath(path, sizeof path, name) ? std::string(path) : std::string();
}

}  // namespace

bool LoadSave_FileExists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

bool LoadSave_DeleteFile(const char* name) {
  // A file that exists only in the bundle ends here with false and stays where it is.
  if (!LoadSave_SaveFileExists(name)) return false;
  std::string path = LoadSave_WritePath(name, false);
  return !path.empty() && std::remove(path.c_str()) == 0;
}

bool LoadSave_RenameFile(const char* from, const char* to) {
  if (!LoadSave_SaveFileExists(from)) return false;
  std::string source = LoadSave_WritePath(from, false);
  std::string target = LoadSave_WritePath(to, false);
  // On POSIX, rename replaces a target file that already exists.
  return !source.empty() && !target.empty() && std::rename(source.c_str(), target.c_str()) == 0;
}

int32_t LoadSave_CopyFile(const char* source, const char* destination) {
  int32_t size = 0;
  uint8_t* bytes = LoadSave_SaveFileExists(source) ? LoadSave_LoadFromSaveArea(source, &size) : nullptr;
  // Reached both when the save area has no such file and when loading it from there gave nothing.
  if (bytes == nullptr) bytes = LoadSave_LoadFromBundle(source, &size);
  if (bytes == nullptr) {
    g_Console->Output("Unable to open source file %s\n", source != nullptr ? source : "");
    return -1;
  }
  // The source is already whole in memory here, so a destination that names the same file does not
  // disturb the reading.
  std::string path = LoadSave_WritePath(destination, true);
  bool copied = false;
  if (path.empty())
    g_Console->Output("Unable to open destination file %s\n", destination != nullptr ? destination : "");
  else
    copied = LoadSave_SaveMappedFile(path, bytes, size);
  MemoryManager_Free(bytes);
  return copied ? 0 : -1;
}

bool LoadSave_DirectoryExists(const char* name) {
  std::string save = LoadSave_FolderPath(name);
  if (!save.empty() && FileM_DirectoryExists(save.c_str())) return true;
  std::string bundle = BundlePath(name);
  return !bundle.empty() && FileM_DirectoryExists(bundle.c_str());
}

bool LoadSave_CreateDirectory(const char* name) {
  std::string path = LoadSave_FolderPath(name);
  return !path.empty() && FileM_CreateDirectory(path.c_str());
}

bool LoadSave_DestroyDirectory(const char* name) {
  std::string path = LoadSave_WritePath(name, false);
  return !path.empty() && FileM_DeleteDirectory(path.c_str());
}

int32_t LoadSave_FileAttributes(const char* name) {
  constexpr int32_t kReported = 0x37;
  std::string save = LoadSave_FolderPath(name);
  int32_t attributes = save.empty() ? -1 : FileM_GetAttributes(save.c_str());
  if (attributes < 0) {
    std::string bundle = BundlePath(name);
    attributes = bundle.empty() ? -1 : FileM_GetAttributes(bundle.c_str());
  }
  // The mask keeps bits 0, 1, 2, 4 and 5, so 0x90 becomes 0x10. A path found in neither place
  // gives 0, the same as one with none of these bits set.
  return attributes < 0 ? 0 : attributes & kReported;
}
