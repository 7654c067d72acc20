// The physics built-ins. Arguments are reals; positions, offsets and lengths given in room pixels are
// multiplied by the running world's scale before they reach the physics module, angles in degrees become
// radians, and everything else passes unchanged. Flags are on above 0.5; ids, indices and codes round to
// the nearest integer.
#include "Files/Function/Function_Physics.h"

#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Room/Room_Main.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;
using Self = CInstance*;

constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
// Shared by binding and by physics_remove_fixture, so a change of wording shows up in both.
constexpr const char* kCannotBind = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNotValid = "  is not valid.";
constexpr const char* kNoJoint = "A joint does not exist";
// Multiplying by this turns degrees into radians: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = kPhysicsPi / 180.0f;

void Give(Result r, double value) { Function_ReturnReal(r, value); }
// Reporting does not end the handler by itself, so each caller returns or skips its work
// afterwards. The same false argument is used for the ordinary errors of the network built-ins.
void Report(const char* message) { Error_Runtime(message, false); }
// The test is strict, so exactly 0.5 is off, whereas the particle built-ins count 0.5 as on. Do
// not swap this for the shared flag reader. A NaN compares false and is also off.
bool Flag(Args a, int32_t i) { return a.Real(i) > 0.5; }

// The running room's world; reports message and gives null when there is none.
CPhysicsWorld* WorldOr(const char* message) {
  // Looked up afresh on each call, so a handler works on the room running now and keeps no world
  // pointer between calls.
  CPhysicsWorld* world = Physics_RunningWorld();
  if (world == nullptr) Report(message);
  return world;
}

// The fixture id is argument 0 for its callers. A null return has already been reported, so they
// just stop and the script gets one message.
CPhysicsFixture* FixtureOf(Args a) {
  CPhysicsFixture* fixture = PhysicsFixture_Find(a.Round(0));
  if (fixture == nullptr) Report(kNoFixture);
  return fixture;
}

// Three cases share one message: no calling instance, an instance with no physics object, and an
// object that has no body. The returned pointer therefore has a body behind it.
CPhysicsObject* BodyOf(Self self) {
  CPhysicsObject* object = self != nullptr ? self->i_physicsobject : nullptr;
  if (object == nullptr || object->Body() == nullptr) {
    Report(kNoBody);
    return nullptr;
  }
  return object;
}

// The instances a fixture target names: -1 the calling instance, -3 the room's instances, an id that
// instance, any other value the instances of that object. Marked and deactivated instances are left
// out. False after reporting an unknown instance id.
bool Targets(int32_t target, Self self, const char* notValid, std::vector<CInstance*>* out) {
  // Every branch below adds through this filter, so no way of naming a target can let in a marked
  // or deactivated instance.
  auto take = [out](CInstance* instance) {
    if (Instance_IsLive(instance)) out->push_back(instance);
  };
  if (target == kTargetSelf) {
    // The calling instance is looked up again by its id rather than taken from the pointer.
    // Without a calling instance the list stays empty and the call still succeeds.
    if (self != nullptr) take(Instance_Get(self->i_id));
  } else if (target == kTargetAll) {
    // With no running room the list is simply empty, which is not an error.
    if (g_RunRoom != nullptr)
      for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
        take(instance);
  } else if (target >= kTargetIdBase) {
    // Ids start at kTargetIdBase, so this test has to come before the object lookup. An unknown id
    // is the only failure; an id that is found but not live gives an empty list and true.
    CInstance* instance = Instance_Get(target);
    if (instance == nullptr) {
      Report(notValid);
      return false;
    }
    take(instance);
  } else if (CObject* object = Object_Get(target)) {
    // An index that names no object skips this branch, leaving the list empty with a true result.
    // Callers must cope with no targets.
    for (int32_t i = 0; i < object->instances.count; ++i) take(object->instances.items[i]);
  }
  return true;
}

// World built-ins.

