// Rooms with a physics world through whole frames: bodies fall and rest, instances follow their bodies,
// touching pairs raise one collision event per instance per frame (last pair first, fixture A's instance
// first), the collision variables read the contact being dispatched, and scripts build bodies and joints
// through the physics built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Room/Room_Main.h"
#include "RoomsFixture.h"
#include "support/SpriteChunk.h"

namespace {

using gamebuilder::kEventCollision;
using gamebuilder::kEventCreate;
using gamebuilder::kEventStep;

class PhysicsGameTest : public test::RoomsTest {
 protected:
  void TearDown() override {
    g_PhysicsAssertReport = false;
    RoomsTest::TearDown();
  }

  // An object whose instances get a box body of 2 half x 2 half pixels (centred on the instance) when a
  // physics room makes them.
  int32_t Box(const std::string& name, float half, float density, std::vector<gamebuilder::Event> events = {}) {
    gamebuilder::Object object;
    object.name = name;
    object.sprite = Sprite();
    object.usesPhysics = true;
    object.shape = 1;
    object.density = density;
    object.linearDamping = 0;
    object.angularDamping = 0;
    object.restitution = 0;
    object.shapePoints = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    object.events = std::move(events);
    return game.AddObject(object);
  }
  // A plain object (no physics settings) with events.
  int32_t Plain(const std::string& name, std::vector<gamebuilder::Event> events) { return Object(name, std::move(events)); }

  gamebuilder::Room PhysicsRoom(int32_t speed, std::vector<gamebuilder::RoomInstance> instances) {
    gamebuilder::Room room;
    room.name = "rm_physics";
    room.width = 800;
    room.height = 600;
    room.speed = speed;
    room.physics = true;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixelsToMetres = 0.1f;
    room.instances = std::move(instances);
    return room;
  }

  static CInstance* Get(int32_t id) { return Instance_Get(id); }

 private:
  int32_t Sprite() {
    if (m_sprite < 0) {
      test::TestSprite record;
      record.width = record.height = 8;
      record.right = record.bottom = 7;
      m_sprite = m_sprites.Add(game, record);
    }
    return m_sprite;
  }
  test::SpriteChunk m_sprites;
  int32_t m_sprite = -1;
};

TEST_F(PhysicsGameTest, ABoxFallsAsGravityPullsItAndComesToRestOnAStaticBox) {
  // 5 m in the first second is 50 px at 10 px a metre; stepping 60 times adds a little (50.8).
  int32_t falling = Box("obj_falling", 10, 1);
  int32_t ground = Box("obj_ground", 10, 0, {{kEventCollision, 0, ""}});
  Room(PhysicsRoom(60, {{.x = 100, .y = 100, .object = falling, .id = 100001},
                        {.x = 100, .y = 400, .object = ground, .id = 100002}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(60);
  float fallen = Get(100001)->i_y - 100;
  EXPECT_GE(fallen, 45);
  EXPECT_LE(fallen, 56);
  Frames(240);
  // Resting on top: the centres lie two half sizes apart (the library keeps a skin of 0.01 m between).
  EXPECT_NEAR(Get(100001)->i_y, 380, 1.0);
  EXPECT_EQ(Get(100002)->i_y, 400);
}

}  // namespace
