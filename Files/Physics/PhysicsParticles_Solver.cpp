// The particle system's step. Each step runs after a step of the library's world, with its length:
//   1. the marked particles go;
//   2. gravity (times the gravity scale) speeds every particle up;
//   3. neighbours (closer than a diameter) are found through a grid of cells one diameter wide;
//   4. neighbours closing in on each other lose part of that speed (the damping), and all neighbours
//      share a little of their relative speed (the liquid's viscosity);
//   5. each particle moves by its speed to a predicted place;
//   6. the predicted places are relaxed, one particle after another: a particle pushes its neighbours away
//      by how crowded it is (its density above a resting liquid's) and, harder, by how much nearer they are
//      than the lattice spacing, so the liquid keeps its volume without clumping;
//   7. the speed becomes the distance moved over the step's length;
//   8. the world's fixtures stop the particles: one whose path crosses a surface stops a radius off it, and
//      one that ends nearer a surface than its radius is moved out along the nearest surface's normal; either
//      way it loses the speed it had into the surface (relative to the body there), and no more;
//   9. no particle goes faster than a diameter a step.
// Pushes are measured in diameters, so a liquid behaves alike at any particle size. Wall particles take
// part in the densities and push the others, and never move. Bodies are not pushed back.
#include <algorithm>
#include <cmath>

#include "Files/Physics/PhysicsParticles.h"

namespace {

// The liquid's tunables. A particle's density sums (1 - distance / diameter)² over its neighbours; on the
// lattice a group is made with (0.75 diameters apart) it is 4 x 0.25² = 0.25, and no push acts there.
constexpr float kRestDensity = 0.25f;
constexpr float kStiffness = 1.0f;       // push per unit of density above the rest density
constexpr float kNearStiffness = 10.0f;  // push for neighbours nearer than the lattice spacing
constexpr float kNearStart = 0.25f;      // 1 - the lattice spacing in diameters
constexpr float kViscosity = 0.5f;       // share of the relative speed neighbours even out a step
// The most one neighbour pushes a particle in a step, as a share of how much nearer than a diameter they
// are: larger pushes turn into speeds that throw liquid far beyond where it came from.
constexpr float kMostPush = 0.25f;
// Cells of the neighbour grid beyond this many from the origin share the outermost cell.
constexpr float kCellLimit = 1 << 29;

bool IsWall(uint32_t flags) { return (flags & kParticleWall) != 0; }

// A place that is not a number (gravity beyond what a float holds) counts as the lowest cell.
int32_t Cell(float coordinate, float inverseSize) {
  float c = std::floor(coordinate * inverseSize);
  if (!(c >= -kCellLimit)) c = -kCellLimit;
  return static_cast<int32_t>(std::min(c, kCellLimit));
}

uint32_t CellHash(int32_t x, int32_t y) {
  return static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
}

// The shares of a change between two neighbours: a wall takes none, so the other takes it all.
struct Shares {
  float a, b;
};
Shares SharesOf(uint32_t flagsA, uint32_t flagsB) {
  bool wallA = IsWall(flagsA), wallB = IsWall(flagsB);
  if (wallA) return {0.0f, wallB ? 0.0f : 1.0f};
  return {wallB ? 1.0f : 0.5f, wallB ? 0.0f : 0.5f};
}

// The non-sensor fixtures whose boxes overlap the query.
class FixtureQuery final : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) found.push_back(fixture);
    return true;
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

}  // namespace

void CPhysicsParticleSystem::FindContacts(float diameter) {
  int32_t n = Count();
  float inverse = 1.0f / diameter;
  uint32_t size = 16;
  while (size < 2u * static_cast<uint32_t>(n)) size <<= 1;
  uint32_t mask = size - 1;
  // Particles sorted by the bucket of their cell (counted, summed up, placed), each with what the search
  // reads, so that a bucket is read front to back.
  m_start.assign(size + 1, 0);
  m_fill.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t bucket = CellHash(Cell(m_position[i].x, inverse), Cell(m_position[i].y, inverse)) & mask;
    m_fill[i] = static_cast<int32_t>(bucket);
    ++m_start[bucket + 1];
  }
  for (uint32_t b = 0; b < size; ++b) m_start[b + 1] += m_start[b];
  m_sorted.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    PhysicsParticleGridEntry& e = m_sorted[m_start[m_fill[i]]++];
    e = {Cell(m_position[i].x, inverse), Cell(m_position[i].y, inverse), i, m_position[i]};
  }
  // The placing moved each bucket's start to the next one's: put them back.
  for (uint32_t b = size; b > 0; --b) m_start[b] = m_start[b - 1];
  m_start[0] = 0;

  // Each pair once: from a particle's own cell to those of higher index in it and to every particle of
  // the four cells after it (right and below). A bucket may also hold particles of other cells: they are
  // skipped, so no particle is met twice even when two of the cells share a bucket.
  static constexpr int32_t kCells[5][2] = {{0, 0}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
  m_contacts.clear();
  float reach = diameter * diameter;
  for (const PhysicsParticleGridEntry& a : m_sorted) {
    for (const auto& offset : kCells) {
      int32_t cx = a.cellX + offset[0], cy = a.cellY + offset[1];
      bool own = offset[0] == 0 && offset[1] == 0;
      uint32_t bucket = CellHash(cx, cy) & mask;
      for (int32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k) {
        const PhysicsParticleGridEntry& b = m_sorted[k];
        if (b.cellX != cx || b.cellY != cy || (own && b.index <= a.index)) continue;
        if (b2DistanceSquared(a.position, b.position) < reach)
          m_contacts.push_back({std::min(a.index, b.index), std::max(a.index, b.index)});
      }
    }
  }

  // Each particle's neighbours, for the relaxation.
  m_neighbourStart.assign(n + 1, 0);
  for (const PhysicsParticleContact& c : m_contacts) {
    ++m_neighbourStart[c.a + 1];
    ++m_neighbourStart[c.b + 1];
  }
  for (int32_t i = 0; i < n; ++i) m_neighbourStart[i + 1] += m_neighbourStart[i];
  m_neighbours.resize(m_neighbourStart[n]);
  m_fill.assign(m_neighbourStart.begin(), m_neighbourStart.end() - 1);
  for (const PhysicsParticleContact& c : m_contacts) {
    m_neighbours[m_fill[c.a]++] = c.b;
    m_neighbours[m_fill[c.b]++] = c.a;
  }
}

