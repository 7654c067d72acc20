// When a pair of fixtures gets its contact, as games have always seen it: that wakes both bodies (static
// ones too, PhysicsWorld_Sleep). A pair gets a contact once the enlarged bounding boxes the broad phase
// keeps for its fixtures meet. Such a box is the fixture's box enlarged by a margin and stretched ahead
// along its last step's motion; it is made again only when the fixture leaves it. The library stretches
// the box four steps' motion ahead; games knew one that stretched it two, so their contacts were made
// later (a box of 40 px dropped from 60 px onto a floor in the 64th step, not the 61st; it touches in the
// 66th). The library's own contacts stand for the pairs to watch; the runner keeps the boxes games knew
// for every fixture and wakes a pair's bodies when they meet.
#include <algorithm>

#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// The broad phase's margin (metres) and how many steps' motion ahead its boxes reach.
constexpr float kPairBoxMargin = b2_aabbExtension;
constexpr float kPairBoxStepsAhead = 2.0f;

// The fixture's box in its binding's list (a chain's segments share one binding); null for a fixture the
// runner did not bind.
b2AABB* PairBox(const b2Fixture* fixture) {
  PhysicsBinding* binding = PhysicsBinding::Of(fixture);
  if (binding == nullptr) return nullptr;
  size_t index = 0;
  if (binding->fixtures.size() > 1)
    index = static_cast<size_t>(std::find(binding->fixtures.begin(), binding->fixtures.end(), fixture) -
                                binding->fixtures.begin());
  return index < binding->pairBoxes.size() && binding->fixtures[index] == fixture ? &binding->pairBoxes[index]
                                                                                  : nullptr;
}

// Whether the boxes of two fixtures meet; fixtures without boxes meet at once.
bool PairBoxesMeet(const b2Fixture* fixtureA, const b2Fixture* fixtureB) {
  const b2AABB* a = PairBox(fixtureA);
  const b2AABB* b = PairBox(fixtureB);
  return a == nullptr || b == nullptr || b2TestOverlap(*a, *b);
}

b2AABB Enlarged(const b2AABB& box, b2Vec2 motion) {
  b2Vec2 margin(kPairBoxMargin, kPairBoxMargin);
  b2AABB large{box.lowerBound - margin, box.upperBound + margin};
  b2Vec2 ahead = kPairBoxStepsAhead * motion;
  (ahead.x < 0.0f ? large.lowerBound.x : large.upperBound.x) += ahead.x;
  (ahead.y < 0.0f ? large.lowerBound.y : large.upperBound.y) += ahead.y;
  return large;
}

b2AABB ShapeBox(const b2Fixture* fixture, const b2Transform& transform) {
  b2AABB box;
  fixture->GetShape()->ComputeAABB(&box, transform, 0);
  return box;
}

// Moves the fixture's box to cover its shape swept from one transform to the other, when it has left it.
void MovePairBox(const b2Fixture* fixture, const b2Transform& from, const b2Transform& to) {
  b2AABB* box = PairBox(fixture);
  if (box == nullptr) return;
  b2AABB swept;
  swept.Combine(ShapeBox(fixture, from), ShapeBox(fixture, to));
  if (!box->Contains(swept)) *box = Enlarged(swept, to.p - from.p);
}

// A contact sits in both bodies' lists: the dynamic body's is searched, as the other (often the ground)
// may hold a contact with everything resting on it.
bool HaveContact(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const b2Body* body =
      fixtureA->GetBody()->GetType() == b2_dynamicBody ? fixtureA->GetBody() : fixtureB->GetBody();
  for (const b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
    const b2Contact* contact = edge->contact;
    if ((contact->GetFixtureA() == fixtureA && contact->GetFixtureB() == fixtureB) ||
        (contact->GetFixtureA() == fixtureB && contact->GetFixtureB() == fixtureA))
      return true;
  }
  return false;
}

}  // namespace

void PhysicsWorld_AddPairBox(b2Fixture* fixture) {
  PhysicsBinding::Of(fixture)->pairBoxes.push_back(
      Enlarged(ShapeBox(fixture, fixture->GetBody()->GetTransform()), b2Vec2(0, 0)));
}

void PhysicsWorld_MovePairBoxes(b2Body* body, const b2Transform& from) {
  for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    MovePairBox(fixture, from, body->GetTransform());
}

void CPhysicsWorld::NoteContactMade(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  // The filter is asked again about pairs that have a contact already (after a refilter).
  if (HaveContact(fixtureA, fixtureB)) return;
  // Sensors wake nothing, and two edges get no contact.
  if (fixtureA->IsSensor() || fixtureB->IsSensor()) return;
  auto edge = [](const b2Fixture* fixture) {
    return fixture->GetType() == b2Shape::e_edge || fixture->GetType() == b2Shape::e_chain;
  };
  if (edge(fixtureA) && edge(fixtureB)) return;
  if (PairBoxesMeet(fixtureA, fixtureB)) {
    WakeByContact(fixtureA->GetBody(), false);
    WakeByContact(fixtureB->GetBody(), false);
  } else {
    m_waitingPairs.emplace_back(fixtureA, fixtureB);
  }
}

void CPhysicsWorld::UpdatePairBoxes() {
  // The fixtures of every body the step moved, then the pairs whose contact games did not have yet.
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    const CPhysicsObject* object = CPhysicsObject::Of(body);
    if (object != nullptr && body->GetType() != b2_staticBody && (object->awakeBeforeStep || body->IsAwake()))
      PhysicsWorld_MovePairBoxes(body, object->stepStart);
  }
  auto made = [this](const std::pair<b2Fixture*, b2Fixture*>& pair) {
    if (!HaveContact(pair.first, pair.second)) return true;
    if (!PairBoxesMeet(pair.first, pair.second)) return false;
    // Games' contacts were made at the end of the step, after its islands.
    WakeByContact(pair.first->GetBody(), true);
    WakeByContact(pair.second->GetBody(), true);
    return true;
  };
  m_waitingPairs.erase(std::remove_if(m_waitingPairs.begin(), m_waitingPairs.end(), made), m_waitingPairs.end());
}

void CPhysicsWorld::ForgetPairs(const PhysicsBinding* binding) {
  auto of = [binding](const std::pair<b2Fixture*, b2Fixture*>& pair) {
    return PhysicsBinding::Of(pair.first) == binding || PhysicsBinding::Of(pair.second) == binding;
  };
  m_waitingPairs.erase(std::remove_if(m_waitingPairs.begin(), m_waitingPairs.end(), of), m_waitingPairs.end());
}
