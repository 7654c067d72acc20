// 1,000,000 calls of a native add(double, double) through the external_call built-in (the argument kind
// checks and the call interface made at definition), beside the same calls made directly with ffi_call on
// a call interface of its own. The ratio per call is printed after the run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <ffi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_External.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "bench/Capture.h"
#include "bench/Smoke.h"

namespace {

const int kCalls = bench::Sized(1000000, 1000);
const double kExpected = kCalls * 3.0;  // add(1, 2) each time

double g_BestBuiltIn = 0;
double g_BestDirect = 0;

std::string LibraryFolder() {
  std::string path = BENCH_EXTENSION_LIBRARY;
  return path.substr(0, path.rfind('/'));
}

void BM_ExternalCall(benchmark::State& state) {
  // As the runner makes the calls: with the shut-down watchdog started, which each tells of its way into and
  // out of the library's code.
  [[maybe_unused]] static const bool watched = (Run_StartShutDownWatchdog(), true);
  // The library's folder is the game's folder: that is where libraries are loaded from.
  g_RunOptions.gamePath = LibraryFolder() + "/game.win";
  Run_ForgetGameDirectory();
  g_WorkingDirectory = StringDuplicate((LibraryFolder() + "/").c_str());
  Function_External_Init();
  int32_t define = -1, call = -1;
  Code_Function_Find("external_define", &define);
  Code_Function_Find("external_call", &call);
  ScriptValue args[7], result;
  ScriptValue_InitString(&args[0], BENCH_EXTENSION_LIBRARY);
  ScriptValue_InitString(&args[1], "add");
  for (int i = 2; i < 7; ++i) ScriptValue_InitReal(&args[i], i == 4 ? 2 : 0);
  ScriptValue_InitReal(&result, 0);
  g_BuiltInFunctions[define].handler(&result, nullptr, nullptr, 7, args);
  double index = result.real;
  ScriptValue_Free(&args[0]);
  ScriptValue_Free(&args[1]);
  if (index < 0) state.SkipWithError("the library was not defined");

  ScriptValue_InitReal(&args[0], index);
  ScriptValue_InitReal(&args[1], 1);
  ScriptValue_InitReal(&args[2], 2);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      g_BuiltInFunctions[call].handler(&result, nullptr, nullptr, 3, args);
      sum += result.real;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestBuiltIn, seconds);
    if (sum != kExpected) state.SkipWithError("wrong sum");
  }
  Code_Function_Free();
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ExternalCall)->UseManualTime()->Iterations(bench::Runs(10))->Unit(benchmark::kMillisecond);

void BM_DirectFfiCall(benchmark::State& state) {
  void* module = dlopen(BENCH_EXTENSION_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  void* entry = module != nullptr ? dlsym(module, "add") : nullptr;
  ffi_type* types[2] = {&ffi_type_double, &ffi_type_double};
  ffi_cif cif;
  if (entry == nullptr || ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_double, types) != FFI_OK) {
    state.SkipWithError("the library did not load");
    return;
  }
  double a = 1, b = 2;
  void* values[2] = {&a, &b};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      double r = 0;
      ffi_call(&cif, FFI_FN(entry), &r, values);
      sum += r;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestDirect, seconds);
    if (sum != kExpected) state.SkipWithError("wrong sum");
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DirectFfiCall)->UseManualTime()->Iterations(bench::Runs(10))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_BestBuiltIn > 0 && g_BestDirect > 0)
    std::printf("external_call / ffi_call, best of each, per call: %.1f ns / %.1f ns = %.2f\n",
                g_BestBuiltIn * 1e9 / kCalls, g_BestDirect * 1e9 / kCalls, g_BestBuiltIn / g_BestDirect);
  return 0;
}
