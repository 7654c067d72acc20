// A small world for tests of the file layer and the file built-ins: a game folder (with its data.win), a
// save folder, a working folder the process stands in, and a place outside all of them; their real paths,
// so symbolic links in $TMPDIR don't matter. Everything is put back as it was when the world goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace test {

class SandboxWorld {
 public:
  SandboxWorld();
  ~SandboxWorld();
  SandboxWorld(const SandboxWorld&) = delete;
  SandboxWorld& operator=(const SandboxWorld&) = delete;

  std::string root, game, save, work, outside;

 private:
  TempDir m_dir;
  std::string m_previousDirectory;
  std::string m_previousGamePath;
};

// Writes a zip archive at path holding the entries (name, contents); a name ending in '/' is a folder
// entry. False when libzip refused any step.
bool MakeZipArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace test
