// Variable lists: bucket placement and walk orders, unset reads, deep copies, the save form and its load,
// the dump and the print form of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_List.h"
#include "Platform/MemoryManager.h"
#include "ScriptTestSupport.h"

namespace {

ScriptValue Real(double x) {
  ScriptValue v;
  ScriptValue_InitReal(&v, x);
  return v;
}

void SetReal(CVariableList& list, int32_t id, double x, int32_t index = kArrayNoIndex) {
  ScriptValue v = Real(x);
  list.Set(id, index, &v);
}

double GetReal(CVariableList& list, int32_t id, int32_t index = kArrayNoIndex) {
  ScriptValue out;
  list.Get(id, index, &out);
  double x = out.real;
  ScriptValue_Free(&out);
  return x;
}

std::vector<int32_t> OrderIds(const CVariableList& list) {
  std::vector<int32_t> ids;
  list.ForEachInOrder([&ids](const VariableNode* node) { ids.push_back(node->id); });
  return ids;
}

// The ids of one bucket of the walk order (id mod 64), in walk order.
std::vector<int32_t> BucketIds(const CVariableList& list, int32_t bucket) {
  std::vector<int32_t> ids;
  for (int32_t id : OrderIds(list))
    if ((id & 63) == bucket) ids.push_back(id);
  return ids;
}

std::vector<int32_t> AllIds(const CVariableList& list) {
  std::vector<int32_t> ids;
  for (VariableNode* node = list.Newest(); node != nullptr; node = node->allNext) ids.push_back(node->id);
  return ids;
}

// Ids of names only these tests use; the name table lives for the whole process.
int32_t Id(const std::string& name) { return Code_Variable_FindOrAddUser(("list_test_" + name).c_str()); }

class VariableListTest : public testing::Test {
 protected:
  void TearDown() override { g_UnsetVariableIsError = false; }
  CVariableList list;
};

}  // namespace

TEST_F(VariableListTest, IdsFallIntoBucketIdMod64NewestFirst) {
  SetReal(list, 100000, 1);
  SetReal(list, 100064, 2);
  SetReal(list, 100001, 3);
  EXPECT_EQ(BucketIds(list, 32), (std::vector<int32_t>{100064, 100000}));  // 100000 mod 64 = 32
  EXPECT_EQ(BucketIds(list, 33), (std::vector<int32_t>{100001}));
  EXPECT_EQ(AllIds(list), (std::vector<int32_t>{100001, 100064, 100000}));
  EXPECT_EQ(list.Count(), 3);
  SetReal(list, 100000, 4);  // a write to a known id adds nothing and moves nothing
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(BucketIds(list, 32), (std::vector<int32_t>{100064, 100000}));
  EXPECT_EQ(GetReal(list, 100000), 4.0);
  EXPECT_TRUE(list.Has(100064));
  EXPECT_FALSE(list.Has(100128));
}