void F_PhysicsWorldCreate(Result, Self, Self, Args a) {
  if (g_RunRoom == nullptr) return Report(kNoRoom);
  // The value is already in single precision when checked, so a tiny positive number such as 1e-60
  // has become 0 and is refused. Zero, negative, infinite and NaN scales stop here too, before an
  // existing world is touched.
  float scale = a.Float(0);
  // Every length is multiplied by the scale and every position divided by it.
  if (!Physics_Check(Physics_Finite(scale) && scale > 0, "scale > 0")) return;
  // A reference to the room's own field, so the assignment further down stores the new world in
  // the room. A plain pointer copy would lose it.
  CPhysicsWorld*& world = g_RunRoom->m_physicsWorld;
  if (world != nullptr) {
    // Calling this again keeps the existing world and changes only its scale and speed. Lengths
    // that were already multiplied by the old scale are not converted again here.
    world->m_scale = scale;
    // This goes back to the room's speed, so an earlier physics_world_update_speed is overridden
    // and has to be repeated after this call.
    world->m_updateSpeed = g_RunRoom->m_speed;
  } else {
    world = new CPhysicsWorld(scale, g_RunRoom->m_speed);
  }
}

// Separates two failures for the world setters: no running room, and a room without a world.
// Either one is reported once and gives null.
CPhysicsWorld* SettableWorld() {
  if (g_RunRoom == nullptr) {
    Report(kNoRoom);
    return nullptr;
  }
  return WorldOr(kNoWorld);
}

void F_PhysicsWorldGravity(Result, Self, Self, Args a) {
  CPhysicsWorld* world = SettableWorld();
  // Gravity is not multiplied by the scale. The finite check runs only when there is a world, and
  // it keeps a NaN or infinite component from reaching the simulation.
  if (world != nullptr && Physics_Check(Physics_Finite(b2Vec2(a.Float(0), a.Float(1))), "gravity.IsValid()"))
    world->SetGravity(a.Float(0), a.Float(1));
}

void F_PhysicsWorldUpdateSpeed(Result, Self, Self, Args a) {
  // Rounded to a whole number, so 59.6 becomes 60. No range is enforced at this level.
  if (CPhysicsWorld* world = SettableWorld()) world->m_updateSpeed = a.Round(0);
}

void F_PhysicsWorldUpdateIterations(Result, Self, Self, Args a) {
  if (CPhysicsWorld* world = SettableWorld()) world->m_iterations = a.Round(0);
}

void F_PhysicsWorldDrawDebug(Result, Self, Self, Args a) {
  // Truncated rather than rounded, so 3.9 selects 3 and not 4.
  if (CPhysicsWorld* world = WorldOr(kNoWorld)) world->DrawDebug(a.Trunc(0));
}

void F_PhysicsPauseEnable(Result, Self, Self, Args a) {
  CPhysicsWorld* world =
      WorldOr("physics_pause_enable() The current room does not have a physics world representation");
  // Stored as 1 or 0, never the script's raw number.
  if (world != nullptr) world->m_paused = Flag(a, 0) ? 1 : 0;
}

// Fixture definitions.

void F_PhysicsFixtureCreate(Result r, Self, Self, Args) { Give(r, PhysicsFixture_Create()->Id()); }

// Finds the fixture from argument 0 and runs the setter only if it exists. The setter runs before
// this returns, so the lambdas may capture the arguments by reference.
template <typename Set>
void WithFixture(Args a, Set set) {
  if (CPhysicsFixture* fixture = FixtureOf(a)) set(fixture);
}

void F_PhysicsFixtureSetKinematic(Result, Self, Self, Args a) {
  // Takes no flag, so this built-in can only turn the setting on.
  WithFixture(a, [](CPhysicsFixture* f) { f->kinematic = 1; });
}
void F_PhysicsFixtureSetAwake(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->awake = Flag(a, 1) ? 1 : 0; });
}
void F_PhysicsFixtureSetDensity(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->density = a.Float(1); });
}
void F_PhysicsFixtureSetRestitution(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->restitution = a.Float(1); });
}
void F_PhysicsFixtureSetFriction(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->friction = a.Float(1); });
}
void F_PhysicsFixtureSetCollisionGroup(Result, Self, Self, Args a) {
  // Box2D's collision group is a signed 16-bit number, so larger values wrap: 40000 becomes -25536
  // and 65536 becomes 0. Negative groups within range keep their sign.
  WithFixture(a, [&](CPhysicsFixture* f) { f->group = static_cast<int16_t>(a.Round(1)); });
}
void F_PhysicsFixtureSetSensor(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->sensor = Flag(a, 1) ? 1 : 0; });
}
void F_PhysicsFixtureSetLinearDamping(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->linearDamping = a.Float(1); });
}
void F_PhysicsFixtureSetAngularDamping(Result, Self, Self, Args a) {
  WithFixture(a, [&](CPhysicsFixture* f) { f->angularDamping = a.Float(1); });
}

