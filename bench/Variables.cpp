// Costs of the script engine's data layer: value copies, variable reads and writes by id on a list and on
// an instance, array element writes, local-list reuse and the string handles of the operand stack.
#include <benchmark/benchmark.h>

#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"

namespace {

// Each benchmark prepares its values or list before the timed loop, so that the loop holds little
// beyond the operation being measured. Lists are filled under consecutive ids counted up from
// kFirstId, and a loop steps through the same ids. DoNotOptimize and ClobberMemory keep the
// compiler from dropping work whose result is not otherwise used.
constexpr int32_t kFirstId = 100000;
// Must stay a power of two: the loops wrap their index with & (kVariables - 1), as in (31 + 1) &
// 31 = 0.
constexpr int32_t kVariables = 32;  // a typical instance's own variables

// Stores the real i under id kFirstId + i, so the timed loops that follow write to variables the
// list already holds instead of adding new ones.
void FillList(CVariableList& list) {
  ScriptValue v;
  for (int32_t i = 0; i < kVariables; ++i) {
    ScriptValue_InitReal(&v, i);
    list.Set(kFirstId + i, kArrayNoIndex, &v);
  }
}

void BM_CopyReal(benchmark::State& state) {
  ScriptValue a, b;
  ScriptValue_InitReal(&a, 1.5);
  ScriptValue_InitReal(&b, 0);
  for (auto _ : state) {
    ScriptValue_Copy(&b, &a);
    benchmark::DoNotOptimize(b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyReal);

void BM_CopyString(benchmark::State& state) {
  ScriptValue a, b;
  ScriptValue_InitString(&a, "a string of some length");
  ScriptValue_InitReal(&b, 0);
  for (auto _ : state) {
    // The first pass copies over a real; from the second on, b still holds the string of the pass
    // before, so string over string is what gets timed.
    ScriptValue_Copy(&b, &a);
    benchmark::DoNotOptimize(b);
    benchmark::ClobberMemory();
  }
  ScriptValue_Free(&a);
  ScriptValue_Free(&b);
}
BENCHMARK(BM_CopyString);

void BM_CopyFreshAndFreeReal(benchmark::State& state) {
  ScriptValue a, b;
  ScriptValue_InitReal(&a, 1.5);
  for (auto _ : state) {
    // Unlike in BM_CopyReal, b is not initialised first, and each fresh copy is paired with a free
    // before the next pass writes over it.
    ScriptValue_CopyFresh(&b, &a);
    benchmark::DoNotOptimize(b);
    ScriptValue_Free(&b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFreshAndFreeReal);

// Reads by id from a list of 1, 4, 16 and 64 variables: the sizes real instances have.
void BM_ListGetById(benchmark::State& state) {
  CVariableList list;
  auto count = static_cast<int32_t>(state.range(0));
  ScriptValue v;
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue_InitReal(&v, i);
    list.Set(kFirstId + i, kArrayNoIndex, &v);
  }
  int32_t i = 0;
  for (auto _ : state) {
    ScriptValue out;
    list.Get(kFirstId + i, kArrayNoIndex, &out);
    benchmark::DoNotOptimize(out);
    // Wraps by comparison, not by mask, so any count works; with a count of 1 the index stays 0.
    i = i + 1 < count ? i + 1 : 0;
  }
}
BENCHMARK(BM_ListGetById)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

void BM_ListSetById(benchmark::State& state) {
  CVariableList list;
  FillList(list);
  ScriptValue v;
  ScriptValue_InitReal(&v, 2);
  int32_t i = 0;
  for (auto _ : state) {
    list.Set(kFirstId + i, kArrayNoIndex, &v);
    benchmark::ClobberMemory();
    i = (i + 1) & (kVariables - 1);
  }
}
BENCHMARK(BM_ListSetById);

void BM_ListGetById256(benchmark::State& state) {  // a list four times deeper than the buckets
  CVariableList list;
  ScriptValue v;
  ScriptValue_InitReal(&v, 1);
  for (int32_t i = 0; i < 256; ++i) list.Set(kFirstId + i, kArrayNoIndex, &v);
  int32_t i = 0;
  for (auto _ : state) {
    ScriptValue out;
    list.Get(kFirstId + i, kArrayNoIndex, &out);
    benchmark::DoNotOptimize(out);
    // 37 is odd and so shares no factor with 256: the walk 0, 37, ... 222, 3 (259 & 255) reaches
    // all 256 ids before it repeats, without going in order of insertion.
    i = (i + 37) & 255;
  }
}
BENCHMARK(BM_ListGetById256);

// An instance as the bench sees it: only its variable list.
struct BenchInstance {
  CVariableList variables;
};

void BM_InstanceGetSetValue(benchmark::State& state) {
  BenchInstance instance;
  FillList(instance.variables);
  // Has to be set before the first Variable_GetValue; the cast holds only because self below
  // points to a BenchInstance.
  g_VariableInstanceAccess.variables = [](CInstance* i) { return &reinterpret_cast<BenchInstance*>(i)->variables; };
  auto* self = reinterpret_cast<CInstance*>(&instance);
  int32_t i = 0;
  for (auto _ : state) {
    ScriptValue out;
    Variable_GetValue(self, kFirstId + i, kArrayNoIndex, &out);
    // Adding to real directly relies on FillList having stored nothing but reals.
    out.real += 1;
    Variable_SetValue(self, kFirstId + i, kArrayNoIndex, &out);
    i = (i + 1) & (kVariables - 1);
  }
  // The accessor is global; left in place, it would treat any later instance as a BenchInstance.
  g_VariableInstanceAccess = VariableInstanceAccess{};
}
BENCHMARK(BM_InstanceGetSetValue);

void BM_ArrayElementWriteInPlace(benchmark::State& state) {
  ScriptValue array, v;
  ScriptValue_InitUndefined(&array);
  ScriptValue_InitReal(&v, 3);
  // Writing the highest index first means the timed writes, 0 to 99, never go past the array's
  // end.
  ScriptValue_AssignIndexed(&array, &v, 99);
  int32_t i = 0;
  for (auto _ : state) {
    ScriptValue_AssignIndexed(&array, &v, i);
    benchmark::ClobberMemory();
    i = i == 99 ? 0 : i + 1;
  }
  ScriptValue_Free(&array);
}
BENCHMARK(BM_ArrayElementWriteInPlace);

void BM_LocalListReuse(benchmark::State& state) {  // a script call: clear the locals, set four
  CVariableList locals;
  ScriptValue v;
  ScriptValue_InitReal(&v, 1);
  for (auto _ : state) {
    locals.Clear();
    for (int32_t i = 0; i < 4; ++i) locals.Set(kFirstId + 500 + i, kArrayNoIndex, &v);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LocalListReuse);

void BM_TextHandleRoundTrip(benchmark::State& state) {
  const char* text = ScriptText_Create("operand");
  for (auto _ : state) {
    uint32_t h = ScriptText_HandleTake(text);
    benchmark::DoNotOptimize(h);
    // The text that comes back is the one taken in the next pass, so one handle at most is
    // outstanding and the single release after the loop answers the create.
    text = ScriptText_HandleGive(h);
  }
  ScriptText_Release(text);
  ScriptText_HandleTableFree();
}
BENCHMARK(BM_TextHandleRoundTrip);

}  // namespace

BENCHMARK_MAIN();
