// 1,000,000 ds_map inserts and then finds with text keys, beside the same work on a Lua 5.4 table with the
// same keys (Debian's lua5.4, timed inside Lua so that its start-up and key building are left out). The
// ratio runner / Lua is printed after the run. Then keys of one CRC-32 and one key repeated beside ordinary
// keys: each operation, and the map text read.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "bench/Capture.h"
#include "bench/Smoke.h"
#include "tests/support/CrcCollisions.h"

extern char** environ;

namespace {

const int kKeys = bench::Sized(1000000, 1000);

// "k" and eight hexadecimal digits of i * 2654435761 mod 2^32: distinct keys in a scattered order.
std::string KeyText(int i) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "k%08x",
                static_cast<unsigned>((static_cast<uint64_t>(i) * 2654435761u) & 0xFFFFFFFFu));
  return buffer;
}

const char* kLuaScript = R"(
local n = 1000000
local keys = {}
for i = 0, n - 1 do keys[i + 1] = string.format("k%08x", (i * 2654435761) % 4294967296) end
local start = os.clock()
local t = {}
for i = 1, n do t[keys[i]] = i end
local sum = 0
for i = 1, n do sum = sum + t[keys[i]] end
local elapsed = os.clock() - start
assert(sum == n * (n + 1) / 2)
io.write(string.format("%.9f\n", elapsed))
)";

double g_BestRunner = 0;
double g_BestLua = 0;

void BM_DsMapInsertFind(benchmark::State& state) {
  std::vector<ScriptValue> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) ScriptValue_InitString(&keys[static_cast<size_t>(i)], KeyText(i).c_str());
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CDS_Map map;
    ScriptValue value;
    for (int i = 0; i < kKeys; ++i) {
      ScriptValue_InitReal(&value, i + 1);
      map.Add(&keys[static_cast<size_t>(i)], &value);
    }
    double sum = 0;
    for (int i = 0; i < kKeys; ++i) sum += map.Find(&keys[static_cast<size_t>(i)])->value.real;
    benchmark::DoNotOptimize(sum);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestRunner, seconds);
    if (sum != 0.5 * kKeys * (kKeys + 1.0)) state.SkipWithError("wrong sum");
  }
  for (ScriptValue& k : keys) ScriptValue_Free(&k);
  state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}
BENCHMARK(BM_DsMapInsertFind)->UseManualTime()->Iterations(bench::Runs(5))->Unit(benchmark::kMillisecond);

// The same through the built-ins a game calls (ds_map_add, ds_map_find_value), finding with texts of their
// own (as keys a script builds again) rather than the very texts that were added, and destroying the map.
void BM_DsMapBuiltIns(benchmark::State& state) {
  Function_Data_Structures_Init();
  std::vector<ScriptValue> keys(kKeys), again(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    ScriptValue_InitString(&keys[static_cast<size_t>(i)], KeyText(i).c_str());
    ScriptValue_InitString(&again[static_cast<size_t>(i)], KeyText(i).c_str());
  }
  int32_t add = -1, find = -1, create = -1, destroy = -1;
  Code_Function_Find("ds_map_add", &add);
  Code_Function_Find("ds_map_find_value", &find);
  Code_Function_Find("ds_map_create", &create);
  Code_Function_Find("ds_map_destroy", &destroy);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ScriptValue args[3], result;
    ScriptValue_InitReal(&result, 0);
    g_BuiltInFunctions[create].handler(&result, nullptr, nullptr, 0, args);
    ScriptValue_InitReal(&args[0], result.real);
    for (int i = 0; i < kKeys; ++i) {
      args[1] = keys[static_cast<size_t>(i)];
      ScriptValue_InitReal(&args[2], i + 1);
      g_BuiltInFunctions[add].handler(&result, nullptr, nullptr, 3, args);
    }
    double sum = 0;
    for (int i = 0; i < kKeys; ++i) {
      args[1] = again[static_cast<size_t>(i)];
      g_BuiltInFunctions[find].handler(&result, nullptr, nullptr, 2, args);
      sum += result.real;
    }
    g_BuiltInFunctions[destroy].handler(&result, nullptr, nullptr, 1, args);
    benchmark::DoNotOptimize(sum);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  for (ScriptValue& k : keys) ScriptValue_Free(&k);
  for (ScriptValue& k : again) ScriptValue_Free(&k);
  Code_Function_Free();
  state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}
BENCHMARK(BM_DsMapBuiltIns)->UseManualTime()->Iterations(bench::Runs(3))->Unit(benchmark::kMillisecond);

// Keys of one kind per row: 0 ordinary texts, 1 texts of one CRC-32, 2 reals of one CRC-32.
const int kRowKeys = bench::Sized(20000, 200);
const char* const kRowNames[] = {"ordinary texts", "texts of one CRC", "reals of one CRC"};

