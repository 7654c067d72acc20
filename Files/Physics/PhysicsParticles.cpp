// The particle system's bookkeeping: particles and groups made and marked for removal, the group slots,
// joining, the springs and elastic triads that groups are made with, the depths of solid groups, the
// motion of groups, and the removal of marked particles that keeps each group's range contiguous.
#include "Files/Physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>

#include "Files/Physics/Physics_Check.h"

CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

float CPhysicsParticleSystem::ParticleMass() const {
  float stride = kPhysicsParticleStride * 2.0f * radius;
  return density * stride * stride;
}

bool CPhysicsParticleSystem::Reserve() {
  if (Count() < m_capacity) return true;
  // Full: room for twice the count (the first buffers hold 256), but never beyond the maximum count; a
  // maximum set below the room already made does not take it back.
  int64_t capacity = Count() > 0 ? int64_t{2} * Count() : kPhysicsParticleFirstCapacity;
  if (maxCount > 0) capacity = std::min<int64_t>(capacity, maxCount);
  capacity = std::min<int64_t>(capacity, kPhysicsParticleLimit);
  if (capacity <= Count()) return false;
  m_capacity = static_cast<int32_t>(capacity);
  return true;
}

void CPhysicsParticleSystem::Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group) {
  m_flags.push_back(def.flags);
  m_position.push_back(def.position);
  m_velocity.push_back(def.velocity);
  m_colour.push_back(def.colour);
  m_category.push_back(def.category);
  m_group.push_back(group);
  m_depth.push_back(0);
}

int32_t CPhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& def) {
  if (!Reserve()) return -1;
  Append(def, nullptr);
  // Keyed at once, so that searches find it before the next step sorts it in.
  int32_t index = Count() - 1;
  m_proxies.push_back({index, KeyOf(def.position)});
  return index;
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index) {
  if (ValidIndex(index)) m_flags[index] |= kParticleZombie;
}

void CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform) {
  b2AABB box;
  shape.ComputeAABB(&box, transform, 0);
  ForEachProxyIn(box, [&](int32_t i) {
    const b2Vec2& p = m_position[i];
    if (box.lowerBound.x < p.x && p.x < box.upperBound.x && box.lowerBound.y < p.y && p.y < box.upperBound.y &&
        shape.TestPoint(transform, p))
      m_flags[i] |= kParticleZombie;
  });
}

void CPhysicsParticleSystem::SetFlags(int32_t index, uint32_t flags) {
  if (ValidIndex(index)) m_flags[index] = flags;
}

void CPhysicsParticleSystem::SetCategoryFlags(int32_t category, uint32_t flags) {
  for (int32_t i = 0; i < Count(); ++i)
    if (category == 0 || m_category[i] == category) m_flags[i] = flags;
}

// Groups.

