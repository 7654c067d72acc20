// The physics entries of the built-in instance variables. Positions and velocities are pixels (the
// library's metres divided by the world's scale), angles degrees; results of angle and speed conversions
// are single precision. Writes that succeed answer true; the damping and bullet writes do not wake the
// body.
#include "Files/Variable/Variable_BuiltInPhysics.h"

#include <cmath>

#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"

namespace {

// Degrees per radian, about 57.2958, in single precision: an angle of 1.5708 radians reads as
// about 90.
constexpr float kToDegrees = 180.0f / kPhysicsPi;

bool Give(ScriptValue* out, double value) {
  ScriptValue_InitReal(out, value);
  return true;
}
// Used when the body, the running world or the contact is missing. The output still becomes a real
// 0.
bool Fail(ScriptValue* out) {
  ScriptValue_InitReal(out, 0);
  return false;
}
float FloatOf(const ScriptValue* value) { return static_cast<float>(ScriptValue_NumberOrZero(value)); }
// The limit itself is off: 0.5 gives false and 0.51 true. A negative number is false too, unlike
// in the solid and visible entries.
bool On(const ScriptValue* value) { return ScriptValue_NumberOrZero(value) > 0.5; }

// Gives the physics object only if it also has a body, so callers can use Body() without checking
// again. A null instance, one without a physics object and one whose object has no body all give
// null.
CPhysicsObject* BodyOf(const CInstance* self) {
  CPhysicsObject* object = self != nullptr ? self->i_physicsobject : nullptr;
  return object != nullptr && object->Body() != nullptr ? object : nullptr;
}

// Entries that need only the body.
template <typename Read>
bool ReadBody(CInstance* self, ScriptValue* out, Read read) {
  // The read callback runs only with a body present, and its int or float result widens to the
  // real that Give stores.
  CPhysicsObject* object = BodyOf(self);
  return object != nullptr ? Give(out, read(object, object->Body())) : Fail(out);
}
// The callback runs before this returns, which is why the setters below can capture their value
// parameter by reference.
template <typename Write>
bool WriteBody(CInstance* self, Write write) {
  CPhysicsObject* object = BodyOf(self);
  if (object == nullptr) return false;
  write(object, object->Body());
  return true;
}

// Entries that need the body and the running world: f is its scale (metres per pixel).
template <typename Read>
bool ReadScaled(CInstance* self, ScriptValue* out, Read read) {
  // Both the body and the world are needed, and either one missing makes the read fail. With a
  // scale of 0.1 a body at 3.2 metres reads as 32 pixels.
  CPhysicsObject* object = BodyOf(self);
  CPhysicsWorld* world = Physics_RunningWorld();
  return object != nullptr && world != nullptr ? Give(out, read(object, object->Body(), world->m_scale)) : Fail(out);
}
template <typename Write>
bool WriteScaled(CInstance* self, Write write) {
  CPhysicsObject* object = BodyOf(self);
  CPhysicsWorld* world = Physics_RunningWorld();
  // Checked before the callback runs, so a failed write leaves the body as it was.
  if (object == nullptr || world == nullptr) return false;
  write(object, object->Body(), world->m_scale);
  return true;
}

// The room speed in steps per second, which links the library's velocity per second to the
// phy_speed entries, which count per step.
float RoomSpeed() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_speed) : 0.0f; }

// Metres per second become pixels per second and then pixels per step: 6 m/s at scale 0.1 and room
// speed 30 is 60 pixels per second, or 2 per step.
float SpeedX(const b2Body* body, float f) { return body->GetLinearVelocity().x / f / RoomSpeed(); }
float SpeedY(const b2Body* body, float f) { return body->GetLinearVelocity().y / f / RoomSpeed(); }

