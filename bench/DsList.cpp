// ds_list_sort of 1,000,000 values in a scattered order, reals and texts apart, in both directions; of
// 100,000 reals drawn as random(1) draws them, a few of which lie closer together than the precision; and of
// 100,000 reals and an undefined value crafted against the tree's old fixed priorities (the last two take the
// tree). Each run sorts a fresh copy of the same list; the copy is not timed. The size is an argument, so
// that the figures of a slower sort can be taken on a smaller list (--benchmark_filter=/100000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Support/Support_Random.h"
#include "bench/Smoke.h"
#include "tests/support/SortTreeChain.h"

namespace {

// i * 2654435761 mod 2^32: distinct numbers in a scattered order.
uint32_t Scattered(int64_t i) { return static_cast<uint32_t>((static_cast<uint64_t>(i) * 2654435761u) & 0xFFFFFFFFu); }

// Reals from 0 to 2^20 in steps of 1/4096: many are equal in single precision, none closer than the precision.
void AddReals(CDS_List* list, int64_t count) {
  ScriptValue v;
  for (int64_t i = 0; i < count; ++i) {
    ScriptValue_InitReal(&v, Scattered(i) / 4096.0);
    list->Add(&v);
  }
}

// "k" and eight hexadecimal digits, as the map benchmark's keys.
void AddTexts(CDS_List* list, int64_t count) {
  ScriptValue v;
  char buffer[16];
  for (int64_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "k%08x", Scattered(i));
    ScriptValue_InitString(&v, buffer);
    list->Add(&v);
    ScriptValue_Free(&v);
  }
}

// What random(1) gives a game that seeds the generator with 1.
void AddRandomReals(CDS_List* list, int64_t count) {
  Random_SetSeed(1);
  ScriptValue v;
  for (int64_t i = 0; i < count; ++i) {
    ScriptValue_InitReal(&v, Random_Real(1));
    list->Add(&v);
  }
}

void SortCopies(benchmark::State& state, const CDS_List& source, bool ascending) {
  for (auto _ : state) {
    CDS_List list;
    list.Copy(&source);
    auto start = std::chrono::steady_clock::now();
    list.Sort(ascending);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(list.Get(0));
  }
  state.SetItemsProcessed(state.iterations() * source.count);
}

void BM_DsListSortReals(benchmark::State& state) {
  CDS_List source;
  AddReals(&source, state.range(0));
  SortCopies(state, source, state.range(1) != 0);
}

void BM_DsListSortTexts(benchmark::State& state) {
  CDS_List source;
  AddTexts(&source, state.range(0));
  SortCopies(state, source, state.range(1) != 0);
}

void BM_DsListSortRandomReals(benchmark::State& state) {
  CDS_List source;
  AddRandomReals(&source, state.range(0));
  SortCopies(state, source, state.range(1) != 0);
}

void BM_DsListSortTreeChain(benchmark::State& state) {
  CDS_List source;
  test::AddSortTreeChain(&source, static_cast<int32_t>(state.range(0)));
  SortCopies(state, source, state.range(1) != 0);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"values", "ascending"});
  for (int64_t values : {100000, 1000000}) {
    for (int64_t ascending : {1, 0}) b->Args({bench::Sized<int64_t>(values, 1000), ascending});
    if (bench::Smoke()) break;
  }
  b->UseManualTime()->Iterations(bench::Runs(3))->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DsListSortReals)->Apply(Sizes);
BENCHMARK(BM_DsListSortTexts)->Apply(Sizes);
void TreeSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"values", "ascending"})
      ->Args({bench::Sized<int64_t>(100000, 1000), 1})
      ->Args({bench::Sized<int64_t>(100000, 1000), 0})
      ->UseManualTime()
      ->Iterations(bench::Runs(3))
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DsListSortRandomReals)->Apply(TreeSizes);
BENCHMARK(BM_DsListSortTreeChain)->Apply(TreeSizes);

}  // namespace

BENCHMARK_MAIN();
