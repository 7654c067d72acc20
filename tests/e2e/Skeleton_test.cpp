// Built games with skeletal sprites, played by the runner on the offscreen display: the skeleton's region
// drawn where its pose puts it (and mirrored by a flip), the animation-update event of each draw, the
// skeleton built-ins' listings and warnings, and skeletons added from files at run time.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/SkeletonFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;
constexpr int32_t kAnimationUpdate = 58;

using test::PixelText;
using test::PrintPixels;

Object HeroObject(int32_t sprite, const std::string& create = "image_speed = 0;") {
  Object object;
  object.name = "obj_hero";
  object.sprite = sprite;
  object.events.push_back({kEventCreate, 0, create});
  return object;
}

Room OneRoom(std::vector<RoomInstance> instances) {
  Room room;
  room.name = "rm_skeleton";
  room.colour = 0;
  room.instances = std::move(instances);
  return room;
}

TEST(Skeleton, TheRegionIsDrawnWhereThePosePutsItAndAFlipMirrorsIt) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Skeleton";
  int32_t sprite = game.AddSprite(test::SkeletonFixtureSprite("spr_hero"));
  int32_t hero = game.AddObject(HeroObject(sprite));
  Object reader;
  reader.name = "obj_reader";
  reader.depth = -100;
  // The body square's bottom-left corner is the skeleton's place: (100, 100) covers x 100..115 (red, then
  // green from 108) and y 84..99; mirrored at (300, 100) it covers 284..299, green first.
  reader.events.push_back({kEventDraw, kDrawEnd,
                           PrintPixels({{98, 92},
                                        {101, 92},
                                        {106, 92},
                                        {109, 92},
                                        {114, 92},
                                        {117, 92},
                                        {104, 82},
                                        {104, 86},
                                        {104, 98},
                                        {104, 101},
                                        {282, 92},
                                        {285, 92},
                                        {290, 92},
                                        {293, 92},
                                        {298, 92},
                                        {301, 92}}) +
                               "game_end();"});
  int32_t readerObject = game.AddObject(reader);
  game.AddRoom(OneRoom({{100, 100, hero}, {300, 100, hero, 0, "image_xscale = -1;"}, {0, 0, readerObject}}));

  test::TempDir dir;
  test::Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.run.exitCode, 0) << played.run.err;
  const uint32_t black = 0xFF000000, red = test::kSkeletonRed, green = test::kSkeletonGreen;
  std::string expected;
  for (uint32_t colour : {black, red, red, green, green, black, black, red, red, black,  // the skeleton at 100
                          black, green, green, red, red, black})                         // mirrored at 300
    expected += PixelText(colour) + " ";
  EXPECT_EQ(played.out, expected + "\n") << played.debug;
}

TEST(Skeleton, AnAttachmentMadeFromASpriteFrameShowsInItsSlot) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Attachments";
  int32_t skeletal = game.AddSprite(test::SkeletonFixtureSprite("spr_hero"));
  int32_t texture = game.AddTexture(EncodePng(16, 16, std::vector<uint32_t>(256, test::kSkeletonBlue)));
  int32_t entry = game.AddTexturePageEntry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(texture)});
  Sprite block;
  block.name = "spr_block";
  block.width = block.height = 16;
  block.right = block.bottom = 15;
  block.frames = {entry};
  int32_t blockSprite = game.AddSprite(block);
  Sprite empty;
  empty.name = "spr_empty";
  int32_t emptySprite = game.AddSprite(empty);
  Sprite gap = block;
  gap.name = "spr_gap";
  gap.frames = {entry, -1};  // frame 1 has no page entry
  int32_t gapSprite = game.AddSprite(gap);
  // Sprites and frames that cannot give an attachment, and frames that wrap onto a drawable one.
  struct Case {
    const char* name;
    int32_t sprite;
    int32_t frame;
    const char* refused;  // the sprite the error names, if any
    const char* shown;    // the body slot's attachment after setting it to the new name
  };
  const Case cases[] = {
      {"nothing", emptySprite, 0, "spr_empty", "body"}, {"missing", gapSprite, 1, "spr_gap", "body"},
      {"before", blockSprite, -1, nullptr, "body"},  // no frame before the first is passed on, and nothing said
      {"wrapped", blockSprite, 3, nullptr, "wrapped"},  {"gapwrap", gapSprite, 2, nullptr, "gapwrap"},
      {"made", blockSprite, 0, nullptr, "made"},
  };
  std::string create = "image_speed = 0;";
  std::string expected;
  for (const Case& c : cases) {
    create += "skeleton_attachment_create(\"" + std::string(c.name) + "\", " + std::to_string(c.sprite) + ", " +
              std::to_string(c.frame) + ", 8, 8, 1, 1, 0);";
    create += "skeleton_attachment_set(\"body\", \"" + std::string(c.name) + "\");";
    create += "show_debug_message(skeleton_attachment_get(\"body\", 0));";
    if (c.refused != nullptr)
      expected += "ERROR: Sprite '" + std::string(c.refused) + "' is not valid for use as an attachment\n";
    expected += std::string(c.shown) + "\n";
  }
  // The last one made is centred where the body region is, in its place: the body square turns blue.
  int32_t hero = game.AddObject(HeroObject(skeletal, create));
  Object reader;
  reader.name = "obj_reader";
  reader.depth = -100;
  reader.events.push_back({kEventDraw, kDrawEnd, PrintPixels({{104, 92}, {114, 86}}) + "game_end();"});
  int32_t readerObject = game.AddObject(reader);
  game.AddRoom(OneRoom({{100, 100, hero}, {0, 0, readerObject}}));

  test::TempDir dir;
  test::Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, expected + PixelText(test::kSkeletonBlue) + " " + PixelText(test::kSkeletonBlue) + " \n")
      << played.debug;
}