// The collision entries read the contact being dispatched.
template <bool (CPhysicsWorld::*Read)(const CInstance*, int32_t, float*, float*) const, bool Y>
bool ReadContact(CInstance* self, int32_t index, ScriptValue* out) {
  // Read chooses between point and normal, Y the coordinate to give. The reader fills both
  // coordinates and one is dropped. It answers false when it has nothing for this instance and
  // index, and the variable then reads 0 and fails. No body is asked for here; self goes to the
  // reader as it is.
  CPhysicsWorld* world = Physics_RunningWorld();
  float x = 0, y = 0;
  if (world == nullptr || !(world->*Read)(self, index, &x, &y)) return Fail(out);
  return Give(out, Y ? y : x);
}

}  // namespace

using Object = CPhysicsObject*;
using Body = b2Body*;

bool GV_PhyRotation(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetAngle() * kToDegrees; });
}
// The number is passed on as the script wrote it, without a conversion to radians here, although
// the getter converts from them.
bool SV_PhyRotation(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object o, Body) { o->SetRotation(FloatOf(value)); });
}

bool GV_PhyPositionX(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return b->GetPosition().x / f; });
}
// SetPosition takes both coordinates in metres. Only the new x is multiplied by the scale; y comes
// from the body and is already in metres, so scaling it as well would move the body vertically.
bool SV_PhyPositionX(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteScaled(self, [&](Object o, Body b, float f) { o->SetPosition(FloatOf(value) * f, b->GetPosition().y); });
}
bool GV_PhyPositionY(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return b->GetPosition().y / f; });
}
// As for x, with the body's own x passed back unscaled.
bool SV_PhyPositionY(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteScaled(self, [&](Object o, Body b, float f) { o->SetPosition(b->GetPosition().x, FloatOf(value) * f); });
}

bool GV_PhyAngularVelocity(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetAngularVelocity() * kToDegrees; });
}
// As with the rotation, the value is handed over unconverted, while the getter turns the body's
// radians per second into degrees.
bool SV_PhyAngularVelocity(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object o, Body) { o->SetAngularVelocity(FloatOf(value)); });
}

// Pixels per second. phy_speed_x gives the same velocity per step.
bool GV_PhyLinearVelocityX(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return b->GetLinearVelocity().x / f; });
}
// The body's other component is passed back in metres per second, so writing x leaves the vertical
// motion alone.
bool SV_PhyLinearVelocityX(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteScaled(
      self, [&](Object o, Body b, float f) { o->SetLinearVelocity(FloatOf(value) * f, b->GetLinearVelocity().y); });
}
bool GV_PhyLinearVelocityY(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return b->GetLinearVelocity().y / f; });
}
// Two writes, x and then y, add up to the full velocity, because each one reads the other
// component back from the body.
bool SV_PhyLinearVelocityY(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteScaled(
      self, [&](Object o, Body b, float f) { o->SetLinearVelocity(b->GetLinearVelocity().x, FloatOf(value) * f); });
}

bool GV_PhySpeedX(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return SpeedX(b, f); });
}
// The reverse of SpeedX: 2 pixels per step at scale 0.1 and room speed 30 becomes 2 * 0.1 * 30 = 6
// metres per second.
bool SV_PhySpeedX(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteScaled(self, [&](Object o, Body b, float f) {
    o->SetLinearVelocity(FloatOf(value) * f * RoomSpeed(), b->GetLinearVelocity().y);
  });
}
bool GV_PhySpeedY(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return SpeedY(b, f); });
}
// The factor is the same as for x, and the x velocity is kept as the body has it.
bool SV_PhySpeedY(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteScaled(self, [&](Object o, Body b, float f) {
    o->SetLinearVelocity(b->GetLinearVelocity().x, FloatOf(value) * f * RoomSpeed());
  });
}

bool GV_PhyAngularDamping(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetAngularDamping(); });
}
bool SV_PhyAngularDamping(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object o, Body) { o->SetAngularDamping(FloatOf(value)); });
}
bool GV_PhyLinearDamping(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetLinearDamping(); });
}
bool SV_PhyLinearDamping(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object o, Body) { o->SetLinearDamping(FloatOf(value)); });
}

