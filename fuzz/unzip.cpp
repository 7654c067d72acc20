// Unzips arbitrary bytes, taken as an archive in the save area, into a folder of a temporary save area,
// and checks that nothing was written anywhere else. The folders are made once; each input's output is
// removed after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Command.h"
#include "Files/Run/Run_Main.h"

namespace {

class SilentConsole : public tagIConsole {
 public:
  void OutputV(const char*, va_list) override {}
};
SilentConsole g_Silent;

struct World {
  std::filesystem::path root, save, archive;
};

const World& Setup() {
  static const World world = [] {
    World w;
    std::string pattern = (std::filesystem::temp_directory_path() / "unzip-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    w.root = pattern;
    w.save = w.root / "save";
    std::filesystem::create_directories(w.save);
    std::filesystem::create_directories(w.root / "outside");
    w.archive = w.save / "input.zip";
    Run_ReplaceSaveDirectory(w.save.string());
    g_Console = &g_Silent;
    return w;
  }();
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const World& world = Setup();
  {
    std::ofstream out(world.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string target = LoadSave_WritePath("unpacked/here", false);
  Command_Unzip(world.archive.c_str(), target.c_str());
  // Only the archive and what lies under the target may exist.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root)) {
    std::filesystem::path path = entry.path();
    if (path == world.save || path == world.archive || path == world.root / "outside") continue;
    std::string text = path.string();
    if (text.rfind((world.save / "unpacked").string(), 0) != 0) __builtin_trap();
  }
  std::filesystem::remove_all(world.save / "unpacked");
  return 0;
}
