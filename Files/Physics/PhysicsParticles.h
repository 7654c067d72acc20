// The liquid and soft-body particles of a physics world: one particle system per world, kept beside the
// library's bodies in arrays indexed by particle (flags, position, velocity, colour, category, group, depth),
// the groups that scripts hold by slot number, and the springs and elastic triangles made with groups. A
// group's particles always lie in one contiguous index range.
//
// Everything here is in the library's units (metres, seconds, radians). Deleting particles only marks them
// (the zombie flag); the next step removes the marked ones and closes the gaps, so indices and the count
// change only at a step, and a group without particles is destroyed by the next step that removes any
// (a group made empty waits for one). Its slot stays taken,
// naming no group, until the script deletes or joins it: a handle the script still holds never comes to
// name a group made later.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Particle flags as games pass them; any other bit is kept, read back and does nothing.
constexpr uint32_t kParticleWater = 0;
constexpr uint32_t kParticleZombie = 1 << 1;        // removed at the next step
constexpr uint32_t kParticleWall = 1 << 2;          // never moves; the others press against it
constexpr uint32_t kParticleSpring = 1 << 3;        // the pairs made with its group hold their distance
constexpr uint32_t kParticleElastic = 1 << 4;       // the triangles made with its group keep their shape
constexpr uint32_t kParticleViscous = 1 << 5;       // evens out its speed with its neighbours' and bodies'
constexpr uint32_t kParticlePowder = 1 << 6;        // no pressure: pushes apart only what crowds it
constexpr uint32_t kParticleTensile = 1 << 7;       // surface tension: drawn to its neighbours at the surface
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
// The particle buffers' first size; when full they grow to twice the count (cut to the maximum count).
constexpr int32_t kPhysicsParticleFirstCapacity = 256;
// A group's lattice: particles this many diameters apart. A particle's mass is the density over the
// square it fills on that lattice.
constexpr float kPhysicsParticleStride = 0.75f;

// The step's strengths (PhysicsParticles_Solver): each a share of the critical speed (a diameter a step),
// of the gap to close a step, or of the relative speed evened out a step.
constexpr float kPhysicsParticlePressure = 0.05f;        // of density x critical speed squared
constexpr float kPhysicsParticleElastic = 0.25f;         // of the way back to a triad's shape a step
constexpr float kPhysicsParticleSpring = 0.25f;          // of the way back to a pair's length a step
constexpr float kPhysicsParticleViscous = 0.25f;         // of the relative speed, at a full weight
constexpr float kPhysicsParticleTensionPressure = 0.1f;  // pull per unit of weight below two neighbours'
constexpr float kPhysicsParticleTensionNormal = 0.2f;    // push that rounds off the surface
constexpr float kPhysicsParticlePowder = 0.5f;           // push per unit of weight above the threshold
constexpr float kPhysicsParticleEjection = 0.5f;         // of the depth inside a solid group thrown out a step
constexpr float kPhysicsParticleColourMixing = 0.5f;     // of the colour difference taken a step
// A particle's weight (the sum of its contacts' weights) counts towards its pressure from the floor up to
// the ceiling.
constexpr float kPhysicsParticleWeightFloor = 1.0f;
constexpr float kPhysicsParticleWeightCeiling = 5.0f;
// Powder pushes only neighbours weighing more than this: nearer than the lattice spacing.
constexpr float kPhysicsParticlePowderThreshold = 1.0f - kPhysicsParticleStride;
// A solid group's particle whose neighbours in the group weigh less than this lies on its surface.
constexpr float kPhysicsParticleSolidSurface = 0.8f;
// A particle stopped by a fixture ends this far (metres) outside its surface.
constexpr float kPhysicsParticleRayOffset = 0.005f;

// Two particles nearer than a diameter, as the step found them: the first and the second, the OR of their
// flags, the weight 1 - distance / diameter and the way from the first to the second.
struct PhysicsParticleContact {
  int32_t a, b;
  uint32_t flags;
  float weight;
  b2Vec2 normal;
};