int32_t CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape* shape) {
  auto slot = static_cast<int32_t>(
      std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.taken; }) - m_slots.begin());
  if (slot == GroupCapacity()) m_slots.resize(static_cast<size_t>((GroupCapacity() * 3 + 3) / 2));

  auto group = std::make_unique<PhysicsParticleGroup>();
  group->slot = slot;
  group->first = Count();
  group->groupFlags = def.groupFlags;
  group->strength = def.strength;
  group->category = def.category;
  group->transform.SetIdentity();

  // The shape is filled with a square lattice in its own frame, from the stride below its box's low
  // corner, rows outer; the points inside are turned and moved to the group's place, and each particle
  // starts with the group's motion there.
  b2AABB box;
  float stride = kPhysicsParticleStride * 2.0f * radius;
  b2Transform identity;
  identity.SetIdentity();
  if (shape != nullptr) {
    group->transform.Set(def.position, def.angle);
    shape->ComputeAABB(&box, identity, 0);
  }
  if (shape != nullptr && Physics_Finite(box.lowerBound) && Physics_Finite(box.upperBound) && stride > 0) {
    double columns = (static_cast<double>(box.upperBound.x) - box.lowerBound.x) / stride + 2;
    double rows = (static_cast<double>(box.upperBound.y) - box.lowerBound.y) / stride + 2;
    // The lattice is stepped in floats: far from the shape's origin a stride below their spacing would
    // never move on. Spacing grows with size, so the box's ends (and a stride beyond) tell.
    auto advances = [stride](float v) {
      v = std::fabs(v) + stride;
      return v + stride > v;
    };
    bool steps = advances(box.lowerBound.x) && advances(box.upperBound.x) && advances(box.lowerBound.y) &&
                 advances(box.upperBound.y);
    if (Physics_Check(steps && columns * rows <= static_cast<double>(kPhysicsParticleLatticeLimit),
                      "particle count within limits")) {
      PhysicsParticleDef particle;
      particle.flags = def.flags;
      particle.colour = def.colour;
      particle.category = def.category;
      float x0 = std::floor(box.lowerBound.x / stride) * stride;
      for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
        for (float x = x0; x < box.upperBound.x; x += stride) {
          b2Vec2 p(x, y);
          if (!shape->TestPoint(identity, p) || !Reserve()) continue;
          particle.position = b2Mul(group->transform, p);
          particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
          Append(particle, group.get());
          m_proxies.push_back({Count() - 1, 0});
          ++group->count;
        }
      }
    }
  }
  PhysicsParticleGroup& made = *group;
  m_slots[slot] = {group.get(), true};
  m_groups.push_back(std::move(group));
  UpdateContacts(true);
  Connect(made.first, made.first, made.first + made.count, def.strength);
  if (made.groupFlags & kParticleGroupSolid) MeasureDepths(made);
  return slot;
}

void CPhysicsParticleSystem::SetGroupFlags(int32_t slot, uint32_t groupFlags) {
  if (PhysicsParticleGroup* group = Group(slot)) group->groupFlags = groupFlags;
}

// Springs join touching particles of which one has the spring flag, at their distance; triads join
// elastic particles whose Voronoi cells meet, when no side is as long as two diameters.
void CPhysicsParticleSystem::Connect(int32_t first, int32_t split, int32_t last, float strength) {
  uint32_t flags = 0;
  for (int32_t i = first; i < last; ++i)
    if (!(m_flags[i] & kParticleZombie)) flags |= m_flags[i];
  if (!(flags & (kParticleSpring | kParticleElastic)) || !(radius > 0)) return;
  // With a split, a pair or triad of lowest index lo and highest hi must reach across it.
  auto across = [first, split](int32_t lo, int32_t hi) { return split == first || (lo < split && hi >= split); };
  float diameter = 2.0f * radius;
  if (flags & kParticleSpring) {
    for (const PhysicsParticleContact& c : m_contacts) {
      int32_t a = std::min(c.a, c.b), b = std::max(c.a, c.b);
      if (a >= first && b < last && across(a, b))
        m_pairs.push_back({a, b, c.flags, strength, b2Distance(m_position[a], m_position[b])});
    }
  }
  if (flags & kParticleElastic) {
    std::vector<b2Vec2> points;
    std::vector<int32_t> index;
    for (int32_t i = first; i < last; ++i) {
      if (!(m_flags[i] & kParticleElastic) || (m_flags[i] & kParticleZombie)) continue;
      points.push_back(m_position[i]);
      index.push_back(i);
    }
    float stride = kPhysicsParticleStride * diameter;
    float longest = 4.0f * diameter * diameter;
    for (const PhysicsParticleTriangle& t : PhysicsParticles_Triangulate(points, 0.5f * stride, 2.0f * stride)) {
      int32_t a = index[t.a], b = index[t.b], c = index[t.c];
      const b2Vec2 &pa = m_position[a], &pb = m_position[b], &pc = m_position[c];
      if (!across(a, c) || b2DistanceSquared(pa, pb) >= longest || b2DistanceSquared(pb, pc) >= longest ||
          b2DistanceSquared(pc, pa) >= longest)
        continue;
      b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
      m_triads.push_back(
          {a, b, c, m_flags[a] | m_flags[b] | m_flags[c], strength, pa - middle, pb - middle, pc - middle});
    }
  }
}