// The shapes with lengths need the world's scale.
template <typename Set>
void WithScaledFixture(Args a, Set set) {
  // The fixture is checked before the world, so when both are missing only the fixture is
  // reported. The scale is applied at the moment of the call, so a world must exist before shapes
  // are given lengths, and a later change of scale does not redo them.
  CPhysicsFixture* fixture = FixtureOf(a);
  if (fixture == nullptr) return;
  if (CPhysicsWorld* world = WorldOr(kNoWorld)) set(fixture, world->m_scale);
}

void F_PhysicsFixtureSetCircleShape(Result, Self, Self, Args a) {
  // With a scale of 0.1, a radius of 32 pixels is handed over as 3.2.
  WithScaledFixture(a, [&](CPhysicsFixture* f, float s) { f->SetCircleShape(a.Float(1) * s); });
}
void F_PhysicsFixtureSetBoxShape(Result, Self, Self, Args a) {
  // The two lengths are only scaled; nothing is halved or doubled at this point.
  WithScaledFixture(a, [&](CPhysicsFixture* f, float s) { f->SetBoxShape(a.Float(1) * s, a.Float(2) * s); });
}
void F_PhysicsFixtureSetEdgeShape(Result, Self, Self, Args a) {
  WithScaledFixture(a, [&](CPhysicsFixture* f, float s) {
    f->SetEdgeShape(a.Float(1) * s, a.Float(2) * s, a.Float(3) * s, a.Float(4) * s);
  });
}
void F_PhysicsFixtureSetPolygonShape(Result, Self, Self, Args a) {
  // No lengths are involved, so no world is needed yet. The points follow through
  // physics_fixture_add_point, which does need one.
  WithFixture(a, [](CPhysicsFixture* f) { f->SetPolygonShape(); });
}
void F_PhysicsFixtureSetChainShape(Result, Self, Self, Args a) {
  // Argument 1 is a flag, not a length, so this also works before a world exists.
  WithFixture(a, [&](CPhysicsFixture* f) { f->SetChainShape(Flag(a, 1)); });
}
void F_PhysicsFixtureAddPoint(Result, Self, Self, Args a) {
  // Points are scaled one at a time as they arrive. AddPoint decides whether a point is
  // acceptable, and a refusal is reported without stopping the script's later calls from trying
  // other points.
  WithScaledFixture(a, [&](CPhysicsFixture* f, float s) {
    if (!f->AddPoint(a.Float(1) * s, a.Float(2) * s))
      Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
  });
}

// Both bind built-ins: the last binding's key, -1 when nothing was bound.
int32_t Function_Physics_BindFixture(Self self, Args a, float xOffset, float yOffset) {
  // The checks run in the order fixture, world, target, and each one that fails ends the call with
  // -1, so at most one of them is reported.
  CPhysicsFixture* fixture = FixtureOf(a);
  if (fixture == nullptr) return -1;
  CPhysicsWorld* world = WorldOr(kCannotBind);
  if (world == nullptr) return -1;
  int32_t target = a.Round(1);
  std::vector<CInstance*> targets;
  // The other instance is not accepted as a target: it gives -1 without a message. An unknown
  // instance id also gives -1, after Targets has reported it.
  if (target == kTargetOther || !Targets(target, self, kNotValid, &targets)) return -1;
  int32_t result = -1;
  // The targets were gathered beforehand, so the room's list is not being walked while bindings
  // are made. Each binding overwrites the result: three targets give the third one's key, and no
  // targets leave -1. The offsets are passed on as given, without scaling at this step.
  for (CInstance* instance : targets) result = world->BindFixture(fixture, instance, xOffset, yOffset);
  return result;
}

