// Built games with skeletal sprites, played by the runner on the offscreen display: the skeleton's region
// drawn where its pose puts it (and mirrored by a flip), the animation-update event of each draw, the
// skeleton built-ins' listings and warnings, skeletons added from files at run time, and a screenshot of
// skeletons posed by IK, by bones that keep their own turn, by a flip timeline and by mesh deforms.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <utility>
#include <vector>

#include "support/ImageFiles.h"
#include "support/SkeletonFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;
constexpr int32_t kDrawGui = 64;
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

// A skeletal sprite over the posing page: four 4 x 4 regions in a row, red, green, blue and white.
Sprite PosingSprite(const std::string& name, const std::string& json) {
  const uint32_t colours[4] = {test::kSkeletonRed, test::kSkeletonGreen, test::kSkeletonBlue, 0xFFFFFFFF};
  std::vector<uint32_t> pixels(16 * 16, 0);
  for (size_t y = 0; y < 4; ++y)
    for (size_t x = 0; x < 16; ++x) pixels[y * 16 + x] = colours[x / 4];
  SkeletonBlock block;
  block.skeleton = json;
  block.atlas =
      "\nposing.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
      "red\n  xy: 0, 0\n  size: 4, 4\ngreen\n  xy: 4, 0\n  size: 4, 4\n"
      "blue\n  xy: 8, 0\n  size: 4, 4\nwhite\n  xy: 12, 0\n  size: 4, 4\n";
  block.pageImage = EncodePng(16, 16, pixels);
  block.pageWidth = block.pageHeight = 16;
  Sprite sprite;
  sprite.name = name;
  sprite.precise = true;
  sprite.skeleton = block;
  return sprite;
}

// A two-bone arm (40 and 40 long: red, then green, each a bar 4 thick) reaching for a target that "move"
// carries from the arm's straight end (80, 0) to (40, 40), where the arm bends at a right angle; "down"
// bends it the other way and "loose" mixes the IK out. "move" also fires an event half way.
const char kIkSkeleton[] = R"({
  "bones": [ { "name": "root" }, { "name": "upper", "parent": "root", "length": 40 },
             { "name": "lower", "parent": "upper", "x": 40, "length": 40 }, { "name": "target", "parent": "root", "x": 80 } ],
  "ik": [ { "name": "reach", "bones": [ "upper", "lower" ], "target": "target" } ],
  "slots": [ { "name": "u", "bone": "upper", "attachment": "red" }, { "name": "l", "bone": "lower", "attachment": "green" } ],
  "skins": { "default": { "u": { "red": { "x": 20, "width": 40, "height": 4 } },
                          "l": { "green": { "x": 20, "width": 40, "height": 4 } } } },
  "events": { "tick": {} },
  "animations": {
    "move": { "bones": { "target": { "translate": [ { "time": 0 }, { "time": 1, "x": -40, "y": 40 }, { "time": 2, "x": -40, "y": 40 } ] } },
              "events": [ { "time": 0.5, "name": "tick" } ] },
    "down": { "bones": { "target": { "translate": [ { "time": 0 }, { "time": 1, "x": -40, "y": 40 }, { "time": 2, "x": -40, "y": 40 } ] } },
              "ik": { "reach": [ { "time": 0, "bendPositive": false } ] } },
    "loose": { "bones": { "target": { "translate": [ { "time": 0 }, { "time": 1, "x": -40, "y": 40 }, { "time": 2, "x": -40, "y": 40 } ] } },
               "ik": { "reach": [ { "time": 0, "mix": 0 } ] } }
  }
})";

// A white arm 40 long that "turn" turns up, with two red and green bars 20 long at its end: the red one on
// a bone that keeps its own turn, the green one on a bone that turns with the arm.
const char kInheritSkeleton[] = R"({
  "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 40 },
             { "name": "free", "parent": "arm", "x": 40, "inheritRotation": false }, { "name": "follow", "parent": "arm", "x": 40 } ],
  "slots": [ { "name": "a", "bone": "arm", "attachment": "white" }, { "name": "f", "bone": "free", "attachment": "red" },
             { "name": "g", "bone": "follow", "attachment": "green" } ],
  "skins": { "default": { "a": { "white": { "x": 20, "width": 40, "height": 4 } },
                          "f": { "red": { "x": 10, "width": 20, "height": 4 } },
                          "g": { "green": { "x": 10, "width": 20, "height": 4 } } } },
  "animations": { "turn": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 }, { "time": 2, "angle": 90 } ] } } } }
})";

