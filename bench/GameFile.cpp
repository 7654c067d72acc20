// Loading a 100 MB game file against only reading it: the loader works on the image in place, so both
// chunk walks (the container, the code checks, every variable and function fix-up, the resource checks)
// should cost little beside the read. Two generated files: one nearly all code (the walks' worst case),
// one of code and texture data in the proportions of a real game. The "ratio" counter is the load time
// divided by the read time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const uint32_t kFileBytes = bench::Sized(100u << 20, 256u << 10);
constexpr int kVariables = 2000;
constexpr int kFunctions = 16;
constexpr uint32_t kEntryBytes = 36 * 100;  // 100 blocks of 36 bytes per code entry

// One block: v = v + 1 on an instance variable, then a call of a built-in whose result is dropped.
void AddBlock(gamebuilder::AssembledCode* code, int variable, int function) {
  using namespace gamebuilder;
  std::string v = "v";
  v += std::to_string(variable);
  code->variables.push_back({code->words.size(), v});
  code->words.insert(code->words.end(), {kOpPush << 24 | kTypeVariable << 16 | 0xFFFF, 0xA0000000u});
  code->words.push_back(kOpPush << 24 | kTypeImmediate << 16 | 1);
  code->words.push_back(kOpAdd << 24 | kTypeVariable << 20 | kTypeInt << 16);
  code->variables.push_back({code->words.size(), v});
  code->words.insert(code->words.end(),
                     {kOpPop << 24 | kTypeVariable << 20 | kTypeVariable << 16 | 0xFFFF, 0xA0000000u});
  std::string f = "bench_fn";
  f += std::to_string(function);
  code->functions.push_back({code->words.size(), f});
  code->words.insert(code->words.end(), {kOpCall << 24 | kTypeInt << 16, 0});
  code->words.push_back(kOpPopz << 24 | kTypeVariable << 16);
}

std::string MakeFile(const std::string& path, uint32_t codeBytes) {
  gamebuilder::GameBuilder game;
  game.header.name = "Bench";
  uint32_t blocks = 0;
  for (uint32_t made = 0; made + kEntryBytes <= codeBytes; made += kEntryBytes) {
    gamebuilder::AssembledCode code;
    for (uint32_t i = 0; i < kEntryBytes / 36; ++i, ++blocks)
      AddBlock(&code, static_cast<int>(blocks % kVariables), static_cast<int>(blocks % kFunctions));
    game.AddAssembledCode("code" + std::to_string(made / kEntryBytes), std::move(code));
  }
  uint32_t size = static_cast<uint32_t>(game.Build().bytes.size());
  if (size + 64 < kFileBytes) game.AddTexture(std::vector<uint8_t>(kFileBytes - size - 64, 0x55));
  game.WriteFile(path);
  return path;
}

const std::string& Folder() {
  static std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / "runner-bench-gamefile").string();
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

const std::string& CodeFile() {
  static std::string path = MakeFile(Folder() + "/code.win", kFileBytes);
  return path;
}
const std::string& MixedFile() {
  static std::string path = MakeFile(Folder() + "/mixed.win", kFileBytes / 5);
  return path;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void LoadAgainstRead(benchmark::State& state, const std::string& path) {
  bench::SilenceConsoles();

  double read = 0, load = 0, first = 0, second = 0;
  int32_t size = 0;
  for (auto _ : state) {
    // The load reads the file and walks it in place; the read alone is the part it shares with a plain
    // read of the file.
    auto start = std::chrono::steady_clock::now();
    uint8_t* image = LoadSave_ReadWholeFile(path.c_str(), &size);
    Runner_AdoptFileImage(image, static_cast<uint32_t>(size));
    auto firstStart = std::chrono::steady_clock::now();
    Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
    auto none = [](ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {};
    for (int i = 0; i < kFunctions; ++i) Code_Function_Add(("bench_fn" + std::to_string(i)).c_str(), none, 0);
    auto secondStart = std::chrono::steady_clock::now();
    bool ok = Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize);
    auto loadEnd = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError(Runner_GetLoadError() != nullptr ? Runner_GetLoadError() : "load failed");
    Room_FreeAll();
    Runner_FreeGameFile();
    Code_Function_Free();  // as at the end of a run

    read += Seconds(firstStart - start);
    first += Seconds(secondStart - firstStart);
    second += Seconds(loadEnd - secondStart);
    load += Seconds(loadEnd - start);
    state.SetIterationTime(Seconds(loadEnd - start));
  }
  state.counters["read_ms"] = 1000 * read / static_cast<double>(state.iterations());
  state.counters["load_ms"] = 1000 * load / static_cast<double>(state.iterations());
  state.counters["walk1_ms"] = 1000 * first / static_cast<double>(state.iterations());
  state.counters["walk2_ms"] = 1000 * second / static_cast<double>(state.iterations());
  state.counters["ratio"] = load / read;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_LoadCodeFile(benchmark::State& state) { LoadAgainstRead(state, CodeFile()); }
BENCHMARK(BM_LoadCodeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::Runs(10));

void BM_LoadMixedFile(benchmark::State& state) { LoadAgainstRead(state, MixedFile()); }
BENCHMARK(BM_LoadMixedFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::Runs(10));

}  // namespace
BENCHMARK_MAIN();
