// The particle system's step. Each step runs after a step of the library's world, with its length:
//   1. the marked particles go, and each particle's speed is kept as the one it came with;
//   2. gravity (times the gravity scale) speeds every particle up;
//   3. neighbours (closer than a diameter) are found through a grid of cells one diameter wide, the
//      depths of the solid groups that changed are measured, and the fixtures within a diameter of each
//      particle are found;
//   4. the particles' speeds change by what they do to each other, each part only when some particle (or
//      group) has its flag: damping (neighbours closing in lose part of that speed), viscosity, powder's
//      push, surface tension, elastic triads, springs, solid groups throwing others' particles out; colours
//      mix. Damping, viscosity and powder act on the fixtures particles touch as on neighbours, and a
//      dynamic body takes the opposite of the impulse its particle gets, shared by their masses;
//   5. each rigid group's particles take the one motion of their group;
//   6. each particle moves by its speed to a predicted place;
//   7. pressure: the predicted places are relaxed, one particle after another: a particle pushes its
//      neighbours away by how crowded it is (its density above a resting liquid's; powder leaves this out)
//      and, harder, by how much nearer they are than the lattice spacing, so the liquid keeps its volume
//      without clumping; a fixture it touches pushes it back by how crowded it is, a dynamic body taking
//      the opposite push: this is what bears bodies in water;
//   8. the speed becomes the distance moved over the step's length, and each rigid group's particles are
//      put where the one turn and shift of the group that best fits the relaxed places takes them;
//   9. the world's fixtures stop the particles (a rigid group as one body), and dynamic bodies take the
//      impulses of what the particles came with (PhysicsParticles_Fixtures);
//  10. no particle goes faster than a diameter a step.
// Pushes are measured in diameters, so the particles behave alike at any size. Wall particles take part in
// the densities and push the others, and never move.
#include <algorithm>
#include <cmath>
#include <queue>

#include "Files/Physics/PhysicsParticles.h"

namespace {

// The liquid's tunables. A particle's density sums (1 - distance / diameter)² over its neighbours; on the
// lattice a group is made with (0.75 diameters apart) it is 4 x 0.25² = 0.25, and no push acts there.
constexpr float kRestDensity = 0.25f;
// Push per unit of density above the rest density. Water this soft is squeezed out from under a body
// denser than it; much stiffer water packs under such a body and carries it like a pile of grains.
constexpr float kStiffness = 0.3f;
constexpr float kNearStiffness = 10.0f;  // push for neighbours nearer than the lattice spacing
constexpr float kNearStart = 1.0f - kPhysicsParticleSpacing;
constexpr float kViscosity = 0.1f;       // share of the relative speed liquid neighbours even out a step
// The most one neighbour pushes a particle in a step, as a share of how much nearer than a diameter they
// are: larger pushes turn into speeds that throw liquid far beyond where it came from.
constexpr float kMostPush = 0.25f;
// Cells of the neighbour grid beyond this many from the origin share the outermost cell.
constexpr float kCellLimit = 1 << 29;

// The flagged behaviours' strengths: shares of the gap to close a step, or speeds in diameters a step.
constexpr float kElasticStrength = 0.25f;    // share of the way back to a triad's shape
constexpr float kSpringStrength = 0.25f;     // share of the way back to a pair's length
constexpr float kPowderStrength = 0.5f;      // push per unit of weight above the lattice's
constexpr float kTensionPressure = 0.1f;     // pull per unit of weight below a full neighbourhood's
constexpr float kTensionNormal = 0.2f;       // push that rounds off the surface
constexpr float kEjectionStrength = 0.5f;    // share of the depth inside a solid group thrown out a step
constexpr int32_t kColourMixing = 128;       // of 256: the share of a neighbour's colour taken a step
// The weight of a neighbour on the lattice, and of a fixture a particle rests against (fixtures hold
// particles a radius off their surface).
constexpr float kLatticeWeight = 1.0f - kPhysicsParticleSpacing;
constexpr float kBodyRestWeight = 0.5f;
// A particle of a solid group whose neighbours weigh less than this lies on the group's surface.
constexpr float kSurfaceWeight = 0.8f;

bool IsWall(uint32_t flags) { return (flags & kParticleWall) != 0; }
bool IsRigid(const PhysicsParticleGroup* group) {
  return group != nullptr && (group->groupFlags & kParticleGroupRigid);
}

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

// Two neighbours as the step sees them: the way from a to b, and their weight, 1 - distance / diameter.
struct Between {
  b2Vec2 normal;
  float weight;
};
Between BetweenOf(const b2Vec2& a, const b2Vec2& b, float inverseDiameter) {
  b2Vec2 d = b - a;
  float length = d.Normalize();
  return {d, 1.0f - length * inverseDiameter};
}

void Mix(uint8_t& a, uint8_t& b) {
  int32_t d = (kColourMixing * (static_cast<int32_t>(b) - static_cast<int32_t>(a))) >> 8;
  a = static_cast<uint8_t>(a + d);
  b = static_cast<uint8_t>(b - d);
}

}  // namespace