// A red arm 40 long with a green hand bar 20 long turned up at its end; "flip" flips the arm across from 1 s.
const char kFlipSkeleton[] = R"({
  "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 40 }, { "name": "hand", "parent": "arm", "x": 40, "rotation": 90 } ],
  "slots": [ { "name": "a", "bone": "arm", "attachment": "red" }, { "name": "h", "bone": "hand", "attachment": "green" } ],
  "skins": { "default": { "a": { "red": { "x": 20, "width": 40, "height": 4 } },
                          "h": { "green": { "x": 10, "width": 20, "height": 4 } } } },
  "animations": { "flip": { "bones": { "arm": { "flipX": [ { "time": 0, "x": false }, { "time": 1, "x": true }, { "time": 2, "x": true } ] } } } }
})";

// A blue 20-pixel square mesh, a white square weighted mesh 60 to its right and a bounding box over the
// blue square; "wobble" moves the right side of all three 20 further right at 1 s.
const char kDeformSkeleton[] = R"({
  "bones": [ { "name": "root" } ],
  "slots": [ { "name": "m", "bone": "root", "attachment": "square" }, { "name": "w", "bone": "root", "attachment": "weighted" },
             { "name": "hit", "bone": "root", "attachment": "hit" } ],
  "skins": { "default": {
    "m": { "square": { "type": "mesh", "path": "blue", "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ],
                       "vertices": [ 0, 0, 20, 0, 20, 20, 0, 20 ], "triangles": [ 0, 1, 2, 2, 3, 0 ] } },
    "w": { "weighted": { "type": "skinnedmesh", "path": "white", "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ],
                         "vertices": [ 1, 0, 60, 0, 1, 1, 0, 80, 0, 1, 1, 0, 80, 20, 1, 1, 0, 60, 20, 1 ],
                         "triangles": [ 0, 1, 2, 2, 3, 0 ] } },
    "hit": { "hit": { "type": "boundingbox", "vertices": [ 0, 0, 20, 0, 20, 20, 0, 20 ] } } } },
  "animations": { "wobble": { "ffd": { "default": {
    "m": { "square": [ { "time": 0 }, { "time": 1, "offset": 2, "vertices": [ 20, 0, 20, 0 ] },
                       { "time": 2, "offset": 2, "vertices": [ 20, 0, 20, 0 ] } ] },
    "w": { "weighted": [ { "time": 0 }, { "time": 1, "offset": 2, "vertices": [ 20, 0, 20, 0 ] },
                         { "time": 2, "offset": 2, "vertices": [ 20, 0, 20, 0 ] } ] },
    "hit": { "hit": [ { "time": 0 }, { "time": 1, "offset": 2, "vertices": [ 20, 0, 20, 0 ] },
                      { "time": 2, "offset": 2, "vertices": [ 20, 0, 20, 0 ] } ] } } } } }
})";

