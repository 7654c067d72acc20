// A download of the largest body the HTTP transport keeps in memory (64 MB) from the loopback server through
// the transport (worker thread, response record, the poll and the asynchronous pass that hands it over)
// beside a bare libcurl transfer of the same bytes into a string; the ratio (best of each) is printed after
// the run. The pass runs every millisecond, as often as a fast frame would never run, so the figure is the
// transport's own cost.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Files/IO/LoadSave_Async.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "bench/Smoke.h"
#include "tools/httpserver/HttpServer.h"

namespace {

const size_t kBytes = bench::Sized<size_t>(kHttpBodyLimit, 1 << 20);
constexpr size_t kChunk = 1u << 20;

enum Measure { kTransport, kBareCurl, kMeasures };
double g_Best[kMeasures] = {};

struct Served {
  Served() : body(kBytes, '\0') {
    for (size_t i = 0; i < kBytes; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);
    server.Route("/big", [this](const httpserver::Request&, httpserver::Connection& c) {
      c.SendHead(200, static_cast<int64_t>(body.size()));
      for (size_t at = 0; at < body.size(); at += kChunk) c.Send(body.data() + at, kChunk);
    });
  }
  std::string body;
  httpserver::Server server;
};

Served& Server() {
  static Served served;
  return served;
}

template <typename Body>
void Time(benchmark::State& state, Measure m, Body body) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    size_t got = body();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (got != kBytes) state.SkipWithError("the body did not arrive whole");
    if (g_Best[m] == 0 || seconds < g_Best[m]) g_Best[m] = seconds;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

size_t g_Delivered = 0;

int32_t Delivered(HTTP_REQ_CONTEXT* record, void*, int32_t*) {
  g_Delivered = static_cast<size_t>(record->received.load());
  return 0;
}

void BM_TransportDownload(benchmark::State& state) {
  std::string url = Server().server.Url("/big");
  Time(state, kTransport, [&] {
    g_Delivered = 0;
    LoadSave_HttpGet(url.c_str(), Delivered, nullptr, nullptr);
    while (g_AsyncRequests != nullptr) {
      Run_AsyncEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Ds_FreeAll();
    return g_Delivered;
  });
}
BENCHMARK(BM_TransportDownload)->UseManualTime()->Iterations(bench::Runs(10))->Unit(benchmark::kMillisecond);

size_t Append(char* bytes, size_t size, size_t count, void* data) {
  static_cast<std::string*>(data)->append(bytes, size * count);
  return size * count;
}

void BM_BareLibcurl(benchmark::State& state) {
  std::string url = Server().server.Url("/big");
  Time(state, kBareCurl, [&] {
    std::string received;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return received.size();
  });
}
BENCHMARK(BM_BareLibcurl)->UseManualTime()->Iterations(bench::Runs(10))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_Best[kTransport] > 0 && g_Best[kBareCurl] > 0)
    std::printf("transport / bare libcurl, best of each, %zu MB: %.1f ms / %.1f ms = %.2f\n", kBytes >> 20,
                g_Best[kTransport] * 1e3, g_Best[kBareCurl] * 1e3, g_Best[kTransport] / g_Best[kBareCurl]);
  return 0;
}
