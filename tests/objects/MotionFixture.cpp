// The sprites, objects and clean-up of the motion and collision tests.
#include "MotionFixture.h"

#include "Files/Code/Code_Function.h"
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

int32_t MotionTest::Sprite(const TestSprite& record) { return m_sprites.Add(game, record); }

double MotionTest::Invoke(const char* name, CInstance* self, const std::vector<double>& arguments) {
  int32_t index = -1;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  if (index < 0) return 0;
  std::vector<ScriptValue> args(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) ScriptValue_InitReal(&args[i], arguments[i]);
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  g_BuiltInFunctions[index].handler(&result, self, self, static_cast<int32_t>(args.size()), args.data());
  return result.real;
}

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