// Two particles of a spring group that hold the distance they were made at; flags as their contact had.
struct PhysicsParticlePair {
  int32_t a, b;
  uint32_t flags;
  float strength;
  float distance;
};

// Three particles of an elastic group that keep the shape they were made in: their places about their
// centre then; flags the OR of the three's then.
struct PhysicsParticleTriad {
  int32_t a, b, c;
  uint32_t flags;
  float strength;
  b2Vec2 pa, pb, pc;
};

// A particle within a diameter of a fixture's surface (its centre meets fixtures as a point): the body,
// the weight 1 - distance / diameter (above 1 inside), the way into the surface, and the mass the two
// share a push along it with (0 when nothing can take the push).
struct PhysicsParticleBodyContact {
  int32_t index;
  b2Body* body;
  float weight;
  b2Vec2 normal;
  float mass;
};

// A particle and its search key: its row of diameters and its column of 1/256 diameters (PhysicsParticles_Contacts).
struct PhysicsParticleProxy {
  int32_t index;
  uint64_t key;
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

// A group's motion, worked out from its particles.
struct PhysicsParticleGroupMotion {
  float mass = 0;
  float inertia = 0;  // about the centre
  b2Vec2 centre = b2Vec2(0, 0);
  b2Vec2 velocity = b2Vec2(0, 0);
  float angularVelocity = 0;
};

struct PhysicsParticleGroup {
  int32_t slot = -1;  // -1 once deleted or joined by script: it goes at the next step
  int32_t first = 0;  // index of the first particle
  int32_t count = 0;
  uint32_t groupFlags = 0;
  float strength = 1.0f;
  int32_t category = 0;
  // Where the group was made (the identity for a group made without a shape); a rigid group's frame moves
  // and turns with it.
  b2Transform transform;
  // The motion as last worked out, and the step it was worked out in: it is worked out again at the first
  // request after a step began, so within one step it stays as it was first asked for.
  mutable PhysicsParticleGroupMotion motion;
  mutable uint32_t motionStep = 0;
  mutable bool motionKnown = false;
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

  // A group filled with particles on a lattice inside the shape, laid out in the shape's own frame (none
  // when shape is null), in the lowest slot not taken, the table growing to (capacity x 3 + 3) / 2 when
  // full; returns the slot. Touching spring particles of the group are paired, elastic ones made into
  // triads, with the definition's strength, and a solid group's depths are measured.
  int32_t CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape* shape);
  // The group of a slot, or null for a slot outside the table, empty or taken by a group that is gone.
  PhysicsParticleGroup* Group(int64_t slot) const;
  int32_t GroupCapacity() const { return static_cast<int32_t>(m_slots.size()); }
  void SetGroupFlags(int32_t slot, uint32_t groupFlags);
  // Group b's particles join group a's: b's are moved to the end of the particles and a's just before
  // them. The kept group takes the flags of both; touching particles across the two are paired and made
  // into triads with the weaker group's strength; slot b is emptied. Nothing unless both slots hold groups
  // and differ, but that a slot b taken by a group that is gone is emptied when slot a is taken.
  void JoinGroups(int32_t a, int32_t b);
  // Marks the group's particles and empties its slot, also a slot taken by a group that is gone.
  void DestroyGroup(int32_t slot);
  // The group's mass, centre, velocity, inertia and turning speed: worked out at the first request after a
  // step began and kept for the rest of it.
  const PhysicsParticleGroupMotion& GroupMotion(const PhysicsParticleGroup& group) const;

  // One step of dt seconds, run by the world after its contacts are updated and before its bodies move.
  // Particles push the dynamic bodies they meet and are pushed back.
  void Step(float dt, const b2World& world);
  // Where each body stood when the world last moved its bodies, and where it stood after: a particle
  // resting on a body is carried by the body's last motion when its path is tested against the body, but
  // not by a body set somewhere new since (PhysicsParticles_Fixtures).
  void NoteBodiesBeforeSolve(const b2World& world);
  void NoteBodiesAfterSolve(const b2World& world);

