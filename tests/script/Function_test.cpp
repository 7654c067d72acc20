// The built-in function table: registration order and duplicates, replacement, name resolution across
// scripts, extension functions and built-ins, argument counts and the argument readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lookup.h"
#include "ScriptTestSupport.h"

namespace {

// The tests register these and compare their addresses, but do not call them.
void HandlerA(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { ScriptValue_InitReal(result, 1); }
void HandlerB(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { ScriptValue_InitReal(result, 2); }

class FunctionTableTest : public testing::Test {
 protected:
  void TearDown() override {
    Code_Function_Free();
    g_CodeLookups = CodeLookups{};
  }
};

}  // namespace

// Code_Function_Add returns the number of records after the call, one more than the new record's
// index: the first "f" returns 2 and is found at index 1.
TEST_F(FunctionTableTest, RegistrationOrderGivesTheIndexAndTheFirstOfTwoNamesWins) {
  EXPECT_EQ(Code_Function_Add("g", HandlerA, 0), 1);
  EXPECT_EQ(Code_Function_Add("f", HandlerA, 3), 2);
  EXPECT_EQ(Code_Function_Add("f", HandlerB, 4), 3);
  // A value no lookup here gives, so the checks prove that Find writes the index itself, with -1
  // on failure.
  int32_t index = 99;
  ASSERT_TRUE(Code_Function_Find("f", &index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Code_Function_GetArgCount(index), 3);
  EXPECT_EQ(g_BuiltInFunctions[2].argumentCount, 4);  // the second record exists but is never found
  EXPECT_EQ(g_BuiltInFunctions[1].callCount, -1);
  EXPECT_FALSE(Code_Function_Find("F", &index));  // names are case-sensitive
  EXPECT_EQ(index, -1);
}

TEST_F(FunctionTableTest, EmptyOrMissingNameFindsNothing) {
  // A record with an empty name is really in the table, so the lookup below fails because of the
  // rule on names and not for lack of an entry.
  Code_Function_Add("", HandlerA, 0);
  int32_t index = 5;
  EXPECT_FALSE(Code_Function_Find("", &index));
  EXPECT_EQ(index, -1);
  // Set again, so that the -1 seen next can only come from the second call.
  index = 5;
  EXPECT_FALSE(Code_Function_Find(nullptr, &index));
  EXPECT_EQ(index, -1);
}

TEST_F(FunctionTableTest, ReplaceChangesOnlyTheHandlerOfTheFirstRecord) {
  Code_Function_Add("ds_grid_get", HandlerA, 3);
  Code_Function_Add("ds_grid_get", HandlerA, 5);
  Code_Function_Replace("ds_grid_get", HandlerB);
  // An unknown name is ignored; the count of 2 at the end shows that no record was added for it.
  Code_Function_Replace("never_registered", HandlerB);
  EXPECT_EQ(g_BuiltInFunctions[0].handler, HandlerB);
  EXPECT_EQ(g_BuiltInFunctions[0].argumentCount, 3);
  EXPECT_EQ(g_BuiltInFunctions[1].handler, HandlerA);
  EXPECT_EQ(g_BuiltInFunctionCount, 2);
}

// The index ranges tell the kinds apart: a script's index is its id plus 100000 and an extension
// function's is its id plus 500000, so script 7 becomes 100007 and extension function 3 becomes
// 500003. Built-ins keep their place in the table.
TEST_F(FunctionTableTest, ScriptsHideExtensionFunctionsWhichHideBuiltIns) {
  Code_Function_Add("shared", HandlerA, 1);
  Code_Function_Add("only_builtin", HandlerA, 1);
  g_CodeLookups.assetFind[kAssetScript] = [](const char* name) { return std::strcmp(name, "shared") == 0 ? 7 : -1; };
  // Knows "shared" as well, so that name exists in all three places and the script wins; "ext"
  // shows the extension step on its own.
  g_CodeLookups.extensionFindIdByName = [](const char* name) {
    return std::strcmp(name, "shared") == 0 || std::strcmp(name, "ext") == 0 ? 3 : -1;
  };
  int32_t index = 0;
  ASSERT_TRUE(Code_Function_Find("shared", &index));
  EXPECT_EQ(index, 100007);
  ASSERT_TRUE(Code_Function_Find("ext", &index));
  EXPECT_EQ(index, 500003);
  ASSERT_TRUE(Code_Function_Find("only_builtin", &index));
  EXPECT_EQ(index, 1);
}

// An index inside the table gives the registered count, 100000 to 499999 gives -1 whether or not
// such a script exists, and from 500000 on the extension lookup is asked with the id, 500004
// becoming 4. Other indexes, negative ones included, give -100.
TEST_F(FunctionTableTest, ArgumentCountOfEveryIndexRange) {
  Code_Function_Add("a", HandlerA, 2);
  Code_Function_Add("b", HandlerA, -1);
  g_CodeLookups.extensionGetArgumentCount = [](int32_t id) { return id == 4 ? 6 : -100; };
  const struct {
    int32_t index;
    int32_t count;
  } cases[] = {{0, 2}, {1, -1}, {2, -100}, {-5, -100}, {99999, -100}, {150000, -1}, {100000, -1},
               {499999, -1}, {500004, 6}, {500005, -100}};
  for (const auto& c : cases) EXPECT_EQ(Code_Function_GetArgCount(c.index), c.count) << c.index;
  // Without an extension lookup, the index that gave 6 a moment ago gives -100 instead of a call
  // through null.
  g_CodeLookups.extensionGetArgumentCount = nullptr;
  EXPECT_EQ(Code_Function_GetArgCount(500004), -100);
}

TEST_F(FunctionTableTest, GrowthKeepsEarlierRecordsAndIndexes) {
  // The name comes from a temporary string that is gone after the call, so the later lookups work
  // only if the table keeps its own copy.
  for (int i = 0; i < 500; ++i) Code_Function_Add(("fn" + std::to_string(i)).c_str(), HandlerA, i % 17);
  EXPECT_EQ(g_BuiltInFunctionCapacity, 500);
  // The 501st record no longer fits and makes the table grow from 500 to 1000; the loop then
  // checks that the earlier names kept their indexes.
  EXPECT_EQ(Code_Function_Add("fn500", HandlerB, 1), 501);
  EXPECT_EQ(g_BuiltInFunctionCapacity, 1000);
  for (int i = 0; i <= 500; ++i) {
    int32_t index = -1;
    ASSERT_TRUE(Code_Function_Find(("fn" + std::to_string(i)).c_str(), &index));
    ASSERT_EQ(index, i);
  }
  EXPECT_STREQ(g_BuiltInFunctions[499].name, "fn499");
  EXPECT_EQ(g_BuiltInFunctions[499].argumentCount, 499 % 17);
}

// 63 characters is the longest name accepted. A refused registration returns the unchanged count,
// so the second Add gives 1 again.
TEST_F(FunctionTableTest, OverlongNameIsNotRegistered) {
  std::string longest(63, 'x');
  std::string tooLong(64, 'y');
  testing::internal::CaptureStdout();
  EXPECT_EQ(Code_Function_Add(longest.c_str(), HandlerA, 0), 1);
  EXPECT_EQ(Code_Function_Add(tooLong.c_str(), HandlerA, 0), 1);
  testing::internal::GetCapturedStdout();
  int32_t index = 0;
  EXPECT_TRUE(Code_Function_Find(longest.c_str(), &index));
  EXPECT_FALSE(Code_Function_Find(tooLong.c_str(), &index));
}

TEST(ArgumentReaders, AcceptedKindsAndTheirResults) {
  ScriptValue args[5];
  ScriptValue_InitReal(&args[0], -2.7);
  // 2^32 + 5 does not fit 32 bits: GetInt keeps the low half and gives 5, while GetReal and
  // GetPointerOrNumber give the full 4294967301.
  ScriptValue_InitInt64(&args[1], (1LL << 32) + 5);
  ScriptValue_InitInt32(&args[2], -9);
  ScriptValue_InitString(&args[3], "text");
  ScriptValue_InitPointer(&args[4], reinterpret_cast<void*>(0x123456789ull));
  EXPECT_EQ(Code_Function_GetInt(args, 0), -2);
  EXPECT_EQ(Code_Function_GetInt(args, 1), 5);
  EXPECT_EQ(Code_Function_GetInt(args, 2), -9);
  EXPECT_EQ(Code_Function_GetReal(args, 0), -2.7);
  EXPECT_EQ(Code_Function_GetReal(args, 1), 4294967301.0);
  EXPECT_EQ(Code_Function_GetReal(args, 2), -9.0);
  EXPECT_EQ(Code_Function_GetString(args, 3), args[3].text);  // borrowed, not copied
  EXPECT_EQ(Code_Function_GetPointerOrNumber(args, 0), -2);
  EXPECT_EQ(Code_Function_GetPointerOrNumber(args, 1), (1LL << 32) + 5);
  EXPECT_EQ(Code_Function_GetPointerOrNumber(args, 2), -9);
  EXPECT_EQ(Code_Function_GetPointerOrNumber(args, 4), 0x123456789LL);  // all 8 bytes of a pointer

  // The readers have to mask the flag bits off before they compare the kind, or this number would
  // be refused.
  ScriptValue flagged = args[0];
  flagged.kind |= kValueFlagMap;  // a real holding a nested map id is still a number
  EXPECT_EQ(Code_Function_GetInt(&flagged, 0), -2);
  ScriptValue_Free(&args[3]);
}

// Reading an argument of the wrong kind ends the process, so each case runs in a child through
// test::FatalMessage. The messages count arguments from one: index 1 is reported as argument 2.
TEST(ArgumentReaders, WrongKindNamesTheFunctionAndThePosition) {
  struct Case {
    int32_t (*read)(const ScriptValue* args);
    uint32_t kind;
    const char* message;
  };
  const Case cases[] = {
      {[](const ScriptValue* a) { return Code_Function_GetInt(a, 1); }, kValueString,
       "my_func argument 2 incorrect type expecting a Number"},
      {[](const ScriptValue* a) { return static_cast<int32_t>(Code_Function_GetReal(a, 1)); }, kValueUndefined,
       "my_func argument 2 incorrect type expecting a Number"},
      {[](const ScriptValue* a) { return Code_Function_GetString(a, 1) != nullptr ? 1 : 0; }, kValueReal,
       "my_func argument 2 incorrect type expecting a String"},
      {[](const ScriptValue* a) { return static_cast<int32_t>(Code_Function_GetPointerOrNumber(a, 1)); },
       kValueArray, "my_func argument 2 incorrect type expecting a Number or Pointer"},
  };
  for (const Case& c : cases) {
    std::string output = test::FatalMessage([&c] {
      Code_Function_Add("my_func", HandlerA, 2);
      // The message takes the function's name from this global, which normally names the built-in
      // being run. Setting it in the child leaves the parent's state alone.
      g_CurrentFunction = &g_BuiltInFunctions[0];
      ScriptValue args[2];
      ScriptValue_InitReal(&args[0], 1);
      args[1].i64 = 0;
      // Only the kind is set, over a zero payload, so the string and array cases own no memory.
      // The reader has to refuse on the kind alone, before it follows the payload.
      args[1].kind = c.kind;
      c.read(args);
    });
    EXPECT_NE(output.find(c.message), std::string::npos) << c.message << " in: " << output;
  }
}
