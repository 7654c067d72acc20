// Built games whose rooms show sprites and backgrounds, played by the runner on the offscreen display: the
// room's picture (layers, tiles and instances by depth, trimmed frames, sub-images, views following an
// instance) read back from the game's own draw end, and images made, changed and saved at run time.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "tools/gamebuilder/Playback.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kDrawEnd = 73;

using test::PrintPixels;

// The line PrintPixels makes the game print for pixels of these colours.
std::string Expected(const std::vector<uint32_t>& colours) {
  std::string text;
  for (uint32_t colour : colours) text += test::PixelText(colour) + " ";
  return text + "\n";
}

using test::Played;

// A black room of the default size holding one instance of the object at (0, 0).
Room OneInstanceRoom(const std::string& name, int32_t object) {
  Room room;
  room.name = name;
  room.colour = 0;
  room.instances = {{0, 0, object}};
  return room;
}

Object Shows(const std::string& name, int32_t sprite, int32_t depth = 0) {
  Object object;
  object.name = name;
  object.sprite = sprite;
  object.depth = depth;
  object.events.push_back({kEventCreate, 0, "image_speed = 0;"});
  return object;
}

uint32_t SourcePixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 60 + 10) << 16 | static_cast<uint32_t>(y * 60 + 10) << 8 |
         static_cast<uint32_t>((x + y * 4) * 15);
}

// One 64 x 16 page holding every image of the scene.
struct ScenePage {
  static constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00C000, kYellow = 0xFFFFFF00, kMagenta = 0xFFFF00FF;
  static constexpr uint32_t kFrames[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(64 * 16, 0);
  void Fill(int left, int top, int width, int height, uint32_t colour) {
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) pixels[static_cast<size_t>(y * 64 + x)] = colour;
  }
  ScenePage() {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) pixels[static_cast<size_t>(y * 64 + x)] = SourcePixel(x, y);
    Fill(8, 0, 4, 4, kRed);
    for (int f = 0; f < 4; ++f) Fill(16 + f * 4, 0, 4, 4, kFrames[f]);
    Fill(32, 0, 16, 16, kGreen);
    Fill(48, 0, 4, 4, kYellow);
    Fill(52, 0, 4, 4, kMagenta);
  }
};

