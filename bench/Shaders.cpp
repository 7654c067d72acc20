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
// (both with SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/RunGame.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

constexpr int kFrames = 300;

const char* const kFragment = R"(
varying vec4 v_Colour;
varying vec2 v_TexCoord;
uniform sampler2D vn_BaseTexture;
uniform vec4 tint;
void main() { gl_FragColor = texture2D(vn_BaseTexture, v_TexCoord) * v_Colour * tint; }
)";

std::string Game() {
  std::vector<uint8_t> png = Bench_WriteBall("bench/shaders");
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Tinted";
  game.header.flags = 0x20;  // no vertical sync
  game.AddTexture(png);
  gamebuilder::Sprite sprite;
  sprite.name = "spr_ball";
  sprite.width = sprite.height = 16;
  sprite.right = sprite.bottom = 15;
  sprite.frames = {game.AddTexturePageEntry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0})};
  int32_t ball = game.AddSprite(sprite);
  gamebuilder::Shader tint;
  tint.name = "sh_tint";
  tint.Pair(2, gamebuilder::kPassThroughVertexGLSL, kFragment);
  game.AddShader(tint);
  gamebuilder::Object painter;
  painter.name = "obj_painter";
  painter.events = {
      {gamebuilder::kEventCreate, 0, "frames = 0; tint = shader_get_uniform(0, \"tint\");"},
      {gamebuilder::kEventStep, 1, "frames += 1; if (frames == " + std::to_string(kFrames) + ") game_end();"},
      {gamebuilder::kEventDraw, 0,
       "var i, k; shader_set(0);"
       "for (i = 0; i < 10000; i += 1) {"
       "  if (i mod 100 == 0) {"
       "    k = (i div 100 + frames) mod 4;"
       "    shader_set_uniform_f(tint, 0.5 + 0.5 * (k == 0), 0.5 + 0.5 * (k == 1), 0.5 + 0.5 * (k == 2), 1);"
       "  }"
       "  draw_sprite(" + std::to_string(ball) + ", 0, (i * 37 + frames) mod 624, (i * 53) mod 464);"
       "}"
       "shader_reset();"},
  };
  int32_t painterObject = game.AddObject(painter);
  gamebuilder::Room room;
  room.name = "rm_tinted";
  room.speed = 100000;
  room.colour = 0;
  room.instances = {{0, 0, painterObject}};
  game.AddRoom(room);
  std::string path = "bench/shaders/tinted.win";
  game.WriteFile(path);
  return path;
}

void BM_SpritesDrawnThroughATintShader(benchmark::State& state) {
  Bench_PlayGame(state, Game(), kFrames);
}
BENCHMARK(BM_SpritesDrawnThroughATintShader)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
