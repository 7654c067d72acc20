// The check a code unit of a game file passes before it may run: what it refuses (and says why), what it
// accepts, and when a run's result may be taken from the top of the stack.
#include <gtest/gtest.h>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "VMFixture.h"
#include "tools/gamebuilder/Assembler.h"

namespace {

VMCodeCheck Check(const std::string& assembly, int32_t stringCount = -1) {
  gamebuilder::AssembledCode code = gamebuilder::Assemble(assembly, [](const std::string&) { return 0u; });
  return VM_CheckCode(reinterpret_cast<const uint8_t*>(code.words.data()), static_cast<uint32_t>(code.words.size() * 4),
                      stringCount);
}

TEST(VMCheck, RefusesCodeThatWouldMisreadTheStack) {
  struct Row {
    const char* code;
    const char* fault;
  };
  const Row rows[] = {
      {"popz.v", "takes more items than the stack holds"},
      {"push.e 1\npopz.v", "expects a value and finds an int32"},
      {"push.s \"a\"\npush.e 1\nadd.i.i\npopz.i", "expects an int32 and finds a string"},
      {"push.e 1\nret.v", "expects a value and finds an int32"},
      {"push.e 1\nconv.i.v\npush.e 2\npop.v.v self.x", "expects a value and finds an int32"},
      {"push.e 1\npush.v stacktop.x\npopz.v\npush.v stacktop.y", "takes more items than the stack holds"},
      // A loop that leaves a value behind on each turn: below the top the items are unknown.
      {"top:\npush.e 1\nconv.i.v\npush.e 0\nbt top\npopz.v\npopz.v", "paths leading to it left differently"},
      {"push.e 1\nconv.i.v\ndup.i 0", "a copy of raw bytes that holds a value"},
      {"push.d 1\ndup.i 0", "a copy that splits an item"},
      {"push.d 1\npush.e 2\nconv.i.v\npop.e.v 0x0001", "a swap that splits an item"},
      {"x:\npopenv x", "takes more items than the stack holds"},
      {"push.e 1\npopenv x\nx:", "a popenv that finds an int32"},
      {"push.e 3\npushenv e\ns:\npopz.i\ne:\npopenv s", "cannot take a with record"},
      {".word 0xB7000002\npush.i 5\npopz.i", "lands inside an instruction"},
      {".word 0xB7000100", "leaves the code"},
      {".word 0x01000000", "unknown instruction"},
      {".word 0xC0020000", "runs past the end"},
      {"push.e 1\nbreak 0xffff\npopz.i\npush.d 1\nbreak 0xffff", "an index check of a real"},
      {"push.e 1\nconv.i.v\ndup.v 5000", "a stack deeper than 4096 items"},
      {"push.b 1\nbt x\nx:\npush.d 1\nbt y\ny:", "cannot take a real"},
  };
  for (const Row& r : rows) {
    VMCodeCheck check = Check(r.code);
    EXPECT_FALSE(check.ok) << r.code;
    EXPECT_NE(std::string(check.message).find(r.fault), std::string::npos) << r.code << "\n" << check.message;
  }
  VMCodeCheck strings = Check("push.s \"a\"\npopz.s", 0);
  EXPECT_NE(std::string(strings.message).find("a string 0 past the string table's 0 entries"), std::string::npos)
      << strings.message;
  EXPECT_NE(std::string(Check("push.e 1\npopz.v").message).find("at 4 (word 0x9F050000)"), std::string::npos);
  EXPECT_EQ(std::string(Check("push.e 1\npopz.i").message), "") << "no fault: no message";
}

TEST(VMCheck, AcceptsWhatTheGeneratorWritesAndPathsThatLeaveItemsBehind) {
  const char* accepted[] = {
      "",
      "push.e 1\nconv.i.v\npop.v.v self.x",
      "push.e 3\ndup.i 0\npush.i 0\nsle.i.i\nbt end\nloop:\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt "
      "loop\nend:\npopz.i",
      // A continue inside a switch inside a while loop jumps back with the switch value still there.
      "top:\npush.v self.go\nconv.v.b\nbf out\npush.v self.k\ndup.v 0\npush.e 1\nseq.i.v\nbt cont\npopz.v\nb top\n"
      "cont:\nb top\nout:",
      "push.e 3\npushenv e\ns:\npush.e 1\npop.v.i self.x\ne:\npopenv s",
      "push.e 3\npushenv e\ns:\nb brk\ne:\npopenv s\nb after\nbrk:\npopenv break\nafter:",
      // A failing instruction ends its path: what follows it is not reached.
      "push.f 1\npush.f 2\nadd.f.f\npopz.v",
      "push.s \"a\"\nneg.s\npopz.v",
      "push.e 1\nconv.i.i\npopz.s",
  };
  for (const char* code : accepted) {
    VMCodeCheck check = Check(code);
    EXPECT_TRUE(check.ok) << code << "\n" << check.message;
  }
}

TEST(VMCheck, TellsWhenTheResultMayBeTakenFromTheTop) {
  struct Row {
    const char* code;
    bool onTop;
  };
  const Row rows[] = {
      {"", true},
      {"push.e 1\nconv.i.v", true},
      {"push.e 1\nconv.i.v\nexit.i", true},
      {"push.e 1", false},
      {"push.e 1\nexit.i", false},
      {"push.e 0\nbt a\npush.e 1\nconv.i.v\nret.v\na:\npush.e 2", false},
      {"top:\npush.v self.go\nconv.v.b\nbf out\npush.v self.k\nb top\nout:", false},
  };
  for (const Row& r : rows) {
    VMCodeCheck check = Check(r.code);
    EXPECT_TRUE(check.ok) << r.code << "\n" << check.message;
    EXPECT_EQ(check.resultOnTop, r.onTop) << r.code;
  }
}

class VMCheckLoadTest : public test::VMTest {};

TEST_F(VMCheckLoadTest, CallsMustNameWhatExistsWithTheCountItTakes) {
  game.AddScript("scr", "");
  Code("good", "push.e 1\nconv.i.v\ncall.i show_debug_message 1\npopz.v");
  Code("tooMany", "push.e 1\nconv.i.v\ndup.v 16\ncall.i scr 17\npopz.v");
  ASSERT_FALSE(Load());
  EXPECT_NE(LoadError().find("code entry 1 (tooMany): a call of a script with 17 arguments"), std::string::npos)
      << LoadError();
}

// A script has 16 argument slots; a built-in that takes any count gets every argument it is called with.
TEST_F(VMCheckLoadTest, ABuiltInOfAnyCountTakesMoreArgumentsThanAScriptHasSlots) {
  std::string call;
  for (int i = 20; i >= 1; --i) call += "push.e " + std::to_string(i) + "\nconv.i.v\n";
  call += "call.i test_record 20\npopz.v\n";
  Code("aligned", call);
  Code("unaligned", "push.e 0\n" + call + "popz.i\n");  // the handler gets a copy of the arguments
  ASSERT_TRUE(Load()) << LoadError();
  Run("aligned");
  Run("unaligned");
  ASSERT_EQ(test::g_Recorded.size(), 2u);
  for (const std::vector<ScriptValue>& recorded : test::g_Recorded) {
    ASSERT_EQ(recorded.size(), 20u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(recorded[i].real, static_cast<double>(i + 1)) << i;
  }
}

// A built-in takes the count bytecode calls it with: the ones it was registered with that are missing read
// as undefined, and the handler sees the count it was given.
TEST_F(VMCheckLoadTest, ABuiltInRunsWithAnotherCountThanItWasRegisteredWith) {
  Code("none", "call.i test_pair 0\npopz.v");
  Code("one", "push.e 7\nconv.i.v\ncall.i test_pair 1\npopz.v");
  Code("oneUnaligned", "push.e 0\npush.e 7\nconv.i.v\ncall.i test_pair 1\npopz.v\npopz.i");
  Code("three", "push.e 3\nconv.i.v\npush.e 2\nconv.i.v\npush.e 1\nconv.i.v\ncall.i test_pair 3\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  for (const char* name : {"none", "one", "oneUnaligned", "three"}) Run(name);
  const char* expected[] = {"real 0, undefined, undefined", "real 1, real 7, undefined", "real 1, real 7, undefined",
                            "real 3, real 1, real 2"};
  ASSERT_EQ(test::g_Recorded.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    std::string seen;
    for (const ScriptValue& v : test::g_Recorded[k]) seen += (seen.empty() ? "" : ", ") + test::Describe(v);
    EXPECT_EQ(seen, expected[k]) << k;
  }
}

}  // namespace

namespace {

// Words the code check lets through because they fail at run time: the failure must come before the
// machine reads anything the words do not have. (Each was once found reading outside the code or the
// stack by the fuzz target.)
TEST_F(VMCheckLoadTest, WhatFailsAtRunTimeFailsBeforeReadingAnything) {
  const char* units[] = {
      ".word 0x41BB00FD",                                        // pop of types without a slot: no operand
      "push.e 1\n.word 0x41FF2D0F",                              // a swap of an immediate item
      ".word 0xFF02002A\n.word 0x25C0FFFF\n.word 0x070F85FF",    // break with an operand to skip
      "push.i 33\n.word 0x0AF6FFFF",                             // and of an immediate and a string
      "push.e 1\n.word 0xDA0F0001",                              // call with an immediate type: no index
  };
  int i = 0;
  for (const char* unit : units) Code(std::string("u").append(std::to_string(i++)), unit);
  ASSERT_TRUE(Load()) << LoadError();
  g_CatchErrors = 1;
  for (int k = 0; k < i; ++k) {
    g_ErrorRaised = 0;
    Run(std::string("u").append(std::to_string(k)));
    EXPECT_EQ(g_ErrorRaised, 1) << units[k];
  }
  g_CatchErrors = 0;
  g_ErrorRaised = 0;
}

}  // namespace
