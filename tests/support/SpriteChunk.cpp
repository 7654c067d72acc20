// The SPRT chunk of the test games, through the game builder's sprites.
#include "SpriteChunk.h"

namespace test {

// Turns plain test records into the game builder's sprites and returns the index that the builder
// gives them. Add copies a record field by field, while AddWhiteSquareSprite makes its own texture
// and page entry first, since the frame needs the entry's index.
int32_t SpriteChunk::Add(gamebuilder::GameBuilder& game, const TestSprite& record) {
  gamebuilder::Sprite sprite;
  sprite.name = record.name;
  sprite.width = record.width;
  sprite.height = record.height;
  sprite.xOrigin = record.xOrigin;
  sprite.yOrigin = record.yOrigin;
  sprite.left = record.left;
  sprite.top = record.top;
  sprite.right = record.right;
  sprite.bottom = record.bottom;
  sprite.precise = record.precise;
  sprite.masks = record.masks;
  // With 3 frames and pages {7}, the frames become 7, -1, -1.
  for (int32_t f = 0; f < record.frames; ++f)
    sprite.frames.push_back(f < static_cast<int32_t>(record.pages.size()) ? record.pages[static_cast<size_t>(f)] : -1);
  return game.AddSprite(sprite);
}

int32_t AddWhiteSquareSprite(gamebuilder::GameBuilder& game, const std::string& name, int32_t side) {
  gamebuilder::Sprite box;
  box.name = name;
  box.width = box.height = side;
  // The box edges are inclusive: a side of 16 gives 15.
  box.right = box.bottom = side - 1;
  int32_t texture = game.AddTexture(
      gamebuilder::EncodePng(side, side, std::vector<uint32_t>(static_cast<size_t>(side * side), 0xFFFFFFFFu)));
  // Page entries hold 16-bit fields, so side must fit one.
  auto s = static_cast<int16_t>(side);
  box.frames = {game.AddTexturePageEntry({0, 0, s, s, 0, 0, s, s, s, s, static_cast<int16_t>(texture)})};
  return game.AddSprite(box);
}

}  // namespace test
