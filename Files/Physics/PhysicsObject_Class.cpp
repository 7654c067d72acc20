// The physics body of an instance: its fixtures and what scripts do to the body.
#include "Files/Physics/PhysicsObject_Class.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"

namespace {

// Scripts give angles in degrees and the library takes radians: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = kPhysicsPi / 180.0f;

// Negative friction would make the library's mixed friction of a pair the root of a negative number.
float CheckedFriction(float friction) {
  // A refused friction does not stop the binding: the fixture is made with 0.2, the value a new
  // definition starts with.
  return Physics_CheckAmount(friction, "b2IsValid(friction) && friction >= 0.0f") ? friction : 0.2f;
}

}  // namespace

// The library's SetAwake(true) also restarts the sleep timer, so a body already awake is left
// alone. The object's own flag is set whatever the body's type and whether or not it slept.
void PhysicsObject_Wake(b2Body* body) {
  if (!body->IsAwake()) body->SetAwake(true);
  if (CPhysicsObject* object = CPhysicsObject::Of(body)) object->staticAwake = true;
}

// Goes from the body to its instance and back, and answers only when both ends agree. Null for a
// body without an instance, or when the instance's object is gone or holds another body.
CPhysicsObject* CPhysicsObject::Of(const b2Body* body) {
  CInstance* instance = InstanceOf(body);
  CPhysicsObject* object = instance != nullptr ? instance->i_physicsobject : nullptr;
  return object != nullptr && object->Body() == body ? object : nullptr;
}

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float xOffset, float yOffset)
    : m_world(world), m_body(body), m_xOffset(xOffset), m_yOffset(yOffset), m_categorySlot(categorySlot) {
  StorePreviousPosition();
}

// Makes every library fixture of one binding under one key, so a chain of five edges is still a
// single entry in m_fixtures. RemoveFixture does not give keys back for reuse.
int32_t CPhysicsObject::AddFixture(const CPhysicsFixture& definition, const PhysicsShapes& shapes) {
  int32_t key = m_nextKey++;
  auto binding = std::make_unique<PhysicsBinding>();
  binding->object = this;
  binding->key = key;
  // Category and mask stay on the binding as 32-bit words; only the group goes into the library's
  // filter, whose own category and mask are 16 bits wide and keep their defaults here.
  binding->category = definition.category;
  binding->mask = definition.mask;
  binding->chain = definition.Kind() == PhysicsShapeKind::Chain;

  b2FixtureDef fixture;
  fixture.friction = CheckedFriction(definition.friction);
  // Restitution need only be finite, so a negative one passes, unlike friction and density. A
  // refused value becomes 0.
  fixture.restitution =
      Physics_Check(Physics_Finite(definition.restitution), "b2IsValid(restitution)") ? definition.restitution : 0.0f;
  fixture.density =
      Physics_CheckAmount(definition.density, "b2IsValid(density) && density >= 0.0f") ? definition.density : 0.0f;
  fixture.isSensor = definition.sensor != 0;
  fixture.filter.groupIndex = definition.group;
  // The library fixtures point at the binding itself. It lives on the heap, so its address holds
  // when the unique_ptr moves into the map below.
  fixture.userData.pointer = reinterpret_cast<uintptr_t>(binding.get());
  if (shapes.single != nullptr) {
    fixture.shape = shapes.single;
    binding->fixtures.push_back(m_body->CreateFixture(&fixture));
  }
  // The library clones the shape in CreateFixture, so the caller's shapes need not outlive this
  // call.
  for (const b2EdgeShape& edge : shapes.edges) {
    fixture.shape = &edge;
    binding->fixtures.push_back(m_body->CreateFixture(&fixture));
  }
  for (b2Fixture* made : binding->fixtures) PhysicsWorld_AddPairBox(made);
  m_fixtures[key] = std::move(binding);
  return key;
}

PhysicsBinding* CPhysicsObject::Binding(int32_t key) const {
  auto found = m_fixtures.find(key);
  return found != m_fixtures.end() ? found->second.get() : nullptr;
}

// The binding is erased last because the library fixtures point to it, and destroying a fixture
// can still report the end of its contacts. DestroyFixture also works out the body's mass again
// from the fixtures left, which drops figures set by SetMassProperties.
bool CPhysicsObject::RemoveFixture(int32_t key) {
  auto found = m_fixtures.find(key);
  if (found == m_fixtures.end() || m_body == nullptr) return false;
  m_world->ForgetFixture(found->second.get());
  for (b2Fixture* fixture : found->second->fixtures) m_body->DestroyFixture(fixture);
  m_fixtures.erase(found);
  return true;
}

// The world destroys the body while the bindings its fixtures point to still exist. Clearing
// m_body makes a second call harmless and makes RemoveFixture answer false.
void CPhysicsObject::Free() {
  if (m_body != nullptr) m_world->DestroyBody(this);
  m_body = nullptr;
  m_fixtures.clear();
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (!Physics_Check(Physics_Finite(x) && Physics_Finite(y), "position.IsValid()")) return;
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  // Comes after SetTransform so that the boxes are moved to the new transform, not the old one.
  PhysicsWorld_MovePairBoxes(m_body, m_body->GetTransform());
  // SetTransform does not wake a sleeping body by itself.
  Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
  if (!Physics_Check(Physics_Finite(degrees), "b2IsValid(angle)")) return;
  m_body->SetTransform(m_body->GetPosition(), degrees * kDegreesToRadians);
  PhysicsWorld_MovePairBoxes(m_body, m_body->GetTransform());
  Wake();
}

