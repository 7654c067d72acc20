// Joint records, their table, and the values scripts read and change.
#include "Files/Physics/PhysicsJoint_Class.h"

#include <map>
#include <memory>

#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"

namespace {

int32_t g_NextJointId = 1;
std::map<int32_t, std::unique_ptr<CPhysicsJoint>>& Table() {
  static std::map<int32_t, std::unique_ptr<CPhysicsJoint>> table;
  return table;
}

constexpr float kRadiansToDegrees = 180.0f / kPhysicsPi;
constexpr float kDegreesToRadians = kPhysicsPi / 180.0f;
// A spring's limits (metres): farther apart than bodies get either way, and finite.
constexpr float kSpringMostLength = 1e5f;

// A distance joint's rest length and limits, written as they are. The library's setters keep every length
// at least its linear slop, hold a spring's bodies at least that far apart as by a stop, and clear the
// joint's impulses; the joint games know has no limits beside its length, takes a length of 0, and keeps
// its impulses when a length or frequency changes. The fields are the joint's own, reached through a class
// derived from it that is never made.
struct DistanceJointLengths : b2DistanceJoint {
  static void Set(b2DistanceJoint* joint, float length, float least, float most) {
    joint->*(&DistanceJointLengths::m_length) = length;
    joint->*(&DistanceJointLengths::m_minLength) = least;
    joint->*(&DistanceJointLengths::m_maxLength) = most;
  }
};

// The record leaves the table and the joint its world, waking both bodies (the library wakes only those
// that move). The library wakes them with a call that also restarts the sleep time of a body already
// awake, which games knew to be kept, so such a body falls asleep later than they saw: 2.4.1 offers no
// call that keeps it, and it is left so.
void DestroyOne(b2World* world, b2Joint* joint) {
  if (CPhysicsJoint* record = CPhysicsJoint::Of(joint)) Table().erase(record->Id());
  PhysicsObject_Wake(joint->GetBodyA());
  PhysicsObject_Wake(joint->GetBodyB());
  world->DestroyJoint(joint);
}

// A body's inverse mass and inverse inertia about its centre of mass, as the solver takes them: nothing
// for a body that is not dynamic, and no turning for one of fixed rotation.
struct SolverMass {
  float inverseMass = 0, inverseInertia = 0;
};
SolverMass SolverMassOf(const b2Body* body) {
  SolverMass solver;
  if (body->GetType() != b2_dynamicBody) return solver;
  float mass = body->GetMass();
  solver.inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
  // The library answers the inertia about the body's origin.
  b2Vec2 centre = body->GetLocalCenter();
  float inertia = body->GetInertia() - mass * b2Dot(centre, centre);
  if (!body->IsFixedRotation() && inertia > 0.0f) solver.inverseInertia = 1.0f / inertia;
  return solver;
}

}  // namespace

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, PhysicsJointKind kind) {
  b2Joint* joint = world->World()->CreateJoint(&definition);
  int32_t id = g_NextJointId++;
  auto record = std::make_unique<CPhysicsJoint>(world, joint, id, kind);
  joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
  CPhysicsJoint* made = record.get();
  Table()[id] = std::move(record);
  return made;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto found = Table().find(id);
  return found != Table().end() ? found->second.get() : nullptr;
}

void PhysicsJoint_DeleteLibraryJoint(b2World* world, b2Joint* joint) {
  // A gear joint keeps pointers to the two joints it turns: it must go before either of them.
  for (b2Joint* other = world->GetJointList(); other != nullptr;) {
    b2Joint* next = other->GetNext();
    if (other->GetType() == e_gearJoint) {
      auto* gear = static_cast<b2GearJoint*>(other);
      if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) DestroyOne(world, other);
    }
    other = next;
  }
  DestroyOne(world, joint);
}

bool PhysicsJoint_Delete(int32_t id) {
  CPhysicsJoint* record = PhysicsJoint_Find(id);
  if (record == nullptr) return false;
  PhysicsJoint_DeleteLibraryJoint(record->World()->World(), record->Joint());
  return true;
}

void PhysicsJoint_ForgetWorld(CPhysicsWorld* world) {
  for (b2Joint* joint = world->World()->GetJointList(); joint != nullptr; joint = joint->GetNext())
    if (CPhysicsJoint* record = CPhysicsJoint::Of(joint)) Table().erase(record->Id());
}

void CPhysicsJoint::WakeBodies() {
  PhysicsObject_Wake(m_joint->GetBodyA());
  PhysicsObject_Wake(m_joint->GetBodyB());
}

