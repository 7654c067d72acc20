// The collision pass over 2,000 moving instances: 1,000 each of two objects with 16 x 16 sprites, one with a
// collision event with the other, spread over a 1000 x 1000 area and moving at small speeds. Every frame the
// motion pass moves them and the collision pass tests every pair of the two objects' instances (1,000,000
// pairs a frame), running the event for the pairs that meet. The figure is pairs tested per second; a
// second run gives both sprites precise masks (with a hole), so that pairs whose boxes meet go on to the
// pixels. Then single precise tests of that mask scaled from 1 to 64 times, each searching its whole overlap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Passes.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kPerObject = bench::Sized(1000, 50);
constexpr int32_t kSide = 16;

// Objects: 0 obj_a with a collision event with 1 obj_b (the event counts the meetings); sprite 0 plain,
// sprite 1 precise with a mask whose middle is empty.
struct Game {
  bool ok = false;
  int32_t a = 0, b = 1;
};

void WriteSprites(gamebuilder::ChunkWriter& w) {
  w.Table(2, [&w](size_t i) {
    w.String(i == 0 ? "spr_plain" : "spr_ring");
    // width, height, left, right, bottom, top, transparent, smooth, preload, box mode (manual), precise,
    // origin x and y, one frame without a page entry.
    for (int32_t v : {kSide, kSide, 0, kSide - 1, kSide - 1, 0, 1, 0, 1, 2, static_cast<int32_t>(i), 0, 0, 1}) w.I32(v);
    w.U32(0);
    w.I32(i == 0 ? 0 : 1);
    if (i == 1)
      for (int32_t v = 0; v < kSide; ++v) {
        uint8_t row[2] = {0xFF, 0xFF};
        if (v >= 4 && v < 12) row[0] = 0xF0, row[1] = 0x0F;
        w.Bytes(row, 2);
      }
    return true;
  });
}

Game& Loaded() {
  static Game game = [] {
    Game g;
    bench::QuietRunner();
    gamebuilder::GameBuilder builder;
    builder.header.name = "CollisionsBench";
    builder.AddChunk("SPRT", WriteSprites);
    gamebuilder::Object a;
    a.name = "obj_a";
    a.sprite = 0;
    a.events = {{gamebuilder::kEventCollision, 1, "push.v self.met\npush.e 1\nadd.i.v\npop.v.v self.met\n"}};
    gamebuilder::Object b;
    b.name = "obj_b";
    b.sprite = 0;
    g.a = builder.AddObject(a);
    g.b = builder.AddObject(b);
    g.ok = bench::LoadGame(builder.Bytes(), "collisions bench");
    return g;
  }();
  return game;
}

struct Room {
  CRoom room;
  explicit Room(int32_t sprite) {
    g_RunRoom = &room;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(0, 1000), speed(-2, 2);
    for (int32_t object : {Loaded().a, Loaded().b})
      for (int i = 0; i < kPerObject; ++i) {
        CInstance* instance = room.AddInstance(place(random), place(random), object);
        instance->SetSpriteIndex(sprite);
        instance->SetHSpeed(speed(random));
        instance->SetVSpeed(speed(random));
      }
  }
  ~Room() {
    room.DeleteActiveInstances();
    g_RunRoom = nullptr;
  }
};

double g_PlainNs = 0, g_PreciseNs = 0;
const double kPairs = static_cast<double>(kPerObject) * kPerObject;

void CollisionFrame(benchmark::State& state, int32_t sprite) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  Room room(sprite);
  int64_t frames = 0;
  for (auto _ : state) {
    Run_Motion(false);
    Run_CollisionEvents();
    // Every 100 frames the instances turn back, outside the timing, so that they stay in the area.
    if (++frames % 100 == 0) {
      state.PauseTiming();
      for (CInstance* i = room.room.m_Active.first; i != nullptr; i = i->i_next) {
        i->SetHSpeed(-i->i_hspeed);
        i->SetVSpeed(-i->i_vspeed);
      }
      state.ResumeTiming();
    }
  }
  state.counters["pairs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPairs, benchmark::Counter::kIsRate);
}

