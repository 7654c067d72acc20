// Script vertex buffers against LÖVE 11 meshes drawing the same triangles (bench/vertexbuffers/main.lua):
// 200 buffers of 1,000 small triangles (position and colour, 12 bytes a vertex) submitted every frame,
// frozen (static device buffers, drawn as they are) and not (copied into the batch at each submit; the
// twin sets its stream meshes' bytes again before each draw). Both run with SDL's offscreen video driver
// (llvmpipe), no vertical sync and no frame pacing, for a fixed number of frames after a warm-up, and time
// those frames themselves; the runner and LÖVE run in turn, so that a change in the machine's speed
// touches both.
//
// The table gives frames per second and the ratio runner/LÖVE (above 1: the runner is faster), the
// medians of the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/Capture.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"

namespace {

// The game: obj_bench builds the buffers in its create event (and freezes them when FROZEN is 1), submits
// every one in its draw event, counts frames in its step event and prints "fps F" over FRAMES frames after
// WARMUP frames, then ends the game.
const char kScene[] = R"(mode text
header name="VertexBuffers" display="VertexBuffers" version=14 width=640 height=480 flags=0x22
constant BUFFERS "@BUFFERS@"
constant TRIANGLES "@TRIANGLES@"
constant FROZEN "@FROZEN@"
constant WARMUP "@WARMUP@"
constant FRAMES "@FRAMES@"

object obj_bench
event create <<
  room_speed = 1000000;
  frames = 0;
  started = 0;
  vertex_format_begin();
  vertex_format_add_position();
  vertex_format_add_colour();
  format = vertex_format_end();
  var b, t, px, py, colour;
  for (b = 0; b < BUFFERS; b += 1) {
    colour = make_colour_rgb((b * 40) mod 256, (b * 90) mod 256, 255);
    buffer[b] = vertex_create_buffer();
    vertex_begin(buffer[b], format);
    for (t = 0; t < TRIANGLES; t += 1) {
      px = (b * 53 + t * 37) mod 632;
      py = (b * 29 + t * 13) mod 472;
      vertex_position(buffer[b], px, py); vertex_colour(buffer[b], colour, 1);
      vertex_position(buffer[b], px + 8, py); vertex_colour(buffer[b], colour, 1);
      vertex_position(buffer[b], px, py + 8); vertex_colour(buffer[b], colour, 1);
    }
    vertex_end(buffer[b]);
    if (FROZEN) vertex_freeze(buffer[b]);
  }
>>
@FPS_STEP@
event draw <<
  var b;
  for (b = 0; b < BUFFERS; b += 1) vertex_submit(buffer[b], pr_trianglelist, -1);
>>

room rm_scene width=640 height=480 speed=60 colour=0x000000
instance obj_bench 0 0
)";

const std::vector<std::string> kOffscreen = {"SDL_VIDEODRIVER=offscreen"};

struct Scene {
  const char* mode;  // "frozen" or "submitted"
  int buffers;
  int triangles;
  int frames;
  int warmup;
};
const Scene kScenes[] = {{"frozen", 200, 1000, 10, 3}, {"submitted", 200, 1000, 10, 3}};
constexpr int kRuns = 3;

// Writes the game of a scene; its path, or "" when the description did not build.
std::string WriteGame(const Scene& s) {
  std::string text = Bench_Fill(kScene, "@FPS_STEP@", kBench_FpsStep);
  text = Bench_Fill(text, "@BUFFERS@", std::to_string(s.buffers));
  text = Bench_Fill(text, "@TRIANGLES@", std::to_string(s.triangles));
  text = Bench_Fill(text, "@FROZEN@", std::string(s.mode) == "frozen" ? "1" : "0");
  text = Bench_Fill(text, "@WARMUP@", std::to_string(s.warmup));
  text = Bench_Fill(text, "@FRAMES@", std::to_string(s.frames));
  return Bench_WriteDescribedGame(text, "runner-bench-vertexbuffers", std::string(s.mode) + ".win");
}

std::map<std::string, bench::PairedRates> g_Results;

void SceneBench(benchmark::State& state, const Scene& full) {
  const Scene scene = bench::Sized(full, Scene{full.mode, 2, 10, 2, 1});
  std::string game = WriteGame(scene);
  if (game.empty()) {
    state.SkipWithError("the scene did not build");
    return;
  }
  for (auto _ : state) {
    double runnerFps =
        bench::RunPair({RUNNER_EXECUTABLE, "-game", game, "-noerrors"},
                       {"love", RUNNER_SOURCE_DIR "/bench/vertexbuffers", scene.mode, std::to_string(scene.buffers),
                        std::to_string(scene.triangles), std::to_string(scene.frames), std::to_string(scene.warmup)},
                       kOffscreen, &g_Results[scene.mode]);
    if (runnerFps <= 0) {
      state.SkipWithError("the runner did not play the scene");
      return;
    }
    state.SetIterationTime(1.0 / runnerFps);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Scene& scene : kScenes)
    benchmark::RegisterBenchmark((std::string("vertex_buffers/") + scene.mode).c_str(),
                                 [&scene](benchmark::State& s) { SceneBench(s, scene); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::Runs(kRuns));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-10s %12s %12s %12s   (medians of %d runs in turn)\n", "buffers", "runner fps", "love fps",
              "runner/love", kRuns);
  for (const Scene& scene : kScenes) {
    if (g_Results.count(scene.mode) == 0) continue;
    const bench::PairedRates& r = g_Results[scene.mode];
    std::printf("%-10s %12.1f %12.1f %12.2f\n", scene.mode, bench::Median(r.runner), bench::Median(r.love),
                bench::Median(r.ratio));
  }
  benchmark::Shutdown();
  return 0;
}
