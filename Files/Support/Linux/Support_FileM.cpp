// The Linux half of the file layer: existence tests, folder creation, tree deletion through directory
// descriptors (so a symbolic link swapped in mid-way is removed, never followed) and the run's private
// temporary folder made by mkdtemp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

char* g_TempDirectory = nullptr;

bool DeleteEntries(int folder);
bool DeleteEntry(int parent, const char* name, bool onlyFolder);

// Removes the entry name of the open folder parent: a folder with everything in it, anything else (a
// symbolic link included) as the entry itself. With onlyFolder, anything but a real folder is left alone.
bool DeleteEntry(int parent, const char* name, bool onlyFolder) {
  struct stat info;
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return !onlyFolder && unlinkat(parent, name, 0) == 0;
  int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0 && errno == EACCES && fchmodat(parent, name, (info.st_mode & 07777) | S_IRWXU, 0) == 0)
    folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;  // unreadable, or replaced by something else since it was looked at
  // Removing the entries needs write permission on their folder; it is going, so make it ours.
  if ((info.st_mode & S_IRWXU) != S_IRWXU) fchmod(folder, (info.st_mode & 07777) | S_IRWXU);
  bool emptied = DeleteEntries(folder);
  close(folder);
  return emptied && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool DeleteEntries(int folder) {
  int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : names)
    if (!DeleteEntry(folder, name.c_str(), false)) return false;
  return true;
}

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  return errno == EEXIST && FileM_DirectoryExists(path.c_str());
}

}  // namespace

char* FileM_GetCurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return StringDuplicate("");
    buffer.resize(buffer.size() * 2);
  }
  return StringDuplicate(buffer.data());
}

bool FileM_FileExists(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool FileM_DirectoryExists(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileM_CreateDirectory(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string folder = path;
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (FileM_DirectoryExists(folder.c_str())) return true;
  size_t at = folder.find_last_of('\\');
  if (at == std::string::npos) at = folder.find_last_of('/');
  // A parent to make first, unless the path is one relative component (its parent is the current folder)
  // or sits straight under the root.
  if (at != std::string::npos && at > 0 && !FileM_CreateDirectory(folder.substr(0, at).c_str())) return false;
  return MakeFolder(folder);
}

bool FileM_DeleteDirectory(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();  // a trailing '/' would follow a link
  return DeleteEntry(AT_FDCWD, folder.c_str(), true);
}

int32_t FileM_GetAttributes(const char* path) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) return -1;
  int32_t attributes = S_ISDIR(info.st_mode) ? kFileAttributeFolder : kFileAttributeArchive;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kFileAttributeReadOnly;
  const char* slash = std::strrchr(path, '/');
  if ((slash != nullptr ? slash[1] : path[0]) == '.') attributes |= kFileAttributeHidden;
  return attributes;
}

void FileM_FindFiles(const char* patternPath, int32_t requested, std::vector<std::string>* names) {
  if (patternPath == nullptr || patternPath[0] == '\0') return;
  std::string full = patternPath;
  size_t slash = full.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
  std::string pattern = slash == std::string::npos ? full : full.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!FileM_WildcardMatch(pattern.c_str(), name)) continue;
    int32_t attributes = FileM_GetAttributes((folder + "/" + name).c_str());
    if (attributes >= 0 && FileM_AttributeMatch(attributes, requested)) found.emplace_back(name);
  }
  closedir(dir);
  // The directory's own order depends on the file system; names come sorted, as one folder always lists
  // the same way.
  std::sort(found.begin(), found.end());
  for (std::string& name : found)
    if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(std::move(name));
}

void FileM_InitTempDirectory() {
  FileM_DeleteTempDirectory();
  // A run that ends through exit() (a game file that cannot be read, no device) takes its folder along too.
  static const bool deletedAtExit = std::atexit(FileM_DeleteTempDirectory) == 0;
  (void)deletedAtExit;
  const char* base = std::getenv("TMPDIR");
  std::vector<std::string> bases;
  if (base != nullptr && base[0] != '\0') bases.emplace_back(base);
  bases.emplace_back("/tmp");
  for (std::string& folder : bases) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string pattern = folder + "/vn_ttt_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) {  // a fresh name, mode 0700, made atomically
      g_TempDirectory = StringDuplicate(name.data());
      return;
    }
  }
}

char* FileM_GetTempDirectory() { return g_TempDirectory != nullptr ? StringDuplicate(g_TempDirectory) : nullptr; }

void FileM_DeleteTempDirectory() {
  if (g_TempDirectory == nullptr) return;
  FileM_DeleteDirectory(g_TempDirectory);
  MemoryManager_Free(g_TempDirectory);
  g_TempDirectory = nullptr;
}
