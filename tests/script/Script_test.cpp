// Scripts and the execution entry: the script table, calling a script from outside the machine with its
// argument slots, failures turned into reports or "ERROR", constant codes, and the code list.
#include <gtest/gtest.h>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"
#include "VMFixture.h"

namespace {

class ScriptTest : public test::VMTest {};

// A gap takes up an index: the scripts sit at 0, 2, 3 and 4, and the count of 5 includes the empty
// place at 1.
TEST_F(ScriptTest, TheTableFindsScriptsByExactNameAndSkipsGaps) {
  game.AddScript("a", "");
  game.AddGap(gamebuilder::GameBuilder::Kind::Script);
  game.AddScript("b", "");
  game.AddScript("a", "");
  game.AddScript("Player_move", "");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(g_ScriptCount, 5);
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  EXPECT_STREQ(Script_GetName(99), "<undefined>");
  EXPECT_STREQ(Script_GetName(2), "b");
  EXPECT_EQ(Script_Find("a"), 0) << "the lower of two equal names";
  EXPECT_EQ(Script_Find("b"), 2);
  EXPECT_EQ(Script_Find("player_move"), -1);
  EXPECT_EQ(Script_Get(-1), nullptr);
  char* text = Script_Get(0)->GetText();
  EXPECT_STREQ(text, "") << "a bytecode game keeps no source";
  // GetText hands out text that the caller must free, even when it is empty.
  MemoryManager_Free(text);
}

// The script pushes its values last to first, so test_record sees the count 2, then 5, "x" and a
// real 0 for argument2, which was not passed. It then stores 99 into argument0 to show that the
// slots are its own.
TEST_F(ScriptTest, ExecuteFillsTheArgumentSlotsAndRestoresTheCallers) {
  int32_t index =
      game.AddScript("scr_args",
                     "push.v self.argument2\npush.v self.argument1\npush.v self.argument0\npush.v self.argument_count\n"
                     "call.i test_record 4\npopz.v\npush.e 99\npop.v.i self.argument0\n"
                     "push.s \"done\"\nconv.s.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  // Plays a caller that is itself running with one argument; both the slot and the count must be
  // back after the call.
  ScriptValue_InitString(&g_Arguments[0], "caller");
  g_ArgumentCounts.count = 1;
  ScriptValue args[2];
  ScriptValue_InitReal(&args[0], 5);
  ScriptValue_InitString(&args[1], "x");
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  EXPECT_TRUE(Script_Execute(index, As(self), As(other), 2, &result, args));
  EXPECT_EQ(test::Describe(result), "string \"done\"");
  ASSERT_EQ(test::g_Recorded.size(), 1u);
  const auto& seen = test::g_Recorded[0];
  EXPECT_EQ(test::Describe(seen[0]), "real 2");
  EXPECT_EQ(test::Describe(seen[1]), "real 5");
  EXPECT_EQ(test::Describe(seen[2]), "string \"x\"");
  EXPECT_EQ(test::Describe(seen[3]), "real 0");
  EXPECT_EQ(test::Describe(g_Arguments[0]), "string \"caller\"")
      << "storing into argument0 changed only the script's slot";
  EXPECT_EQ(g_ArgumentCounts.count, 1);
  ScriptValue_Free(&result);
  ScriptValue_Free(&args[1]);

  ScriptValue untouched;
  ScriptValue_InitReal(&untouched, 7);
  // An index without a script returns false before the result is touched, unlike a script that
  // fails while running, whose result becomes "ERROR".
  EXPECT_FALSE(Script_Execute(99, As(self), As(other), 0, &untouched, nullptr));
  EXPECT_EQ(test::Describe(untouched), "real 7");
}

// The same failure is seen through both entries: Script_Execute returns false and leaves the
// message in g_ErrorText, while Code_ExecuteOrReport writes the report to the output and leaves
// g_ErrorRaised at 0.
TEST_F(ScriptTest, AFailingScriptGivesErrorAndNamesItselfInTheErrorText) {
  int32_t index = game.AddScript("scr_tree", "push.e 1\npopz.i");
  Code("unit", "push.e 1\npopz.i");
  ASSERT_TRUE(Load()) << LoadError();
  g_RunOptions.useBytecode = false;  // "-oldexec": code from the file has no tree to walk
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  EXPECT_FALSE(Script_Execute(index, As(self), As(other), 0, &result, nullptr));
  EXPECT_EQ(test::Describe(result), "string \"ERROR\"");
  ASSERT_NE(g_ErrorText, nullptr);
  EXPECT_EQ(std::string(g_ErrorText),
            "In script scr_tree:\nError in code at line 1:\n   \n\nat position 1: This is not a program.");
  ScriptValue_Free(&result);

  CCode* code = CCode::CCodeFromIndex(1, false);
  EXPECT_FALSE(Code_ExecuteOrReport(As(self), As(other), code, nullptr));
  EXPECT_EQ(g_ErrorRaised, 0);
  EXPECT_NE(output.text.find("ERROR!!! :: " + std::string(92, '#') + "\nERROR in\n"), std::string::npos) << output.text;
  delete code;
  // The option is global, so it is put back for the tests that follow.
  g_RunOptions.useBytecode = true;
}

TEST_F(ScriptTest, ConstantAndEmptyCodes) {
  ASSERT_TRUE(Load()) << LoadError();
  CCode constant("2+3", true);
  // The kind makes Code_Execute hand back the stored constant, which replaces the string that
  // result held.
  constant.kind = kCodeConstant;
  ScriptValue_InitReal(&constant.constant, 5);
  ScriptValue result;
  ScriptValue_InitString(&result, "old");
  EXPECT_TRUE(Code_Execute(As(self), As(other), &constant, &result));
  EXPECT_EQ(test::Describe(result), "real 5");

  // An index past the loaded codes still gives an object, with empty text and no bytecode. Running
  // it succeeds and leaves the earlier 5 in result.
  CCode* outside = CCode::CCodeFromIndex(500, false);
  EXPECT_EQ(outside->bytecode, nullptr);
  EXPECT_STREQ(outside->text, "");
  EXPECT_TRUE(Code_Execute(As(self), As(other), outside, &result));
  EXPECT_EQ(test::Describe(result), "real 5") << "a code without bytecode does nothing";
  delete outside;
}

// The first Code_Add sizes the list for the 120 codes of the game at once. The 121st entry finds
// it full, and 120 plus half of that gives 180.
TEST_F(ScriptTest, TheCodeListGrowsByHalfItsSize) {
  for (int i = 0; i < 120; ++i) Code(std::string("c").append(std::to_string(i)), "");
  ASSERT_TRUE(Load()) << LoadError();
  Code_Add(0, false);
  EXPECT_EQ(g_CodeListCapacity, 120);
  for (int i = 1; i < 120; ++i) Code_Add(i, false);
  EXPECT_EQ(g_CodeListCapacity, 120);
  // Index -1 takes a place in the list without a code, so position 120 exists but reads as null,
  // as does the position just past the end.
  Code_Add(-1, false);
  EXPECT_EQ(g_CodeListCapacity, 180);
  EXPECT_EQ(Code_Get(120), nullptr) << "a -1 entry is empty";
  EXPECT_EQ(Code_Get(g_CodeListCount), nullptr);
  EXPECT_STREQ(Code_Get(3)->name, "c3");
}

}  // namespace