TEST(Sprites, TheRoomDrawsLayersTilesAndInstancesByDepthWithTrimmedFramesAndSubImages) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Scene";
  ScenePage page;
  game.AddTexture(EncodePng(64, 16, page.pixels));
  int32_t sourceEntry = game.AddTexturePageEntry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0});
  // 4 x 4 of an 8 x 4 frame, placed 4 pixels in: the left half is trimmed away.
  int32_t trimmedEntry = game.AddTexturePageEntry({8, 0, 4, 4, 4, 0, 4, 4, 8, 4, 0});
  std::vector<int32_t> frameEntries;
  for (int16_t f = 0; f < 4; ++f)
    frameEntries.push_back(game.AddTexturePageEntry({static_cast<int16_t>(16 + f * 4), 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}));
  int32_t greenEntry = game.AddTexturePageEntry({32, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0});
  int32_t yellowEntry = game.AddTexturePageEntry({48, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0});
  int32_t magentaEntry = game.AddTexturePageEntry({52, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0});

  Sprite source;
  source.name = "spr_source";
  source.width = source.height = 4;
  source.right = source.bottom = 3;
  source.frames = {sourceEntry};
  Sprite trimmed = source;
  trimmed.name = "spr_trimmed";
  trimmed.width = 8;
  trimmed.right = 7;
  trimmed.frames = {trimmedEntry};
  Sprite frames = source;
  frames.name = "spr_frames";
  frames.frames = frameEntries;
  int32_t sourceSprite = game.AddSprite(source);
  int32_t trimmedSprite = game.AddSprite(trimmed);
  int32_t framesSprite = game.AddSprite(frames);
  int32_t green = game.AddBackground({"bg_green", false, false, true, greenEntry});
  int32_t yellow = game.AddBackground({"bg_yellow", false, false, true, yellowEntry});
  int32_t magenta = game.AddBackground({"bg_magenta", false, false, true, magentaEntry});

  int32_t sourceObject = game.AddObject(Shows("obj_source", sourceSprite));
  int32_t trimmedObject = game.AddObject(Shows("obj_trimmed", trimmedSprite));
  int32_t framesObject = game.AddObject(Shows("obj_frames", framesSprite));
  Object reader;
  reader.name = "obj_reader";
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) points.emplace_back(10 + x, 10 + y);
  for (auto point : std::vector<std::pair<int, int>>{{43, 10},
                                                     {44, 10},
                                                     {47, 13},
                                                     {48, 10},
                                                     {47, 20},
                                                     {48, 20},
                                                     {55, 23},
                                                     {56, 20},
                                                     {61, 11},
                                                     {71, 11},
                                                     {81, 11},
                                                     {101, 11},
                                                     {301, 301},
                                                     {200, 200}})
    points.push_back(point);
  reader.events.push_back({kEventDraw, kDrawEnd, PrintPixels(points) + "game_end();"});
  int32_t readerObject = game.AddObject(reader);

  Room room;
  room.name = "rm_scene";
  room.colour = 0;
  RoomBackground layer;
  layer.visible = true;
  layer.index = green;
  RoomBackground front;
  front.visible = true;
  front.foreground = true;
  front.index = magenta;
  front.x = front.y = 300;
  front.htiled = front.vtiled = false;
  room.backgrounds = {layer, front};
  room.instances = {{10, 10, sourceObject},
                    {40, 10, trimmedObject},
                    {40, 20, trimmedObject, 0, "image_xscale = 2;"},
                    {60, 10, framesObject, 0, "image_index = -1;"},
                    {70, 10, framesObject, 0, "image_index = 5;"},
                    {80, 10, framesObject, 0, "image_index = 2.9;"},
                    // Under the tile of equal depth: the tile is drawn over it.
                    {100, 10, framesObject},
                    // Under the foreground layer.
                    {300, 300, sourceObject},
                    {0, 0, readerObject}};
  RoomTile tile;
  tile.x = 100;
  tile.y = 10;
  tile.background = yellow;
  tile.width = tile.height = 4;
  tile.depth = 0;
  room.tiles = {tile};
  game.AddRoom(room);

  test::TempDir dir;
  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.run.exitCode, 0) << played.run.err;
  std::vector<uint32_t> expected;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) expected.push_back(SourcePixel(x, y));
  const uint32_t* f = ScenePage::kFrames;
  for (uint32_t colour : {// the trimmed frame 4 pixels right of its instance, 8 at xscale 2
                          ScenePage::kGreen, ScenePage::kRed, ScenePage::kRed, ScenePage::kGreen, ScenePage::kGreen,
                          ScenePage::kRed, ScenePage::kRed, ScenePage::kGreen,
                          // sub-images -1, 5 and 2.9 of four frames
                          f[3], f[1], f[2],
                          // tile over instance, foreground over instance, the tiled layer elsewhere
                          ScenePage::kYellow, ScenePage::kMagenta, ScenePage::kGreen})
    expected.push_back(colour);
  EXPECT_EQ(played.out, Expected(expected)) << played.debug;
}

// A stretched layer covers the room: its background is scaled by the room's size over its own.
TEST(Sprites, AStretchedLayerCoversTheRoom) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Stretched";
  ScenePage page;
  game.AddTexture(EncodePng(64, 16, page.pixels));
  int32_t green = game.AddBackground(
      {"bg_green", false, false, true, game.AddTexturePageEntry({32, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0})});
  Object reader;
  reader.name = "obj_reader";
  reader.events.push_back(
      {kEventDraw, kDrawEnd,
       "show_debug_message(\"scale \" + string(background_xscale[0]) + \" \" + string(background_yscale[0]));" +
           PrintPixels({{1, 1}, {639, 479}}) + "game_end();"});
  Room room = OneInstanceRoom("rm_stretched", game.AddObject(reader));
  room.width = 640;
  room.height = 480;
  RoomBackground layer;
  layer.visible = true;
  layer.index = green;
  layer.htiled = layer.vtiled = false;
  layer.stretch = true;
  room.backgrounds = {layer};
  game.AddRoom(room);

  test::TempDir dir;
  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, "scale 40 30\n" + Expected({ScenePage::kGreen, ScenePage::kGreen})) << played.debug;
}

