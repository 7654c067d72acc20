// Whole-file replacement that a crash or a full disk cannot tear: the new bytes go to a file beside the old
// one, reach the disk, and are renamed over it in one step; many files written together reach the disk
// together before any of them is renamed. The new file has no name while it is written where the file
// system allows that, so a run that is killed leaves nothing behind; what a killed run left where a name
// could not be avoided is removed when the game next runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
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

// Whether an open file has a name in a folder (one made with it, or given since); true when that cannot be
// told, so that the name is removed with it.
bool HasName(int file) {
  struct stat info {};
  return fstat(file, &info) != 0 || info.st_nlink > 0;
}

// Gives a file that has no name yet the name *temporary, or, when a run that was killed left a file of that
// name, the next free one (through *temporary). True at once for a file made with its name.
bool NameFile(int file, std::string* temporary) {
  if (HasName(file)) return true;
  std::string entry = "/proc/self/fd/" + std::to_string(file);
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    *temporary = Renumbered(*temporary);
  }
  return false;
}

// Closes a file written through: true when keep and every byte was written (and, with sync, reached the
// disk). A kept file that has no name yet stays open through *held (a descriptor the caller closes; -1 for
// a file with a name); otherwise false with errno telling why (ECANCELED when not keep), and nothing of the
// file is left.
bool CloseWritten(std::FILE* file, const std::string& temporary, bool keep, bool sync, int* held) {
  *held = -1;
  int descriptor = fileno(file);
  bool named = HasName(descriptor);
  bool ok = keep && std::fflush(file) == 0 && std::ferror(file) == 0 && (!sync || fsync(descriptor) == 0);
  if (ok && !named) {
    *held = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    ok = *held >= 0;
  }
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    if (*held >= 0) close(*held);
    *held = -1;
    if (named) unlink(temporary.c_str());
  }
  errno = keep ? error : ECANCELED;
  return ok;
}

// Moves a finished file over path. One that has no name yet (held open) takes path itself when nothing has
// that name, so it never has another; else it is given its temporary name *temporary first (NameFile), as a
// file made with a name has, which is then renamed over path. False with errno telling why, and nothing of
// the file left; the caller closes held.
bool Place(int held, std::string* temporary, const char* path) {
  if (held >= 0) {
    std::string entry = "/proc/self/fd/" + std::to_string(held);
    if (linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST || !NameFile(held, temporary)) return false;
  }
  if (std::rename(temporary->c_str(), path) == 0) return true;
  int error = errno;
  unlink(temporary->c_str());
  errno = error;
  return false;
}

void CloseKeepingErrno(int file) {
  int error = errno;
  close(file);
  errno = error;
}

// An archive's entries are held open without a name until they are placed, up to this many at once and
// never more than half of the descriptors the process may have; past that an entry gets its temporary name
// at once (which the next run removes, should this one be killed). 512 leaves the rest of the run its
// descriptors well below 1024, the most that select() can wait on.
constexpr rlim_t kMostHeldEntries = 512;

size_t MostHeldEntries() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return static_cast<size_t>(std::min(kMostHeldEntries, limit.rlim_cur / 2));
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
  int held = -1;
  if (!CloseWritten(file, temporary, keep, true, &held)) return false;
  std::string named = temporary;
  bool placed = Place(held, &named, path);
  if (held >= 0) CloseKeepingErrno(held);
  if (placed) SyncFolder(FolderOf(path));
  return placed;
}

bool LoadSave_KeepBeside(std::FILE* file, LoadSaveKept entry, bool keep, std::vector<LoadSaveKept>* kept) {
  if (file == nullptr) return false;
  int held = -1;
  if (!CloseWritten(file, entry.temporary, keep, false, &held)) return false;
  static const size_t most = MostHeldEntries();
  if (held >= 0 && kept->size() >= most) {
    bool named = NameFile(held, &entry.temporary);
    CloseKeepingErrno(held);
    if (!named) return false;
    held = -1;
  }
  entry.held = held;
  kept->push_back(std::move(entry));
  return true;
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
    std::string temporary = kept[i].temporary;
    placed[i] = Place(kept[i].held, &temporary, kept[i].path.c_str());
    if (kept[i].held >= 0) close(kept[i].held);
  }
  SyncFileSystems(folders);
  return placed;
}

void LoadSave_DropBeside(const std::vector<LoadSaveKept>& kept) {
  for (const LoadSaveKept& file : kept) {
    if (file.held >= 0)
      close(file.held);
    else
      unlink(file.temporary.c_str());
  }
}

namespace {

// The process id in a marked temporary name (BesideName), 0 when the name is not one.
pid_t BesideNameProcess(std::string_view name) {
  if (!name.starts_with(kBesideMark) || !name.ends_with(kBesideEnd)) return 0;
  name.remove_suffix(kBesideEnd.size());
  auto number = [&name]() -> std::string_view {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || dot < kBesideMark.size()) return {};
    std::string_view digits = name.substr(dot + 1);
    name = name.substr(0, dot);
    return digits.find_first_not_of("0123456789") == std::string_view::npos ? digits : std::string_view{};
  };
  if (number().empty()) return 0;  // the count
  std::string_view digits = number();
  if (digits.empty() || digits.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(digits)));
}

// Whether a process of that id is running (one of another user's counts too).
bool ProcessRuns(pid_t process) { return kill(process, 0) == 0 || errno == EPERM; }

}  // namespace

void LoadSave_RemoveLeftBeside(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
  for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    std::string name = walk->path().filename().string();
    pid_t process = BesideNameProcess(name);
    std::error_code kind;
    if (process > 0 && walk->symlink_status(kind).type() == fs::file_type::regular && !ProcessRuns(process))
      unlink(walk->path().c_str());
  }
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