void Plain(benchmark::State& state) { CollisionFrame(state, 0); }
void Precise(benchmark::State& state) { CollisionFrame(state, 1); }

// What a precise search tests the ring against.
enum class Against { kRectangle, kEllipse, kSprite };

// One precise test that meets nothing, so that it searches its whole overlap: the ring at (0, 0) scaled by the
// argument against a rectangle filling its hole, the ellipse inscribed in that rectangle, or the plain sprite
// scaled to fill it (a sprite without masks is solid all over).
void PreciseSearch(benchmark::State& state, Against against) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  const CSprite* ring = Sprite_Get(1);
  const CSprite* plain = Sprite_Get(0);
  auto scale = static_cast<int32_t>(state.range(0));
  const SpriteRect box = {0, 0, kSide * scale - 1, kSide * scale - 1};
  const SpriteRect hole = {4 * scale, 4 * scale, 12 * scale - 1, 12 * scale - 1};
  auto s = static_cast<float>(scale);
  const SpriteEllipse inHole(hole.left, hole.top, hole.right, hole.bottom);
  auto search = [&] {
    switch (against) {
      case Against::kRectangle:
        return ring->PreciseCollideRectangle(0, box, 0, 0, s, s, 0, hole);
      case Against::kEllipse:
        return ring->PreciseCollideEllipse(0, box, 0, 0, s, s, 0, inHole);
      case Against::kSprite:
        break;
    }
    return ring->PreciseCollideSprite(0, box, 0, 0, s, s, 0, plain, 0, hole, hole.left, hole.top, s / 2, s / 2, 0);
  };
  if (search()) return state.SkipWithError("the search met the ring");
  for (auto _ : state) benchmark::DoNotOptimize(search());
}

// One precise shape query on an instance of the ring at (0, 0), unscaled, that meets nothing: a sloped line or an
// ellipse inside its hole, whose pixels the test visits after the box test has passed.
void ShapeQuery(benchmark::State& state, bool ellipse) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  CRoom room;
  g_RunRoom = &room;
  CInstance* ring = room.AddInstance(0, 0, Loaded().a);
  ring->SetSpriteIndex(1);
  auto query = [&] {
    return ellipse ? ring->CollisionEllipse(4, 4, 11, 11, true) : ring->CollisionLine(4, 5, 11, 10.5f, true);
  };
  if (query()) state.SkipWithError("the query met the ring");
  for (auto _ : state) benchmark::DoNotOptimize(query());
  room.DeleteActiveInstances();
  g_RunRoom = nullptr;
}

class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.benchmark_name() == "collision_frame_2000") g_PlainNs = run.GetAdjustedRealTime();
      if (run.benchmark_name() == "collision_frame_2000_precise") g_PreciseNs = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("collision_frame_2000", Plain)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("collision_frame_2000_precise", Precise)->Unit(benchmark::kMillisecond);
  const std::pair<const char*, Against> searches[] = {{"precise_search_rectangle", Against::kRectangle},
                                                      {"precise_search_ellipse", Against::kEllipse},
                                                      {"precise_search_sprite", Against::kSprite}};
  for (const auto& [name, against] : searches)
    benchmark::RegisterBenchmark(name, PreciseSearch, against)->RangeMultiplier(2)->Range(1, 64);
  benchmark::RegisterBenchmark("shape_query_line", ShapeQuery, false);
  benchmark::RegisterBenchmark("shape_query_ellipse", ShapeQuery, true);
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter's times are in the benchmarks' unit, milliseconds.
  if (g_PlainNs > 0)
    std::printf("\n2,000 moving instances, motion and collision pass: %.2f ms a frame, %.1f M pairs tested/s\n",
                g_PlainNs, kPairs / g_PlainNs / 1e3);
  if (g_PreciseNs > 0)
    std::printf("the same with precise masks: %.2f ms a frame, %.1f M pairs tested/s\n", g_PreciseNs,
                kPairs / g_PreciseNs / 1e3);
  benchmark::Shutdown();
  bench::EndRunner();
  return 0;
}