// A sprite of one red 4 x 4 frame on a page of its own, its origin at its centre.
int32_t AddRedSprite(GameBuilder& game, const std::string& name) {
  int32_t texture = game.AddTexture(EncodePng(4, 4, std::vector<uint32_t>(16, ScenePage::kRed)));
  int32_t entry = game.AddTexturePageEntry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)});
  Sprite sprite;
  sprite.name = name;
  sprite.width = sprite.height = 4;
  sprite.right = sprite.bottom = 3;
  sprite.xOrigin = sprite.yOrigin = 2;
  sprite.frames = {entry};
  return game.AddSprite(sprite);
}

TEST(Sprites, AViewWithWideBordersCentresTheInstanceItFollows) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Views";
  int32_t hero = game.AddObject(Shows("obj_hero", AddRedSprite(game, "spr_hero")));
  Object reader;
  reader.name = "obj_reader";
  reader.depth = 100;
  reader.events.push_back({kEventDraw, kDrawEnd,
                           "show_debug_message(string(view_xview[0]) + \" \" + string(view_yview[0]));" +
                               PrintPixels({{999, 239}, {1000, 240}, {1004, 240}}) + "game_end();"});
  int32_t readerObject = game.AddObject(reader);
  Room room;
  room.name = "rm_wide";
  room.width = 8000;
  room.colour = 0;
  room.viewsEnabled = true;
  RoomView view;
  view.visible = true;
  // Borders of half the view or more: the view is centred on the instance. The pixels are read through the
  // view's port: room (1000, 240) lies under the port's centre.
  view.hborder = 320;
  view.vborder = 240;
  view.follow = hero;
  room.views = {view};
  room.instances = {{1000, 240, hero}, {0, 0, readerObject}};
  game.AddRoom(room);

  test::TempDir dir;
  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, "680 0\n" + Expected({ScenePage::kRed, ScenePage::kRed, 0xFF000000})) << played.debug;
}

// A path as horizontal rows joined at alternate ends: rows of 620 pixels, the last ending at (10, y).
Path Zigzag(int rows, int top) {
  Path path;
  path.name = "pth_zigzag";
  for (int row = 0; row < rows; ++row) {
    float y = static_cast<float>(top + row * 10);
    bool rightward = row % 2 == 0;
    path.points.push_back({rightward ? 10.0f : 630.0f, y});
    path.points.push_back({rightward ? 630.0f : 10.0f, y});
  }
  return path;
}

TEST(Sprites, DrawPathDrawsClosedPathsAndLongPathsToTheirEndAndNamesAMissingPath) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Paths";
  Path square;
  square.name = "pth_square";
  square.closed = true;
  square.points = {{100, 20}, {140, 20}, {140, 60}, {100, 60}};
  game.AddPath(square);
  // Ten rows: 6290 pixels, more vertices than one primitive holds.
  game.AddPath(Zigzag(10, 200));
  Object painter;
  painter.name = "obj_painter";
  // A line on a pixel boundary may light the row (or column) on either side.
  auto either = [](int x1, int y1, int x2, int y2) {
    return "string(draw_getpixel(" + std::to_string(x1) + ", " + std::to_string(y1) + ") | draw_getpixel(" +
           std::to_string(x2) + ", " + std::to_string(y2) + ")) + \" \" + ";
  };
  painter.events.push_back(
      {kEventDraw, 0,
       "draw_set_colour(c_white); draw_path(pth_square, 0, 0, true); draw_path(pth_zigzag, 0, 0, true);"
       "draw_path(99, 0, 0, true);"});
  painter.events.push_back({kEventDraw, kDrawEnd,
                            "show_debug_message(" + either(99, 40, 100, 40) + either(120, 100, 120, 101) +
                                either(12, 289, 12, 290) + either(600, 299, 600, 300) + "\"\"); game_end();"});
  int32_t painterObject = game.AddObject(painter);
  game.AddRoom(OneInstanceRoom("rm_paths", painterObject));

  test::TempDir dir;
  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  // The closing edge of the square, nothing below it; the end of the last row, nothing past the path.
  EXPECT_NE(played.out.find("Trying to drawn non-existing path."), std::string::npos) << played.out;
  EXPECT_TRUE(played.out.ends_with(Expected({0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}))) << played.out;
}

