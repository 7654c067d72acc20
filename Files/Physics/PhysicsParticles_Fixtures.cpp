// How particles and the world's fixtures meet. Particles meet fixtures as points: a particle's centre may
// rest on a surface. Twice a step:
//  - before the particles move, each particle's path over the step is tested against the fixtures near it
//    (sensors left out, every body blocking); a path that enters a fixture ends just outside it, and the
//    particle takes the speed that brings it there, the fixture's dynamic body the impulse of what the
//    particle lost along the surface's normal. The path starts where the body's last motion carried the
//    particle, so that a particle resting on a moving body is not left behind inside it;
//  - after they move, each particle within a diameter of a fixture gets a contact with it, weighted as a
//    neighbour would be, for the pushes between particles and bodies (PhysicsParticles_Solver).
// Fixtures are found through the world's broad phase, particles near them through their keys.
#include <algorithm>
#include <cmath>

#include "Files/Physics/PhysicsParticles.h"

namespace {

// The non-sensor fixtures whose boxes overlap the query, in the broad phase's order.
class FixtureQuery final : public b2QueryCallback {
 public:
  explicit FixtureQuery(std::vector<b2Fixture*>& found) : m_found(found) { m_found.clear(); }
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) m_found.push_back(fixture);
    return true;
  }

 private:
  std::vector<b2Fixture*>& m_found;
};

// The box around every place, each grown by reach.
b2AABB BoxAround(const std::vector<b2Vec2>& places, float reach) {
  b2AABB box{b2Vec2(b2_maxFloat, b2_maxFloat), b2Vec2(-b2_maxFloat, -b2_maxFloat)};
  for (const b2Vec2& p : places) {
    box.lowerBound = b2Min(box.lowerBound, p);
    box.upperBound = b2Max(box.upperBound, p);
  }
  box.lowerBound -= b2Vec2(reach, reach);
  box.upperBound += b2Vec2(reach, reach);
  return box;
}

bool Inside(const b2AABB& box, const b2Vec2& p) {
  return box.lowerBound.x <= p.x && p.x <= box.upperBound.x && box.lowerBound.y <= p.y && p.y <= box.upperBound.y;
}

// Where particles may meet a child of a fixture: its box (over the body's last motion) grown by reach.
b2AABB Window(const b2Fixture& fixture, int32 child, float reach) {
  b2AABB window = fixture.GetAABB(child);
  window.lowerBound -= b2Vec2(reach, reach);
  window.upperBound += b2Vec2(reach, reach);
  return window;
}

// Where a point lies from one child of a shape: the distance from its surface (negative inside) and the
// way out.
struct Surface {
  float distance;
  b2Vec2 normal;
};

Surface SegmentSurface(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
  b2Vec2 e = b - a;
  float length = b2Dot(e, e);
  float t = length > 0 ? std::clamp(b2Dot(p - a, e) / length, 0.0f, 1.0f) : 0.0f;
  b2Vec2 d = p - (a + t * e);
  float distance = d.Length();
  // A point on the segment has no way out.
  return {distance, distance > 0 ? (1.0f / distance) * d : b2Vec2(0, 0)};
}

// Circles from their rim; polygons from the face the point is least behind, inside or out (the corners
// and the polygon's skin are not rounded off); edges from their nearest point.
Surface ShapeSurface(const b2Shape& shape, int32 child, const b2Transform& xf, const b2Vec2& point) {
  b2Vec2 p = b2MulT(xf, point);
  Surface s{b2_maxFloat, b2Vec2(0, -1)};
  switch (shape.GetType()) {
    case b2Shape::e_circle: {
      const auto& circle = static_cast<const b2CircleShape&>(shape);
      b2Vec2 d = p - circle.m_p;
      float length = d.Length();
      // At the very centre any way is out.
      s = {length - circle.m_radius, length > 0 ? (1.0f / length) * d : b2Vec2(0, -1)};
      break;
    }
    case b2Shape::e_polygon: {
      const auto& polygon = static_cast<const b2PolygonShape&>(shape);
      s.distance = -b2_maxFloat;
      for (int32 i = 0; i < polygon.m_count; ++i) {
        float d = b2Dot(polygon.m_normals[i], p - polygon.m_vertices[i]);
        if (d > s.distance) s = {d, polygon.m_normals[i]};
      }
      break;
    }
    case b2Shape::e_edge: {
      const auto& edge = static_cast<const b2EdgeShape&>(shape);
      s = SegmentSurface(edge.m_vertex1, edge.m_vertex2, p);
      break;
    }
    case b2Shape::e_chain: {
      b2EdgeShape edge;
      static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
      s = SegmentSurface(edge.m_vertex1, edge.m_vertex2, p);
      break;
    }
    default:
      break;
  }
  s.normal = b2Mul(xf.q, s.normal);
  return s;
}

// Whether the ray enters the child: polygons and circles from outside only, edges and chain pieces from
// either side, the normal then facing the ray's start.
bool RayHits(const b2Shape& shape, int32 child, const b2Transform& xf, const b2RayCastInput& ray,
             b2RayCastOutput* hit) {
  if (shape.GetType() == b2Shape::e_chain) {
    b2EdgeShape edge;
    static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
    edge.m_oneSided = false;
    return edge.RayCast(hit, ray, xf, 0);
  }
  if (shape.GetType() == b2Shape::e_edge) {
    b2EdgeShape edge = static_cast<const b2EdgeShape&>(shape);
    edge.m_oneSided = false;
    return edge.RayCast(hit, ray, xf, 0);
  }
  return shape.RayCast(hit, ray, xf, child);
}