bool GV_PhyBullet(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->IsBullet() ? 1 : 0; });
}
// Set on the body directly, like the two flags below, and not through the physics object.
bool SV_PhyBullet(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object, Body b) { b->SetBullet(On(value)); });
}
bool GV_PhyFixedRotation(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->IsFixedRotation() ? 1 : 0; });
}
// Turning this on or off makes Box2D clear the angular velocity, so phy_angular_velocity reads 0
// afterwards.
bool SV_PhyFixedRotation(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object, Body b) { b->SetFixedRotation(On(value)); });
}
bool GV_PhyActive(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->IsEnabled() ? 1 : 0; });
}
// A disabled body still exists, so BodyOf keeps finding it and the other entries can still be read
// and written.
bool SV_PhyActive(CInstance* self, int32_t, const ScriptValue* value) {
  return WriteBody(self, [&](Object, Body b) { b->SetEnabled(On(value)); });
}

bool GV_PhyMass(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetMass(); });
}
// The library's inertia is already taken about the body origin.
bool GV_PhyInertia(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetInertia(); });
}
// The centre of mass in world coordinates, so it moves with the body. It differs from
// phy_position_x when the mass is not centred on the body origin.
bool GV_PhyComX(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return b->GetWorldCenter().x / f; });
}
bool GV_PhyComY(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) { return b->GetWorldCenter().y / f; });
}
bool GV_PhySpeed(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object, Body b, float f) {
    // The length of the per-step velocity: components of 3 and 4 give 5. It has no direction, so
    // it is not negative.
    float x = SpeedX(b, f), y = SpeedY(b, f);
    return std::sqrt(x * x + y * y);
  });
}
// A static body reads 0 both here and in phy_kinematic.
bool GV_PhyDynamic(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetType() == b2_dynamicBody ? 1 : 0; });
}
bool GV_PhyKinematic(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object, Body b) { return b->GetType() == b2_kinematicBody ? 1 : 0; });
}
// Asks the physics object, not the body, and turns the answer round: awake reads 0.
bool GV_PhySleeping(CInstance* self, int32_t, ScriptValue* out) {
  return ReadBody(self, out, [](Object o, Body) { return o->IsAwake() ? 0 : 1; });
}
// The object keeps the earlier position in metres, so it is scaled on reading just like
// phy_position_x and the two can be subtracted directly.
bool GV_PhyPositionXPrevious(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object o, Body, float f) { return o->PreviousX() / f; });
}
bool GV_PhyPositionYPrevious(CInstance* self, int32_t, ScriptValue* out) {
  return ReadScaled(self, out, [](Object o, Body, float f) { return o->PreviousY() / f; });
}

// Needs the world but no body. The count tells a script which indices are worth asking for in
// phy_collision_x and its kin.
bool GV_PhyCollisionPoints(CInstance* self, int32_t, ScriptValue* out) {
  CPhysicsWorld* world = Physics_RunningWorld();
  return world != nullptr ? Give(out, world->GetCollisionPointCount(self)) : Fail(out);
}
// The index is the script's array index and picks the contact point. It is not checked here; the
// world's reader decides whether it is valid.
bool GV_PhyCollisionX(CInstance* self, int32_t index, ScriptValue* out) {
  return ReadContact<&CPhysicsWorld::GetCollisionPoint, false>(self, index, out);
}
bool GV_PhyCollisionY(CInstance* self, int32_t index, ScriptValue* out) {
  return ReadContact<&CPhysicsWorld::GetCollisionPoint, true>(self, index, out);
}
// Takes the same index as the collision points. The component is given as the world's reader
// supplies it, with no scaling here.
bool GV_PhyColNormalX(CInstance* self, int32_t index, ScriptValue* out) {
  return ReadContact<&CPhysicsWorld::GetCollisionNormal, false>(self, index, out);
}
bool GV_PhyColNormalY(CInstance* self, int32_t index, ScriptValue* out) {
  return ReadContact<&CPhysicsWorld::GetCollisionNormal, true>(self, index, out);
}
