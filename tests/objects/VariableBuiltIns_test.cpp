// The by-name variable built-ins: variable_global_* on the globals and variable_local_* on the calling
// instance, with their array forms, the index limit, the exists rule and read-only built-ins.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Access.h"
#include "ObjectsFixture.h"

namespace {

using Argument = std::variant<double, std::string>;

class VariableBuiltInsTest : public test::ObjectsTest {
 protected:
  // The object has to be declared before Load, and the instance is added after it. A failed load
  // leaves SetUp at the assertion, with self still null.
  void SetUp() override {
    ObjectsTest::SetUp();
    Object("obj_plain", {});
    ASSERT_TRUE(Load()) << LoadError();
    self = Add(0, 0, 0);
  }
  // One test turns the flag on. Clearing it here, where it runs even after a failed assertion,
  // keeps the setting out of the tests that follow.
  void TearDown() override {
    g_UnsetVariableIsError = false;
    ObjectsTest::TearDown();
  }
  // Calls the built-in by name and gives its result (owned by the caller).
  ScriptValue Call(const char* name, const std::vector<Argument>& arguments) {
    // The arguments live in this vector for the length of the call and are freed afterwards; the
    // result is handed on unfreed, so a caller that gets a string or an array must free it.
    std::vector<ScriptValue> args(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (const double* x = std::get_if<double>(&arguments[i]))
        ScriptValue_InitReal(&args[i], *x);
      else
        ScriptValue_InitString(&args[i], std::get<std::string>(arguments[i]).c_str());
    }
    ScriptValue result;
    // The same instance is passed twice, so the variable_local_* forms have self to work on.
    test::CallBuiltIn(name, &result, args, self, self);
    for (ScriptValue& v : args) ScriptValue_Free(&v);
    return result;
  }
  // Copies the number out before freeing the value. A wrong kind is reported under the built-in's
  // name, but the test goes on.
  double Real(const char* name, const std::vector<Argument>& arguments) {
    ScriptValue v = Call(name, arguments);
    EXPECT_EQ(v.kind, kValueReal) << name;
    double x = v.real;
    ScriptValue_Free(&v);
    return x;
  }
  CInstance* self = nullptr;
};

TEST_F(VariableBuiltInsTest, AGlobalSetByNameIsThePlainGlobalScriptsRead) {
  Call("variable_global_set", {"a", 5.0});
  EXPECT_EQ(Real("variable_global_get", {"a"}), 5);
  ScriptValue read;
  // Reads through the variable table instead of the built-in, to show that both reach the same
  // storage.
  EXPECT_TRUE(Variable_GetGlobal(Code_Variable_Find("a"), kArrayNoIndex, &read));
  EXPECT_EQ(read.kind, kValueReal) << "a plain value, not an array";
  EXPECT_EQ(read.real, 5);
  Call("variable_global_set", {"s", "text"});
  ScriptValue s = Call("variable_global_get", {"s"});
  ASSERT_EQ(s.kind, kValueString);
  EXPECT_STREQ(s.text, "text");
  ScriptValue_Free(&s);
}

TEST_F(VariableBuiltInsTest, ArrayFormsMakeAnArrayAndAddressRowTimes32000PlusColumn) {
  Call("variable_global_array_set", {"b", 3.0, 7.0});
  EXPECT_EQ(Real("variable_global_array_get", {"b", 3.0}), 7);
  // Writing index 3 also made the cells before it, and these read as 0.
  EXPECT_EQ(Real("variable_global_array_get", {"b", 1.0}), 0);
  // Row 0, column 3 is 0 * 32000 + 3 = 3, the cell the one-index form wrote.
  EXPECT_EQ(Real("variable_global_array2_get", {"b", 0.0, 3.0}), 7);
  EXPECT_EQ(Real("variable_global_array_get", {"b", -1.0}), 0) << "negative indexes read as 0";
  // Row 2, column 1 stands for index 2 * 32000 + 1 = 64001, so the limit of 32000 applies to row
  // and column separately and not to their combined index.
  Call("variable_global_array2_set", {"b", 2.0, 1.0, 4.0});
  EXPECT_EQ(Real("variable_global_array2_get", {"b", 2.0, 1.0}), 4);
  ScriptValue whole = Call("variable_global_get", {"b"});
  EXPECT_EQ(whole.kind & kValueKindMask, kValueArray);
  ScriptValue_Free(&whole);
  Call("variable_local_array_set", {"list", 2.0, 9.0});
  EXPECT_EQ(Real("variable_local_array_get", {"list", 2.0}), 9);
  EXPECT_EQ(Real("variable_local_array2_get", {"list", 0.0, 2.0}), 9);
}

TEST_F(VariableBuiltInsTest, IndexesAbove31999AreRefusedWithAMessage) {
  // 31999 is the last index accepted, and it goes through without any output.
  Call("variable_global_array_set", {"c", 31999.0, 1.0});
  EXPECT_EQ(Real("variable_global_array_get", {"c", 31999.0}), 1);
  EXPECT_EQ(TakeOutput(), "");
  // This read and the two calls after it each break the limit once: a plain index, then a row,
  // then a column. That makes the three reports counted below.
  EXPECT_EQ(Real("variable_global_array_get", {"c", 32000.0}), 0);
  Call("variable_global_array2_set", {"c", 32000.0, 0.0, 5.0});
  Call("variable_local_array2_get", {"c", 0.0, 32000.0});
  std::string text = TakeOutput();
  int reports = 0;
  // Each search starts one character after the last hit, so every report is counted once.
  for (size_t at = text.find("Array index >= 32000"); at != std::string::npos;
       at = text.find("Array index >= 32000", at + 1))
    ++reports;
  EXPECT_EQ(reports, 3) << text;
  ScriptValue c;
  Variable_GetGlobal(Code_Variable_Find("c"), kArrayNoIndex, &c);
  // Only row 0 was ever written. Had the write to row 32000 gone through, the array would have
  // needed more rows.
  EXPECT_EQ(c.arr->rowCount, 1) << "the refused write wrote nothing";
  ScriptValue_Free(&c);
}

TEST_F(VariableBuiltInsTest, ExistsIsTheReadsSuccessAndAddsTheName) {
  int32_t names = Code_Variable_Count();
  // Nothing was assigned, yet the answer is 1, because with the flag off the read succeeds.
  EXPECT_EQ(Real("variable_global_exists", {"never_assigned_1"}), 1) << "an unset variable reads as 0";
  EXPECT_EQ(Code_Variable_Count(), names + 1);
  g_UnsetVariableIsError = true;
  // With the flag on the same read fails and gives 0, although the name is still added to the
  // table.
  EXPECT_EQ(Real("variable_global_exists", {"never_assigned_2"}), 0);
  EXPECT_EQ(Real("variable_local_exists", {"never_assigned_3"}), 0);
  Call("variable_local_set", {"known", 1.0});
  EXPECT_EQ(Real("variable_local_exists", {"known"}), 1);
  // The four new names are the three never_assigned ones and "known"; asking about "known" again
  // adds nothing.
  EXPECT_EQ(Code_Variable_Count(), names + 4);
}

TEST_F(VariableBuiltInsTest, LocalFormsReachTheCallersBuiltInVariables) {
  Call("variable_local_set", {"x", 10.0});
  EXPECT_EQ(self->i_x, 10);
  EXPECT_EQ(Real("variable_local_get", {"x"}), 10);
  Call("variable_local_set", {"id", 5.0});
  EXPECT_EQ(self->i_id, 100001) << "a read-only built-in stays as it is";
  EXPECT_EQ(TakeOutput(), "") << "without a message";
  // The global forms take a built-in's name as a global of that id: the instance is not touched.
  Call("variable_global_set", {"x", 3.0});
  EXPECT_EQ(Real("variable_global_get", {"x"}), 3);
  EXPECT_EQ(self->i_x, 10);
  // The instance has its own y, but no global was set under that name, so the read gives 0.
  EXPECT_EQ(Real("variable_global_get", {"y"}), 0);
}

TEST_F(VariableBuiltInsTest, ANameThatIsNotAStringDoesNothing) {
  // The count is taken first to show that a number in place of the name is turned away before any
  // name is added.
  int32_t names = Code_Variable_Count();
  Call("variable_global_set", {4.0, 1.0});
  EXPECT_EQ(Real("variable_global_exists", {4.0}), 0);
  EXPECT_EQ(Code_Variable_Count(), names);
}

}  // namespace
