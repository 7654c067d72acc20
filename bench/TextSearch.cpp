// The text searches behind string_count, string_pos and string_replace_all: on 1 MB of prose (a short word
// found all through it, and one that is not there), and on a text of one repeated letter with a needle of
// 1,000 of it (ending in another letter where nothing is to be found), where a search restarted at every
// character compares the whole needle again each time.
#include <benchmark/benchmark.h>

#include <string>

#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "bench/Smoke.h"

namespace {

const std::string& Prose() {
  static const std::string text = [] {
    const std::string line = "The quick brown fox jumps over the lazy dog, and the dog sleeps on. ";
    std::string t;
    while (t.size() < bench::Sized<size_t>(1 << 20, 4096)) t += line;
    return t;
  }();
  return text;
}

const std::string& Repeated() {
  static const std::string text(bench::Sized<size_t>(100000, 2000), 'a');
  return text;
}

const std::string kRun(1000, 'a');
const std::string kRunThenB = std::string(999, 'a') + "b";

void Free(const char* text) { ScriptText_Release(text); }

void BM_CountWord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Count("dog", Prose().c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Prose().size()));
}
BENCHMARK(BM_CountWord)->Unit(benchmark::kMicrosecond);

void BM_PosAbsentWord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Pos("cat", Prose().c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Prose().size()));
}
BENCHMARK(BM_PosAbsentWord)->Unit(benchmark::kMicrosecond);

void BM_ReplaceAllWord(benchmark::State& state) {
  for (auto _ : state) Free(Code_String_Replace(Prose().c_str(), "dog", "cat", true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Prose().size()));
}
BENCHMARK(BM_ReplaceAllWord)->Unit(benchmark::kMicrosecond);

void BM_CountOverlappingRun(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Count(kRun.c_str(), Repeated().c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Repeated().size()));
}
BENCHMARK(BM_CountOverlappingRun)->Unit(benchmark::kMicrosecond);

void BM_PosAbsentRun(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Pos(kRunThenB.c_str(), Repeated().c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Repeated().size()));
}
BENCHMARK(BM_PosAbsentRun)->Unit(benchmark::kMicrosecond);

void BM_ReplaceAllAbsentRun(benchmark::State& state) {
  for (auto _ : state) Free(Code_String_Replace(Repeated().c_str(), kRunThenB.c_str(), "b", true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Repeated().size()));
}
BENCHMARK(BM_ReplaceAllAbsentRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