// The body's inverse mass and inverse inertia about its centre: 0 for what nothing turns or moves.
struct BodyInverse {
  float mass, inertia;
};
BodyInverse InverseOf(const b2Body& body) {
  float mass = body.GetMass();
  if (!(mass > 0)) return {0, 0};
  b2Vec2 centre = body.GetLocalCenter();
  float inertia = body.IsFixedRotation() ? 0.0f : body.GetInertia() - mass * b2Dot(centre, centre);
  return {1.0f / mass, inertia > 0 ? 1.0f / inertia : 0.0f};
}

}  // namespace

template <typename Visit>
void CPhysicsParticleSystem::ForEachParticleIn(const b2AABB& box, Visit visit) {
  ForEachProxyIn(box, [&](int32_t i) {
    if (Inside(box, m_position[i])) visit(i);
  });
}

void CPhysicsParticleSystem::NoteBodiesBeforeSolve(const b2World& world) {
  m_bodyPlaces.clear();
  if (Count() == 0) return;
  for (const b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    m_bodyPlaces[body] = {body->GetTransform(), body->GetTransform(), false};
}

void CPhysicsParticleSystem::NoteBodiesAfterSolve(const b2World& world) {
  if (m_bodyPlaces.empty()) return;
  for (const b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext()) {
    auto it = m_bodyPlaces.find(body);
    if (it != m_bodyPlaces.end()) it->second.after = body->GetTransform(), it->second.moved = true;
  }
}

// A body not where the world's last step left it was made or set there since: it has no last motion.
b2Transform CPhysicsParticleSystem::BodyBeforeSolve(const b2Body& body) const {
  const b2Transform& now = body.GetTransform();
  auto it = m_bodyPlaces.find(&body);
  if (it == m_bodyPlaces.end() || !it->second.moved) return now;
  const b2Transform& after = it->second.after;
  if (after.p != now.p || after.q.s != now.q.s || after.q.c != now.q.c) return now;
  return it->second.before;
}

void CPhysicsParticleSystem::SolveCollision(const StepValues& s, const b2World& world) {
  // The box around every particle's path over the step.
  b2AABB box = BoxAround(m_position, 0);
  for (int32_t i = 0; i < Count(); ++i) {
    b2Vec2 end = m_position[i] + s.dt * m_velocity[i];
    box.lowerBound = b2Min(box.lowerBound, end);
    box.upperBound = b2Max(box.upperBound, end);
  }
  FixtureQuery query(m_fixtures);
  world.QueryAABB(&query, box);
  for (b2Fixture* fixture : m_fixtures) {
    const b2Shape& shape = *fixture->GetShape();
    b2Body& body = *fixture->GetBody();
    const b2Transform& xf = body.GetTransform();
    b2Transform before = BodyBeforeSolve(body);
    for (int32 child = 0; child < shape.GetChildCount(); ++child) {
      ForEachParticleIn(Window(*fixture, child, s.diameter), [&](int32_t i) {
        const b2Vec2& p = m_position[i];
        b2Vec2& v = m_velocity[i];
        b2RayCastInput ray{b2Mul(xf, b2MulT(before, p)), p + s.dt * v, 1.0f};
        b2RayCastOutput hit;
        if (!RayHits(shape, child, xf, ray, &hit)) return;
        b2Vec2 point = ray.p1 + hit.fraction * (ray.p2 - ray.p1) + kPhysicsParticleRayOffset * hit.normal;
        b2Vec2 speed = s.inverseDt * (point - p);
        body.ApplyLinearImpulse((s.mass * b2Dot(v - speed, hit.normal)) * hit.normal, point, true);
        v = speed;
      });
    }
  }
}

void CPhysicsParticleSystem::UpdateBodyContacts(const StepValues& s, const b2World& world) {
  m_bodyContacts.clear();
  FixtureQuery query(m_fixtures);
  world.QueryAABB(&query, BoxAround(m_position, s.diameter));
  for (b2Fixture* fixture : m_fixtures) {
    const b2Shape& shape = *fixture->GetShape();
    b2Body* body = fixture->GetBody();
    const b2Transform& xf = body->GetTransform();
    BodyInverse inverse = InverseOf(*body);
    b2Vec2 centre = body->GetWorldCenter();
    for (int32 child = 0; child < shape.GetChildCount(); ++child) {
      // The keys are those the particles had before they moved this step.
      ForEachParticleIn(Window(*fixture, child, s.diameter), [&](int32_t i) {
        const b2Vec2& p = m_position[i];
        Surface surface = ShapeSurface(shape, child, xf, p);
        if (!(surface.distance < s.diameter)) return;
        // The mass particle and body share a push along the normal with: a wall particle does not give way,
        // and a wall particle against what nothing moves takes no push at all.
        float turn = b2Cross(p - centre, surface.normal);
        float inverseSum =
            (m_flags[i] & kParticleWall ? 0.0f : s.inverseMass) + inverse.mass + inverse.inertia * turn * turn;
        float mass = inverseSum > 0 && s.mass > 0 ? 1.0f / inverseSum : 0.0f;
        m_bodyContacts.push_back({i, body, 1.0f - surface.distance / s.diameter, -surface.normal, mass});
      });
    }
  }
}
