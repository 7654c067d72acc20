// The Linux half of the sandbox: full paths made lexically, prefix tests on separator boundaries,
// symbolic links in the save area never followed out of it, and whole-file reads and writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kPathBuffer = 2048;

// Bytes a whole-file read takes between two questions to its stop.
constexpr int32_t kReadPiece = 16 << 20;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "C:\x", "C:x" and "\\server\share" name places on another system; they never count as inside.
bool IsForeignName(const char* name) {
  bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
  bool network = IsSeparator(name[0]) && IsSeparator(name[1]);
  return drive || network;
}

std::string CurrentDirectory() {
  char* current = FileM_GetCurrentDirectory();
  std::string text = current;
  MemoryManager_Free(current);
  return text;
}

// The full path of a name with '\' read as '/', "." and ".." collapsed without asking the file system
// (".." never climbs above the root), no repeated or trailing separator.
std::string FullPath(const std::string& name, const std::string& current) {
  std::string text = name;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.empty() || text[0] != '/') text = current + "/" + text;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  return full.empty() ? "/" : full;
}

// path is folder itself or lies below it; "/games/x" is not inside "/games/xy".
bool IsWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// What follows folder in path, without the separator between them.
std::string RestAfter(const std::string& path, const std::string& folder) {
  size_t skip = folder == "/" ? 1 : folder.size() + 1;
  return skip >= path.size() ? std::string() : path.substr(skip);
}

std::string Join(const std::string& folder, const std::string& rest) {
  if (rest.empty()) return folder;
  return folder == "/" ? "/" + rest : folder + "/" + rest;
}

bool DialogMatch(const DialogFile* list, const std::string& full) {
  // Names on this system are case-sensitive, so only the very path picked (or a path below a picked
  // folder) passes.
  for (const DialogFile* entry = list; entry != nullptr; entry = entry->next)
    if (entry->folder ? IsWithin(full, entry->path) : full == entry->path) return true;
  return false;
}

// The path (full, as FullPath makes it) with every symbolic link along it resolved as the kernel would
// follow it, its last part included, and also a link whose target does not exist yet: writing through such
// a link would make the target. What does not exist is kept as written. Empty when the path cannot be
// looked at, or its links go round.
std::string ResolveLinks(const std::string& path) {
  constexpr int kMostLinks = 40;     // as many as the kernel follows in one path
  std::vector<std::string> pending;  // the parts still to walk, the next one last
  auto push = [&pending](const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) parts.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push(path);
  std::string resolved;  // "" for the root
  bool missing = false;  // a part did not exist: the rest is taken as written
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      resolved.erase(resolved.rfind('/') == std::string::npos ? 0 : resolved.rfind('/'));
      continue;
    }
    std::string next = resolved + "/" + part;
    struct stat info {};
    if (!missing && lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return {};
      missing = true;
    } else if (!missing && S_ISLNK(info.st_mode)) {
      if (++links > kMostLinks) return {};
      char target[PATH_MAX];
      ssize_t length = readlink(next.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return {};
      std::string text(target, static_cast<size_t>(length));
      if (text[0] == '/') resolved.clear();
      push(text);
      continue;
    }
    resolved = std::move(next);
  }
  return resolved.empty() ? "/" : resolved;
}

// The mapped path, with every symbolic link along it resolved, still lies in the save area.
bool StaysInSaveArea(const std::string& path, const std::string& saveFolder) {
  std::string resolved = ResolveLinks(path);
  std::string area = ResolveLinks(saveFolder);
  return !resolved.empty() && !area.empty() && IsWithin(resolved, area);
}

LoadSaveFolders g_Folders = {};  // constant-initialised: the run installs it while the program starts

