// The instructions that move data: push and pop through every instance code, array elements, dup, popz,
// the swap form of pop, branches, the index check, and how a run ends (exit, ret, falling off the end).
#include <gtest/gtest.h>

#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "VMFixture.h"

namespace {

// Each test adds its units with Code, loads them together with one Load and then runs them by
// name. Instance and global variables last from one Run to the next within a test, so the order of
// the Run calls is part of several expectations.
class VMDataTest : public test::VMTest {};

// Units store a raw int32 and read it back as a value. RunReal accepts only the real kind, so each
// case also shows that the int32 became a real on its way through the variable.
TEST_F(VMDataTest, PushAndPopReachEveryInstanceCode) {
  Code("self", "push.e 7\npop.v.i self.a\npush.v self.a\nret.v");
  Code("other", "push.e 8\npop.v.i other.a\npush.v other.a\nret.v");
  Code("global", "push.e 9\npop.v.i global.g\npush.v global.g\nret.v");
  Code("local", "push.e 10\npop.v.i local.t\npush.v local.t\nret.v");
  Code("localGone", "push.v local.t\nret.v");
  // A small number before the dot is an object index. SetUp makes other the only instance of
  // object 1, so the 11 has to land there.
  Code("object", "push.e 11\npop.v.i 1.b\npush.v 1.b\nret.v");
  Code("instanceId", "push.e 12\npop.v.i 100001.c\npush.v 100001.c\nret.v");
  // With stacktop the instance id is taken from the stack. The store needs the value pushed first
  // and the id on top of it; the load needs only the id.
  Code("fromStack", "push.e 13\npush.i 100002\npop.v.i stacktop.d\npush.i 100002\npush.v stacktop.d\nret.v");
  Code("all", "push.v all.a\nret.v");
  Code("noone", "push.v noone.zz\nret.v");
  Code("globalOrSelf", "push.e 14\npop.v.i -6.h\npush.v -6.h\nret.v");
  // The first store creates local k with 3. The store through -8 then finds that local and
  // overwrites it with 4, leaving self without a k.
  Code("localOrSelfLocal", "push.e 3\npop.v.i local.k\npush.e 4\npop.v.i -8.k\npush.v -8.k\nret.v");
  // There is no local m, so the store through -8 falls back to self. The read of a returns 7 only
  // because the unit "self" ran earlier and left a there.
  Code("localOrSelfSelf", "push.e 15\npop.v.i -8.m\npush.v -8.a\nret.v");
  ASSERT_TRUE(Load()) << LoadError();

  EXPECT_EQ(RunReal("self"), 7);
  EXPECT_EQ(InstanceReal(self, "a"), 7);
  EXPECT_EQ(RunReal("other"), 8);
  EXPECT_EQ(InstanceReal(other, "a"), 8);
  EXPECT_EQ(RunReal("global"), 9);
  EXPECT_EQ(GlobalReal("g"), 9);
  EXPECT_EQ(RunReal("local"), 10);
  EXPECT_EQ(RunReal("localGone"), 0) << "a run's locals end with it";
  EXPECT_EQ(RunReal("object"), 11);
  EXPECT_EQ(InstanceReal(other, "b"), 11);
  EXPECT_EQ(RunReal("instanceId"), 12);
  EXPECT_EQ(InstanceReal(self, "c"), 12);
  EXPECT_EQ(RunReal("fromStack"), 13);
  EXPECT_EQ(InstanceReal(other, "d"), 13);
  // SetUp puts self before other in the room list, so the answer is self's 7 and not the 8 that
  // other holds.
  EXPECT_EQ(RunReal("all"), 7) << "all reads the room's first instance";
  EXPECT_EQ(RunReal("noone"), 0);
  EXPECT_EQ(RunReal("globalOrSelf"), 14);
  EXPECT_EQ(InstanceReal(self, "h"), 14) << "not declared global: self";
  // The unit is already loaded and has run once. Running it again after the declaration shows that
  // -6 picks between global and self at run time, not at load.
  Variable_DeclareGlobal(Code_Variable_Find("h"));
  EXPECT_EQ(RunReal("globalOrSelf"), 14);
  EXPECT_EQ(GlobalReal("h"), 14) << "declared global";
  EXPECT_EQ(RunReal("localOrSelfLocal"), 4) << "-8 writes and reads the local it has";
  EXPECT_FALSE(self->variables->Has(Code_Variable_Find("k")));
  EXPECT_EQ(RunReal("localOrSelfSelf"), 7) << "-8 reads self's variable when there is no such local";
  EXPECT_EQ(InstanceReal(self, "m"), 15);
}

// For a store the value is pushed first and the index last. A load takes just the index, so each
// unit pushes the index again before reading.
TEST_F(VMDataTest, ArrayElementsGoThroughThePoppedIndex) {
  Code("oneIndex", "push.e 42\npush.e 5\npop.v.i self.arr[]\npush.e 5\npush.v self.arr[]\nret.v");
  // One int32 carries both indexes: 32003 is 1 * 32000 + 3, that is row 1, column 3. This is why a
  // single index has to stay below 32000.
  Code("twoIndexes", "push.d 2.5\npush.i 32003\npop.v.d self.grid[]\npush.i 32003\npush.v self.grid[]\nret.v");
  // This runs after "oneIndex", whose store at 5 made the array six long. Index 2 is then inside
  // the array but was not set, and reads as 0; an index past the end is a fatal error instead.
  Code("unsetElement", "push.e 2\npush.v self.arr[]\nret.v");
  Code("onLocal", "push.e 1\npush.e 0\npop.v.i local.l[]\npush.e 0\npush.v local.l[]\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("oneIndex"), 42);
  EXPECT_EQ(RunReal("twoIndexes"), 2.5);
  EXPECT_EQ(RunReal("unsetElement"), 0);
  EXPECT_EQ(RunReal("onLocal"), 1);
}

TEST_F(VMDataTest, ValuesKeepTheirKindsAndCountsThroughVariables) {
  Code("text", "push.s \"hello\"\npop.v.s self.s\npush.v self.s\npush.v self.s\nadd.v.v\nret.v");
  Code("bool", "push.b 5\npop.v.b self.f\npush.v self.f\nret.v");
  // 5000000000 does not fit in 32 bits, so a store that went through int32 would change it. A
  // double holds it exactly.
  Code("int64", "push.l 5000000000\npop.v.l self.n\npush.v self.n\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunText("text"), "hellohello");
  EXPECT_EQ(RunReal("bool"), 1) << "a bool is stored as the real 0 or 1";
  EXPECT_EQ(RunReal("int64"), 5000000000.0) << "an int64 is stored as a real";
}

// The operand of dup is one less than the number copied: dup.i 0 copies one int32, and 5 + 5 gives
// 10.
TEST_F(VMDataTest, DupCopiesItemsAndValues) {
  Code("int", "push.e 5\ndup.i 0\nadd.i.i\nconv.i.v\nret.v");
  // dup.d 1 copies the top two reals as a block, and three additions over the four items give 6.
  Code("realBlock", "push.d 1\npush.d 2\ndup.d 1\nadd.d.d\nadd.d.d\nadd.d.d\nconv.d.v\nret.v");
  // Two int32 slots take the same 8 bytes as one double, so dup.i 1 copies the whole 2.5 and the
  // sum is 5.
  Code("wordsOfAReal", "push.d 2.5\ndup.i 1\nadd.d.d\nconv.d.v\nret.v");
  // For values the operand repeats the top one instead of copying a block: a single 3 is on the
  // stack, dup.v 2 adds three more, and the sum is 12.
  Code("values", "push.e 3\nconv.i.v\ndup.v 2\nadd.v.v\nadd.v.v\nadd.v.v\nret.v");
  Code("text", "push.s \"ab\"\ndup.s 0\nadd.s.s\nconv.s.v\nret.v");
  Code("immediate", "push.e 6\ndup.e 4\nconv.i.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("int"), 10);
  EXPECT_EQ(RunReal("realBlock"), 6) << "1 2 1 2: the block keeps its order";
  EXPECT_EQ(RunReal("wordsOfAReal"), 5);
  EXPECT_EQ(RunReal("values"), 12);
  EXPECT_EQ(RunText("text"), "abab");
  EXPECT_EQ(RunReal("immediate"), 6) << "dup of a type without a slot does nothing";
}

TEST_F(VMDataTest, PopzDropsEachTypeAndReleasesWhatItHolds) {
  // The value 1 lies at the bottom throughout. Each popz has to remove exactly the size its push
  // added, and the last popz.e has to remove nothing, or ret.v would not find that 1.
  Code("drops",
       "push.e 1\nconv.i.v\n"
       "push.d 2\npopz.d\npush.l 3\npopz.l\npush.s \"x\"\npopz.s\npush.b 1\npopz.b\npush.f 1\npopz.f\n"
       "push.e 4\npopz.i\npush.s \"y\"\nconv.s.v\npopz.v\npopz.e\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("drops"), 1);
}

// In the operand, the low byte says how many items the top value moves below, and 0x0100 adds the
// stack pointer move that drops the item left on top.
TEST_F(VMDataTest, TheSwapFormMovesTheTopItemDownAndTheStackPointer) {
  // [1 (int32), 2 (value)] -> the value goes below the int32 -> [2, 1] -> 2 - 1.
  Code("swap", "push.e 1\npush.d 2\nconv.d.v\npop.e.v 0x0001\nconv.i.v\nsub.v.v\nret.v");
  // The same, then the int32 on top is dropped by the stack pointer move.
  Code("swapAndDrop", "push.e 1\npush.d 2\nconv.d.v\npop.e.v 0x0101\nret.v");
  // Below two items: [a, b, v] -> [v, a, b].
  Code("deeper",
       "push.d 10\nconv.d.v\npush.e 3\npush.e 4\npush.d 20\nconv.d.v\npop.e.v 0x0002\n"
       "sub.i.i\nconv.i.v\npop.v.v self.diff\nsub.v.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("swap"), 1);
  EXPECT_EQ(RunReal("swapAndDrop"), 2);
  EXPECT_EQ(RunReal("deeper"), -10) << "10 - 20";
  // The stack 10, 3, 4, 20 becomes 10, 20, 3, 4. Then 3 - 4 = -1 goes to diff, and 10 and 20
  // remain for the last subtraction.
  EXPECT_EQ(InstanceReal(self, "diff"), -1);
}

TEST_F(VMDataTest, BranchesLoopAndChoose) {
  // The first type letter of an operation belongs to the top item: in add.i.v the int32 1 lies
  // over the value of n. The loop runs until n < 5000 fails.
  Code("countUp",
       "push.e 0\npop.v.i local.n\n"
       "loop:\npush.v local.n\npush.e 1\nadd.i.v\npop.v.v local.n\n"
       "push.v local.n\npush.i 5000\nslt.i.v\nbt loop\n"
       "push.v local.n\nret.v");
  // 0 > 1 is false, so bf jumps to the else label and the unit returns 2.
  Code("ifElse",
       "push.e 0\npush.e 1\nsgt.i.i\nbf else\npush.e 1\nconv.i.v\nret.v\n"
       "else:\npush.e 2\nconv.i.v\nret.v");
  Code("forward", "b over\npush.e 1\nconv.i.v\nret.v\nover:\npush.e 9\nconv.i.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("countUp"), 5000) << "more branches than the message pump's period of 4096";
  EXPECT_EQ(RunReal("ifElse"), 2);
  EXPECT_EQ(RunReal("forward"), 9);
}

TEST_F(VMDataTest, HowARunEndsDecidesItsResult) {
  // exit.i stops before the second store, so z stays 1. It hands back nothing, and the caller sees
  // the real 0 that Run put in the result beforehand.
  Code("exitEarly", "push.e 1\npop.v.i self.z\nexit.i\npush.e 2\npop.v.i self.z");
  Code("ret", "push.e 3\nconv.i.v\nret.v\npush.e 4\nconv.i.v\nret.v");
  Code("expression", "push.e 5\nconv.i.v");
  Code("rawLeftOver", "push.e 6");
  Code("nothing", "push.e 7\npopz.i");
  Code("empty", "");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("exitEarly"), 0);
  EXPECT_EQ(InstanceReal(self, "z"), 1);
  EXPECT_EQ(RunReal("ret"), 3);
  EXPECT_EQ(RunReal("expression"), 5) << "an expression leaves its value on top";
  EXPECT_EQ(RunReal("rawLeftOver"), 0) << "a raw item is not a value: the result stays";
  EXPECT_EQ(RunReal("nothing"), 0);
  EXPECT_EQ(RunReal("empty"), 0);
}

// Units that must end in a fatal error, each compared with the exact text of its message.
TEST_F(VMDataTest, AccessErrorsAreFatalWithTheirMessages) {
  Code("writeNoone", "push.e 1\npop.v.i noone.x");
  Code("writeAll", "push.e 1\npop.v.i all.x");
  // The store at 5 gives arr a length of 6, which is the 6 in the expected "[1,6]". The read at 9
  // is then out of range.
  Code("indexOut", "push.e 1\npush.e 5\npop.v.i self.arr[]\npush.e 9\npush.v self.arr[]\npopz.v");
  Code("negativeIndexWrite", "push.e 1\npush.e -1\npop.v.i self.arr[]");
  // Object 3 has a list in the fixture's table, but the list is empty, so the lookup finds no
  // instance.
  Code("noInstance", "push.v 3.x\npopz.v");
  Code("readOnly", "push.e 1\npop.v.i self.argument_count");
  Code("floatStore", "push.f 1\npop.v.f self.x");
  Code("indexNegative", "push.e -1\nbreak 0xffff\npopz.i");
  // 32000 is the smallest index the check refuses on the upper side.
  Code("indexTooLarge", "push.i 32000\nbreak 0xffff\npopz.i");
  Code("unsetIsError", "push.v self.never_set\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  UseProcessConsoles();
  // The number of a variable depends on what was registered before it, so the expected texts look
  // it up instead of fixing it.
  int32_t arr = Code_Variable_Find("arr");
  struct Expect {
    const char* code;
    std::string message;
  };
  const Expect expects[] = {
      {"writeNoone", "Pop :: Execution Error - Variable references invalid object (-4).x"},
      {"writeAll", "Pop :: Execution Error - Variable references invalid object (-3).x"},
      {"indexOut",
       "Push :: Execution Error - Variable Index [0,9] out of range [1,6] - -1.arr(" + std::to_string(arr) + ",9)"},
      {"negativeIndexWrite", "Pop :: Execution Error - Variable index out of range arr"},
      {"noInstance", "Unable to find any instance for object index '3' name '<undefined>'"},
      {"readOnly", "Pop :: Execution Error - Variable set failed argument_count - read only variable?"},
      {"floatStore", "Pop :: Execution Engine"},
      {"indexNegative", "Array index must be +'ve"},
      {"indexTooLarge", "Array index must be < 32000"},
  };
  for (const Expect& e : expects) {
    std::string text = test::FatalMessage([&] { Run(e.code); });
    // The search text includes the line feeds that end the report's header and the one after the
    // message, so a message with extra words before or after it does not match.
    EXPECT_NE(text.find(":\n\n\n" + e.message + "\n"), std::string::npos) << e.code << ":\n" << text;
  }
  // The flag is global and is put back right after the run. Left on, it would change what later
  // tests get when they read unset variables.
  g_UnsetVariableIsError = true;
  std::string text = test::FatalMessage([&] { Run("unsetIsError"); });
  g_UnsetVariableIsError = false;
  std::string get = "Push :: Execution Error - Variable Get 100001.never_set(" +
                    std::to_string(Code_Variable_Find("never_set")) + ", -2147483648)";
  EXPECT_NE(text.find(get), std::string::npos) << text;
}

}  // namespace