TEST(Skeleton, EachDrawRunsTheAnimationUpdateEventOnce) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Updates";
  int32_t sprite = game.AddSprite(test::SkeletonFixtureSprite("spr_hero"));
  Object object = HeroObject(sprite, "image_speed = 0; updates = 0;");
  object.events.push_back({kEventDraw, 0, "draw_self(); draw_self();"});
  object.events.push_back({kEventOther, kAnimationUpdate, "updates += 1;"});
  object.events.push_back({kEventDraw, kDrawEnd, "show_debug_message(string(updates)); game_end();"});
  int32_t hero = game.AddObject(object);
  game.AddRoom(OneRoom({{100, 100, hero}}));

  test::TempDir dir;
  test::Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, "2\n") << played.debug;
}

TEST(Skeleton, BuiltInsListAnimationsAndWarnOfUnknownOnes) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Listing";
  int32_t sprite = game.AddSprite(test::SkeletonFixtureSprite("spr_hero"));
  int32_t hero = game.AddObject(
      HeroObject(sprite,
                 "image_speed = 0;"
                 "var l; l = ds_list_create(); skeleton_animation_list(0, l);"
                 "show_debug_message(string(ds_list_size(l)) + \" \" + ds_list_find_value(l, 0) + \" \" + "
                 "ds_list_find_value(l, 3));"
                 "var k; k = ds_list_create(); skeleton_skin_list(0, k);"
                 "show_debug_message(ds_list_find_value(k, 1));"
                 "var m; m = ds_list_create(); skeleton_slot_data(0, m);"
                 "show_debug_message(ds_map_find_value(ds_list_find_value(m, 5), \"attachment\"));"
                 "show_debug_message(string(skeleton_animation_get_duration(\"walk\")) + \" \" + "
                 "string(skeleton_animation_get_duration(\"fly\")));"
                 "skeleton_skin_set(\"red\"); show_debug_message(skeleton_skin_get(0, 0));"
                 "game_end();"));
  game.AddRoom(OneRoom({{100, 100, hero}}));

  test::TempDir dir;
  test::Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, "4 walk empty\nred\n(none)\n1 0\nred\n") << played.debug;
  EXPECT_NE(played.debug.find("WARNING: Could not find animation \"fly\"\n"), std::string::npos) << played.debug;
}

TEST(Skeleton, SpritesAddedFromSkeletonFiles) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Files";
  int32_t reader =
      game.AddObject(HeroObject(-1,
                                "var s; s = sprite_add(\"hero.json\", 0, false, false, 0, 0);"
                                "var l; l = ds_list_create(); skeleton_animation_list(s, l);"
                                "show_debug_message(string(s >= 0) + \" \" + string(ds_list_size(l)));"
                                "show_debug_message(string(sprite_add(\"broken.json\", 0, false, false, 0, 0)));"
                                "show_debug_message(string(sprite_add(\"bare.json\", 0, false, false, 0, 0) >= 0));"
                                "game_end();"));
  game.AddRoom(OneRoom({{0, 0, reader}}));

  test::TempDir dir;
  test::WriteFile(dir / "hero.json", test::SkeletonFixtureJson());
  test::WriteFile(dir / "hero.atlas", test::SkeletonFixtureAtlas());
  std::vector<uint8_t> page = test::SkeletonFixturePage();
  test::WriteFile(dir / "hero.png", std::string(page.begin(), page.end()));
  test::WriteFile(dir / "broken.json", "{ \"bones\": [ ");
  test::WriteFile(dir / "broken.atlas", test::SkeletonFixtureAtlas());
  // A skeleton of one bone, no skin and an empty atlas: the lines of what it lacks are not printed.
  test::WriteFile(dir / "bare.json", "{ \"bones\": [ { \"name\": \"root\" } ] }");
  test::WriteFile(dir / "bare.atlas", "");
  test::Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, "1 4\n-1\n1\n") << played.debug;
  for (const char* line : {"First region name: body, x: 0, y: 0\n", "First page name: hero.png, size: 64, 32\n",
                           "Default skin name: default\n", "Error: Invalid skeleton JSON"})
    EXPECT_NE(played.debug.find(line), std::string::npos) << line << "\n" << played.debug;
  // hero and broken print the atlas lines, only hero the skin line; bare none.
  const std::pair<const char*, int> counts[] = {
      {"First region name", 2}, {"First page name", 2}, {"Default skin name", 1}};
  for (const auto& [start, count] : counts) {
    int found = 0;
    for (size_t at = played.debug.find(start); at != std::string::npos; at = played.debug.find(start, at + 1)) ++found;
    EXPECT_EQ(found, count) << start << "\n" << played.debug;
  }
}

}  // namespace
