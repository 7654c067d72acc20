// Event dispatch over many instances: 10,000 instances of one object each run a small step event
// (x += 1; t += 1) in one step pass; the figures are instance-steps per second and the cost of one event
// dispatch (performing an event whose code does nothing, on one instance). Beside them: the cached handler
// lookup of an event inherited over two levels, and a step pass in which every instance moves in depth
// (depth := -x), with the re-sort of the room's list that follows; and the motion pass over instances that
// friction has brought to rest. And finding instances by id.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Passes.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kInstances = bench::Sized(10000, 100);

// Objects: 0 the mover (step: x += 1; t += 1), 1 the sorter (step: depth := -x), 2 an empty user event
// 0, 3 and 4 its child and grandchild.
struct Game {
  bool ok = false;
  int32_t mover = 0, sorter = 1, empty = 2, grandchild = 4;
};

Game& Loaded() {
  static Game game = [] {
    Game g;
    bench::QuietRunner();
    gamebuilder::GameBuilder builder;
    builder.header.name = "ObjectsBench";
    auto add = [&builder](const char* name, int32_t parent, std::vector<gamebuilder::Event> events) {
      gamebuilder::Object o;
      o.name = name;
      o.parent = parent;
      o.events = std::move(events);
      return builder.AddObject(o);
    };
    g.mover = add("obj_mover", -1,
                  {{gamebuilder::kEventStep, 0,
                    "push.v self.x\npush.e 1\nadd.i.v\npop.v.v self.x\n"
                    "push.v self.t\npush.e 1\nadd.i.v\npop.v.v self.t\n"}});
    g.sorter = add("obj_sorter", -1,
                   {{gamebuilder::kEventStep, 0, "push.e 0\nconv.i.v\npush.v self.x\nsub.v.v\npop.v.v self.depth\n"}});
    g.empty = add("obj_empty", -1, {{gamebuilder::kEventOther, 10, "push.e 0\npopz.i\n"}});
    int32_t child = add("obj_child", g.empty, {});
    g.grandchild = add("obj_grandchild", child, {});
    g.ok = bench::LoadGame(builder.Bytes(), "objects bench");
    return g;
  }();
  return game;
}

// A room of n instances of object, at x = 0, 1, 2 ...
struct Room {
  CRoom room;
  Room(int32_t object, int n) {
    g_RunRoom = &room;
    for (int i = 0; i < n; ++i) room.AddInstance(static_cast<float>(i), 0, object);
  }
  ~Room() {
    room.DeleteActiveInstances();
    g_RunRoom = nullptr;
  }
};

double g_StepNs = 0, g_DispatchNs = 0, g_LookupNs = 0, g_SortNs = 0, g_MotionNs = 0;

void StepPass(benchmark::State& state) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  Room room(Loaded().mover, kInstances);
  for (auto _ : state) Run_StepEvents(0);
  state.SetItemsProcessed(state.iterations() * kInstances);
  state.counters["instance_steps_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kInstances, benchmark::Counter::kIsRate);
}

void Dispatch(benchmark::State& state) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  Room room(Loaded().empty, 1);
  CInstance* instance = room.room.m_Active.first;
  for (auto _ : state) PerformEventForInstance(instance, instance, 7, 10);
}

void Lookup(benchmark::State& state) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  int32_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FindEventHandler(Loaded().grandchild, 7, 10, &found));
}

void DepthPass(benchmark::State& state) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  Room room(Loaded().sorter, kInstances);
  for (auto _ : state) {
    Run_StepEvents(0);
    Run_ApplyPendingChanges();
    // Back to the start for the next round, outside the timing: every instance moves again.
    state.PauseTiming();
    for (CInstance* i = room.room.m_Active.first; i != nullptr; i = i->i_next) i->i_x = -i->i_x;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}

// Friction applies to every instance that has it, every step, also at rest.
void FrictionAtRest(benchmark::State& state) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  Room room(Loaded().empty, kInstances);
  for (CInstance* i = room.room.m_Active.first; i != nullptr; i = i->i_next) i->i_friction = 0.1f;
  for (auto _ : state) Run_Motion(false);
  state.SetItemsProcessed(state.iterations() * kInstances);
}

// Keeps the mean time per iteration of each benchmark for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      double ns = run.GetAdjustedRealTime();  // in the benchmark's unit, nanoseconds here
      if (run.benchmark_name() == "step_pass_10k") g_StepNs = ns;
      if (run.benchmark_name() == "dispatch_empty_event") g_DispatchNs = ns;
      if (run.benchmark_name() == "cached_inherited_lookup") g_LookupNs = ns;
      if (run.benchmark_name() == "depth_pass_10k") g_SortNs = ns;
      if (run.benchmark_name() == "motion_pass_friction_at_rest_10k") g_MotionNs = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Finding instances by id (what every access through an id does) in a table of sequential ids as a room
// makes them, in the order of the ids.
void BM_InstanceIdFind(benchmark::State& state) {
  std::vector<char> cells(static_cast<size_t>(kInstances));
  InstanceIdTable table;
  for (int32_t k = 0; k < kInstances; ++k) table.Insert(100001 + k, reinterpret_cast<CInstance*>(&cells[static_cast<size_t>(k)]));
  for (auto _ : state) {
    int64_t found = 0;
    for (int32_t k = 0; k < kInstances; ++k) found += table.Find(100001 + k) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_InstanceIdFind);

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("step_pass_10k", StepPass)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("dispatch_empty_event", Dispatch)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("cached_inherited_lookup", Lookup)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("depth_pass_10k", DepthPass)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("motion_pass_friction_at_rest_10k", FrictionAtRest)->Unit(benchmark::kNanosecond);
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_StepNs > 0)
    std::printf("\n%d instances, step event x += 1; t += 1: %.2f M instance-steps/s (%.1f ns per instance-step)\n",
                kInstances, kInstances / g_StepNs * 1e3, g_StepNs / kInstances);
  if (g_DispatchNs > 0) std::printf("one dispatch of an event that does nothing: %.1f ns\n", g_DispatchNs);
  if (g_LookupNs > 0) std::printf("cached lookup of a handler two parents up: %.1f ns\n", g_LookupNs);
  if (g_SortNs > 0)
    std::printf("step pass moving every instance in depth, with the re-sort: %.2f ms (%.1f ns per instance)\n",
                g_SortNs / 1e6, g_SortNs / kInstances);
  if (g_MotionNs > 0)
    std::printf("motion pass over instances with friction at rest: %.1f ns per instance\n", g_MotionNs / kInstances);
  benchmark::Shutdown();
  bench::EndRunner();
  return 0;
}
