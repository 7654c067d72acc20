// The liquid and soft-body particles of a physics world: one particle system per world, kept beside the
// library's bodies in arrays indexed by particle (flags, position, velocity, colour, category, group, depth),
// the groups that scripts hold by slot number, and the springs and elastic triangles made with groups. A
// group's particles always lie in one contiguous index range.
//
// Everything here is in the library's units (metres, seconds, radians). Deleting particles only marks them
// (the zombie flag); the next step removes the marked ones and closes the gaps, so indices and the count
// change only at a step, and a group left without particles is then destroyed. Its slot stays taken,
// naming no group, until the script deletes or joins it: a handle the script still holds never comes to
// name a group made later.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

// Particle flags as games pass them; any other bit is kept, read back and does nothing.
constexpr uint32_t kParticleWater = 0;
constexpr uint32_t kParticleZombie = 1 << 1;   // removed at the next step
constexpr uint32_t kParticleWall = 1 << 2;     // never moves; the others press against it
constexpr uint32_t kParticleSpring = 1 << 3;   // the pairs made with its group hold their distance
constexpr uint32_t kParticleElastic = 1 << 4;  // the triangles made with its group keep their shape
constexpr uint32_t kParticleViscous = 1 << 5;  // evens out its speed with its neighbours' and bodies'
constexpr uint32_t kParticlePowder = 1 << 6;   // pushed apart only when crowded; grips what it rests on
constexpr uint32_t kParticleTensile = 1 << 7;  // surface tension: drawn to its neighbours at the surface
constexpr uint32_t kParticleColourMixing = 1 << 8;  // blends its colour with such neighbours'
// Asks for the world's destruction listener to be told when the particle goes; the runner installs no
// listener, so it is kept and the particle moves as water.
constexpr uint32_t kParticleDestructionListener = 1 << 9;

// Group flags.
constexpr uint32_t kParticleGroupSolid = 1 << 0;  // other groups' particles are thrown out of it
constexpr uint32_t kParticleGroupRigid = 1 << 1;  // moves as one body

// The most particles one system holds, and the most lattice points one group's shape may span: a shape
// far larger than the particles (or a tiny radius) would otherwise fill memory.
constexpr int32_t kPhysicsParticleLimit = 1 << 21;
constexpr int64_t kPhysicsParticleLatticeLimit = int64_t{4} << 21;
// A group's lattice: particles this many diameters apart.
constexpr float kPhysicsParticleSpacing = 0.75f;
// The share of their relative speed that viscous particles and what they touch even out a step, at a
// neighbour's full weight.
constexpr float kPhysicsParticleViscosity = 0.25f;

// Two neighbours, the lower index first.
struct PhysicsParticleContact {
  int32_t a, b;
};

// Two particles of a spring group that hold the distance they were made at.
struct PhysicsParticlePair {
  int32_t a, b;
  float strength;
  float distance;
};

// Three particles of an elastic group that keep the shape they were made in: their places about their
// centre then.
struct PhysicsParticleTriad {
  int32_t a, b, c;
  float strength;
  b2Vec2 pa, pb, pc;
};

