// Sprites for games built by the test game builder from plain records (size, origin, a manual box, bit masks
// drawn as rows of '#' and '.', and the texture page entries of the frames), added as the builder's sprites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamebuilder/GameBuilder.h"

namespace test {

struct TestSprite {
  std::string name = "spr";
  int32_t width = 32, height = 32;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t left = 0, top = 0, right = 31, bottom = 31;
  bool precise = false;
  int32_t frames = 1;
  // One mask per entry, each height rows of width characters; none leaves the sprite without masks.
  std::vector<std::vector<std::string>> masks;
  // The TPAG index of each frame (GameBuilder::AddTexturePageEntry); frames past the list have none.
  std::vector<int32_t> pages;
};

// A side x side sprite of opaque white on a texture of its own, its box the whole square; its index.
int32_t AddWhiteSquareSprite(gamebuilder::GameBuilder& game, const std::string& name, int32_t side);

class SpriteChunk {
 public:
  // Adds the sprite to the game; returns its index.
  int32_t Add(gamebuilder::GameBuilder& game, const TestSprite& record);
};

}  // namespace test
