// A small world for the file-layer tests: a game folder, a save folder, a working folder the process
// stands in, and a place outside all of them; the real paths, so symbolic links in $TMPDIR don't matter.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"
#include "support/TestSupport.h"

class SandboxTest : public testing::Test {
 protected:
  void SetUp() override {
    char real[PATH_MAX];
    ASSERT_NE(realpath(m_dir.path().c_str(), real), nullptr);
    root = real;
    for (const char* folder : {"game", "save", "work", "outside"})
      std::filesystem::create_directory(root + "/" + folder);
    game = root + "/game";
    save = root + "/save";
    work = root + "/work";
    outside = root + "/outside";
    test::WriteFile(game + "/data.win", "FORM");

    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    m_previousDirectory = previous;
    ASSERT_EQ(chdir(work.c_str()), 0);

    m_previousGamePath = g_RunOptions.gamePath;
    g_RunOptions.gamePath = game + "/data.win";
    Run_ForgetGameDirectory();
    Run_ReplaceSaveDirectory(save);
    g_WorkingDirectory = StringDuplicate((game + "/").c_str());
  }

  void TearDown() override {
    MemoryManager_Free(g_WorkingDirectory);
    g_WorkingDirectory = nullptr;
    LoadSave_FreeDialogFiles(&g_OpenDialogFiles);
    LoadSave_FreeDialogFiles(&g_SaveDialogFiles);
    Run_ForgetSaveDirectory();
    g_RunOptions.gamePath = m_previousGamePath;
    Run_ForgetGameDirectory();
    EXPECT_EQ(chdir(m_previousDirectory.c_str()), 0);
  }

  // The mapped path (empty when refused) and what the diagnostics console said meanwhile.
  struct Mapped {
    std::string path;
    std::string console;
  };
  static Mapped SavePath(const char* name, int32_t size = 2048) {
    std::string buffer(static_cast<size_t>(size), 'x');
    testing::internal::CaptureStdout();
    LoadSave_GetSavePath(buffer.data(), size, name);
    std::string console = testing::internal::GetCapturedStdout();
    return {buffer.c_str(), console};
  }
  static std::string BundlePath(const char* name) {
    char buffer[2048];
    LoadSave_GetBundlePath(buffer, sizeof buffer, name);
    return buffer;
  }

  std::string root, game, save, work, outside;

 private:
  test::TempDir m_dir;
  std::string m_previousDirectory;
  std::string m_previousGamePath;
};
