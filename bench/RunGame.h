// Plays a built game with the runner the benchmarks were built beside; true when it ended normally.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Capture.h"
#include "tools/gamebuilder/GameBuilder.h"

inline bool Bench_RunGame(const std::string& game) {
  std::string out;  // what the game prints is not kept
  return bench::Capture({RUNNER_EXECUTABLE, "-game", game, "-noerrors", "-output", "/dev/null"}, {}, &out);
}

// Times whole runs of a game that plays `frames` frames, on SDL's offscreen driver unless another is
// chosen; the figure is frames per second of the whole run.
inline void Bench_PlayGame(benchmark::State& state, const std::string& game, int frames) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  for (auto _ : state)
    if (!Bench_RunGame(game)) {
      state.SkipWithError("the runner did not end normally");
      return;
    }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate);
}

// The 16 x 16 ball the sprite benchmarks draw, written as "ball.png" into `folder` for the twins; its PNG.
inline std::vector<uint8_t> Bench_WriteBall(const std::string& folder) {
  std::vector<uint32_t> pixels(256, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int dx = 2 * x - 15, dy = 2 * y - 15;
      if (dx * dx + dy * dy <= 225) pixels[static_cast<size_t>(y * 16 + x)] = 0xFFE6C828;
    }
  std::vector<uint8_t> png = gamebuilder::EncodePng(16, 16, pixels);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/ball.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return png;
}
