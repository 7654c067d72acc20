// Sprites drawn through a shader: 10,000 copies of one 16 x 16 sprite drawn each frame by one instance's
// draw event through a tint shader whose tint is set anew before every 100th, for 300 frames with no
// frame-rate limit; the figure is frames per second of the whole run (start-up included). Runs the Release
// runner on SDL's offscreen driver unless another is chosen.
//
// The same run beside LÖVE 11 (bench/love/shaders/main.lua, love.graphics.setShader and Shader:send): the
// first run writes the sprite's image and the game into bench/shaders/ of the build folder; time
//   runner -game bench/shaders/tinted.win -noerrors
// against
//   love .../bench/love/shaders bench/shaders/ball.png
// (both with SDL_VIDEODRIVER=offscreen). A second benchmark times the loading of a game of 100 shaders.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kFrames = bench::Sized(300, 3);
const int kSprites = bench::Sized(10000, 100);

const char* const kFragment = R"(
sampler2D vn_BaseTexture;
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(vn_BaseTexture, uv) * col * tint; }
)";

std::string Game() {
  std::vector<uint8_t> png = Bench_WriteBall("bench/shaders");
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Tinted";
  game.header.flags = 0x20;  // no vertical sync
  int32_t ball = Bench_AddSprite(game, "spr_ball", png, 16, 16);
  gamebuilder::Shader tint;
  tint.name = "sh_tint";
  tint.Pair(3, gamebuilder::kPassThroughVertexHLSL, kFragment);
  game.AddShader(tint);
  gamebuilder::Object painter;
  painter.name = "obj_painter";
  painter.events = {
      {gamebuilder::kEventCreate, 0, "frames = 0; tint = shader_get_uniform(0, \"tint\");"},
      {gamebuilder::kEventStep, 1, Bench_EndAtFrame(kFrames)},
      {gamebuilder::kEventDraw, 0,
       "var i, k; shader_set(0);"
       "for (i = 0; i < " + std::to_string(kSprites) + "; i += 1) {"
       "  if (i mod 100 == 0) {"
       "    k = (i div 100 + frames) mod 4;"
       "    shader_set_uniform_f(tint, 0.5 + 0.5 * (k == 0), 0.5 + 0.5 * (k == 1), 0.5 + 0.5 * (k == 2), 1);"
       "  }"
       "  draw_sprite(" + std::to_string(ball) + ", 0, (i * 37 + frames) mod 624, (i * 53) mod 464);"
       "}"
       "shader_reset();"},
  };
  game.AddRoom(Bench_UnlimitedRoom("rm_tinted", game.AddObject(painter)));
  std::string path = "bench/shaders/tinted.win";
  game.WriteFile(path);
  return path;
}

void BM_SpritesDrawnThroughATintShader(benchmark::State& state) {
  Bench_PlayGame(state, Game(), kFrames);
}
BENCHMARK(BM_SpritesDrawnThroughATintShader)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(bench::Runs(3));

// A game of 100 shaders (each a tint of its own) that ends in its first frame: the time of a run is mostly
// start-up, of which compiling the shaders is the part this measures; the figure is shaders per second.
const int kShaderCount = bench::Sized(100, 3);

std::string GameOfShaders() {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Shaders";
  for (int i = 0; i < kShaderCount; ++i) {
    gamebuilder::Shader shader;
    shader.name = "sh_" + std::to_string(i);
    shader.Pair(3, gamebuilder::kPassThroughVertexHLSL, std::string(kFragment) + "// " + std::to_string(i) + "\n");
    game.AddShader(shader);
  }
  gamebuilder::Object ender;
  ender.name = "obj_ender";
  ender.events = {{gamebuilder::kEventStep, 0, "game_end();"}};
  int32_t enderObject = game.AddObject(ender);
  gamebuilder::Room room;
  room.name = "rm_shaders";
  room.instances = {{0, 0, enderObject}};
  game.AddRoom(room);
  std::filesystem::create_directories("bench/shaders");
  std::string path = "bench/shaders/shaders.win";
  game.WriteFile(path);
  return path;
}

void BM_GameOf100ShadersLoads(benchmark::State& state) {
  Bench_PlayGame(state, GameOfShaders(), kShaderCount, "shaders");
}
BENCHMARK(BM_GameOf100ShadersLoads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::Runs(5));

}  // namespace

BENCHMARK_MAIN();
