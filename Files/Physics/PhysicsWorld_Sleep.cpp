// Sleeping as games have always seen it, where the library has come to differ.
//
// The awake flag of static bodies. The library never marks a static body awake; games knew a library that
// did: a static body starts with the awake flag of its definition, is woken by whatever wakes a body, and
// at each step takes the state of the islands of moving bodies that reach it through touching contacts or
// joints: awake when such an island is solved and stays awake, asleep when the island falls asleep; an
// island of bodies that slept through the step leaves it alone. When islands that end differently reach
// one static body, the one solved last decides: the library solves islands in the order of their first
// awake body in its body list. The contacts of a static body wake it as they wake any body: when the pair
// gets its contact (their enlarged bounding boxes meet, before they touch), whenever it begins or stops
// touching, and when it is destroyed while touching (the other body taken away, or moved off so far that
// the pair's boxes part); what comes after the islands of the step outlasts their state.
//
// Sleep times. A body falls asleep with its island once the whole island has been still for the library's
// time to sleep. Games knew a library that restarted that time only when it woke a sleeping body; this one
// restarts it whenever it wakes a body, awake or not: when a contact begins or stops touching (just before
// telling the listener), and in the time-of-impact solve after the islands, which wakes the bodies of each
// impact just after telling the listener the contact is about to be solved (so a box made resting a hair
// above a floor slept a step late). Before the islands the time a body had at the start of the step is put
// back at once; after them, the time it had when the listener was first told of a contact of it is put
// back after the step. (The islands are known to be over once one has reported its contacts solved; in a
// step whose islands had no touching contacts a wake after them keeps what the library did.)
#include <algorithm>
#include <limits>

#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// The body's sleep time, which the library keeps private. An explicit instantiation may name a private
// member; the friend it defines hands the member on.
float& SleepTime(b2Body* body);
template <float b2Body::*Field>
struct SleepTimeField {
  friend float& SleepTime(b2Body* body) { return body->*Field; }
};
template struct SleepTimeField<&b2Body::m_sleepTime>;

// A held body's sleep time during the step: below nothing, so that no island with the body reaches the
// time to sleep; the library only adds the step to it or clears it.
constexpr float kHeldSleep = -1.0f;

// The bodies of a contact with their records, found through the fixtures' bindings (a step calls this for
// every touching contact, and the way through the instance costs more).
template <typename Visit>
void ForEachRecordOf(b2Contact* contact, Visit visit) {
  for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()}) {
    const PhysicsBinding* binding = PhysicsBinding::Of(fixture);
    if (binding != nullptr && binding->object != nullptr) visit(fixture->GetBody(), binding->object);
  }
}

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
  m_islandsReported = false;
  int32_t order = 0;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext(), ++order) {
    CPhysicsObject* object = CPhysicsObject::Of(body);
    if (object == nullptr) continue;
    object->awakeBeforeStep = body->IsAwake();
    object->stepOrder = order;
    object->stepStart = body->GetTransform();
    object->wokenAfterIsland = false;
    if (object->holdAwake) {
      object->heldSleep = SleepTime(body);
      SleepTime(body) = kHeldSleep;
    }
    object->sleepBefore = SleepTime(body);
  }
}

void CPhysicsWorld::HoldAwake(b2Body* body) {
  CPhysicsObject* object = CPhysicsObject::Of(body);
  if (object == nullptr || body->GetType() == b2_staticBody || !body->IsAwake() || object->holdAwake) return;
  object->holdAwake = true;
  m_heldBodies.push_back(body);
}

void CPhysicsWorld::NoteContactToSolve(b2Contact* contact) {
  // Before the islands the library wakes nobody after this call; in the time-of-impact solve that follows
  // them it may wake both bodies straight after it. The first time is the one the islands left.
  if (!m_islandsReported) return;
  ForEachRecordOf(contact, [this](b2Body* body, CPhysicsObject* object) {
    if (object->sleepNoted) return;
    object->sleepNoted = true;
    object->notedSleep = SleepTime(body);
    m_notedBodies.push_back(body);
  });
}

void CPhysicsWorld::NoteContactSolved(b2Contact*) {
  // The first island reported ends the contacts' updates before the islands; no wake comes between two
  // islands.
  m_islandsReported = true;
}

void CPhysicsWorld::NoteTouchingChanged(b2Contact* contact) {
  // The library has just woken both bodies. Before the islands nothing else has changed a sleep time in
  // the step but a wake of a sleeping body, which clears it where it was 0.
  ForEachRecordOf(contact, [this](b2Body* body, CPhysicsObject* object) {
    if (!m_islandsReported && body->IsAwake()) SleepTime(body) = object->sleepBefore;
    WakeByContact(body, false);
  });
}

void CPhysicsWorld::NoteTouchingContactDestroyed(b2Contact* contact) {
  // The library wakes the moving bodies itself once the contact is gone (that wake restarts the sleep time
  // of one already awake, and is left so); the static one is the runner's to wake. In a step the contact
  // goes in the contacts' update, before the islands.
  ForEachRecordOf(contact, [this](b2Body* body, CPhysicsObject*) {
    if (body->GetType() == b2_staticBody) WakeByContact(body, false);
  });
}

void CPhysicsWorld::WakeByContact(b2Body* body, bool afterIslands) {
  CPhysicsObject* object = CPhysicsObject::Of(body);
  if (body->GetType() != b2_staticBody || object == nullptr) {
    PhysicsObject_Wake(body);
  } else if (afterIslands || m_islandsReported) {
    object->wokenAfterIsland = true;
  } else {
    object->staticAwake = true;
  }
}

void CPhysicsWorld::KeepSleepTimes(float step) {
  // Nothing after the islands lowers the time of an awake body but a wake that should have kept it.
  for (b2Body* body : m_notedBodies) {
    CPhysicsObject* object = CPhysicsObject::Of(body);
    if (body->IsAwake()) SleepTime(body) = object->notedSleep;
    object->sleepNoted = false;
  }
  m_notedBodies.clear();
  for (b2Body* body : m_heldBodies) {
    CPhysicsObject* object = CPhysicsObject::Of(body);
    object->holdAwake = false;
    // Still, the library added the step to the held time; moving, it cleared it.
    if (SleepTime(body) < 0.0f) SleepTime(body) = object->heldSleep + step;
  }
  m_heldBodies.clear();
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
    if (object->wokenAfterIsland) {
      object->staticAwake = true;
      continue;
    }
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
  // The step is over: until the next one, a contact that wakes a static body sets its flag at once.
  m_islandsReported = false;
}
