// Particles settling, one run for each particle flag and group flag: 10,000 particles of radius 0.25 m (2.5
// px at 0.1 m a pixel), made as one block of 100 x 100 by a box group with that flag, dropped into a
// container of a floor and two walls (one static body of three boxes, 60 m across) under gravity 10, one step
// of 1/60 s a frame. One run is 300 frames from the drop (the world and the group, with its springs or
// triads, are made outside the timing); the figure is the frame time of the world's update, which steps the
// particles inside each step of the library's world, and its ratio to plain water's. No packaged peer has
// particle liquids: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Files/Physics/PhysicsWorld_Class.h"
#include "bench/Smoke.h"

namespace {

const int kFrames = bench::Sized(300, 2);
constexpr float kScale = 0.1f;  // metres a pixel

struct Kind {
  const char* name;
  uint32_t flags, groupFlags;
};
constexpr Kind kKinds[] = {
    {"water", kParticleWater, 0},
    {"zombie", kParticleZombie, 0},
    {"wall", kParticleWall, 0},
    {"spring", kParticleSpring, 0},
    {"elastic", kParticleElastic, 0},
    {"viscous", kParticleViscous, 0},
    {"powder", kParticlePowder, 0},
    {"tensile", kParticleTensile, 0},
    {"colour_mixing", kParticleColourMixing, 0},
    {"destruction_listener", kParticleDestructionListener, 0},
    {"solid_group", kParticleWater, kParticleGroupSolid},
    {"rigid_group", kParticleWater, kParticleGroupRigid},
};

struct Scene {
  CPhysicsWorld world{kScale, 60};
  int32_t count = 0;
  explicit Scene(const Kind& kind) {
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
    // 100 x 100 lattice points 0.375 m apart, from (1.5, 1.5) m: a square from 1.4 to 38.7 m in the frame
    // of a group at the origin, whose lattice is laid out from there.
    world.BeginParticleGroup(kind.flags, kind.groupFlags, 0, 0, 0, 0, 0, 0, 0xFF8000, 1, 1, 0);
    world.SetParticleGroupPolygon();
    for (auto [x, y] : {std::pair{14, 14}, std::pair{387, 14}, std::pair{387, 387}, std::pair{14, 387}})
      world.AddParticleGroupPoint(static_cast<float>(x), static_cast<float>(y));
    count = world.GetParticleGroupCount(world.EndParticleGroup());
  }
};

void Settle(benchmark::State& state, const Kind& kind) {
  int32_t particles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* scene = new Scene(kind);
    particles = scene->count;
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) scene->world.Update(60, false);
    state.PauseTiming();
    delete scene;
    state.ResumeTiming();
  }
  state.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["particles"] = particles;
}

struct Figure {
  std::string name;
  double frameMs;
};
std::vector<Figure> g_Figures;

class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.benchmark_name().rfind("physics_particles_settle/", 0) == 0)
        g_Figures.push_back({run.benchmark_name(), run.GetAdjustedRealTime() / kFrames});
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const Kind& kind : kKinds)
    benchmark::RegisterBenchmark((std::string("physics_particles_settle/") + kind.name).c_str(),
                                 [&kind](benchmark::State& state) { Settle(state, kind); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::Runs(3));
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double water = 0;
  for (const Figure& f : g_Figures)
    if (f.name.find("/water") != std::string::npos) water = f.frameMs;
  if (!g_Figures.empty()) std::printf("\n10000 particles settling, world update a frame:\n");
  for (const Figure& f : g_Figures) {
    if (water > 0)
      std::printf("  %-50s %8.3f ms  %5.2fx water\n", f.name.c_str(), f.frameMs, f.frameMs / water);
    else
      std::printf("  %-50s %8.3f ms\n", f.name.c_str(), f.frameMs);
  }
  benchmark::Shutdown();
  return 0;
}
