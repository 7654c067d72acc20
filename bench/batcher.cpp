// Frames of 100,000 filled rectangles through the batcher, drawn and read back (one pixel) so the device
// finishes each frame: frames per second and draw calls per frame. Runs on SDL's offscreen driver unless
// another is chosen.
#include <benchmark/benchmark.h>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "bench/Device.h"
#include "bench/Smoke.h"

namespace {

const int kRectangles = bench::Sized(100000, 1000);

void BM_RectanglesPerFrame(benchmark::State& state) {
  if (!bench::OpenDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  const bool outline = state.range(0) != 0;
  int64_t drawCalls = 0, frames = 0;
  uint32_t seed = 12345;
  for (auto _ : state) {
    GR_D3D_Start_Frame();
    GR_Draw_Clear(0);
    for (int i = 0; i < kRectangles; ++i) {
      seed = seed * 1664525u + 1013904223u;
      float x = static_cast<float>(seed % 632), y = static_cast<float>((seed >> 12) % 472);
      GR_Draw_SetColour(seed >> 8);
      GR_Draw_Rectangle(x, y, x + 7, y + 7, outline);
    }
    benchmark::DoNotOptimize(GR_GetPixel(320, 240));
    drawCalls += g_DrawCalls;
    ++frames;
    GR_D3D_Finish_Frame(true);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["draw_calls_per_frame"] = static_cast<double>(drawCalls) / static_cast<double>(frames);
}
BENCHMARK(BM_RectanglesPerFrame)->ArgName("outline")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
