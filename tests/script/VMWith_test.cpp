// The with construct: which instances it visits and in what order, self and other inside it, leaving it by
// break, and the targets it refuses.
#include <gtest/gtest.h>

#include "Files/Code/Code_Variable.h"
#include "Files/Run/Run_Main.h"
#include "VMFixture.h"

namespace {

// Runs the body for the instances of the target the code pushes, recording self's and other's tags.
std::string WithCode(const std::string& target) {
  // pushenv jumps to end when there is nothing to visit, and popenv start repeats the body for the
  // next instance. The last push becomes argument 0, so other is pushed first and self comes first
  // in the record. The self.tag returned after the loop shows whether the outer self was restored.
  return target +
         "\npushenv end\nstart:\npush.v other.tag\npush.v self.tag\ncall.i test_record 2\npopz.v\n"
         "end:\npopenv start\npush.v self.tag\nret.v\n";
}

class VMWithTest : public test::VMTest {
 protected:
  // Object 2 has three instances (ids 100011..100013), object 3 two (100021, 100022), object 4 five,
  // object 5 one deactivated and one marked; every instance's tag is its id.
  void SetUp() override {
    // The base fixture comes first, since the additions below go into its instances. The expected
    // visits also rely on 100001 as the calling self and 100002 as other.
    VMTest::SetUp();
    // Six entries make the indexes 0 to 5 valid; the row that targets object 9 lies beyond them
    // and must visit nothing.
    instances.objects.resize(6);
    auto add = [&](int32_t id, int32_t object) {
      test::FakeInstance* i = instances.Add(id, object);
      // A with on an object finds its instances through this list, so adding an instance without
      // this step leaves it out, which the queued-change test makes use of.
      instances.objects[static_cast<size_t>(object)].push_back(As(i));
      return i;
    };
    for (int32_t k = 1; k <= 3; ++k) add(100010 + k, 2);
    for (int32_t k = 1; k <= 2; ++k) add(100020 + k, 3);
    for (int32_t k = 1; k <= 5; ++k) add(100030 + k, 4);
    add(100041, 5)->deactivated = true;
    add(100042, 5)->marked = true;
  }
  // Needs the variable's index for the name tag, so the tests call it after Load and before the
  // first Run.
  void Tag() {
    int32_t tag = Code_Variable_Find("tag");
    for (test::FakeInstance* i : instances.all) {
      ScriptValue v;
      ScriptValue_InitReal(&v, i->id);
      i->variables->Set(tag, kArrayNoIndex, &v);
    }
  }
  // Gives the recorded calls as "self/other" pairs in call order and empties the record, so the
  // next run starts clean. It reads two arguments per call, so code that records one argument must
  // be checked directly.
  std::string Visits() {
    std::string out;
    for (const auto& call : test::g_Recorded)
      out.append(out.empty() ? "" : " ")
          .append(std::to_string(static_cast<int>(call[0].real)))
          .append("/")
          .append(std::to_string(static_cast<int>(call[1].real)));
    test::g_Recorded.clear();
    return out;
  }
};

// Two instances are visited first to last, but three are visited last to first, so the order
// depends on the count. Inside the body other is the self that ran the with, even for target -1,
// where both are 100001.
TEST_F(VMWithTest, VisitsInTheOrderOfTheirCount) {
  Code("three", WithCode("push.e 2"));
  Code("two", WithCode("push.e 3"));
  Code("none", WithCode("push.e 5"));
  Code("noObject", WithCode("push.e 9"));
  Code("selfTarget", WithCode("push.e -1"));
  Code("otherTarget", WithCode("push.e -2"));
  Code("noone", WithCode("push.e -4"));
  Code("instance", WithCode("push.i 100022"));
  Code("gone", WithCode("push.i 100041"));
  Code("all", WithCode("push.e -3"));
  ASSERT_TRUE(Load()) << LoadError();
  Tag();
  struct Row {
    const char* code;
    const char* visits;  // self/other per run of the body
  };
  const Row rows[] = {
      {"three", "100013/100001 100012/100001 100011/100001"},
      {"two", "100021/100001 100022/100001"},
      {"none", ""},
      {"noObject", ""},
      {"selfTarget", "100001/100001"},
      {"otherTarget", "100002/100001"},
      {"noone", ""},
      {"instance", "100022/100001"},
      {"gone", ""},
      {"all", "100001/100001 100002/100001"},
  };
  for (const Row& r : rows) {
    ScriptValue after = Run(r.code);
    EXPECT_EQ(Visits(), r.visits) << r.code;
    EXPECT_EQ(test::Describe(after), "real 100001") << r.code << ": self comes back";
    ScriptValue_Free(&after);
  }
}

TEST_F(VMWithTest, QueuedObjectChangesAreVisitedToo) {
  Code("two", WithCode("push.e 3"));
  ASSERT_TRUE(Load()) << LoadError();
  Tag();
  // Added to the fixture but not to the list of object 3, so the queue is the one place that links
  // it to this with.
  test::FakeInstance* changed = instances.Add(100050, 3);
  ScriptValue v;
  ScriptValue_InitReal(&v, 100050);
  changed->variables->Set(Code_Variable_Find("tag"), kArrayNoIndex, &v);
  g_ObjectChangeList.AddUnique(As(changed));
  Run("two");
  // The list is global and points at an instance of this fixture, so it must not outlive the test.
  g_ObjectChangeList.Clear();
  // The queued instance counts too: two listed and one queued make three, so the order turns round
  // and the queued one comes first.
  EXPECT_EQ(Visits(), "100050/100001 100022/100001 100021/100001");
}

// The normal end of the loop jumps over popenv break, which is reached only from leave. It drops
// the remaining visits and puts back self and other in one step.
TEST_F(VMWithTest, BreakLeavesTheWithAndRestoresSelfAndOther) {
  Code("breakOut",
       "push.e 4\npushenv end\nstart:\npush.v self.tag\ncall.i test_record 1\npopz.v\nb leave\n"
       "end:\npopenv start\nb after\nleave:\npopenv break\nafter:\n"
       "push.v other.tag\npush.v self.tag\ncall.i test_record 2\npopz.v\npush.e 1\nconv.i.v\nret.v");
  Code("breakTwo",
       "push.e 3\npushenv end\nstart:\nb leave\nend:\npopenv start\nb after\nleave:\npopenv break\n"
       "after:\npush.v self.tag\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  Tag();
  ScriptValue v = Run("breakOut");
  EXPECT_EQ(test::Describe(v), "real 1") << "the stack below the record is as it was";
  ASSERT_EQ(test::g_Recorded.size(), 2u);
  // Only one visit was recorded out of five, so the break really stopped the loop.
  EXPECT_EQ(test::g_Recorded[0][0].real, 100035) << "five instances: the last first";
  EXPECT_EQ(test::g_Recorded[1][0].real, 100001);
  EXPECT_EQ(test::g_Recorded[1][1].real, 100002);
  test::g_Recorded.clear();
  EXPECT_EQ(RunReal("breakTwo"), 100001);
}

TEST_F(VMWithTest, NestedWithsKeepTheirOwnRecords) {
  Code("nested",
       "push.e 3\npushenv outerEnd\nouter:\n"
       "push.e 2\npushenv innerEnd\ninner:\npush.v other.tag\npush.v self.tag\ncall.i test_record 2\npopz.v\n"
       "innerEnd:\npopenv inner\nouterEnd:\npopenv outer\npush.v self.tag\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  Tag();
  EXPECT_EQ(RunReal("nested"), 100001);
  // The inner with runs once for each outer instance, 2 times 3 visits, and its other is the outer
  // with's current self, not the 100001 that started the code.
  EXPECT_EQ(Visits(), "100013/100021 100012/100021 100011/100021 100013/100022 100012/100022 100011/100022");
}

TEST_F(VMWithTest, GlobalAndLocalAreRefused) {
  // The loop body is empty, so the fatal text can only come from entering the with on this target.
  Code("global", "push.e -5\npushenv end\nstart:\nend:\npopenv start");
  Code("local", "push.e -7\npushenv end\nstart:\nend:\npopenv start");
  ASSERT_TRUE(Load()) << LoadError();
  UseProcessConsoles();
  std::string text = test::FatalMessage([&] { Run("global"); });
  EXPECT_NE(text.find(":\n\n\nCannot use global in with statement\n"), std::string::npos) << text;
  text = test::FatalMessage([&] { Run("local"); });
  EXPECT_NE(text.find(":\n\n\nCannot use local in with statement\n"), std::string::npos) << text;
}

}  // namespace
