// Stacks, queues and lists: growth steps, the queue's move-down rule and stale slots, list insertion, set
// past the end, search, insertion sort in both directions and the seeded shuffle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Support/Support_Random.h"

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
