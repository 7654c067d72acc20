// Decoding a 4096 x 4096 PNG texture page and uploading it to the device, as the loader does for every TXTR
// entry: the decode alone, and decode and upload together. Runs on SDL's offscreen driver unless another is
// chosen.
//
// The same work as whole programs, beside LÖVE 11 (bench/love/textures/main.lua): the first run writes the
// page and a game of four copies of it into bench/texture_page/ of the build folder; time
//   runner -game bench/texture_page/pages.win -noerrors
// against
//   love .../bench/love/textures bench/texture_page/page.png
// (both with SDL_VIDEODRIVER=offscreen), each loading the page four times and ending.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "bench/Device.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kSide = bench::Sized(4096, 256);
constexpr int kCopies = 4;

// A page that compresses as packed sprites do: 16 x 16 cells of one colour with a soft shade across each,
// every fourth cell transparent.
const std::vector<uint8_t>& Page() {
  static std::vector<uint8_t> png;
  if (!png.empty()) return png;
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (uint32_t y = 0; y < static_cast<uint32_t>(kSide); ++y)
    for (uint32_t x = 0; x < static_cast<uint32_t>(kSide); ++x) {
      uint32_t cell = (y / 16) * 256 + x / 16;
      uint32_t hash = cell * 2654435761u;
      uint32_t alpha = (hash >> 30) == 0 ? 0 : 255;
      uint32_t shade = (x % 16 + y % 16) * 4;
      pixels[static_cast<size_t>(y) * kSide + x] = alpha << 24 | (((hash >> 8) & 0xBF) + shade / 2) << 16 |
                                                   (((hash >> 16) & 0xBF) + shade / 3) << 8 | ((hash >> 24) & 0xBF);
    }
  png = gamebuilder::EncodePng(kSide, kSide, pixels);
  // The whole-program twin's files.
  Bench_WriteFile("bench/texture_page/page.png", png);
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Pages";
  for (int i = 0; i < kCopies; ++i) game.AddTexture(png);
  gamebuilder::Room room;
  room.name = "rm_pages";
  room.creationCode = "game_end();";
  game.AddRoom(room);
  game.WriteFile("bench/texture_page/pages.win");
  return png;
}

void BM_DecodePage(benchmark::State& state) {
  const std::vector<uint8_t>& png = Page();
  for (auto _ : state) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = Image_Decode(png.data(), static_cast<uint32_t>(png.size()), &w, &h);
    benchmark::DoNotOptimize(pixels);
    MemoryManager_Free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAndUploadPage(benchmark::State& state) {
  const std::vector<uint8_t>& png = Page();
  if (!bench::OpenDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  for (auto _ : state) {
    int32_t id = GR_Texture_CreateFromData(png.data(), static_cast<uint32_t>(png.size()), 0, 0);
    // The upload is finished once a pixel of it can be read back.
    uint8_t* texel = GR_D3D_ReadTexture(GR_Texture_GetRecord(id), kSide - 1, kSide - 1, 1, 1);
    benchmark::DoNotOptimize(texel);
    MemoryManager_Free(texel);
    GR_Texture_Free(id);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_DecodeAndUploadPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
