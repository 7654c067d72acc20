// Feeds arbitrary game files to the shader loader: the input is the file image, its first SHDR chunk (found
// by walking the chunk list) is loaded and the table freed again. Without a graphics device nothing is
// compiled, so what is tested is the reading and checking of the chunk. An empty corpus folder is first
// seeded with built games holding shaders of every entry layout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Runner/Runner_GameFile.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (int32_t version = -1; version <= 2; ++version) {
    gamebuilder::GameBuilder game;
    gamebuilder::Shader shader;
    shader.name = "sh_" + std::to_string(version + 1);
    shader.version = version;
    shader.Pair(2, "void main() { gl_Position = vec4(0.0); }", "void main() { gl_FragColor = vec4(1.0); }");
    shader.Pair(3, "float4 main() : POSITION { return 0; }", "float4 main() : COLOR0 { return 1; }");
    for (int b = 0; b < 6; ++b) shader.blobs[b] = std::vector<uint8_t>(static_cast<size_t>(b + 1), 0x5A);
    game.AddShader(shader);
    game.AddGap(gamebuilder::GameBuilder::Kind::Shader);
    shader.attributes.clear();
    game.AddShader(shader);
    seeds.push_back(game.Bytes());
  }
  return seeds;
}

// The data of the first SHDR chunk, or false.
bool FindChunk(const uint8_t* image, uint32_t size, uint32_t* at, uint32_t* length) {
  for (uint64_t p = 8; p + 8 <= size;) {
    uint32_t n = GameFile_Get32(image + p + 4);
    if (p + 8 + n > size) return false;
    if (image[p] == 'S' && image[p + 1] == 'H' && image[p + 2] == 'D' && image[p + 3] == 'R') {
      *at = static_cast<uint32_t>(p + 8);
      *length = n;
      return true;
    }
    p += 8ull + n;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > (1u << 22)) return 0;
  // The image is exactly the input's bytes: a read past them is a report.
  Runner_AdoptFileCopy(data, static_cast<uint32_t>(size));
  uint32_t at = 0, length = 0;
  if (FindChunk(g_GameDataFile, g_GameDataFileSize, &at, &length))
    GR_Shader_LoadChunk(g_GameDataFile + at, length, g_GameDataFile);
  GR_Shader_FreeAll();
  Runner_ClearLoadError();
  Runner_FreeGameFile();
  return 0;
}
