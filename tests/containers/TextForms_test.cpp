// The hexadecimal text forms: byte-exact goldens, write -> read -> write identity for every kind with every
// value kind, the legacy value form, marks that do not survive, and a table of damaged texts that must fail
// without touching the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"
#include "support/GreedyArrays.h"

using test::Arg;
using test::V;

namespace {

std::string Take(const char* text) {
  std::string s = text != nullptr ? text : "";
  ScriptText_Release(text);
  return s;
}

// Little-endian fields as the forms write them, in the text's hexadecimal digits.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    s += buffer;
  }
  return s;
}
std::string U32(uint32_t v) {
  std::vector<uint8_t> bytes;
  test::AppendWord(&bytes, v);
  return Hex(bytes);
}
std::string F64(double x) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &x, 8);
  return Hex(bytes);
}
std::string RealValue(double x) { return U32(0) + F64(x); }
std::string TextValue(const std::string& t) {
  return U32(1) + U32(static_cast<uint32_t>(t.size())) + Hex({t.begin(), t.end()});
}

// A value of every kind the forms carry: reals, texts (empty and null), undefined, an integer, and an array
// with a nested array.
std::vector<Arg> Mixed() {
  std::vector<Arg> values = {1.5, "text", "", Arg::NullText(), Arg::Undefined(), -0.0};
  Arg array(0.0);
  ScriptValue_AssignIndexed(&array.v, V(Arg(7)), 0);
  ScriptValue_AssignIndexed(&array.v, V(Arg("x")), kArrayRowSize + 2);
  Arg outer(0.0);
  ScriptValue_AssignIndexed(&outer.v, V(array), 1);
  values.push_back(array);
  values.push_back(outer);
  Arg integer(0.0);
  ScriptValue_InitInt32(&integer.v, 12);
  values.push_back(integer);
  return values;
}

class TextFormTest : public test::ContainerTest {};

}  // namespace

TEST_F(TextFormTest, Goldens) {
  CDS_List empty;
  EXPECT_EQ(Take(empty.Write()), "2D01000000000000");
  CDS_Stack stack;
  stack.Push(V(Arg(1)));
  EXPECT_EQ(Take(stack.Write()), "65000000" "01000000" "00000000" "000000000000F03F");
  CDS_List list;
  list.Add(V(Arg("ab")));
  EXPECT_EQ(Take(list.Write()), "2D010000" "01000000" "01000000" "02000000" "6162");
  CDS_Priority priority;
  priority.Add(V(Arg("v")), V(Arg(2)));
  EXPECT_EQ(Take(priority.Write()), U32(501) + U32(1) + RealValue(2) + TextValue("v"));
  CDS_Grid grid(2, 2);
  grid.SetCell(1, 0, V(Arg(3)));
  grid.SetCell(0, 1, V(Arg("y")));
  // Column by column: (0,0), (0,1), (1,0), (1,1).
  EXPECT_EQ(Take(grid.Write()),
            U32(601) + U32(2) + U32(2) + RealValue(0) + TextValue("y") + RealValue(3) + RealValue(0));
  // A queue writes every slot of its storage, dequeued ones and never-written ones included.
  CDS_Queue queue;
  queue.Enqueue(V(Arg(1)));
  queue.Enqueue(V(Arg(2)));
  queue.Dequeue();
  std::string expected = U32(201) + U32(2) + U32(1) + U32(16) + RealValue(1) + RealValue(2);
  for (int i = 2; i < 16; ++i) expected += RealValue(0);
  EXPECT_EQ(Take(queue.Write()), expected);
  // A cleared queue's storage holds released (undefined) slots until written again.
  queue.Clear();
  queue.Enqueue(V(Arg(4)));
  expected = U32(201) + U32(1) + U32(0) + U32(16) + RealValue(4);
  for (int i = 1; i < 16; ++i) expected += U32(5);
  EXPECT_EQ(Take(queue.Write()), expected);
}