// A saved PNG as 0xAARRGGBB pixels, with its size; empty when it does not decode.
std::vector<uint32_t> ReadSavedPng(const std::string& path, int32_t* width, int32_t* height) {
  std::string bytes = test::FileExists(path) ? test::ReadFile(path) : std::string();
  uint8_t* bgra = PNG_DecodeToBlock(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                    width, height);
  std::vector<uint32_t> pixels;
  if (bgra == nullptr) return pixels;
  for (int32_t i = 0; i < *width * *height; ++i) {
    const uint8_t* p = bgra + static_cast<size_t>(i) * 4;
    pixels.push_back(static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                     static_cast<uint32_t>(p[1]) << 8 | p[0]);
  }
  MemoryManager_Free(bgra);
  return pixels;
}

TEST(Sprites, ImagesAddedDuplicatedMadeAndSavedAtRunTime) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Images";
  ScenePage page;
  game.AddTexture(EncodePng(64, 16, page.pixels));
  Sprite trimmed;
  trimmed.name = "spr_trimmed";
  trimmed.width = 8;
  trimmed.height = 4;
  trimmed.right = 7;
  trimmed.bottom = 3;
  int32_t trimmedEntry = game.AddTexturePageEntry({8, 0, 4, 4, 4, 0, 4, 4, 8, 4, 0});
  trimmed.frames = {trimmedEntry};
  game.AddSprite(trimmed);
  game.AddBackground({"bg_trimmed", true, false, true, trimmedEntry});
  Object maker;
  maker.name = "obj_maker";
  maker.events.push_back(
      {kEventCreate, 0,
       "s = sprite_add(\"strip.png\", 3, false, false, 0, 0);"
       "show_debug_message(\"strip \" + string(sprite_get_width(s)) + \" \" + string(sprite_get_number(s)));"
       "m = sprite_add(\"missing.png\", 1, false, false, 0, 0);"
       "j = sprite_add(\"photo.jpg\", 1, false, false, 0, 0);"
       "g = sprite_add(\"picture.gif\", 1, false, false, 0, 0);"
       "show_debug_message(\"missing \" + string(m) + \" next \" + string(j - s) + \" jpeg \""
       " + string(sprite_get_width(j)) + \" gif \" + string(sprite_get_width(g)) + \"x\" + "
       "string(sprite_get_height(g)));"
       "show_debug_message(\"damaged \" + string(sprite_add(\"damaged.png\", 1, false, false, 0, 0))"
       // More frames than the strip has columns.
       " + \" narrow \" + string(sprite_add(\"strip.png\", 101, false, false, 0, 0)));"
       "background_save(background_create_colour(64, 32, 255), \"red.png\");"
       "w = background_add(\"wide.png\", false, false);"
       "show_debug_message(\"wide \" + string(background_get_width(w)));"
       "background_save(w, \"wide_saved.png\");"
       "sprite_save(sprite_duplicate(spr_trimmed), 0, \"copy.png\");"
       "background_save(background_duplicate(bg_trimmed), \"background_copy.png\");"
       "gone = sprite_add(\"strip.png\", 1, false, false, 0, 0);"});
  // A sprite deleted right after it is drawn still shows what was drawn with it.
  maker.events.push_back(
      {kEventDraw, 0, "draw_sprite(s, 1, 0, 0); draw_sprite(j, 0, 100, 0); draw_sprite(gone, 0, 200, 0);"
                      "sprite_delete(gone);"});
  maker.events.push_back(
      {kEventDraw, kDrawEnd, PrintPixels({{0, 0}, {32, 9}, {33, 0}, {101, 1}, {201, 1}}) + "game_end();"});
  int32_t makerObject = game.AddObject(maker);
  game.AddRoom(OneInstanceRoom("rm_images", makerObject));

  test::TempDir dir;
  // In the bundle: a 100 x 10 strip, red, green and blue thirds and one white column.
  std::vector<uint32_t> strip(1000);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x)
      strip[static_cast<size_t>(y * 100 + x)] = x < 33   ? 0xFFFF0000
                                                : x < 66 ? 0xFF00FF00
                                                : x < 99 ? 0xFF0000FF
                                                         : 0xFFFFFFFF;
  std::vector<uint8_t> png = EncodePng(100, 10, strip);
  test::WriteFile(dir / "strip.png", std::string(png.begin(), png.end()));
  png = EncodePng(5000, 2, std::vector<uint32_t>(10000, 0xFFFFFFFF));
  test::WriteFile(dir / "wide.png", std::string(png.begin(), png.end()));
  // In the save area: a grey JPEG, a GIF and a PNG whose data is damaged.
  std::filesystem::create_directories(dir / "data/Images");
  std::vector<uint8_t> jpeg = test::JpegFile(8, 8, 1, std::vector<uint8_t>(64, 128));
  test::WriteFile(dir / "data/Images/photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  test::GifImage gif;
  gif.screenWidth = gif.width = 6;
  gif.screenHeight = gif.height = 3;
  gif.globalMap = {{0, 0, 0}, {255, 255, 255}};
  gif.raster.assign(18, 1);
  std::vector<uint8_t> gifBytes = test::GifFile(gif);
  test::WriteFile(dir / "data/Images/picture.gif", std::string(gifBytes.begin(), gifBytes.end()));
  png = EncodePng(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
  png.resize(png.size() / 2);
  test::WriteFile(dir / "data/Images/damaged.png", std::string(png.begin(), png.end()));

  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  // 100 pixels in 3 frames: 33 each; the failed addition's index goes to the next one.
  EXPECT_NE(played.out.find("strip 33 3\nmissing -1 next 1 jpeg 8 gif 6x3\ndamaged -1 narrow -1\n"), std::string::npos)
      << played.out;
  EXPECT_NE(played.out.find("wide 4096\n"), std::string::npos) << played.out;
  EXPECT_NE(
      played.debug.find("Error creating background: image width or height exceeds maximum texture size of 4096\n"),
      std::string::npos);
  // Frame 1 is the green third; the grey JPEG as it was made; the deleted sprite's red third.
  EXPECT_TRUE(played.out.ends_with(Expected({0xFF00FF00, 0xFF00FF00, 0xFF000000, 0xFF808080, 0xFFFF0000})))
      << played.out;

  int32_t width = 0, height = 0;
  std::vector<uint32_t> red = ReadSavedPng(dir / "data/Images/red.png", &width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(red, std::vector<uint32_t>(64 * 32, 0xFFFF0000));
  std::vector<uint32_t> wide = ReadSavedPng(dir / "data/Images/wide_saved.png", &width, &height);
  EXPECT_EQ(width, 4096);
  EXPECT_EQ(wide, std::vector<uint32_t>(4096 * 2, 0xFF0000FF));
  // Copies of a trimmed sprite and background saved whole: the trimmed-away left half clear.
  std::vector<uint32_t> copy = ReadSavedPng(dir / "data/Images/copy.png", &width, &height);
  std::vector<uint32_t> untrimmed(32, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 8; ++x) untrimmed[static_cast<size_t>(y * 8 + x)] = ScenePage::kRed;
  EXPECT_EQ(width, 8);
  EXPECT_EQ(copy, untrimmed);
  std::vector<uint32_t> backgroundCopy = ReadSavedPng(dir / "data/Images/background_copy.png", &width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(backgroundCopy, untrimmed);
}

// Frames merged from a copy are drawn after the destination's own; a sprite of no frames has no images to
// merge into and is refused, and drawing it still draws nothing.
TEST(Sprites, MergedFramesDrawAfterTheDestinationsAndASpriteOfNoFramesIsRefused) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Merge";
  ScenePage page;
  game.AddTexture(EncodePng(64, 16, page.pixels));
  for (auto [name, x] : {std::pair{"spr_red", 8}, std::pair{"spr_yellow", 48}}) {
    Sprite sprite;
    sprite.name = name;
    sprite.width = sprite.height = 4;
    sprite.right = sprite.bottom = 3;
    sprite.frames = {game.AddTexturePageEntry({static_cast<int16_t>(x), 0, 4, 4, 0, 0, 4, 4, 4, 4, 0})};
    game.AddSprite(sprite);
  }
  Sprite empty;
  empty.name = "spr_empty";
  game.AddSprite(empty);
  Object merger;
  merger.name = "obj_merger";
  merger.events.push_back({kEventCreate, 0,
                           "d = sprite_duplicate(spr_red); sprite_merge(spr_empty, d);"
                           "sprite_merge(d, sprite_duplicate(spr_yellow));"
                           "show_debug_message(\"frames \" + string(sprite_get_number(spr_empty)) + \" \" + "
                           "string(sprite_get_number(d)));"});
  merger.events.push_back(
      {kEventDraw, 0, "draw_sprite(spr_empty, 0, 0, 0); draw_sprite(d, 0, 10, 0); draw_sprite(d, 1, 20, 0);"});
  merger.events.push_back({kEventDraw, kDrawEnd, PrintPixels({{1, 1}, {11, 1}, {21, 1}}) + "game_end();"});
  game.AddRoom(OneInstanceRoom("rm_merge", game.AddObject(merger)));

  test::TempDir dir;
  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_NE(played.out.find("sprite_merge() requires the destination sprite to have been duplicated"),
            std::string::npos)
      << played.out;
  EXPECT_NE(played.out.find("frames 0 2\n"), std::string::npos) << played.out;
  EXPECT_TRUE(played.out.ends_with(Expected({0xFF000000, ScenePage::kRed, ScenePage::kYellow}))) << played.out;
}

// A precise 4 x 4 ring: solid edge pixels around a clear 2 x 2 hole, on a page of its own.
int32_t AddRingSprite(GameBuilder& game) {
  std::vector<uint32_t> pixels(16, ScenePage::kRed);
  for (int i : {5, 6, 9, 10}) pixels[static_cast<size_t>(i)] = 0;
  int32_t texture = game.AddTexture(EncodePng(4, 4, pixels));
  Sprite ring;
  ring.name = "spr_ring";
  ring.width = ring.height = 4;
  ring.right = ring.bottom = 3;
  ring.precise = true;
  ring.frames = {game.AddTexturePageEntry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)})};
  ring.masks = {{"####", "#..#", "#..#", "####"}};
  return game.AddSprite(ring);
}

