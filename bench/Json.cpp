// json_decode then json_encode of a 1 MB document (maps, lists, texts, reals, integers, booleans), beside
// json-c parsing and printing the same text itself; each side also frees what it made. The ratio runner /
// json-c is printed after the run. Then json_decode of one object of many members, with ordinary keys and
// with keys of one CRC-32.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Function/Function_Json.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "bench/Capture.h"
#include "bench/Smoke.h"
#include "tests/support/CrcCollisions.h"

namespace {

// Records of a few fields each until the text passes 1 MB.
std::string Document() {
  // The size is tested before each record is added, so the last record takes the text a little
  // past the limit, and the closing brackets follow outside the loop.
  std::string text = "{ \"title\": \"bench\", \"items\": [";
  for (int i = 0; text.size() < bench::Sized<size_t>(1024, 16) * 1024; ++i) {
    // A record runs to little more than 100 characters, so 256 bytes hold it even with long ids.
    // The minus sign and the fractions are part of the format: record 641 gets x 1.5 (641 % 640),
    // y -161.25 (641 % 480) and "on" false, being odd.
    char record[256];
    std::snprintf(record, sizeof record,
                  "%s{ \"id\": %d, \"name\": \"item %d\", \"tags\": [\"red\", \"blue\"], "
                  "\"pos\": { \"x\": %d.5, \"y\": -%d.25 }, \"on\": %s }",
                  i == 0 ? "" : ", ", i, i, i % 640, i % 480, i % 2 == 0 ? "true" : "false");
    text += record;
  }
  return text + "] }";
}

// Zero means not measured: main prints the ratio only when both times are above zero, so a
// filtered run of one side prints none.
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
    // Freed inside the timed span, as json_object_put is in the json-c run, so that both figures
    // include the clean-up.
    Ds_FreeAll();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench::KeepFastest(&g_BestRunner, seconds);
    // Only the size is compared, since the encoder need not repeat the input's spacing or number
    // format; half the input's length is enough to tell a document from an empty or cut-off
    // result.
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
    // The returned characters belong to root, so they are copied into a string before
    // json_object_put releases them. A failed parse gives a null root, which prints as "null" and
    // is caught by the length check below.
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

// An object of 50,000 members whose keys are ordinary (row 0) or share one CRC-32 (row 1).
void BM_JsonDecodeMembers(benchmark::State& state) {
  const size_t n = bench::Sized<size_t>(50000, 500);
  std::vector<std::string> keys;
  if (state.range(0) == 0) {
    for (size_t i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
  } else {
    keys = test::TextKeysOfOneCrc(n, 0x12345678u);
  }
  state.SetLabel(state.range(0) == 0 ? "ordinary keys" : "keys of one CRC");
  std::string text = "{";
  for (size_t i = 0; i < n; ++i) {
    // Each member but the first is preceded by a comma; two ordinary keys give {"key0": 0, "key1":
    // 1}.
    text += i != 0 ? ", \"" : "\"";
    text += keys[i];
    text += "\": " + std::to_string(i);
  }
  text += "}";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int32_t map = Json_DecodeText(text.c_str());
    // The clock stops before the lookup, the count and the freeing, so this figure is decoding
    // alone, unlike the pair above.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    CDS_Map* decoded = DsMap_Get(map);
    // The keys must all differ for this to hold: a map that took two keys of equal CRC for one
    // member would come out smaller than n.
    if (decoded == nullptr || decoded->Size() != static_cast<int32_t>(n)) state.SkipWithError("members were lost");
    Ds_FreeAll();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonDecodeMembers)->DenseRange(0, 1)->UseManualTime()->Iterations(bench::Runs(5))->Unit(benchmark::kMillisecond);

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
