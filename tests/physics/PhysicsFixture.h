// The physics module's tests: one world (0.1 metres a pixel, 60 steps a second, gravity (0, 10)) and
// instances that live in no room, bodies bound to them from fixture definitions, and a collision-pair list
// of the test's own, as objects' collision events would make it. Reports go to the game output.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "support/GameFixture.h"

namespace physics {

class PhysicsTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An instance of objectIndex at (x, y) pixels, freed by the fixture.
  CInstance* Instance(float x, float y, int32_t objectIndex = 0);
  // Binds a definition (density, with the shape set by shape in metres) to the instance; the key or -1.
  int32_t Bind(CInstance* instance, float density, const std::function<void(CPhysicsFixture&)>& shape,
               float xOffset = 0, float yOffset = 0);
  // A body of one circle of radius metres.
  CPhysicsObject* Ball(CInstance* instance, float radius, float density);
  // A body of one box of half sizes in metres.
  CPhysicsObject* Block(CInstance* instance, float halfWidth, float halfHeight, float density);
  // The collision-pair list: (a, b) for objects of which a has a collision event with b.
  void Pairs(std::vector<std::pair<int32_t, int32_t>> pairs);
  // Whether the world's contact filter lets the first fixtures of two bodies collide.
  bool Collide(const CPhysicsObject* a, const CPhysicsObject* b);
  // Turns frames at the room speed.
  void Frames(int32_t n, int32_t roomSpeed = 60);
  // What was reported since the last call.
  std::string TakeOutput();

  CPhysicsWorld* world = nullptr;

 private:
  test::TextConsole m_output;
  test::ConsolesAndOptions m_settings{&m_output, nullptr};
  std::vector<CInstance*> m_instances;
  std::vector<CollisionPair> m_pairs;
  CollisionPair* m_savedPairs = nullptr;
  int32_t m_savedPairCount = 0;
  int32_t m_nextId = 100001;
};

}  // namespace physics
