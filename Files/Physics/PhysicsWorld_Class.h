// The physics world of a room: one library world and what the runner adds around it: the pixel-to-metre
// scale, a fixed update rate with sub-steps per frame, the 32 collision categories that decide which
// instances collide at all, the copying of bodies back into their instances, the joints, the queue of
// contacts that becomes collision events after the frame's last sub-step, the liquid particles (which the
// library does not have) and the debug view.
//
// Room positions are pixels; the library works in metres (pixels × scale). Instance angles are degrees
// growing anticlockwise on screen; library angles are radians growing clockwise on screen (y points down).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Files/Physics/PhysicsContactStack.h"
#include "Files/Physics/PhysicsDebugRender.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsParticles.h"

class CPhysicsFixture;
class CPhysicsJoint;
class CPhysicsObject;
class CPhysicsWorld;
class CSprite;
class IBuffer;
enum class PhysicsJointKind : int32_t;
struct CInstance;
struct PhysicsBinding;

// The single-precision π of every conversion between degrees and radians here.
constexpr float kPhysicsPi = 3.1415927f;

// Queues the contacts that matter while the world steps: touching solid pairs after each sub-step's
// solve, and pairs with a sensor when they begin to touch. Events run only after the step.
// It also tells the world's sleep bookkeeping (PhysicsWorld_Sleep) where the step is.
class CRunnerContactListener final : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsWorld* m_world;
};

// Which fixtures collide: the same non-zero group decides by its sign, else each one's mask must share a
// bit with the other's category (32-bit words, kept in the fixtures' bindings). Asked while the world
// steps, it tells the world of each pair about to get a contact.
class CRunnerContactFilter final : public b2ContactFilter {
 public:
  explicit CRunnerContactFilter(CPhysicsWorld* world = nullptr) : m_world(world) {}
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

 private:
  CPhysicsWorld* m_world;
};

struct PhysicsCategorySlot {
  int32_t objectIndex = -1;  // -1: free
  uint32_t category = 0;
  uint32_t mask = 0;
};
constexpr int32_t kPhysicsCategorySlots = 32;

class CPhysicsWorld {
 public:
  // Gravity (0, 10), 10 iterations.
  CPhysicsWorld(float scale, int32_t updateSpeed);
  // A world with the source's update speed, iterations, scale and current gravity, and no bodies.
  static CPhysicsWorld* CreateFrom(const CPhysicsWorld& source);
  // Releases the bodies of the instances in it and deletes the records of its joints.
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  // Metres per second squared; a gravity that is not (0, 0) wakes every sleeping dynamic body.
  void SetGravity(float x, float y);
  // One frame: instances on paths move static and kinematic bodies, the world steps updateSpeed ÷
  // roomSpeed times (the last step a part step, the particles stepping in each; forces are cleared after
  // every step, so a force applied once acts in the first alone), instances follow their bodies and the
  // queued contacts become collision events. Nothing at all at a room speed of 0 or below.
  void Update(int32_t roomSpeed, bool anyInstanceOnPath);
  void PushInstancePositions();
  void StorePreviousPositions();
  void UpdateInstanceFromBody();
  // Around each library step (PhysicsWorld_Sleep): which bodies were awake before it, the sleep times the
  // library's wakes cleared put back, and the awake flag of each static body from the islands that reached
  // it and the contacts that woke it.
  void NoteAwakeBodies();
  void KeepSleepTimes(float step);
  void UpdateStaticAwake();
  // An awake body that must not fall asleep in the next step; its sleep time still counts.
  void HoldAwake(b2Body* body);
  // From the contact listener and filter while the world steps: a touching contact about to be solved, one
  // solved, one that began or stopped touching, and a pair about to get a contact; and, in a step or
  // between steps, a touching contact about to be destroyed.
  void NoteContactToSolve(b2Contact* contact);
  void NoteContactSolved(b2Contact* contact);
  void NoteTouchingChanged(b2Contact* contact);
  void NoteContactMade(b2Fixture* fixtureA, b2Fixture* fixtureB);
  void NoteTouchingContactDestroyed(b2Contact* contact);

  // The collision-category slot for an object's fixtures, taken and linked to its partners' slots as
  // needed; -1 for an object that collides with nothing (or when all 32 slots are taken, reported).
  int32_t CategoryForObject(int32_t objectIndex);
  // Rewrites the collision words of every bound fixture whose object has a slot.
  void RefreshCollisionFilters();
  const PhysicsCategorySlot& Slot(int32_t slot) const { return m_slots[slot]; }