TEST_F(TextFormTest, WriteReadWriteIsIdentityForEveryKind) {
  std::vector<Arg> values = Mixed();
  CDS_Stack stack;
  CDS_Queue queue;
  CDS_List list;
  CDS_Priority priority;
  CDS_Grid grid(3, 3);
  for (size_t i = 0; i < values.size(); ++i) {
    stack.Push(V(values[i]));
    queue.Enqueue(V(values[i]));
    list.Add(V(values[i]));
    priority.Add(V(values[i]), V(values[values.size() - 1 - i]));
    grid.SetCell(static_cast<int32_t>(i % 3), static_cast<int32_t>(i / 3), V(values[i]));
  }
  queue.Dequeue();
  struct Kind {
    const char* name;
    std::function<std::string()> write;
    std::function<bool(const char*)> read;
  };
  CDS_Stack stack2;
  CDS_Queue queue2;
  CDS_List list2;
  CDS_Priority priority2;
  CDS_Grid grid2(0, 0);
  const Kind kinds[] = {
      {"stack", [&] { return Take(stack.Write()); }, [&](const char* t) { return stack2.Read(t, false); }},
      {"queue", [&] { return Take(queue.Write()); }, [&](const char* t) { return queue2.Read(t, false); }},
      {"list", [&] { return Take(list.Write()); }, [&](const char* t) { return list2.Read(t, false); }},
      {"priority", [&] { return Take(priority.Write()); }, [&](const char* t) { return priority2.Read(t, false); }},
      {"grid", [&] { return Take(grid.Write()); }, [&](const char* t) { return grid2.Read(t, false); }},
  };
  for (const Kind& k : kinds) {
    std::string first = k.write();
    ASSERT_TRUE(k.read(first.c_str())) << k.name;
  }
  EXPECT_EQ(Take(stack2.Write()), Take(stack.Write()));
  EXPECT_EQ(Take(queue2.Write()), Take(queue.Write()));
  EXPECT_EQ(queue2.head, 1);
  EXPECT_EQ(Take(list2.Write()), Take(list.Write()));
  EXPECT_EQ(Take(priority2.Write()), Take(priority.Write()));
  EXPECT_EQ(Take(grid2.Write()), Take(grid.Write()));
  // A text of length 0 comes back null, which compares equal to nothing, not even "".
  EXPECT_EQ(list2.Get(2)->kind, kValueString);
  EXPECT_EQ(list2.Get(2)->text, nullptr);
  EXPECT_EQ(list2.FindIndex(V(Arg(""))), -1);
  // Arrays come back as arrays with their rows.
  ASSERT_EQ(list2.Get(6)->kind, kValueArray);
  EXPECT_EQ(list2.Get(6)->arr->rowCount, 2);
}

TEST_F(TextFormTest, ReadReplacesContentsOnlyForItsOwnKind) {
  double stack = Real("ds_stack_create", {});
  double list = Real("ds_list_create", {});
  Call("ds_stack_push", {stack, 1, 2});
  Call("ds_list_add", {list, "keep"});
  std::string stackText = Text("ds_stack_write", {stack});
  Call("ds_list_read", {list, stackText.c_str()});
  EXPECT_EQ(Real("ds_list_size", {list}), 1);
  double other = Real("ds_stack_create", {});
  Call("ds_stack_read", {other, stackText.c_str()});
  EXPECT_EQ(Real("ds_stack_pop", {other}), 2);
  // Reading a list clears it first, destroying what it owned.
  double owned = Real("ds_map_create", {});
  Call("ds_list_add", {list, owned});
  Call("ds_list_mark_as_map", {list, 1});
  Call("ds_list_read", {list, "2D01000000000000"});
  EXPECT_EQ(Real("ds_list_size", {list}), 0);
  EXPECT_EQ(Real("ds_exists", {owned, 1}), 0);
}

TEST_F(TextFormTest, MarksAreNotReadBack) {
  double map = Real("ds_map_create", {});  // id 0: what a marked real 0 would name
  double list = Real("ds_list_create", {});
  double nested = Real("ds_map_create", {});
  Call("ds_list_add", {list, nested});
  Call("ds_list_mark_as_map", {list, 0});
  std::string text = Text("ds_list_write", {list});
  EXPECT_EQ(text, U32(301) + U32(1) + U32(kValueFlagMap));  // the mark's kind word and nothing more
  double copy = Real("ds_list_create", {});
  Call("ds_list_read", {copy, text.c_str()});
  Call("ds_list_destroy", {copy});
  EXPECT_EQ(Real("ds_exists", {map, 1}), 1);
  EXPECT_EQ(Real("ds_exists", {nested, 1}), 1);
}

TEST_F(TextFormTest, LegacyValueForm) {
  // kind, real, length, bytes for every value whatever its kind.
  std::string text = U32(301) + U32(3) + U32(0) + F64(2.5) + U32(0) + U32(1) + F64(9) + U32(2) + "6869" + U32(5) +
                     F64(1) + U32(1) + "7A";
  CDS_List list;
  ASSERT_TRUE(list.Read(text.c_str(), true));
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Get(0)->real, 2.5);
  EXPECT_EQ(test::TextOf(*list.Get(1)), "hi");
  EXPECT_EQ(list.Get(2)->kind, kValueUndefined);
  // Read as the current form the same bytes mean something else.
  CDS_List current;
  ASSERT_TRUE(current.Read(text.c_str(), false));
  EXPECT_NE(Take(current.Write()), Take(list.Write()));
  // The built-in takes the flag from a third argument above 0.
  double l = Real("ds_list_create", {});
  Call("ds_list_read", {l, text.c_str(), 1});
  EXPECT_EQ(Real("ds_list_size", {l}), 3);
}