// Particles on the group's surface (whose contacts in the group weigh less than a solid's inside) are 0
// deep; the others as deep as the cheapest way to the surface through the group's contacts, each costing
// 1 - weight diameters; those no way reaches are 0 deep. Found by relaxing the contacts in order, round
// after round, until a round changes nothing.
void CPhysicsParticleSystem::MeasureDepths(const PhysicsParticleGroup& group) {
  int32_t first = group.first, end = group.first + group.count;
  auto inside = [&](int32_t i) { return i >= first && i < end; };
  m_weight.assign(Count(), 0.0f);
  for (const PhysicsParticleContact& c : m_contacts) {
    if (!inside(c.a) || !inside(c.b)) continue;
    m_weight[c.a] += c.weight;
    m_weight[c.b] += c.weight;
  }
  for (int32_t i = first; i < end; ++i) m_depth[i] = m_weight[i] < kPhysicsParticleSolidSurface ? 0.0f : b2_maxFloat;
  for (int32_t round = 0; round < group.count; ++round) {
    bool changed = false;
    for (const PhysicsParticleContact& c : m_contacts) {
      if (!inside(c.a) || !inside(c.b)) continue;
      float cost = 1.0f - c.weight;
      if (m_depth[c.a] > m_depth[c.b] + cost) {
        m_depth[c.a] = m_depth[c.b] + cost;
        changed = true;
      }
      if (m_depth[c.b] > m_depth[c.a] + cost) {
        m_depth[c.b] = m_depth[c.a] + cost;
        changed = true;
      }
    }
    if (!changed) break;
  }
  float diameter = 2.0f * radius;
  for (int32_t i = first; i < end; ++i) m_depth[i] = m_depth[i] < b2_maxFloat ? m_depth[i] * diameter : 0.0f;
}

void CPhysicsParticleSystem::Renumber(const std::vector<int32_t>& to) {
  auto gone = [&to](auto... i) { return ((to[i] < 0) || ...); };
  std::erase_if(m_pairs, [&](const PhysicsParticlePair& p) { return gone(p.a, p.b); });
  std::erase_if(m_triads, [&](const PhysicsParticleTriad& t) { return gone(t.a, t.b, t.c); });
  m_sortedProxies = static_cast<size_t>(std::count_if(m_proxies.begin(), m_proxies.begin() + m_sortedProxies,
                                                      [&](const PhysicsParticleProxy& p) { return !gone(p.index); }));
  std::erase_if(m_proxies, [&](const PhysicsParticleProxy& p) { return gone(p.index); });
  for (PhysicsParticlePair& p : m_pairs) p.a = to[p.a], p.b = to[p.b];
  for (PhysicsParticleTriad& t : m_triads) t.a = to[t.a], t.b = to[t.b], t.c = to[t.c];
  for (PhysicsParticleProxy& p : m_proxies) p.index = to[p.index];
  m_contacts.clear();
  m_bodyContacts.clear();
}

PhysicsParticleGroup* CPhysicsParticleSystem::Group(int64_t slot) const {
  return slot >= 0 && slot < GroupCapacity() ? m_slots[slot].group : nullptr;
}

void CPhysicsParticleSystem::Rotate(int32_t first, int32_t middle, int32_t last) {
  if (first == middle || middle == last) return;
  auto rotate = [=](auto& v) { std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last); };
  rotate(m_flags);
  rotate(m_position);
  rotate(m_velocity);
  rotate(m_colour);
  rotate(m_category);
  rotate(m_group);
  rotate(m_depth);
  std::vector<int32_t> to(Count());
  for (int32_t i = 0; i < Count(); ++i) to[i] = i;
  for (int32_t i = first; i < middle; ++i) to[i] = i + (last - middle);
  for (int32_t i = middle; i < last; ++i) to[i] = i - (middle - first);
  Renumber(to);
}

void CPhysicsParticleSystem::RebuildRanges() {
  for (const auto& group : m_groups) group->count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    PhysicsParticleGroup* group = m_group[i];
    if (group == nullptr) continue;
    if (group->count == 0) group->first = i;
    ++group->count;
  }
}