void CPhysicsParticleSystem::FindContacts(int32_t first, int32_t last, float reach) {
  int32_t n = last - first;
  m_contacts.clear();
  m_sorted.clear();
  if (n <= 0) return;
  float inverse = 1.0f / reach;
  uint32_t size = 16;
  while (size < 2u * static_cast<uint32_t>(n)) size <<= 1;
  uint32_t mask = size - 1;
  // Particles sorted by the bucket of their cell (counted, summed up, placed), each with what the search
  // reads, so that a bucket is read front to back.
  m_start.assign(size + 1, 0);
  m_fill.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2& p = m_position[first + i];
    uint32_t bucket = CellHash(Cell(p.x, inverse), Cell(p.y, inverse)) & mask;
    m_fill[i] = static_cast<int32_t>(bucket);
    ++m_start[bucket + 1];
  }
  for (uint32_t b = 0; b < size; ++b) m_start[b + 1] += m_start[b];
  m_sorted.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2& p = m_position[first + i];
    m_sorted[m_start[m_fill[i]]++] = {Cell(p.x, inverse), Cell(p.y, inverse), first + i, p};
  }
  // The placing moved each bucket's start to the next one's: put them back.
  for (uint32_t b = size; b > 0; --b) m_start[b] = m_start[b - 1];
  m_start[0] = 0;

  // Each pair once: from a particle's own cell to those of higher index in it and to every particle of
  // the four cells after it (right and below). A bucket may also hold particles of other cells: they are
  // skipped, so no particle is met twice even when two of the cells share a bucket.
  static constexpr int32_t kCells[5][2] = {{0, 0}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
  float reachSquared = reach * reach;
  for (const PhysicsParticleGridEntry& a : m_sorted) {
    for (const auto& offset : kCells) {
      int32_t cx = a.cellX + offset[0], cy = a.cellY + offset[1];
      bool own = offset[0] == 0 && offset[1] == 0;
      uint32_t bucket = CellHash(cx, cy) & mask;
      for (int32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k) {
        const PhysicsParticleGridEntry& b = m_sorted[k];
        if (b.cellX != cx || b.cellY != cy || (own && b.index <= a.index)) continue;
        if (b2DistanceSquared(a.position, b.position) < reachSquared)
          m_contacts.push_back({std::min(a.index, b.index), std::max(a.index, b.index)});
      }
    }
  }
}

