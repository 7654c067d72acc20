// Names of resources in code given as source text: every kind whose table loads from the game file
// resolves to the index in its own table, kinds tried in their fixed order, before the game's constants.
#include <gtest/gtest.h>

#include <optional>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "RoomsFixture.h"
#include "support/SpriteChunk.h"

namespace {

using namespace gamebuilder;

class AssetNamesTest : public test::RoomsTest {
 protected:
  std::optional<double> Resolve(const char* name) {
    ScriptValue value;
    ScriptValue_InitReal(&value, 0);
    if (!Code_Constant_ResolveName(name, &value)) return std::nullopt;
    std::optional<double> real;
    if (ScriptValue_Kind(&value) == kValueReal) real = value.real;
    ScriptValue_Free(&value);
    return real;
  }
};

TEST_F(AssetNamesTest, EveryKindResolvesToItsIndexInItsOwnTable) {
  test::SpriteChunk sprites;
  for (const char* name : {"spr_a", "spr_b", "shared"}) sprites.Add(game, test::TestSprite{.name = name});
  for (const char* name : {"pth_a", "pth_b"}) game.AddPath(Path{.name = name, .points = {{0, 0}, {10, 0}}});
  game.AddGap(GameBuilder::Kind::Timeline);
  for (const char* name : {"tl_a", "tl_b"}) game.AddTimeline(Timeline{.name = name});
  game.AddScript("scr_a", "return 1");
  game.AddScript("scr_b", "return 2");
  Object("obj_a", {});
  Object("obj_b", {});
  Object("spr_b", {});  // objects come first: this one takes the sprite's name
  game.AddRoom(gamebuilder::Room{.name = "rm_a"});
  game.AddRoom(gamebuilder::Room{.name = "shared"});  // rooms come last: the sprite keeps this name
  game.options.constants = {{"tl_b", "99"}, {"LIVES", "3"}};
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_TRUE(Code_Constant_Prepare());

  struct Case {
    const char* name;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"obj_a", 0},  {"obj_b", 1},                    // objects
      {"spr_a", 0},  {"spr_b", 2},    {"shared", 2},  // sprites, unless an object has the name
      {"pth_a", 0},  {"pth_b", 1},                    // paths
      {"tl_a", 1},   {"tl_b", 2},                     // time lines (after a gap), before a constant
      {"scr_a", 0},  {"scr_b", 1},                    // scripts
      {"rm_a", 0},                                    // rooms, unless a sprite has the name
      {"LIVES", 3},  {"c_red", 255},                  // names of no resource: the constants
      {"Spr_a", {}}, {"nothing", {}},                 // exact names only
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.name), c.value) << c.name;

  // Freed tables take their names with them.
  Room_FreeAll();
  Object_FreeAll();
  Sprite_Free();
  Path_FreeAll();
  TimeLine_FreeAll();
  Script_Quit();
  for (const char* name : {"obj_a", "spr_a", "pth_a", "tl_a", "scr_a", "rm_a"})
    EXPECT_EQ(Resolve(name), std::nullopt) << name;
}

}  // namespace
