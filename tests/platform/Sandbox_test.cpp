// The save-area sandbox: where names map to, which are refused, and that nothing is ever written outside
// the save area.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Slots.h"
#include "SandboxFixture.h"

namespace fs = std::filesystem;

TEST_F(SandboxTest, BundlePathsLandInTheGameFolder) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"data/x.png", game + "/data/x.png"},        // relative to the working folder, moved to the game
      {"data\\x.png", game + "/data/x.png"},       // '\' separates too
      {"./a/./b/../c", game + "/a/c"},
      {game + "/sprites/s.png", game + "/sprites/s.png"},  // inside the game data file's folder
      {work + "/../game/x", game + "/x"},
      {"../x", ""},                                // climbs out of the working folder
      {"..\\..\\x", ""},
      {"/etc/passwd", ""},
      {outside + "/x", ""},
      {"C:\\games\\x.png", ""},                    // another system's drive
      {"c:x.png", ""},
      {"\\\\server\\share\\x.png", ""},            // a network name
      {game + "x/y", ""},                          // "game" is a prefix of "gamex", not its folder
  };
  for (const Case& c : cases) EXPECT_EQ(BundlePath(c.name.c_str()), c.expected) << c.name;
  EXPECT_EQ(BundlePath(nullptr), "");
}

TEST_F(SandboxTest, BundlePathsFromInsideTheGameFolder) {
  ASSERT_EQ(chdir(game.c_str()), 0);
  EXPECT_EQ(BundlePath("data/x.png"), game + "/data/x.png");
  EXPECT_EQ(BundlePath(game.c_str()), game);
}

TEST_F(SandboxTest, OpenDialogPicksPassExactly) {
  std::string picked = outside + "/Picked.txt";
  LoadSave_AddDialogFile(&g_OpenDialogFiles, (outside + "\\.\\Picked.txt").c_str(), false);
  EXPECT_EQ(BundlePath(picked.c_str()), picked);
  EXPECT_EQ(BundlePath((outside + "/picked.txt").c_str()), "");  // names here are case-sensitive
  EXPECT_EQ(BundlePath((outside + "/Picked.txt2").c_str()), "");
}

TEST_F(SandboxTest, SavePathsLandInTheSaveArea) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"save1.ini", save + "/save1.ini"},
      {"sub\\slot.sav", save + "/sub/slot.sav"},
      {"a/./b/../c.txt", save + "/a/c.txt"},
      {game + "/x.sav", save + "/x.sav"},    // inside the game data file's folder
      {save + "/x.sav", save + "/x.sav"},    // already mapped: maps to itself
      {save + "\\deep\\x.sav", save + "/deep/x.sav"},
  };
  for (const Case& c : cases) {
    Mapped mapped = SavePath(c.name.c_str());
    EXPECT_EQ(mapped.path, c.expected) << c.name;
    EXPECT_EQ(mapped.console, "") << c.name;
  }
}

TEST_F(SandboxTest, EscapesFromTheSaveAreaAreRefused) {
  fs::create_symlink(outside, save + "/link");
  test::WriteFile(outside + "/target.txt", "keep");
  fs::create_symlink(outside + "/target.txt", save + "/evil.txt");
  // Links whose targets outside do not exist yet: a write through them would make the target.
  fs::create_symlink(fs::relative(outside, save) / "new1.txt", save + "/dangling.txt");
  fs::create_symlink(outside + "/new2.txt", save + "/absolute.txt");
  fs::create_symlink("dangling.txt", save + "/chain.txt");
  fs::create_symlink(outside + "/none", save + "/gone");
  struct Case {
    std::string name;
    std::string logged;  // the full path the refusal names
  } cases[] = {
      {"../escape.txt", root + "/escape.txt"},
      {"..\\..\\escape.txt", fs::path(root).parent_path().string() + "/escape.txt"},
      {"a/../../escape.txt", root + "/escape.txt"},
      {"/etc/passwd", "/etc/passwd"},
      {outside + "/x.sav", outside + "/x.sav"},
      {save + "x/y.sav", save + "x/y.sav"},  // a sibling whose name starts with the save folder's
      {"C:\\Windows\\x.sav", "C:\\Windows\\x.sav"},
      {"c:x.sav", "c:x.sav"},
      {"\\\\server\\share\\x.sav", "\\\\server\\share\\x.sav"},
      {"//server/share/x.sav", "//server/share/x.sav"},
      {"link/x.txt", work + "/link/x.txt"},    // a link in the save area pointing out of it
      {"evil.txt", work + "/evil.txt"},        // a file link pointing out
      {save + "/link/x.txt", save + "/link/x.txt"},
      {"dangling.txt", work + "/dangling.txt"},  // a relative link to a missing file outside
      {"absolute.txt", work + "/absolute.txt"},  // an absolute one
      {"chain.txt", work + "/chain.txt"},        // a link to such a link
      {"gone/x.txt", work + "/gone/x.txt"},      // a link to a missing folder outside
  };
  for (const Case& c : cases) {
    Mapped mapped = SavePath(c.name.c_str());
    EXPECT_EQ(mapped.path, "") << c.name;
    EXPECT_EQ(mapped.console, "Error! not allowing save with filename '" + c.logged + "'\n") << c.name;
  }
}