void F_PhysicsFixtureBind(Result r, Self self, Self, Args a) { Give(r, Function_Physics_BindFixture(self, a, 0, 0)); }
void F_PhysicsFixtureBindExt(Result r, Self self, Self, Args a) {
  // Differs from the plain bind only in taking the two offsets from arguments 2 and 3, where the
  // plain form uses 0 and 0.
  Give(r, Function_Physics_BindFixture(self, a, a.Float(2), a.Float(3)));
}
// The id goes straight to the delete without FixtureOf, so this handler reports nothing itself for
// an id that names no fixture.
void F_PhysicsFixtureDelete(Result, Self, Self, Args a) { PhysicsFixture_Delete(a.Round(0)); }

// Bodies: each acts on the calling instance's body.

template <typename Act>
void WithScaledBody(Self self, Act act) {
  // The body is checked before the world, so an instance without physics gets the body message
  // even if the room has no world either.
  CPhysicsObject* body = BodyOf(self);
  if (body == nullptr) return;
  if (CPhysicsWorld* world = WorldOr(kNoWorld)) act(body, world->m_scale);
}

void F_PhysicsApplyForce(Result, Self self, Self, Args a) {
  // Only the point of application is a length. At scale 0.1 the point (100, 50) becomes (10, 5),
  // while the force in arguments 2 and 3 is passed unchanged.
  WithScaledBody(
      self, [&](CPhysicsObject* b, float s) { b->ApplyForce(a.Float(0) * s, a.Float(1) * s, a.Float(2), a.Float(3)); });
}
void F_PhysicsApplyImpulse(Result, Self self, Self, Args a) {
  WithScaledBody(self, [&](CPhysicsObject* b, float s) {
    b->ApplyImpulse(a.Float(0) * s, a.Float(1) * s, a.Float(2), a.Float(3));
  });
}
void F_PhysicsApplyLocalForce(Result, Self self, Self, Args a) {
  // Prepares its arguments exactly as the plain force does; the difference in frame of reference
  // is left to the body's own method.
  WithScaledBody(self, [&](CPhysicsObject* b, float s) {
    b->ApplyLocalForce(a.Float(0) * s, a.Float(1) * s, a.Float(2), a.Float(3));
  });
}
void F_PhysicsApplyLocalImpulse(Result, Self self, Self, Args a) {
  WithScaledBody(self, [&](CPhysicsObject* b, float s) {
    b->ApplyLocalImpulse(a.Float(0) * s, a.Float(1) * s, a.Float(2), a.Float(3));
  });
}
void F_PhysicsApplyTorque(Result, Self self, Self, Args a) {
  // A torque has no length in it, so neither the scale nor the world is asked for here.
  if (CPhysicsObject* body = BodyOf(self)) body->ApplyTorque(a.Float(0));
}
void F_PhysicsApplyAngularImpulse(Result, Self self, Self, Args a) {
  // The scale is ignored, but going through WithScaledBody still makes a running world a
  // requirement, unlike the torque above.
  WithScaledBody(self, [&](CPhysicsObject* b, float) { b->ApplyAngularImpulse(a.Float(0)); });
}
void F_PhysicsMassProperties(Result, Self self, Self, Args a) {
  WithScaledBody(self, [&](CPhysicsObject* b, float s) {
    // The two middle arguments are lengths and get scaled; the first and last pass unchanged.
    b->SetMassProperties(a.Float(0), a.Float(1) * s, a.Float(2) * s, a.Float(3));
  });
}
// Nothing at all for an instance without a body.
void F_PhysicsDrawDebug(Result, Self self, Self, Args) {
  // This comes before the world lookup, so an instance without physics stays silent even in a room
  // without a world.
  if (self == nullptr || self->i_physicsobject == nullptr) return;
  // The inverse scale turns world units back into pixels: 0.1 gives 10 pixels a unit.
  // physics_world_create refuses a scale of 0, which would make this division meaningless.
  if (CPhysicsWorld* world = WorldOr(kNoWorld)) self->i_physicsobject->DrawDebug(1.0f / world->m_scale);
}

