// Stacks, queues and lists: growth steps, the queue's move-down rule and stale slots, list insertion, set
// past the end, search, the sort in both directions against its exchanges, and the seeded shuffle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ContainerTestSupport.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Support/Support_Random.h"
#include "support/SortTreeChain.h"

using test::Arg;
using test::V;

namespace {

class SequenceTest : public test::ContainerTest {};

std::vector<std::string> Contents(CDS_List& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Size(); ++i) {
    const ScriptValue* v = list.Get(i);
    out.push_back(v->kind == kValueString ? test::TextOf(*v) : std::to_string(v->real));
  }
  return out;
}

}  // namespace

TEST_F(SequenceTest, StackPushPopTopAndGrowth) {
  CDS_Stack stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Top(), nullptr);
  for (int i = 0; i < 17; ++i) stack.Push(V(Arg(i)));
  EXPECT_EQ(stack.capacity, 32);
  EXPECT_EQ(stack.Top()->real, 16);
  EXPECT_EQ(stack.Pop()->real, 16);
  EXPECT_EQ(stack.Size(), 16);
  // The popped slot still holds its value until the next push overwrites it.
  EXPECT_EQ(stack.slots[16].real, 16);

  double s = Real("ds_stack_create", {});
  Call("ds_stack_push", {s, 1, "two", 3});
  EXPECT_EQ(Real("ds_stack_top", {s}), 3);
  EXPECT_EQ(Real("ds_stack_pop", {s}), 3);
  EXPECT_EQ(Text("ds_stack_pop", {s}), "two");
  EXPECT_EQ(Real("ds_stack_size", {s}), 1);
  Call("ds_stack_clear", {s});
  EXPECT_EQ(Real("ds_stack_empty", {s}), 1);
  EXPECT_EQ(Real("ds_stack_pop", {s}), 0);
  EXPECT_EQ(Real("ds_stack_top", {s}), 0);
  Call("ds_stack_push", {s});  // a value is required
  EXPECT_EQ(Missing(), 1);
}

TEST_F(SequenceTest, StaleSlotIsReleasedWhenOverwritten) {
  Arg text("held");
  int32_t before = ScriptText_RefCount(text.v.text);
  CDS_Stack stack;
  stack.Push(V(text));
  stack.Pop();
  EXPECT_EQ(ScriptText_RefCount(text.v.text), before + 1);  // the stale slot still owns a reference
  stack.Push(V(Arg(1)));
  EXPECT_EQ(ScriptText_RefCount(text.v.text), before);

  CDS_Queue queue;
  for (int i = 0; i < 20; ++i) queue.Enqueue(V(text));
  for (int i = 0; i < 20; ++i) queue.Dequeue();
  queue.Clear();
  EXPECT_EQ(ScriptText_RefCount(text.v.text), before);
}

TEST_F(SequenceTest, QueueMovesLiveValuesDownOncePastSixteenAndHalfTheTail) {
  const struct {
    int enqueued, dequeued;
    int32_t tail, head, capacity;
  } cases[] = {
      {20, 16, 20, 16, 32},  // 16 is not past 16
      {20, 17, 3, 0, 32},    // 17 > 16 and 17 > 10: the 3 live values move to slots 0..2
      {40, 17, 40, 17, 48},  // 17 is not past 40 / 2
      {40, 20, 40, 20, 48},
      {40, 21, 19, 0, 48},
  };
  for (const auto& c : cases) {
    CDS_Queue q;
    for (int i = 0; i < c.enqueued; ++i) q.Enqueue(V(Arg(i)));
    ScriptValue* last = nullptr;
    for (int i = 0; i < c.dequeued; ++i) last = q.Dequeue();
    EXPECT_EQ(q.tail, c.tail) << c.enqueued << "/" << c.dequeued;
    EXPECT_EQ(q.head, c.head) << c.enqueued << "/" << c.dequeued;
    EXPECT_EQ(q.capacity, c.capacity);
    EXPECT_EQ(last->real, c.dequeued - 1);  // the dequeued slot lies beyond the moved values
    EXPECT_EQ(q.Head()->real, c.dequeued);
    EXPECT_EQ(q.Tail()->real, c.enqueued - 1);
    EXPECT_EQ(q.Size(), c.enqueued - c.dequeued);
  }
  // After the move the slots past the new tail keep their old contents.
  CDS_Queue q;
  for (int i = 0; i < 20; ++i) q.Enqueue(V(Arg(i)));
  for (int i = 0; i < 17; ++i) q.Dequeue();
  EXPECT_EQ(q.slots[3].real, 3);
  EXPECT_EQ(q.slots[19].real, 19);
}