// A linked list made of arrays: depth arrays, each holding the next as its one element, the last holding leaf.
Arg Chain(int depth, const char* leaf) {
  ScriptValue chain;
  ScriptValue_InitString(&chain, leaf);
  for (int i = 0; i < depth; ++i) {
    ScriptValue outer;
    ScriptValue_InitUndefined(&outer);
    ScriptValue_AssignIndexed(&outer, &chain, 0);
    outer.arr->owner = nullptr;  // the value moves
    ScriptValue_Free(&chain);
    chain = outer;
  }
  Arg held(chain);
  ScriptValue_Free(&chain);
  return held;
}

// How many arrays deep the chain goes and the text at its end.
std::string Walk(const ScriptValue& chain) {
  const ScriptValue* v = &chain;
  int depth = 0;
  while (ScriptValue_Kind(v) == kValueArray) {
    if (v->arr == nullptr || v->arr->rowCount != 1 || v->arr->rows[0].length != 1) return "broken";
    v = &v->arr->rows[0].elements[0];
    ++depth;
  }
  return std::to_string(depth) + " " + test::TextOf(*v);
}

TEST_F(TextFormTest, ArraysNestedFarDeeperThanTheStackAllowsReadBackWhole) {
  constexpr int kDepth = 200000;
  Arg chain = Chain(kDepth, "end");
  // Each container is made holding one value; the copy holds another until the text is read into it.
  struct Form {
    const char* container;
    std::function<double(const Arg&)> make;
    const char* write;
    const char* read;
    std::function<Arg(double)> get;
  };
  const Form forms[] = {
      {"list", [&](const Arg& v) { double id = Real("ds_list_create", {}); Call("ds_list_add", {id, v}); return id; },
       "ds_list_write", "ds_list_read", [&](double id) { return Call("ds_list_find_value", {id, 0}); }},
      {"stack",
       [&](const Arg& v) { double id = Real("ds_stack_create", {}); Call("ds_stack_push", {id, v}); return id; },
       "ds_stack_write", "ds_stack_read", [&](double id) { return Call("ds_stack_top", {id}); }},
      {"queue",
       [&](const Arg& v) { double id = Real("ds_queue_create", {}); Call("ds_queue_enqueue", {id, v}); return id; },
       "ds_queue_write", "ds_queue_read", [&](double id) { return Call("ds_queue_head", {id}); }},
      {"priority",
       [&](const Arg& v) {
         double id = Real("ds_priority_create", {});
         Call("ds_priority_add", {id, v, 1});
         return id;
       },
       "ds_priority_write", "ds_priority_read", [&](double id) { return Call("ds_priority_find_max", {id}); }},
      {"grid",
       [&](const Arg& v) { double id = Real("ds_grid_create", {1, 1}); Call("ds_grid_set", {id, 0, 0, v}); return id; },
       "ds_grid_write", "ds_grid_read", [&](double id) { return Call("ds_grid_get", {id, 0, 0}); }},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.container);
    std::string text = Text(f.write, {f.make(chain)});
    double copy = f.make("other");
    Call(f.read, {copy, text.c_str()});
    EXPECT_EQ(Walk(f.get(copy).v), std::to_string(kDepth) + " end");
  }

  // Every level in the form's own bytes; an array met again inside itself has no rows, as at any depth.
  std::string expected = U32(301) + U32(1);
  for (int i = 0; i < kDepth; ++i) expected += U32(2) + U32(1) + U32(1);
  expected += TextValue("end");
  double list = Real("ds_list_create", {});
  Call("ds_list_add", {list, chain});
  std::string written = Text("ds_list_write", {list});
  auto differs = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first;
  EXPECT_TRUE(written == expected) << "first difference at digit " << differs - written.begin();
  Arg self(0.0);
  ScriptValue_AssignIndexed(&self.v, V(Arg(1)), 0);
  ScriptValue_AssignIndexed(&self.v, V(self), 1);  // the owner writes in place: the record holds itself
  Call("ds_list_clear", {list});
  Call("ds_list_add", {list, self});
  EXPECT_EQ(Text("ds_list_write", {list}),
            U32(301) + U32(1) + U32(2) + U32(1) + U32(2) + RealValue(1) + U32(2) + U32(0));
  Call("ds_list_clear", {list});
  ScriptValue_AssignIndexed(&self.v, V(Arg(0)), 1);  // the cycle broken so that the record can go
}