void CPhysicsParticleSystem::ParticlesNear(const b2AABB& box, std::vector<int32_t>& out) const {
  out.clear();
  if (m_start.empty() || m_sorted.empty()) return;
  float inverse = 1.0f / (2.0f * radius);
  int32_t x0 = Cell(box.lowerBound.x, inverse), x1 = Cell(box.upperBound.x, inverse);
  int32_t y0 = Cell(box.lowerBound.y, inverse), y1 = Cell(box.upperBound.y, inverse);
  // A box of more cells than there are particles is read faster particle by particle.
  if ((static_cast<double>(x1) - x0 + 1) * (static_cast<double>(y1) - y0 + 1) > static_cast<double>(m_sorted.size())) {
    for (const PhysicsParticleGridEntry& e : m_sorted)
      if (e.cellX >= x0 && e.cellX <= x1 && e.cellY >= y0 && e.cellY <= y1) out.push_back(e.index);
    return;
  }
  auto mask = static_cast<uint32_t>(m_start.size() - 2);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      uint32_t bucket = CellHash(x, y) & mask;
      for (int32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k)
        if (m_sorted[k].cellX == x && m_sorted[k].cellY == y) out.push_back(m_sorted[k].index);
    }
  }
}

void CPhysicsParticleSystem::ListNeighbours() {
  int32_t n = Count();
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

// A solid group's particles are 0 deep on its surface (where their neighbours in the group weigh less
// than a full lattice's) and, inside, as deep as the shortest way through the group's neighbours to the
// surface. Particles of other groups are 0 deep.
void CPhysicsParticleSystem::UpdateDepths() {
  float inverseDiameter = 0.5f / radius;
  using Entry = std::pair<float, int32_t>;  // depth in diameters, particle
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  for (const auto& group : m_groups) {
    if (!group->depthStale) continue;
    group->depthStale = false;
    int32_t first = group->first, end = group->first + group->count;
    if (!(group->groupFlags & kParticleGroupSolid)) {
      std::fill(m_depth.begin() + first, m_depth.begin() + end, 0.0f);
      continue;
    }
    for (int32_t i = first; i < end; ++i) {
      float weight = 0;
      for (int32_t k = m_neighbourStart[i]; k < m_neighbourStart[i + 1]; ++k) {
        int32_t j = m_neighbours[k];
        if (m_group[j] == group.get()) weight += 1.0f - b2Distance(m_position[i], m_position[j]) * inverseDiameter;
      }
      m_depth[i] = weight < kSurfaceWeight ? 0.0f : b2_maxFloat;
      if (m_depth[i] == 0) open.emplace(0.0f, i);
    }
    while (!open.empty()) {
      auto [depth, i] = open.top();
      open.pop();
      if (depth > m_depth[i]) continue;
      for (int32_t k = m_neighbourStart[i]; k < m_neighbourStart[i + 1]; ++k) {
        int32_t j = m_neighbours[k];
        float through = depth + b2Distance(m_position[i], m_position[j]) * inverseDiameter;
        if (m_group[j] != group.get() || !(through < m_depth[j])) continue;  // also a place not a number
        m_depth[j] = through;
        open.emplace(through, j);
      }
    }
    float diameter = 2.0f * radius;
    for (int32_t i = first; i < end; ++i) m_depth[i] = m_depth[i] < b2_maxFloat ? m_depth[i] * diameter : 0.0f;
  }
}

// Of the speed at which two neighbours close in, a share that grows as they come nearer is taken away;
// but for two of one rigid group, which turn together. Liquid neighbours also share a little of their
// relative speed, across the line between them too; a spring, elastic or rigid group's particles do not,
// so a free soft or rigid body keeps its spin. A particle closing in on a fixture loses its closing speed
// the same way, and the fixture's dynamic body takes the opposite impulse.
void CPhysicsParticleSystem::SolveDamping(float diameter) {
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    b2Vec2& v = m_velocity[c.index];
    float closing = b2Dot(v - c.body->GetLinearVelocityFromWorldPoint(c.point), c.normal);
    if (!(closing < 0)) continue;
    b2Vec2 lost = (std::min(damping * c.weight, 1.0f) * closing) * c.normal;
    v -= c.particleShare * lost;
    if (c.bodyMass > 0) c.body->ApplyLinearImpulse(c.bodyMass * lost, c.point, true);
  }
  float inverseDiameter = 1.0f / diameter;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (m_group[c.a] == m_group[c.b] && IsRigid(m_group[c.a])) continue;
    Shares share = SharesOf(m_flags[c.a], m_flags[c.b]);
    Between between = BetweenOf(m_position[c.a], m_position[c.b], inverseDiameter);
    b2Vec2 relative = m_velocity[c.b] - m_velocity[c.a];
    float closing = b2Dot(relative, between.normal);
    bool keepsSpin = ((m_flags[c.a] | m_flags[c.b]) & (kParticleSpring | kParticleElastic)) || IsRigid(m_group[c.a]) ||
                     IsRigid(m_group[c.b]);
    b2Vec2 change = keepsSpin ? b2Vec2(0, 0) : kViscosity * between.weight * relative;
    if (closing < 0 && between.weight < 1) change += std::min(damping * between.weight, 1.0f) * closing * between.normal;
    m_velocity[c.a] += share.a * change;
    m_velocity[c.b] -= share.b * change;
  }
}

