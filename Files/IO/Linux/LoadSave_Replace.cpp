// Whole-file replacement that a crash or a full disk cannot tear: the new bytes go to a file beside the old
// one, reach the disk, and are renamed over it in one step; many files written together reach the disk
// together before any of them is renamed. The new file has no name while it is written where the file
// system allows that, so a run that is killed leaves nothing behind.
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

// A temporary file is named with the mark + the file's name (its first kBesideNameBytes bytes, so that it
// never passes the longest file name) + "." + the process id + "." + a count + ".tmp". The mark is a dot and
// a backslash: the sandbox reads every '\' of a game's name as a folder separator, so no name a game gives
// makes, opens, lists or removes such a file. Where the file system refuses a backslash in a name, a dot
// alone stands for it, and such a name is one a game may use too.
constexpr size_t kBesideNameBytes = 64;
constexpr std::string_view kBesideMark = ".\\";
constexpr std::string_view kBesideEnd = ".tmp";

std::string Numbers() {
  return "." + std::to_string(getpid()) + "." + std::to_string(g_ReplaceCounter++) + std::string(kBesideEnd);
}

std::string BesideName(const std::string& name, bool marked) {
  return std::string(marked ? kBesideMark : ".") + name.substr(0, kBesideNameBytes) + Numbers();
}

// The same temporary path (one BesideName made) with a new process id and count.
std::string Renumbered(const std::string& temporary) {
  size_t count = temporary.rfind('.', temporary.size() - kBesideEnd.size() - 1);
  return temporary.substr(0, temporary.rfind('.', count - 1)) + Numbers();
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

// A file without a name in the folder, which the file system drops by itself when the run ends before the
// file is named; -1 where the file system or the kernel has no such files. The file is named later through
// its entry in /proc, so without /proc it is not made at all.
int OpenUnnamed(const std::string& folder) {
  int file = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file < 0) return -1;
  struct stat info {};
  if (stat(("/proc/self/fd/" + std::to_string(file)).c_str(), &info) != 0) {
    close(file);
    return -1;
  }
  return file;
}

// Gives a file that has no name yet the name *temporary, or, when a run that was killed left a file of that
// name, the next free one (through *temporary). True at once for a file made with its name.
bool NameFile(int file, std::string* temporary) {
  struct stat info {};
  if (fstat(file, &info) != 0) return false;
  if (info.st_nlink > 0) return true;
  std::string entry = "/proc/self/fd/" + std::to_string(file);
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    *temporary = Renumbered(*temporary);
  }
  return false;
}

// Closes a file written through: true when keep, every byte was written (and, with sync, reached the disk)
// and the file has its name *temporary (NameFile); otherwise false with errno telling why (ECANCELED when
// not keep), and no file of that name is left.
bool CloseWritten(std::FILE* file, std::string* temporary, bool keep, bool sync) {
  int descriptor = fileno(file);
  struct stat info {};
  bool named = fstat(descriptor, &info) != 0 || info.st_nlink > 0;
  bool ok = keep && std::fflush(file) == 0 && std::ferror(file) == 0 && (!sync || fsync(descriptor) == 0) &&
            NameFile(descriptor, temporary);
  named = named || ok;
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok && named) unlink(temporary->c_str());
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

  // A file without a name, or else one under a name no one else uses, created exclusively; either with the
  // permissions a plain new file gets (umask).
  bool marked = true;
  int file = OpenUnnamed(folder);
  *temporary = folder + "/" + BesideName(name, marked);
  for (int attempt = 0; file < 0 && attempt < 16; ++attempt) {
    file = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file >= 0) break;
    if (errno == EINVAL && marked)
      marked = false;  // a file system that takes no backslash in a name
    else if (errno != EEXIST)
      break;
    *temporary = folder + "/" + BesideName(name, marked);
  }
  if (file < 0) {
    temporary->clear();
    return nullptr;
  }
  if (std::FILE* stream = fdopen(file, "wb")) return stream;
  int error = errno;
  struct stat made {};
  bool named = fstat(file, &made) == 0 && made.st_nlink > 0;
  close(file);
  if (named) unlink(temporary->c_str());
  temporary->clear();
  errno = error;
  return nullptr;
}

bool LoadSave_IsBesideName(std::string_view name) { return name.starts_with(kBesideMark); }

bool LoadSave_FinishBeside(std::FILE* file, const std::string& temporary, const char* path, bool keep) {
  if (file == nullptr) return false;
  std::string named = temporary;
  if (!CloseWritten(file, &named, keep, true)) return false;
  if (std::rename(named.c_str(), path) != 0) {
    int error = errno;
    unlink(named.c_str());
    errno = error;
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

bool LoadSave_KeepBeside(std::FILE* file, std::string* temporary, bool keep) {
  return file != nullptr && CloseWritten(file, temporary, keep, false);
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
