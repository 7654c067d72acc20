// The world's joints: definitions filled from script arguments (pixels become metres), checked as the
// library checks them, and made with a record under the next joint id.
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"

namespace {

// A value the library would refuse stays the definition's default.
void Take(float* field, float value, const char* expression) {
  if (Physics_Check(Physics_Finite(value), expression)) *field = value;
}
void TakeAmount(float* field, float value, const char* expression) {
  if (Physics_CheckAmount(value, expression)) *field = value;
}
bool Valid(const b2Vec2& v, const char* expression) { return Physics_Check(Physics_Finite(v), expression); }
// Limits that are not numbers, or that cross, stay the definition's defaults.
void TakeLimits(float* lowerField, float* upperField, float lower, float upper, const char* expression) {
  if (!Physics_Check(Physics_Finite(lower) && Physics_Finite(upper) && lower <= upper, expression)) return;
  *lowerField = lower;
  *upperField = upper;
}
// The bodies go in first: the library's initialisation from anchors that are numbers fills in the rest,
// and without it the anchors keep the definition's defaults.
template <typename Definition>
void Bodies(Definition& d, CPhysicsObject* a, CPhysicsObject* b) {
  d.bodyA = a->Body();
  d.bodyB = b->Body();
}

}  // namespace

bool CPhysicsWorld::JointBodies(CPhysicsObject* a, CPhysicsObject* b) const {
  if (a == nullptr || b == nullptr || a->Body() == nullptr || b->Body() == nullptr) return false;
  if (a->World() != this || b->World() != this) return false;
  if (!Physics_Check(a->Body() != b->Body(), "def->bodyA != def->bodyB")) return false;
  PhysicsObject_Wake(a->Body());
  PhysicsObject_Wake(b->Body());
  return true;
}

