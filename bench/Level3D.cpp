// A 3D level: a first-person camera at the middle of a 2,048 x 2,048 room turning 1.2 degrees a frame under
// a 60-degree perspective projection, depth test on, drawing a floor of 16 x 16 tiles, walls of 64 panels
// round the room and a grid of 300-odd blocks of varied heights, all with one 64 x 64 brick texture, by the
// 3D drawing built-ins (d3d_draw_floor, d3d_draw_wall, d3d_draw_block) in one instance's draw event, for 300
// frames with no frame-rate limit; the figure is frames per second of the whole run (start-up included).
// Runs the Release runner on SDL's offscreen driver unless another is chosen.
//
// The same run beside LÖVE 11 (bench/love/level3d/main.lua: the same triangles and texture coordinates in
// one static Mesh of a 3D vertex format, a vertex shader with the same camera and projection, drawn into a
// 640 x 480 Canvas with a depth buffer under setDepthMode("lequal", true) and put on the window): the first
// run writes the texture and the game into bench/level3d/ of the build folder; time
//   runner -game bench/level3d/level.win -noerrors
// against
//   love .../bench/love/level3d bench/level3d/bricks.png
// (both with SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kFrames = bench::Sized(300, 3);

// Bricks of 32 x 16 in rows offset by half a brick, 2-pixel grey mortar, each brick a shade of its own; the
// twin reads the same file.
std::vector<uint8_t> WriteBricks(const std::string& folder) {
  std::vector<uint32_t> pixels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      int row = y / 16, column = (x + (row % 2) * 16) / 32;
      bool mortar = y % 16 < 2 || (x + (row % 2) * 16) % 32 < 2;
      uint32_t shade = static_cast<uint32_t>((row * 5 + column * 3) % 4) * 12;
      pixels[static_cast<size_t>(y * 64 + x)] =
          mortar ? 0xFF909090 : 0xFF000000 | (0xA0 + shade) << 16 | (0x40 + shade) << 8 | (0x30 + shade);
    }
  std::vector<uint8_t> png = gamebuilder::EncodePng(64, 64, pixels);
  Bench_WriteFile(folder + "/bricks.png", png);
  return png;
}

// The level, in the order the twin builds its mesh: floor tiles row by row, the walls' panels side by side,
// then the blocks. A block stands on every cell of an 18 x 18 grid but the 4 x 4 round the camera.
const char* const kCreate = R"(
frames = 0;
d3d_start();
draw_set_colour(c_white);  // the texture as it is: the drawing colour starts black
texture = sprite_get_texture(@SPRITE@, 0);
blocks = 0;
var i, j;
for (i = 0; i < 18; i += 1)
  for (j = 0; j < 18; j += 1) {
    if (i >= 7 && i <= 10 && j >= 7 && j <= 10) continue;
    bx[blocks] = 80 + i * 112;
    by[blocks] = 80 + j * 112;
    bh[blocks] = 32 + ((i * 7 + j * 5) mod 4) * 32;
    blocks += 1;
  }
)";

const char* const kDraw = R"(
var a, i, j, t, bx0, by0;
a = degtorad(frames * 1.2);
d3d_set_projection_ext(1024, 1024, 48, 1024 + cos(a) * 100, 1024 - sin(a) * 100, 48, 0, 0, 1,
                       60, 640 / 480, 1, 4000);
for (i = 0; i < 16; i += 1)
  for (j = 0; j < 16; j += 1)
    d3d_draw_floor(i * 128, j * 128, 0, i * 128 + 128, j * 128 + 128, 0, texture, 1, 1);
for (i = 0; i < 16; i += 1) {
  t = i * 128;
  d3d_draw_wall(t, 0, 0, t + 128, 0, 128, texture, 1, 1);
  d3d_draw_wall(2048, t, 0, 2048, t + 128, 128, texture, 1, 1);
  d3d_draw_wall(t + 128, 2048, 0, t, 2048, 128, texture, 1, 1);
  d3d_draw_wall(0, t + 128, 0, 0, t, 128, texture, 1, 1);
}
for (i = 0; i < blocks; i += 1) {
  bx0 = bx[i];
  by0 = by[i];
  d3d_draw_block(bx0, by0, 0, bx0 + 48, by0 + 48, bh[i], texture, 1, 1);
}
)";

// The game; its path in the build folder.
std::string Game() {
  std::vector<uint8_t> png = WriteBricks("bench/level3d");
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Level3D";
  game.header.flags = 0x20;  // no vertical sync
  int32_t bricks = Bench_AddSprite(game, "spr_bricks", png, 64, 64);
  gamebuilder::Object level;
  level.name = "obj_level";
  level.events = {
      {gamebuilder::kEventCreate, 0, Bench_Fill(kCreate, "@SPRITE@", std::to_string(bricks))},
      {gamebuilder::kEventStep, 1, Bench_EndAtFrame(kFrames)},
      {gamebuilder::kEventDraw, 0, kDraw},
  };
  game.AddRoom(Bench_UnlimitedRoom("rm_level", game.AddObject(level)));
  std::string path = "bench/level3d/level.win";
  game.WriteFile(path);
  return path;
}

void BM_FirstPersonWalkThroughATexturedLevel(benchmark::State& state) { Bench_PlayGame(state, Game(), kFrames); }
BENCHMARK(BM_FirstPersonWalkThroughATexturedLevel)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(bench::Runs(3));

}  // namespace

BENCHMARK_MAIN();