void F_PhysicsTestOverlap(Result r, Self self, Self, Args a) {
  // The result is written only when an overlap is found. On an error or with no overlap it keeps
  // what it held before.
  if (BodyOf(self) == nullptr) return;
  CPhysicsWorld* world = WorldOr(kNoWorld);
  if (world == nullptr) return;
  std::vector<CInstance*> targets;
  if (!Targets(a.Round(3), self, "physics_test_overlap:   is not valid.", &targets)) return;
  // The test position is in pixels and gets scaled, and the angle is in degrees and becomes
  // radians. The loop stops at the first target that overlaps, so later ones are not tested.
  float s = world->m_scale;
  for (CInstance* target : targets)
    if (Physics_TestOverlap(self, target, a.Float(0) * s, a.Float(1) * s, a.Float(2) * kDegreesToRadians))
      return Give(r, 1);
}

void F_PhysicsRemoveFixture(Result r, Self self, Self, Args a) {
  // Set first so that every early return, and a target list with no physics objects in it, gives
  // -1.
  Give(r, -1);
  // The world is needed only as a condition here; the removal itself goes through each target's
  // physics object.
  if (WorldOr(kCannotBind) == nullptr) return;
  std::vector<CInstance*> targets;
  if (!Targets(a.Round(0), self, kNotValid, &targets)) return;
  // Each target with a physics object overwrites the result, so the last one decides: a removal
  // that works on the first and fails on the second gives 0. Targets without physics are passed
  // over.
  for (CInstance* target : targets)
    if (target->i_physicsobject != nullptr) Give(r, target->i_physicsobject->RemoveFixture(a.Round(1)) ? 1 : 0);
}

// One body serves the friction, density and restitution getters, with the member function fixed at
// compile time. Argument 0 is the fixture's key on the body, rounded.
template <float (CPhysicsObject::*Get)(int32_t) const>
void F_PhysicsGet(Result r, Self self, Self, Args a) {
  CPhysicsObject* body = BodyOf(self);
  // A missing body has been reported by then and gives -1.
  Give(r, body != nullptr ? (body->*Get)(a.Round(0)) : -1);
}

// The setter counterpart: the key is rounded and the value stays real. Without a body it reports
// and changes nothing.
template <void (CPhysicsObject::*Set)(int32_t, float)>
void F_PhysicsSet(Result, Self self, Self, Args a) {
  if (CPhysicsObject* body = BodyOf(self)) (body->*Set)(a.Round(0), a.Float(1));
}

// Joints.

// A joint end: -1 the calling instance, -2 the other, an id that instance, any other value the first
// instance of that object. Null after reporting.
CInstance* JointEnd(int32_t target, Self self, Self other) {
  CInstance* instance = nullptr;
  if (target == kTargetSelf) {
    instance = self;
  } else if (target == kTargetOther) {
    instance = other;
  } else if (target >= kTargetIdBase) {
    // A joint end must be a single instance, so this returns one pointer where Targets fills a
    // list. Ids are tested before object indices, as there.
    instance = Instance_Get(target);
  } else if (CObject* object = Object_Get(target); object != nullptr && object->instances.count > 0) {
    // Takes the first entry in the object's list, without the live filter that Targets applies. An
    // object with no instances is treated as not found.
    instance = object->instances.items[0];
  }
  // The text is a temporary that lasts until the end of this statement, long enough for Report.
  // The number shown is the rounded target.
  if (instance == nullptr) Report(("Unable to find instance: " + std::to_string(target)).c_str());
  return instance;
}

// Borrowed pointers, filled in by ResolveJoint. They are all non-null once it has returned true
// and should not be used otherwise.
struct JointEnds {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
};

// The two instances' bodies and the world, or false after reporting.
bool ResolveJoint(const char* name, Self self, Self other, Args a, JointEnds* ends) {
  // The ends are resolved in turn and the first failure returns at once, so two bad targets
  // produce only one message.
  CInstance* first = JointEnd(a.Round(0), self, other);
  if (first == nullptr) return false;
  CInstance* second = JointEnd(a.Round(1), self, other);
  if (second == nullptr) return false;
  // The world is read here but tested only after the bodies, because the choice of message for a
  // missing body depends on it.
  ends->world = Physics_RunningWorld();
  ends->a = first->i_physicsobject;
  ends->b = second->i_physicsobject;
  if (ends->a == nullptr || ends->b == nullptr) {
    // A missing body is blamed on the instance when a world exists, and on the room when there is
    // none, as no body could be expected then.
    Report(ends->world != nullptr
               ? (std::string(name) + ": An instance does not have an associated physics representation").c_str()
               : kNoWorld);
    return false;
  }
  if (ends->world == nullptr) {
    Report(kNoWorld);
    return false;
  }
  return true;
}

