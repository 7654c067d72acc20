// Feeds arbitrary bytes to the extension package loader as a file image whose first chunk is EXTN (the
// chunk's data from offset 16 to the end; the offsets in it count from the image's start), then prepares
// the packages and looks their functions up and calls them. The game folder is an empty folder of its
// own, so no name in the input can reach a library. An empty corpus folder is first seeded with packages
// written by the test game builder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace gamebuilder;
  std::vector<std::vector<uint8_t>> seeds;
  for (int shape = 0; shape < 3; ++shape) {
    GameBuilder game(CodeMode::Text);
    game.chunkOrder = {"EXTN", "STRG"};
    ExtensionPackage p;
    p.name = "pkg";
    p.folder = shape == 1 ? "KestGames" : "";
    ExtensionFile f{"lib.so", "fin", "ini", shape == 2 ? 4 : 1, {}};
    f.functions.push_back({"ini", 0, 12, 2, "ini", {}});
    f.functions.push_back({"add", 5, 12, 2, "add", {2, 2}});
    f.functions.push_back({"echo", shape == 2 ? 2000000 : 1, 11, 1, "echo", {1}});
    p.files = {f, f};
    game.AddExtension(p);
    game.AddGap(GameBuilder::Kind::Extension);
    game.AddExtension(p);
    seeds.push_back(game.Bytes());
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(*argc, *argv, Seeds());
  // An empty game folder: every name the input gives maps into it or is refused.
  static std::string folder = (std::filesystem::temp_directory_path() / "fuzz-extension-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  std::atexit([] { rmdir(folder.c_str()); });
  g_RunOptions.gamePath = folder + "/data.win";
  g_RunOptions.errorDialogs = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > (1u << 20)) return 0;
  auto n = static_cast<uint32_t>(size);
  auto* image = static_cast<uint8_t*>(MEM_ALLOC(n, false));
  std::memcpy(image, data, n);
  Runner_AdoptFileImage(image, n);
  if (Extension_LoadChunk(image + 16, n - 16, image) && Extension_Prepare()) {
    for (const char* name : {"ini", "add", "echo", ""}) {
      int32_t id = Extension_FindIdByName(name);
      Extension_GetArgumentCount(id);
      Extension_GetName(id);
      ScriptValue args[2], result;
      ScriptValue_InitReal(&args[0], 1);
      ScriptValue_InitString(&args[1], "x");
      ScriptValue_InitReal(&result, 0);
      Extension_CallFunction(id, 2, args, &result);
      ScriptValue_Free(&args[1]);
      ScriptValue_Free(&result);
    }
  }
  Runner_FreeGameFile();
  return 0;
}
