// The text searches behind string_count, string_pos and string_replace_all: on 1 MB of prose (a short word
// found all through it, and one that is not there), and on a text of one repeated letter with a needle of
// 1,000 of it (ending in another letter where nothing is to be found), where a search restarted at every
// character compares the whole needle again each time.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "bench/Smoke.h"

namespace {

// The script texts the searches take, each made once and kept for the whole run, released at its end (so that
// the leak check of the sanitizers' build finds none).
struct KeptTexts {
  std::map<std::string, const char*> texts;
  ~KeptTexts() {
    for (auto& [bytes, text] : texts) ScriptText_Release(text);
  }
};

const char* Kept(const std::string& bytes) {
  static KeptTexts kept;
  auto [at, made] = kept.texts.emplace(bytes, nullptr);
  if (made) at->second = ScriptText_CreateN(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return at->second;
}

const char* Prose() {
  static const char* text = [] {
    const std::string line = "The quick brown fox jumps over the lazy dog, and the dog sleeps on. ";
    std::string t;
    while (t.size() < bench::Sized<size_t>(1 << 20, 4096)) t += line;
    return Kept(t);
  }();
  return text;
}

const char* Repeated() { return Kept(std::string(bench::Sized<size_t>(100000, 2000), 'a')); }

const char* Run() { return Kept(std::string(1000, 'a')); }
const char* RunThenB() { return Kept(std::string(999, 'a') + "b"); }

void Free(const char* text) { ScriptText_Release(text); }

void BM_CountWord(benchmark::State& state) {
  const char *dog = Kept("dog"), *prose = Prose();
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Count(dog, prose));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScriptText_Length(prose)));
}
BENCHMARK(BM_CountWord)->Unit(benchmark::kMicrosecond);

void BM_PosAbsentWord(benchmark::State& state) {
  const char *cat = Kept("cat"), *prose = Prose();
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Pos(cat, prose));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScriptText_Length(prose)));
}
BENCHMARK(BM_PosAbsentWord)->Unit(benchmark::kMicrosecond);

void BM_ReplaceAllWord(benchmark::State& state) {
  const char *dog = Kept("dog"), *cat = Kept("cat"), *prose = Prose();
  for (auto _ : state) Free(Code_String_Replace(prose, dog, cat, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScriptText_Length(prose)));
}
BENCHMARK(BM_ReplaceAllWord)->Unit(benchmark::kMicrosecond);

void BM_CountOverlappingRun(benchmark::State& state) {
  const char *run = Run(), *repeated = Repeated();
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Count(run, repeated));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScriptText_Length(repeated)));
}
BENCHMARK(BM_CountOverlappingRun)->Unit(benchmark::kMicrosecond);

void BM_PosAbsentRun(benchmark::State& state) {
  const char *run = RunThenB(), *repeated = Repeated();
  for (auto _ : state) benchmark::DoNotOptimize(Code_String_Pos(run, repeated));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScriptText_Length(repeated)));
}
BENCHMARK(BM_PosAbsentRun)->Unit(benchmark::kMicrosecond);

void BM_ReplaceAllAbsentRun(benchmark::State& state) {
  const char *run = RunThenB(), *b = Kept("b"), *repeated = Repeated();
  for (auto _ : state) Free(Code_String_Replace(repeated, run, b, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScriptText_Length(repeated)));
}
BENCHMARK(BM_ReplaceAllAbsentRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
