// Unzipping archives into the save area: files and folders written under the target, the entry count
// returned, and hostile entry names that would climb out of the target refused.
#include <filesystem>

#include "Files/Object/Object_Command.h"
#include "SandboxFixture.h"

namespace {

class UnzipTest : public SandboxTest {
 protected:
  static void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    ASSERT_TRUE(test::MakeZipArchive(path, entries)) << path;
  }
};

TEST_F(UnzipTest, FilesAndFoldersAreWrittenUnderTheSaveArea) {
  std::string archive = outside + "/good.zip";
  MakeArchive(archive, {{"top.txt", "top"}, {"folder/", ""}, {"folder/inner.txt", "inner"}, {"empty.txt", ""}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(Command_Unzip(archive.c_str(), "unpacked"), 4) << "the archive's entry count";
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadFile(save + "/unpacked/top.txt"), "top");
  EXPECT_EQ(test::ReadFile(save + "/unpacked/folder/inner.txt"), "inner");
  EXPECT_FALSE(std::filesystem::exists(save + "/unpacked/empty.txt")) << "entries of size 0 are not written";

  testing::internal::CaptureStdout();
  EXPECT_EQ(Command_Unzip((outside + "/missing.zip").c_str(), "unpacked"), 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(UnzipTest, HostileNamesWriteNothingOutsideTheTarget) {
  std::string archive = outside + "/bad.zip";
  MakeArchive(archive, {{"../escaped.txt", "x"},
                        {"/abs.txt", "x"},
                        {"a/../../climbed.txt", "x"},
                        {"..\\back.txt", "x"},
                        {"C:/drive.txt", "x"},
                        {"sub/../kept.txt", "kept"}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(Command_Unzip(archive.c_str(), "target"), 6);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadFile(save + "/target/kept.txt"), "kept") << "a name that stays inside is written";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.find(".zip") != std::string::npos || path.ends_with("data.win")) continue;
    EXPECT_EQ(path, save + "/target/kept.txt") << "nothing else was written anywhere";
  }
}

}  // namespace
