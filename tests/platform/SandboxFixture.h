// A small world for the file-layer tests: a game folder, a save folder, a working folder the process
// stands in, and a place outside all of them; the real paths, so symbolic links in $TMPDIR don't matter.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"
#include "support/Sandbox.h"
#include "support/TestSupport.h"

class SandboxTest : public testing::Test {
 protected:
  void SetUp() override {
    m_world = std::make_unique<test::SandboxWorld>();
    root = m_world->root;
    game = m_world->game;
    save = m_world->save;
    work = m_world->work;
    outside = m_world->outside;
  }

  void TearDown() override { m_world.reset(); }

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
  std::unique_ptr<test::SandboxWorld> m_world;
};
