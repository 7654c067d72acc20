// Particles: 100,000 live disk particles (64 x 64 image drawn at 16 x 16, normal blending) kept steady by a
// stream emitter making 1,000 a frame with lives of 100 frames, updated and drawn by the room each frame
// for 300 frames with no frame-rate limit; the figure is frames per second of the whole run (start-up
// included). Runs the Release runner on SDL's offscreen driver unless another is chosen. A second figure
// times the update alone, in process, on a system holding 100,000 particles.
//
// The same run beside LÖVE 11 (bench/love/particles/main.lua, a ParticleSystem with the same image, count,
// size, lives, speeds and blend mode, stepped 1/60 s a frame): the first run writes the game and the disk
// image into bench/particles/ of the build folder; time
//   runner -game bench/particles/stream.win -noerrors
// against
//   love .../bench/love/particles bench/particles/disk.png
// (both with SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Support/Support_Random.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kFrames = bench::Sized(300, 3);
constexpr int kDiskImage = 2;  // the built-in image of the disk shape

const char* const kSetUp =
    "t = part_type_create(); part_type_shape(t, pt_shape_disk); part_type_size(t, 0.25, 0.25, 0, 0);"
    "part_type_life(t, 100, 100); part_type_speed(t, 1, 3, 0, 0); part_type_direction(t, 0, 360, 0, 0);"
    "ps = part_system_create(); e = part_emitter_create(ps);"
    "part_emitter_region(ps, e, 320, 320, 240, 240, ps_shape_rectangle, ps_distr_linear);"
    "part_emitter_stream(ps, e, t, 1000);";

std::string Game() {
  const uint8_t* png = nullptr;
  uint32_t size = 0;
  VCL_SetResourceTable(g_BuiltInImageTable);
  VCL_GetResourceImage(kDiskImage, &png, &size);
  Bench_WriteFile("bench/particles/disk.png", {png, size});
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Stream";
  game.header.flags = 0x20;  // no vertical sync
  gamebuilder::Object clock;
  clock.name = "obj_clock";
  clock.events = {{gamebuilder::kEventCreate, 0, std::string("frames = 0;") + kSetUp},
                  {gamebuilder::kEventStep, 1, Bench_EndAtFrame(kFrames)}};
  game.AddRoom(Bench_UnlimitedRoom("rm_stream", game.AddObject(clock)));
  std::string path = "bench/particles/stream.win";
  game.WriteFile(path);
  return path;
}

void BM_RoomUpdatesAndDrawsAStream(benchmark::State& state) {
  Bench_PlayGame(state, Game(), kFrames);
}
BENCHMARK(BM_RoomUpdatesAndDrawsAStream)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(bench::Runs(3));

// The update alone: the stream's system brought to its steady 100,000 particles, then one update per
// iteration.
void BM_UpdateOfASteadyStream(benchmark::State& state) {
  Particle_ResetAll();
  Random_SetSeed(1);
  int32_t t = PartType_Create();
  PartType_Shape(t, 1);
  PartType_Size(t, 0.25f, 0.25f, 0, 0);
  PartType_Life(t, 100, 100);
  PartType_Speed(t, 1, 3, 0, 0);
  PartType_Direction(t, 0, 360, 0, 0);
  int32_t ps = PartSystem_Create(), e = PartEmitter_Create(ps);
  PartEmitter_Region(ps, e, 320, 320, 240, 240, 0, 0);
  PartEmitter_Stream(ps, e, t, 1000);
  for (int i = 0; i < bench::Sized(100, 3); ++i) PartSystem_Update(ps);
  for (auto _ : state) PartSystem_Update(ps);
  state.counters["particles"] = PartParticles_Count(ps);
  Particle_ResetAll();
}
BENCHMARK(BM_UpdateOfASteadyStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