int32_t CPhysicsWorld::FinishJoint(const b2JointDef& definition, PhysicsJointKind kind, float frequency,
                                   float dampingRatio, float length) {
  CPhysicsJoint* joint = PhysicsJoint_Create(this, definition, kind);
  joint->frequency = frequency;
  joint->dampingRatio = dampingRatio;
  joint->length = length;
  joint->ApplySpring();
  return joint->Id();
}

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                           bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2DistanceJointDef d;
  b2Vec2 anchorA(x1 * m_scale, y1 * m_scale), anchorB(x2 * m_scale, y2 * m_scale);
  Bodies(d, a, b);
  float length = d.length;
  if (Valid(anchorA, "anchorA.IsValid()") && Valid(anchorB, "anchorB.IsValid()")) {
    d.Initialize(a->Body(), b->Body(), anchorA, anchorB);
    length = (anchorB - anchorA).Length();  // the library keeps its own no shorter than its slop
  }
  d.collideConnected = collideConnected;
  return FinishJoint(d, PhysicsJointKind::Distance, 0, 0, length);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       float maxLength, bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2DistanceJointDef d;
  Bodies(d, a, b);
  b2Vec2 anchorA(x1 * m_scale, y1 * m_scale), anchorB(x2 * m_scale, y2 * m_scale);
  if (Valid(anchorA, "anchorA.IsValid()")) d.localAnchorA = d.bodyA->GetLocalPoint(anchorA);
  if (Valid(anchorB, "anchorB.IsValid()")) d.localAnchorB = d.bodyB->GetLocalPoint(anchorB);
  // A rope holds its bodies no further apart than its length and lets them come as close as they like.
  Take(&d.maxLength, maxLength * m_scale, "b2IsValid(maxLength)");
  d.minLength = b2_linearSlop;
  d.length = d.maxLength;
  d.collideConnected = collideConnected;
  return FinishJoint(d, PhysicsJointKind::Rope, 0, 0, d.maxLength);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerAngle,
                                           float upperAngle, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                           bool enableMotor, bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2RevoluteJointDef d;
  b2Vec2 anchor(x * m_scale, y * m_scale);
  Bodies(d, a, b);
  if (Valid(anchor, "anchor.IsValid()")) d.Initialize(a->Body(), b->Body(), anchor);
  TakeLimits(&d.lowerAngle, &d.upperAngle, lowerAngle, upperAngle, "lower <= upper");
  d.enableLimit = enableLimit;
  TakeAmount(&d.maxMotorTorque, maxMotorTorque, "b2IsValid(torque) && torque >= 0.0f");
  Take(&d.motorSpeed, motorSpeed, "b2IsValid(speed)");
  d.enableMotor = enableMotor;
  d.collideConnected = collideConnected;
  return FinishJoint(d, PhysicsJointKind::Revolute, 0, 0);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool enableLimit,
                                            float maxMotorForce, float motorSpeed, bool enableMotor,
                                            bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2PrismaticJointDef d;
  b2Vec2 anchor(x * m_scale, y * m_scale), axis(axisX, axisY);
  Bodies(d, a, b);
  if (Valid(anchor, "anchor.IsValid()") && Valid(axis, "axis.IsValid()"))
    d.Initialize(a->Body(), b->Body(), anchor, axis);
  TakeLimits(&d.lowerTranslation, &d.upperTranslation, lower * m_scale, upper * m_scale,
             "m_lowerTranslation <= m_upperTranslation");
  d.enableLimit = enableLimit;
  TakeAmount(&d.maxMotorForce, maxMotorForce, "b2IsValid(force) && force >= 0.0f");
  Take(&d.motorSpeed, motorSpeed, "b2IsValid(speed)");
  d.enableMotor = enableMotor;
  d.collideConnected = collideConnected;
  return FinishJoint(d, PhysicsJointKind::Prismatic, 0, 0);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY,
                                         float groundBX, float groundBY, float localAX, float localAY, float localBX,
                                         float localBY, float ratio, bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2PulleyJointDef d;
  b2Vec2 groundA(groundAX * m_scale, groundAY * m_scale), groundB(groundBX * m_scale, groundBY * m_scale);
  b2Vec2 anchorA = a->Body()->GetWorldPoint(b2Vec2(localAX, localAY));
  b2Vec2 anchorB = b->Body()->GetWorldPoint(b2Vec2(localBX, localBY));
  float checkedRatio = Physics_Check(Physics_Finite(ratio) && ratio > b2_epsilon, "ratio > b2_epsilon") ? ratio : 1.0f;
  Bodies(d, a, b);
  if (Valid(groundA, "groundA.IsValid()") && Valid(groundB, "groundB.IsValid()") &&
      Valid(anchorA, "anchorA.IsValid()") && Valid(anchorB, "anchorB.IsValid()"))
    d.Initialize(a->Body(), b->Body(), groundA, groundB, anchorA, anchorB, checkedRatio);
  d.ratio = checkedRatio;
  d.collideConnected = collideConnected;
  return FinishJoint(d, PhysicsJointKind::Pulley, 0, 0);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool enableMotor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2WheelJointDef d;
  b2Vec2 anchor(x * m_scale, y * m_scale), axis(axisX, axisY);
  Bodies(d, a, b);
  if (Valid(anchor, "anchor.IsValid()") && Valid(axis, "axis.IsValid()"))
    d.Initialize(a->Body(), b->Body(), anchor, axis);
  d.enableMotor = enableMotor;
  TakeAmount(&d.maxMotorTorque, maxMotorTorque, "b2IsValid(torque) && torque >= 0.0f");
  Take(&d.motorSpeed, motorSpeed, "b2IsValid(speed)");
  d.collideConnected = collideConnected;
  float hertz = 0, ratio = 0;
  TakeAmount(&hertz, frequency, "b2IsValid(frequencyHertz) && frequencyHertz >= 0.0f");
  TakeAmount(&ratio, dampingRatio, "b2IsValid(dampingRatio) && dampingRatio >= 0.0f");
  return FinishJoint(d, PhysicsJointKind::Wheel, hertz, ratio);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float angleDegrees,
                                       float frequency, float dampingRatio, bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2WeldJointDef d;
  b2Vec2 anchor(x * m_scale, y * m_scale);
  Bodies(d, a, b);
  if (Valid(anchor, "anchor.IsValid()")) d.Initialize(a->Body(), b->Body(), anchor);
  Take(&d.referenceAngle, -angleDegrees * kPhysicsPi / 180.0f, "b2IsValid(referenceAngle)");
  d.collideConnected = collideConnected;
  float hertz = 0, ratio = 0;
  TakeAmount(&hertz, frequency, "b2IsValid(frequencyHertz) && frequencyHertz >= 0.0f");
  TakeAmount(&ratio, dampingRatio, "b2IsValid(dampingRatio) && dampingRatio >= 0.0f");
  return FinishJoint(d, PhysicsJointKind::Weld, hertz, ratio);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collideConnected) {
  if (!JointBodies(a, b)) return -1;
  b2FrictionJointDef d;
  b2Vec2 anchor(x * m_scale, y * m_scale);
  Bodies(d, a, b);
  if (Valid(anchor, "anchor.IsValid()")) d.Initialize(a->Body(), b->Body(), anchor);
  TakeAmount(&d.maxForce, maxForce, "b2IsValid(force) && force >= 0.0f");
  TakeAmount(&d.maxTorque, maxTorque, "b2IsValid(torque) && torque >= 0.0f");
  d.collideConnected = collideConnected;
  return FinishJoint(d, PhysicsJointKind::Friction, 0, 0);
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio) {
  auto turns = [this](const CPhysicsJoint* joint) {
    return joint != nullptr && joint->World() == this &&
           (joint->Kind() == PhysicsJointKind::Revolute || joint->Kind() == PhysicsJointKind::Prismatic);
  };
  if (!turns(joint1) || !turns(joint2)) return -1;
  // The gear drives the second body of each joint. One static driven body beside one that moves would
  // leave the first joint's other body out of the gear's island when the world steps (the library does
  // not join islands across static bodies), and the gear would read a body that is not there: refused. A
  // gear between two static driven bodies is in no island at all, never solved, and harmless.
  b2Body* driven[2] = {joint1->Joint()->GetBodyB(), joint2->Joint()->GetBodyB()};
  bool staticA = driven[0]->GetType() == b2_staticBody, staticB = driven[1]->GetType() == b2_staticBody;
  if (!Physics_Check(!staticA || staticB, "m_bodyA->m_type == b2_dynamicBody") ||
      !Physics_Check(!staticB || staticA, "m_bodyB->m_type == b2_dynamicBody"))
    return -1;
  if (!JointBodies(a, b)) return -1;
  b2GearJointDef d;
  Bodies(d, a, b);
  d.joint1 = joint1->Joint();
  d.joint2 = joint2->Joint();
  Take(&d.ratio, ratio, "b2IsValid(ratio)");
  d.collideConnected = false;
  // The library stops the program unless both driven bodies are dynamic, though a kinematic or static one
  // is geared as well (it just never turns): it is dynamic while the gear is made and gets its type back
  // at once.
  b2BodyType types[2] = {driven[0]->GetType(), driven[1]->GetType()};
  for (b2Body* body : driven) body->SetType(b2_dynamicBody);
  int32_t id = FinishJoint(d, PhysicsJointKind::Gear, 0, 0);
  for (int32_t i = 0; i < 2; ++i) driven[i]->SetType(types[i]);
  return id;
}

bool CPhysicsWorld::DeleteJoint(int32_t id) { return PhysicsJoint_Delete(id); }
