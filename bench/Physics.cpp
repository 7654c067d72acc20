// A physics room settling: 2,000 boxes of 0.5 m (5 px at 0.1 m a pixel) dropped in a grid of 50 x 40 into a
// container of a floor and two walls, under gravity 10, one step of 1/60 s a frame with 10 velocity and 10
// position iterations. The boxes' object has collision events with boxes and with the container, each
// counting into a variable, so every touching pair raises two events a frame. One run is 300 frames from
// the drop (the room is made outside the timing); the figure is the frame time of the world's update with
// its contact dispatch. bench/physics_love/ is the same scene in LOVE 11's love.physics, for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

constexpr int kColumns = 50, kRows = 40;
const int kFrames = bench::Sized(300, 3);
constexpr float kScale = 0.1f;  // metres a pixel

struct Game {
  bool ok = false;
  int32_t box = 0, floor = 1, wall = 2;
};

// Points of a box of half sizes (pixels) centred on the instance, clockwise on screen.
std::vector<std::pair<float, float>> BoxPoints(float hw, float hh) {
  return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
}

gamebuilder::Object PhysicsObject(const char* name, float hw, float hh, float density) {
  gamebuilder::Object o;
  o.name = name;
  o.sprite = 0;
  o.usesPhysics = true;
  o.shape = 1;
  o.shapePoints = BoxPoints(hw, hh);
  o.density = density;
  o.restitution = 0;
  o.linearDamping = 0;
  o.angularDamping = 0;
  o.friction = 0.2f;
  return o;
}

Game& Loaded() {
  static Game game = [] {
    Game g;
    bench::QuietRunner();
    gamebuilder::GameBuilder builder;
    builder.header.name = "PhysicsBench";
    builder.AddChunk("SPRT", [](gamebuilder::ChunkWriter& w) {
      w.Table(1, [&w](size_t) {
        w.String("spr_box");
        for (int32_t v : {5, 5, 0, 4, 4, 0, 1, 0, 1, 2, 0, 0, 0, 1}) w.I32(v);
        w.U32(0);
        w.I32(0);
        return true;
      });
    });
    const char* count = "push.v self.met\npush.e 1\nadd.i.v\npop.v.v self.met\n";
    gamebuilder::Object box = PhysicsObject("obj_box", 2.5f, 2.5f, 1);
    box.events = {{gamebuilder::kEventCollision, 0, count},
                  {gamebuilder::kEventCollision, 1, count},
                  {gamebuilder::kEventCollision, 2, count}};
    g.box = builder.AddObject(box);
    g.floor = builder.AddObject(PhysicsObject("obj_floor", 170, 5, 0));
    g.wall = builder.AddObject(PhysicsObject("obj_wall", 5, 160, 0));
    g.ok = bench::LoadGame(builder.Bytes(), "physics bench");
    return g;
  }();
  return game;
}

// The container (inside 0 .. 310 x 0 .. 300 pixels) and the grid of boxes, 6 pixels apart from 10 to 304
// across and 60 to 294 down.
struct Scene {
  CRoom room;
  Scene() {
    g_RunRoom = &room;
    room.m_speed = 60;
    room.m_physicsWorld = new CPhysicsWorld(kScale, 60);
    room.m_physicsWorld->SetGravity(0, 10);
    room.AddInstance(155, 305, Loaded().floor);
    room.AddInstance(-5, 150, Loaded().wall);
    room.AddInstance(315, 150, Loaded().wall);
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column)
        room.AddInstance(10 + 6.0f * column, 60 + 6.0f * row, Loaded().box);
  }
  // The events the boxes counted.
  double Met() {
    int32_t id = Code_Variable_Find("met");
    double met = 0;
    for (CInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) {
      ScriptValue value;
      if (id >= 0 && i->i_variables->Get(id, kArrayNoIndex, &value)) met += ScriptValue_NumberOrZero(&value);
    }
    return met;
  }
  ~Scene() {
    delete room.m_physicsWorld;
    room.m_physicsWorld = nullptr;
    room.DeleteActiveInstances();
    g_RunRoom = nullptr;
  }
};

double g_FrameMs = 0;
double g_Events = 0;  // of the last run

void Settle(benchmark::State& state) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  for (auto _ : state) {
    state.PauseTiming();
    auto* scene = new Scene();
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) scene->room.m_physicsWorld->Update(60, false);
    state.PauseTiming();
    g_Events = scene->Met();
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
      if (run.benchmark_name().rfind("physics_settle_2000", 0) == 0) g_FrameMs = run.GetAdjustedRealTime() / kFrames;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("physics_settle_2000", Settle)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(bench::Runs(3));
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_FrameMs > 0)
    std::printf("\n2,000 boxes settling, world update and collision events: %.3f ms a frame (%.0f events a run)\n",
                g_FrameMs, g_Events);
  benchmark::Shutdown();
  bench::EndRunner();
  return 0;
}