// A list grows its bucket heads as variables come (none up to two, then 8 doubling to 64); at every size
// the walk order stays bucket id mod 64 newest first, copies reverse each bucket, and every id is found.
TEST_F(VariableListTest, GrowingKeepsTheWalkOrderAndFindsEveryId) {
  for (int32_t size : {1, 2, 3, 4, 5, 8, 9, 17, 32, 33, 64, 65, 300}) {
    SCOPED_TRACE(size);
    CVariableList grown;
    std::vector<int32_t> added;  // ids spread so that buckets of every head count are shared
    for (int32_t k = 0; k < size; ++k) {
      added.push_back(100000 + (k * 37) % 701 + (k % 3) * 4096);
      SetReal(grown, added.back(), k);
    }
    // The expected walk: by bucket, newest first inside one.
    std::vector<int32_t> expected(added.rbegin(), added.rend());
    std::stable_sort(expected.begin(), expected.end(), [](int32_t a, int32_t b) { return (a & 63) < (b & 63); });
    EXPECT_EQ(OrderIds(grown), expected);
    EXPECT_EQ(grown.Count(), size);
    for (int32_t k = 0; k < size; ++k) EXPECT_EQ(GetReal(grown, added[static_cast<size_t>(k)]), k);
    EXPECT_FALSE(grown.Has(99999));
    EXPECT_FALSE(grown.Has(100000 + 8192));

    CVariableList copy;
    copy.CopyFrom(&grown);
    std::vector<int32_t> reversed;
    for (int32_t bucket = 0; bucket < 64; ++bucket) {
      std::vector<int32_t> ids = BucketIds(grown, bucket);
      reversed.insert(reversed.end(), ids.rbegin(), ids.rend());
    }
    EXPECT_EQ(OrderIds(copy), reversed);

    // Cleared, a list keeps its heads and walks what it is given next in the same order.
    grown.Clear();
    EXPECT_TRUE(OrderIds(grown).empty());
    SetReal(grown, 100064, 1);
    SetReal(grown, 100000, 2);
    SetReal(grown, 100001, 3);
    EXPECT_EQ(OrderIds(grown), (std::vector<int32_t>{100000, 100064, 100001}));
  }
}

TEST_F(VariableListTest, UnsetReadGivesZeroOrTheMarkerAndAddsNothing) {
  ScriptValue out;
  EXPECT_TRUE(list.Get(100005, kArrayNoIndex, &out));
  EXPECT_EQ(out.kind, kValueReal);
  EXPECT_EQ(out.real, 0.0);
  g_UnsetVariableIsError = true;
  EXPECT_FALSE(list.Get(100005, kArrayNoIndex, &out));
  EXPECT_EQ(out.kind, kValueReal);
  EXPECT_EQ(out.real, 12345678.9);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(VariableListTest, ReadsClearTheErrorFlagsAndIndexedReadsReportRange) {
  g_InstanceNotFound = 1;
  g_ArrayError.flag = 1;
  SetReal(list, 100002, 5, 2);
  EXPECT_EQ(g_ArrayError.flag, 0);
  g_ArrayError.flag = 1;
  ScriptValue out;
  EXPECT_TRUE(list.Get(100002, 2, &out));
  EXPECT_EQ(out.real, 5.0);
  EXPECT_EQ(g_InstanceNotFound, 0);
  EXPECT_EQ(g_ArrayError.flag, 0);
  EXPECT_FALSE(list.Get(100002, 3, &out));
  EXPECT_EQ(out.real, 0.0);
  EXPECT_EQ(g_ArrayError.flag, 1);
  ScriptValue whole;
  ASSERT_TRUE(list.Get(100002, kArrayNoIndex, &whole));
  EXPECT_EQ(ScriptValue_Kind(&whole), kValueArray);
  ScriptValue_Free(&whole);
}

TEST_F(VariableListTest, ClearReturnsNodesToThePoolForReuse) {
  SetReal(list, 100010, 1);
  VariableNode* node = list.Find(100010);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Newest(), nullptr);
  EXPECT_EQ(g_VariableNodeFreeList, node);  // the next list to want a node gets this one
  CVariableList other;
  SetReal(other, 100011, 2);
  EXPECT_EQ(other.Find(100011), node);
}

TEST_F(VariableListTest, CopyFromReversesEachChainAndClonesArrays) {
  SetReal(list, 100000, 1);
  SetReal(list, 100064, 2);
  SetReal(list, 100128, 3);
  SetReal(list, 100003, 7, 1);  // an array
  CVariableList copy;
  SetReal(copy, 100050, 9);  // replaced by the copy
  copy.CopyFrom(&list);
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_FALSE(copy.Has(100050));
  EXPECT_EQ(BucketIds(list, 32), (std::vector<int32_t>{100128, 100064, 100000}));
  EXPECT_EQ(BucketIds(copy, 32), (std::vector<int32_t>{100000, 100064, 100128}));
  VariableNode* node = copy.Find(100003);
  EXPECT_NE(node->value.arr, list.Find(100003)->value.arr);
  EXPECT_EQ(node->value.arr->owner, &node->value);
  SetReal(copy, 100003, 8, 1);
  EXPECT_EQ(GetReal(list, 100003, 1), 7.0);
  EXPECT_EQ(GetReal(copy, 100003, 1), 8.0);
  copy.CopyFrom(&copy);  // a copy onto itself keeps everything
  EXPECT_EQ(copy.Count(), 4);
}