  // Binds the definition to the instance, making its body first when it has none (offsets in pixels).
  // The fixture's key on the body, or -1.
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset);
  // Forgets the body's fixtures in the waiting contacts, then destroys the body (with its fixtures and
  // joints) in the library; the object record stays with its owner.
  void DestroyBody(CPhysicsObject* object);

  // Joints between the bodies of two instances (A first); pixel coordinates, angles in radians. The new
  // joint's id, or -1.
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                              bool collideConnected);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2, float maxLength,
                          bool collideConnected);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerAngle,
                              float upperAngle, bool enableLimit, float maxMotorTorque, float motorSpeed,
                              bool enableMotor, bool collideConnected);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                               float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                               bool enableMotor, bool collideConnected);
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY, float groundBX,
                            float groundBY, float localAX, float localAY, float localBX, float localBY, float ratio,
                            bool collideConnected);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                           bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                           float dampingRatio, bool collideConnected);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float angleDegrees, float frequency,
                          float dampingRatio, bool collideConnected);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                              bool collideConnected);
  // -1 unless both joints are revolute or prismatic joints of this world.
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                          float ratio);
  bool DeleteJoint(int32_t id);

  // Contacts (called by the listener while stepping), their dispatch as collision events, and what the
  // collision variables read while an event of the dispatch runs.
  void QueueContact(b2Contact* contact);
  void DispatchContacts();
  // Clears a binding from the records still waiting and from the one being dispatched.
  void ForgetFixture(const PhysicsBinding* binding);
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

  // Liquid particles and their groups, in pixels, pixels per second and degrees (converted with the
  // scale); colours are script colours with an alpha 0..1. Particle indices and group handles that name
  // nothing are ignored, and the queries answer 0 for them.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                         int32_t category);
  void DeleteParticle(int32_t index);
  void DeleteParticlesInCircle(float x, float y, float radius);
  void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  // At most the first 8 points are used.
  void DeleteParticlesInPolygon(const b2Vec2* points, int32_t count);
  // The definition of the next groups; the shape is set apart and stays until replaced.
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angleDegrees, float vx, float vy,
                          float angularVelocityDegrees, int32_t colour, float alpha, float strength, int32_t category);
  void SetParticleGroupCircle(float radius);
  // A half size of 0 counts as 1 pixel.
  void SetParticleGroupBox(float halfWidth, float halfHeight);
  // An empty polygon, which takes up to 8 points.
  void SetParticleGroupPolygon();
  void AddParticleGroupPoint(float x, float y);
  // A group from the pending definition and shape; its handle.
  int32_t EndParticleGroup();
  void JoinParticleGroups(int32_t handleA, int32_t handleB);
  void DeleteParticleGroup(int32_t handle);
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetParticleCategoryFlags(int32_t category, uint32_t flags);
  void SetParticleGroupFlags(int32_t handle, uint32_t flags);
  uint32_t GetParticleGroupFlags(int32_t handle) const;
  // Particle records into the buffer at its position, which is then put back: for each particle, by the
  // bits of fields, the flags (1, u32), the position (2, two f32 pixels), the velocity (4, two f32 pixels a
  // second), the colour (8, u32 0xAARRGGBB) and the category (16, s32). Nothing unless 0 <= from < count
  // and from <= to <= count.
  void WriteParticleData(IBuffer* buffer, int32_t fields, int32_t from, int32_t to);
  void GetParticleData(IBuffer* buffer, int32_t fields);
  void GetParticleDataOfParticle(int32_t index, IBuffer* buffer, int32_t fields);
  void GetParticleGroupData(int32_t handle, IBuffer* buffer, int32_t fields);
  int32_t GetParticleGroupCount(int32_t handle) const;
  float GetParticleGroupMass(int32_t handle) const;
  float GetParticleGroupInertia(int32_t handle) const;
  float GetParticleGroupCentreX(int32_t handle) const;
  float GetParticleGroupCentreY(int32_t handle) const;
  float GetParticleGroupVelX(int32_t handle) const;
  float GetParticleGroupVelY(int32_t handle) const;
  float GetParticleGroupAngVel(int32_t handle) const;  // degrees a second
  float GetParticleGroupX(int32_t handle) const;
  float GetParticleGroupY(int32_t handle) const;
  float GetParticleGroupAngle(int32_t handle) const;  // degrees, the library's sign
  // Each particle whose flags are 0 or share a bit with typeFlags, and whose category is the one asked
  // for (any for 0), as a quad of the sprite's frame (wrapped by the frame count) at its place. The plain
  // form uses each particle's own colour; the extended one scales, turns (radians) and tints them all
  // alike.
  void DrawParticles(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage);
  void DrawParticlesExt(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage, float xscale,
                        float yscale, float angle, int32_t colour, float alpha);
  // The world's debug view of the script's flags (1 shapes and particles, 2 joints, 4 centres of mass,
  // 8 bounding boxes; 64, contact pairs, draws nothing), drawn at once.
  void DrawDebug(int32_t flags);

  CPhysicsParticleSystem& Particles() { return m_particles; }
  const CPhysicsParticleSystem& Particles() const { return m_particles; }

  b2World* World() const { return m_world.get(); }
  // The value joints read reaction forces with: the inverse of a step's length.
  float TimeArgument() const { return 1.0f / static_cast<float>(m_updateSpeed); }

  float m_scale;
  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  uint8_t m_paused = 0;

 private:
  void InitListeners();
  // The world manifold slot of the index-th point of the contact being dispatched, for the instance.
  const PhysicsWorldManifold* FindPoint(const CInstance* instance, int32_t index, int32_t* point) const;
  int32_t Partners(int32_t objectIndex, std::vector<int32_t>* partners) const;
  int32_t FindCategoryOwner(int32_t objectIndex, int32_t partnerCount) const;
  int32_t AssignCollisionCategory(int32_t owner);
  // The length is a distance joint's length or a rope's maximum length.
  int32_t FinishJoint(const b2JointDef& definition, PhysicsJointKind kind, float frequency, float dampingRatio,
                      float length = 0);
  // Whether both bodies are this world's and differ (reported when they are one body).
  bool JointBodies(CPhysicsObject* a, CPhysicsObject* b) const;
  // The place in the body list of the body the library began the island of a moving body with at the
  // last step.
  int32_t IslandSeedOrder(b2Body* body);
  // Wakes a body of a contact that was made, began or stopped touching or was destroyed touching, for a
  // static body after the islands of the step when asked or when an island has been reported.
  void WakeByContact(b2Body* body, bool afterIslands);
  // The step has moved bodies: their fixtures' pair boxes follow, and the pairs that wait for their boxes
  // to meet are woken or dropped (PhysicsWorld_Pairs).
  void UpdatePairBoxes();
  // Drops the waiting pairs of a binding's fixtures.
  void ForgetPairs(const PhysicsBinding* binding);

  std::unique_ptr<b2World> m_world;
  CRunnerContactListener m_listener{this};
  CRunnerContactFilter m_filter{this};
  PhysicsContactStack m_contacts;
  PhysicsContact* m_current = nullptr;
  PhysicsCategorySlot m_slots[kPhysicsCategorySlots];
  bool m_filtersChanged = false;
  CPhysicsParticleSystem m_particles;
  CPhysicsDebugRender m_debugRender{this};
  // The pending group definition and its shape (metres).
  PhysicsParticleGroupDef m_groupDef;
  PhysicsShapeKind m_groupShape = PhysicsShapeKind::None;
  float m_groupRadius = 0;
  b2Vec2 m_groupHalfSize = b2Vec2(0, 0);
  std::vector<b2Vec2> m_groupPoints;
  // The island search's count and stack.
  uint32_t m_islandSearch = 0;
  std::vector<b2Body*> m_islandStack;
  // Pairs that have the library's contact and not yet the one games knew.
  std::vector<std::pair<b2Fixture*, b2Fixture*>> m_waitingPairs;
  // The sleep bookkeeping of the step: whether an island of the step under way has reported its contacts
  // solved, the bodies whose sleep time was noted after that, and the bodies held awake.
  bool m_islandsReported = false;
  std::vector<b2Body*> m_notedBodies;
  std::vector<b2Body*> m_heldBodies;
};

// The broad-phase box games knew for a fixture just made, and the boxes of a body's fixtures after it moved
// from a transform (PhysicsWorld_Pairs).
void PhysicsWorld_AddPairBox(b2Fixture* fixture);
void PhysicsWorld_MovePairBoxes(b2Body* body, const b2Transform& from);

// The running room's world, or null.
CPhysicsWorld* Physics_RunningWorld();

// Whether the instance's shapes, placed at (x, y, angle) (metres, radians), overlap the other's where its
// body is; only the first child of each shape (a chain's first segment) is tested.
bool Physics_TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);
