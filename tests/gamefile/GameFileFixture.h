// In-process loading of built game files: both consoles recorded, the image handed to the loader as the
// file reader would, both walks run, everything freed again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace test {

using RecordingConsole = TextConsole;

class GameFileTest : public testing::Test {
 protected:
  void TearDown() override {
    Room_FreeAll();
    Code_Function_Free();
    Runner_FreeGameFile();
  }

  // Copies the bytes into a file image and runs the first walk, as a new run would: the built-in table
  // starts empty. True when it found nothing wrong.
  bool FirstWalk(const std::vector<uint8_t>& bytes) {
    Code_Function_Free();
    Runner_FreeGameFile();
    Runner_AdoptFileCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
    return Runner_GetLoadError() == nullptr;
  }
  bool SecondWalk() { return Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize); }
  // Both walks; true when the game would be started.
  bool Load(const std::vector<uint8_t>& bytes) {
    FirstWalk(bytes);
    return SecondWalk();
  }
  std::string Error() const {
    const char* e = Runner_GetLoadError();
    return e != nullptr ? e : "";
  }
  uint32_t ImageU32(uint32_t offset) const { return GameFile_Get32(g_GameDataFile + offset); }

  ConsoleCapture console;
};

}  // namespace test