template <typename Create>
void MakeJoint(Result r, const char* name, Self self, Self other, Args a, Create create) {
  // Set before anything can fail, so a script that gets -1 knows no joint was resolved. On success
  // it is replaced by what create returns.
  Give(r, -1);
  JointEnds ends;
  if (ResolveJoint(name, self, other, a, &ends)) Give(r, create(ends));
}

void F_PhysicsJointDistanceCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_distance_create", self, other, a, [&](const JointEnds& e) {
    // Coordinates go to the world as the script gave them. None of the joint built-ins multiplies
    // by the scale at this level, unlike the forces and shapes.
    return e.world->CreateDistanceJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), Flag(a, 6));
  });
}

void F_PhysicsJointRopeCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_rope_distance_create", self, other, a, [&](const JointEnds& e) {
    return e.world->CreateRopeJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), Flag(a, 7));
  });
}

void F_PhysicsJointRevoluteCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_revolute_create", self, other, a, [&](const JointEnds& e) {
    // Only arguments 4 and 5 are angles and are converted: limits of -45 and 45 become about
    // -0.785 and 0.785. Three separate flags sit at indices 6, 9 and 10.
    return e.world->CreateRevoluteJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4) * kDegreesToRadians,
                                        a.Float(5) * kDegreesToRadians, Flag(a, 6), a.Float(7), a.Float(8), Flag(a, 9),
                                        Flag(a, 10));
  });
}

void F_PhysicsJointPrismaticCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_prismatic_create", self, other, a, [&](const JointEnds& e) {
    // None of these values is turned into radians, unlike the revolute joint's limits. The flags
    // are at indices 8, 11 and 12.
    return e.world->CreatePrismaticJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                                         a.Float(7), Flag(a, 8), a.Float(9), a.Float(10), Flag(a, 11), Flag(a, 12));
  });
}

void F_PhysicsJointPulleyCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_pulley_create", self, other, a, [&](const JointEnds& e) {
    // Everything between the two targets and the closing flag is a plain real, passed in script
    // order.
    return e.world->CreatePulleyJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                                      a.Float(8), a.Float(9), a.Float(10), Flag(a, 11));
  });
}

void F_PhysicsJointWheelCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_wheel_create", self, other, a, [&](const JointEnds& e) {
    // The flags are at indices 6 and 11, with four reals between them.
    return e.world->CreateWheelJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), Flag(a, 6), a.Float(7),
                                     a.Float(8), a.Float(9), a.Float(10), Flag(a, 11));
  });
}

void F_PhysicsJointWeldCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_weld_create", self, other, a, [&](const JointEnds& e) {
    return e.world->CreateWeldJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), Flag(a, 7));
  });
}

void F_PhysicsJointFrictionCreate(Result r, Self self, Self other, Args a) {
  MakeJoint(r, "physics_joint_friction_create", self, other, a, [&](const JointEnds& e) {
    return e.world->CreateFrictionJoint(e.a, e.b, a.Float(2), a.Float(3), a.Float(4), a.Float(5), Flag(a, 6));
  });
}

void F_PhysicsJointGearCreate(Result r, Self self, Self other, Args a) {
  // Written out instead of using MakeJoint because a gear also needs two joints that already
  // exist. The end checks and the -1 default follow the same pattern.
  Give(r, -1);
  CInstance* first = JointEnd(a.Round(0), self, other);
  if (first == nullptr) return;
  CInstance* second = JointEnd(a.Round(1), self, other);
  if (second == nullptr) return;
  CPhysicsWorld* world = Physics_RunningWorld();
  if (first->i_physicsobject == nullptr || second->i_physicsobject == nullptr)
    return Report(world != nullptr
                      ? "physics_joint_gear_create: An instance does not have an associated physics representation"
                      : kNoWorld);
  // Both joints are looked up before the world is tested, so a missing joint is reported ahead of
  // a missing world. Create the two joints first and pass their ids as arguments 2 and 3.
  CPhysicsJoint* joint1 = PhysicsJoint_Find(a.Round(2));
  CPhysicsJoint* joint2 = PhysicsJoint_Find(a.Round(3));
  if (joint1 == nullptr || joint2 == nullptr) return Report(kNoJoint);
  if (world == nullptr) return Report(kNoWorld);
  Give(r, world->CreateGearJoint(first->i_physicsobject, second->i_physicsobject, joint1, joint2, a.Float(4)));
}