const char* GameFolder() { return g_Folders.game != nullptr ? g_Folders.game() : "./"; }
const char* SaveFolder() { return g_Folders.save != nullptr ? g_Folders.save() : nullptr; }
// The working folder, null when there is none.
const char* WorkingDirectory() {
  const char* folder = g_Folders.working != nullptr ? g_Folders.working() : nullptr;
  return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

bool Deliver(char* out, int32_t size, const std::string& path) {
  if (out == nullptr || size <= 0) return false;
  if (path.empty() || path.size() >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

bool Refuse(char* out, int32_t size, const std::string& full) {
  g_Console->Output("Error! not allowing save with filename '%s'\n", full.c_str());
  Deliver(out, size, {});
  return false;
}

std::string MapBundle(const char* name) {
  if (name == nullptr || IsForeignName(name)) return {};
  std::string current = FullPath(CurrentDirectory(), "/");
  std::string full = FullPath(name, current);
  std::string game = FullPath(GameFolder(), current);
  if (IsWithin(full, current)) return IsWithin(full, game) ? full : Join(game, RestAfter(full, current));
  if (const char* workingDirectory = WorkingDirectory()) {
    std::string working = FullPath(workingDirectory, current);
    if (IsWithin(full, working)) return Join(game, RestAfter(full, working));
  }
  return DialogMatch(g_OpenDialogFiles, full) ? full : std::string();
}

std::string SavePath(const char* name) {
  char path[kPathBuffer];
  return LoadSave_GetSavePath(path, sizeof path, name) ? std::string(path) : std::string();
}

std::string BundlePath(const char* name) {
  char path[kPathBuffer];
  return LoadSave_GetBundlePath(path, sizeof path, name) ? std::string(path) : std::string();
}

// Opens without blocking (a pipe never stalls the caller) and only when the path is a regular file.
int OpenRegularFile(const char* path, struct stat* info) {
  if (path == nullptr || path[0] == '\0') return -1;
  int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return -1;
  if (fstat(file, info) != 0 || !S_ISREG(info->st_mode)) {
    close(file);
    return -1;
  }
  return file;
}

bool FileIsReadable(const std::string& path) {
  struct stat info;
  int file = OpenRegularFile(path.c_str(), &info);
  if (file < 0) return false;
  close(file);
  return true;
}

}  // namespace

void LoadSave_SetFolderHooks(const LoadSaveFolders& folders) { g_Folders = folders; }

std::string LoadSave_FullPath(const char* name) {
  return FullPath(name != nullptr ? name : "", FullPath(CurrentDirectory(), "/"));
}

bool LoadSave_GetBundlePath(char* out, int32_t size, const char* name) { return Deliver(out, size, MapBundle(name)); }

namespace {

// The save-area path of a name. The area's own folder is a place for files, never a file itself: a name
// that maps onto it ("", ".", "sub/..", the current folder) is refused unless the caller names a folder
// that may be the area (where to unpack, where another game keeps its saves).
bool MapIntoSaveArea(char* out, int32_t size, const char* name, bool areaAllowed) {
  if (name == nullptr) return Deliver(out, size, {});
  const char* saveFolder = SaveFolder();
  // No save area yet (the game's name is not known): nothing is saved anywhere.
  if (saveFolder == nullptr || saveFolder[0] == '\0') return Deliver(out, size, {});
  if (IsForeignName(name)) return Refuse(out, size, name);

  std::string current = FullPath(CurrentDirectory(), "/");
  std::string full = FullPath(name, current);
  std::string save = FullPath(saveFolder, current);
  bool picked = DialogMatch(g_SaveDialogFiles, full);

  // The save area is tested first: it often lies below the current folder (the home folder), and a path
  // already mapped into it must map to itself.
  std::string mapped;
  if (IsWithin(full, save)) {
    mapped = full;
  } else if (IsWithin(full, current)) {
    mapped = Join(save, RestAfter(full, current));
  } else if (const char* workingDirectory = WorkingDirectory()) {
    std::string working = FullPath(workingDirectory, current);
    if (IsWithin(full, working)) mapped = Join(save, RestAfter(full, working));
  }

  if (!mapped.empty()) {
    if (!StaysInSaveArea(mapped, save) || mapped.size() >= static_cast<size_t>(size)) return Refuse(out, size, full);
    if (!areaAllowed && mapped == save) return Refuse(out, size, full);
    if (picked) g_Console->Output("Warning! Save location - redirected to: '%s'\n", mapped.c_str());
    return Deliver(out, size, mapped);
  }
  if (picked) {
    if (full.size() >= static_cast<size_t>(size)) return Refuse(out, size, full);
    return Deliver(out, size, full);
  }
  return Refuse(out, size, full);
}

}  // namespace

bool LoadSave_GetSavePath(char* out, int32_t size, const char* name) { return MapIntoSaveArea(out, size, name, false); }

bool LoadSave_GetSaveFolderPath(char* out, int32_t size, const char* name) {
  return MapIntoSaveArea(out, size, name, true);
}

uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size, bool (*stop)()) {
  struct stat info;
  int file = OpenRegularFile(path, &info);
  if (file < 0) return nullptr;
  if (info.st_size < 0 || info.st_size >= INT32_MAX) {
    close(file);
    return nullptr;
  }
  auto length = static_cast<int32_t>(info.st_size);
  auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(length) + 1, true));
  int32_t got = 0;
  while (got < length) {
    if (got != 0 && stop != nullptr && stop()) {
      close(file);
      MemoryManager_Free(bytes);
      errno = ECANCELED;
      return nullptr;
    }
    ssize_t n = read(file, bytes + got, static_cast<size_t>(std::min(length - got, kReadPiece)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank while it was read: keep what was there
    got += static_cast<int32_t>(n);
  }
  close(file);
  *size = got;
  return bytes;
}

uint8_t* LoadSave_LoadFromSaveArea(const char* name, int32_t* size, bool (*stop)()) {
  std::string path = SavePath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size, stop);
}