TEST(Skeleton, IkInheritanceFlipsAndDeformsAreDrawnAsPosed) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Posing";
  std::string ik = std::to_string(game.AddSprite(PosingSprite("spr_ik", kIkSkeleton)));
  std::string inherit = std::to_string(game.AddSprite(PosingSprite("spr_inherit", kInheritSkeleton)));
  std::string flip = std::to_string(game.AddSprite(PosingSprite("spr_flip", kFlipSkeleton)));
  int32_t deform = game.AddSprite(PosingSprite("spr_deform", kDeformSkeleton));
  auto drawAt = [](const std::string& sprite, const char* animation, const char* time, const char* x, const char* y) {
    return "draw_skeleton_time(" + sprite + ", \"" + animation + "\", \"\", " + time + ", " + x + ", " + y +
           ", 1, 1, 0, c_white, 1);";
  };
  // Each drawn at 1 s of its 2-second animation (frame 30 of 60), some also at 0 s; y grows downwards.
  Object painter;
  painter.name = "obj_painter";
  painter.depth = -100;
  painter.events.push_back({kEventDraw, 0,
                            drawAt(ik, "move", "1", "60", "100") + drawAt(ik, "move", "0", "60", "200") +
                                drawAt(ik, "down", "1", "200", "100") + drawAt(ik, "loose", "1", "320", "100") +
                                drawAt(inherit, "turn", "1", "60", "320") + drawAt(flip, "flip", "1", "300", "320") +
                                drawAt(flip, "flip", "0", "420", "220")});
  painter.events.push_back({kEventDraw, kDrawGui, "screen_save(\"shot.png\"); game_end();"});
  int32_t painterObject = game.AddObject(painter);
  // Two instances of the deformed mesh, drawn by the room at 1 s and at 0 s: the bounding box and the
  // collision polygon follow the deform.
  Object box = HeroObject(deform, "image_speed = 0; skeleton_animation_set(\"wobble\");");
  box.name = "obj_box";
  box.events.push_back({kEventDraw, kDrawEnd,
                        "show_debug_message(\"box \" + string(image_index) + \" \""
                        " + string(collision_point(x + 30, y - 10, id, true, false) == id) + \" \""
                        " + string(collision_point(x + 10, y - 10, id, true, false) == id) + \" \""
                        " + string(bbox_right - x));"});
  int32_t boxObject = game.AddObject(box);
  game.AddRoom(OneRoom({{460, 440, boxObject, 0, "image_index = 30;"},
                        {460, 360, boxObject, 0, "image_index = 0;"},
                        {0, 0, painterObject}}));

  test::TempDir dir;
  test::Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  // Each box once, in the room's drawing order.
  EXPECT_EQ(played.out.size(), std::string("box 30 1 1 40\nbox 0 0 1 20\n").size()) << played.out;
  EXPECT_NE(played.out.find("box 30 1 1 40\n"), std::string::npos) << played.out;
  EXPECT_NE(played.out.find("box 0 0 1 20\n"), std::string::npos) << played.out;
  int width = 0, height = 0;
  std::vector<uint32_t> shot;  // 0xAARRGGBB
  ASSERT_TRUE(test::ReadPngFile(dir / "data/Posing/shot.png", PNG_FORMAT_BGRA, &width, &height, &shot)) << played.debug;
  ASSERT_EQ(width, 640);
  const uint32_t black = 0xFF000000, white = 0xFFFFFFFF, red = test::kSkeletonRed, green = test::kSkeletonGreen,
                 blue = test::kSkeletonBlue;
  struct Point {
    const char* what;
    int x, y;
    uint32_t colour;
  };
  const Point points[] = {
      // The arm reaching (40, 40) from (60, 100): along, then up; nothing where the unbent arm would lie.
      {"IK: upper", 80, 100, red},
      {"IK: lower", 100, 80, green},
      {"IK: not straight", 120, 100, black},
      {"IK: not bent down", 60, 80, black},
      // At 0 s the target lies at the straight arm's end.
      {"IK at 0 s: upper", 80, 200, red},
      {"IK at 0 s: lower", 120, 200, green},
      {"IK at 0 s: not bent", 100, 180, black},
      // Bent the other way from (200, 100): up, then along.
      {"IK down: upper", 200, 80, red},
      {"IK down: lower", 220, 60, green},
      {"IK down: not along", 220, 100, black},
      // Mixed out: straight as animated, whatever the target.
      {"IK off: upper", 340, 100, red},
      {"IK off: lower", 380, 100, green},
      {"IK off: not bent", 360, 80, black},
      // The arm turned up from (60, 320): the free bar stays level, the following one turns up with it.
      {"inherit: arm", 60, 300, white},
      {"inherit: free bar level", 70, 280, red},
      {"inherit: following bar up", 60, 270, green},
      {"inherit: nothing right of the arm", 80, 300, black},
      // Flipped across at (300, 320): the arm to the left, the hand still up; at 0 s to the right.
      {"flip: arm to the left", 280, 320, red},
      {"flip: hand up", 260, 310, green},
      {"flip: not right", 320, 320, black},
      {"flip: no hand right", 340, 310, black},
      {"unflipped: arm", 440, 220, red},
      {"unflipped: hand", 460, 210, green},
      {"unflipped: not left", 400, 220, black},
      // Deformed at (460, 440): both squares twice as wide; undeformed at (460, 360).
      {"deform: mesh", 490, 430, blue},
      {"deform: between", 510, 430, black},
      {"deform: weighted", 550, 430, white},
      {"deform: past", 570, 430, black},
      {"setup: mesh", 470, 350, blue},
      {"setup: mesh's end", 490, 350, black},
      {"setup: weighted", 530, 350, white},
      {"setup: weighted's end", 550, 350, black},
  };
  for (const Point& p : points)
    EXPECT_EQ(shot[static_cast<size_t>(p.y * width + p.x)], p.colour)
        << p.what << " at " << p.x << ", " << p.y << std::hex << " is " << shot[static_cast<size_t>(p.y * width + p.x)];
}

}  // namespace
