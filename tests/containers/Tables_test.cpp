// What every container shares: id allocation and reuse, ds_exists, the value comparison and its precision,
// nested ownership (including ids reused after a destroy and structures that own each other), the missing-
// structure report, argument counts and the registration order of the built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ContainerTestSupport.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"

using test::Arg;
using test::V;

namespace {
class TablesTest : public test::ContainerTest {};
}  // namespace

TEST_F(TablesTest, LowestFreeIdIsReusedPerKind) {
  for (const char* kind : {"list", "stack"}) {
    std::string create = std::string("ds_") + kind + "_create", destroy = std::string("ds_") + kind + "_destroy";
    EXPECT_EQ(Real(create.c_str(), {}), 0);
    EXPECT_EQ(Real(create.c_str(), {}), 1);
    EXPECT_EQ(Real(create.c_str(), {}), 2);
    Call(destroy.c_str(), {1});
    EXPECT_EQ(Real(create.c_str(), {}), 1);
    Call(destroy.c_str(), {0});
    Call(destroy.c_str(), {2});
    EXPECT_EQ(Real(create.c_str(), {}), 0);
    EXPECT_EQ(Real(create.c_str(), {}), 2);
    EXPECT_EQ(Real(create.c_str(), {}), 3);
  }
  EXPECT_EQ(g_DsTables[kDsList].capacity, 16);
  for (int i = 0; i < 13; ++i) Real("ds_list_create", {});
  EXPECT_EQ(g_DsTables[kDsList].count, 17);
  EXPECT_EQ(g_DsTables[kDsList].capacity, 32);
}

TEST_F(TablesTest, IdsAreRoundedHalfToEven) {
  for (int i = 0; i < 3; ++i) Real("ds_stack_create", {});
  Call("ds_stack_push", {1.5, "two"});   // id 2
  Call("ds_stack_push", {2.5, "also"});  // id 2
  Call("ds_stack_push", {-0.4, "zero"});
  EXPECT_EQ(Real("ds_stack_size", {2}), 2);
  EXPECT_EQ(Real("ds_stack_size", {0}), 1);
  EXPECT_EQ(Missing(), 0);
}

TEST_F(TablesTest, ExistsNeverReports) {
  double m = Real("ds_map_create", {});
  double l = Real("ds_list_create", {});
  EXPECT_EQ(Real("ds_exists", {m, 1}), 1);
  EXPECT_EQ(Real("ds_exists", {l, 2}), 1);
  const struct {
    double id, code;
  } absent[] = {{m, 7}, {m, 0}, {-1, 1}, {m, 3}, {5, 2}};
  for (const auto& c : absent) EXPECT_EQ(Real("ds_exists", {c.id, c.code}), 0) << c.id << " " << c.code;
  Call("ds_map_destroy", {m});
  EXPECT_EQ(Real("ds_exists", {m, 1}), 0);
  EXPECT_EQ(Missing(), 0);
}