// Neighbours of which one is viscous even out their speeds by a share that grows as they come nearer.
void CPhysicsParticleSystem::SolveViscous(float diameter) {
  float inverseDiameter = 1.0f / diameter;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!((m_flags[c.a] | m_flags[c.b]) & kParticleViscous)) continue;
    Between between = BetweenOf(m_position[c.a], m_position[c.b], inverseDiameter);
    b2Vec2 f = (kPhysicsParticleViscosity * between.weight) * (m_velocity[c.b] - m_velocity[c.a]);
    m_velocity[c.a] += f;
    m_velocity[c.b] -= f;
  }
}

// Powder neighbours nearer than the lattice spacing are pushed apart; farther ones feel nothing, so
// powder never holds together. Powder nearer a fixture than the radius it is held off it at (pressed in by
// a moving body) is pushed out the same way, and the fixture's dynamic body back.
void CPhysicsParticleSystem::SolvePowder(float diameter, float dt) {
  float strength = kPowderStrength * diameter / dt;
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    if (!(m_flags[c.index] & kParticlePowder) || c.weight <= kBodyRestWeight) continue;
    b2Vec2 f = strength * (c.weight - kBodyRestWeight) * c.normal;
    m_velocity[c.index] += c.particleShare * f;
    if (c.bodyMass > 0) c.body->ApplyLinearImpulse(-c.bodyMass * f, c.point, true);
  }
  float inverseDiameter = 1.0f / diameter;
  constexpr float kLattice = 1.0f - kPhysicsParticleSpacing;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!((m_flags[c.a] | m_flags[c.b]) & kParticlePowder)) continue;
    Between between = BetweenOf(m_position[c.a], m_position[c.b], inverseDiameter);
    if (between.weight <= kLattice) continue;
    b2Vec2 f = strength * (between.weight - kLattice) * between.normal;
    m_velocity[c.a] -= f;
    m_velocity[c.b] += f;
  }
}

// Surface tension: a particle with fewer neighbours than a full lattice's (at the surface) is drawn to
// them, and one whose neighbours lie on the outer side of a bend is pushed round, so that drops round up.
void CPhysicsParticleSystem::SolveTensile(float diameter, float dt) {
  float inverseDiameter = 1.0f / diameter;
  int32_t n = Count();
  m_weight.assign(n, 0.0f);
  m_outward.assign(n, b2Vec2(0, 0));
  for (const PhysicsParticleContact& c : m_contacts) {
    Between between = BetweenOf(m_position[c.a], m_position[c.b], inverseDiameter);
    m_weight[c.a] += between.weight;
    m_weight[c.b] += between.weight;
    if (!((m_flags[c.a] | m_flags[c.b]) & kParticleTensile)) continue;
    b2Vec2 toward = between.weight * between.normal;
    m_outward[c.a] -= toward;
    m_outward[c.b] += toward;
  }
  float pressure = kTensionPressure * diameter / dt;
  float normal = kTensionNormal * diameter / dt;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!((m_flags[c.a] | m_flags[c.b]) & kParticleTensile)) continue;
    Between between = BetweenOf(m_position[c.a], m_position[c.b], inverseDiameter);
    float h = m_weight[c.a] + m_weight[c.b];
    b2Vec2 s = m_outward[c.b] - m_outward[c.a];
    b2Vec2 f = (pressure * (h - 2.0f) + normal * b2Dot(s, between.normal)) * between.weight * between.normal;
    m_velocity[c.a] -= f;
    m_velocity[c.b] += f;
  }
}

