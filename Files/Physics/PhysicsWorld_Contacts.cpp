// Contacts: which fixtures collide, the contacts queued while the world steps, their dispatch as collision
// events after the frame's last sub-step, and the collision points and normals the events read.
#include <algorithm>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// Null once the fixture has been forgotten or its object has no body, so callers must test for it
// before using the instance.
CInstance* InstanceOf(const PhysicsBinding* binding) {
  if (binding == nullptr || binding->object == nullptr || binding->object->Body() == nullptr) return nullptr;
  return CPhysicsObject::InstanceOf(binding->object->Body());
}

void AddManifold(PhysicsContact& record, const b2Manifold& manifold, const b2WorldManifold& world) {
  // A full record keeps the manifolds it has and drops the new one; the pair still gets its
  // events.
  if (record.manifoldCount >= kPhysicsContactManifolds) {
    g_Console->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  PhysicsWorldManifold& slot = record.manifolds[record.manifoldCount++];
  slot.normal = world.normal;
  slot.points[0] = world.points[0];
  slot.points[1] = world.points[1];
  // Both points are copied whatever the count, so readers must stop at pointCount.
  slot.pointCount = manifold.pointCount;
}

}  // namespace

PhysicsContact* PhysicsContactStack::FindOrPush(PhysicsBinding* a, PhysicsBinding* b) {
  // Ordering the two addresses gives (a, b) and (b, a) the same key, so a pair has one record
  // whichever way round it comes.
  PairKey key{std::min<const void*>(a, b), std::max<const void*>(a, b)};
  auto [entry, added] = m_index.try_emplace(key, m_count);
  // Pop leaves index entries behind, so an entry counts only while it lies below m_count. With two
  // records left, an entry of 2 is stale and is pointed at the new record instead.
  if (!added && entry->second < m_count) return &m_records[static_cast<size_t>(entry->second)];
  entry->second = m_count;
  // Growing may move the records, so a pointer from an earlier call must not be kept across a
  // push.
  if (static_cast<size_t>(m_count) == m_records.size()) m_records.resize(m_records.size() + 10);
  PhysicsContact& record = m_records[static_cast<size_t>(m_count++)];
  record.manifoldCount = 0;
  record.fixtureA = a;
  record.fixtureB = b;
  return &record;
}

// The last pair queued comes out first. The record stays in storage after the count drops, so the
// pointer holds until something is pushed.
PhysicsContact* PhysicsContactStack::Pop() {
  if (m_count == 0) return nullptr;
  PhysicsContact* top = &m_records[static_cast<size_t>(--m_count)];
  // Pairs are only ever merged while the world steps, which the dispatch empties the stack after.
  if (m_count == 0) m_index.clear();
  return top;
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // The library never solves sensor contacts, so PostSolve would not queue them; they are queued
  // here, once, as they begin.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
    m_world->QueueContact(contact);
  else
    m_world->NoteTouchingChanged(contact);
}

void CRunnerContactListener::EndContact(b2Contact* contact) {
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) return;
  // A contact destroyed while touching (a body or fixture taken away, bodies moved apart, a pair filtered
  // out) ends touching too, and still reads as touching then.
  if (contact->IsTouching())
    m_world->NoteTouchingContactDestroyed(contact);
  else
    m_world->NoteTouchingChanged(contact);
}

void CRunnerContactListener::PreSolve(b2Contact* contact, const b2Manifold*) { m_world->NoteContactToSolve(contact); }

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  m_world->NoteContactSolved(contact);
  // A touching pair is solved again in later sub-steps, each time adding a manifold to the same
  // record.
  m_world->QueueContact(contact);
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const PhysicsBinding* a = PhysicsBinding::Of(fixtureA);
  const PhysicsBinding* b = PhysicsBinding::Of(fixtureB);
  if (a == nullptr || b == nullptr) return false;
  int16_t groupA = fixtureA->GetFilterData().groupIndex;
  // Two fixtures both in group 3 collide and two in group -3 do not. Groups that differ, or are 0,
  // leave it to the masks, and each side must accept the other's category.
  bool collide = groupA == fixtureB->GetFilterData().groupIndex && groupA != 0
                     ? groupA > 0
                     : (a->mask & b->category) != 0 && (b->mask & a->category) != 0;
  // The library asks before it makes the contact, which is how NoteContactMade tells a new pair
  // from one asked about again.
  if (collide && m_world != nullptr) m_world->NoteContactMade(fixtureA, fixtureB);
  return collide;
}

