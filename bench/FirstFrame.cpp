// The first frame of a room of 100,000 rectangles against its steady frames: the instance scene of
// bench/Scene.cpp (each instance steps x by its speed, turning back at the room's edges, and draws an 8 x 8
// rectangle), timed frame by frame inside the game. A frame is the time from one step of the timing object
// to the next: the first frame is the one after the room's creation code made the instances, the steady
// figure the median of the frames after the batcher's buffers came round to reuse. Beside them, start-up:
// the time from the runner's start to the room's first event (the window, the device, the game's load).
// Runs the runner on SDL's offscreen driver (llvmpipe).
//
// The table gives the medians of the runs and, for first/steady, its smallest and largest value too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Capture.h"
#include "bench/RunGame.h"

namespace {

// obj_bench makes the instances in its create event after noting the start-up time, and prints the time of
// each of the first FRAMES frames, in microseconds, as "frame K T"; then the game ends.
const char kGame[] = R"(mode text
header name="FirstFrame" display="FirstFrame" version=14 width=640 height=480 flags=0x22
constant COUNT "@COUNT@"
constant FRAMES "@FRAMES@"

@BOX@

object obj_bench
event create <<
  show_debug_message("startup " + string(get_timer()));
  room_speed = 1000000;
  frames = 0;
  last = 0;
  @MAKE_BOXES@
>>
event step <<
  var now;
  now = get_timer();
  if (frames > 0) show_debug_message("frame " + string(frames) + " " + string(now - last));
  last = now;
  frames += 1;
  if (frames > FRAMES) game_end();
>>

room rm_first width=640 height=480 speed=60 colour=0x000000
instance obj_bench 0 0
)";

constexpr int kCount = 100000;
constexpr int kFrames = 40;
// The pool's buffers rest four frames, so the first five frames each make their own; steady frames are
// those from the tenth on.
constexpr int kFirstSteadyFrame = 10;
constexpr int kRuns = 5;

struct Run {
  double startup, first, steady;  // milliseconds
};
std::vector<Run> g_Runs;

// The start-up and frame times a run printed; false when a figure is missing.
bool ReadRun(const std::string& output, Run* run) {
  std::istringstream lines(output);
  std::string word;
  std::vector<double> frames;
  double startup = -1;
  while (lines >> word) {
    if (word == "startup") {
      lines >> startup;
    } else if (word == "frame") {
      int frame = 0;
      double microseconds = 0;
      lines >> frame >> microseconds;
      if (frame == static_cast<int>(frames.size()) + 1) frames.push_back(microseconds / 1000);
    }
  }
  if (startup < 0 || static_cast<int>(frames.size()) < kFrames) return false;
  run->startup = startup / 1000;
  run->first = frames[0];
  run->steady = bench::Median(std::vector<double>(frames.begin() + kFirstSteadyFrame - 1, frames.end()));
  return true;
}

void FirstFrameBench(benchmark::State& state) {
  std::string text = Bench_Fill(Bench_Fill(kGame, "@BOX@", kBench_BoxObject), "@MAKE_BOXES@", kBench_MakeBoxes);
  text = Bench_Fill(text, "@COUNT@", std::to_string(kCount));
  text = Bench_Fill(text, "@FRAMES@", std::to_string(kFrames));
  std::string game = Bench_WriteDescribedGame(text, "runner-bench-firstframe", "first_frame.win");
  if (game.empty()) {
    state.SkipWithError("the game did not build");
    return;
  }
  for (auto _ : state) {
    std::string out;
    Run run;
    if (!bench::Capture({RUNNER_EXECUTABLE, "-game", game, "-noerrors"}, {"SDL_VIDEODRIVER=offscreen"}, &out) ||
        !ReadRun(out, &run)) {
      state.SkipWithError("the runner did not play the game");
      return;
    }
    state.SetIterationTime(run.first / 1000);
    g_Runs.push_back(run);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("first_frame/100000", FirstFrameBench)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kRuns);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!g_Runs.empty()) {
    std::vector<double> startup, first, steady, ratio;
    for (const Run& r : g_Runs) {
      startup.push_back(r.startup);
      first.push_back(r.first);
      steady.push_back(r.steady);
      ratio.push_back(r.first / r.steady);
    }
    std::printf("\n%d rectangles, medians of %zu runs: start-up %.0f ms, first frame %.1f ms, steady frame %.1f ms, "
                "first/steady %.2f (%.2f-%.2f)\n",
                kCount, g_Runs.size(), bench::Median(startup), bench::Median(first), bench::Median(steady),
                bench::Median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
  }
  benchmark::Shutdown();
  return 0;
}