// Each triad, at the places its speeds lead to, is turned to fit its shape best, and each corner is sped
// a share of the way back to where the shape puts it; of those speeds, what would turn the triad about its
// centre now is taken out, so that the triad is pulled back into shape as a whole and keeps its spin.
void CPhysicsParticleSystem::SolveElastic(float dt) {
  float strength = kElasticStrength / dt;
  for (const PhysicsParticleTriad& t : m_triads) {
    if (!((m_flags[t.a] | m_flags[t.b] | m_flags[t.c]) & kParticleElastic)) continue;
    b2Vec2 pa = m_position[t.a] + dt * m_velocity[t.a];
    b2Vec2 pb = m_position[t.b] + dt * m_velocity[t.b];
    b2Vec2 pc = m_position[t.c] + dt * m_velocity[t.c];
    b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
    pa -= middle, pb -= middle, pc -= middle;
    b2Rot turn;
    turn.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
    turn.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
    float length = std::sqrt(turn.s * turn.s + turn.c * turn.c);
    if (!(length > 0)) continue;
    turn.s /= length, turn.c /= length;
    float k = strength * t.strength;
    b2Vec2 va = k * (b2Mul(turn, t.pa) - pa), vb = k * (b2Mul(turn, t.pb) - pb), vc = k * (b2Mul(turn, t.pc) - pc);
    b2Vec2 now = (1.0f / 3.0f) * (m_position[t.a] + m_position[t.b] + m_position[t.c]);
    b2Vec2 ra = m_position[t.a] - now, rb = m_position[t.b] - now, rc = m_position[t.c] - now;
    float inertia = b2Dot(ra, ra) + b2Dot(rb, rb) + b2Dot(rc, rc);
    float spin = inertia > 0 ? (b2Cross(ra, va) + b2Cross(rb, vb) + b2Cross(rc, vc)) / inertia : 0.0f;
    m_velocity[t.a] += va - b2Cross(spin, ra);
    m_velocity[t.b] += vb - b2Cross(spin, rb);
    m_velocity[t.c] += vc - b2Cross(spin, rc);
  }
}

// Each pair is sped a share of the way back to its length from the length its speeds lead to, along the
// line between its particles now, so that it pulls its particles without turning them.
void CPhysicsParticleSystem::SolveSpring(float dt) {
  float strength = kSpringStrength / dt;
  for (const PhysicsParticlePair& pair : m_pairs) {
    if (!((m_flags[pair.a] | m_flags[pair.b]) & kParticleSpring)) continue;
    b2Vec2 d = (m_position[pair.b] + dt * m_velocity[pair.b]) - (m_position[pair.a] + dt * m_velocity[pair.a]);
    b2Vec2 line = m_position[pair.b] - m_position[pair.a];
    float length = d.Length();
    if (!(length > b2_epsilon) || !(line.Normalize() > b2_epsilon)) continue;
    b2Vec2 f = (strength * pair.strength * (pair.distance - length)) * line;
    m_velocity[pair.a] -= f;
    m_velocity[pair.b] += f;
  }
}

// Neighbours of different groups are pushed apart by how deep they are inside solid groups, so that what
// got in is thrown out.
void CPhysicsParticleSystem::SolveSolid(float diameter, float dt) {
  float strength = kEjectionStrength / dt;
  float inverseDiameter = 1.0f / diameter;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (m_group[c.a] == m_group[c.b]) continue;
    float depth = m_depth[c.a] + m_depth[c.b];
    if (!(depth > 0)) continue;
    Between between = BetweenOf(m_position[c.a], m_position[c.b], inverseDiameter);
    b2Vec2 f = (strength * depth * between.weight) * between.normal;
    m_velocity[c.a] -= f;
    m_velocity[c.b] += f;
  }
}

