// The physics world: its making and freeing, the step of a frame, the collision categories, binding
// fixtures to instances and the overlap test.
#include "Files/Physics/PhysicsWorld_Class.h"

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Room/Room_Main.h"

namespace {

// The event number sent under kEventOtherType when AdvancePath reports true.
constexpr int32_t kEventPathEnd = 8;

// The offset turned by the body angle; a zero offset stays exactly zero.
b2Vec2 Rotated(float x, float y, float angle) {
  // Without this, a NaN or infinite angle would turn even a zero offset into NaN, since zero times
  // NaN is NaN.
  if (x == 0 && y == 0) return b2Vec2(0, 0);
  float c = std::cos(angle), s = std::sin(angle);
  // In the room's y-down axes a positive angle turns clockwise on screen: (10, 0) turned by a
  // quarter turn becomes (0, 10), straight down.
  return b2Vec2(x * c - y * s, x * s + y * c);
}

}  // namespace

CPhysicsWorld* Physics_RunningWorld() { return g_RunRoom != nullptr ? g_RunRoom->m_physicsWorld : nullptr; }

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_scale(scale), m_updateSpeed(updateSpeed), m_world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))) {
  InitListeners();
}

// The caller owns the result. The source's pause is not carried over, because the constructor's
// InitListeners starts each world unpaused.
CPhysicsWorld* CPhysicsWorld::CreateFrom(const CPhysicsWorld& source) {
  auto* world = new CPhysicsWorld(source.m_scale, source.m_updateSpeed);
  world->m_iterations = source.m_iterations;
  world->m_world->SetGravity(source.m_world->GetGravity());
  return world;
}

// The library keeps these plain pointers to members of this object, so the world must stay at one
// address while it lives; copying is deleted for that reason too.
void CPhysicsWorld::InitListeners() {
  m_paused = 0;
  m_current = nullptr;
  m_world->SetContactListener(&m_listener);
  m_world->SetContactFilter(&m_filter);
  m_world->SetDebugDraw(&m_debugRender);
  for (PhysicsCategorySlot& slot : m_slots) slot = PhysicsCategorySlot();
}

CPhysicsWorld::~CPhysicsWorld() {
  // Cut off first, so that no contact callback reaches a world that is half taken down.
  m_world->SetContactListener(nullptr);
  PhysicsJoint_ForgetWorld(this);
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = CPhysicsObject::InstanceOf(body);
    // Only the record that names this very body is deleted; an instance whose record belongs to
    // another body keeps it.
    if (instance == nullptr || instance->i_physicsobject == nullptr || instance->i_physicsobject->Body() != body)
      continue;
    instance->i_physicsobject->ForgetBody();
    delete instance->i_physicsobject;
    instance->i_physicsobject = nullptr;
  }
  // Freed last, because the loop above still walks the body list, and here rather than by the
  // member destructors, so that the contact filter and debug view it points to still exist.
  m_world.reset();
}

