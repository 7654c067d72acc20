// Builds the benchmarks' games and their twins' images, and plays a game with the runner the benchmarks were
// built beside.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "bench/Capture.h"
#include "tools/gamebuilder/GameBuilder.h"

// True when the game ended normally.
inline bool Bench_RunGame(const std::string& game) {
  std::string out;  // what the game prints is not kept
  return bench::Capture({RUNNER_EXECUTABLE, "-game", game, "-noerrors", "-output", "/dev/null"}, {}, &out);
}

// The text with every key in it replaced by the value (the placeholders of a game description).
inline std::string Bench_Fill(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

// The box of the instance scenes, in a game description's words: each step x moves by the horizontal speed,
// turning back at the room's edges; it draws an 8 x 8 rectangle.
inline const char kBench_BoxObject[] = R"(object obj_box
event step <<
  x += hspeed;
  if (x < 0 || x > room_width) hspeed = -hspeed;
>>
event draw <<
  draw_rectangle(x, y, x + 7, y + 7, false);
>>)";
// The step event of a game timed by its frame rate, in a description's words: over FRAMES frames after
// WARMUP frames (the create event sets frames and started to 0) it prints "fps F", the figure bench::RunPair
// reads, and ends the game.
inline const char kBench_FpsStep[] = R"(event step <<
  frames += 1;
  if (frames == WARMUP) started = current_time;
  if (frames == WARMUP + FRAMES) {
    show_debug_message("fps " + string(FRAMES * 1000 / max(1, current_time - started)));
    game_end();
  }
>>)";
// The statements that make COUNT boxes spread over a 640 x 480 room with speeds of 1 to 5.
inline const char kBench_MakeBoxes[] = R"(var i;
  for (i = 0; i < COUNT; i += 1) {
    with (instance_create((i * 37) mod 632, (i * 13) mod 472, obj_box)) hspeed = 1 + i mod 5;
  })";

// Builds the game a description gives as `name` in the temporary folder `folder` (made when missing); its
// path, or "" when the description did not build (the reason on standard error).
inline std::string Bench_WriteDescribedGame(const std::string& description, const std::string& folder,
                                            const std::string& name) {
  std::filesystem::path place = std::filesystem::temp_directory_path() / folder;
  std::filesystem::create_directories(place);
  std::string path = (place / name).string();
  try {
    gamebuilder::ParseDescription(description)->WriteFile(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return "";
  }
  return path;
}

// Times whole runs of a game that plays `frames` frames, on SDL's offscreen driver unless another is
// chosen; the figure is frames per second of the whole run, or whatever else `counter` names that a run
// does `frames` of.
inline void Bench_PlayGame(benchmark::State& state, const std::string& game, int frames, const char* counter = "fps") {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  for (auto _ : state)
    if (!Bench_RunGame(game)) {
      state.SkipWithError("the runner did not end normally");
      return;
    }
  state.counters[counter] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate);
}

// Writes the bytes as the file at `path`, its folder made when missing: the image a twin reads beside the game.
inline void Bench_WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Adds the PNG to the game as a texture page of its own and a sprite `name` of one frame, the whole page
// (width x height, its box the whole frame); the sprite's index.
inline int32_t Bench_AddSprite(gamebuilder::GameBuilder& game, const std::string& name, const std::vector<uint8_t>& png,
                               int16_t width, int16_t height) {
  int16_t texture = static_cast<int16_t>(game.AddTexture(png));
  gamebuilder::Sprite sprite;
  sprite.name = name;
  sprite.width = width;
  sprite.height = height;
  sprite.right = width - 1;
  sprite.bottom = height - 1;
  sprite.frames = {game.AddTexturePageEntry({0, 0, width, height, 0, 0, width, height, width, height, texture})};
  return game.AddSprite(sprite);
}

// The code of an end step event that ends the game at its `frames`th frame; the create event sets frames to 0.
inline std::string Bench_EndAtFrame(int frames) {
  return "frames += 1; if (frames == " + std::to_string(frames) + ") game_end();";
}

// A room that runs as fast as the runner can (no frame-rate limit to speak of) on black, holding one instance
// of `object` at 0, 0.
inline gamebuilder::Room Bench_UnlimitedRoom(const std::string& name, int32_t object) {
  gamebuilder::Room room;
  room.name = name;
  room.speed = 100000;
  room.colour = 0;
  room.instances = {{0, 0, object}};
  return room;
}

// The 16 x 16 ball the sprite benchmarks draw, written as "ball.png" into `folder` for the twins; its PNG.
inline std::vector<uint8_t> Bench_WriteBall(const std::string& folder) {
  std::vector<uint32_t> pixels(256, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int dx = 2 * x - 15, dy = 2 * y - 15;
      if (dx * dx + dy * dy <= 225) pixels[static_cast<size_t>(y * 16 + x)] = 0xFFE6C828;
    }
  std::vector<uint8_t> png = gamebuilder::EncodePng(16, 16, pixels);
  Bench_WriteFile(folder + "/ball.png", png);
  return png;
}