TEST_F(SequenceTest, QueueBuiltInsAndCopy) {
  double q = Real("ds_queue_create", {});
  for (int i = 0; i < 16; ++i) Call("ds_queue_enqueue", {q, i});
  double copy = Real("ds_queue_create", {});
  Call("ds_queue_copy", {copy, q});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Real("ds_queue_dequeue", {copy}), i);
  EXPECT_EQ(Real("ds_queue_empty", {copy}), 1);
  EXPECT_EQ(Real("ds_queue_dequeue", {copy}), 0);
  EXPECT_EQ(Real("ds_queue_head", {q}), 0);
  EXPECT_EQ(Real("ds_queue_tail", {q}), 15);
  Call("ds_queue_enqueue", {q});  // a live queue and no value: nothing, silently
  EXPECT_EQ(Missing(), 0);
  EXPECT_EQ(Real("ds_queue_size", {q}), 16);

  int32_t id = DsQueue_Create();
  DsQueue_Enqueue(id, 2, 5.0, static_cast<const char*>(nullptr), 0.0, "t");
  EXPECT_EQ(DsQueue_Size(id), 2);
  ScriptValue out;
  DsQueue_Dequeue(id, &out);
  EXPECT_EQ(out.real, 5);
  DsQueue_Dequeue(id, &out);
  EXPECT_EQ(test::TextOf(out), "t");
  ScriptValue_Free(&out);
  DsQueue_Clear(id);
  EXPECT_EQ(DsQueue_Size(-1), 0);
  DsQueue_Enqueue(-1, 1, 1.0, static_cast<const char*>(nullptr));
  EXPECT_EQ(Missing(), 0);
  EXPECT_EQ(DsQueue_Size(99), 0);
  EXPECT_EQ(Missing(), 1);
}

TEST_F(SequenceTest, ListGrowsBySixteenThenAnEighth) {
  CDS_List list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 182; ++i) {
    if (list.capacity == list.count) capacities.push_back(list.capacity);
    list.Add(V(Arg(i)));
  }
  std::vector<int32_t> expected = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 162};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(list.capacity, 182);
}

TEST_F(SequenceTest, ListInsertSetAndDelete) {
  double l = Real("ds_list_create", {});
  Call("ds_list_add", {l, "a", "c"});
  Call("ds_list_insert", {l, 1, "b"});
  Call("ds_list_insert", {l, 3, "d"});  // at count: appends
  Call("ds_list_insert", {l, 5, "x"});  // past count: nothing
  Call("ds_list_insert", {l, -1, "x"});
  EXPECT_EQ(Real("ds_list_size", {l}), 4);
  EXPECT_EQ(Text("ds_list_find_value", {l, 3}), "d");
  Call("ds_list_delete", {l, 0});
  EXPECT_EQ(Text("ds_list_find_value", {l, 0}), "b");
  Call("ds_list_replace", {l, 9, "x"});
  EXPECT_EQ(Real("ds_list_size", {l}), 3);
  EXPECT_EQ(Call("ds_list_find_value", {l, 3}).v.kind, kValueUndefined);

  double fresh = Real("ds_list_create", {});
  Call("ds_list_set", {fresh, 5, "v"});
  EXPECT_EQ(Real("ds_list_size", {fresh}), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Real("ds_list_find_value", {fresh, i}), 0);
  Call("ds_list_set", {fresh, -1, "v"});
  EXPECT_EQ(Real("ds_list_size", {fresh}), 6);
  EXPECT_EQ(Text("ds_list_set_post", {fresh, 5, "w"}), "v");
  EXPECT_EQ(Text("ds_list_set_pre", {fresh, 5, "z"}), "z");
  // Past the end after a clear: freed slots read undefined, storage never written reads real 0.
  Call("ds_list_clear", {fresh});
  Call("ds_list_set", {fresh, 7, 1});
  EXPECT_EQ(Call("ds_list_find_value", {fresh, 0}).v.kind, kValueUndefined);
  EXPECT_EQ(Call("ds_list_find_value", {fresh, 6}).v.kind, kValueReal);
}

