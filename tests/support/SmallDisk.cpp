// The small memory file system of the full-disk tests.
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>

namespace test {

// Mounts a 256 KB tmpfs on a folder, which Fill then uses up. A refused mount only leaves
// Mounted() false, so check it before Fill, which would otherwise write to the disk beneath.
SmallDisk::SmallDisk(const std::string& folder) : m_folder(folder) {
  std::filesystem::create_directories(folder);
  m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
}

SmallDisk::~SmallDisk() {
  if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
}

void SmallDisk::Fill() const {
  std::FILE* file = std::fopen((m_folder + "/filler").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // Without a buffer, each fwrite meets the full disk itself.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
  }
  // Single bytes take up what was too small for a whole block.
  while (std::fwrite("f", 1, 1, file) == 1) {
  }
  std::fclose(file);
}

}  // namespace test
