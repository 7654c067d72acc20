// Games for the motion and collision tests: the objects fixture with sprites, and the path, timeline, sprite
// and grid tables emptied after each test.
#pragma once

#include <string>
#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "ObjectsFixture.h"
#include "support/SpriteChunk.h"

namespace test {

class MotionTest : public ObjectsTest {
 protected:
  void TearDown() override;
  // Adds the sprite to the game's SPRT chunk (before Load); returns its index.
  int32_t Sprite(const TestSprite& record);
  // An object with a sprite, a solid flag and events.
  int32_t SpriteObject(const std::string& name, int32_t sprite, bool solid,
                       std::vector<gamebuilder::Event> events = {});
  // Calls the built-in by name (after Load) with real arguments and self = other = self; its real result.
  double Invoke(const char* name, CInstance* self, const std::vector<double>& arguments);

 private:
  SpriteChunk m_sprites;
};

}  // namespace test