void CPhysicsWorld::SetGravity(float x, float y) {
  m_world->SetGravity(b2Vec2(x, y));
  // The library does not integrate sleeping bodies, so they would ignore a new pull until
  // something else woke them. Zero gravity pulls nothing, so sleepers may stay asleep.
  if (x == 0 && y == 0) return;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody) PhysicsObject_Wake(body);
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool anyInstanceOnPath) {
  ProfilerScope scope(kProfilePhysicsWorldUpdate);
  if (roomSpeed <= 0) return;
  if (anyInstanceOnPath) PushInstancePositions();
  // This check comes after the path push, so instances on paths still advance while the world is
  // paused. Stepping, copying back and contact dispatch are all skipped.
  if (m_paused != 0) return;
  StorePreviousPositions();
  // updateSpeed ÷ roomSpeed steps of 1 ÷ updateSpeed seconds, the last one cut to what is left (60 at
  // 50: a whole step and a fifth of one). Counted whole, so that a count past the float's integers ends.
  float steps = static_cast<float>(m_updateSpeed) / static_cast<float>(roomSpeed);
  // With an update speed of 0 this is infinite, but steps is then 0 and the loop that uses it is
  // skipped.
  float dt = 1.0f / static_cast<float>(m_updateSpeed);
  if (steps > 0) {
    auto count = static_cast<int64_t>(std::ceil(static_cast<double>(steps)));
    // At 60 and 50, steps is 1.2, count 2 and last 0.2, so the frame takes 1/60 s and then 1/300
    // s, together 1/50 s. At 60 and 30, last is 1 and both steps are whole. At 60 and 120 there is
    // a single half step.
    float last = steps - static_cast<float>(count - 1);
    for (int64_t i = 0; i < count; ++i) {
      float step = i + 1 < count ? dt : last * dt;
      PhysicsJoint_BeforeStep(this);
      // Must come before the library step, which changes the awake states that the sleep
      // bookkeeping after it relies on.
      NoteAwakeBodies();
      // The particles step between the library's contact update and its body solve; neither depends on
      // the other (the contact update reads only where bodies are, which the particles do not change).
      m_particles.Step(step, *m_world);
      m_particles.NoteBodiesBeforeSolve(*m_world);
      // The same count serves as both velocity and position iterations.
      m_world->Step(step, m_iterations, m_iterations);
      m_particles.NoteBodiesAfterSolve(*m_world);
      KeepSleepTimes(step);
      UpdatePairBoxes();
      UpdateStaticAwake();
    }
  }
  // The library clears forces after each of its steps, so a force applied once acts in the frame's
  // first step alone; this clears them too when no step ran.
  m_world->ClearForces();
  // Instances take their new places before the contacts are dispatched, so that collision events
  // see the room as it is after the last sub-step.
  UpdateInstanceFromBody();
  DispatchContacts();
}

void CPhysicsWorld::PushInstancePositions() {
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr;) {
    // Read before the path-end event runs, because the event's code may take this instance out of
    // the list.
    CInstance* next = instance->i_next;
    if (instance->i_pathindex >= 0) {
      if (instance->AdvancePath()) PerformEventForInstance(instance, instance, kEventOtherType, kEventPathEnd);
      // Static and kinematic bodies follow their instance along the path; dynamic ones lead it.
      CPhysicsObject* object = instance->i_physicsobject;
      if (object != nullptr && object->Body() != nullptr && object->Body()->GetType() != b2_dynamicBody)
        object->SetPosition(instance->i_x * m_scale, instance->i_y * m_scale);
    }
    instance = next;
  }
}

void CPhysicsWorld::StorePreviousPositions() {
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = CPhysicsObject::InstanceOf(body);
    if (instance != nullptr && instance->i_physicsobject != nullptr) instance->i_physicsobject->StorePreviousPosition();
  }
}

void CPhysicsWorld::UpdateInstanceFromBody() {
  float inverse = 1.0f / m_scale;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = CPhysicsObject::InstanceOf(body);
    if (instance == nullptr || instance->i_physicsobject == nullptr) continue;
    const CPhysicsObject* object = instance->i_physicsobject;
    float angle = body->GetAngle();
    // Undoes the placement in BindFixture: the offset was subtracted in pixels before scaling, so
    // it is added back after dividing by the scale, turned by the body's present angle.
    b2Vec2 offset = Rotated(object->XOffset(), object->YOffset(), angle);
    instance->i_x = body->GetPosition().x * inverse + offset.x;
    instance->i_y = body->GetPosition().y * inverse + offset.y;
    instance->SetImageAngle(-angle * 180.0f / kPhysicsPi);
    instance->i_bboxdirty = 1;
  }
}

// Collision categories.

int32_t CPhysicsWorld::Partners(int32_t objectIndex, std::vector<int32_t>* partners) const {
  int32_t count = 0;
  for (int32_t i = 0; i < g_CollisionPairCount; ++i) {
    const CollisionPair& pair = g_CollisionPairs[i];
    // A pair counts from either side, and an object paired with itself is its own partner: for
    // object 3, the pair (3, 3) gives 3. A pair without the object gives -1 and is skipped.
    int32_t partner = pair.indexA == objectIndex ? pair.indexB : pair.indexB == objectIndex ? pair.indexA : -1;
    if (partner < 0) continue;
    ++count;
    if (partners != nullptr) partners->push_back(partner);
  }
  return count;
}

