// Whole-file replacement that a crash cannot tear: the new bytes go to a temporary file beside the old
// one, reach the disk, and are renamed over it in one step.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "Files/IO/LoadSaveFOpen.h"

namespace {

std::atomic<uint32_t> g_ReplaceCounter{0};

bool WriteAll(int file, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(file, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The folder's own entry is flushed too, so the rename itself survives a power cut.
void SyncFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

}  // namespace

bool LoadSave_ReplaceFile(const char* path, const void* bytes, int32_t size) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  std::string target = path;
  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  // A name no one else uses (the name cut short, so it never passes the longest file name), created
  // exclusively, with the permissions a plain new file gets (umask).
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < 16 && file < 0; ++attempt) {
    temporary = folder + "/." + name.substr(0, 64) + "." + std::to_string(getpid()) + "." +
                std::to_string(g_ReplaceCounter++) + ".tmp";
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) return false;
  }
  if (file < 0) return false;

  size_t length = size > 0 && bytes != nullptr ? static_cast<size_t>(size) : 0;
  bool ok = WriteAll(file, static_cast<const uint8_t*>(bytes), length) && fsync(file) == 0;
  int error = errno;
  if (close(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  SyncFolder(folder);
  return true;
}
