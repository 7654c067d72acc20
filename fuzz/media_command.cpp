// Feeds arbitrary text to the media command layer as MCI_command passes it: the first byte chooses whether a
// disc is in the drive and the reply's room (0 to 63 characters), the rest is the command. No audio device
// is open, so an "open" of a music file fails before any file is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/Linux/MediaCommand.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::SeedEmptyCorpus(*argc, *argv, {{'A', 's', 't', 'a', 't', 'u', 's', ' ', 'c', 'd', 'a', 'u',
                                        'd', 'i', 'o', ' ', 'p', 'o', 's', 'i', 't', 'i', 'o', 'n'}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const MediaDisc disc{{180000, 1, 0, 2147483647}, "02:11:45:10"};
  MediaCommand_SetDisc((data[0] & 0x40) != 0 ? &disc : nullptr);
  std::string command(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<char> reply((data[0] & 0x3F) + 1, 'x');
  MediaCommand_Send(command.c_str(), reply.data(), static_cast<int32_t>(reply.size()));
  if (std::memchr(reply.data(), '\0', reply.size()) == nullptr) __builtin_trap();  // the reply always ends
  MediaCommand_ErrorText(0);
  return 0;
}
