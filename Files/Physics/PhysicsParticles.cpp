// The particle system's bookkeeping: particles and groups made and marked for removal, the group slots,
// joining, the springs and elastic triads that groups are made with, and the removal of marked particles
// that keeps each group's range contiguous.
#include "Files/Physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>

#include "Files/Physics/Physics_Check.h"

CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

bool CPhysicsParticleSystem::Full() const {
  return Count() >= kPhysicsParticleLimit || (maxCount > 0 && Count() >= maxCount);
}

float CPhysicsParticleSystem::ParticleMass() const {
  float spacing = kPhysicsParticleSpacing * 2.0f * radius;
  return density * spacing * spacing;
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
  if (Full()) return -1;
  Append(def, nullptr);
  return Count() - 1;
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index) {
  if (ValidIndex(index)) m_flags[index] |= kParticleZombie;
}

void CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform) {
  for (int32_t i = 0; i < Count(); ++i)
    if (shape.TestPoint(transform, m_position[i])) m_flags[i] |= kParticleZombie;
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
  group->transform.Set(def.position, def.angle);

  // The shape is filled with a square lattice anchored at the world's origin, so that groups made side by
  // side line up; each particle starts with the group's motion at its place.
  b2AABB box;
  float stride = kPhysicsParticleSpacing * 2.0f * radius;
  if (shape != nullptr) shape->ComputeAABB(&box, group->transform, 0);
  if (shape != nullptr && Physics_Finite(box.lowerBound) && Physics_Finite(box.upperBound)) {
    double i0 = std::floor(box.lowerBound.x / stride), i1 = std::ceil(box.upperBound.x / stride);
    double j0 = std::floor(box.lowerBound.y / stride), j1 = std::ceil(box.upperBound.y / stride);
    double points = (i1 - i0 + 1) * (j1 - j0 + 1);
    if (Physics_Check(points <= static_cast<double>(kPhysicsParticleLatticeLimit), "particle count within limits")) {
      PhysicsParticleDef particle;
      particle.flags = def.flags;
      particle.colour = def.colour;
      particle.category = def.category;
      for (double j = j0; j <= j1; ++j) {
        for (double i = i0; i <= i1; ++i) {
          b2Vec2 p(static_cast<float>(i * stride), static_cast<float>(j * stride));
          if (!shape->TestPoint(group->transform, p) || Full()) continue;
          particle.position = p;
          particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
          Append(particle, group.get());
          ++group->count;
        }
      }
    }
  }
  Connect(group->first, group->first, group->first + group->count, def.strength);
  m_slots[slot] = {group.get(), true};
  m_groups.push_back(std::move(group));
  return slot;
}

void CPhysicsParticleSystem::SetGroupFlags(int32_t slot, uint32_t groupFlags) {
  PhysicsParticleGroup* group = Group(slot);
  if (group == nullptr) return;
  if ((group->groupFlags ^ groupFlags) & kParticleGroupSolid) group->depthStale = true;
  group->groupFlags = groupFlags;
}

// Springs join neighbours (closer than a diameter) of which one has the spring flag, at their distance;
// triads join elastic particles whose Voronoi cells meet, when no side is longer than two diameters.
void CPhysicsParticleSystem::Connect(int32_t first, int32_t split, int32_t last, float strength) {
  uint32_t flags = 0;
  for (int32_t i = first; i < last; ++i) flags |= m_flags[i];
  if (!(flags & (kParticleSpring | kParticleElastic)) || !(radius > 0)) return;
  // With a split, a pair or triad of lowest index lo and highest hi must reach across it.
  auto across = [first, split](int32_t lo, int32_t hi) { return split == first || (lo < split && hi >= split); };
  float diameter = 2.0f * radius;
  if (flags & kParticleSpring) {
    FindContacts(first, last, diameter);
    for (const PhysicsParticleContact& c : m_contacts)
      if (across(c.a, c.b) && ((m_flags[c.a] | m_flags[c.b]) & kParticleSpring))
        m_pairs.push_back({c.a, c.b, strength, b2Distance(m_position[c.a], m_position[c.b])});
  }
  if (flags & kParticleElastic) {
    std::vector<b2Vec2> points;
    std::vector<int32_t> index;
    for (int32_t i = first; i < last; ++i) {
      if (!(m_flags[i] & kParticleElastic)) continue;
      points.push_back(m_position[i]);
      index.push_back(i);
    }
    float stride = kPhysicsParticleSpacing * diameter;
    float longest = 4.0f * diameter * diameter;
    for (const PhysicsParticleTriangle& t : PhysicsParticles_Triangulate(points, 0.5f * stride, 2.0f * stride)) {
      int32_t a = index[t.a], b = index[t.b], c = index[t.c];
      const b2Vec2 &pa = m_position[a], &pb = m_position[b], &pc = m_position[c];
      if (!across(a, c) || b2DistanceSquared(pa, pb) >= longest || b2DistanceSquared(pb, pc) >= longest ||
          b2DistanceSquared(pc, pa) >= longest)
        continue;
      b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
      m_triads.push_back({a, b, c, strength, pa - middle, pb - middle, pc - middle});
    }
  }
}