std::vector<ScriptValue> RowKeys(int64_t row) {
  std::vector<ScriptValue> keys(static_cast<size_t>(kRowKeys));
  const uint32_t crc = 0x12345678u;
  if (row == 0) {
    for (int i = 0; i < kRowKeys; ++i) ScriptValue_InitString(&keys[static_cast<size_t>(i)], KeyText(i).c_str());
  } else if (row == 1) {
    std::vector<std::string> texts = test::TextKeysOfOneCrc(static_cast<size_t>(kRowKeys), crc);
    for (int i = 0; i < kRowKeys; ++i) ScriptValue_InitString(&keys[static_cast<size_t>(i)], texts[static_cast<size_t>(i)].c_str());
  } else {
    std::vector<double> reals = test::RealKeysOfOneCrc(static_cast<size_t>(kRowKeys), crc);
    for (int i = 0; i < kRowKeys; ++i) ScriptValue_InitReal(&keys[static_cast<size_t>(i)], reals[static_cast<size_t>(i)]);
  }
  return keys;
}

// The operation of the benchmark's second argument over every key of a map that holds them all, timed alone:
// 0 add (into an empty map), 1 find, 2 find_next from the first entry to the last, 3 delete.
void BM_DsMapKeyOperation(benchmark::State& state) {
  std::vector<ScriptValue> keys = RowKeys(state.range(0));
  const int64_t operation = state.range(1);
  static const char* const kOperations[] = {"add", "find", "find_next", "delete"};
  state.SetLabel(std::string(kRowNames[state.range(0)]) + ", " + kOperations[operation]);
  ScriptValue value;
  ScriptValue_InitReal(&value, 1);
  for (auto _ : state) {
    CDS_Map map;
    auto start = std::chrono::steady_clock::now();
    for (const ScriptValue& k : keys) map.Add(&k, &value);
    if (operation != 0) start = std::chrono::steady_clock::now();
    int64_t seen = 0;
    if (operation == 1) {
      for (const ScriptValue& k : keys) seen += map.Find(&k) != nullptr;
    } else if (operation == 2) {
      for (MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->key)) ++seen;
    } else if (operation == 3) {
      for (const ScriptValue& k : keys) seen += map.Delete(&k);
    } else {
      seen = map.Size();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (seen != kRowKeys) state.SkipWithError("not every key was found");
  }
  for (ScriptValue& k : keys) ScriptValue_Free(&k);
  state.SetItemsProcessed(state.iterations() * kRowKeys);
}
BENCHMARK(BM_DsMapKeyOperation)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Iterations(bench::Runs(5))
    ->Unit(benchmark::kMillisecond);

// ds_map_read of a map text of the row's keys (3: the real key 0 repeated), each with a real value.
void BM_DsMapRead(benchmark::State& state) {
  const int64_t row = state.range(0);
  std::string text;
  int32_t entries = kRowKeys;
  if (row == 3) {
    entries = 4 * kRowKeys;
    text = "0::";
    for (int32_t i = 1; i < entries; ++i) text += ",0::";
    state.SetLabel("the key 0 repeated");
  } else {
    std::vector<ScriptValue> keys = RowKeys(row);
    CDS_Map map;
    ScriptValue value;
    ScriptValue_InitReal(&value, 1);
    for (const ScriptValue& k : keys) map.Add(&k, &value);
    for (ScriptValue& k : keys) ScriptValue_Free(&k);
    const char* written = map.Write();
    text = written;
    ScriptText_Release(written);
    state.SetLabel(kRowNames[row]);
  }
  for (auto _ : state) {
    CDS_Map map;
    auto start = std::chrono::steady_clock::now();
    bool read = map.Read(text.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!read || map.Size() != entries) state.SkipWithError("the text was not read whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DsMapRead)->DenseRange(0, 3)->UseManualTime()->Iterations(bench::Runs(5))->Unit(benchmark::kMillisecond);

// Runs the Lua script and reads the seconds it measured; -1 when lua5.4 cannot be run.
double RunLua() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  const char* argv[] = {"lua5.4", "-e", kLuaScript, nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "lua5.4", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string out;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtod(out.c_str(), nullptr);
}

void BM_LuaTableInsertFind(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = RunLua();
    if (seconds < 0) {
      state.SkipWithError("lua5.4 did not run");
      break;
    }
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestLua, seconds);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}
// Smoke runs leave the peer out.
[[maybe_unused]] benchmark::internal::Benchmark* const g_LuaTableInsertFind =
    bench::Smoke() ? nullptr
                   : benchmark::RegisterBenchmark("BM_LuaTableInsertFind", BM_LuaTableInsertFind)
                         ->UseManualTime()
                         ->Iterations(5)
                         ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_BestRunner > 0 && g_BestLua > 0)
    std::printf("ds_map / Lua table, best of each, %d inserts + %d finds: %.3f s / %.3f s = %.2f\n", kKeys, kKeys,
                g_BestRunner, g_BestLua, g_BestRunner / g_BestLua);
  return 0;
}
