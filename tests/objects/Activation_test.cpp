// Deactivating and activating instances with the built-ins: which instances each target form, region and
// flag takes, that the lists change only when the pending changes are applied, and the order instances come
// back in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Passes.h"
#include "ObjectsFixture.h"

namespace {

// One call of an instance_* built-in, named without its prefix: self and other name instances by letter
// ('-' for none). The arguments are held in place rather than in a vector: GCC's optimiser takes a table of
// records each owning a vector for one that may destroy storage it never set.
struct Call {
  Call(const char* builtIn, char self, char other, std::initializer_list<double> arguments)
      : Call(builtIn, self, other, std::span<const double>(arguments.begin(), arguments.size())) {}
  Call(const char* builtIn, char self, char other, std::span<const double> arguments)
      : builtIn(builtIn), self(self), other(other), count(std::min(arguments.size(), this->arguments.size())) {
    if (arguments.size() > count) ADD_FAILURE() << builtIn << ": more arguments than a call holds";
    std::copy_n(arguments.begin(), count, this->arguments.begin());
  }
  const char* builtIn;
  char self;
  char other;
  size_t count;
  std::array<double, 6> arguments{};
};

class ActivationTest : public test::ObjectsTest {
 protected:
  // obj_p with its child obj_c, and obj_x. a..e stand at (0,0), (10,10) ... (40,40), all at one depth;
  // a game without sprites, so that regions test positions.
  void SetUp() override {
    ObjectsTest::SetUp();
    p = Object("obj_p", {});
    c = Object("obj_c", {}, p);
    x = Object("obj_x", {});
    gamebuilder::Sprite sprite;  // an 8 x 8 box from the origin, for the one test that gives it
    sprite.width = sprite.height = 8;
    sprite.right = sprite.bottom = 7;
    game.AddSprite(sprite);
    ASSERT_TRUE(Load()) << LoadError();
  }
  void Make() {
    const int32_t objects[] = {p, c, x, c, x};
    for (int k = 0; k < 5; ++k) named[k] = Add(objects[k], 10.0f * k, 10.0f * k);
  }
  CInstance* Named(char name) const { return name >= 'a' && name <= 'e' ? named[name - 'a'] : nullptr; }
  char Name(const CInstance* instance) const {
    for (int k = 0; k < 5; ++k)
      if (named[k] == instance) return static_cast<char>('a' + k);
    return '?';
  }
  void Run(const Call& call) {
    std::vector<ScriptValue> args(call.count);
    for (size_t i = 0; i < args.size(); ++i) ScriptValue_InitReal(&args[i], call.arguments[i]);
    ScriptValue result;
    std::string name = "instance_" + std::string(call.builtIn);
    test::CallBuiltIn(name.c_str(), &result, args, Named(call.self), Named(call.other));
  }
  // "active | deactivated", each list in its order.
  std::string Lists() const {
    std::string text;
    for (CInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) text += Name(i);
    text += " | ";
    for (CInstance* i = room.m_Deactivated.first; i != nullptr; i = i->i_next) text += Name(i);
    return text;
  }

