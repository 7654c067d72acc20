// Constants whose values are compiled and run at start-up: their value texts, names and order.
#include <gtest/gtest.h>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Run/Run_CommandLine.h"

namespace test {
namespace {

// Defines constants from value texts and reads them back as readable values, once with bytecode
// and once without. SetUp puts the test parameter into the run options after the base fixture is
// up, and the definitions that follow are evaluated in that mode. Value looks a name up in the
// table and gives "missing" when it is not there. The order of definitions matters, since a value
// text may use a constant defined before it.
class ConstantValueTest : public CompilerTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    g_RunOptions.useBytecode = GetParam();
  }
  std::string Value(const char* name) {
    const ScriptValue* value = Code_Constant_Find(name);
    return value != nullptr ? Describe(*value) : "missing";
  }
};

TEST_P(ConstantValueTest, ValueTextsAreCompiledAndRun) {
  // The blanks and the tab around the name are dropped: it is found below as plain MAX_HP.
  EXPECT_TRUE(Code_Constant_Define("  MAX_HP\t", "10 * 2"));
  EXPECT_TRUE(Code_Constant_Define("RED", "c_red"));
  EXPECT_TRUE(Code_Constant_Define("TEXT", "'a' + \"b\""));
  // Needs MAX_HP to be there already: f1 gives its argument back, so the value is 20 + 1 = 21.
  EXPECT_TRUE(Code_Constant_Define("CALLED", "f1(MAX_HP) + 1"));
  EXPECT_TRUE(Code_Constant_Define("NOT_CODE", "1 +"));
  EXPECT_EQ(Value("MAX_HP"), "real 20");
  EXPECT_EQ(Value("RED"), "real 255");
  EXPECT_EQ(Value("TEXT"), "string \"ab\"");
  EXPECT_EQ(Value("CALLED"), "real 21");
  EXPECT_EQ(Value("NOT_CODE"), "real 0") << "a value that does not compile still defines the constant";
  EXPECT_FALSE(Code_Constant_Define("2PLAYER", "1"));
  EXPECT_EQ(Value("2PLAYER"), "missing");
  // A game constant named like a built-in one hides it from the compiler.
  EXPECT_TRUE(Code_Constant_Define("c_red", "1"));
  CCode* code = Compile("c_red + 1", true, GetParam());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Describe(code->constant), "real 2");
}

TEST_P(ConstantValueTest, ConstantCodesAreNumberedPerRun) {
  g_RunOptions.trace = true;
  EXPECT_TRUE(Code_Constant_Define("A", "f1(1)"));
  EXPECT_TRUE(Code_Constant_Define("B", "f1(2)"));
  g_RunOptions.trace = false;
  if (GetParam()) {
    // The number in the script name goes up by one with each value compiled, A taking 0 and B
    // taking 1.
    EXPECT_EQ(diagnostics.text, "script = Constant.0\nfunc call = f1\nscript = Constant.1\nfunc call = f1\n");
  }
  // A new run counts from 0 again.
  Code_Constant_Free();
  Code_Constant_Init();
  diagnostics.text.clear();
  g_RunOptions.trace = true;
  EXPECT_TRUE(Code_Constant_Define("C", "f1(3)"));
  g_RunOptions.trace = false;
  if (GetParam()) {
    EXPECT_EQ(diagnostics.text, "script = Constant.0\nfunc call = f1\n");
  }
  EXPECT_EQ(Value("C"), "real 3");
  EXPECT_FALSE(Code_Constant_Define(" ", "1")) << "an empty name is refused";
}

TEST_P(ConstantValueTest, TheGamesConstantsInOrderUpToARefusedName) {
  // SECOND gives 5 * 3 = 15 only because FIRST comes before it. The blank in the third name makes
  // Prepare fail and stop there, so LAST is not defined while the two before it stay.
  game.options.constants = {{"FIRST", "5"}, {"SECOND", "FIRST * 3"}, {"bad name", "1"}, {"LAST", "1"}};
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_EQ(Value("FIRST"), "real 5");
  EXPECT_EQ(Value("SECOND"), "real 15");
  EXPECT_EQ(Value("LAST"), "missing");
}

INSTANTIATE_TEST_SUITE_P(Engines, ConstantValueTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Bytecode" : "Tree"; });

}  // namespace
}  // namespace test