void CPhysicsParticleSystem::Step(float dt, const b2World& world) {
  RemoveZombies();
  int32_t n = Count();
  if (n == 0 || !(dt > 0) || !(radius > 0)) return;
  float diameter = 2.0f * radius;

  b2Vec2 gravity = dt * gravityScale * world.GetGravity();
  for (int32_t i = 0; i < n; ++i)
    if (!IsWall(m_flags[i])) m_velocity[i] += gravity;

  FindContacts(diameter);

  for (const PhysicsParticleContact& c : m_contacts) {
    Shares share = SharesOf(m_flags[c.a], m_flags[c.b]);
    b2Vec2 d = m_position[c.b] - m_position[c.a];
    float length = d.Normalize();
    float w = 1.0f - length / diameter;
    b2Vec2 relative = m_velocity[c.b] - m_velocity[c.a];
    // Damping: of the speed at which the two close in, a share that grows as they come nearer.
    float closing = b2Dot(relative, d);
    b2Vec2 change = kViscosity * w * relative;
    if (closing < 0 && length > 0) change += std::min(damping * w, 1.0f) * closing * d;
    m_velocity[c.a] += share.a * change;
    m_velocity[c.b] -= share.b * change;
  }

  m_previous.assign(m_position.begin(), m_position.end());
  for (int32_t i = 0; i < n; ++i)
    if (!IsWall(m_flags[i])) m_position[i] += dt * m_velocity[i];

  for (int32_t i = 0; i < n; ++i) {
    float density = 0, nearDensity = 0;
    for (int32_t k = m_neighbourStart[i]; k < m_neighbourStart[i + 1]; ++k) {
      float q = 1.0f - b2Distance(m_position[i], m_position[m_neighbours[k]]) / diameter;
      if (q <= 0) continue;
      float near = std::max(q - kNearStart, 0.0f);
      density += q * q;
      nearDensity += near * near * near;
    }
    float pressure = kStiffness * std::max(density - kRestDensity, 0.0f);
    float nearPressure = kNearStiffness * nearDensity;
    b2Vec2 own(0, 0);
    for (int32_t k = m_neighbourStart[i]; k < m_neighbourStart[i + 1]; ++k) {
      int32_t j = m_neighbours[k];
      b2Vec2 d = m_position[j] - m_position[i];
      float length = d.Normalize();
      float q = 1.0f - length / diameter;
      if (q <= 0) continue;
      if (length <= 0) d.Set(1, 0);  // particles on one spot part sideways
      float near = std::max(q - kNearStart, 0.0f);
      float push = diameter * std::min(pressure * q + nearPressure * near * near, kMostPush * q);
      Shares share = SharesOf(m_flags[i], m_flags[j]);
      own -= share.a * push * d;
      m_position[j] += share.b * push * d;
    }
    m_position[i] += own;
  }

  FixtureQuery query;
  float inverseDt = 1.0f / dt;
  float fastest = diameter * inverseDt;
  for (int32_t i = 0; i < n; ++i) {
    if (IsWall(m_flags[i])) {
      m_position[i] = m_previous[i];
      m_velocity[i].SetZero();
      continue;
    }
    b2Vec2 from = m_previous[i];
    b2Vec2& to = m_position[i];
    b2Vec2& v = m_velocity[i];
    v = inverseDt * (to - from);
    b2AABB box;
    box.lowerBound = b2Min(from, to) - b2Vec2(radius, radius);
    box.upperBound = b2Max(from, to) + b2Vec2(radius, radius);
    query.found.clear();
    world.QueryAABB(&query, box);
    // Moved out of the way, the particle keeps its speed along the surface and away from it; what went
    // into it (as the body there moves) is dropped.
    auto stop = [&v](const b2Body& body, const b2Vec2& at, const b2Vec2& normal) {
      float inwards = b2Dot(v - body.GetLinearVelocityFromWorldPoint(at), normal);
      if (inwards < 0) v -= inwards * normal;
    };
    for (b2Fixture* fixture : query.found) {
      const b2Shape& shape = *fixture->GetShape();
      const b2Body& body = *fixture->GetBody();
      const b2Transform& xf = body.GetTransform();
      for (int32 child = 0; child < shape.GetChildCount(); ++child) {
        b2RayCastInput ray{from, to, 1.0f};
        b2RayCastOutput hit;
        if (from != to && shape.RayCast(&hit, ray, xf, child)) {
          to = from + hit.fraction * (to - from) + radius * hit.normal;
          stop(body, to, hit.normal);
        }
        Surface s = ShapeSurface(shape, child, xf, to, from - to);
        if (s.distance < radius) {
          to += (radius - s.distance) * s.normal;
          stop(body, to, s.normal);
        }
      }
    }
    float speed = v.Length();
    if (speed > fastest) v *= fastest / speed;
  }
}
