// Liquid settling: 10,000 particles of radius 0.25 m (2.5 px at 0.1 m a pixel), made as one block of 100 x
// 100 by a box group, dropped into a container of a floor and two walls (one static body of three boxes,
// 60 m across) under gravity 10, one step of 1/60 s a frame. One run is 300 frames from the drop (the world
// and the group are made outside the timing); the figure is the frame time of the world's update, which
// steps the particles after the library's step. No packaged peer has particle liquids: the figure stands
// alone.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

constexpr int kFrames = 300;
constexpr float kScale = 0.1f;  // metres a pixel

struct Scene {
  CPhysicsWorld world{kScale, 60};
  int32_t count = 0;
  Scene() {
    world.SetGravity(0, 10);
    b2BodyDef def;
    b2Body* container = world.World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(32, 1, b2Vec2(30, 61), 0);  // the floor's top at 60 m
    container->CreateFixture(&box, 0);
    box.SetAsBox(1, 31, b2Vec2(-1, 30), 0);
    container->CreateFixture(&box, 0);
    box.SetAsBox(1, 31, b2Vec2(61, 30), 0);
    container->CreateFixture(&box, 0);
    world.Particles().radius = 0.25f;
    // 100 x 100 lattice points 0.375 m apart, from (1.5, 1.5) m.
    world.BeginParticleGroup(0, 0, 335.625f, 335.625f, 0, 0, 0, 0, 0xFF8000, 1, 1, 0);
    world.SetParticleGroupBox(186.5f, 186.5f);
    count = world.GetParticleGroupCount(world.EndParticleGroup());
  }
};

double g_FrameMs = 0;
int32_t g_Count = 0;

void Settle(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* scene = new Scene();
    g_Count = scene->count;
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) scene->world.Update(60, false);
    state.PauseTiming();
    delete scene;
    state.ResumeTiming();
  }
  state.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.benchmark_name().rfind("physics_particles_settle", 0) == 0)
        g_FrameMs = run.GetAdjustedRealTime() / kFrames;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("physics_particles_settle", Settle)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_FrameMs > 0) std::printf("\n%d particles settling, world update: %.3f ms a frame\n", g_Count, g_FrameMs);
  benchmark::Shutdown();
  return 0;
}