// Point and force are in world coordinates. A force off the centre of mass also turns the body:
// (0, 5) applied 1 metre to the right of it gives a torque of 5.
void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  if (!Physics_Check(Physics_Finite(b2Vec2(x, y)) && Physics_Finite(b2Vec2(fx, fy)), "force.IsValid()")) return;
  m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  if (!Physics_Check(Physics_Finite(b2Vec2(x, y)) && Physics_Finite(b2Vec2(ix, iy)), "impulse.IsValid()")) return;
  // An impulse changes the velocity at once: (4, 0) through the centre of a body of mass 2 adds 2
  // metres per second along x.
  m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  b2Vec2 point = m_body->GetWorldPoint(b2Vec2(x, y));
  // The vector is only rotated, while the point is also moved by the body's position. On a body
  // turned by 90 degrees a local force of (1, 0) becomes (0, 1). ApplyForce then checks the
  // converted figures.
  b2Vec2 force = m_body->GetWorldVector(b2Vec2(fx, fy));
  ApplyForce(point.x, point.y, force.x, force.y);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
  if (m_body->GetType() != b2_dynamicBody) return;
  b2Vec2 point = m_body->GetWorldPoint(b2Vec2(x, y));
  b2Vec2 impulse = m_body->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(point.x, point.y, impulse.x, impulse.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (m_body->GetType() != b2_dynamicBody || !Physics_Check(Physics_Finite(torque), "b2IsValid(torque)")) return;
  m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (m_body->GetType() != b2_dynamicBody || !Physics_Check(Physics_Finite(impulse), "b2IsValid(impulse)")) return;
  m_body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia) {
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  if (!Physics_Check(Physics_Finite(mass) && Physics_Finite(data.center) && Physics_Finite(inertia),
                     "massData->IsValid()"))
    return;
  // The library takes the inertia about the body origin and moves it to the centre; what is left must be
  // more than nothing (a mass of 0 or less counts as 1).
  if (m_body->GetType() == b2_dynamicBody && inertia > 0.0f && !m_body->IsFixedRotation()) {
    float effectiveMass = mass > 0.0f ? mass : 1.0f;
    // With mass 2 and centre (1, 0), an inertia of 3 leaves 3 - 2 * 1 = 1 and passes; an inertia
    // of 2 leaves 0 and the body keeps its old mass data.
    if (!Physics_Check(inertia - effectiveMass * b2Dot(data.center, data.center) > 0.0f, "m_I > 0.0f")) return;
  }
  m_body->SetMassData(&data);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!Physics_Check(Physics_Finite(vx) && Physics_Finite(vy), "v.IsValid()")) return;
  b2Vec2 v(vx, vy);
  // The library ignores a velocity given to a static body, so the type must change first. A zero
  // velocity leaves the body static.
  if (b2Dot(v, v) > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  m_body->SetLinearVelocity(v);
  Wake();
}

// Does not change the body's type as SetLinearVelocity does, so a static body stays static and the
// library ignores the velocity.
void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (!Physics_Check(Physics_Finite(degreesPerSecond), "b2IsValid(w)")) return;
  m_body->SetAngularVelocity(degreesPerSecond * kDegreesToRadians);
  Wake();
}

void CPhysicsObject::SetLinearDamping(float damping) {
  if (Physics_CheckAmount(damping, "b2IsValid(linearDamping) && linearDamping >= 0.0f"))
    m_body->SetLinearDamping(damping);
}

void CPhysicsObject::SetAngularDamping(float damping) {
  if (Physics_CheckAmount(damping, "b2IsValid(angularDamping) && angularDamping >= 0.0f"))
    m_body->SetAngularDamping(damping);
}

// The first fixture speaks for the whole binding, since AddFixture and SetFriction give all of
// them the same value. An unknown key or a binding without fixtures reads as 0.
float CPhysicsObject::GetFriction(int32_t key) const {
  const PhysicsBinding* binding = Binding(key);
  return binding != nullptr && !binding->fixtures.empty() ? binding->fixtures[0]->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t key) const {
  const PhysicsBinding* binding = Binding(key);
  return binding != nullptr && !binding->fixtures.empty() ? binding->fixtures[0]->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t key) const {
  const PhysicsBinding* binding = Binding(key);
  return binding != nullptr && !binding->fixtures.empty() ? binding->fixtures[0]->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t key, float value) {
  PhysicsBinding* binding = Binding(key);
  if (binding == nullptr || !Physics_CheckAmount(value, "b2IsValid(friction) && friction >= 0.0f")) return;
  // The library's call leaves contacts that already exist with the friction they were mixed with.
  for (b2Fixture* fixture : binding->fixtures) fixture->SetFriction(value);
}

void CPhysicsObject::SetDensity(int32_t key, float value) {
  PhysicsBinding* binding = Binding(key);
  if (binding == nullptr || !Physics_CheckAmount(value, "b2IsValid(density) && density >= 0.0f")) return;
  for (b2Fixture* fixture : binding->fixtures) fixture->SetDensity(value);
  // Changing a density does not change the mass until this call, made once after all fixtures are
  // set. A 2 x 2 metre box of density 3 then weighs 12. It also replaces figures set by
  // SetMassProperties.
  m_body->ResetMassData();
}

void CPhysicsObject::SetRestitution(int32_t key, float value) {
  PhysicsBinding* binding = Binding(key);
  if (binding == nullptr || !Physics_Check(Physics_Finite(value), "b2IsValid(restitution)")) return;
  for (b2Fixture* fixture : binding->fixtures) fixture->SetRestitution(value);
}
