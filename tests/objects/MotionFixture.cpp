// The sprites, objects and clean-up of the motion and collision tests.
#include "MotionFixture.h"

#include "Files/Code/Code_Function.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace test {

// The base fixture's clean-up comes first, then the tables it does not cover. They are reached
// through free functions and do not belong to this object, so what one test added would otherwise
// still be there for the next.
void MotionTest::TearDown() {
  ObjectsTest::TearDown();
  Sprite_Free();
  Path_FreeAll();
  TimeLine_FreeAll();
  MotionGrid_FreeAll();
}

int32_t MotionTest::Sprite(const TestSprite& record) { return m_sprites.Add(game, record); }

// Only the real part of the result comes back, so a built-in that gives a string cannot be checked
// this way.
double MotionTest::Invoke(const char* name, CInstance* self, const std::vector<double>& arguments) {
  std::vector<ScriptValue> args(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) ScriptValue_InitReal(&args[i], arguments[i]);
  ScriptValue result;
  test::CallBuiltIn(name, &result, args, self, self);
  return result.real;
}

// The sprite's index is stored in the record, so add the sprite first.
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