TEST(Sprites, APreciseSpriteTakesMousePressesOverItsSolidPixelsOnlyAndItsCopyCollidesByThem) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Ring";
  int32_t ring = AddRingSprite(game);
  auto report = [](const std::string& what) { return "show_debug_message(\"" + what + " \" + string(global.frame));"; };
  Object solid = Shows("obj_solid", ring);
  solid.events.push_back({kEventMouse, 4, report("solid pressed")});
  Object hole = Shows("obj_hole", ring);
  hole.events.push_back({kEventMouse, 4, report("hole pressed")});
  hole.events.push_back({kEventMouse, 53, report("global pressed")});
  Object counter;
  counter.name = "obj_counter";
  counter.events.push_back(
      {kEventCreate, 0,
       "global.frame = 0; show_debug_message(\"mouse \" + string(mouse_x) + \" \" + string(mouse_y));"
       // A copy of the precise sprite collides by its pixels, not by its box.
       "copy = sprite_duplicate(spr_ring);"
       "probe = instance_create(200, 200, obj_solid); probe.sprite_index = copy;"
       "show_debug_message(\"copy \" + string(collision_point(201, 201, obj_solid, true, false) == probe)"
       " + \" \" + string(collision_point(200, 201, obj_solid, true, false) == probe));"});
  counter.events.push_back({kEventStep, 1, "global.frame += 1; if (global.frame == 4) game_end();"});
  int32_t counterObject = game.AddObject(counter);
  int32_t solidObject = game.AddObject(solid);
  int32_t holeObject = game.AddObject(hole);
  Room room;
  room.name = "rm_ring";
  room.instances = {{0, 0, counterObject}, {0, 0, solidObject}, {-1, -1, holeObject}};
  game.AddRoom(room);

  test::TempDir dir;
  std::vector<InputFrame> frames(5);
  frames[1].buttonsPressed = frames[1].buttonsHeld = {1};
  frames[1].mouseButton = frames[1].lastMouseButton = 1;
  test::WriteFile(dir / "mouse.rec", PlaybackFile(frames));
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));
  test::ProcessResult run =
      test::RunRunner({"-game", dir / "game.win", "-noerrors", "-playback", dir / "mouse.rec"}, dir.path());
  ASSERT_TRUE(test::CleanEnd(run)) << run.err;
  std::string lines;
  for (const char* word : {"mouse ", "copy ", "solid pressed", "hole pressed", "global pressed"}) {
    for (size_t at = run.out.find(word); at != std::string::npos; at = run.out.find(word, at + 1))
      if (at == 0 || run.out[at - 1] == '\n') lines += run.out.substr(at, run.out.find('\n', at) - at + 1);
  }
  EXPECT_EQ(lines, "mouse 0 0\ncopy 0 1\nsolid pressed 2\nglobal pressed 2\n") << run.out;
}

