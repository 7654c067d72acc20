// Plays a built game with the runner the benchmarks were built beside; true when it ended normally.
#pragma once

#include <string>

#include "bench/Capture.h"

inline bool Bench_RunGame(const std::string& game) {
  std::string out;  // what the game prints is not kept
  return bench::Capture({RUNNER_EXECUTABLE, "-game", game, "-noerrors", "-output", "/dev/null"}, {}, &out);
}
