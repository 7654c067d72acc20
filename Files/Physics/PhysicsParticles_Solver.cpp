// The particle system's step, run inside the world's step after its contacts are updated and before its
// bodies move (so particles see the bodies where the last step left them):
//   1. the marked particles go (when any is marked), and groups left without particles with them;
//   2. gravity (times the gravity scale) speeds every particle up, and no particle goes faster than the
//      critical speed, a diameter a step;
//   3. paths that enter fixtures end at their surfaces (PhysicsParticles_Fixtures);
//   4. each rigid group's particles take the one motion of their group, wall particles stop;
//   5. every particle moves by its speed;
//   6. the contacts with fixtures and between particles (nearer than a diameter) are found, each weighted
//      1 - distance / diameter;
//   7. the speeds change by what the particles do to each other, each part only when some particle (or
//      group) has its flag: viscosity, powder's push, surface tension, elastic triads, springs, solid
//      groups throwing out others' particles, colour mixing; then pressure and damping for all.
// The parts of 7 change speeds (and colours) only, so a wall particle may end a step with a speed that the
// next step takes away. A particle and a fixture's body push each other by the mass they share along the
// contact's normal, and only dynamic bodies are moved.
#include <algorithm>
#include <cmath>

#include "Files/Physics/PhysicsParticles.h"

namespace {

void Mix(uint8_t& a, uint8_t& b) {
  constexpr int32_t kShare = static_cast<int32_t>(256 * kPhysicsParticleColourMixing);
  int32_t d = (kShare * (static_cast<int32_t>(b) - static_cast<int32_t>(a))) >> 8;
  a = static_cast<uint8_t>(a + d);
  b = static_cast<uint8_t>(b - d);
}

}  // namespace

// Neighbours of which one is viscous even out their speeds by a share of their weight; a viscous particle
// drags, and is dragged by, a body it touches.
void CPhysicsParticleSystem::SolveViscous(const StepValues& s) {
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    if (!(m_flags[c.index] & kParticleViscous)) continue;
    b2Vec2& v = m_velocity[c.index];
    b2Vec2 f = (kPhysicsParticleViscous * c.mass * c.weight) *
               (c.body->GetLinearVelocityFromWorldPoint(m_position[c.index]) - v);
    v += s.inverseMass * f;
    c.body->ApplyLinearImpulse(-f, m_position[c.index], true);
  }
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!(c.flags & kParticleViscous)) continue;
    b2Vec2 f = (kPhysicsParticleViscous * c.weight) * (m_velocity[c.b] - m_velocity[c.a]);
    m_velocity[c.a] += f;
    m_velocity[c.b] -= f;
  }
}

// Powder pushes apart only what is nearer than the lattice spacing, so it never holds together.
void CPhysicsParticleSystem::SolvePowder(const StepValues& s) {
  float strength = kPhysicsParticlePowder * s.critical;
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    if (!(m_flags[c.index] & kParticlePowder) || !(c.weight > kPhysicsParticlePowderThreshold)) continue;
    b2Vec2 f = (strength * c.mass * (c.weight - kPhysicsParticlePowderThreshold)) * c.normal;
    m_velocity[c.index] -= s.inverseMass * f;
    c.body->ApplyLinearImpulse(f, m_position[c.index], true);
  }
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!(c.flags & kParticlePowder) || !(c.weight > kPhysicsParticlePowderThreshold)) continue;
    b2Vec2 f = (strength * (c.weight - kPhysicsParticlePowderThreshold)) * c.normal;
    m_velocity[c.a] -= f;
    m_velocity[c.b] += f;
  }
}

// Surface tension: two neighbours weighing less than a crowd's draw together, and a particle whose
// neighbours lie to one side is pushed towards them, so that drops round up.
void CPhysicsParticleSystem::SolveTensile(const StepValues& s) {
  int32_t n = Count();
  m_weight.assign(n, 0.0f);
  m_outward.assign(n, b2Vec2(0, 0));
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!(c.flags & kParticleTensile)) continue;
    m_weight[c.a] += c.weight;
    m_weight[c.b] += c.weight;
    b2Vec2 toward = ((1.0f - c.weight) * c.weight) * c.normal;
    m_outward[c.a] -= toward;
    m_outward[c.b] += toward;
  }
  float pressure = kPhysicsParticleTensionPressure * s.critical;
  float normal = kPhysicsParticleTensionNormal * s.critical;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!(c.flags & kParticleTensile)) continue;
    float h = m_weight[c.a] + m_weight[c.b];
    b2Vec2 outward = m_outward[c.b] - m_outward[c.a];
    b2Vec2 f = ((pressure * (h - 2.0f) + normal * b2Dot(outward, c.normal)) * c.weight) * c.normal;
    m_velocity[c.a] -= f;
    m_velocity[c.b] += f;
  }
}