// A file of that name would take the save area's place, and a folder deleted by it would take every save:
// names of the area itself are refused, except where a folder that may be the area is meant.
TEST_F(SandboxTest, NamesOfTheSaveAreaItselfAreFoldersOnly) {
  const std::string names[] = {"", ".", "./", "sub/..", "sub\\..\\", work, work + "/", game, save, save + "/a/.."};
  for (const std::string& name : names) {
    Mapped mapped = SavePath(name.c_str());
    EXPECT_EQ(mapped.path, "") << name;
    EXPECT_NE(mapped.console.find("Error! not allowing save with filename"), std::string::npos) << name;
    char folder[2048];
    EXPECT_TRUE(LoadSave_GetSaveFolderPath(folder, sizeof folder, name.c_str())) << name;
    EXPECT_EQ(std::string(folder), save) << name;
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(LoadSave_SaveFile(".", "x", 1));
  EXPECT_FALSE(LoadSave_DestroyDirectory("sub/.."));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::is_directory(save));
}

TEST_F(SandboxTest, LinksThatStayInsideTheSaveAreaAreFollowed) {
  fs::create_directory(save + "/real");
  fs::create_symlink(save + "/real", save + "/alias");
  fs::create_symlink("real/missing.txt", save + "/ahead.txt");  // a file to be made inside
  fs::create_directory_symlink(save, root + "/alias-of-save");
  fs::create_symlink(root + "/alias-of-save/real", save + "/through-work");  // absolute, by another name
  EXPECT_EQ(SavePath("alias/x.txt").path, save + "/alias/x.txt");
  EXPECT_EQ(SavePath("ahead.txt").path, save + "/ahead.txt");
  EXPECT_EQ(SavePath("through-work/x.txt").path, save + "/through-work/x.txt");
}

