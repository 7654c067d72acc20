// What the speed-ups keep between frames must follow the game through the events that replace or reorder
// its instances and variables: a save and a load, game_restart, a room change carrying persistent
// instances, deactivation and activation, destruction, a depth that is not a number, and a variable list
// that grows. Each game prints the room's instances in list order (depth order: what is drawn last comes
// last) with their variables, before and after the event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_SaveGame.h"
#include "RoomsFixture.h"
#include "support/TestSupport.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

class CachesTest : public test::RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    Run_ReplaceSaveDirectory(test::RealPath(m_dir.path()));
  }
  void TearDown() override {
    Run_ForgetQueuedLoad();
    RoomsTest::TearDown();
    Run_ForgetSaveDirectory();
  }

 private:
  test::TempDir m_dir;
};

// The controller runs one phase a frame; "show" prints every other instance of the room in list order as
// name:depth:hp, and the global count. obj_box instances are made by the phases;
// obj_keep is persistent; rm_a holds the controller, rm_b one box at depth 3 named "r".
TEST_F(CachesTest, OrderAndVariablesFollowTheGameThroughEveryEventThatReplacesThem) {
  const std::string show =
      "var s; s = \"\"; with (all) if (object_index != obj_ctl) s += name + \":\" + string(depth) + "
      "\":\" + string(hp) + \" \"; show_debug_message(s + \"n\" + string(global.n));";
  const std::string make =
      "global.n += 1; with (instance_create(0, 0, obj_box)) { name = \"a\"; depth = 5; hp = 1; }"
      "with (instance_create(0, 0, obj_box)) { name = \"b\"; depth = -5; hp = 2; }"
      "with (instance_create(0, 0, obj_box)) { name = \"c\"; depth = 0; hp = 3; }";
  const struct {
    const char* what;
    std::vector<std::string> phases;
    std::string expected;
    int32_t frames = 0;  // 0: one more than the phases
  } cases[] = {
      // A load brings back t as saved: the change is made once (after.sav marks it done) and the load
      // asked only while n is 7.
      {"a load brings back the saved order and variables",
       {make, show + "game_save(\"c.sav\");",
        "if (!file_exists(\"after.sav\")) { with (obj_box) if (name == \"a\") { depth = -10; hp = 9; } global.n = 7;"
        "with (instance_create(0, 0, obj_box)) { name = \"d\"; depth = 1; hp = 4; }"
        "with (obj_box) if (name == \"c\") instance_destroy(); game_save(\"after.sav\"); }",
        show + "if (global.n == 7) game_load(\"c.sav\");",
        "with (instance_create(0, 0, obj_box)) { name = \"e\"; depth = 0; hp = 5; }", show},
       "a:5:1 c:0:3 b:-5:2 n1\n"
       "d:1:4 b:-5:2 a:-10:9 n7\n"
       "a:5:1 c:0:3 b:-5:2 n1\n"
       "a:5:1 e:0:5 c:0:3 b:-5:2 n1\n",
       8},
      {"game_restart starts the first room afresh: the made instances and the globals are gone, and the game "
       "played again orders its new instances as the first time",
       {show + make, "with (obj_box) if (name == \"b\") depth = 9;", show + "game_restart();"},
       "n0\n"
       "b:9:2 a:5:1 c:0:3 n1\n"
       "n0\n"
       "b:9:2 a:5:1 c:0:3 n1\n",
       6},
      {"a room change carries persistent instances into the new room's depth order",
       {"with (instance_create(0, 0, obj_keep)) { name = \"k\"; depth = 4; hp = 6; }"
        "with (instance_create(0, 0, obj_keep)) { name = \"m\"; depth = -4; hp = 7; }",
        show + "room_goto(rm_b);", show,
        "with (obj_keep) if (name == \"m\") depth = 3; with (instance_create(0, 0, obj_box)) { name = \"z\"; "
        "depth = 3; hp = 8; }",
        show + "room_goto(rm_a);", show},
       "k:4:6 m:-4:7 n0\n"
       "k:4:6 r:3:0 m:-4:7 n0\n"
       "k:4:6 z:3:8 m:3:7 r:3:0 n0\n"
       "k:4:6 m:3:7 n0\n"},
      {"deactivated instances come back in depth order; one made meanwhile keeps its place",
       {make, "instance_deactivate_object(obj_box);", show,
        "with (instance_create(0, 0, obj_box)) { name = \"d\"; depth = 0; hp = 4; }", "instance_activate_all();",
        show, "instance_deactivate_region(-1, -1, 2, 2, true, true); instance_activate_object(obj_box);", show},
       "n1\n"
       "a:5:1 c:0:3 d:0:4 b:-5:2 n1\n"
       "a:5:1 c:0:3 d:0:4 b:-5:2 n1\n"},
      {"destroying instances in the middle keeps the order of the rest and of later ones",
       {make, "with (obj_box) if (name != \"a\") instance_destroy();",
        "with (instance_create(0, 0, obj_box)) { name = \"d\"; depth = 5; hp = 4; }"
        "with (instance_create(0, 0, obj_box)) { name = \"e\"; depth = -1; hp = 5; }",
        show},
       "d:5:4 a:5:1 e:-1:5 n1\n"},
      {"a depth that is not a number, set and then cleared, leaves the list in order",
       {make, "with (obj_box) if (name == \"c\") depth = power(-1, 0.5);",
        "with (obj_box) if (name == \"c\") depth = 2;",
        "with (instance_create(0, 0, obj_box)) { name = \"d\"; depth = 1; hp = 4; }", show},
       "a:5:1 c:2:3 d:1:4 b:-5:2 n1\n"},
  };
  for (const auto& c : cases) {
    std::string step = "global.t += 1;";
    for (size_t i = 0; i < c.phases.size(); ++i)
      step += "if (global.t == " + std::to_string(i + 1) + ") { " + c.phases[i] + " }";
    int32_t ctl = Object("obj_ctl", {{kEventOther, 2, "global.t = 0; global.n = 0;"}, {kEventStep, 0, step}});
    Object("obj_box", {});
    Object("obj_keep", {}, true);
    gamebuilder::Room a;
    a.name = "rm_a";
    a.instances = {{.object = ctl}};
    Room(a);
    gamebuilder::Room b;
    b.name = "rm_b";
    b.instances = {{.object = ctl}};
    b.creationCode = "with (instance_create(0, 0, obj_box)) { name = \"r\"; depth = 3; hp = 0; }";
    Room(b);
    ASSERT_TRUE(Load()) << LoadError();
    Start();
    Frames(c.frames != 0 ? c.frames : static_cast<int32_t>(c.phases.size()) + 1);
    EXPECT_EQ(TakeOutput(), c.expected) << c.what;
    Renew();
  }
}

}  // namespace
