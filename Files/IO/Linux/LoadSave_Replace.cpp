// Whole-file replacement that a crash or a full disk cannot tear: the new bytes go to a temporary file
// beside the old one, reach the disk, and are renamed over it in one step; many files written together
// reach the disk together before any of them is renamed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Files/IO/LoadSaveFOpen.h"

namespace {

std::atomic<uint32_t> g_ReplaceCounter{0};

// A temporary file is named "." + the file's name (its first kBesideNameBytes bytes, so that it never passes
// the longest file name) + "." + the process id + "." + a count + ".tmp".
constexpr size_t kBesideNameBytes = 64;
constexpr std::string_view kBesideEnd = ".tmp";

std::string BesideName(const std::string& name) {
  return "." + name.substr(0, kBesideNameBytes) + "." + std::to_string(getpid()) + "." +
         std::to_string(g_ReplaceCounter++) + std::string(kBesideEnd);
}

// A number as std::to_string writes a process id or a count: digits, no leading zero.
bool IsCount(std::string_view digits) {
  return !digits.empty() && digits.size() <= 10 && (digits[0] != '0' || digits.size() == 1) &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder's own entry is flushed too, so the rename itself survives a power cut.
void SyncFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

// Closes a file written through: true when keep and every byte was written (and, with sync, reached the
// disk); otherwise false with errno telling why (ECANCELED when not keep).
bool CloseWritten(std::FILE* file, bool keep, bool sync) {
  bool ok = keep && std::fflush(file) == 0 && std::ferror(file) == 0 && (!sync || fsync(fileno(file)) == 0);
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = keep ? error : ECANCELED;
  return ok;
}

// Flushes every file system the folders lie on, each once; false when one reports that it could not write
// what it held, or a folder cannot be opened.
bool SyncFileSystems(const std::set<std::string>& folders) {
  std::vector<dev_t> done;
  bool ok = true;
  for (const std::string& folder : folders) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (dir < 0 || fstat(dir, &info) != 0) {
      ok = false;
    } else if (std::find(done.begin(), done.end(), info.st_dev) == done.end()) {
      done.push_back(info.st_dev);
      ok = syncfs(dir) == 0 && ok;
    }
    if (dir >= 0) close(dir);
  }
  return ok;
}

}  // namespace

std::FILE* LoadSave_OpenBeside(const char* path, std::string* temporary) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  // A folder of that name would refuse the finished file only when it is moved over it: refused here,
  // before a byte is written. (A link is replaced itself, whatever it leads to.)
  struct stat info {};
  if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  std::string target = path;
  std::string folder = FolderOf(target);
  size_t slash = target.find_last_of('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  // A name no one else uses, created exclusively, with the permissions a plain new file gets (umask).
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporary = folder + "/" + BesideName(name);
    int file = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0 && errno == EEXIST) continue;
    if (file < 0) break;
    if (std::FILE* stream = fdopen(file, "wb")) return stream;
    int error = errno;
    close(file);
    unlink(temporary->c_str());
    errno = error;
    break;
  }
  temporary->clear();
  return nullptr;
}

bool LoadSave_IsBesideName(std::string_view name) {
  if (name.size() <= kBesideEnd.size() || name[0] != '.' || !name.ends_with(kBesideEnd)) return false;
  std::string_view rest = name.substr(1, name.size() - 1 - kBesideEnd.size());  // name.pid.count
  for (int number = 0; number < 2; ++number) {
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || !IsCount(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
  }
  return rest.size() <= kBesideNameBytes;
}

bool LoadSave_FinishBeside(std::FILE* file, const std::string& temporary, const char* path, bool keep) {
  if (file == nullptr) return false;
  bool ok = CloseWritten(file, keep, true);
  int error = errno;
  if (ok && std::rename(temporary.c_str(), path) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

bool LoadSave_KeepBeside(std::FILE* file, const std::string& temporary, bool keep) {
  if (file == nullptr) return false;
  if (CloseWritten(file, keep, false)) return true;
  int error = errno;
  unlink(temporary.c_str());
  errno = error;
  return false;
}

std::vector<bool> LoadSave_PlaceBeside(const std::vector<LoadSaveKept>& kept) {
  std::vector<bool> placed(kept.size(), false);
  std::set<std::string> folders;
  for (const LoadSaveKept& file : kept) folders.insert(FolderOf(file.path));
  // Every byte on the disk before any name changes, so that no rename can leave a file that is not whole.
  if (!SyncFileSystems(folders)) {
    LoadSave_DropBeside(kept);
    return placed;
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    placed[i] = std::rename(kept[i].temporary.c_str(), kept[i].path.c_str()) == 0;
    if (!placed[i]) unlink(kept[i].temporary.c_str());
  }
  SyncFileSystems(folders);
  return placed;
}

void LoadSave_DropBeside(const std::vector<LoadSaveKept>& kept) {
  for (const LoadSaveKept& file : kept) unlink(file.temporary.c_str());
}

bool LoadSave_ReplaceFile(const char* path, const void* bytes, int32_t size) {
  std::string temporary;
  std::FILE* file = LoadSave_OpenBeside(path, &temporary);
  if (file == nullptr) return false;
  size_t length = size > 0 && bytes != nullptr ? static_cast<size_t>(size) : 0;
  bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
  int error = errno;
  bool ok = LoadSave_FinishBeside(file, temporary, path, written);
  if (!written) errno = error;
  return ok;
}