// A particle within a diameter of a fixture's surface at the start of the step: the body, the nearest point
// of the surface and the way out of it there, the weight 1 - distance / diameter (at most 1), and how the two
// share a change of their speed along the normal: the particle takes particleShare of it and the body the
// opposite impulse, bodyMass times it (0 for a body nothing pushes, or a particle of no mass).
struct PhysicsParticleBodyContact {
  int32_t index;
  b2Body* body;
  b2Vec2 point, normal;
  float weight;
  float particleShare, bodyMass;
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
  int32_t slot = -1;   // -1 once deleted or joined by script: it goes at the next step
  int32_t first = 0;   // index of the first particle
  int32_t count = 0;
  uint32_t groupFlags = 0;
  float strength = 1.0f;
  int32_t category = 0;
  // Where the group was made; a rigid group's frame moves and turns with it.
  b2Transform transform;
  // Whether its particles' depths are to be found again before they are used (a solid group made, joined,
  // changed or losing particles).
  bool depthStale = true;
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
  // slot not taken, the table growing to (capacity x 3 + 3) / 2 when full; returns the slot. Neighbouring
  // spring particles of the group are paired and elastic ones made into triads, with the definition's
  // strength.
  int32_t CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape* shape);
  // The group of a slot, or null for a slot outside the table, empty or taken by a group that is gone.
  PhysicsParticleGroup* Group(int64_t slot) const;
  int32_t GroupCapacity() const { return static_cast<int32_t>(m_slots.size()); }
  // A group that becomes or stops being solid has its particles' depths measured again at the next step.
  void SetGroupFlags(int32_t slot, uint32_t groupFlags);
  // Group b's particles join group a's (moved next to them, before or after), which takes the flags of
  // both; neighbours across the two are paired and made into triads with the weaker group's strength; slot
  // b is emptied. Nothing unless both slots hold groups and differ, but that a slot b taken by a group that
  // is gone is emptied when slot a is taken.
  void JoinGroups(int32_t a, int32_t b);
  // Marks the group's particles and empties its slot, also a slot taken by a group that is gone.
  void DestroyGroup(int32_t slot);
  PhysicsParticleGroupMotion GroupMotion(const PhysicsParticleGroup& group) const;

  // Removes the marked particles (with their pairs and triads), closing the gaps, and destroys the groups
  // left empty, their slots staying taken.
  void RemoveZombies();
  // One step of dt seconds in the world, after the library's step (PhysicsParticles_Solver). Particles
  // push the dynamic bodies they meet and are pushed back.
  void Step(float dt, const b2World& world);

  // The mass of one particle: the density over the lattice cell a particle fills.
  float ParticleMass() const;

  const uint32_t* Flags() const { return m_flags.data(); }
  const b2Vec2* Positions() const { return m_position.data(); }
  const b2Vec2* Velocities() const { return m_velocity.data(); }
  const PhysicsParticleColour* Colours() const { return m_colour.data(); }
  const int32_t* Categories() const { return m_category.data(); }
  const std::vector<PhysicsParticlePair>& Pairs() const { return m_pairs; }
  const std::vector<PhysicsParticleTriad>& Triads() const { return m_triads; }
  // For tests and tools that push particles by hand.
  b2Vec2* MutableVelocities() { return m_velocity.data(); }

  // The system's settings: the maximum count (0 or less: none), the particle radius (metres), density,
  // damping (how much of the speed at which two particles close in is taken away) and gravity scale.
  int32_t maxCount = 0;
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;

 private:
  void Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group);
  // Moves the particles [middle, last) in front of [first, middle), every array alike, and the pairs and
  // triads with them.
  void Rotate(int32_t first, int32_t middle, int32_t last);
  // Each group's range from the particles' groups.
  void RebuildRanges();
  bool Full() const;
  // Whether the slot lies in the table and is taken, by a group or by one that is gone.
  bool Taken(int64_t slot) const { return slot >= 0 && slot < GroupCapacity() && m_slots[slot].taken; }
  // Pairs and triads among the particles [first, last), with the strength; with split inside the range,
  // only those that join a particle before split to one from split on.
  void Connect(int32_t first, int32_t split, int32_t last, float strength);
  // Pairs and triads follow their particles to new indices; those with a particle that went (-1) go.
  void Renumber(const std::vector<int32_t>& to);
  // The pairs of particles of [first, last) closer than reach, the lower index first, into m_contacts.
  void FindContacts(int32_t first, int32_t last, float reach);
  // Each particle's neighbours from m_contacts.
  void ListNeighbours();
  // The particles in the cells of the step's neighbour grid that the box overlaps, into out: a superset of
  // those inside it.
  void ParticlesNear(const b2AABB& box, std::vector<int32_t>& out) const;

  // The step's parts (PhysicsParticles_Solver).
  void UpdateDepths();
  void SolveDamping(float diameter);
  void SolveViscous(float diameter);
  void SolvePowder(float diameter, float dt);
  void SolveTensile(float diameter, float dt);
  void SolveElastic(float dt);
  void SolveSpring(float dt);
  void SolveSolid(float diameter, float dt);
  void SolveColourMixing();
  void SolvePressure(float diameter, float dt);
  void SolveRigidVelocities();
  void MoveRigidGroups(float dt);
  void MatchRigidGroups(float dt);
  // Fixtures and bodies (PhysicsParticles_Fixtures).
  void FindBodyContacts(float diameter, const b2World& world);
  void SolveViscousBodies();
  void CollideWithFixtures(float dt, const b2World& world);

  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_position;
  std::vector<b2Vec2> m_velocity;
  std::vector<PhysicsParticleColour> m_colour;
  std::vector<int32_t> m_category;
  std::vector<PhysicsParticleGroup*> m_group;  // null for a particle of no group
  // How deep inside a solid group a particle lies (metres), 0 at its surface and outside solid groups.
  std::vector<float> m_depth;
  // The groups scripts hold. A taken slot whose group is null held a group that lost its particles.
  struct Slot {
    PhysicsParticleGroup* group = nullptr;
    bool taken = false;
  };
  std::vector<Slot> m_slots;
  std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;  // every group, also deleted ones not yet gone
  std::vector<PhysicsParticlePair> m_pairs;
  std::vector<PhysicsParticleTriad> m_triads;
  // The step's working arrays, kept from step to step.
  std::vector<PhysicsParticleContact> m_contacts;
  std::vector<PhysicsParticleBodyContact> m_bodyContacts;
  std::vector<PhysicsParticleGridEntry> m_sorted;  // the particles by bucket: bucket b's from m_start[b]
  std::vector<int32_t> m_start;
  std::vector<int32_t> m_neighbourStart, m_neighbours;  // particle i's are m_neighbours[m_neighbourStart[i]..]
  std::vector<int32_t> m_fill;
  std::vector<b2Vec2> m_previous;  // the places at the start of the step
  std::vector<b2Vec2> m_arrival;   // the speeds at the start of the step, before gravity
  std::vector<float> m_weight;     // how crowded each particle is
  std::vector<float> m_pressure;   // each particle's push per unit of a neighbour's weight
  std::vector<b2Vec2> m_outward;   // the way out of the crowd, for surface tension
};

// The triangles of a Delaunay triangulation of the points, found where their Voronoi cells meet on a grid
// of cells of the given size, each cell reaching at most reach from its point: each triangle once, as
// indices into points with the lowest first, sorted (PhysicsParticles_Triads).
struct PhysicsParticleTriangle {
  int32_t a, b, c;
  auto operator<=>(const PhysicsParticleTriangle&) const = default;
};
std::vector<PhysicsParticleTriangle> PhysicsParticles_Triangulate(const std::vector<b2Vec2>& points, float cellSize,
                                                                 float reach);
