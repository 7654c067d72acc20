// A full disk for the tests of writes that fail for want of space: a small memory file system mounted on a
// folder and filled to the last byte. Mounting one needs the right to; without it a test skips.
#pragma once

#include <string>

namespace test {

class SmallDisk {
 public:
  // Mounts a memory file system of 256 KB on the folder (made when missing) for the object's life; whatever
  // the folder held is out of sight meanwhile.
  explicit SmallDisk(const std::string& folder);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return m_mounted; }
  const std::string& Path() const { return m_folder; }
  // Takes every byte left, with a file of its own named "filler".
  void Fill() const;

 private:
  std::string m_folder;
  bool m_mounted = false;
};

}  // namespace test