// Two colour-mixing neighbours each take a share of the other's colour (and alpha).
void CPhysicsParticleSystem::SolveColourMixing() {
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!(m_flags[c.a] & m_flags[c.b] & kParticleColourMixing)) continue;
    PhysicsParticleColour &a = m_colour[c.a], &b = m_colour[c.b];
    Mix(a.r, b.r);
    Mix(a.g, b.g);
    Mix(a.b, b.b);
    Mix(a.a, b.a);
  }
}

// A particle and the fixtures it touches push each other by its pressure as it and a neighbour would: the
// particle moves away from the fixture, and a dynamic body takes the opposite impulse, so water holds up
// what floats in it and no more. Resting a radius off a fixture, the particle pushes it as a neighbour at
// the lattice spacing (a mirror of itself beyond the surface); a body that comes nearer, pressing on the
// particle, is pushed no harder than that: what carries such a body is the pressure of the water beyond the
// particle, and water squeezed under a body too heavy for it flows away rather than holding it up. Static
// and kinematic bodies push the particles too, so that water pressed against the floor rises off it as it
// does off a body.
void CPhysicsParticleSystem::SolvePressure(float diameter, float dt) {
  int32_t n = Count();
  m_pressure.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    float density = 0, nearDensity = 0;
    for (int32_t k = m_neighbourStart[i]; k < m_neighbourStart[i + 1]; ++k) {
      float q = 1.0f - b2Distance(m_position[i], m_position[m_neighbours[k]]) / diameter;
      if (q <= 0) continue;
      float near = std::max(q - kNearStart, 0.0f);
      density += q * q;
      nearDensity += near * near * near;
    }
    float pressure = m_flags[i] & kParticlePowder ? 0.0f : kStiffness * std::max(density - kRestDensity, 0.0f);
    float nearPressure = kNearStiffness * nearDensity;
    m_pressure[i] = pressure;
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
  float inverseDt = 1.0f / dt;
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    float weight = std::min(c.weight - (kBodyRestWeight - kLatticeWeight), kLatticeWeight);
    float push = diameter * std::min(m_pressure[c.index], kMostPush) * weight;
    if (!(push > 0)) continue;
    m_position[c.index] += (c.particleShare * push) * c.normal;
    if (c.bodyMass > 0) c.body->ApplyLinearImpulse((-c.bodyMass * push * inverseDt) * c.normal, c.point, true);
  }
}

// A rigid group's particles all take the group's velocity and turning speed: the mean of their speeds,
// and their angular momentum about the group's centre over its inertia there.
void CPhysicsParticleSystem::SolveRigidVelocities() {
  for (const auto& group : m_groups) {
    if (!(group->groupFlags & kParticleGroupRigid) || group->count == 0) continue;
    PhysicsParticleGroupMotion motion = GroupMotion(*group);
    for (int32_t i = group->first; i < group->first + group->count; ++i)
      m_velocity[i] = motion.velocity + b2Cross(motion.angularVelocity, m_position[i] - motion.centre);
  }
}

// A rigid group's predicted places: turned about its centre by its turning speed and shifted by its
// velocity, rather than each moved straight along its speed, which would stretch the group a little and
// slow its turning.
void CPhysicsParticleSystem::MoveRigidGroups(float dt) {
  for (const auto& group : m_groups) {
    if (!(group->groupFlags & kParticleGroupRigid) || group->count == 0) continue;
    int32_t first = group->first, end = group->first + group->count;
    std::swap(m_position, m_previous);  // the motion of the places at the start of the step
    PhysicsParticleGroupMotion motion = GroupMotion(*group);
    std::swap(m_position, m_previous);
    b2Rot turn(motion.angularVelocity * dt);
    b2Vec2 centre = motion.centre + dt * motion.velocity;
    for (int32_t i = first; i < end; ++i) m_position[i] = centre + b2Mul(turn, m_previous[i] - motion.centre);
  }
}