TEST_F(VariableListTest, SaveWalksBucketsInOrderNewestFirstAndLoadReplaces) {
  int32_t a = Id("a"), b = Id("b"), c = Id("c");
  SetReal(list, a, 1);
  SetReal(list, b, 2);
  SetReal(list, a + 64, 0);  // shares a's bucket (no name: saved under "<unknown variable>" if past the table)
  ScriptValue text;
  ScriptValue_InitString(&text, "hello");
  list.Set(c, kArrayNoIndex, &text);
  ScriptValue_Free(&text);

  test::VectorBuffer buffer;
  list.Save(&buffer);
  int32_t count = 0;
  ASSERT_TRUE(buffer.ReadS32(&count));
  EXPECT_EQ(count, 4);
  // The names come bucket by bucket, newest first inside a bucket.
  std::vector<std::pair<int32_t, int32_t>> expected;  // (bucket, id)
  for (int32_t bucket = 0; bucket < 64; ++bucket)
    for (int32_t id : BucketIds(list, bucket)) expected.push_back({bucket, id});
  for (const auto& [bucket, id] : expected) {
    char* name = nullptr;
    ASSERT_TRUE(buffer.ReadString(&name));
    EXPECT_STREQ(name, Code_Variable_GetName(id));
    MemoryManager_Free(name);
    ScriptValue skipped;
    ASSERT_TRUE(ScriptValue_Load(&skipped, &buffer));
    ScriptValue_Free(&skipped);
  }
  EXPECT_EQ(buffer.Remaining(), 0u);

  CVariableList loaded;
  SetReal(loaded, Id("leftover"), 5);
  buffer.position = 0;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loaded.Load(&buffer));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(loaded.Has(Id("leftover")));
  EXPECT_EQ(GetReal(loaded, a), 1.0);
  EXPECT_EQ(GetReal(loaded, b), 2.0);
  ScriptValue out;
  loaded.Get(c, kArrayNoIndex, &out);
  EXPECT_STREQ(out.text, "hello");
  ScriptValue_Free(&out);
}

TEST_F(VariableListTest, LoadSkipsNamesTheGameLacksWithAWarning) {
  test::VectorBuffer buffer;
  buffer.WriteS32(2);
  buffer.WriteString("list_test_no_such_variable_ever");
  ScriptValue value = Real(3);
  ScriptValue_Save(&value, &buffer);
  buffer.WriteString("list_test_known");
  int32_t known = Id("known");
  ScriptValue_Save(&value, &buffer);

  int32_t names = Code_Variable_Count();
  test::StringConsole console;
  tagIConsole* saved = g_Console;
  g_Console = &console;
  EXPECT_TRUE(list.Load(&buffer));
  g_Console = saved;
  EXPECT_EQ(console.text, "WARNING: Load game failed to find variable \"list_test_no_such_variable_ever\"\n");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(GetReal(list, known), 3.0);
  EXPECT_EQ(Code_Variable_Count(), names);  // loading adds no names
}

TEST_F(VariableListTest, DamagedLoadStopsWithoutReadingPastTheEnd) {
  test::VectorBuffer buffer;
  buffer.WriteS32(1000000);  // far more variables than the data holds
  buffer.WriteString("list_test_known");
  Id("known");
  EXPECT_FALSE(list.Load(&buffer));
  test::VectorBuffer none;
  none.WriteS32(-4);  // below 1: nothing to load
  EXPECT_TRUE(list.Load(&none));
  EXPECT_EQ(list.Count(), 0);
}

