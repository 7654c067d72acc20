// The liquid particles of a physics world: one particle system per world, kept beside the library's
// bodies in arrays indexed by particle (flags, position, velocity, colour, category, group), and the groups
// that scripts hold by slot number. A group's particles always lie in one contiguous index range.
//
// Everything here is in the library's units (metres, seconds, radians). Deleting particles only marks them
// (the zombie flag); the next step removes the marked ones and closes the gaps, so indices and the count
// change only at a step, and a group left without particles is then destroyed and its slot emptied.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

// Particle flags as games pass them. Only these two act; the other bits (spring 8, elastic 16, viscous 32,
// powder 64, tensile 128, colour mixing 256, ...) are kept and read back, and such particles move as water.
constexpr uint32_t kParticleZombie = 2;  // removed at the next step
constexpr uint32_t kParticleWall = 4;    // never moves; the others press against it

// The most particles one system holds, and the most lattice points one group's shape may span: a shape
// far larger than the particles (or a tiny radius) would otherwise fill memory.
constexpr int32_t kPhysicsParticleLimit = 1 << 21;
constexpr int64_t kPhysicsParticleLatticeLimit = int64_t{4} << 21;
// A group's lattice: particles this many diameters apart.
constexpr float kPhysicsParticleSpacing = 0.75f;

// Two neighbours, the lower index first.
struct PhysicsParticleContact {
  int32_t a, b;
};

// A particle in the step's neighbour grid: its cell, its index and its place.
struct PhysicsParticleGridEntry {
  int32_t cellX, cellY, index;
  b2Vec2 position;
};

struct PhysicsParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// What a new particle, or each particle of a new group, starts with.
struct PhysicsParticleDef {
  uint32_t flags = 0;
  b2Vec2 position = b2Vec2(0, 0);
  b2Vec2 velocity = b2Vec2(0, 0);
  PhysicsParticleColour colour;
  int32_t category = 0;
};

// The pending definition of the next group; its shape is kept apart, by the world.
struct PhysicsParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position = b2Vec2(0, 0);
  float angle = 0;
  b2Vec2 linearVelocity = b2Vec2(0, 0);
  float angularVelocity = 0;
  PhysicsParticleColour colour;
  float strength = 1.0f;
  int32_t category = 0;
};

struct PhysicsParticleGroup {
  int32_t slot = -1;   // -1 once deleted by script: it goes at the next step
  int32_t first = 0;   // index of the first particle
  int32_t count = 0;
  uint32_t groupFlags = 0;  // kept; solid and rigid groups move as water
  float strength = 1.0f;
  int32_t category = 0;
  // Where the group was made. Groups move as water, so this frame stays where it was made.
  b2Transform transform;
};

// A group's motion, worked out from its particles.
struct PhysicsParticleGroupMotion {
  float mass = 0;
  float inertia = 0;  // about the centre
  b2Vec2 centre = b2Vec2(0, 0);
  b2Vec2 velocity = b2Vec2(0, 0);
  float angularVelocity = 0;
};

class CPhysicsParticleSystem {
 public:
  CPhysicsParticleSystem() = default;
  ~CPhysicsParticleSystem();
  CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
  CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

  int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
  bool ValidIndex(int64_t index) const { return index >= 0 && index < Count(); }

  // The new particle's index; -1 when the system is full.
  int32_t CreateParticle(const PhysicsParticleDef& def);
  // Marks the particle for removal at the next step; an index outside the count is ignored.
  void DestroyParticle(int32_t index);
  // Marks every particle inside the shape placed at the transform.
  void DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
  void SetFlags(int32_t index, uint32_t flags);
  // Every particle of the category (every particle for category 0).
  void SetCategoryFlags(int32_t category, uint32_t flags);

  // A group filled with particles on a lattice inside the shape (none when shape is null), in the lowest
  // empty slot, the table growing to (capacity x 3 + 3) / 2 when full; returns the slot.
  int32_t CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape* shape);
  // The group of a slot, or null for a slot outside the table or empty.
  PhysicsParticleGroup* Group(int64_t slot) const;
  int32_t GroupCapacity() const { return static_cast<int32_t>(m_slots.size()); }
  // Group b's particles join group a's (moved next to them), and slot b is emptied. Nothing unless both
  // slots hold groups and differ.
  void JoinGroups(int32_t a, int32_t b);
  // Marks the group's particles and empties its slot.
  void DestroyGroup(int32_t slot);
  PhysicsParticleGroupMotion GroupMotion(const PhysicsParticleGroup& group) const;

  // Removes the marked particles, closing the gaps, and destroys the groups left empty.
  void RemoveZombies();
  // One step of dt seconds in the world: the marked particles go, then gravity, damping between
  // neighbours, the liquid's pressure, and collisions with the world's fixtures (PhysicsParticles_Solver).
  // Particles do not push bodies.
  void Step(float dt, const b2World& world);

  // The mass of one particle: the density over the lattice cell a particle fills.
  float ParticleMass() const;

  const uint32_t* Flags() const { return m_flags.data(); }
  const b2Vec2* Positions() const { return m_position.data(); }
  const b2Vec2* Velocities() const { return m_velocity.data(); }
  const PhysicsParticleColour* Colours() const { return m_colour.data(); }
  const int32_t* Categories() const { return m_category.data(); }

  // The system's settings: the maximum count (0 or less: none), the particle radius (metres), density,
  // damping (how much of the speed at which two particles close in is taken away) and gravity scale.
  int32_t maxCount = 0;
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;

 private:
  void Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group);
  // Moves the particles [middle, last) in front of [first, middle), every array alike.
  void Rotate(int32_t first, int32_t middle, int32_t last);
  // Each group's range from the particles' groups.
  void RebuildRanges();
  bool Full() const;
  // The step's neighbours: each pair of particles closer than a diameter, and each particle's list.
  void FindContacts(float diameter);

  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_position;
  std::vector<b2Vec2> m_velocity;
  std::vector<PhysicsParticleColour> m_colour;
  std::vector<int32_t> m_category;
  std::vector<PhysicsParticleGroup*> m_group;  // null for a particle of no group
  std::vector<PhysicsParticleGroup*> m_slots;  // the groups scripts hold; null for an empty slot
  std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;  // every group, also deleted ones not yet gone
  // The step's working arrays, kept from step to step.
  std::vector<PhysicsParticleContact> m_contacts;
  std::vector<PhysicsParticleGridEntry> m_sorted;  // the particles by bucket: bucket b's from m_start[b]
  std::vector<int32_t> m_start;
  std::vector<int32_t> m_neighbourStart, m_neighbours;  // particle i's are m_neighbours[m_neighbourStart[i]..]
  std::vector<int32_t> m_fill;
  std::vector<b2Vec2> m_previous;  // the places at the start of the step
};