TEST_F(TablesTest, CompareValues) {
  Arg nullText = Arg::NullText(), undefined = Arg::Undefined();
  const struct {
    Arg a, b;
    int32_t expected;
  } cases[] = {
      {1, 1.000000001, 0},  {1, 1.001, -1},       {1.001, 1, 1},          {16777216.0, 16777217.0, 0},
      {0.1, 0.1000000001, 0}, {5, "a", -1},       {"a", 5, 1},            {"a", "b", -1},
      {"b", "a", 1},        {"ab", "ab", 0},      {"\xC3\xA9", "z", 1},  // unsigned bytes
      {nullText, "a", 1},   {"a", nullText, 1},   {nullText, nullText, 1}, {undefined, undefined, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Ds_CompareValues(V(c.a), V(c.b)), c.expected);
  Call("ds_set_precision", {-0.5});
  EXPECT_EQ(g_DsPrecision, 0.5);
  EXPECT_EQ(Ds_CompareValues(V(Arg(1.0)), V(Arg(1.3))), 0);
  EXPECT_EQ(Ds_CompareValues(V(Arg(1.0)), V(Arg(1.4))), 0);
  Ds_SetPrecision(0);
  EXPECT_EQ(Ds_CompareValues(V(Arg(2.0)), V(Arg(2.0))), 1);  // with no tolerance nothing is equal
}

TEST_F(TablesTest, ListAndMapOwnWhatTheyMark) {
  double list = Real("ds_list_create", {});
  double map = Real("ds_map_create", {});
  double inner = Real("ds_list_create", {});
  Call("ds_list_add", {list, map, inner, 7});
  EXPECT_EQ(Real("ds_list_mark_as_map", {list, 0}), map);
  EXPECT_EQ(Call("ds_list_mark_as_list", {list, 1}).v.kind, kValueReal);  // handed back without the mark
  EXPECT_EQ(Real("ds_list_find_value", {list, 0}), map);
  Call("ds_list_delete", {list, 1});  // deleting one element leaves what it named alive
  EXPECT_EQ(Real("ds_exists", {inner, 2}), 1);
  Call("ds_list_clear", {list});
  EXPECT_EQ(Real("ds_exists", {map, 1}), 0);
  EXPECT_EQ(Real("ds_exists", {inner, 2}), 1);
  Call("ds_list_mark_as_map", {list, 5});  // nothing there: nothing marked
  EXPECT_EQ(Missing(), 0);
}

TEST_F(TablesTest, AReusedIdIsNotDestroyedByAnOldMark) {
  double holder = Real("ds_list_create", {});
  double map = Real("ds_map_create", {});
  Call("ds_list_add", {holder, map});
  Call("ds_list_mark_as_map", {holder, 0});
  Call("ds_map_destroy", {map});
  double other = Real("ds_map_create", {});  // takes the freed id
  ASSERT_EQ(other, map);
  Call("ds_list_destroy", {holder});
  EXPECT_EQ(Real("ds_exists", {other, 1}), 1);

  // A copied list marks the same structure: the first clear destroys it, the second finds it gone.
  double a = Real("ds_list_create", {});
  double nested = Real("ds_map_create", {});
  Call("ds_list_add", {a, nested});
  Call("ds_list_mark_as_map", {a, 0});
  double b = Real("ds_list_create", {});
  Call("ds_list_copy", {b, a});
  Call("ds_list_clear", {a});
  EXPECT_EQ(Real("ds_exists", {nested, 1}), 0);
  double later = Real("ds_map_create", {});
  ASSERT_EQ(later, nested);
  Call("ds_list_clear", {b});
  EXPECT_EQ(Real("ds_exists", {later, 1}), 1);
}

TEST_F(TablesTest, StructuresThatOwnEachOtherAreDestroyedOnce) {
  // A list that owns itself.
  double self = Real("ds_list_create", {});
  Call("ds_list_add", {self, self});
  Call("ds_list_mark_as_list", {self, 0});
  Call("ds_list_clear", {self});
  EXPECT_EQ(Real("ds_exists", {self, 2}), 1);
  Call("ds_list_add", {self, self});
  Call("ds_list_mark_as_list", {self, 0});
  Call("ds_list_destroy", {self});
  EXPECT_EQ(Real("ds_exists", {self, 2}), 0);

  // A map and a list that own each other.
  double map = Real("ds_map_create", {});
  double list = Real("ds_list_create", {});
  Call("ds_map_add_list", {map, "l", list});
  Call("ds_list_add", {list, map});
  Call("ds_list_mark_as_map", {list, 0});
  Call("ds_map_clear", {map});
  EXPECT_EQ(Real("ds_exists", {list, 2}), 0);
  EXPECT_EQ(Real("ds_exists", {map, 1}), 1);
  double list2 = Real("ds_list_create", {});
  Call("ds_map_add_list", {map, "l", list2});
  Call("ds_list_add", {list2, map});
  Call("ds_list_mark_as_map", {list2, 0});
  Call("ds_map_destroy", {map});
  EXPECT_EQ(Real("ds_exists", {list2, 2}), 0);
  EXPECT_EQ(Real("ds_exists", {map, 1}), 0);
}

// A million structures, each owning the next, go whole with the first, in every way a game lets them go: a
// walk that went down one call a level overflowed the stack long before.
constexpr int32_t kChainDepth = 1000000;

// Every structure of a kind is gone (ids handed out stay counted); a new one takes the lowest id again.
void ExpectAllGone(DsKind kind) {
  int32_t alive = 0;
  for (int32_t id = 0; id < g_DsTables[kind].count; ++id) alive += Ds_Exists(kind, id) ? 1 : 0;
  EXPECT_EQ(alive, 0);
}

TEST_F(TablesTest, ListChainAMillionDeepIsDestroyedWhole) {
  // Lists of one slot each, so that a million of them stay small; the last holds a text to release.
  for (int32_t id = 0; id < kChainDepth; ++id) {
    auto* list = new CDS_List();
    ASSERT_EQ(Ds_Add(kDsList, list), id);
    Ds_GrowSlots(&list->slots, 1);
    list->count = list->capacity = 1;
  }
  for (int32_t id = 0; id + 1 < kChainDepth; ++id) {
    ScriptValue* slot = DsList_Get(id)->slots;
    ScriptValue_InitReal(slot, id + 1);
    Ds_SetNestedMark(slot, false);
  }
  ScriptValue_InitString(DsList_Get(kChainDepth - 1)->slots, "last");

  Call("ds_list_clear", {0});  // all but the first
  EXPECT_TRUE(Ds_Exists(kDsList, 0));
  EXPECT_FALSE(Ds_Exists(kDsList, 1));
  EXPECT_FALSE(Ds_Exists(kDsList, kChainDepth - 1));
  Call("ds_list_destroy", {0});
  ExpectAllGone(kDsList);
  EXPECT_EQ(Real("ds_list_create", {}), 0);
}

// Maps weigh more than lists: the chain alternates them, a map owning a list owning a map, and so on, with the
// first and the last a map.
TEST_F(TablesTest, ChainOfMapsAndListsAMillionDeepIsDestroyedWhole) {
  constexpr int32_t kMaps = kChainDepth / 2;
  for (int32_t id = 0; id < kMaps; ++id) {
    ASSERT_EQ(Ds_Add(kDsMap, new CDS_Map()), id);
    auto* list = new CDS_List();
    ASSERT_EQ(Ds_Add(kDsList, list), id);
    Ds_GrowSlots(&list->slots, 1);
    list->count = list->capacity = 1;
  }
  Arg next("next");
  for (int32_t id = 0; id < kMaps; ++id) {
    CDS_Map* map = DsMap_Get(id);
    map->Add(V(next), V(Arg(id)));
    Ds_SetNestedMark(&map->Find(V(next))->value, false);
    if (id + 1 == kMaps) break;
    ScriptValue* slot = DsList_Get(id)->slots;
    ScriptValue_InitReal(slot, id + 1);
    Ds_SetNestedMark(slot, true);
  }
  ScriptValue_InitString(DsList_Get(kMaps - 1)->slots, "last");

  // A copy marks the same structures: destroying it destroys the chain below the first map.
  double copy = Real("ds_map_create", {});
  Call("ds_map_copy", {copy, 0});
  Call("ds_map_destroy", {copy});
  EXPECT_TRUE(Ds_Exists(kDsMap, 0));
  EXPECT_FALSE(Ds_Exists(kDsMap, kMaps - 1));
  ExpectAllGone(kDsList);
  Call("ds_map_clear", {0});  // what its entry named is gone already
  EXPECT_TRUE(Ds_Exists(kDsMap, 0));
}

TEST_F(TablesTest, MissingStructureIsReportedAndTheResultStaysZero) {
  const struct {
    const char* name;
    std::initializer_list<Arg> args;
  } calls[] = {
      {"ds_stack_pop", {3}},          {"ds_stack_destroy", {3}},       {"ds_queue_size", {3}},
      {"ds_list_find_value", {3, 0}}, {"ds_list_find_index", {3, 1}},  {"ds_priority_find_min", {3}},
      {"ds_map_find_value", {3, "a"}}, {"ds_map_write", {3}},          {"ds_grid_get", {3, 0, 0}},
      {"ds_grid_width", {3}},         {"ds_list_destroy", {-1}},       {"ds_map_secure_save", {3, "f"}},
  };
  for (const auto& c : calls) {
    Arg result = Call(c.name, c.args);
    EXPECT_EQ(result.v.kind, kValueReal) << c.name;
    EXPECT_EQ(result.v.real, 0) << c.name;
    EXPECT_EQ(Missing(), 1) << c.name;
  }
  // Destroying twice: stacks report the second time, lists and maps pass over an empty slot.
  double s = Real("ds_stack_create", {});
  Call("ds_stack_destroy", {s});
  Call("ds_stack_destroy", {s});
  EXPECT_EQ(Missing(), 1);
  double l = Real("ds_list_create", {});
  Call("ds_list_destroy", {l});
  Call("ds_list_destroy", {l});
  EXPECT_EQ(Missing(), 0);
}

TEST_F(TablesTest, HandlersNeverReadPastTheArgumentsGiven) {
  for (const char* name : {"ds_stack_pop", "ds_list_insert", "ds_map_add", "ds_grid_set_grid_region", "ds_map_read"}) {
    Arg result = Call(name, {});
    EXPECT_EQ(result.v.real, 0) << name;
  }
  EXPECT_NE(output.text.find("Illegal argument count"), std::string::npos);
}

TEST_F(TablesTest, RegistrationOrderAndCounts) {
  EXPECT_EQ(g_BuiltInFunctionCount, 128);
  const struct {
    int32_t index;
    const char* name;
    int32_t count;
  } spots[] = {
      {0, "ds_stack_create", 0},       {6, "ds_stack_push", -1},       {11, "ds_queue_create", 0},
      {23, "ds_list_create", 0},       {44, "ds_priority_create", 0},  {60, "ds_exists", 2},
      {61, "ds_set_precision", 1},     {62, "ds_map_create", 0},       {87, "ds_map_secure_load", 1},
      {88, "ds_grid_create", 2},       {106, "ds_grid_set_grid_region", 8}, {127, "ds_grid_sort", 3},
  };
  for (const auto& s : spots) {
    EXPECT_STREQ(g_BuiltInFunctions[s.index].name, s.name);
    EXPECT_EQ(g_BuiltInFunctions[s.index].argumentCount, s.count) << s.name;
  }
}