  // The mass of one particle.
  float ParticleMass() const;

  const uint32_t* Flags() const { return m_flags.data(); }
  const b2Vec2* Positions() const { return m_position.data(); }
  const b2Vec2* Velocities() const { return m_velocity.data(); }
  const PhysicsParticleColour* Colours() const { return m_colour.data(); }
  const int32_t* Categories() const { return m_category.data(); }
  const float* Depths() const { return m_depth.data(); }
  const std::vector<PhysicsParticlePair>& Pairs() const { return m_pairs; }
  const std::vector<PhysicsParticleTriad>& Triads() const { return m_triads; }
  // For tests and tools that push particles by hand.
  b2Vec2* MutableVelocities() { return m_velocity.data(); }

  // The system's settings: the maximum count (0 or less: none), the particle radius (metres), density,
  // damping (the share of the speed at which two particles close in taken away at a full weight) and
  // gravity scale.
  int32_t maxCount = 0;
  float radius = 0.5f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;

 private:
  // What one step works with, from the settings and its length (PhysicsParticles_Solver).
  struct StepValues {
    float dt, inverseDt;
    float diameter;
    float mass, inverseMass;  // inverseMass 0 for particles of no mass
    float critical;           // the critical speed: a diameter a step
    float pressure;           // the pressure of a particle of weight floor + 1
    float pressurePerWeight;  // the speed a pressure gives a particle, per unit of weight
  };