void CPhysicsParticleSystem::JoinGroups(int32_t a, int32_t b) {
  PhysicsParticleGroup* target = Group(a);
  PhysicsParticleGroup* source = Group(b);
  // A gone group joined into a held slot has no particles to bring: only its slot is freed.
  if (source == nullptr && a != b && Taken(a) && Taken(b)) m_slots[b] = {};
  if (target == nullptr || source == nullptr || target == source) return;
  // The source's particles go to the end, the target's just before them.
  int32_t n = Count();
  int32_t kept = target->count, joined = source->count;
  Rotate(source->first, source->first + joined, n);
  RebuildRanges();
  Rotate(target->first, target->first + kept, n - joined);
  for (int32_t i = n - joined; i < n; ++i) m_group[i] = target;
  m_slots[b] = {};
  source->slot = -1;
  RebuildRanges();
  UpdateContacts(true);
  // The springs and triads made across the two have the weaker group's strength.
  if (kept > 0 && joined > 0) Connect(n - joined - kept, n - joined, n, std::min(target->strength, source->strength));
  target->groupFlags |= source->groupFlags;
  if (target->groupFlags & kParticleGroupSolid) MeasureDepths(*target);
}

void CPhysicsParticleSystem::DestroyGroup(int32_t slot) {
  if (!Taken(slot)) return;
  if (PhysicsParticleGroup* group = Group(slot)) {
    for (int32_t i = group->first; i < group->first + group->count; ++i) m_flags[i] |= kParticleZombie;
    group->slot = -1;
  }
  m_slots[slot] = {};
}

const PhysicsParticleGroupMotion& CPhysicsParticleSystem::GroupMotion(const PhysicsParticleGroup& group) const {
  if (group.motionKnown && group.motionStep == m_stepCount) return group.motion;
  return UpdateMotion(group);
}

const PhysicsParticleGroupMotion& CPhysicsParticleSystem::UpdateMotion(const PhysicsParticleGroup& group) const {
  PhysicsParticleGroupMotion& motion = group.motion;
  motion = PhysicsParticleGroupMotion();
  group.motionKnown = true;
  group.motionStep = m_stepCount;
  float m = ParticleMass();
  int32_t end = group.first + group.count;
  for (int32_t i = group.first; i < end; ++i) {
    motion.mass += m;
    motion.centre += m * m_position[i];
    motion.velocity += m * m_velocity[i];
  }
  if (motion.mass > 0) {
    motion.centre *= 1.0f / motion.mass;
    motion.velocity *= 1.0f / motion.mass;
  }
  // Angular momentum about the centre over the inertia about it.
  for (int32_t i = group.first; i < end; ++i) {
    b2Vec2 r = m_position[i] - motion.centre;
    motion.inertia += m * b2Dot(r, r);
    motion.angularVelocity += m * b2Cross(r, m_velocity[i] - motion.velocity);
  }
  motion.angularVelocity = motion.inertia > 0 ? motion.angularVelocity / motion.inertia : 0.0f;
  return motion;
}

// Removal.

void CPhysicsParticleSystem::RemoveZombies() {
  int32_t n = Count();
  int32_t kept = 0;
  m_fill.assign(n, -1);
  for (int32_t i = 0; i < n; ++i) {
    if (m_flags[i] & kParticleZombie) continue;
    m_fill[i] = kept;
    if (kept != i) {
      m_flags[kept] = m_flags[i];
      m_position[kept] = m_position[i];
      m_velocity[kept] = m_velocity[i];
      m_colour[kept] = m_colour[i];
      m_category[kept] = m_category[i];
      m_group[kept] = m_group[i];
      m_depth[kept] = m_depth[i];
    }
    ++kept;
  }
  m_flags.resize(kept);
  m_position.resize(kept);
  m_velocity.resize(kept);
  m_colour.resize(kept);
  m_category.resize(kept);
  m_group.resize(kept);
  m_depth.resize(kept);
  Renumber(m_fill);
  RebuildRanges();
  // A group without particles goes; a slot that held it stays taken but names no group, so that the
  // script's handle neither reaches a group made later nor deletes one.
  auto empty = [this](const std::unique_ptr<PhysicsParticleGroup>& group) {
    if (group->count > 0) return false;
    if (group->slot >= 0) m_slots[group->slot].group = nullptr;
    return true;
  };
  m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), empty), m_groups.end());
}
