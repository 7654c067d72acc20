// The physics body of an instance: the library body with where the instance sits relative to it, its
// position before the last step, its collision category and the fixtures bound to it under small keys.
// Positions are metres, velocities metres per second; the built-ins convert pixels before calling.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsWorld;
struct CInstance;
struct PhysicsShapes;

// The fixtures one binding made (a chain makes a two-sided edge per segment) under one key, with the
// collision words the world's contact filter reads: the library's own filter words are 16 bits wide. Each
// library fixture carries its binding as user data; contacts and removals act on the binding as a whole.
struct PhysicsBinding {
  CPhysicsObject* object = nullptr;
  int32_t key = 0;
  uint32_t category = 0;
  uint32_t mask = 0;
  bool chain = false;  // its edges are the segments of a chain, in order
  std::vector<b2Fixture*> fixtures;
  // Each fixture's broad-phase box as games knew it (PhysicsWorld_Pairs).
  std::vector<b2AABB> pairBoxes;

  static PhysicsBinding* Of(const b2Fixture* fixture) {
    return reinterpret_cast<PhysicsBinding*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
  }
};

// Wakes a sleeping body (awake, sleep time 0); an awake body keeps its sleep time, so waking it again
// does not put off its falling asleep. The library's own SetAwake restarts the time of any body. A static
// body is marked awake in its record (CPhysicsObject::staticAwake).
void PhysicsObject_Wake(b2Body* body);

class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float xOffset, float yOffset);
  // Forgets the bindings; the library body is left alone (Free destroys it).
  ~CPhysicsObject() = default;
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  // The body's instance (its user data).
  static CInstance* InstanceOf(const b2Body* body) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
  }
  // The record of a body, through its instance; null for a body that is no instance's.
  static CPhysicsObject* Of(const b2Body* body);

  // Makes the binding's library fixtures on the body from the definition and its shapes; returns the key.
  int32_t AddFixture(const CPhysicsFixture& definition, const PhysicsShapes& shapes);
  // False when the key names no binding.
  bool RemoveFixture(int32_t key);
  PhysicsBinding* Binding(int32_t key) const;
  // Deletes the joints on the body (gear joints built on them first) and destroys the body in its world.
  void Free();
  // The world has gone with everything in it: nothing is left to destroy.
  void ForgetBody() { m_body = nullptr; }

  void SetPosition(float x, float y);
  void SetRotation(float degrees);  // the library's sign: not the image angle's
  // World point and world vector; the local forms take both in the body's own frame. Only dynamic bodies
  // move, and are woken first.
  void ApplyForce(float x, float y, float fx, float fy);
  void ApplyImpulse(float x, float y, float ix, float iy);
  void ApplyLocalForce(float x, float y, float fx, float fy);
  void ApplyLocalImpulse(float x, float y, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  // The centre in the body's frame.
  void SetMassProperties(float mass, float centreX, float centreY, float inertia);
  // A static body given a velocity becomes kinematic.
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void SetLinearDamping(float damping);
  void SetAngularDamping(float damping);

  // The first fixture of the binding; 0 when the key names none.
  float GetFriction(int32_t key) const;
  float GetDensity(int32_t key) const;
  float GetRestitution(int32_t key) const;
  void SetFriction(int32_t key, float value);
  void SetDensity(int32_t key, float value);  // the body's mass follows
  void SetRestitution(int32_t key, float value);

  // The body's debug view in the current draw colour, every point x pixelsPerMetre: circles round the
  // body's position (wherever they sit on it), polygons as outlines, and revolute, prismatic, distance and
  // pulley joints as marks and lines. Edges and chains are not drawn.
  void DrawDebug(float pixelsPerMetre) const;

  // Whether the body is awake as games read it: the library's flag, but for a static body, whose flag the
  // library never sets, staticAwake.
  bool IsAwake() const { return m_body->GetType() == b2_staticBody ? staticAwake : m_body->IsAwake(); }

  b2Body* Body() const { return m_body; }
  CPhysicsWorld* World() const { return m_world; }
  int32_t CategorySlot() const { return m_categorySlot; }
  float XOffset() const { return m_xOffset; }
  float YOffset() const { return m_yOffset; }
  float PreviousX() const { return m_previousX; }
  float PreviousY() const { return m_previousY; }
  void StorePreviousPosition() {
    m_previousX = m_body->GetPosition().x;
    m_previousY = m_body->GetPosition().y;
  }

  // A static body's awake flag as games have always seen it: from the body's definition, set by whatever
  // wakes the body, and at each step taken from the islands of moving bodies that reach it (the world's
  // UpdateStaticAwake).
  bool staticAwake = true;
  // Scratch of the world's step: whether the body was awake before it, its place in the world's body list
  // and its transform then, and the last island search that met it.
  bool awakeBeforeStep = false;
  int32_t stepOrder = 0;
  b2Transform stepStart;
  uint32_t islandSearch = 0;
  // The sleep bookkeeping of the step (PhysicsWorld_Sleep): the body's sleep time at its start, and the
  // one the islands left it, noted before the library's wakes after them could clear it; whether the body
  // is held awake, and its sleep time then; for a static body, whether a contact woke it after the islands.
  float sleepBefore = 0;
  bool sleepNoted = false;
  float notedSleep = 0;
  bool holdAwake = false;
  float heldSleep = 0;
  bool wokenAfterIsland = false;

 private:
  void Wake() { PhysicsObject_Wake(m_body); }

  CPhysicsWorld* m_world;
  b2Body* m_body;
  float m_xOffset, m_yOffset;
  float m_previousX = 0, m_previousY = 0;
  int32_t m_categorySlot;
  int32_t m_nextKey = 0;
  std::unordered_map<int32_t, std::unique_ptr<PhysicsBinding>> m_fixtures;
};
