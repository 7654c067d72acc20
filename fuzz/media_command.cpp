// Feeds arbitrary text to the media command layer as MCI_command passes it: the first byte chooses whether a
// disc is in the drive and the reply's room (0 to 63 characters), the rest is the command. The disc is a
// silent image of three tracks written at start; no audio device is open, so nothing plays and an "open"
// of a music file fails before any file is read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/Linux/MediaCommand.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string g_Folder;
int g_DiscIn = -1;

void RemoveFolder() {
  std::error_code error;
  std::filesystem::remove_all(g_Folder, error);
}

// Tracks of 75, 2 and 30 sectors.
void WriteDisc() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/fuzz-media-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;
  g_Folder = pattern;
  std::atexit(RemoveFolder);
  std::ofstream(g_Folder + "/disc.bin", std::ios::binary) << std::string(107 * 2352, '\0');
  std::ofstream(g_Folder + "/disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n"
                                           "  TRACK 03 AUDIO\n    INDEX 01 00:01:02\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::SeedEmptyCorpus(*argc, *argv, {{'A', 's', 't', 'a', 't', 'u', 's', ' ', 'c', 'd', 'a', 'u',
                                        'd', 'i', 'o', ' ', 'p', 'o', 's', 'i', 't', 'i', 'o', 'n'}});
  WriteDisc();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int discIn = (data[0] & 0x40) != 0 ? 1 : 0;
  if (discIn != g_DiscIn) {  // the drive is looked for again after a close
    setenv("RUNNER_CD_DRIVE", (g_Folder + (discIn != 0 ? "/disc.cue" : "/none.cue")).c_str(), 1);
    MediaCommand_Send("close cdaudio", nullptr, 0);
    g_DiscIn = discIn;
  }
  std::string command(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<char> reply((data[0] & 0x3F) + 1, 'x');
  MediaCommand_Send(command.c_str(), reply.data(), static_cast<int32_t>(reply.size()));
  if (std::memchr(reply.data(), '\0', reply.size()) == nullptr) __builtin_trap();  // the reply always ends
  MediaCommand_ErrorText(0);
  return 0;
}