void CPhysicsParticleSystem::Renumber(const std::vector<int32_t>& to) {
  auto gone = [&to](auto... i) { return ((to[i] < 0) || ...); };
  std::erase_if(m_pairs, [&](const PhysicsParticlePair& p) { return gone(p.a, p.b); });
  std::erase_if(m_triads, [&](const PhysicsParticleTriad& t) { return gone(t.a, t.b, t.c); });
  for (PhysicsParticlePair& p : m_pairs) p.a = to[p.a], p.b = to[p.b];
  for (PhysicsParticleTriad& t : m_triads) t.a = to[t.a], t.b = to[t.b], t.c = to[t.c];
}

PhysicsParticleGroup* CPhysicsParticleSystem::Group(int64_t slot) const {
  return slot >= 0 && slot < GroupCapacity() ? m_slots[slot].group : nullptr;
}

void CPhysicsParticleSystem::Rotate(int32_t first, int32_t middle, int32_t last) {
  auto rotate = [=](auto& v) { std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last); };
  rotate(m_flags);
  rotate(m_position);
  rotate(m_velocity);
  rotate(m_colour);
  rotate(m_category);
  rotate(m_group);
  rotate(m_depth);
  if (m_pairs.empty() && m_triads.empty()) return;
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
  // The source's range moves next to the target's: after it when it lies after, else before it. The
  // springs and triads made across the two have the weaker group's strength.
  int32_t targetEnd = target->first + target->count, sourceEnd = source->first + source->count;
  bool sourceAfter = source->first >= targetEnd;
  if (source->count > 0 && target->count > 0) {
    if (sourceAfter)
      Rotate(targetEnd, source->first, sourceEnd);
    else
      Rotate(sourceEnd, target->first, targetEnd);
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (m_group[i] == source) m_group[i] = target;
  int32_t kept = target->count, joined = source->count;
  m_slots[b] = {};
  source->slot = -1;
  RebuildRanges();
  if (kept > 0 && joined > 0)
    Connect(target->first, target->first + (sourceAfter ? kept : joined), target->first + target->count,
            std::min(target->strength, source->strength));
  target->groupFlags |= source->groupFlags;
  target->depthStale = true;
}

void CPhysicsParticleSystem::DestroyGroup(int32_t slot) {
  if (!Taken(slot)) return;
  if (PhysicsParticleGroup* group = Group(slot)) {
    for (int32_t i = group->first; i < group->first + group->count; ++i) m_flags[i] |= kParticleZombie;
    group->slot = -1;
  }
  m_slots[slot] = {};
}

PhysicsParticleGroupMotion CPhysicsParticleSystem::GroupMotion(const PhysicsParticleGroup& group) const {
  PhysicsParticleGroupMotion motion;
  if (group.count <= 0) return motion;
  float m = ParticleMass();
  int32_t end = group.first + group.count;
  for (int32_t i = group.first; i < end; ++i) {
    motion.centre += m_position[i];
    motion.velocity += m_velocity[i];
  }
  float inverseCount = 1.0f / static_cast<float>(group.count);
  motion.centre *= inverseCount;
  motion.velocity *= inverseCount;
  motion.mass = m * static_cast<float>(group.count);
  // Angular momentum about the centre over the inertia about it.
  float momentum = 0;
  for (int32_t i = group.first; i < end; ++i) {
    b2Vec2 r = m_position[i] - motion.centre;
    motion.inertia += m * b2Dot(r, r);
    momentum += m * b2Cross(r, m_velocity[i] - motion.velocity);
  }
  motion.angularVelocity = motion.inertia > 0 ? momentum / motion.inertia : 0.0f;
  return motion;
}

// Removal.

void CPhysicsParticleSystem::RemoveZombies() {
  int32_t n = Count();
  int32_t kept = 0;
  bool connected = !m_pairs.empty() || !m_triads.empty();
  if (connected) m_fill.assign(n, -1);
  for (int32_t i = 0; i < n; ++i) {
    if (m_flags[i] & kParticleZombie) {
      if (m_group[i] != nullptr) m_group[i]->depthStale = true;
      continue;
    }
    if (connected) m_fill[i] = kept;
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
  if (kept != n) {
    m_flags.resize(kept);
    m_position.resize(kept);
    m_velocity.resize(kept);
    m_colour.resize(kept);
    m_category.resize(kept);
    m_group.resize(kept);
    m_depth.resize(kept);
    if (connected) Renumber(m_fill);
    RebuildRanges();
  }
  // A group left without particles goes; a slot that held it stays taken but names no group, so that the
  // script's handle neither reaches a group made later nor deletes one.
  auto empty = [this](const std::unique_ptr<PhysicsParticleGroup>& group) {
    if (group->count > 0) return false;
    if (group->slot >= 0) m_slots[group->slot].group = nullptr;
    return true;
  };
  m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), empty), m_groups.end());
}