void CPhysicsWorld::QueueContact(b2Contact* contact) {
  b2Fixture* fixtureA = contact->GetFixtureA();
  b2Fixture* fixtureB = contact->GetFixtureB();
  b2WorldManifold world{};
  // World points are worked out now because later sub-steps move the bodies on.
  world.Initialize(contact->GetManifold(), fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                   fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
  PhysicsContact* record = m_contacts.FindOrPush(PhysicsBinding::Of(fixtureA), PhysicsBinding::Of(fixtureB));
  AddManifold(*record, *contact->GetManifold(), world);
}

void CPhysicsWorld::DispatchContacts() {
  while (PhysicsContact* record = m_contacts.Pop()) {
    CInstance* a = InstanceOf(record->fixtureA);
    CInstance* b = InstanceOf(record->fixtureB);
    if (a == nullptr || b == nullptr) continue;
    // Collision point and normal queries answer only while this is set, that is, during the two
    // events.
    m_current = record;
    // The instances stay valid through both events: one destroyed by the first is only marked.
    PerformEventForInstance(a, b, kEventCollision, b->i_objindex);
    PerformEventForInstance(b, a, kEventCollision, a->i_objindex);
    m_current = nullptr;
  }
}

// Records are blanked, not removed, so stack positions stay true to the index; dispatch then skips
// them for want of an instance.
void CPhysicsWorld::ForgetFixture(const PhysicsBinding* binding) {
  ForgetPairs(binding);
  auto forget = [binding](PhysicsContact& record) {
    if (record.fixtureA == binding) record.fixtureA = nullptr;
    if (record.fixtureB == binding) record.fixtureB = nullptr;
  };
  for (int32_t i = 0; i < m_contacts.Count(); ++i) forget(m_contacts.At(i));
  // The record being dispatched is already popped, so the loop above does not reach it.
  if (m_current != nullptr) forget(*m_current);
}

const PhysicsWorldManifold* CPhysicsWorld::FindPoint(const CInstance* instance, int32_t index, int32_t* point) const {
  if (m_current == nullptr || index < 0) return nullptr;
  if (instance == nullptr ||
      (InstanceOf(m_current->fixtureA) != instance && InstanceOf(m_current->fixtureB) != instance))
    return nullptr;
  int32_t before = 0;
  for (int32_t m = 0; m < m_current->manifoldCount; ++m) {
    const PhysicsWorldManifold& manifold = m_current->manifolds[m];
    // The index runs on across manifolds: with 2 points and then 1, index 2 is point 0 of the
    // second, and index 3 finds nothing.
    if (index < before + manifold.pointCount) {
      *point = index - before;
      return &manifold;
    }
    before += manifold.pointCount;
  }
  return nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  if (m_current == nullptr || instance == nullptr ||
      (InstanceOf(m_current->fixtureA) != instance && InstanceOf(m_current->fixtureB) != instance))
    return 0;
  int32_t count = 0;
  for (int32_t m = 0; m < m_current->manifoldCount; ++m) count += m_current->manifolds[m].pointCount;
  return count;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
  int32_t point = 0;
  const PhysicsWorldManifold* manifold = FindPoint(instance, index, &point);
  if (manifold == nullptr) return false;
  // m_scale turns pixels into metres, so its inverse turns them back: at 0.1, a point at 3.2
  // metres is 32 pixels.
  float inverse = 1.0f / m_scale;
  *x = manifold->points[point].x * inverse;
  *y = manifold->points[point].y * inverse;
  return true;
}

// A normal is a direction, so it is not scaled. Points of one manifold share it, and both
// instances read it the same way round.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
  int32_t point = 0;
  const PhysicsWorldManifold* manifold = FindPoint(instance, index, &point);
  if (manifold == nullptr) return false;
  *x = manifold->normal.x;
  *y = manifold->normal.y;
  return true;
}
