// Whole-file replacement that a crash or a full disk cannot tear: the new bytes go to a temporary file
// beside the old one, reach the disk, and are renamed over it in one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "Files/IO/LoadSaveFOpen.h"

namespace {

std::atomic<uint32_t> g_ReplaceCounter{0};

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

  // A name no one else uses (the name cut short, so it never passes the longest file name), created
  // exclusively, with the permissions a plain new file gets (umask).
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporary = folder + "/." + name.substr(0, 64) + "." + std::to_string(getpid()) + "." +
                 std::to_string(g_ReplaceCounter++) + ".tmp";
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

bool LoadSave_FinishBeside(std::FILE* file, const std::string& temporary, const char* path, bool keep) {
  if (file == nullptr) return false;
  bool ok = keep && std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fileno(file)) == 0;
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    errno = keep ? error : ECANCELED;
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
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
