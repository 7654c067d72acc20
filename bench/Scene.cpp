// A room of N instances against LÖVE 11 drawing the same scene (bench/scene/main.lua): each instance has a
// step event (x += hspeed, turning back at the room's edges) and a draw event drawing an 8 x 8 rectangle.
// Both run with SDL's offscreen video driver (llvmpipe), no vertical sync and no frame pacing, for a fixed
// number of frames after a warm-up, and time those frames themselves; the runner and LÖVE run in turn, so
// that a change in the machine's speed touches both. Beside them: 100,000 instances created, drawn for one
// frame and the room ended, timed as the whole runner process from its start to its exit.
//
// The table gives frames per second and the ratio runner/LÖVE (above 1: the runner is faster), the
// median of the runs, and the cost of one instance in one frame (microseconds).
//
// The creation case is its own game: 100,000 instances whose create event sets two instance variables,
// drawn for one frame, then the game ends; its twin (bench/create/main.lua) makes as many tables of two
// fields of their own besides the position, draws them once and quits. Both are timed from outside as
// whole processes, in turn, and the table gives the medians and the ratio runner/LÖVE (below 1: the
// runner is faster).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bench/Capture.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"

namespace {

// The game: obj_bench makes the instances in its create event, counts frames in its step event and prints
// "fps F" over FRAMES frames after WARMUP frames, then ends the game.
const char kScene[] = R"(mode text
header name="Scene" display="Scene" version=14 width=640 height=480 flags=0x22
constant COUNT "@COUNT@"
constant WARMUP "@WARMUP@"
constant FRAMES "@FRAMES@"

@BOX@

object obj_bench
event create <<
  room_speed = 1000000;
  frames = 0;
  started = 0;
  @MAKE_BOXES@
>>
@FPS_STEP@

room rm_scene width=640 height=480 speed=60 colour=0x000000
instance obj_bench 0 0
)";

// The creation game: obj_maker makes the instances as the room starts and ends the game in the first
// step; each instance's create event sets two variables of its own.
const char kCreate[] = R"(mode text
header name="Create" display="Create" version=14 width=640 height=480 flags=0x22

object obj_box
event create <<
  hp = 100;
  kind = 1;
>>
event draw <<
  draw_rectangle(x, y, x + 7, y + 7, false);
>>

object obj_maker
event create <<
  room_speed = 1000000;
  var i;
  for (i = 0; i < @COUNT@; i += 1) instance_create((i * 37) mod 632, (i * 13) mod 472, obj_box);
>>
event step <<
  game_end();
>>

room rm_create width=640 height=480 speed=60 colour=0x000000
instance obj_maker 0 0
)";

// Both sides draw through SDL's offscreen video driver.
const std::vector<std::string> kOffscreen = {"SDL_VIDEODRIVER=offscreen"};

struct Scene {
  int count;
  int frames;
  int warmup;
};
// The boxes spread out over the first frames (their speeds differ), and a spread frame costs more to draw:
// every size is timed once it has spread, 100,000 over frames that lie inside those timed at 10,000, so
// that the cost of one instance compares across the sizes.
const Scene kScenes[] = {{1000, 2000, 50}, {10000, 300, 20}, {100000, 30, 150}};
constexpr int kRuns = 3;
const int kCreateCount = bench::Sized(100000, 10);

// Writes the game for count instances; the path, or "" when the description did not build.
std::string WriteGame(int count, int frames, int warmup) {
  std::string text = Bench_Fill(Bench_Fill(kScene, "@BOX@", kBench_BoxObject), "@MAKE_BOXES@", kBench_MakeBoxes);
  text = Bench_Fill(text, "@FPS_STEP@", kBench_FpsStep);
  text = Bench_Fill(text, "@COUNT@", std::to_string(count));
  text = Bench_Fill(text, "@FRAMES@", std::to_string(frames));
  text = Bench_Fill(text, "@WARMUP@", std::to_string(warmup));
  return Bench_WriteDescribedGame(text, "runner-bench-scene",
                                  "scene_" + std::to_string(count) + "_" + std::to_string(frames) + ".win");
}

