// How particles and the world's fixtures meet. A particle whose path crosses a fixture's surface stops a
// radius off it, and one that ends nearer a surface than its radius is moved out along the nearest
// surface's normal; either way it loses the speed at which it closed in on the body there, and no more.
// A dynamic body takes the impulse of the speed at which the particle itself came at its surface (its
// speed at the start of the step), shared by their masses, so a stream of particles moves a light body and
// barely a heavy one. What the step's gravity and pressure pushed the particle into the body with, and a
// body's own motion into water at rest, the particle only loses: water bears a body by its pressure, and
// water held against a body by the water around it does not carry the body as a pile of grains would.
// Powder, which is such a pile, hands the body all it loses. Static and kinematic bodies only stop
// particles. A rigid group meets fixtures as one body: one shift and turn take all its
// particles out, and one impulse per touching particle ends its closing speed. Viscous particles near a
// fixture drag, and are dragged by, its body. The particles within a diameter of a fixture are found once a
// step, for the steps that push bodies (viscosity, damping, pressure, powder).
#include <algorithm>
#include <cmath>

#include "Files/Physics/PhysicsParticles.h"

namespace {

// Passes over a rigid group's touching particles, for its shift and turn and for its speed.
constexpr int32_t kRigidIterations = 8;

bool IsWall(uint32_t flags) { return (flags & kParticleWall) != 0; }

// The non-sensor fixtures whose boxes overlap the query.
class FixtureQuery final : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) found.push_back(fixture);
    return true;
  }
  // The fixtures near a path from `from` to `to`, or `reach` round it.
  const std::vector<b2Fixture*>& Near(const b2World& world, const b2Vec2& from, const b2Vec2& to, float reach) {
    found.clear();
    b2AABB box;
    box.lowerBound = b2Min(from, to) - b2Vec2(reach, reach);
    box.upperBound = b2Max(from, to) + b2Vec2(reach, reach);
    world.QueryAABB(this, box);
    return found;
  }
  std::vector<b2Fixture*> found;
};

// Where a point lies from a shape's surface: the signed distance (negative inside) and the outward normal.
struct Surface {
  float distance;
  b2Vec2 normal;
};

// From the closest point of a surface of the given thickness. A point exactly on it goes out towards side.
Surface FromClosest(const b2Vec2& p, const b2Vec2& closest, float skin, const b2Vec2& side) {
  b2Vec2 d = p - closest;
  float length = d.Length();
  if (length > b2_epsilon) return {length - skin, (1.0f / length) * d};
  b2Vec2 n = side;
  return {-skin, n.Normalize() > 0 ? n : b2Vec2(0, -1)};
}

Surface SegmentSurface(const b2Vec2& a, const b2Vec2& b, float skin, const b2Vec2& p, const b2Vec2& side) {
  b2Vec2 e = b - a;
  float length = b2Dot(e, e);
  float t = length > 0 ? std::clamp(b2Dot(p - a, e) / length, 0.0f, 1.0f) : 0.0f;
  return FromClosest(p, a + t * e, skin, side);
}

// Inside, out through the face the point is least deep behind; outside, from the nearest point of the
// outline.
Surface PolygonSurface(const b2PolygonShape& polygon, const b2Vec2& p) {
  int32 n = polygon.m_count;
  float least = -b2_maxFloat;
  int32 face = 0;
  for (int32 i = 0; i < n; ++i) {
    float s = b2Dot(polygon.m_normals[i], p - polygon.m_vertices[i]);
    if (s > least) {
      least = s;
      face = i;
    }
  }
  if (least <= 0) return {least - polygon.m_radius, polygon.m_normals[face]};
  Surface best{b2_maxFloat, b2Vec2(0, -1)};
  for (int32 i = 0; i < n; ++i) {
    Surface s = SegmentSurface(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % n], polygon.m_radius, p,
                               polygon.m_normals[i]);
    if (s.distance < best.distance) best = s;
  }
  return best;
}