TEST_F(SequenceTest, ListSearchUsesTheContainerComparison) {
  double l = Real("ds_list_create", {});
  Call("ds_list_add", {l, "a", 1, "b"});
  EXPECT_EQ(Real("ds_list_find_index", {l, "b"}), 2);
  EXPECT_EQ(Real("ds_list_find_index", {l, 1.0000000001}), 1);
  EXPECT_EQ(Real("ds_list_find_index", {l, "c"}), -1);
  EXPECT_EQ(Real("ds_list_find_index", {l + 0.9, "b"}), 2);  // this id is truncated
  Arg undefined = Arg::Undefined();
  Call("ds_list_add", {l, undefined});
  EXPECT_EQ(Real("ds_list_find_index", {l, undefined}), -1);
}

TEST_F(SequenceTest, InsertionSortOrders) {
  const struct {
    std::vector<Arg> values;
    bool ascending;
    std::vector<std::string> expected;
  } cases[] = {
      {{3, "b", 1, "a"}, true, {"1.000000", "3.000000", "a", "b"}},
      {{3, "b", 1, "a"}, false, {"b", "a", "3.000000", "1.000000"}},
      {{2, 1, 2, 1}, true, {"1.000000", "1.000000", "2.000000", "2.000000"}},
  };
  for (const auto& c : cases) {
    CDS_List list;
    for (const Arg& v : c.values) list.Add(&v.v);
    list.Sort(c.ascending);
    EXPECT_EQ(Contents(list), c.expected);
  }
  // Equal within the precision: ascending keeps their order, descending reverses it.
  const double a = 1.0, b = 1.0 + 1e-12;
  CDS_List list;
  list.Add(V(Arg(a)));
  list.Add(V(Arg(b)));
  list.Sort(true);
  EXPECT_EQ(list.Get(0)->real, a);
  list.Sort(false);
  EXPECT_EQ(list.Get(0)->real, b);
  // The built-in sorts ascending from 0.5 up.
  double l = Real("ds_list_create", {});
  Call("ds_list_add", {l, 1, 2});
  Call("ds_list_sort", {l, 0.49});
  EXPECT_EQ(Real("ds_list_find_value", {l, 0}), 2);
  Call("ds_list_sort", {l, 0.5});
  EXPECT_EQ(Real("ds_list_find_value", {l, 0}), 1);
}

