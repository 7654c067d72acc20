// buffer_copy and buffer_fill of 16 MB through the built-ins a game calls, beside memcpy and memset of the
// same bytes; the ratios (best of each) are printed after the run. The fills cover a byte value and a
// four-byte value, both with alignment 1 (values back to back). And a long run of buffer_create.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "bench/Capture.h"
#include "bench/Smoke.h"

namespace {

// A multiple of four, so the four-byte fill ends exactly on the last byte: 16 << 20 is 16,777,216
// bytes, or 4,194,304 values.
const int32_t kBytes = bench::Sized(16, 1) << 20;
const int kCreates = bench::Sized(200000, 1000);

// Each measure is an index into g_Best; kMeasures is the array's size and must stay last.
enum Measure { kCopy, kMemcpy, kFillByte, kFillWord, kMemset, kMeasures };
// Shortest time of each measure in seconds; 0 means it has not run, which both KeepFastest and the
// ratios in main rely on.
double g_Best[kMeasures] = {};

// Calls the built-in with real arguments.
void Call(const char* name, std::vector<double> values) {
  // The lookup by name and the building of the arguments happen on every call, so they are inside
  // the measured time: negligible beside 16 MB, but a real share of each buffer_create.
  int32_t index = -1;
  Code_Function_Find(name, &index);
  std::vector<ScriptValue> args(values.size());
  for (size_t i = 0; i < values.size(); ++i) ScriptValue_InitReal(&args[i], values[i]);
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  g_CurrentFunction = &g_BuiltInFunctions[index];
  g_BuiltInFunctions[index].handler(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
  ScriptValue_Free(&result);
}

// Times body by hand and hands the seconds to the library, so a benchmark using it must be
// registered with UseManualTime.
template <typename Body>
void Time(benchmark::State& state, Measure m, Body body) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    body();
    // Forces the body's writes to count as done before the clock is read again.
    benchmark::ClobberMemory();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_Best[m], seconds);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// Ids of two buffers of kBytes each. The destructor frees all buffers and the function table, not
// just its own two, so two of these must not overlap in lifetime.
struct Buffers {
  Buffers() {
    Buffer_Init();
    source = Buffer_Create(kBytes, kBufferFixed, 1);
    destination = Buffer_Create(kBytes, kBufferFixed, 1);
    // 31 is odd, so the bytes run through all 256 values before repeating (0, 31, 62, ...). The
    // destination holds only ones, so a copy that did nothing or landed a few bytes off fails the
    // comparison.
    for (int32_t i = 0; i < kBytes; ++i) Buffer_Get(source)->m_data[i] = static_cast<uint8_t>(i * 31);
    std::memset(Buffer_Get(destination)->m_data, 1, kBytes);  // every page touched before timing
  }
  ~Buffers() {
    Buffer_FreeAll();
    Code_Function_Free();
  }
  int32_t source, destination;
};

void BM_BufferCopy(benchmark::State& state) {
  Buffers b;
  Time(state, kCopy, [&] { Call("buffer_copy", {double(b.source), 0, double(kBytes), double(b.destination), 0}); });
  // Checked after the loop, outside the measured time.
  if (std::memcmp(Buffer_Get(b.source)->m_data, Buffer_Get(b.destination)->m_data, kBytes) != 0)
    state.SkipWithError("copy differs");
}
BENCHMARK(BM_BufferCopy)->UseManualTime()->Iterations(bench::Runs(20))->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  // Filling both vectors touches their pages before timing, as Buffers does for the built-ins.
  std::vector<uint8_t> source(kBytes, 3), destination(kBytes, 1);
  Time(state, kMemcpy, [&] { std::memcpy(destination.data(), source.data(), kBytes); });
  benchmark::DoNotOptimize(destination.data());
}
BENCHMARK(BM_Memcpy)->UseManualTime()->Iterations(bench::Runs(20))->Unit(benchmark::kMillisecond);

void BM_BufferFillByte(benchmark::State& state) {
  Buffers b;
  Time(state, kFillByte, [&] { Call("buffer_fill", {double(b.destination), 0, kBufferU8, 7, double(kBytes)}); });
  // The destination started as ones, so a 7 in the last byte shows that the fill got there.
  if (Buffer_Get(b.destination)->m_data[kBytes - 1] != 7) state.SkipWithError("fill missed the end");
}
BENCHMARK(BM_BufferFillByte)->UseManualTime()->Iterations(bench::Runs(20))->Unit(benchmark::kMillisecond);

void BM_BufferFillWord(benchmark::State& state) {
  Buffers b;
  Time(state, kFillWord, [&] {
    Call("buffer_fill", {double(b.destination), 0, kBufferU32, 0x01020304, double(kBytes)});
  });
  // Little-endian, 0x01020304 is stored as 4, 3, 2, 1, so the last value's first byte, at kBytes -
  // 4, must be 4.
  if (Buffer_Get(b.destination)->m_data[kBytes - 4] != 4) state.SkipWithError("fill missed the end");
}
BENCHMARK(BM_BufferFillWord)->UseManualTime()->Iterations(bench::Runs(20))->Unit(benchmark::kMillisecond);

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> destination(kBytes, 1);
  Time(state, kMemset, [&] { std::memset(destination.data(), 7, kBytes); });
  benchmark::DoNotOptimize(destination.data());
}
BENCHMARK(BM_Memset)->UseManualTime()->Iterations(bench::Runs(20))->Unit(benchmark::kMillisecond);

// 200,000 buffer_create calls in a row (and their buffers freed after): each takes the lowest free id, which
// must not cost a scan of every id before it.
void BM_BufferCreate200000(benchmark::State& state) {
  Buffer_Init();
  for (auto _ : state) {
    // One-byte buffers keep the cost in the call and the id search rather than in the memory.
    for (int i = 0; i < kCreates; ++i) Call("buffer_create", {1, kBufferFixed, 1});
    // Freeing is left out of the time, and each iteration starts again with no buffers.
    state.PauseTiming();
    Buffer_FreeAll();
    Buffer_Init();
    state.ResumeTiming();
  }
  Buffer_FreeAll();
}
BENCHMARK(BM_BufferCreate200000)->Iterations(bench::Runs(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto ratio = [](const char* what, Measure ours, Measure peer, const char* peerName) {
    // A --benchmark_filter can leave either side unrun; its best is then 0 and the line is skipped
    // rather than dividing by it.
    if (g_Best[ours] > 0 && g_Best[peer] > 0)
      std::printf("%s / %s, best of each, %d MB: %.2f ms / %.2f ms = %.2f\n", what, peerName, kBytes >> 20,
                  g_Best[ours] * 1e3, g_Best[peer] * 1e3, g_Best[ours] / g_Best[peer]);
  };
  ratio("buffer_copy", kCopy, kMemcpy, "memcpy");
  ratio("buffer_fill u8", kFillByte, kMemset, "memset");
  ratio("buffer_fill u32", kFillWord, kMemset, "memset");
  return 0;
}