// One child of a shape placed at xf, for a point in world coordinates; side is the way a point lying on a
// segment goes out (world coordinates).
Surface ShapeSurface(const b2Shape& shape, int32 child, const b2Transform& xf, const b2Vec2& point,
                     const b2Vec2& side) {
  b2Vec2 p = b2MulT(xf, point);
  b2Vec2 localSide = b2MulT(xf.q, side);
  Surface s{b2_maxFloat, b2Vec2(0, -1)};
  switch (shape.GetType()) {
    case b2Shape::e_circle: {
      const auto& circle = static_cast<const b2CircleShape&>(shape);
      s = FromClosest(p, circle.m_p, circle.m_radius, localSide);
      break;
    }
    case b2Shape::e_polygon:
      s = PolygonSurface(static_cast<const b2PolygonShape&>(shape), p);
      break;
    case b2Shape::e_edge: {
      const auto& edge = static_cast<const b2EdgeShape&>(shape);
      s = SegmentSurface(edge.m_vertex1, edge.m_vertex2, edge.m_radius, p, localSide);
      break;
    }
    case b2Shape::e_chain: {
      b2EdgeShape edge;
      static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
      s = SegmentSurface(edge.m_vertex1, edge.m_vertex2, edge.m_radius, p, localSide);
      break;
    }
    default:
      break;
  }
  s.normal = b2Mul(xf.q, s.normal);
  return s;
}

// How much an impulse of 1 along the normal at the point changes the body's speed there along it: 0 for
// static and kinematic bodies, which nothing pushes.
float InverseMassAt(const b2Body& body, const b2Vec2& point, const b2Vec2& normal) {
  if (body.GetType() != b2_dynamicBody || !(body.GetMass() > 0)) return 0;
  float inverse = 1.0f / body.GetMass();
  if (body.IsFixedRotation()) return inverse;
  b2Vec2 centre = body.GetLocalCenter();
  float inertia = body.GetInertia() - body.GetMass() * b2Dot(centre, centre);  // about the centre of mass
  float turn = b2Cross(point - body.GetWorldCenter(), normal);
  return inertia > 0 ? inverse + turn * turn / inertia : inverse;
}

// Ends the closing speed of a particle of the mass (0 or less: one that pushes nothing) at v into the body
// at the point. The body takes the opposite impulse, by its share, of as much of that speed as the particle
// came with (arrival, its speed at the start of the step, towards the surface); the rest the particle only
// loses. A gripping particle (powder) hands the body all of it, and loses its sliding speed along the
// surface as well.
void Stop(b2Body& body, const b2Vec2& point, const b2Vec2& normal, float mass, bool grips, const b2Vec2& arrival,
          b2Vec2& v) {
  b2Vec2 relative = v - body.GetLinearVelocityFromWorldPoint(point);
  float closing = b2Dot(relative, normal);
  if (closing >= 0) return;
  b2Vec2 lost = grips ? relative : closing * normal;
  if (!grips) {
    float brought = std::clamp(b2Dot(arrival, normal), closing, 0.0f);
    v -= (1.0f - brought / closing) * lost;
    lost *= brought / closing;
    if (!(brought < 0)) return;
  }
  float bodyShare = mass > 0 ? InverseMassAt(body, point, normal) : 0.0f;
  if (bodyShare == 0) {
    v -= lost;
    return;
  }
  b2Vec2 impulse = (1.0f / (1.0f / mass + bodyShare)) * lost;
  v -= (1.0f / mass) * impulse;
  body.ApplyLinearImpulse(impulse, point, true);
}

// A rigid group's particle that a fixture stops: its place from the group's centre, the point of the
// surface, the way out and how far out it must go; and what the passes have given it so far.
struct RigidTouch {
  b2Body* body;
  b2Vec2 arm, point, normal;
  float depth;
  float shift = 0, impulse = 0;
};