int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int32_t partnerCount) const {
  int32_t owner = objectIndex;
  // A parent with as many partners shares its slot; parents may loop, so the walk is bounded.
  for (int32_t steps = 0; steps <= g_ObjectCount; ++steps) {
    // If object 7 and its parent 4 each have two partners and 4's parent 1 has three, the walk
    // from 7 ends at 4. It stops at the first missing parent or differing count, so a matching
    // ancestor further up is not reached.
    const CObject* object = Object_Get(owner);
    if (object == nullptr || object->parentIndex < 0 || !Object_Exists(object->parentIndex)) break;
    if (Partners(object->parentIndex, nullptr) != partnerCount) break;
    owner = object->parentIndex;
  }
  return owner;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t owner) {
  // All slots are searched for the owner before a free one is taken, so an owner never gets a
  // second slot.
  for (int32_t i = 0; i < kPhysicsCategorySlots; ++i)
    if (m_slots[i].objectIndex == owner) return i;
  for (int32_t i = 0; i < kPhysicsCategorySlots; ++i) {
    if (m_slots[i].objectIndex != -1) continue;
    // Slot 5 gets category bit 32. The mask starts empty, so the slot collides with nothing until
    // CategoryForObject links it to a partner.
    m_slots[i] = PhysicsCategorySlot{owner, 1u << i, 0};
    return i;
  }
  std::string text = std::string("Unable to assign a collision category for object ") + Object_GetName(owner) +
                     ".\nConsider using parenting to reduce collision overheads where possible.";
  Error_Runtime(text.c_str(), false);
  return -1;
}

int32_t CPhysicsWorld::CategoryForObject(int32_t objectIndex) {
  std::vector<int32_t> partners;
  int32_t count = Partners(objectIndex, &partners);
  if (count == 0) return -1;
  int32_t slot = AssignCollisionCategory(FindCategoryOwner(objectIndex, count));
  if (slot < 0) return -1;
  auto link = [this, slot](int32_t other) {
    // Both masks are widened because the filter wants each side to accept the other: linking slots
    // 0 and 3 adds 8 to the mask of slot 0 and 1 to that of slot 3. Masks only gain bits here. A
    // real change is flagged, since fixtures already bound hold copies of the old words.
    uint32_t mask = m_slots[slot].mask | m_slots[other].category;
    uint32_t otherMask = m_slots[other].mask | m_slots[slot].category;
    if (mask != m_slots[slot].mask || otherMask != m_slots[other].mask) m_filtersChanged = true;
    m_slots[slot].mask = mask;
    m_slots[other].mask = otherMask;
  };
  // A partner is found through its own slot and through the slot of the object it shares one with: a
  // child sharing its parent's slot has none of its own.
  for (int32_t partner : partners) {
    // A partner that has no slot yet is passed over; the link is made when that partner's own turn
    // comes, as pairs are found from either side.
    int32_t owner = FindCategoryOwner(partner, Partners(partner, nullptr));
    for (int32_t j = 0; j < kPhysicsCategorySlots; ++j)
      if (m_slots[j].objectIndex == partner || m_slots[j].objectIndex == owner) link(j);
  }
  return slot;
}

void CPhysicsWorld::RefreshCollisionFilters() {
  if (!m_filtersChanged) return;
  m_filtersChanged = false;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = CPhysicsObject::InstanceOf(body);
    if (instance == nullptr || instance->i_physicsobject == nullptr) continue;
    int32_t slot = instance->i_physicsobject->CategorySlot();
    if (slot < 0) continue;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
      PhysicsBinding* binding = PhysicsBinding::Of(fixture);
      // Several library fixtures can share one binding. The first one met updates the words and
      // refilters all the parts; the others then match and are skipped, so each binding is
      // refiltered once.
      if (binding->category == m_slots[slot].category && binding->mask == m_slots[slot].mask) continue;
      binding->category = m_slots[slot].category;
      binding->mask = m_slots[slot].mask;
      for (b2Fixture* part : binding->fixtures) part->Refilter();
    }
  }
}