// The sort gives every list what the exchanges give, in both directions: by a merge where the comparison
// is a consistent order over the list, and where it is not by the tree, which is checked on every list as
// well. Equal values are told apart by their bits (reals equal in single precision, texts made apart, a mark
// on a real).
TEST_F(SequenceTest, SortGivesTheOrderOfTheExchanges) {
  auto marked = [](double x) {  // a list mark that names no list
    Arg a(x);
    a.v.kind |= kValueFlagList;
    return a;
  };
  ScriptValue int64, int32;
  ScriptValue_InitInt64(&int64, 1);
  ScriptValue_InitInt32(&int32, 3);
  const double nan = std::nan("");
  const struct {
    const char* what;
    std::vector<Arg> values;
    double precision = 1e-08;
  } cases[] = {
      {"reals and texts", {3, "b", 1, "a"}},
      {"empty", {}},
      {"one", {5}},
      {"equal reals", {2, 1, 1 + 1e-9, 3, -0.0, 0, 2 + 1e-10, -5, 1, 1e30, 1e30 * (1 + 1e-9)}},
      {"equal texts", {"b", "a", "\xC3\xA9", "", "a", "b", "ab", "z", ""}},
      {"equal reals among texts", {"x", 1, "x", 1 + 1e-9, "a", 0, "a", 1}},
      {"reals apart by the precision", {0.5, 2, 1, 1.5, 2 + 1e-9}, 0.5},
      // The merge gives way to the tree:
      {"null texts", {"b", Arg::NullText(), "a", Arg::NullText(), 1}},
      {"other kinds", {2, Arg::Undefined(), Arg(int64), "a", Arg(int32), marked(1), 0}},
      {"reals closer than the precision", {2, 1.5, 1, 0.5, 3}, 1},
      {"reals closer than the precision around 0", {1e-30, 0, -1e-30, -0.0, 1e-30}},
      {"a precision of 0", {1, 2, 1 + 1e-9, 2, 0.5}, 0},
      {"reals infinite in single precision", {1e300, 1, 1e301, -1e300}},
      {"NaN", {1, nan, 0, 2, nan}},
      // Chains of reals each within the precision of the next, so that where a value stops depends on
      // those placed before it.
      {"clusters of reals within the precision",
       {3e-8, 0, 1.5e-8, 1, 4.5e-8, 1 + 6e-9, 6e-9, 1 - 6e-9, 2, 1.2e-8, 1 + 1.2e-8, 3e-8}},
      {"clusters within a precision of 1", {2.5, 0.2, 1.1, 3.3, 0.9, 2.1, 1.8, 0.2, 4, 3.5, 1.4}, 1},
      {"undefined values among reals", {3, Arg::Undefined(), 1, 2, Arg::Undefined(), 0, 1 + 1e-9, 5}},
      {"undefined values among clusters", {2e-8, Arg::Undefined(), 1e-8, 0, Arg::Undefined(), 1.5e-8, 5e-9}},
      {"every kind",
       {"b", 1, Arg::Undefined(), nan, Arg(int64), Arg::NullText(), marked(0), -HUGE_VAL, "a", HUGE_VAL, Arg(int32), 0,
        Arg::Undefined(), HUGE_VAL, -HUGE_VAL, "", Arg(int64), nan, 1e-9}},
      {"a precision of NaN", {1, 2, 1 + 1e-9, 2, 0.5, 1}, nan},
      {"an infinite precision", {1, 1e300, 2, -1e300, nan, 1, -2}, HUGE_VAL},
  };
  auto bits = [](CDS_List& list) {
    std::vector<std::tuple<uint32_t, uint32_t, int64_t>> out;
    for (int32_t i = 0; i < list.Size(); ++i) out.emplace_back(list.Get(i)->kind, list.Get(i)->spare, list.Get(i)->i64);
    return out;
  };
  auto check = [&](const char* what, const std::vector<Arg>& values, double precision) {
    for (bool ascending : {true, false}) {
      g_DsPrecision = precision;
      CDS_List sorted, exchanged;
      for (const Arg& v : values) {
        sorted.Add(&v.v);
        exchanged.Add(&v.v);
      }
      CDS_List treed;
      treed.Copy(&sorted);
      sorted.Sort(ascending);
      exchanged.SortByExchanges(ascending);
      treed.SortByTree(ascending);
      EXPECT_EQ(bits(sorted), bits(exchanged)) << what << (ascending ? " ascending" : " descending");
      EXPECT_EQ(bits(treed), bits(exchanged)) << what << (ascending ? " ascending" : " descending") << " by the tree";
    }
  };
  for (const auto& c : cases) check(c.what, c.values, c.precision);

  // Long enough for the merges to merge, with many equal values of both kinds.
  std::vector<Arg> many;
  many.reserve(2000);
  const char* texts[] = {"b", "a", "c", "ab"};
  for (int i = 0; i < 2000; ++i) {
    if (i % 3 == 0)
      many.emplace_back(texts[i % 4]);
    else
      many.emplace_back((i * 7919) % 13 + 1 + (i % 2) * 1e-9);
  }
  check("many", many, 1e-08);

  // Lists crafted against the priorities the tree once drew from a fixed seed, which made it a chain: each
  // placement walked past a share of the earlier values, and 100,000 values took minutes. A short one against the
  // exchanges; the long one in seconds at most, its reals 0 to n - 1 in order and the undefined value last
  // ascending, first descending.
  CDS_List shortChain;
  test::AddSortTreeChain(&shortChain, 2000);
  check("crafted against the old priorities", std::vector<Arg>(shortChain.slots, shortChain.slots + shortChain.count),
        1e-08);
  for (bool ascending : {true, false}) {
    const char* direction = ascending ? "ascending" : "descending";
    g_DsPrecision = 1e-08;
    CDS_List chain;
    const int32_t n = 100000;
    test::AddSortTreeChain(&chain, n);
    auto start = std::chrono::steady_clock::now();
    chain.Sort(ascending);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << direction;
    int32_t wrong = 0;
    for (int32_t i = 0; i < n; ++i) wrong += chain.Get(ascending ? i : n - i)->real != i;
    EXPECT_EQ(wrong, 0) << direction;
    EXPECT_EQ(chain.Get(ascending ? n : 0)->kind, kValueUndefined) << direction;
  }

  // Random lists drawn from values that meet every rule of the comparison: reals on grids finer than the
  // precision (many within it of each other, some equal in single precision, some not), both zeros,
  // infinities, NaN, equal texts and texts sharing prefixes, null texts and the other kinds; precisions
  // of 0, NaN and infinity among others. A few long lists give the tree some depth.
  std::mt19937 draw(20240611);
  auto pick = [&draw](int n) { return static_cast<int>(draw() % static_cast<unsigned>(n)); };
  ScriptValue pointer, array;
  ScriptValue_InitPointer(&pointer, &pointer);
  array = {};
  array.kind = kValueArray;
  const char* words[] = {"", "a", "ab", "b", "\xC3\xA9", "a"};
  auto randomValue = [&]() -> Arg {
    switch (pick(12)) {
      case 0:
        return words[pick(6)];
      case 1:
        return Arg::Undefined();
      case 2:
        return Arg::NullText();
      case 3:
        return pick(2) != 0 ? Arg(int64) : Arg(int32);
      case 4:
        return pick(2) != 0 ? Arg(pointer) : Arg(array);
      case 5:
        return marked(pick(3));
      case 6: {
        const double specials[] = {nan, HUGE_VAL, -HUGE_VAL, 0.0, -0.0, 1e300, -1e300};
        return specials[pick(7)];
      }
      default: {
        // Near 0 and 0.001 single precision tells apart reals far closer than the precision; near 1 not.
        const double bases[] = {0, 0, 0.001, 1};
        return bases[pick(4)] + pick(8) * 4e-9 + pick(3) * 1e-13;
      }
    }
  };
  const double precisions[] = {1e-08, 0, 5e-9, 2.5e-8, 1, nan, HUGE_VAL};
  for (int list = 0; list < 1500; ++list) {
    std::vector<Arg> values;
    int length = list < 1490 ? pick(40) : 1000 + pick(1000);
    values.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) values.push_back(randomValue());
    std::string what = "random list " + std::to_string(list);
    check(what.c_str(), values, precisions[pick(7)]);
    if (HasFailure()) break;
  }
}