// The group's particles [position, position + count) moved from their places at the start of the step,
// each of the mass, as one body: found touching fixtures, shifted and turned out of them, and given the
// speeds that end their closing in; the group's frame follows.
void CollideRigid(b2Vec2* position, const b2Vec2* previous, b2Vec2* velocity, int32_t count, float mass, float radius,
                  const b2World& world, FixtureQuery& query, b2Transform& frame) {
  b2Vec2 centre(0, 0), speed(0, 0);
  for (int32_t i = 0; i < count; ++i) {
    centre += position[i];
    speed += velocity[i];
  }
  centre *= 1.0f / static_cast<float>(count);
  speed *= 1.0f / static_cast<float>(count);
  float inertia = 0, momentum = 0;  // per unit of a particle's mass
  for (int32_t i = 0; i < count; ++i) {
    b2Vec2 arm = position[i] - centre;
    inertia += b2Dot(arm, arm);
    momentum += b2Cross(arm, velocity[i] - speed);
  }
  float turning = inertia > 0 ? momentum / inertia : 0.0f;

  std::vector<RigidTouch> touches;
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 &from = previous[i], &to = position[i];
    for (b2Fixture* fixture : query.Near(world, from, to, radius)) {
      const b2Shape& shape = *fixture->GetShape();
      b2Body* body = fixture->GetBody();
      const b2Transform& xf = body->GetTransform();
      for (int32 child = 0; child < shape.GetChildCount(); ++child) {
        b2RayCastInput ray{from, to, 1.0f};
        b2RayCastOutput hit;
        if (from != to && shape.RayCast(&hit, ray, xf, child)) {
          b2Vec2 point = from + hit.fraction * (to - from);
          touches.push_back({body, to - centre, point, hit.normal, b2Dot(point + radius * hit.normal - to, hit.normal)});
        }
        Surface s = ShapeSurface(shape, child, xf, to, from - to);
        if (s.distance < radius) touches.push_back({body, to - centre, to - s.distance * s.normal, s.normal, radius - s.distance});
      }
    }
  }
  if (touches.empty()) return;

  // A particle of no mass pushes no body; its group still moves as one.
  bool pushes = mass > 0;
  float unit = pushes ? mass : 1.0f;
  float inverseMass = 1.0f / (unit * static_cast<float>(count));
  float inverseInertia = inertia > 0 ? 1.0f / (unit * inertia) : 0.0f;
  auto share = [&](const RigidTouch& t) {
    float turn = b2Cross(t.arm, t.normal);
    return inverseMass + turn * turn * inverseInertia;
  };

  // Out: each touch asks for its particle to go out by its depth; what the shift and turn made so far do
  // not give is split between them by the group's mass and inertia. No touch pulls the group in.
  b2Vec2 shift(0, 0);
  float turn = 0;
  for (int32_t pass = 0; pass < kRigidIterations; ++pass) {
    for (RigidTouch& t : touches) {
      float moved = b2Dot(shift + b2Cross(turn, t.arm), t.normal);
      float total = std::max(t.shift + (t.depth - moved) / share(t), 0.0f);
      float more = total - t.shift;
      t.shift = total;
      shift += (more * inverseMass) * t.normal;
      turn += more * inverseInertia * b2Cross(t.arm, t.normal);
    }
  }
  b2Rot rotation(turn);
  for (int32_t i = 0; i < count; ++i) position[i] = centre + shift + b2Mul(rotation, position[i] - centre);
  frame = b2Mul(b2Transform(centre + shift - b2Mul(rotation, centre), rotation), frame);
  centre += shift;

  // Speed: each touching particle's closing speed into its body is ended by an impulse the group and a
  // dynamic body share; the impulses only push apart.
  for (RigidTouch& t : touches) t.arm = b2Mul(rotation, t.arm);
  for (int32_t pass = 0; pass < kRigidIterations; ++pass) {
    for (RigidTouch& t : touches) {
      b2Vec2 own = speed + b2Cross(turning, t.arm);
      float closing = b2Dot(own - t.body->GetLinearVelocityFromWorldPoint(t.point), t.normal);
      float bodyShare = pushes ? InverseMassAt(*t.body, t.point, t.normal) : 0.0f;
      float total = std::max(t.impulse - closing / (share(t) + bodyShare), 0.0f);
      float more = total - t.impulse;
      t.impulse = total;
      speed += (more * inverseMass) * t.normal;
      turning += more * inverseInertia * b2Cross(t.arm, t.normal);
      if (bodyShare > 0) t.body->ApplyLinearImpulse(-more * t.normal, t.point, true);
    }
  }
  for (int32_t i = 0; i < count; ++i) velocity[i] = speed + b2Cross(turning, position[i] - centre);
}

}  // namespace

