// Unzips arbitrary bytes, taken as an archive in the save area, into a folder of a temporary save area,
// and checks that nothing was written anywhere else; each input's output is removed after it. An empty
// corpus folder is seeded with an archive of files, a folder and names that climb out.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Command.h"
#include "Files/Run/Run_Main.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::filesystem::path g_Root, g_Save, g_Archive;

std::vector<uint8_t> SeedArchive() {
  std::string path = (g_Root / "seed.zip").string();
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return {};
  static const char* const kEntries[][2] = {
      {"one.txt", "1"}, {"dir/two.txt", "22"}, {"../up.txt", "x"}, {"a/../../climb.txt", "x"}, {"/abs.txt", "x"}};
  zip_dir_add(zip, "dir/", ZIP_FL_ENC_RAW);
  for (const auto& entry : kEntries)
    zip_file_add(zip, entry[0], zip_source_buffer(zip, entry[1], std::char_traits<char>::length(entry[1]), 0),
                 ZIP_FL_ENC_RAW);
  zip_close(zip);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-unzip-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_Root = pattern;
  g_Save = g_Root / "save";
  g_Archive = g_Save / "input.zip";
  std::filesystem::create_directories(g_Save);
  std::filesystem::create_directories(g_Root / "outside");
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(g_Root, error);
  });
  Run_ReplaceSaveDirectory(g_Save.string());
  fuzz::SeedEmptyCorpus(*argc, *argv, {SeedArchive()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_Archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string target = LoadSave_WritePath("unpacked/here", false);
  Command_Unzip(g_Archive.c_str(), target.c_str());
  // Only the archive and what lies under the target folder may exist.
  std::string unpacked = (g_Save / "unpacked").string();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g_Root)) {
    const std::filesystem::path& path = entry.path();
    if (path == g_Save || path == g_Archive || path == g_Root / "outside") continue;
    if (path.string().rfind(unpacked, 0) != 0) __builtin_trap();
  }
  std::filesystem::remove_all(g_Save / "unpacked");
  return 0;
}
