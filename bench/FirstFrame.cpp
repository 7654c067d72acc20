// The first frames of a room of 100,000 rectangles against its steady frames: the instance scene of
// bench/Scene.cpp (each instance steps x by its speed, turning back at the room's edges, and draws an 8 x 8
// rectangle), timed frame by frame inside the game. A frame is the time from one step of the timing object
// to the next: the first frame is the one after the room's creation code made the instances, the steady
// figure the median of frames 41 to 100, and the worst early frame the slowest of frames 2 to 40 against it;
// beside it the slowest of the last 39 frames against the same median, so that a slow early frame can be
// told from the jitter every frame has.
// Beside them, start-up (the time from the runner's start to the room's first event: the window, the device,
// the game's load) and the peak memory of runs that end after frame 1, after frame 5 and after frame 100.
// Runs the runner on SDL's offscreen driver (llvmpipe).
//
// The table gives the medians of the runs and, for the ratios, their smallest and largest value too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Capture.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"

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

const int kCount = bench::Sized(100000, 100);
const int kFrames = bench::Sized(100, 4);
const int kFirstSteadyFrame = bench::Sized(41, 3);
constexpr int kRuns = 5;

struct Run {
  double startup, first, steady, worstEarly, worstLate;  // milliseconds
  int worstEarlyFrame;
  double peakAfter1, peakAfter5, peakAfter100;  // MiB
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
  auto worst = std::max_element(frames.begin() + 1, frames.begin() + kFirstSteadyFrame - 1);
  run->worstEarly = *worst;
  run->worstEarlyFrame = static_cast<int>(worst - frames.begin()) + 1;
  run->worstLate = *std::max_element(frames.end() - (kFirstSteadyFrame - 2), frames.end());
  return true;
}

// The game that times `frames` frames and ends; its path, or "" when it did not build.
std::string WriteGame(int frames) {
  std::string text = Bench_Fill(Bench_Fill(kGame, "@BOX@", kBench_BoxObject), "@MAKE_BOXES@", kBench_MakeBoxes);
  text = Bench_Fill(text, "@COUNT@", std::to_string(kCount));
  text = Bench_Fill(text, "@FRAMES@", std::to_string(frames));
  return Bench_WriteDescribedGame(text, "runner-bench-firstframe", "first_frame_" + std::to_string(frames) + ".win");
}

// Plays the game; its peak memory, or a negative figure when it did not end normally.
double PeakOf(const std::string& game, std::string* out) {
  double peak = -1;
  return bench::Capture({RUNNER_EXECUTABLE, "-game", game, "-noerrors"}, {"SDL_VIDEODRIVER=offscreen"}, out, &peak)
             ? peak
             : -1;
}

void FirstFrameBench(benchmark::State& state) {
  std::string game = WriteGame(kFrames), afterOne = WriteGame(1), afterFive = WriteGame(5);
  if (game.empty() || afterOne.empty() || afterFive.empty()) {
    state.SkipWithError("the game did not build");
    return;
  }
  for (auto _ : state) {
    std::string out, ignored;
    Run run;
    run.peakAfter100 = PeakOf(game, &out);
    run.peakAfter1 = PeakOf(afterOne, &ignored);
    run.peakAfter5 = PeakOf(afterFive, &ignored);
    if (run.peakAfter100 < 0 || run.peakAfter1 < 0 || run.peakAfter5 < 0 || !ReadRun(out, &run)) {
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
      ->Iterations(bench::Runs(kRuns));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!g_Runs.empty()) {
    std::vector<double> startup, first, steady, ratio, early, late, peak1, peak5, peak100, growth;
    for (const Run& r : g_Runs) {
      startup.push_back(r.startup);
      first.push_back(r.first);
      steady.push_back(r.steady);
      ratio.push_back(r.first / r.steady);
      early.push_back(r.worstEarly / r.steady);
      late.push_back(r.worstLate / r.steady);
      peak1.push_back(r.peakAfter1);
      peak5.push_back(r.peakAfter5);
      peak100.push_back(r.peakAfter100);
      growth.push_back(r.peakAfter5 / r.peakAfter1);
    }
    auto spread = [](const std::vector<double>& v) {
      char text[48];
      std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", bench::Median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    std::printf("\n%d rectangles, medians of %zu runs: start-up %.0f ms, first frame %.1f ms, steady frame %.1f ms\n"
                "first/steady %s; slowest of frames 2-%d/steady %s (frames:",
                kCount, g_Runs.size(), bench::Median(startup), bench::Median(first), bench::Median(steady),
                spread(ratio).c_str(), kFirstSteadyFrame - 1, spread(early).c_str());
    for (const Run& r : g_Runs) std::printf(" %d", r.worstEarlyFrame);
    std::printf("); slowest of frames %d-%d/steady %s\n", kFrames - kFirstSteadyFrame + 3, kFrames,
                spread(late).c_str());
    std::printf("peak memory after frame 1 %.1f MiB, after frame 5 %.1f MiB, after frame %d %.1f MiB; "
                "after 5/after 1 %s\n",
                bench::Median(peak1), bench::Median(peak5), kFrames, bench::Median(peak100), spread(growth).c_str());
  }
  benchmark::Shutdown();
  return 0;
}
