// Smoke runs: with RUNNER_BENCH_SMOKE in the environment (the test suite's bench tests set it, and pass
// --benchmark_min_time with a tiny value for the benchmarks that choose their own iteration counts), each
// benchmark runs one iteration on small sizes and leaves its peer programs out, so that the suite sees every
// benchmark start, run and end cleanly within seconds under the sanitizers. Without it the benchmarks measure
// what they say.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace bench {

inline bool Smoke() {
  static const bool smoke = std::getenv("RUNNER_BENCH_SMOKE") != nullptr;
  return smoke;
}

// What a benchmark works on: `full` when it measures, `small` in a smoke run.
template <typename T>
inline T Sized(T full, T small) {
  return Smoke() ? small : full;
}

// A benchmark's fixed number of iterations: one in a smoke run.
inline int64_t Runs(int64_t full) { return Sized<int64_t>(full, 1); }

}  // namespace bench
