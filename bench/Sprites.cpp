// Sprites drawn by the room: 10,000 and 100,000 instances of one 16 x 16 sprite moving and bouncing off the
// edges of a 640 x 480 room, each drawn by the room's default drawing, for 300 frames with no frame-rate
// limit; the figure is frames per second of the whole run (start-up included). Runs the Release runner on
// SDL's offscreen driver unless another is chosen.
//
// The same run beside LÖVE 11 (bench/love/sprites/main.lua): the first run writes the sprite's image and
// the games into bench/sprites/ of the build folder; time
//   runner -game bench/sprites/balls_N.win -noerrors
// against
//   love .../bench/love/sprites bench/sprites/ball.png N
// (both with SDL_VIDEODRIVER=offscreen).
//
// Letterboxed: the room drawn into its 640 x 480 application surface, which is put on a 1280 x 720 window
// keeping its aspect (bench/sprites/balls_N_letterboxed.win), beside the same twin given a third argument,
// letterboxed, which draws into a 640 x 480 canvas and puts that on a 1280 x 720 window the same way.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const int kFrames = bench::Sized(300, 3);

// The game of n balls; its path in the build folder.
std::string Game(int n, bool letterboxed = false) {
  std::vector<uint8_t> png = Bench_WriteBall("bench/sprites");
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "Balls";
  game.header.flags = 0x20;  // no vertical sync
  if (letterboxed) {
    game.header.flags |= 0x10;  // keep the aspect ratio
    game.header.windowWidth = 1280;
    game.header.windowHeight = 720;
  }
  gamebuilder::Object ball;
  ball.name = "obj_ball";
  ball.sprite = Bench_AddSprite(game, "spr_ball", png, 16, 16);
  ball.events = {
      {gamebuilder::kEventStep, 0, "if (x < 0 || x > 624) hspeed = -hspeed; if (y < 0 || y > 464) vspeed = -vspeed;"}};
  game.AddObject(ball);
  gamebuilder::Object clock;
  clock.name = "obj_clock";
  clock.events = {{gamebuilder::kEventCreate, 0, "frames = 0;"},
                  {gamebuilder::kEventStep, 1, Bench_EndAtFrame(kFrames)}};
  gamebuilder::Room room = Bench_UnlimitedRoom("rm_balls", game.AddObject(clock));
  room.creationCode = "var i, b; for (i = 0; i < " + std::to_string(n) +
                      "; i += 1) { b = instance_create((i * 37) mod 624, (i * 53) mod 464, obj_ball);"
                      "b.hspeed = i mod 7 - 3 + 0.5; b.vspeed = i mod 5 - 2 + 0.5; }";
  game.AddRoom(room);
  std::string path = "bench/sprites/balls_" + std::to_string(n) + (letterboxed ? "_letterboxed" : "") + ".win";
  game.WriteFile(path);
  return path;
}

void BM_RoomDrawsBouncingSprites(benchmark::State& state) {
  Bench_PlayGame(state, Game(static_cast<int>(state.range(0)), state.range(1) != 0), kFrames);
}
// Two sizes drawn plainly and one letterboxed; a smoke run plays a few balls each way.
void Balls(benchmark::internal::Benchmark* b) {
  if (bench::Smoke()) {
    b->Args({10, 0})->Args({10, 1});
    return;
  }
  b->Args({10000, 0})->Args({100000, 0})->Args({10000, 1});
}
BENCHMARK(BM_RoomDrawsBouncingSprites)
    ->ArgNames({"balls", "letterboxed"})
    ->Apply(Balls)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(bench::Runs(3));

}  // namespace

BENCHMARK_MAIN();
