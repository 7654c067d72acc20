// The physics module's test fixture.
#include "PhysicsFixture.h"

#include <SDL.h>

#include "Files/Code/Code_Error.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"

namespace physics {

// Pairs() repoints these globals at the fixture's own vector, so their old values are kept for
// TearDown.
void PhysicsTest::SetUp() {
  m_savedPairs = g_CollisionPairs;
  m_savedPairCount = g_CollisionPairCount;
  world = new CPhysicsWorld(0.1f, 60);
}

void PhysicsTest::TearDown() {
  // Instances go before the world that holds the bodies bound to them.
  for (CInstance* instance : m_instances) Instance_DeleteDetached(instance);
  m_instances.clear();
  delete world;
  world = nullptr;
  // The globals must stop pointing into m_pairs, which dies with this fixture.
  g_CollisionPairs = m_savedPairs;
  g_CollisionPairCount = m_savedPairCount;
  Object_FreeAll();
  g_PhysicsAssertReport = false;
  // A fatal report ends the game: what it set is put back for the next test.
  Error_Free();
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_FlushEvent(SDL_QUIT);
  g_NewRoom = kNewRoomNone;
  g_ProcessExitCode = 0;
}

CInstance* PhysicsTest::Instance(float x, float y, int32_t objectIndex) {
  // Ids count up from 100001, so no two instances of a test share one.
  CInstance* instance = Instance_CreateDetached(x, y, m_nextId++, objectIndex);
  m_instances.push_back(instance);
  return instance;
}

int32_t PhysicsTest::Bind(CInstance* instance, float density, const std::function<void(CPhysicsFixture&)>& shape,
                          float xOffset, float yOffset) {
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  fixture->density = density;
  // Runs after the density is set, so the callback may change any field, such as kinematic or
  // awake.
  shape(*fixture);
  int32_t key = world->BindFixture(fixture, instance, xOffset, yOffset);
  // The definition serves only for the binding; the body's fixture outlives it.
  PhysicsFixture_Delete(fixture->Id());
  return key;
}

CPhysicsObject* PhysicsTest::Ball(CInstance* instance, float radius, float density) {
  // A density of 0 gives a static body here, since the callback leaves kinematic alone.
  Bind(instance, density, [radius](CPhysicsFixture& f) { f.SetCircleShape(radius); });
  return instance->i_physicsobject;
}

CPhysicsObject* PhysicsTest::Block(CInstance* instance, float halfWidth, float halfHeight, float density) {
  Bind(instance, density, [=](CPhysicsFixture& f) { f.SetBoxShape(halfWidth, halfHeight); });
  return instance->i_physicsobject;
}

void PhysicsTest::Pairs(std::vector<std::pair<int32_t, int32_t>> pairs) {
  m_pairs.clear();
  for (auto [a, b] : pairs) m_pairs.push_back(CollisionPair{a, b, Object_Get(a), Object_Get(b)});
  // Taken after the last push_back, since growth can move the elements.
  g_CollisionPairs = m_pairs.data();
  g_CollisionPairCount = static_cast<int32_t>(m_pairs.size());
}

bool PhysicsTest::Collide(const CPhysicsObject* a, const CPhysicsObject* b) {
  CRunnerContactFilter filter;
  // Asks the filter directly, without a step. Box2D puts new fixtures at the list's head, so the
  // one bound last is tested.
  return filter.ShouldCollide(a->Body()->GetFixtureList(), b->Body()->GetFixtureList());
}

void PhysicsTest::Frames(int32_t n, int32_t roomSpeed) {
  // With m_updateSpeed at 60, a room speed of 30 makes each frame two steps.
  for (int32_t i = 0; i < n; ++i) world->Update(roomSpeed, false);
}

std::string PhysicsTest::TakeOutput() {
  std::string text = m_output.text;
  m_output.text.clear();
  return text;
}

}  // namespace physics