TEST(VariablePrint, FormsOfEveryKind) {
  ScriptValue s;
  ScriptValue_InitString(&s, "hi");
  ScriptValue i64;
  ScriptValue_InitInt64(&i64, -(1LL << 40));
  ScriptValue i32;
  ScriptValue_InitInt32(&i32, 7);
  ScriptValue undefined;
  ScriptValue_InitUndefined(&undefined);
  ScriptValue flagged = Real(3);
  flagged.kind |= kValueFlagList;
  struct Case {
    ScriptValue value;
    const char* text;
  };
  const Case cases[] = {
      {Real(3), "3"},       {Real(2.5), "2.500000"}, {Real(-2147483648.0), "-2147483648"},
      {Real(3e9), "3000000000.000000"}, {s, "\"hi\""},  {i64, "-1099511627776"},
      {i32, "7"},           {undefined, "undefined"}, {flagged, ""},
  };
  for (const Case& c : cases) {
    test::StringConsole console;
    Variable_PrintValue(&console, &c.value);
    EXPECT_EQ(console.text, c.text);
  }
  ScriptValue_Free(&s);
}

TEST(VariablePrint, ArraysShowThirtyRowsOfThirty) {
  ScriptValue small;
  ScriptValue_InitUndefined(&small);
  ScriptValue one = Real(1);
  ScriptValue_AssignIndexed(&small, &one, 1);
  ScriptValue_AssignIndexed(&small, &one, kArrayRowSize * 2);
  test::StringConsole console;
  Variable_PrintValue(&console, &small);
  EXPECT_EQ(console.text, "{ { 0 ,1},  { },  { 1},   }");
  ScriptValue_Free(&small);

  ScriptValue big;
  ScriptValue_InitUndefined(&big);
  ScriptValue_AssignIndexed(&big, &one, 39 * kArrayRowSize + 40);  // 40 rows, the last of 41 elements
  test::StringConsole bigConsole;
  Variable_PrintValue(&bigConsole, &big);
  std::string expected = "{ ";
  for (int r = 0; r < 30; ++r) expected += "{ },  ";
  expected += " ...  }";
  EXPECT_EQ(bigConsole.text, expected);
  ScriptValue_Free(&big);

  ScriptValue wide;
  ScriptValue_InitUndefined(&wide);
  ScriptValue_AssignIndexed(&wide, &one, 40);
  test::StringConsole wideConsole;
  Variable_PrintValue(&wideConsole, &wide);
  std::string row = "{ 0";
  for (int c = 1; c < 30; ++c) row += " ,0";
  EXPECT_EQ(wideConsole.text, "{ " + row + " ... },   }");
  ScriptValue_Free(&wide);

  ScriptValue none;
  none.arr = nullptr;
  none.kind = kValueArray;
  test::StringConsole noneConsole;
  Variable_PrintValue(&noneConsole, &none);
  EXPECT_EQ(noneConsole.text, "{  }");
}

TEST(VariableDump, NameIdAndValuePerLineInBucketOrder) {
  int32_t a = Code_Variable_FindOrAddUser("dump_test_a");
  CVariableList list;
  ScriptValue v = Real(2.5);
  list.Set(a, kArrayNoIndex, &v);
  ScriptValue_InitString(&v, "x");
  list.Set(a + 1, kArrayNoIndex, &v);
  ScriptValue_Free(&v);
  test::StringConsole console;
  list.Dump(&console);
  std::string first = "dump_test_a(" + std::to_string(a) + ") = 2.500000\n";
  std::string second = std::string(Code_Variable_GetName(a + 1)) + "(" + std::to_string(a + 1) + ") = \"x\"\n";
  // Bucket a mod 64 comes first unless a + 1 wrapped to bucket 0.
  EXPECT_EQ(console.text, (a + 1) % 64 == 0 ? second + first : first + second);
}