// The joint counterpart of FixtureOf: argument 0 is the id, and null means the error has already
// been reported.
CPhysicsJoint* JointOf(Args a) {
  CPhysicsJoint* joint = PhysicsJoint_Find(a.Round(0));
  if (joint == nullptr) Report(kNoJoint);
  return joint;
}

void F_PhysicsJointEnableMotor(Result, Self, Self, Args a) {
  // Rounds first and then compares, so 0.6 turns the motor on, 0.4 turns it off, and negative
  // numbers turn it off.
  if (CPhysicsJoint* joint = JointOf(a)) joint->EnableMotor(a.Round(1) >= 1);
}
void F_PhysicsJointGetValue(Result r, Self, Self, Args a) {
  // The result is written only when the joint exists; otherwise it keeps what it held before.
  if (CPhysicsJoint* joint = JointOf(a)) Give(r, joint->GetValue(a.Round(1)));
}
void F_PhysicsJointSetValue(Result, Self, Self, Args a) {
  // Argument 1 is rounded to a code saying which value to set, and the new value passes as a real,
  // without scaling or conversion from degrees.
  if (CPhysicsJoint* joint = JointOf(a)) joint->SetValue(a.Round(1), a.Float(2));
}
void F_PhysicsJointDelete(Result, Self, Self, Args a) {
  // Deletion goes through the world rather than JointOf, so a world must be running, and an id
  // that names no joint is not reported by this handler.
  if (CPhysicsWorld* world = WorldOr(kNoWorld)) world->DeleteJoint(a.Round(0));
}

// Uses the instance form of the binding because these bodies also take the calling and the other
// instance, which bodies, targets and joint ends depend on.
template <BuiltInInstanceBody body>
constexpr BuiltInHandler Bind = Function_BindInstance<body>;