// Each triad is turned to fit its shape best about its centre, and each corner is sped a share of the way
// back to where the shape puts it.
void CPhysicsParticleSystem::SolveElastic(const StepValues& s) {
  float strength = kPhysicsParticleElastic * s.inverseDt;
  for (const PhysicsParticleTriad& t : m_triads) {
    if (!(t.flags & kParticleElastic)) continue;
    b2Vec2 pa = m_position[t.a], pb = m_position[t.b], pc = m_position[t.c];
    b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
    pa -= middle, pb -= middle, pc -= middle;
    b2Rot turn;
    turn.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
    turn.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
    float inverse = PhysicsParticles_FastInverseRoot(turn.s * turn.s + turn.c * turn.c);
    if (!std::isfinite(inverse)) continue;  // a corner not at a finite place: no turn fits
    turn.s *= inverse, turn.c *= inverse;
    float k = strength * t.strength;
    m_velocity[t.a] += k * (b2Mul(turn, t.pa) - pa);
    m_velocity[t.b] += k * (b2Mul(turn, t.pb) - pb);
    m_velocity[t.c] += k * (b2Mul(turn, t.pc) - pc);
  }
}

// Each pair is sped a share of the way back to its length.
void CPhysicsParticleSystem::SolveSpring(const StepValues& s) {
  float strength = kPhysicsParticleSpring * s.inverseDt;
  for (const PhysicsParticlePair& pair : m_pairs) {
    if (!(pair.flags & kParticleSpring)) continue;
    b2Vec2 d = m_position[pair.b] - m_position[pair.a];
    float length = d.Length();
    if (!(length > 0)) continue;  // on one spot: no way to pull along
    b2Vec2 f = (strength * pair.strength * (pair.distance - length) / length) * d;
    m_velocity[pair.a] -= f;
    m_velocity[pair.b] += f;
  }
}

// Neighbours of different groups are pushed apart by how deep they lie inside solid groups.
void CPhysicsParticleSystem::SolveSolid(const StepValues& s) {
  float strength = kPhysicsParticleEjection * s.inverseDt;
  for (const PhysicsParticleContact& c : m_contacts) {
    if (m_group[c.a] == m_group[c.b]) continue;
    float depth = m_depth[c.a] + m_depth[c.b];
    if (depth == 0) continue;
    b2Vec2 f = (strength * depth * c.weight) * c.normal;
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

// A particle's pressure grows with its weight (the sum of its contacts' weights, with fixtures too) above
// the floor; neighbours push apart by both their pressures, and a particle and a fixture's body by the
// particle's pressure and the contact's own, so a liquid holds up what floats in it. Powder has none.
void CPhysicsParticleSystem::SolvePressure(const StepValues& s) {
  int32_t n = Count();
  std::vector<float>& pressure = m_weight;
  pressure.assign(n, 0.0f);
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) pressure[c.index] += c.weight;
  for (const PhysicsParticleContact& c : m_contacts) {
    pressure[c.a] += c.weight;
    pressure[c.b] += c.weight;
  }
  for (int32_t i = 0; i < n; ++i) {
    float w = m_flags[i] & kParticlePowder ? 0.0f : pressure[i];
    pressure[i] = s.pressure * std::max(0.0f, std::min(w, kPhysicsParticleWeightCeiling) - kPhysicsParticleWeightFloor);
  }
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    int32_t a = c.index;
    b2Vec2 f = (s.pressurePerWeight * c.weight * c.mass * (pressure[a] + s.pressure * c.weight)) * c.normal;
    m_velocity[a] -= s.inverseMass * f;
    c.body->ApplyLinearImpulse(f, m_position[a], true);
  }
  for (const PhysicsParticleContact& c : m_contacts) {
    b2Vec2 f = (s.pressurePerWeight * c.weight * (pressure[c.a] + pressure[c.b])) * c.normal;
    m_velocity[c.a] -= f;
    m_velocity[c.b] += f;
  }
}