void CPhysicsJoint::EnableMotor(bool on) {
  switch (m_kind) {
    case PhysicsJointKind::Revolute:
      WakeBodies();
      static_cast<b2RevoluteJoint*>(m_joint)->EnableMotor(on);
      break;
    case PhysicsJointKind::Prismatic:
      WakeBodies();
      static_cast<b2PrismaticJoint*>(m_joint)->EnableMotor(on);
      break;
    case PhysicsJointKind::Wheel:
      WakeBodies();
      static_cast<b2WheelJoint*>(m_joint)->EnableMotor(on);
      break;
    default:
      break;
  }
}

void CPhysicsJoint::ApplySpring() {
  if (m_kind == PhysicsJointKind::Distance) {
    // A spring pulls toward its length from anywhere, through the other body's anchor too: its limits are
    // out of reach. The library pushes a body back from a limit at (its distance from the limit) / dt: an
    // unbounded one overflows that to infinity, which times the zero mass of two bodies that cannot move
    // is NaN. A rigid joint holds both limits at the length (LimitCorrection moves them a step at a time).
    auto* joint = static_cast<b2DistanceJoint*>(m_joint);
    if (frequency > 0.0f)
      DistanceJointLengths::Set(joint, length, -kSpringMostLength, kSpringMostLength);
    else
      DistanceJointLengths::Set(joint, length, length, length);
  }
  UpdateSpring();
}

bool CPhysicsJoint::LimitCorrection() {
  if (m_kind != PhysicsJointKind::Distance || frequency > 0.0f) return false;
  // Each position iteration moves the anchors at most the library's maximum linear correction toward the
  // length; the library's own rigid joint takes them all the way in its first. A length farther than all
  // the iterations of a step reach is, for this step, where they do reach from the distance now.
  auto* joint = static_cast<b2DistanceJoint*>(m_joint);
  float apart = (joint->GetAnchorB() - joint->GetAnchorA()).Length();
  float reach = b2_maxLinearCorrection * static_cast<float>(m_world->m_iterations);
  float toward = length;
  if (length - apart > reach) toward = apart + reach;
  if (apart - length > reach) toward = apart - reach;
  DistanceJointLengths::Set(joint, toward, toward, toward);
  return toward != length;
}

void CPhysicsJoint::UpdateSpring() {
  if (m_kind != PhysicsJointKind::Distance && m_kind != PhysicsJointKind::Wheel && m_kind != PhysicsJointKind::Weld)
    return;
  float mass = frequency > 0.0f ? SpringMass() : 0.0f;
  float omega = 2.0f * b2_pi * frequency;
  float stiffness = mass * omega * omega;
  float damping = 2.0f * mass * dampingRatio * omega;
  if (m_kind == PhysicsJointKind::Distance) {
    static_cast<b2DistanceJoint*>(m_joint)->SetStiffness(stiffness);
    static_cast<b2DistanceJoint*>(m_joint)->SetDamping(damping);
  } else if (m_kind == PhysicsJointKind::Wheel) {
    static_cast<b2WheelJoint*>(m_joint)->SetStiffness(stiffness);
    static_cast<b2WheelJoint*>(m_joint)->SetDamping(damping);
  } else {
    static_cast<b2WeldJoint*>(m_joint)->SetStiffness(stiffness);
    static_cast<b2WeldJoint*>(m_joint)->SetDamping(damping);
  }
}

