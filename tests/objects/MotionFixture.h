// Games for the motion and collision tests: the objects fixture with sprites written into an SPRT chunk
// (size, origin, box and bit masks drawn as rows of '#' and '.'), and the path, timeline, sprite and grid
// tables emptied after each test.
#pragma once

#include <string>
#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "ObjectsFixture.h"

namespace test {

struct SpriteSpec {
  std::string name = "spr";
  int32_t width = 32, height = 32;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t left = 0, top = 0, right = 31, bottom = 31;
  bool precise = false;
  int32_t frames = 1;
  // One mask per entry, each height rows of width characters; none leaves the sprite without masks.
  std::vector<std::vector<std::string>> masks;
};

class MotionTest : public ObjectsTest {
 protected:
  void TearDown() override;
  // Adds the sprite to the game's SPRT chunk (before Load); returns its index.
  int32_t Sprite(const SpriteSpec& spec);
  // An object with a sprite, a solid flag and events.
  int32_t SpriteObject(const std::string& name, int32_t sprite, bool solid, std::vector<gamebuilder::Event> events = {});

 private:
  std::vector<SpriteSpec> m_sprites;
};

}  // namespace test