// Each count is one more than the highest argument index its handler reads, including indices read
// by helpers: physics_fixture_bind reads its target at index 1 inside the shared function, so its
// row says 2. Adding an argument to a handler means raising its row too.
const BuiltInRegistration kPhysicsBuiltIns[] = {
    {"physics_world_create", Bind<F_PhysicsWorldCreate>, 1},
    {"physics_world_gravity", Bind<F_PhysicsWorldGravity>, 2},
    {"physics_world_update_speed", Bind<F_PhysicsWorldUpdateSpeed>, 1},
    {"physics_world_update_iterations", Bind<F_PhysicsWorldUpdateIterations>, 1},
    {"physics_world_draw_debug", Bind<F_PhysicsWorldDrawDebug>, 1},
    {"physics_pause_enable", Bind<F_PhysicsPauseEnable>, 1},
    {"physics_fixture_create", Bind<F_PhysicsFixtureCreate>, 0},
    {"physics_fixture_set_kinematic", Bind<F_PhysicsFixtureSetKinematic>, 1},
    {"physics_fixture_set_awake", Bind<F_PhysicsFixtureSetAwake>, 2},
    {"physics_fixture_set_density", Bind<F_PhysicsFixtureSetDensity>, 2},
    {"physics_fixture_set_restitution", Bind<F_PhysicsFixtureSetRestitution>, 2},
    {"physics_fixture_set_friction", Bind<F_PhysicsFixtureSetFriction>, 2},
    {"physics_fixture_set_collision_group", Bind<F_PhysicsFixtureSetCollisionGroup>, 2},
    {"physics_fixture_set_sensor", Bind<F_PhysicsFixtureSetSensor>, 2},
    {"physics_fixture_set_linear_damping", Bind<F_PhysicsFixtureSetLinearDamping>, 2},
    {"physics_fixture_set_angular_damping", Bind<F_PhysicsFixtureSetAngularDamping>, 2},
    {"physics_fixture_set_circle_shape", Bind<F_PhysicsFixtureSetCircleShape>, 2},
    {"physics_fixture_set_box_shape", Bind<F_PhysicsFixtureSetBoxShape>, 3},
    {"physics_fixture_set_edge_shape", Bind<F_PhysicsFixtureSetEdgeShape>, 5},
    {"physics_fixture_set_polygon_shape", Bind<F_PhysicsFixtureSetPolygonShape>, 1},
    {"physics_fixture_set_chain_shape", Bind<F_PhysicsFixtureSetChainShape>, 2},
    {"physics_fixture_add_point", Bind<F_PhysicsFixtureAddPoint>, 3},
    {"physics_fixture_bind", Bind<F_PhysicsFixtureBind>, 2},
    {"physics_fixture_bind_ext", Bind<F_PhysicsFixtureBindExt>, 4},
    {"physics_fixture_delete", Bind<F_PhysicsFixtureDelete>, 1},
    {"physics_apply_force", Bind<F_PhysicsApplyForce>, 4},
    {"physics_apply_impulse", Bind<F_PhysicsApplyImpulse>, 4},
    {"physics_apply_local_force", Bind<F_PhysicsApplyLocalForce>, 4},
    {"physics_apply_local_impulse", Bind<F_PhysicsApplyLocalImpulse>, 4},
    {"physics_apply_torque", Bind<F_PhysicsApplyTorque>, 1},
    {"physics_apply_angular_impulse", Bind<F_PhysicsApplyAngularImpulse>, 1},
    {"physics_mass_properties", Bind<F_PhysicsMassProperties>, 4},
    {"physics_draw_debug", Bind<F_PhysicsDrawDebug>, 0},
    {"physics_test_overlap", Bind<F_PhysicsTestOverlap>, 4},
    {"physics_remove_fixture", Bind<F_PhysicsRemoveFixture>, 2},
    {"physics_get_friction", Bind<F_PhysicsGet<&CPhysicsObject::GetFriction>>, 1},
    {"physics_get_density", Bind<F_PhysicsGet<&CPhysicsObject::GetDensity>>, 1},
    {"physics_get_restitution", Bind<F_PhysicsGet<&CPhysicsObject::GetRestitution>>, 1},
    {"physics_set_friction", Bind<F_PhysicsSet<&CPhysicsObject::SetFriction>>, 2},
    {"physics_set_density", Bind<F_PhysicsSet<&CPhysicsObject::SetDensity>>, 2},
    {"physics_set_restitution", Bind<F_PhysicsSet<&CPhysicsObject::SetRestitution>>, 2},
    {"physics_joint_distance_create", Bind<F_PhysicsJointDistanceCreate>, 7},
    {"physics_joint_rope_create", Bind<F_PhysicsJointRopeCreate>, 8},
    {"physics_joint_revolute_create", Bind<F_PhysicsJointRevoluteCreate>, 11},
    {"physics_joint_prismatic_create", Bind<F_PhysicsJointPrismaticCreate>, 13},
    {"physics_joint_pulley_create", Bind<F_PhysicsJointPulleyCreate>, 12},
    {"physics_joint_wheel_create", Bind<F_PhysicsJointWheelCreate>, 12},
    {"physics_joint_gear_create", Bind<F_PhysicsJointGearCreate>, 5},
    {"physics_joint_weld_create", Bind<F_PhysicsJointWeldCreate>, 8},
    {"physics_joint_friction_create", Bind<F_PhysicsJointFrictionCreate>, 7},
    {"physics_joint_enable_motor", Bind<F_PhysicsJointEnableMotor>, 2},
    {"physics_joint_get_value", Bind<F_PhysicsJointGetValue>, 2},
    {"physics_joint_set_value", Bind<F_PhysicsJointSetValue>, 3},
    {"physics_joint_delete", Bind<F_PhysicsJointDelete>, 1},
};

}  // namespace

void Function_Physics_Init() {
  Function_RegisterTable(kPhysicsBuiltIns);
  // The physics particle built-ins register themselves after this table, so this one call sets up
  // both groups.
  Function_PhysicsParticles_Init();
}