uint8_t* LoadSave_LoadFromBundle(const char* name, int32_t* size, bool (*stop)()) {
  std::string path = BundlePath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size, stop);
}

bool LoadSave_SaveFileExists(const char* name) {
  std::string path = SavePath(name);
  return !path.empty() && FileIsReadable(path);
}

bool LoadSave_BundleFileExists(const char* name) {
  std::string path = BundlePath(name);
  return !path.empty() && FileIsReadable(path);
}

int LoadSave_OpenInPlace(const char* path, int flags) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  flags |= O_CLOEXEC;
  const char* saveFolder = SaveFolder();
  std::string current = FullPath(CurrentDirectory(), "/");
  std::string full = FullPath(path, current);
  std::string save = saveFolder != nullptr && saveFolder[0] != '\0' ? FullPath(saveFolder, current) : std::string();
  if (save.empty() || !IsWithin(full, save)) return open(full.c_str(), flags, 0666);  // a file the player picked

  // The links along the path are followed here, where each is tested, and never by the opens below: a part
  // that became a link since is refused by them.
  std::string area = ResolveLinks(save);
  std::string resolved = ResolveLinks(full);
  if (area.empty() || resolved.empty() || !IsWithin(resolved, area) || resolved == area) {
    errno = EACCES;
    return -1;
  }
  int folder = open(area.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string rest = RestAfter(resolved, area);
  size_t start = 0;
  for (size_t slash = rest.find('/'); folder >= 0 && slash != std::string::npos; slash = rest.find('/', start)) {
    int next = openat(folder, rest.substr(start, slash - start).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    close(folder);
    errno = error;
    folder = next;
    start = slash + 1;
  }
  if (folder < 0) return -1;
  int file = openat(folder, rest.substr(start).c_str(), flags | O_NOFOLLOW, 0666);
  int error = errno;
  close(folder);
  errno = error;
  return file;
}

bool _WriteFile(const char* path, const void* bytes, int32_t size) {
  if (path != nullptr && LoadSave_ReplaceFile(path, bytes, size)) return true;
  std::perror("_WriteFile");
  return false;
}

void LoadSave_PlatformInit() {}
