// The sprites, objects and clean-up of the motion and collision tests.
#include "MotionFixture.h"

#include "Files/Motion/Motion_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace test {

void MotionTest::TearDown() {
  ObjectsTest::TearDown();
  Sprite_Free();
  Path_FreeAll();
  TimeLine_FreeAll();
  MotionGrid_FreeAll();
}

int32_t MotionTest::Sprite(const SpriteSpec& spec) { return m_sprites.Add(game, spec); }

int32_t MotionTest::SpriteObject(const std::string& name, int32_t sprite, bool solid,
                                 std::vector<gamebuilder::Event> events) {
  gamebuilder::Object object;
  object.name = name;
  object.sprite = sprite;
  object.solid = solid;
  object.events = std::move(events);
  return game.AddObject(object);
}

}  // namespace test
