// json_decode then json_encode of a 1 MB document (maps, lists, texts, reals, integers, booleans), beside
// json-c parsing and printing the same text itself; each side also frees what it made. The ratio runner /
// json-c is printed after the run.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Files/Function/Function_Json.h"
#include "Files/Support/Support_Data_Structures.h"
#include "bench/Capture.h"
#include "bench/Smoke.h"

namespace {

// Records of a few fields each until the text passes 1 MB.
std::string Document() {
  std::string text = "{ \"title\": \"bench\", \"items\": [";
  for (int i = 0; text.size() < bench::Sized<size_t>(1024, 16) * 1024; ++i) {
    char record[256];
    std::snprintf(record, sizeof record,
                  "%s{ \"id\": %d, \"name\": \"item %d\", \"tags\": [\"red\", \"blue\"], "
                  "\"pos\": { \"x\": %d.5, \"y\": -%d.25 }, \"on\": %s }",
                  i == 0 ? "" : ", ", i, i, i % 640, i % 480, i % 2 == 0 ? "true" : "false");
    text += record;
  }
  return text + "] }";
}

double g_BestRunner = 0;
double g_BestJsonC = 0;
size_t g_Bytes = 0;

void BM_JsonDecodeEncode(benchmark::State& state) {
  std::string text = Document();
  g_Bytes = text.size();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int32_t map = Json_DecodeText(text.c_str());
    std::string out;
    Json_MapToText(map, &out);
    Ds_FreeAll();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestRunner, seconds);
    if (map < 0 || out.size() < text.size() / 2) state.SkipWithError("the document did not come back");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDecodeEncode)->UseManualTime()->Iterations(bench::Runs(10))->Unit(benchmark::kMillisecond);

void BM_JsonCParsePrint(benchmark::State& state) {
  std::string text = Document();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    json_object* root = json_tokener_parse(text.c_str());
    std::string out = json_object_to_json_string_ext(root, JSON_C_TO_STRING_SPACED);
    json_object_put(root);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestJsonC, seconds);
    if (out.size() < text.size() / 2) state.SkipWithError("json-c did not print the document");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonCParsePrint)->UseManualTime()->Iterations(bench::Runs(10))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_BestRunner > 0 && g_BestJsonC > 0)
    std::printf("json_decode + json_encode / json-c parse + print, best of each, %zu bytes: %.4f s / %.4f s = %.2f\n",
                g_Bytes, g_BestRunner, g_BestJsonC, g_BestRunner / g_BestJsonC);
  return 0;
}
