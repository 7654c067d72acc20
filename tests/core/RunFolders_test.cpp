// Folder caches and the "@" file moves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "support/TestSupport.h"

// Checks how folder names are made safe, how the save folder is picked from the environment, how
// the game folder follows the game path, and how files with "@" in their names move into
// subfolders. The environment variables and g_RunOptions stay changed after a test, so a test that
// depends on them has to set them first.
TEST(RunFolders, SafeFolderName) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"My Game", "My Game"}, {"a/b\\c", "a_b_c"}, {"..", "game.."}, {".", "game."}, {"", "game"},
      {"../../etc", ".._.._etc"}, {"tab\there", "tab_here"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run_SafeFolderName(c.name), c.safe) << c.name;
}

TEST(RunFolders, SaveDirectoryFollowsXdg) {
  setenv("XDG_DATA_HOME", "/data", 1);
  setenv("XDG_CONFIG_HOME", "/config/", 1);
  EXPECT_EQ(Run_ComputeSaveDirectory("Game", 0), "/data/Game/");
  // 0x2000 picks the config folder over the data folder, and the slash that already ends
  // "/config/" is not doubled.
  EXPECT_EQ(Run_ComputeSaveDirectory("Game", 0x2000), "/config/Game/");
  setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the XDG rules say
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(Run_ComputeSaveDirectory("../Game", 0), "/home/player/.local/share/.._Game/");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Run_ComputeSaveDirectory("Game", 0x2000), "/home/player/.config/Game/");
}

TEST(RunFolders, GameDirectoryIsTheFolderOfTheGamePath) {
  g_RunOptions.gamePath = "/games/demo/data.win";
  // The folder is cached, so a change of gamePath needs this call before the next read.
  Run_ForgetGameDirectory();
  EXPECT_STREQ(GetGameDirectory(), "/games/demo/");
  g_RunOptions.gamePath = "C:\\games\\demo.win";
  Run_ForgetGameDirectory();
  // A backslash separates folders too, but the result still ends in "/".
  EXPECT_STREQ(GetGameDirectory(), "C:\\games/");
  Run_ForgetGameDirectory();
}

TEST(RunFolders, ExecutablePathIsAbsolute) {
  EXPECT_EQ(GetExecutablePath()[0], '/');
  EXPECT_EQ(Run_GetExecutableDirectory().back(), '/');
}

TEST(RunFolders, UnflattenMovesAtNamedFiles) {
  test::TempDir dir;
  test::WriteFile(dir / "saves@slot1", "one");
  test::WriteFile(dir / "maps@level1@data", "two");
  test::WriteFile(dir / "plain", "three");
  test::WriteFile(dir / "locked@file", "four");
  chmod((dir / "locked@file").c_str(), 0444);
  test::WriteFile(dir / ".hidden@file", "five");
  test::WriteFile(dir / "climb@..@x", "six");
  test::WriteFile(dir / "empty@@x", "seven");
  test::WriteFile(dir / "taken@file", "eight");
  std::filesystem::create_directory(dir / "taken");
  test::WriteFile(dir / "taken/file", "already here");

  // Each "@" stands for a folder boundary. Files stay put here if they are read-only, start with a
  // dot, have a ".." or empty part, or would land on an existing file.
  UnflattenCurrentFolder(dir.path());

  EXPECT_EQ(test::ReadFile(dir / "saves/slot1"), "one");
  EXPECT_EQ(test::ReadFile(dir / "maps/level1/data"), "two");
  EXPECT_FALSE(test::FileExists(dir / "saves@slot1"));
  EXPECT_EQ(test::ReadFile(dir / "plain"), "three");
  for (const char* stays : {"locked@file", ".hidden@file", "climb@..@x", "empty@@x", "taken@file"})
    EXPECT_TRUE(test::FileExists(dir / stays)) << stays;
  EXPECT_EQ(test::ReadFile(dir / "taken/file"), "already here");
}
