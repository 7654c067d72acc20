// The file family over a sandbox world.
#include "FilesFixture.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Files/Function/Function_File.h"

namespace library {

// Gives each test a fresh sandbox world with the file built-ins initialised over it, and lists the
// files found there.
void FilesTest::SetUp() {
  Library::SetUp();
  world = std::make_unique<test::SandboxWorld>();
  Function_File_Init();
}

void FilesTest::TearDown() {
  // Quitting writes out an ini still open, so the world's folders must still be there.
  Function_File_Quit();
  world.reset();
  Library::TearDown();
}

std::string FilesTest::Listing() const {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world->root))
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), world->root).string());
  // The directory iterator promises no order.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const std::string& file : files) text += file + "\n";
  return text;
}

}  // namespace library
