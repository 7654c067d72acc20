// Finding particles near each other and near a place: each particle has a proxy keyed by its row (a
// diameter high) and its column (1/256 of a diameter wide), and the proxies are kept sorted by key, so the
// particles of a box lie between the keys of its corners and a particle's neighbours lie just after it in
// its own row and about its column in the next row. Rows and columns are 32 bits each: the search holds
// wherever a float can place a particle (far particles share the outermost row or column, and are still
// told apart by their distance).
#include <algorithm>
#include <cmath>

#include "Files/Physics/PhysicsParticles.h"

namespace {

constexpr uint64_t kColumnsPerDiameter = 256;
constexpr uint64_t kNextRow = uint64_t{1} << 32;
constexpr double kLaneMiddle = 2147483648.0;  // 2^31: lane 0 is the middle row or column

// A row or column number from the coordinate in rows or columns, counted in floats from the given origin
// (so the lanes near the origin fall where they always have); not a number counts as the lowest.
uint64_t Lane(float coordinate, float origin) {
  double lane = std::floor(static_cast<double>(coordinate + origin)) - origin + kLaneMiddle;
  if (!(lane >= 0)) lane = 0;
  return static_cast<uint64_t>(std::min(lane, 2.0 * kLaneMiddle - 1));
}

}  // namespace

uint64_t CPhysicsParticleSystem::KeyOf(const b2Vec2& p) const {
  float inverseDiameter = 1.0f / (2.0f * radius);
  return Lane(p.y * inverseDiameter, 2048.0f) << 32 |
         Lane(static_cast<float>(kColumnsPerDiameter) * p.x * inverseDiameter, 524288.0f);
}

std::pair<size_t, size_t> CPhysicsParticleSystem::ProxiesIn(const b2AABB& box) const {
  auto keyLess = [](const PhysicsParticleProxy& p, uint64_t key) { return p.key < key; };
  auto lessKey = [](uint64_t key, const PhysicsParticleProxy& p) { return key < p.key; };
  uint64_t low = KeyOf(box.lowerBound), high = KeyOf(box.upperBound);
  if (high < low) return {0, 0};
  auto sortedEnd = m_proxies.begin() + static_cast<std::ptrdiff_t>(m_sortedProxies);
  auto begin = std::lower_bound(m_proxies.begin(), sortedEnd, low, keyLess);
  auto end = std::upper_bound(begin, sortedEnd, high, lessKey);
  return {static_cast<size_t>(begin - m_proxies.begin()), static_cast<size_t>(end - m_proxies.begin())};
}

void CPhysicsParticleSystem::UpdateContacts(bool exceptZombies) {
  for (PhysicsParticleProxy& proxy : m_proxies) proxy.key = KeyOf(m_position[proxy.index]);
  std::sort(m_proxies.begin(), m_proxies.end(),
            [](const PhysicsParticleProxy& a, const PhysicsParticleProxy& b) { return a.key < b.key; });
  m_sortedProxies = m_proxies.size();

  // Each pair once, the first in key order first: its partners are the proxies after it in its row up
  // to a diameter to the right, then those of the next row within a diameter of its column.
  m_contacts.clear();
  float diameter = 2.0f * radius;
  float inverseDiameter = 1.0f / diameter;
  float reachSquared = diameter * diameter;
  auto add = [&](int32_t a, int32_t b) {
    b2Vec2 d = m_position[b] - m_position[a];
    float distanceSquared = b2Dot(d, d);
    if (!(distanceSquared < reachSquared)) return;
    if (exceptZombies && ((m_flags[a] | m_flags[b]) & kParticleZombie)) return;
    // Particles on one spot weigh 1 and have no way between them.
    float inverseDistance = PhysicsParticles_FastInverseRoot(distanceSquared);
    m_contacts.push_back({a, b, m_flags[a] | m_flags[b], 1.0f - distanceSquared * inverseDistance * inverseDiameter,
                          inverseDistance * d});
  };
  size_t n = m_proxies.size();
  size_t below = 0;
  for (size_t k = 0; k < n; ++k) {
    const PhysicsParticleProxy& a = m_proxies[k];
    uint64_t right = a.key + kColumnsPerDiameter;
    for (size_t j = k + 1; j < n && m_proxies[j].key <= right; ++j) add(a.index, m_proxies[j].index);
    uint64_t belowLeft = a.key + kNextRow - kColumnsPerDiameter, belowRight = a.key + kNextRow + kColumnsPerDiameter;
    while (below < n && m_proxies[below].key < belowLeft) ++below;
    for (size_t j = below; j < n && m_proxies[j].key <= belowRight; ++j) add(a.index, m_proxies[j].index);
  }
}