// A long sort that the merge cannot take gives way to the shut-down signal, by the tree as by the exchanges:
// 100,000 values that each move to the front would take five billion exchanges. The same values without the
// undefined one are sorted whole, by the merge, which never looks.
TEST_F(SequenceTest, LongSortsGiveWayToTheShutDownSignal) {
  for (bool byExchanges : {true, false}) {
    EXPECT_EXIT(
        {
          Run_WatchTerminationSignals();
          std::raise(SIGTERM);
          CDS_List merged;
          CDS_List left;
          for (int i = 0; i < 100000; ++i) {
            merged.Add(V(Arg(i)));
            left.Add(V(Arg(i)));
          }
          left.Add(V(Arg::Undefined()));
          merged.Sort(false);
          if (byExchanges)
            left.SortByExchanges(false);
          else
            left.Sort(false);
          bool mergedWhole = merged.Get(0)->real == 99999 && merged.Get(99999)->real == 0;
          bool leftEarly = left.Get(100000)->kind == kValueUndefined;  // it moves to the front last
          std::_Exit(mergedWhole && leftEarly ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << (byExchanges ? "the exchanges" : "the tree");
  }
}

TEST_F(SequenceTest, ShuffleExchangesThePairsTheSeededGeneratorDraws) {
  Random_SetSeed(42);
  std::vector<std::pair<int32_t, int32_t>> draws;
  for (int i = 0; i < 6 * 8; ++i) {
    int32_t a = Random_Int(6);
    int32_t b = Random_Int(6);
    draws.emplace_back(a, b);
  }
  std::vector<int> expected = {0, 1, 2, 3, 4, 5};
  for (auto [a, b] : draws) std::swap(expected[static_cast<size_t>(a)], expected[static_cast<size_t>(b)]);

  Random_SetSeed(42);
  CDS_List list;
  for (int i = 0; i < 6; ++i) list.Add(V(Arg(i)));
  list.Shuffle();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.Get(i)->real, expected[static_cast<size_t>(i)]);

  // One element: 8 exchanges with itself, 16 numbers drawn.
  Random_SetSeed(7);
  for (int i = 0; i < 16; ++i) Random_Next();
  uint32_t after16 = Random_Next();
  Random_SetSeed(7);
  CDS_List one;
  one.Add(V(Arg(1)));
  one.Shuffle();
  EXPECT_EQ(Random_Next(), after16);
  CDS_List empty;
  Random_SetSeed(7);
  empty.Shuffle();
  Random_SetSeed(7);
  uint32_t first = Random_Next();
  Random_SetSeed(7);
  empty.Shuffle();
  EXPECT_EQ(Random_Next(), first);  // nothing drawn
}
