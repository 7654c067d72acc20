// The contact records of one frame: one per pair of bound fixtures, each holding the world manifolds of up
// to eight queued contacts of that pair. Records are pushed in the order pairs are first met and popped
// last-pushed first; a pair met again finds its record through a hash on the unordered pair.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

struct PhysicsBinding;

constexpr int32_t kPhysicsContactManifolds = 8;

// A manifold in world coordinates (metres); the normal is a unit vector from fixture A to fixture B.
struct PhysicsWorldManifold {
  b2Vec2 normal;
  b2Vec2 points[b2_maxManifoldPoints];
  int32_t pointCount;
};

struct PhysicsContact {
  int32_t manifoldCount;
  PhysicsBinding* fixtureA;  // cleared to null when the fixture goes before the record is dispatched
  PhysicsBinding* fixtureB;
  PhysicsWorldManifold manifolds[kPhysicsContactManifolds];
};

class PhysicsContactStack {
 public:
  // The record of the pair (a, b) or (b, a); else a new one pushed with fixture A a and no manifold.
  PhysicsContact* FindOrPush(PhysicsBinding* a, PhysicsBinding* b);
  // The top record, which stays readable until a later push; null when the stack is empty.
  PhysicsContact* Pop();
  int32_t Count() const { return m_count; }
  PhysicsContact& At(int32_t index) { return m_records[static_cast<size_t>(index)]; }

 private:
  struct PairKey {
    const void* low;
    const void* high;
    bool operator==(const PairKey&) const = default;
  };
  struct PairHash {
    size_t operator()(const PairKey& key) const {
      auto a = reinterpret_cast<uintptr_t>(key.low), b = reinterpret_cast<uintptr_t>(key.high);
      return static_cast<size_t>((a >> 4) * 0x9E3779B97F4A7C15ull ^ (b >> 4));
    }
  };

  std::vector<PhysicsContact> m_records;  // reused from frame to frame, never shrinks
  int32_t m_count = 0;
  std::unordered_map<PairKey, int32_t, PairHash> m_index;
};