  void Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group);
  // Room for one more particle: full buffers grow to 256, then to twice the count, never beyond the
  // maximum count.
  bool Reserve();
  // Moves the particles [middle, last) in front of [first, middle), every array alike, and the pairs,
  // triads and proxies with them.
  void Rotate(int32_t first, int32_t middle, int32_t last);
  // Each group's range from the particles' groups.
  void RebuildRanges();
  // Whether the slot lies in the table and is taken, by a group or by one that is gone.
  bool Taken(int64_t slot) const { return slot >= 0 && slot < GroupCapacity() && m_slots[slot].taken; }
  // Pairs and triads among the particles [first, last), with the strength, from m_contacts; with split
  // inside the range, only those that join a particle before split to one from split on.
  void Connect(int32_t first, int32_t split, int32_t last, float strength);
  // Pairs, triads and proxies follow their particles to new indices; those with a particle that went (-1)
  // go.
  void Renumber(const std::vector<int32_t>& to);
  // A solid group's depths from m_contacts: 0 on its surface, then the shortest way in through its
  // contacts.
  void MeasureDepths(const PhysicsParticleGroup& group);
  // Removes the marked particles (with their pairs, triads and proxies), closing the gaps, and destroys the
  // groups left empty, their slots staying taken.
  void RemoveZombies();
  const PhysicsParticleGroupMotion& UpdateMotion(const PhysicsParticleGroup& group) const;

  // Keys and contacts (PhysicsParticles_Contacts).
  uint64_t KeyOf(const b2Vec2& p) const;
  // Every proxy keyed again from its particle's place and sorted by key; then the contacts among the
  // particles, skipping marked ones when told to.
  void UpdateContacts(bool exceptZombies);
  // The sorted proxies [begin, end) whose keys lie between the keys of the box's corners.
  std::pair<size_t, size_t> ProxiesIn(const b2AABB& box) const;
  // The particles a box's keys select: of the sorted proxies those between the keys of its corners, then
  // every particle made since they were sorted. A superset of the particles (as last keyed) inside it.
  template <typename Visit>
  void ForEachProxyIn(const b2AABB& box, Visit visit) const {
    auto [begin, end] = ProxiesIn(box);
    for (size_t k = begin; k < end; ++k) visit(m_proxies[k].index);
    for (size_t k = m_sortedProxies; k < m_proxies.size(); ++k) visit(m_proxies[k].index);
  }

  // The step's parts (PhysicsParticles_Solver).
  void SolveViscous(const StepValues& s);
  void SolvePowder(const StepValues& s);
  void SolveTensile(const StepValues& s);
  void SolveElastic(const StepValues& s);
  void SolveSpring(const StepValues& s);
  void SolveSolid(const StepValues& s);
  void SolveColourMixing();
  void SolvePressure(const StepValues& s);
  void SolveDamping(const StepValues& s);
  void SolveRigid(const StepValues& s);
  // Fixtures and bodies (PhysicsParticles_Fixtures).
  // Each particle inside the box (edges in), of those the box's keys select, by key.
  template <typename Visit>
  void ForEachParticleIn(const b2AABB& box, Visit visit);
  void UpdateBodyContacts(const StepValues& s, const b2World& world);
  void SolveCollision(const StepValues& s, const b2World& world);
  b2Transform BodyBeforeSolve(const b2Body& body) const;

  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_position;
  std::vector<b2Vec2> m_velocity;
  std::vector<PhysicsParticleColour> m_colour;
  std::vector<int32_t> m_category;
  std::vector<PhysicsParticleGroup*> m_group;  // null for a particle of no group
  // How deep inside a solid group a particle lay when the group was made or joined (metres).
  std::vector<float> m_depth;
  int32_t m_capacity = 0;
  // Counts the steps begun; group motions are worked out once a step.
  uint32_t m_stepCount = 0;
  // The groups scripts hold. A taken slot whose group is null held a group that lost its particles.
  struct Slot {
    PhysicsParticleGroup* group = nullptr;
    bool taken = false;
  };
  std::vector<Slot> m_slots;
  std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;  // every group, also deleted ones not yet gone
  std::vector<PhysicsParticlePair> m_pairs;
  std::vector<PhysicsParticleTriad> m_triads;
  // The particles by key, as last sorted, the first m_sortedProxies of them; particles made since follow,
  // keyed, in the order they were made.
  std::vector<PhysicsParticleProxy> m_proxies;
  size_t m_sortedProxies = 0;
  // Where each body stood before and after the world last moved its bodies.
  struct BodyPlaces {
    b2Transform before, after;
    bool moved = false;
  };
  std::unordered_map<const b2Body*, BodyPlaces> m_bodyPlaces;
  // The step's working arrays, kept from step to step.
  std::vector<PhysicsParticleContact> m_contacts;
  std::vector<PhysicsParticleBodyContact> m_bodyContacts;
  std::vector<int32_t> m_fill;
  std::vector<float> m_weight;    // each particle's summed contact weights
  std::vector<b2Vec2> m_outward;  // the way out of the crowd, for surface tension
  std::vector<b2Fixture*> m_fixtures;
};

// 1 / sqrt(x) by the quick estimate of the float's bits and one Newton step: up to 0.175 % low. Contact
// weights and normals, and the turn of elastic triads, are worked out with it, as the liquid was tuned.
inline float PhysicsParticles_FastInverseRoot(float x) {
  float half = 0.5f * x;
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = 0x5f3759dfu - (bits >> 1);
  std::memcpy(&x, &bits, sizeof x);
  return x * (1.5f - half * x * x);
}

// The triangles of a Delaunay triangulation of the points, found where their Voronoi cells meet on a grid
// of cells of the given size, each cell reaching at most reach from its point: each triangle once, as
// indices into points with the lowest first, sorted (PhysicsParticles_Triads).
struct PhysicsParticleTriangle {
  int32_t a, b, c;
  auto operator<=>(const PhysicsParticleTriangle&) const = default;
};
std::vector<PhysicsParticleTriangle> PhysicsParticles_Triangulate(const std::vector<b2Vec2>& points, float cellSize,
                                                                  float reach);
