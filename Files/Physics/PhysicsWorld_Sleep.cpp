// The awake flag of static bodies, as games have always read it. The library never marks a static body
// awake; games knew a library that did: a static body starts with the awake flag of its definition, is
// woken by whatever wakes a body, and at each step takes the state of the islands of moving bodies that
// reach it through touching contacts or joints: awake when such an island is solved and stays awake,
// asleep when the island falls asleep; an island of bodies that slept through the step leaves it alone.
// When islands that end differently reach one static body, the one solved last decides: the library solves
// islands in the order of their first awake body in its body list.
#include <algorithm>
#include <limits>

#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// Each body the library puts in one island with the body: through enabled, touching contacts without a
// sensor, and through joints, both only to enabled bodies.
template <typename Visit>
void ForEachLinked(b2Body* body, Visit visit) {
  for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    const b2Contact* contact = edge->contact;
    if (!contact->IsEnabled() || !contact->IsTouching() || contact->GetFixtureA()->IsSensor() ||
        contact->GetFixtureB()->IsSensor() || !edge->other->IsEnabled())
      continue;
    visit(edge->other);
  }
  for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
    if (edge->other->IsEnabled()) visit(edge->other);
}

enum class IslandState { Untouched, Awake, Asleep };

// What the last step did to the island of a moving body. A solved island is all awake or all asleep after
// it, and one that fell asleep was all awake before it: a body woken by the step cannot fall asleep in it.
IslandState StateOf(const b2Body* body) {
  if (body->IsAwake()) return IslandState::Awake;
  const CPhysicsObject* object = CPhysicsObject::Of(body);
  return object != nullptr && object->awakeBeforeStep ? IslandState::Asleep : IslandState::Untouched;
}

}  // namespace

void CPhysicsWorld::NoteAwakeBodies() {
  int32_t order = 0;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext(), ++order) {
    if (CPhysicsObject* object = CPhysicsObject::Of(body)) {
      object->awakeBeforeStep = body->IsAwake();
      object->stepOrder = order;
    }
  }
}

int32_t CPhysicsWorld::IslandSeedOrder(b2Body* body) {
  ++m_islandSearch;
  m_islandStack.clear();
  // Islands do not go on through static bodies; bodies without a record (none in a game) are left out.
  auto push = [this](b2Body* next) {
    CPhysicsObject* object = CPhysicsObject::Of(next);
    if (next->GetType() == b2_staticBody || object == nullptr || object->islandSearch == m_islandSearch) return;
    object->islandSearch = m_islandSearch;
    m_islandStack.push_back(next);
  };
  push(body);
  int32_t seed = std::numeric_limits<int32_t>::max();
  while (!m_islandStack.empty()) {
    b2Body* member = m_islandStack.back();
    m_islandStack.pop_back();
    const CPhysicsObject* object = CPhysicsObject::Of(member);
    if (object->awakeBeforeStep || member->IsAwake()) seed = std::min(seed, object->stepOrder);
    ForEachLinked(member, push);
  }
  return seed;
}

void CPhysicsWorld::UpdateStaticAwake() {
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() != b2_staticBody || !body->IsEnabled()) continue;
    CPhysicsObject* object = CPhysicsObject::Of(body);
    if (object == nullptr) continue;
    bool awake = false, asleep = false;
    ForEachLinked(body, [&](b2Body* other) {
      if (other->GetType() == b2_staticBody) return;
      IslandState state = StateOf(other);
      awake |= state == IslandState::Awake;
      asleep |= state == IslandState::Asleep;
    });
    if (awake != asleep) {
      object->staticAwake = awake;
      continue;
    }
    if (!awake) continue;
    // Islands that ended differently: the one solved last.
    int32_t last = -1;
    ForEachLinked(body, [&](b2Body* other) {
      if (other->GetType() == b2_staticBody || StateOf(other) == IslandState::Untouched) return;
      int32_t seed = IslandSeedOrder(other);
      if (seed == std::numeric_limits<int32_t>::max() || seed < last) return;
      last = seed;
      object->staticAwake = StateOf(other) == IslandState::Awake;
    });
  }
}
