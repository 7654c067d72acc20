// Joint records: each library joint a world made for scripts, under an id from a process-wide counter
// that is never reused. Scripts read and change a joint by numeric value codes; values are in the
// library's units (metres, radians) except the revolute limits, codes 19 and 20, which are degrees.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The joint kinds scripts make. The library has no rope joint: a rope is a distance joint that only
// keeps its bodies from parting further than its maximum length.
enum class PhysicsJointKind : int32_t { Revolute, Prismatic, Distance, Pulley, Gear, Wheel, Weld, Friction, Rope };

class CPhysicsJoint {
 public:
  CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, PhysicsJointKind kind)
      : m_world(world), m_joint(joint), m_id(id), m_kind(kind) {}

  // Revolute, prismatic and wheel joints: the motor on or off, both bodies woken. Others: nothing.
  void EnableMotor(bool on);
  // 0 for a code the joint's kind does not have.
  float GetValue(int32_t code) const;
  void SetValue(int32_t code, float value);
  // Distance, wheel and weld joints are springs of a frequency and damping ratio; a distance joint of
  // frequency 0 is rigid at its length. Sets the limits that make a distance joint a spring or rigid, then
  // UpdateSpring.
  void ApplySpring();
  // The library takes a spring as a stiffness and damping: they are worked out again before every step
  // from the mass the spring moves where the bodies are then (along the joint's line for a distance
  // joint, along its axis for a wheel, in turning for a weld), so that a spring keeps its frequency
  // whatever the bodies weigh and however they turn.
  void UpdateSpring();
  // A rigid distance joint: moves the library joint's length, for the next step, no farther from the
  // distance of its anchors now than the step's position iterations correct it (the library's maximum
  // linear correction each); whether that falls short of the length. False for other joints.
  bool LimitCorrection();

  CPhysicsWorld* World() const { return m_world; }
  b2Joint* Joint() const { return m_joint; }
  int32_t Id() const { return m_id; }
  PhysicsJointKind Kind() const { return m_kind; }
  static CPhysicsJoint* Of(const b2Joint* joint) {
    return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
  }

  float frequency = 0;
  float dampingRatio = 0;
  // A distance joint's length and a rope's maximum length as made or set: the library keeps neither
  // below its linear slop, but scripts read back what they set.
  float length = 0;

 private:
  void WakeBodies();
  // The effective mass of the spring's motion where the bodies are now.
  float SpringMass() const;

  CPhysicsWorld* m_world;
  b2Joint* m_joint;
  int32_t m_id;
  PhysicsJointKind m_kind;
};

// Makes the library joint in the world and its record under the next id.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, PhysicsJointKind kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);  // null when there is none
// Deletes the record and its joint in the joint's own world, gear joints built on the joint first. False
// when the id names no joint.
bool PhysicsJoint_Delete(int32_t id);
// The same for a library joint (its record found through the joint).
void PhysicsJoint_DeleteLibraryJoint(b2World* world, b2Joint* joint);
// Readies the world's joints for the next step: every spring brought up to date
// (CPhysicsJoint::UpdateSpring), and each rigid distance joint's correction limited
// (CPhysicsJoint::LimitCorrection), the bodies of one still short of its length held awake.
void PhysicsJoint_BeforeStep(CPhysicsWorld* world);
// The world is going with its joints: their records go, the library joints are left to it.
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world);
