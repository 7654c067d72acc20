// Path splitting, folder creation and deletion, the run's temporary folder and the script file handles.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_File.h"
#include "SandboxFixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the path splitters, folder creation and deletion, the run's temporary folder and the script
// file handles against real folders on disk. The splitters return strings the caller must free, so
// Take copies the text and frees the original; a null becomes "<null>", which makes a comparison
// fail readably and not crash. The handle tests work on the sandbox's game and save folders:
// opening for reading looks in the game folder first and then in the save area, and what was
// written is checked in the save area after File_Close.
std::string Take(char* text) {
  std::string copy = text != nullptr ? text : "<null>";
  MemoryManager_Free(text);
  return copy;
}

}  // namespace

TEST(FileLayer, PathSplitting) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* drive;
  } cases[] = {
      {"a/b\\c.txt", "a/b", "c.txt", ".txt", ""},  // the last '\' wins over a later '/'
      {"c.txt", "", "c.txt", ".txt", ""},
      {"/c.txt", "", "c.txt", ".txt", ""},        // the separator is the first character
      {"a/b/c", "a/b", "c", "", ""},
      {"a.d/c", "a.d", "c", "", ""},              // a dot in a folder is no extension
      {"C:\\x\\y.tar.gz", "C:\\x", "y.tar.gz", ".gz", "C:"},
      {"", "", "", "", ""},
  };
  // The folder comes back without its closing separator, so "/c.txt" and "c.txt" both give an
  // empty folder and a caller can't tell them apart by it. The extension starts at the last dot of
  // the name: "y.tar.gz" gives ".gz".
  for (const Case& c : cases) {
    EXPECT_EQ(Take(FileM_GetFilePath(c.path)), c.folder) << c.path;
    EXPECT_EQ(Take(FileM_GetFileName(c.path)), c.name) << c.path;
    EXPECT_EQ(Take(FileM_GetExtension(c.path)), c.extension) << c.path;
    EXPECT_EQ(Take(FileM_GetDrive(c.path)), c.drive) << c.path;
  }
}

TEST(FileLayer, CreateAndDeleteFolders) {
  test::TempDir dir;
  std::string deep = dir / "a/b/c";
  // Missing parents are made along the way, and a closing slash is accepted.
  EXPECT_TRUE(FileM_CreateDirectory((deep + "/").c_str()));
  EXPECT_TRUE(FileM_DirectoryExists(deep.c_str()));
  EXPECT_TRUE(FileM_CreateDirectory(deep.c_str()));  // already there
  EXPECT_FALSE(FileM_CreateDirectory(""));
  EXPECT_FALSE(FileM_CreateDirectory(nullptr));
  test::WriteFile(dir / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it and the call reports failure.
  EXPECT_FALSE(FileM_CreateDirectory((dir / "file/sub").c_str()));
  EXPECT_TRUE(FileM_FileExists((dir / "file").c_str()));
  EXPECT_FALSE(FileM_FileExists(deep.c_str()));
  EXPECT_FALSE(FileM_DirectoryExists((dir / "file").c_str()));

  // Only the part before the last separator is made into folders; the file name itself is left
  // uncreated.
  File_CreateDirectoriesFor((dir / "p/q/name.txt").c_str());
  EXPECT_TRUE(FileM_DirectoryExists((dir / "p/q").c_str()));
  EXPECT_FALSE(fs::exists(dir / "p/q/name.txt"));
  File_CreateDirectoriesFor("no-separator");  // nothing to make

  test::WriteFile(dir / "a/b/file.txt", "x");
  // Removing a file needs write permission on its folder, not on the file, so a read-only file
  // must not stop the deletion.
  chmod((dir / "a/b/file.txt").c_str(), 0444);
  chmod((dir / "a/b/c").c_str(), 0500);  // a read-only folder is still emptied
  EXPECT_TRUE(FileM_DeleteDirectory((dir / "a").c_str()));
  EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(FileLayer, DeletingAFolderNeverFollowsALinkOutOfIt) {
  test::TempDir dir;
  fs::create_directories(dir / "victim/sub");
  test::WriteFile(dir / "victim/sub/keep.txt", "keep");
  fs::create_directories(dir / "tree/inner");
  // One link to a folder lies deep in the tree and one to a file lies near its top. Both have to
  // be removed as links, leaving the content they point to.
  fs::create_directory_symlink(dir / "victim", dir / "tree/inner/folder-link");
  fs::create_symlink(dir / "victim/sub/keep.txt", dir / "tree/file-link");
  EXPECT_TRUE(FileM_DeleteDirectory((dir / "tree").c_str()));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(test::ReadFile(dir / "victim/sub/keep.txt"), "keep");

  // A link given as the folder itself is not a folder: neither it nor its target goes.
  fs::create_directory_symlink(dir / "victim", dir / "alias");
  EXPECT_FALSE(FileM_DeleteDirectory((dir / "alias").c_str()));
  // With a closing slash the system resolves the link and sees the target folder, so this form has
  // to be refused as well as the plain one.
  EXPECT_FALSE(FileM_DeleteDirectory((dir / "alias/").c_str()));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "alias")));
  EXPECT_TRUE(fs::exists(dir / "victim/sub/keep.txt"));
}