std::map<int, bench::PairedRates> g_Results;
std::vector<double> g_CreateSeconds, g_CreateLoveSeconds;

// Runs the program to its end; its wall-clock seconds, or -1 when it failed.
double WholeProcessSeconds(const std::vector<std::string>& arguments) {
  std::string out;
  auto start = std::chrono::steady_clock::now();
  bool ran = bench::Capture(arguments, kOffscreen, &out);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ran ? seconds : -1;
}

void SceneBench(benchmark::State& state, const Scene& full) {
  const Scene scene = bench::Sized(full, Scene{10, 2, 1});
  std::string game = WriteGame(scene.count, scene.frames, scene.warmup);
  if (game.empty()) {
    state.SkipWithError("the scene did not build");
    return;
  }
  bench::PairedRates& result = g_Results[full.count];
  for (auto _ : state) {
    double runnerFps = bench::RunPair({RUNNER_EXECUTABLE, "-game", game, "-noerrors"},
                                      {"love", RUNNER_SOURCE_DIR "/bench/scene", std::to_string(scene.count),
                                       std::to_string(scene.frames), std::to_string(scene.warmup)},
                                      kOffscreen, &result);
    if (runnerFps <= 0) {
      state.SkipWithError("the runner did not play the scene");
      return;
    }
    state.SetIterationTime(1.0 / runnerFps);
  }
}

void CreateBench(benchmark::State& state) {
  std::string game = Bench_WriteDescribedGame(Bench_Fill(kCreate, "@COUNT@", std::to_string(kCreateCount)),
                                              "runner-bench-scene", "create_" + std::to_string(kCreateCount) + ".win");
  if (game.empty()) {
    state.SkipWithError("the creation game did not build");
    return;
  }
  for (auto _ : state) {
    double seconds = WholeProcessSeconds({RUNNER_EXECUTABLE, "-game", game, "-noerrors"});
    if (seconds < 0) {
      state.SkipWithError("the runner did not play the creation game");
      return;
    }
    state.SetIterationTime(seconds);
    g_CreateSeconds.push_back(seconds);
    if (bench::Smoke()) continue;
    double love = WholeProcessSeconds({"love", RUNNER_SOURCE_DIR "/bench/create", std::to_string(kCreateCount)});
    if (love >= 0) g_CreateLoveSeconds.push_back(love);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A smoke run plays one scene: the others differ from it only in their numbers.
  for (const Scene& scene : std::span(kScenes).first(bench::Sized<size_t>(std::size(kScenes), 1)))
    benchmark::RegisterBenchmark(("scene/" + std::to_string(scene.count)).c_str(),
                                 [&scene](benchmark::State& s) { SceneBench(s, scene); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::Runs(kRuns));
  benchmark::RegisterBenchmark("create_draw_end/100000", CreateBench)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(bench::Runs(kRuns));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-10s %12s %12s %12s %12s %16s   (medians of %d runs in turn)\n", "instances", "runner fps",
              "love fps", "runner/love", "spread", "us per instance", kRuns);
  for (const Scene& scene : kScenes) {
    if (g_Results.count(scene.count) == 0) continue;
    const bench::PairedRates& r = g_Results[scene.count];
    double fps = bench::Median(r.runner);
    double low = r.ratio.empty() ? 0 : *std::min_element(r.ratio.begin(), r.ratio.end());
    double high = r.ratio.empty() ? 0 : *std::max_element(r.ratio.begin(), r.ratio.end());
    std::printf("%-10d %12.1f %12.1f %12.2f %5.2f-%-6.2f %16.4f\n", scene.count, fps, bench::Median(r.love),
                bench::Median(r.ratio), low, high, 1e6 / fps / scene.count);
  }
  if (!g_CreateSeconds.empty()) {
    std::printf("100,000 instances with two variables created, drawn one frame, game ended (whole process, median): "
                "runner %.2f s",
                bench::Median(g_CreateSeconds));
    if (!g_CreateLoveSeconds.empty())
      std::printf(", LÖVE %.2f s, runner/LÖVE %.2f", bench::Median(g_CreateLoveSeconds),
                  bench::Median(g_CreateSeconds) / bench::Median(g_CreateLoveSeconds));
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