  int32_t p = 0, c = 0, x = 0;
  CInstance* named[5] = {};
};

TEST_F(ActivationTest, EachTargetFormRegionAndFlagTakesItsInstances) {
  const double obj_p = 0, obj_c = 1, obj_x = 2;
  const struct {
    const char* what;
    std::string marked;        // instances marked first
    std::vector<Call> before;  // calls applied before the one tested (to deactivate some)
    std::string markedLater;   // instances marked after those
    Call call;
    std::string expected;
  } cases[] = {
      {"deactivate_all", "", {}, "", {"deactivate_all", 'a', 'a', {0}}, " | abcde"},
      {"deactivate_all with notme", "", {}, "", {"deactivate_all", 'c', 'c', {1}}, "c | abde"},
      {"deactivate_all leaves a marked instance", "b", {}, "", {"deactivate_all", 'a', 'a', {0}}, "b | acde"},
      {"deactivate_object takes descendants", "", {}, "", {"deactivate_object", 'a', 'a', {obj_p}}, "ce | abd"},
      {"deactivate_object of the child", "", {}, "", {"deactivate_object", 'a', 'a', {obj_c}}, "ace | bd"},
      {"deactivate_object rounds halves to even", "", {}, "", {"deactivate_object", 'a', 'a', {1.5}}, "abd | ce"},
      {"deactivate_object(self)", "", {}, "", {"deactivate_object", 'c', 'e', {-1}}, "abde | c"},
      {"deactivate_object(other)", "", {}, "", {"deactivate_object", 'c', 'e', {-2}}, "abcd | e"},
      {"deactivate_object(all)", "", {}, "", {"deactivate_object", 'c', 'e', {-3}}, " | abcde"},
      {"deactivate_object(id)", "", {}, "", {"deactivate_object", 'a', 'a', {100004}}, "abce | d"},
      {"deactivate_object(marked id)", "d", {}, "", {"deactivate_object", 'a', 'a', {100004}}, "abcde | "},
      {"deactivate_object(unknown object)", "", {}, "", {"deactivate_object", 'a', 'a', {7}}, "abcde | "},
      {"deactivate_object(noone)", "", {}, "", {"deactivate_object", 'a', 'a', {-4}}, "abcde | "},
      {"deactivate_region inside", "", {}, "", {"deactivate_region", 'a', 'a', {15, 15, 20, 20, 1, 0}}, "abe | cd"},
      {"deactivate_region outside, notme", "", {}, "", {"deactivate_region", 'a', 'a', {15, 15, 20, 20, 0, 1}},
       "acd | be"},
      {"deactivate_region: points on the edges are inside", "", {}, "",
       {"deactivate_region", 'a', 'a', {30, 30, 10, 10, 1, 0}}, "abc | de"},
      {"deactivate_region notme leaves a caller outside it", "", {}, "",
       {"deactivate_region", 'a', 'a', {15, 15, 20, 20, 1, 1}}, "abe | cd"},
      {"activate_all", "", {{"deactivate_object", 'a', 'a', {obj_c}}, {"deactivate_object", 'a', 'a', {obj_x}}}, "",
       {"activate_all", 'a', 'a', {}}, "abcde | "},
      {"activate_all leaves a marked one", "", {{"deactivate_all", 'a', 'a', {0}}}, "c",
       {"activate_all", 'a', 'a', {}}, "abde | c"},
      {"activate_object(marked self)", "", {{"deactivate_all", 'a', 'a', {0}}}, "b",
       {"activate_object", 'b', 'd', {-1}}, " | abcde"},
      {"activate_object(marked id)", "", {{"deactivate_all", 'a', 'a', {0}}}, "c",
       {"activate_object", 'a', 'a', {100003}}, " | abcde"},
      {"activate_region leaves a marked one", "", {{"deactivate_all", 'a', 'a', {0}}}, "b",
       {"activate_region", 'a', 'a', {5, 5, 20, 20, 1}}, "c | abde"},
      {"activate_object takes descendants", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_object", 'a', 'a', {obj_p}}, "abd | ce"},
      {"activate_object(id)", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_object", 'a', 'a', {100003}}, "c | abde"},
      {"activate_object(self)", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_object", 'b', 'd', {-1}}, "b | acde"},
      {"activate_object(other)", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_object", 'b', 'd', {-2}}, "d | abce"},
      {"activate_object(all)", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_object", 'b', 'd', {-3}}, "abcde | "},
      {"activate_object(unknown object)", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_object", 'a', 'a', {9}}, " | abcde"},
      {"activate_region inside", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_region", 'a', 'a', {5, 5, 20, 20, 1}}, "bc | ade"},
      {"activate_region outside", "", {{"deactivate_all", 'a', 'a', {0}}}, "",
       {"activate_region", 'a', 'a', {5, 5, 20, 20, 0}}, "ade | bc"},
  };
  for (const auto& t : cases) {
    room.DeleteActiveInstances();
    room.DeleteDeactivatedInstances();
    g_NextInstanceId = 100000;
    Make();
    for (char m : t.marked) Named(m)->i_marked = 1;
    for (const Call& call : t.before) Run(call);
    Run_ApplyPendingChanges();
    for (char m : t.markedLater) Named(m)->i_marked = 1;
    std::string before = Lists();
    Run(t.call);
    EXPECT_EQ(Lists(), before) << t.what << ": nothing moves before the pass ends";
    Run_ApplyPendingChanges();
    EXPECT_EQ(Lists(), t.expected) << t.what;
    EXPECT_EQ(g_ActivationChangeList.count, 0);
  }
}

// Within the pass the flags hold already: a deactivated caller no longer exists, and an instance activated
// earlier in the pass counts for its object before it is back in the lists. Asking twice lists it once.
TEST_F(ActivationTest, WithinThePassTheFlagsHoldAndAnInstanceIsListedOnce) {
  Make();
  auto exists = [this](char self, double target) {
    std::vector<ScriptValue> args(1);
    ScriptValue_InitReal(&args[0], target);
    ScriptValue result;
    test::CallBuiltIn("instance_exists", &result, args, Named(self), Named(self));
    return result.real;
  };
  Run({"deactivate_all", 'a', 'a', {1}});
  EXPECT_EQ(exists('a', -1), 1) << "notme keeps the caller";
  EXPECT_EQ(exists('b', -1), 0);
  EXPECT_EQ(g_ActivationChangeList.count, 5) << "the caller deactivated and activated again is listed once";
  Run_ApplyPendingChanges();
  Run({"deactivate_all", 'a', 'a', {0}});
  EXPECT_EQ(exists('a', -1), 0);
  Run_ApplyPendingChanges();
  EXPECT_EQ(Object_Get(x)->instances.count, 0);
  Run({"activate_object", 'a', 'a', {static_cast<double>(x)}});
  EXPECT_EQ(exists('a', x), 1) << "activated this pass, not yet in its object's list";
  EXPECT_EQ(Object_Get(x)->instances.count, 0);
  Run_ApplyPendingChanges();
  EXPECT_EQ(Object_Get(x)->instances.count, 2);
  EXPECT_EQ(Lists(), "ce | bda");
}

// Instances come back by depth, after those of equal depth; deactivated ones wait in the order they left.
TEST_F(ActivationTest, InstancesComeBackInDepthOrder) {
  Make();
  const float depths[] = {5, 0, 5, -5, 10};
  for (int k = 0; k < 5; ++k) named[k]->i_depth = depths[k];
  room.m_Active.Clear();
  for (CInstance* instance : named) room.m_Active.InsertByDepth(instance);
  ASSERT_EQ(Lists(), "dbace | ");
  Run({"deactivate_object", 'a', 'a', {100002}});  // b
  Run({"deactivate_object", 'a', 'a', {100001}});  // a
  Run({"deactivate_object", 'a', 'a', {100005}});  // e
  Run_ApplyPendingChanges();
  EXPECT_EQ(Lists(), "dc | bae") << "the deactivated list keeps the room's order, not the order asked";
  Run({"activate_all", 'a', 'a', {}});
  Run_ApplyPendingChanges();
  EXPECT_EQ(Lists(), "dbcae | ") << "a (depth 5) after c, which stayed";
}

// With a sprite the region is tested against the bounding box (here (20,20)-(27,27) for c): touching its
// edge counts as inside, a region that ends a pixel before it does not take it.
TEST_F(ActivationTest, ARegionMeetsTheBoundingBoxOfAnInstanceWithASprite) {
  const struct {
    std::vector<double> region;
    std::string expected;
  } cases[] = {
      {{27, 27, 2, 2, 1, 0}, "abde | c"},
      {{10, 10, 10, 10, 1, 0}, "ade | bc"},
      {{28, 28, 1, 1, 1, 0}, "abcde | "},
      {{0, 0, 19, 19, 0, 0}, "ab | cde"},
  };
  for (const auto& t : cases) {
    room.DeleteActiveInstances();
    g_NextInstanceId = 100000;
    Make();
    Named('c')->SetSpriteIndex(0);
    Run({"deactivate_region", 'a', 'a', t.region});
    Run_ApplyPendingChanges();
    EXPECT_EQ(Lists(), t.expected) << t.region[0] << ", " << t.region[1];
    room.DeleteDeactivatedInstances();
  }
}

}  // namespace