TEST(FileLayer, TemporaryFolderIsPrivateAndGoesWithItsContents) {
  test::TempDir base;
  // Copied into a string because setenv may invalidate the pointer getenv returned. The variable
  // is put back before the first assertion, so a failure can't leave later tests with a TMPDIR
  // inside this test's folder.
  std::string previous = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", base.path().c_str(), 1);
  FileM_InitTempDirectory();
  // The name is kept here because FileM_GetTempDirectory returns null once the folder has been
  // deleted.
  std::string folder = Take(FileM_GetTempDirectory());
  if (previous.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", previous.c_str(), 1);

  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(folder.rfind(base.path() + "/vn_ttt_", 0), 0u) << folder;
  struct stat info;
  // lstat doesn't follow links, so a link in place of the folder would fail the S_ISDIR check.
  // Mode 0700 leaves access to the owner alone.
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  test::TempDir elsewhere;
  test::WriteFile(elsewhere / "precious", "keep");
  fs::create_directory_symlink(elsewhere.path(), folder + "/out");
  fs::create_directories(folder + "/work/deeper");
  test::WriteFile(folder + "/work/deeper/scratch", "x");
  FileM_DeleteTempDirectory();
  // symlink_status looks at the path itself, so even a dangling link left there would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(test::ReadFile(elsewhere / "precious"), "keep");
  EXPECT_EQ(FileM_GetTempDirectory(), nullptr);
  FileM_DeleteTempDirectory();  // twice is harmless
}

// Script file handles --------------------------------------------------------------------------------

TEST_F(SandboxTest, AppendStartsWithTheBundleBytesAndClosesIntoTheSaveArea) {
  test::WriteFile(game + "/log.txt", "abc");
  CFileHandle* handle = File_Open("log.txt", "a");
  ASSERT_NE(handle, nullptr);
  // Append mode has already loaded "abc", so writing begins at offset 3.
  EXPECT_EQ(File_Tell(handle), 3);
  EXPECT_EQ(File_WriteBytes(handle, "de", 2), 2);
  EXPECT_TRUE(File_Close(handle));
  EXPECT_EQ(test::ReadFile(save + "/log.txt"), "abcde");
  EXPECT_EQ(test::ReadFile(game + "/log.txt"), "abc");  // the game's own copy is never written

  handle = File_Open("log.txt", "r");  // the bundle is looked at first
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(File_WriteBytes(handle, "x", 1), 0);  // not writable
  File_Close(handle);
  EXPECT_EQ(File_Open("missing.txt", "r"), nullptr);

  handle = File_Open("new/out.bin", "wb");
  ASSERT_NE(handle, nullptr);
  File_WriteBytes(handle, "\x01\x02", 2);
  // Seeking past the end is allowed while writing. Two bytes are there, so offsets 2 to 4 become
  // zeros and the byte written at 5 makes six in all. The expected string gets its length
  // explicitly because of those zeros.
  File_Seek(handle, 5, 0);
  File_WriteBytes(handle, "\x03", 1);
  EXPECT_TRUE(File_Close(handle));
  EXPECT_EQ(test::ReadFile(save + "/new/out.bin"), std::string("\x01\x02\0\0\0\x03", 6));

  // Opening a path outside the save area still gives a handle; the refusal comes at File_Close,
  // which returns false.
  handle = File_Open("../escape.bin", "w");
  ASSERT_NE(handle, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(File_Close(handle));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error! not allowing save"), std::string::npos);
  EXPECT_FALSE(fs::exists(root + "/escape.bin"));
}

TEST_F(SandboxTest, ReadingBytesPastTheEnd) {
  test::WriteFile(save + "/two.bin", "\x10\x20");
  CFileHandle* handle = File_Open("two.bin", "rb");  // found in the save area when the bundle lacks it
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(File_ReadByte(handle), 0x10);
  EXPECT_FALSE(File_Eof(handle));
  EXPECT_EQ(File_ReadByte(handle), 0x20);
  // The end is reported as soon as the last byte has been read, without a failed read first.
  EXPECT_TRUE(File_Eof(handle));
  EXPECT_EQ(File_ReadByte(handle), 255);
  EXPECT_EQ(File_ReadByte(handle), 255);
  // Reads past the end return 255 yet still advance the position: two real bytes and two missing
  // ones give 4.
  EXPECT_EQ(File_Tell(handle), 4);
  EXPECT_TRUE(File_Eof(handle));

  // Whence 1 counts from the current position: 4 - 10 is below zero and becomes 0. Whence 2 counts
  // from the end: 2 - 1 = 1.
  EXPECT_EQ(File_Seek(handle, -10, 1), 0);  // never before the start
  EXPECT_EQ(File_Seek(handle, -1, 2), 1);
  EXPECT_EQ(File_Seek(handle, 0, 7), 1);    // an unknown whence moves nothing
  uint8_t bytes[8] = {};
  // One byte is left at position 1, so the result is 1 although more was asked for.
  EXPECT_EQ(File_ReadBytes(bytes, 2, 4, handle), 1);
  EXPECT_EQ(bytes[0], 0x20);
  File_Close(handle);
}

TEST_F(SandboxTest, TextHandlesSkipTheByteOrderMarkAndReadNumbers) {
  test::WriteFile(game + "/t.txt", "\xEF\xBB\xBF  12.5e1 -3x\r\nabc 7");
  CFileHandle* handle = File_Open("t.txt", "rt");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(File_Tell(handle), 3);
  double value = 0;
  EXPECT_EQ(File_ReadReal(handle, &value), 8);  // two blanks and six characters
  EXPECT_EQ(value, 125.0);
  // The count takes in the blank, the minus sign and the digit; reading stops before the 'x'.
  EXPECT_EQ(File_ReadReal(handle, &value), 3);
  EXPECT_EQ(value, -3.0);
  EXPECT_FALSE(File_Eoln(handle));  // at the 'x'
  EXPECT_EQ(File_ReadReal(handle, &value), 0);
  EXPECT_EQ(File_ReadByte(handle), 'x');
  EXPECT_TRUE(File_Eoln(handle));
  // Skips the CR and LF to stand on the 'a'.
  File_Seek(handle, 2, 1);
  EXPECT_EQ(File_ReadReal(handle, &value), 0);  // "abc" is no number; nothing moves
  EXPECT_EQ(File_ReadByte(handle), 'a');
  // One letter has been read, so two more steps skip "bc" and stop at the blank before the 7.
  File_Seek(handle, 2, 1);
  EXPECT_EQ(File_ReadReal(handle, &value), 2);  // the data ends right after the digit
  EXPECT_EQ(value, 7.0);
  // The end of the data counts as the end of a line too.
  EXPECT_TRUE(File_Eoln(handle));
  File_Close(handle);

  handle = File_Open("t.txt", "rb");  // binary mode keeps the mark
  EXPECT_EQ(File_ReadByte(handle), 0xEF);
  File_Close(handle);
}