// Bodies.

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset) {
  PhysicsShapes shapes;
  // Both refusals come before a slot is taken or a body made, so a failed bind leaves the world's
  // bodies and categories as they were.
  if (!fixture->FinishShape(instance, &shapes)) return -1;
  if (fixture->Kind() == PhysicsShapeKind::None) {
    std::string text = std::string("No fixture shape data present for ") + Object_GetName(instance->i_objindex) + "\n";
    Error_Show(text.c_str(), true);
    return -1;
  }
  int32_t slot = CategoryForObject(instance->i_objindex);
  fixture->category = slot >= 0 ? m_slots[slot].category : 0;
  fixture->mask = slot >= 0 ? m_slots[slot].mask : 0;
  // An instance that already has a record only gains a fixture; the offsets given here and the
  // definition's damping and awake settings are not applied to its body.
  if (instance->i_physicsobject != nullptr) return instance->i_physicsobject->AddFixture(*fixture, shapes);

  float angle = -instance->i_imageangle * kPhysicsPi / 180.0f;
  b2Vec2 offset = Rotated(xOffset, yOffset, angle);
  b2BodyDef body;
  // Density decides first: a positive one makes the body dynamic even when the kinematic flag is
  // set.
  body.type = fixture->density > 0 ? b2_dynamicBody : fixture->kinematic != 0 ? b2_kinematicBody : b2_staticBody;
  // At scale 0.1, an instance at (100, 50) with image angle 90 and offset (10, 0) has its offset
  // turned to (0, -10), so the body is placed at (10, 6) metres.
  b2Vec2 position((instance->i_x - offset.x) * m_scale, (instance->i_y - offset.y) * m_scale);
  // A value that fails its check is left at the library's default, which is zero for the position,
  // angle and both dampings.
  if (Physics_Check(Physics_Finite(position), "bd->position.IsValid()")) body.position = position;
  if (Physics_Check(Physics_Finite(angle), "b2IsValid(bd->angle)")) body.angle = angle;
  if (Physics_CheckAmount(fixture->linearDamping, "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f"))
    body.linearDamping = fixture->linearDamping;
  if (Physics_CheckAmount(fixture->angularDamping, "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f"))
    body.angularDamping = fixture->angularDamping;
  body.allowSleep = true;
  body.awake = fixture->awake != 0;
  body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  b2Body* made = m_world->CreateBody(&body);
  auto* object = new CPhysicsObject(this, made, slot, xOffset, yOffset);
  object->staticAwake = body.awake;
  instance->i_physicsobject = object;
  int32_t key = object->AddFixture(*fixture, shapes);
  // CategoryForObject may have widened the masks of other slots, and fixtures bound earlier must
  // take up the new words to collide with this one.
  RefreshCollisionFilters();
  return key;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  b2Body* body = object->Body();
  if (body == nullptr) return;
  // The records of the body's joints go with them (and gear joints built on those before them).
  while (b2JointEdge* edge = body->GetJointList()) PhysicsJoint_DeleteLibraryJoint(m_world.get(), edge->joint);
  // Bindings are reached through the fixtures, which the library frees with the body, so this has
  // to come first.
  for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    ForgetFixture(PhysicsBinding::Of(fixture));
  m_world->DestroyBody(body);
  object->ForgetBody();
}

bool Physics_TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) {
  if (instance->i_physicsobject == nullptr || other->i_physicsobject == nullptr) return false;
  b2Body* body = instance->i_physicsobject->Body();
  b2Body* otherBody = other->i_physicsobject->Body();
  if (body == nullptr || otherBody == nullptr || !Physics_Finite(b2Vec2(x, y)) || !Physics_Finite(angle)) return false;
  // The instance's body is not moved; its shapes are only tested as if they stood here, while the
  // other body keeps its real transform.
  b2Transform placed(b2Vec2(x, y), b2Rot(angle));
  // Only the first segment of a chain stands for it.
  auto first = [](const b2Fixture* fixture) { return PhysicsBinding::Of(fixture)->fixtures.front() == fixture; };
  for (b2Fixture* a = body->GetFixtureList(); a != nullptr; a = a->GetNext()) {
    if (!first(a)) continue;
    // A purely geometric test: collision categories, masks and sensor settings play no part, and
    // the first overlapping pair ends the search.
    for (b2Fixture* b = otherBody->GetFixtureList(); b != nullptr; b = b->GetNext())
      if (first(b) && b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, placed, otherBody->GetTransform())) return true;
  }
  return false;
}
