// Tiles drawn by the room: 20,000 tiles (16 x 16 parts of one 32 x 32 background) on 100 depths and 2,000
// instances moving and bouncing among them on depths between, drawn merged by depth, while a script reads
// every tile's x by its id each step; 300 frames with no frame-rate limit. The figure is frames per second
// of the whole run (start-up included). Runs the Release runner on SDL's offscreen driver unless another is
// chosen.
//
// The same run beside LÖVE 11 (bench/love/tiles/main.lua): the first run writes the image and the game into
// bench/tiles/ of the build folder; time
//   runner -game bench/tiles/tiles.win -noerrors
// against
//   love .../bench/love/tiles bench/tiles/tiles.png 20000 2000
// (both with SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kFrames = bench::Sized(300, 3), kTiles = bench::Sized(20000, 200), kBalls = bench::Sized(2000, 20);

// Four 16 x 16 quarters of their own colours; the last is the ball.
std::vector<uint32_t> Image() {
  const uint32_t colours[4] = {0xFF3C8C3C, 0xFF8C6E3C, 0xFF505A64, 0xFFE6C828};
  std::vector<uint32_t> pixels(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      pixels[static_cast<size_t>(y * 32 + x)] = colours[(y / 16) * 2 + x / 16] ^ static_cast<uint32_t>((x ^ y) & 7);
  return pixels;
}

std::string Game() {
  std::vector<uint8_t> png = gamebuilder::EncodePng(32, 32, Image());
  Bench_WriteFile("bench/tiles/tiles.png", png);
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Tiles";
  game.header.flags = 0x20;  // no vertical sync
  game.AddTexture(png);
  int32_t background = game.AddBackground(
      {"bg_tiles", false, false, true, game.AddTexturePageEntry({0, 0, 32, 32, 0, 0, 32, 32, 32, 32, 0})});
  gamebuilder::Sprite sprite;
  sprite.name = "spr_ball";
  sprite.width = sprite.height = 16;
  sprite.right = sprite.bottom = 15;
  sprite.frames = {game.AddTexturePageEntry({16, 16, 16, 16, 0, 0, 16, 16, 16, 16, 0})};
  gamebuilder::Object ball;
  ball.name = "obj_ball";
  ball.sprite = game.AddSprite(sprite);
  ball.events = {
      {gamebuilder::kEventStep, 0, "if (x < 0 || x > 624) hspeed = -hspeed; if (y < 0 || y > 464) vspeed = -vspeed;"}};
  game.AddObject(ball);
  gamebuilder::Object reader;
  reader.name = "obj_reader";
  reader.events = {{gamebuilder::kEventCreate, 0, "frames = 0;"},
                   {gamebuilder::kEventStep, 1,
                    "var s, i; s = 0; for (i = 0; i < " + std::to_string(kTiles) +
                        "; i += 1) s += tile_get_x(10000001 + i);" + Bench_EndAtFrame(kFrames)}};
  gamebuilder::Room room = Bench_UnlimitedRoom("rm_tiles", game.AddObject(reader));
  room.creationCode = "var i, b; for (i = 0; i < " + std::to_string(kBalls) +
                      "; i += 1) { b = instance_create((i * 41) mod 624, (i * 29) mod 464, obj_ball);"
                      "b.hspeed = i mod 7 - 3 + 0.5; b.vspeed = i mod 5 - 2 + 0.5; b.depth = i mod 100 - 50 + 0.5; }";
  for (int i = 0; i < kTiles; ++i) {
    gamebuilder::RoomTile tile;
    tile.x = (i * 37) % 624;
    tile.y = (i * 53) % 464;
    tile.background = background;
    tile.left = (i % 3) % 2 * 16;
    tile.top = (i % 3) / 2 * 16;
    tile.width = tile.height = 16;
    tile.depth = i % 100 - 50;
    room.tiles.push_back(tile);
  }
  game.AddRoom(room);
  std::string path = "bench/tiles/tiles.win";
  game.WriteFile(path);
  return path;
}

void BM_RoomDrawsTilesAndInstancesByDepth(benchmark::State& state) {
  Bench_PlayGame(state, Game(), kFrames);
}
BENCHMARK(BM_RoomDrawsTilesAndInstancesByDepth)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(bench::Runs(3));

}  // namespace

BENCHMARK_MAIN();
