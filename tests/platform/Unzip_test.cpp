// Unzipping archives into the save area: files and folders written under the target, the entry count
// returned, hostile entry names that would climb out of the target refused, and damaged entries left out
// whole.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Object/Object_Command.h"
#include "SandboxFixture.h"
#include "support/GameFixture.h"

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

// The first entry's CRC, or its size, as both its local header and the central directory give it.
enum class Field { Crc, Size };
std::string WithField(std::string zip, Field field, uint32_t value) {
  size_t local = zip.find("PK\x03\x04"), central = zip.find("PK\x01\x02");
  size_t at[2] = {local + (field == Field::Crc ? 14 : 22), central + (field == Field::Crc ? 16 : 24)};
  for (size_t offset : at) std::memcpy(zip.data() + offset, &value, 4);  // little-endian, as the file
  return zip;
}

// An entry whose data fails libzip's check or is not the size it claims is not written, not even in part,
// and is named on the console; the entries after it still are, and the count is still the archive's.
TEST_F(UnzipTest, DamagedEntriesAreLeftOutWhole) {
  std::string text(2000, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
  std::string good = outside + "/good.zip";
  MakeArchive(good, {{"damaged.txt", text}, {"after.txt", "after"}});
  std::string zip = test::ReadFile(good);
  uint32_t crc = 0;
  std::memcpy(&crc, zip.data() + zip.find("PK\x01\x02") + 16, 4);
  // The first entry's stored bytes follow its 30-byte local header, its name and its extra field.
  size_t data = 30 + static_cast<uint8_t>(zip[26]) + static_cast<uint8_t>(zip[28]);
  std::string altered = zip;
  for (size_t i = data + 4; i < data + 12; ++i) altered[i] ^= 0x5A;

  struct Case {
    const char* name;
    std::string archive;
    int32_t count;
    bool damagedWritten;
  };
  const Case cases[] = {
      {"good", zip, 2, true},
      {"wrong CRC", WithField(zip, Field::Crc, crc ^ 1), 2, false},
      {"altered data", altered, 2, false},
      {"data shorter than its size", WithField(zip, Field::Size, 100000), 2, false},
      {"data longer than its size", WithField(zip, Field::Size, 265), 2, false},
      {"cut archive", zip.substr(0, zip.size() - 30), 0, false},
  };
  const std::string failed = "UNZIP: Failed to write compressed file entry :o\n";
  for (const Case& c : cases) {
    std::string archive = outside + "/case.zip";
    test::WriteFile(archive, c.archive);
    std::string target = std::string("unpacked/") + c.name;
    test::ConsoleCapture console;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Command_Unzip(archive.c_str(), target.c_str()), c.count) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name << ": nothing but the console is told";

    std::string folder = save + "/" + target;
    std::vector<std::string> written;
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    if (c.count == 0) {
      EXPECT_TRUE(written.empty()) << c.name;
      EXPECT_EQ(console.diagnostics.text, "Unable to open " + archive + " for decompression\n") << c.name;
      continue;
    }
    if (c.damagedWritten) {
      EXPECT_EQ(written, (std::vector<std::string>{"after.txt", "damaged.txt"})) << c.name;
      EXPECT_EQ(test::ReadFile(folder + "/damaged.txt"), text) << c.name;
      EXPECT_EQ(console.diagnostics.text, "") << c.name;
    } else {
      EXPECT_EQ(written, std::vector<std::string>{"after.txt"}) << c.name << ": no part of the damaged entry";
      EXPECT_EQ(console.diagnostics.text, failed) << c.name;
    }
    EXPECT_EQ(test::ReadFile(folder + "/after.txt"), "after") << c.name;
  }
}

}  // namespace