// The turn about its centre and the shift that take a rigid group's places at the start of the step
// nearest to where its particles went, applied to those places; the group's frame moves with it, and its
// particles take the velocity and turning speed of that motion.
void CPhysicsParticleSystem::MatchRigidGroups(float dt) {
  float inverseDt = 1.0f / dt;
  for (const auto& group : m_groups) {
    if (!(group->groupFlags & kParticleGroupRigid) || group->count == 0) continue;
    int32_t first = group->first, end = group->first + group->count;
    b2Vec2 from(0, 0), to(0, 0);
    for (int32_t i = first; i < end; ++i) {
      from += m_previous[i];
      to += m_position[i];
    }
    float inverseCount = 1.0f / static_cast<float>(group->count);
    from *= inverseCount;
    to *= inverseCount;
    float s = 0, c = 0;
    for (int32_t i = first; i < end; ++i) {
      b2Vec2 a = m_previous[i] - from, b = m_position[i] - to;
      s += b2Cross(a, b);
      c += b2Dot(a, b);
    }
    float angle = s != 0 || c != 0 ? std::atan2(s, c) : 0.0f;  // none when the particles all sit on the centre
    b2Rot turn(angle);
    b2Vec2 velocity = inverseDt * (to - from);
    float turning = angle * inverseDt;
    for (int32_t i = first; i < end; ++i) {
      m_position[i] = to + b2Mul(turn, m_previous[i] - from);
      m_velocity[i] = velocity + b2Cross(turning, m_position[i] - to);
    }
    group->transform = b2Mul(b2Transform(to - b2Mul(turn, from), turn), group->transform);
  }
}

void CPhysicsParticleSystem::Step(float dt, const b2World& world) {
  RemoveZombies();
  int32_t n = Count();
  if (n == 0 || !(dt > 0) || !(radius > 0)) return;
  m_arrival.assign(m_velocity.begin(), m_velocity.end());
  float diameter = 2.0f * radius;
  uint32_t flags = 0, groupFlags = 0;
  for (uint32_t f : m_flags) flags |= f;
  bool staleDepths = false;
  for (const auto& group : m_groups) {
    groupFlags |= group->groupFlags;
    staleDepths |= group->depthStale;
  }

  b2Vec2 gravity = dt * gravityScale * world.GetGravity();
  for (int32_t i = 0; i < n; ++i)
    if (!IsWall(m_flags[i])) m_velocity[i] += gravity;

  FindContacts(0, n, diameter);
  ListNeighbours();
  if (staleDepths) UpdateDepths();
  FindBodyContacts(diameter, world);

  SolveDamping(diameter);
  if (flags & kParticleViscous) {
    SolveViscous(diameter);
    SolveViscousBodies();
  }
  if (flags & kParticlePowder) SolvePowder(diameter, dt);
  if (flags & kParticleTensile) SolveTensile(diameter, dt);
  if (flags & kParticleElastic) SolveElastic(dt);
  if (flags & kParticleSpring) SolveSpring(dt);
  if (groupFlags & kParticleGroupSolid) SolveSolid(diameter, dt);
  if (flags & kParticleColourMixing) SolveColourMixing();
  if (groupFlags & kParticleGroupRigid) SolveRigidVelocities();

  m_previous.assign(m_position.begin(), m_position.end());
  for (int32_t i = 0; i < n; ++i)
    if (!IsWall(m_flags[i])) m_position[i] += dt * m_velocity[i];
  if (groupFlags & kParticleGroupRigid) MoveRigidGroups(dt);
  SolvePressure(diameter, dt);
  float inverseDt = 1.0f / dt;
  for (int32_t i = 0; i < n; ++i) m_velocity[i] = inverseDt * (m_position[i] - m_previous[i]);
  if (groupFlags & kParticleGroupRigid) MatchRigidGroups(dt);

  CollideWithFixtures(dt, world);
}