float CPhysicsJoint::SpringMass() const {
  // Where the bodies are now, as the solver takes them at the start of a step: centres of mass, rotations
  // and the anchors relative to the centres.
  const b2Body* bodyA = m_joint->GetBodyA();
  const b2Body* bodyB = m_joint->GetBodyB();
  SolverMass a = SolverMassOf(bodyA), b = SolverMassOf(bodyB);
  const b2Rot& qA = bodyA->GetTransform().q;
  const b2Rot& qB = bodyB->GetTransform().q;
  b2Vec2 cA = bodyA->GetWorldCenter(), cB = bodyB->GetWorldCenter();
  float inverse = 0;
  if (m_kind == PhysicsJointKind::Distance) {
    const auto* joint = static_cast<const b2DistanceJoint*>(m_joint);
    b2Vec2 rA = b2Mul(qA, joint->GetLocalAnchorA() - bodyA->GetLocalCenter());
    b2Vec2 rB = b2Mul(qB, joint->GetLocalAnchorB() - bodyB->GetLocalCenter());
    b2Vec2 u = cB + rB - cA - rA;
    float apart = u.Length();
    u = apart > b2_linearSlop ? (1.0f / apart) * u : b2Vec2(0, 0);
    float crA = b2Cross(rA, u), crB = b2Cross(rB, u);
    inverse = a.inverseMass + a.inverseInertia * crA * crA + b.inverseMass + b.inverseInertia * crB * crB;
    return inverse != 0.0f ? 1.0f / inverse : 0.0f;
  }
  if (m_kind == PhysicsJointKind::Wheel) {
    const auto* joint = static_cast<const b2WheelJoint*>(m_joint);
    b2Vec2 rA = b2Mul(qA, joint->GetLocalAnchorA() - bodyA->GetLocalCenter());
    b2Vec2 rB = b2Mul(qB, joint->GetLocalAnchorB() - bodyB->GetLocalCenter());
    b2Vec2 d = cB + rB - cA - rA;
    b2Vec2 axis = b2Mul(qA, joint->GetLocalAxisA());
    float sA = b2Cross(d + rA, axis), sB = b2Cross(rB, axis);
    inverse = a.inverseMass + b.inverseMass + a.inverseInertia * sA * sA + b.inverseInertia * sB * sB;
    return inverse > 0.0f ? 1.0f / inverse : 0.0f;
  }
  inverse = a.inverseInertia + b.inverseInertia;
  return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

void PhysicsJoint_BeforeStep(CPhysicsWorld* world) {
  for (b2Joint* joint = world->World()->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
    CPhysicsJoint* record = CPhysicsJoint::Of(joint);
    if (record == nullptr) continue;
    record->UpdateSpring();
    // The library counts a step whose joints are not all within its slop of their lengths as unsolved, and
    // lets no body of it fall asleep.
    if (record->LimitCorrection()) {
      world->HoldAwake(joint->GetBodyA());
      world->HoldAwake(joint->GetBodyB());
    }
  }
}

float CPhysicsJoint::GetValue(int32_t code) const {
  using K = PhysicsJointKind;
  float t = m_world->TimeArgument();
  switch (code) {
    case 0:
      return m_joint->GetAnchorA().x;
    case 1:
      return m_joint->GetAnchorA().y;
    case 2:
      return m_joint->GetAnchorB().x;
    case 3:
      return m_joint->GetAnchorB().y;
    case 4:
      return m_joint->GetReactionForce(t).x;
    case 5:
      return m_joint->GetReactionForce(t).y;
    case 6:
      return m_joint->GetReactionTorque(t);
    case 7:
      if (m_kind == K::Revolute) return static_cast<b2RevoluteJoint*>(m_joint)->GetMotorSpeed();
      if (m_kind == K::Prismatic) return static_cast<b2PrismaticJoint*>(m_joint)->GetMotorSpeed();
      if (m_kind == K::Wheel) return static_cast<b2WheelJoint*>(m_joint)->GetMotorSpeed();
      return 0;
    case 8:
      if (m_kind == K::Revolute) return static_cast<b2RevoluteJoint*>(m_joint)->GetJointAngle();
      if (m_kind == K::Weld) return static_cast<b2WeldJoint*>(m_joint)->GetReferenceAngle();
      return 0;
    case 9:
      if (m_kind == K::Revolute) return static_cast<b2RevoluteJoint*>(m_joint)->GetMotorTorque(t);
      if (m_kind == K::Wheel) return static_cast<b2WheelJoint*>(m_joint)->GetMotorTorque(t);
      return 0;
    case 10:
      if (m_kind == K::Revolute) return static_cast<b2RevoluteJoint*>(m_joint)->GetMaxMotorTorque();
      if (m_kind == K::Wheel) return static_cast<b2WheelJoint*>(m_joint)->GetMaxMotorTorque();
      return 0;
    case 11:
      if (m_kind == K::Prismatic) return static_cast<b2PrismaticJoint*>(m_joint)->GetJointTranslation();
      if (m_kind == K::Wheel) return static_cast<b2WheelJoint*>(m_joint)->GetJointTranslation();
      return 0;
    case 12:
      if (m_kind == K::Prismatic) return static_cast<b2PrismaticJoint*>(m_joint)->GetJointSpeed();
      if (m_kind == K::Wheel) return static_cast<b2WheelJoint*>(m_joint)->GetJointLinearSpeed();
      return 0;
    case 13:
      return m_kind == K::Prismatic ? static_cast<b2PrismaticJoint*>(m_joint)->GetMotorForce(t) : 0;
    case 14:
      return m_kind == K::Prismatic ? static_cast<b2PrismaticJoint*>(m_joint)->GetMaxMotorForce() : 0;
    case 15:
      if (m_kind == K::Distance) return length;
      if (m_kind == K::Pulley) return static_cast<b2PulleyJoint*>(m_joint)->GetLengthA();
      return 0;
    case 16:
      return m_kind == K::Pulley ? static_cast<b2PulleyJoint*>(m_joint)->GetLengthB() : 0;
    case 17:
      return m_kind == K::Distance || m_kind == K::Wheel || m_kind == K::Weld ? dampingRatio : 0;
    case 18:
      return m_kind == K::Distance || m_kind == K::Wheel || m_kind == K::Weld ? frequency : 0;
    case 19:
      return m_kind == K::Revolute ? static_cast<b2RevoluteJoint*>(m_joint)->GetLowerLimit() * kRadiansToDegrees : 0;
    case 20:
      return m_kind == K::Revolute ? static_cast<b2RevoluteJoint*>(m_joint)->GetUpperLimit() * kRadiansToDegrees : 0;
    case 21:
      return m_kind == K::Revolute && static_cast<b2RevoluteJoint*>(m_joint)->IsLimitEnabled() ? 1 : 0;
    case 22:
      return m_kind == K::Rope ? length : 0;
    case 23:
      return m_kind == K::Friction ? static_cast<b2FrictionJoint*>(m_joint)->GetMaxTorque() : 0;
    case 24:
      return m_kind == K::Friction ? static_cast<b2FrictionJoint*>(m_joint)->GetMaxForce() : 0;
    default:
      return 0;
  }
}

void CPhysicsJoint::SetValue(int32_t code, float value) {
  using K = PhysicsJointKind;
  if (!Physics_Check(Physics_Finite(value), "b2IsValid(value)")) return;
  switch (code) {
    case 7:
      if (m_kind != K::Revolute && m_kind != K::Prismatic && m_kind != K::Wheel) return;
      WakeBodies();
      if (m_kind == K::Revolute) static_cast<b2RevoluteJoint*>(m_joint)->SetMotorSpeed(value);
      if (m_kind == K::Prismatic) static_cast<b2PrismaticJoint*>(m_joint)->SetMotorSpeed(value);
      if (m_kind == K::Wheel) static_cast<b2WheelJoint*>(m_joint)->SetMotorSpeed(value);
      return;
    case 10:
      if (m_kind != K::Revolute && m_kind != K::Wheel) return;
      if (!Physics_CheckAmount(value, "b2IsValid(torque) && torque >= 0.0f")) return;
      // The bodies wake even when the value stays as it was.
      WakeBodies();
      if (m_kind == K::Revolute) static_cast<b2RevoluteJoint*>(m_joint)->SetMaxMotorTorque(value);
      if (m_kind == K::Wheel) static_cast<b2WheelJoint*>(m_joint)->SetMaxMotorTorque(value);
      return;
    case 14:
      if (m_kind != K::Prismatic || !Physics_CheckAmount(value, "b2IsValid(force) && force >= 0.0f")) return;
      WakeBodies();
      static_cast<b2PrismaticJoint*>(m_joint)->SetMaxMotorForce(value);
      return;
    case 15:
      if (m_kind != K::Distance) return;
      length = value;
      ApplySpring();
      return;
    case 17:
    case 18:
      if (m_kind != K::Distance && m_kind != K::Wheel && m_kind != K::Weld) return;
      if (!Physics_CheckAmount(value, code == 17 ? "b2IsValid(dampingRatio) && dampingRatio >= 0.0f"
                                                 : "b2IsValid(frequencyHertz) && frequencyHertz >= 0.0f"))
        return;
      (code == 17 ? dampingRatio : frequency) = value;
      ApplySpring();
      return;
    case 19:
    case 20: {
      if (m_kind != K::Revolute) return;
      auto* joint = static_cast<b2RevoluteJoint*>(m_joint);
      float lower = code == 19 ? value * kDegreesToRadians : joint->GetLowerLimit();
      float upper = code == 20 ? value * kDegreesToRadians : joint->GetUpperLimit();
      if (Physics_Check(lower <= upper, "lower <= upper")) joint->SetLimits(lower, upper);
      return;
    }
    case 21:
      if (m_kind == K::Revolute) static_cast<b2RevoluteJoint*>(m_joint)->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (m_kind != K::Rope) return;
      length = value;
      static_cast<b2DistanceJoint*>(m_joint)->SetMaxLength(value);
      return;
    case 23:
      if (m_kind == K::Friction && Physics_CheckAmount(value, "b2IsValid(torque) && torque >= 0.0f"))
        static_cast<b2FrictionJoint*>(m_joint)->SetMaxTorque(value);
      return;
    case 24:
      if (m_kind == K::Friction && Physics_CheckAmount(value, "b2IsValid(force) && force >= 0.0f"))
        static_cast<b2FrictionJoint*>(m_joint)->SetMaxForce(value);
      return;
    default:
      return;
  }
}