// Every way a game writes a file gives one answer for a link in the save area that leads out of it, whether
// its target exists or not: the name is refused as any name outside is, and nothing outside is made or
// changed. Through a link that stays inside, the writers that change a file in place write its target.
TEST_F(SandboxTest, NoWayOfWritingGoesThroughALinkOutOfTheSaveArea) {
  struct Writer {
    const char* name;
    bool (*write)(const char* file);  // whether the game's write was taken
  };
  const Writer writers[] = {
      {"file_text_open_append",
       [](const char* file) {
         int32_t slot = TextFile_OpenAppend(file);
         if (slot < 0) return false;
         TextFile_WriteString(slot, "appended");
         TextFile_Close(slot);
         return true;
       }},
      {"file_bin_open to read and write",
       [](const char* file) {
         int32_t slot = BinFile_Open(file, 2);
         if (slot < 0) return false;
         BinFile_WriteByte(slot, 'b');
         BinFile_Close(slot);
         return true;
       }},
      {"file_text_open_write",
       [](const char* file) {
         int32_t slot = TextFile_OpenWrite(file);
         if (slot < 0) return false;
         TextFile_WriteString(slot, "new");
         TextFile_Close(slot);
         return true;
       }},
      {"file_bin_open to write",
       [](const char* file) {
         int32_t slot = BinFile_Open(file, 1);
         if (slot < 0) return false;
         BinFile_WriteByte(slot, 'n');
         BinFile_Close(slot);
         return true;
       }},
      {"a whole file", [](const char* file) { return LoadSave_SaveFile(file, "whole", 5); }},
  };
  struct Link {
    const char* name;
    std::string target;  // the file outside it leads to
    bool exists;
  };
  const Link links[] = {
      {"out1.txt", (fs::relative(outside, save) / "new1.txt").string(), false},
      {"out2.bin", outside + "/new2.bin", false},
      {"out3.txt", outside + "/old3.txt", true},
  };
  for (const Writer& writer : writers) {
    for (const Link& link : links) {
      std::string outsideFile = outside + "/" + fs::path(link.target).filename().string();
      if (link.exists) test::WriteFile(outsideFile, "keep");
      fs::create_symlink(link.target, save + "/" + link.name);
      testing::internal::CaptureStdout();
      EXPECT_FALSE(writer.write(link.name)) << writer.name << " " << link.name;
      std::string console = testing::internal::GetCapturedStdout();
      std::string refusal = "Error! not allowing save with filename '" + work + "/" + link.name + "'\n";
      EXPECT_NE(console.find(refusal), std::string::npos) << writer.name << " " << link.name << "\n" << console;
      if (link.exists)
        EXPECT_EQ(test::ReadFile(outsideFile), "keep") << writer.name << " " << link.name;
      else
        EXPECT_FALSE(fs::exists(fs::symlink_status(outsideFile))) << writer.name << " " << link.name;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(save + "/" + link.name))) << writer.name << " " << link.name;
      fs::remove(save + "/" + link.name);
      fs::remove(outsideFile);
    }
  }

  fs::create_directory(save + "/real");
  fs::create_symlink("real/log.txt", save + "/log.txt");
  fs::create_symlink("real/data.bin", save + "/data.bin");
  EXPECT_TRUE(writers[0].write("log.txt"));
  EXPECT_TRUE(writers[0].write("log.txt"));
  EXPECT_TRUE(writers[1].write("data.bin"));
  EXPECT_EQ(test::ReadFile(save + "/real/log.txt"), "appendedappended");
  EXPECT_EQ(test::ReadFile(save + "/real/data.bin"), "b");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(save + "/log.txt")));
}

