// zip_unzip of an archive of 1,000 tiny entries (a dozen bytes each, stored) into a fresh folder of the save
// area, which lies in a temporary folder on the machine's own disk: what it costs to make each entry's file
// reach the disk whole shows here, beside the reading and writing of the entries themselves.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Object/Object_Command.h"
#include "Files/Run/Run_Main.h"
#include "bench/Smoke.h"

namespace {

const int kEntries = bench::Sized(1000, 20);

// A folder of its own under $TMPDIR (else /tmp), removed with everything in it at the end.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/bench_unzip.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path = name.data();
  }
  ~Scratch() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string path;
};

bool MakeArchive(const std::string& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(kEntries));
  bool ok = true;
  for (int i = 0; i < kEntries && ok; ++i) {
    texts.push_back("entry " + std::to_string(i) + "\n");
    char name[32];
    std::snprintf(name, sizeof name, "entries/%04d.txt", i);
    zip_source_t* source = zip_source_buffer(zip, texts.back().data(), texts.back().size(), 0);
    zip_int64_t index = source != nullptr ? zip_file_add(zip, name, source, ZIP_FL_ENC_RAW) : -1;
    ok = index >= 0 && zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
  }
  return zip_close(zip) == 0 && ok;
}

void BM_UnzipTinyEntries(benchmark::State& state) {
  Scratch scratch;
  std::string save = scratch.path + "/save";
  std::string archive = scratch.path + "/pack.zip";
  if (scratch.path.empty() || !std::filesystem::create_directory(save) || !MakeArchive(archive)) {
    state.SkipWithError("no archive");
    return;
  }
  Run_ReplaceSaveDirectory(save);
  int run = 0;
  for (auto _ : state) {
    std::string folder = "run" + std::to_string(run++);
    auto start = std::chrono::steady_clock::now();
    int32_t count = Command_Unzip(archive.c_str(), (save + "/" + folder).c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (count != kEntries || !std::filesystem::exists(save + "/" + folder + "/entries/0000.txt"))
      state.SkipWithError("the archive was not unzipped");
  }
  Run_ForgetSaveDirectory();
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_UnzipTinyEntries)->UseManualTime()->Iterations(bench::Runs(5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