// The source sprite (4 x 4 distinct colours) drawn by the sprite drawing forms at 1:1 texel size; each probe
// names the pixel and the source texel that must show there.
TEST(Sprites, TheDrawingFormsMirrorRotateStretchAndCutTheFrame) {
  struct Case {
    std::string call;
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> probes;  // pixel, source texel
  };
  const std::vector<Case> cases = {
      {"draw_sprite(spr_source, 0, 10, 100);", {{{10, 100}, {0, 0}}, {{13, 103}, {3, 3}}}},
      // Mirrored: the frame lies left of x.
      {"draw_sprite_ext(spr_source, 0, 40, 100, -1, 1, 0, c_white, 1);", {{{39, 100}, {0, 0}}, {{36, 101}, {3, 1}}}},
      // A quarter turn anticlockwise: the frame's top row runs up from y.
      {"draw_sprite_ext(spr_source, 0, 60, 110, 1, 1, 90, c_white, 1);", {{{60, 109}, {0, 0}}, {{63, 106}, {3, 3}}}},
      {"draw_sprite_stretched(spr_source, 0, 80, 100, 8, 8);", {{{81, 101}, {0, 0}}, {{86, 103}, {3, 1}}}},
      {"draw_sprite_part(spr_source, 0, 2, 1, 2, 2, 100, 100);", {{{100, 100}, {2, 1}}, {{101, 101}, {3, 2}}}},
  };
  GameBuilder game(CodeMode::Text);
  game.header.name = "Forms";
  ScenePage page;
  game.AddTexture(EncodePng(64, 16, page.pixels));
  Sprite source;
  source.name = "spr_source";
  source.width = source.height = 4;
  source.right = source.bottom = 3;
  source.frames = {game.AddTexturePageEntry({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0})};
  game.AddSprite(source);
  Object painter;
  painter.name = "obj_painter";
  std::string draws;
  std::vector<std::pair<int, int>> points;
  std::vector<uint32_t> expected;
  for (const Case& c : cases) {
    draws += c.call;
    for (const auto& [pixel, texel] : c.probes) {
      points.push_back(pixel);
      expected.push_back(SourcePixel(texel.first, texel.second));
    }
  }
  painter.events.push_back({kEventDraw, 0, draws});
  painter.events.push_back({kEventDraw, kDrawEnd, PrintPixels(points) + "game_end();"});
  game.AddRoom(OneInstanceRoom("rm_forms", game.AddObject(painter)));

  test::TempDir dir;
  Played played = test::PlayGame(game, dir, true);
  ASSERT_TRUE(test::CleanEnd(played.run)) << played.run.err;
  EXPECT_EQ(played.out, Expected(expected)) << played.debug;
}

}  // namespace