// Of the speed at which two neighbours, or a particle and a body, close in, a share of their weight times
// the damping is taken away.
void CPhysicsParticleSystem::SolveDamping(const StepValues& s) {
  for (const PhysicsParticleBodyContact& c : m_bodyContacts) {
    int32_t a = c.index;
    const b2Vec2& p = m_position[a];
    float closing = b2Dot(c.body->GetLinearVelocityFromWorldPoint(p) - m_velocity[a], c.normal);
    if (!(closing < 0)) continue;
    b2Vec2 f = (damping * c.weight * c.mass * closing) * c.normal;
    m_velocity[a] += s.inverseMass * f;
    c.body->ApplyLinearImpulse(-f, p, true);
  }
  for (const PhysicsParticleContact& c : m_contacts) {
    float closing = b2Dot(m_velocity[c.b] - m_velocity[c.a], c.normal);
    if (!(closing < 0)) continue;
    b2Vec2 f = (damping * c.weight * closing) * c.normal;
    m_velocity[c.a] += f;
    m_velocity[c.b] -= f;
  }
}

// A rigid group moves as one body: its velocity and turning speed, from its particles' after they met the
// fixtures, carry its frame and give each particle the speed that takes it where the group's motion does.
void CPhysicsParticleSystem::SolveRigid(const StepValues& s) {
  for (const auto& group : m_groups) {
    if (!(group->groupFlags & kParticleGroupRigid) || group->count == 0) continue;
    const PhysicsParticleGroupMotion& motion = UpdateMotion(*group);
    b2Rot turn(s.dt * motion.angularVelocity);
    b2Vec2 centre = motion.centre, shift = s.dt * motion.velocity;
    auto move = [&](const b2Vec2& p) { return b2Mul(turn, p - centre) + centre + shift; };
    group->transform = b2Transform(move(group->transform.p), b2Mul(turn, group->transform.q));
    for (int32_t i = group->first; i < group->first + group->count; ++i)
      m_velocity[i] = s.inverseDt * (move(m_position[i]) - m_position[i]);
  }
}

void CPhysicsParticleSystem::Step(float dt, const b2World& world) {
  if (!(dt > 0)) return;
  ++m_stepCount;
  if (Count() == 0 || !(radius > 0)) return;
  uint32_t flags = 0;
  for (uint32_t f : m_flags) flags |= f;
  if (flags & kParticleZombie) RemoveZombies();
  if (Count() == 0) return;
  uint32_t groupFlags = 0;
  for (const auto& group : m_groups) groupFlags |= group->groupFlags;

  StepValues s;
  s.dt = dt;
  s.inverseDt = 1.0f / dt;
  s.diameter = 2.0f * radius;
  s.mass = ParticleMass();
  s.inverseMass = s.mass > 0 ? 1.0f / s.mass : 0.0f;
  s.critical = s.diameter * s.inverseDt;
  bool massive = density > 0;
  s.pressure = massive ? kPhysicsParticlePressure * density * s.critical * s.critical : 0.0f;
  s.pressurePerWeight = massive ? dt / (density * s.diameter) : 0.0f;

  int32_t n = Count();
  b2Vec2 gravity = dt * gravityScale * world.GetGravity();
  float criticalSquared = s.critical * s.critical;
  for (int32_t i = 0; i < n; ++i) {
    b2Vec2& v = m_velocity[i];
    v += gravity;
    float speedSquared = b2Dot(v, v);
    if (speedSquared > criticalSquared) v *= std::sqrt(criticalSquared / speedSquared);
  }
  SolveCollision(s, world);
  if (groupFlags & kParticleGroupRigid) SolveRigid(s);
  if (flags & kParticleWall)
    for (int32_t i = 0; i < n; ++i)
      if (m_flags[i] & kParticleWall) m_velocity[i].SetZero();
  for (int32_t i = 0; i < n; ++i) m_position[i] += dt * m_velocity[i];

  UpdateBodyContacts(s, world);
  UpdateContacts(false);
  if (flags & kParticleViscous) SolveViscous(s);
  if (flags & kParticlePowder) SolvePowder(s);
  if (flags & kParticleTensile) SolveTensile(s);
  if (flags & kParticleElastic) SolveElastic(s);
  if (flags & kParticleSpring) SolveSpring(s);
  if (groupFlags & kParticleGroupSolid) SolveSolid(s);
  if (flags & kParticleColourMixing) SolveColourMixing();
  SolvePressure(s);
  SolveDamping(s);
}