// A file changed in place is opened apart from the mapping of its name: a link put along the mapped path in
// between, as a folder or as the file itself, leads nowhere.
TEST_F(SandboxTest, ALinkPutAlongAMappedPathLaterLeadsNowhere) {
  fs::create_directory(save + "/later");
  std::string inFolder = SavePath("later/x.txt").path, file = SavePath("x.txt").path;
  ASSERT_EQ(inFolder, save + "/later/x.txt");
  ASSERT_EQ(file, save + "/x.txt");
  fs::remove(save + "/later");
  fs::create_directory_symlink(outside, save + "/later");
  fs::create_symlink(outside + "/x.txt", save + "/x.txt");
  for (const std::string& path : {inFolder, file}) {
    errno = 0;
    EXPECT_EQ(LoadSave_OpenInPlace(path.c_str(), O_RDWR | O_CREAT), -1) << path;
    EXPECT_EQ(errno, EACCES) << path;
  }
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(SandboxTest, SaveDialogPicksAndTemporaryFolders) {
  std::string picked = outside + "/x.sav";
  LoadSave_AddDialogFile(&g_SaveDialogFiles, picked.c_str(), false);
  LoadSave_AddDialogFile(&g_SaveDialogFiles, (root + "/chosen").c_str(), true);

  Mapped mapped = SavePath(picked.c_str());
  EXPECT_EQ(mapped.path, picked);
  EXPECT_EQ(mapped.console, "");
  EXPECT_EQ(SavePath((root + "/chosen/a/b.bin").c_str()).path, root + "/chosen/a/b.bin");
  EXPECT_EQ(SavePath((root + "/chosenX/b.bin").c_str()).path, "");
  EXPECT_EQ(SavePath((outside + "/X.sav").c_str()).path, "");

  // A pick that lies in the working folder is moved into the save area, and the move is reported.
  LoadSave_AddDialogFile(&g_SaveDialogFiles, (work + "/mine.sav").c_str(), false);
  mapped = SavePath("mine.sav");
  EXPECT_EQ(mapped.path, save + "/mine.sav");
  EXPECT_EQ(mapped.console, "Warning! Save location - redirected to: '" + save + "/mine.sav'\n");
}

TEST_F(SandboxTest, NoSaveAreaMeansNoSavePath) {
  Run_ForgetSaveDirectory();  // the game's name is not known yet
  Mapped mapped = SavePath("save1.ini");
  EXPECT_EQ(mapped.path, "");
  EXPECT_EQ(mapped.console, "");
  EXPECT_FALSE(LoadSave_SaveFile("save1.ini", "x", 1));
}

TEST_F(SandboxTest, APathThatDoesNotFitIsRefusedNotCut) {
  std::string name = "name.txt";
  size_t full = save.size() + 1 + name.size();
  EXPECT_EQ(SavePath(name.c_str(), static_cast<int32_t>(full + 1)).path, save + "/" + name);
  Mapped cut = SavePath(name.c_str(), static_cast<int32_t>(full));
  EXPECT_EQ(cut.path, "");
  EXPECT_NE(cut.console.find("Error! not allowing save"), std::string::npos);
  char small[8] = "xxxxxxx";
  EXPECT_FALSE(LoadSave_GetBundlePath(small, sizeof small, "data/x.png"));
  EXPECT_STREQ(small, "");
}

TEST_F(SandboxTest, NothingIsEverWrittenOutsideTheSaveArea) {
  fs::create_symlink(outside, save + "/link");
  const char* attempts[] = {"../w.txt", "..\\w.txt", "/tmp/../w.txt", "link/w.txt", "link\\sub\\w.txt",
                            "C:\\w.txt", "\\\\srv\\w.txt", "a/../../../w.txt"};
  testing::internal::CaptureStdout();
  for (const char* name : attempts) EXPECT_FALSE(LoadSave_SaveFile(name, "bad", 3)) << name;
  EXPECT_TRUE(LoadSave_SaveFile("deep\\er\\ok.txt", "good", 4));
  testing::internal::GetCapturedStdout();

  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file(/* follows links */) && !fs::is_symlink(entry.path())) written.push_back(entry.path());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{game + "/data.win", save + "/deep/er/ok.txt"}));
  EXPECT_EQ(test::ReadFile(save + "/deep/er/ok.txt"), "good");
}

TEST_F(SandboxTest, WholeFilesReadFromTheirPlaceAndEndWithAZeroByte) {
  test::WriteFile(game + "/level.txt", "from the game");
  test::WriteFile(save + "/slot.txt", "");
  int32_t size = -1;
  uint8_t* bytes = LoadSave_LoadFromBundle("level.txt", &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "from the game");
  EXPECT_EQ(size, 13);
  MemoryManager_Free(bytes);

  bytes = LoadSave_LoadFromSaveArea("slot.txt", &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(MemoryManager_GetSize(bytes), 1u);
  MemoryManager_Free(bytes);

  size = 77;
  EXPECT_EQ(LoadSave_LoadFromSaveArea("level.txt", &size), nullptr);  // reads of the save area stay there
  EXPECT_EQ(size, 77);
  EXPECT_TRUE(LoadSave_BundleFileExists("level.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("level.txt"));
  EXPECT_TRUE(LoadSave_SaveFileExists("slot.txt"));
  fs::create_directory(save + "/folder");
  EXPECT_FALSE(LoadSave_SaveFileExists("folder"));  // a folder is not a file
  mkfifo((save + "/pipe").c_str(), 0600);
  EXPECT_EQ(LoadSave_LoadFromSaveArea("pipe", &size), nullptr);  // and a pipe never blocks the reader
}

TEST_F(SandboxTest, WriteFileWritesExactlyThatPath) {
  std::string path = outside + "/game.sav";
  EXPECT_TRUE(_WriteFile(path.c_str(), "12345", 5));
  EXPECT_EQ(test::ReadFile(path), "12345");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(_WriteFile((outside + "/missing/game.sav").c_str(), "x", 1));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("_WriteFile"), std::string::npos);
}