void CPhysicsParticleSystem::FindBodyContacts(float diameter, const b2World& world) {
  m_bodyContacts.clear();
  int32_t n = Count();
  b2AABB all{b2Vec2(b2_maxFloat, b2_maxFloat), b2Vec2(-b2_maxFloat, -b2_maxFloat)};
  for (int32_t i = 0; i < n; ++i) {
    if (IsWall(m_flags[i])) continue;
    all.lowerBound = b2Min(all.lowerBound, m_position[i]);
    all.upperBound = b2Max(all.upperBound, m_position[i]);
  }
  if (!(all.lowerBound.x <= all.upperBound.x)) return;
  float mass = ParticleMass();
  FixtureQuery query;
  std::vector<int32_t> near;
  for (b2Fixture* fixture : query.Near(world, all.lowerBound, all.upperBound, diameter)) {
    const b2Shape& shape = *fixture->GetShape();
    b2Body* body = fixture->GetBody();
    const b2Transform& xf = body->GetTransform();
    for (int32 child = 0; child < shape.GetChildCount(); ++child) {
      b2AABB box;
      shape.ComputeAABB(&box, xf, child);
      box.lowerBound -= b2Vec2(diameter, diameter);
      box.upperBound += b2Vec2(diameter, diameter);
      ParticlesNear(box, near);
      for (int32_t i : near) {
        const b2Vec2& p = m_position[i];
        if (IsWall(m_flags[i]) || !b2TestOverlap(box, b2AABB{p, p})) continue;
        Surface s = ShapeSurface(shape, child, xf, p, b2Vec2(0, 0));
        if (!(s.distance < diameter)) continue;
        b2Vec2 point = p - s.distance * s.normal;
        float bodyShare = mass > 0 ? InverseMassAt(*body, point, s.normal) : 0.0f;
        float shared = 1.0f / (1.0f + mass * bodyShare);
        m_bodyContacts.push_back({i, body, point, s.normal, std::min(1.0f - s.distance / diameter, 1.0f), shared,
                                  bodyShare > 0 ? mass * shared : 0.0f});
      }
    }
  }
}

void CPhysicsParticleSystem::SolveViscousBodies() {
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    if (!(m_flags[c.index] & kParticleViscous)) continue;
    b2Vec2& v = m_velocity[c.index];
    b2Vec2 relative = kPhysicsParticleViscosity * c.weight * (c.body->GetLinearVelocityFromWorldPoint(c.point) - v);
    v += c.particleShare * relative;
    if (c.bodyMass > 0) c.body->ApplyLinearImpulse(-c.bodyMass * relative, c.point, true);
  }
}

void CPhysicsParticleSystem::CollideWithFixtures(float dt, const b2World& world) {
  FixtureQuery query;
  float mass = ParticleMass();
  float fastest = 2.0f * radius / dt;
  int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    if (IsWall(m_flags[i])) {
      m_position[i] = m_previous[i];
      m_velocity[i].SetZero();
      continue;
    }
    if (m_group[i] != nullptr && (m_group[i]->groupFlags & kParticleGroupRigid)) continue;
    b2Vec2 from = m_previous[i];
    b2Vec2& to = m_position[i];
    b2Vec2& v = m_velocity[i];
    bool grips = (m_flags[i] & kParticlePowder) != 0;
    // Moved out of the way, the particle keeps its speed along the surface and away from it.
    for (b2Fixture* fixture : query.Near(world, from, to, radius)) {
      const b2Shape& shape = *fixture->GetShape();
      b2Body& body = *fixture->GetBody();
      const b2Transform& xf = body.GetTransform();
      for (int32 child = 0; child < shape.GetChildCount(); ++child) {
        b2RayCastInput ray{from, to, 1.0f};
        b2RayCastOutput hit;
        if (from != to && shape.RayCast(&hit, ray, xf, child)) {
          b2Vec2 point = from + hit.fraction * (to - from);
          to = point + radius * hit.normal;
          Stop(body, point, hit.normal, mass, grips, m_arrival[i], v);
        }
        Surface s = ShapeSurface(shape, child, xf, to, from - to);
        if (s.distance < radius) {
          b2Vec2 point = to - s.distance * s.normal;
          to += (radius - s.distance) * s.normal;
          Stop(body, point, s.normal, mass, grips, m_arrival[i], v);
        }
      }
    }
    float speed = v.Length();
    if (speed > fastest) v *= fastest / speed;
  }
  for (const auto& group : m_groups) {
    if (!(group->groupFlags & kParticleGroupRigid) || group->count == 0) continue;
    int32_t first = group->first;
    CollideRigid(&m_position[first], &m_previous[first], &m_velocity[first], group->count, mass, radius, world, query,
                 group->transform);
  }
}