TEST_F(TextFormTest, DamagedTextsFailAndChangeNothing) {
  std::string list = Take([] {
    CDS_List l;
    l.Add(V(Arg("ab")));
    l.Add(V(Arg(1)));
    return l.Write();
  }());
  std::string queue = U32(201) + U32(2) + U32(0) + U32(2) + RealValue(1) + RealValue(2);
  std::string grid = U32(601) + U32(1) + U32(2) + RealValue(1) + RealValue(2);
  std::string array = U32(301) + U32(1) + U32(2) + U32(1) + U32(1) + RealValue(4);
  std::string deep = U32(301) + U32(1);
  for (int i = 0; i < 1100; ++i) deep += U32(2) + U32(1) + U32(1);
  // 128 KB of form (256 KB of digits) whose container and arrays each claim every byte left: claimed again
  // at every level, the blocks would take gigabytes and half a minute.
  constexpr size_t kGreedyBytes = 128 * 1024;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut inside a value", list.substr(0, list.size() - 2)},
      {"cut inside a count", list.substr(0, 12)},
      {"odd digit count", list + "0"},
      {"not hexadecimal", "2D0100000G000000"},
      {"count beyond the bytes", U32(301) + U32(1000000)},
      {"count with the top bit", U32(301) + U32(0x80000001)},
      {"text longer than the bytes", U32(301) + U32(1) + U32(1) + U32(50) + "6162"},
      {"queue head after tail", U32(201) + U32(1) + U32(2) + U32(2) + RealValue(1) + RealValue(2)},
      {"queue tail beyond storage", U32(201) + U32(3) + U32(0) + U32(2) + RealValue(1) + RealValue(2)},
      {"queue cut", queue.substr(0, queue.size() - 16)},
      {"grid cut", grid.substr(0, grid.size() - 16)},
      {"grid size overflowing", U32(601) + U32(0x10000) + U32(0x10001) + RealValue(1)},
      {"array rows beyond the bytes", U32(301) + U32(1) + U32(2) + U32(0x7FFFFFFF)},
      {"array row cut", array.substr(0, array.size() - 2)},
      {"arrays nested 1,100 deep, cut before the innermost value", deep},
      {"list and arrays each claiming every byte left", Hex(test::GreedyListForm(kGreedyBytes))},
      {"grid and arrays each claiming every byte left", Hex(test::GreedyGridForm(kGreedyBytes))},
      {"empty", ""},
      {"legacy text cut", U32(301) + U32(1) + U32(1) + F64(0) + U32(4) + "61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = std::chrono::steady_clock::now();
    CDS_List l;
    l.Add(V(Arg("keep")));
    std::string before = Take(l.Write());
    bool legacy = std::strncmp(c.what, "legacy", 6) == 0;
    EXPECT_FALSE(l.Read(c.text.c_str(), legacy));
    EXPECT_EQ(Take(l.Write()), before);
    CDS_Queue q;
    q.Enqueue(V(Arg(5)));
    std::string queueBefore = Take(q.Write());
    EXPECT_FALSE(q.Read(c.text.c_str(), legacy));
    EXPECT_EQ(Take(q.Write()), queueBefore);
    CDS_Grid g(1, 1);
    EXPECT_FALSE(g.Read(c.text.c_str(), legacy));
    EXPECT_EQ(g.width, 1);
    // Reading costs what the text holds (well under a second here).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  // The intact texts read.
  CDS_List l;
  EXPECT_TRUE(l.Read(list.c_str(), false));
  EXPECT_TRUE(l.Read(array.c_str(), false));
  CDS_Queue q;
  EXPECT_TRUE(q.Read(queue.c_str(), false));
  CDS_Grid g(0, 0);
  EXPECT_TRUE(g.Read(grid.c_str(), false));
  EXPECT_EQ(g.height, 2);
  // So do texts whose last count claims exactly the bytes left: an array of an empty row, a row of one value
  // that is nothing but its kind word, and a row ending with such an array.
  std::string arrays = U32(2) + U32(3) + U32(0) + U32(1) + U32(5) + U32(2) + U32(5) + U32(2) + U32(1) + U32(1) + U32(5);
  std::string tightList = U32(301) + U32(2) + arrays + arrays;
  ASSERT_TRUE(l.Read(tightList.c_str(), false));
  EXPECT_EQ(Take(l.Write()), tightList);
  std::string tightPriority = U32(501) + U32(1) + arrays + arrays;
  CDS_Priority p;
  ASSERT_TRUE(p.Read(tightPriority.c_str(), false));
  EXPECT_EQ(Take(p.Write()), tightPriority);
}
