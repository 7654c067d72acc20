// What the fuzz targets share: consoles that keep nothing, and the seeding of an empty corpus folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Files/Base/VCL.h"

namespace fuzz {

class SilentConsole final : public tagIConsole {
 public:
  void OutputV(const char*, va_list) override {}
};

// Both consoles write nothing: inputs make many lines.
inline void Silence() {
  static SilentConsole silent;
  g_Console = &silent;
  g_OutputConsole = &silent;
}

// Writes the seeds ("seed0", "seed1" ...) into the first folder named on the command line, when it is
// empty.
inline void SeedEmptyCorpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') continue;
    std::error_code error;
    if (!std::filesystem::is_directory(arg, error) || !std::filesystem::is_empty(arg, error)) return;
    int n = 0;
    for (const std::vector<uint8_t>& seed : seeds) {
      std::ofstream out(std::string(arg) + "/seed" + std::to_string(n++), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    return;
  }
}

}  // namespace fuzz
