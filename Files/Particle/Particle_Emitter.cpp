// What acts on one system's particles: emitters (bursts and streams), attractors, destroyers, deflectors
// and changers, each a list of slots inside the system, and the passes the system update runs over them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Particle/Particle_Main.h"
#include "Files/Support/Support_Random.h"

namespace {

// The slot list of one kind; every kind's record starts with its in-use flag and clears to a fixed record.
template <typename Record>
Record* Slot(std::vector<Record>* list, int32_t index) {
  // Gives null for a missing system, an index out of range or a freed slot, which is why the
  // setters below quietly do nothing in those cases.
  if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
  Record* record = &(*list)[static_cast<size_t>(index)];
  return record->inUse ? record : nullptr;
}

// Takes the lowest free slot before growing the list, so indexes in use never move. With slots 0
// to 2 and 1 freed, the next create returns 1, and an old index may then name a new record.
// Growing can move the records, so pointers from Slot must not be kept across a create.
template <typename Record>
int32_t CreateIn(std::vector<Record>* list, const Record& cleared) {
  if (list == nullptr) return -1;
  size_t slot = 0;
  while (slot < list->size() && (*list)[slot].inUse) ++slot;
  if (slot == list->size()) list->emplace_back();
  (*list)[slot] = cleared;
  return static_cast<int32_t>(slot);
}

template <typename Record>
std::vector<Record>* ListOf(int32_t system, std::vector<Record> ParticleSystem::*member) {
  ParticleSystem* s = PartSystem_Get(system);
  return s != nullptr ? &(s->*member) : nullptr;
}

// The records as their clear operation leaves them, in use.
constexpr ParticleEmitter kEmitter = {1, 0, 0, 0, 0, 0, 0, 0, 0};
// Additive is on from the start, but force and distance of 0 mean no pull until
// PartAttractor_Force is called.
constexpr ParticleAttractor kAttractor = {1, 0, 0, 0, 0, 0, 1};
constexpr ParticleDestroyer kDestroyer = {1, 0, 0, 0, 0, 0};
constexpr ParticleDeflector kDeflector = {1, 0, 0, 0, 0, 0, 0};
// The -1 entries are the from and to types, to be set by PartChanger_Types.
constexpr ParticleChanger kChanger = {1, 0, 0, 0, 0, 0, -1, -1, 0};

// Joins a system's list member with its cleared record, so the five kinds share one set of slot
// operations.
template <typename Record>
struct Kind {
  std::vector<Record> ParticleSystem::*member;
  // Held by reference, so the record must outlive the Kind; the constants above do.
  const Record& cleared;
  std::vector<Record>* List(int32_t system) const { return ListOf(system, member); }
  Record* Get(int32_t system, int32_t index) const { return Slot(List(system), index); }
  int32_t Create(int32_t system) const { return CreateIn(List(system), cleared); }
  void Destroy(int32_t system, int32_t index) const {
    // Only frees the slot; the list keeps its length and the other indexes stay valid.
    if (Record* r = Get(system, index)) r->inUse = 0;
  }
  void DestroyAll(int32_t system) const {
    // Drops the slots themselves, so numbering starts again at 0.
    if (std::vector<Record>* list = List(system)) *list = {};
  }
  bool Exists(int32_t system, int32_t index) const { return Get(system, index) != nullptr; }
  void Clear(int32_t system, int32_t index) const {
    // The cleared record has its in-use flag set, so the slot stays taken under the same index.
    if (Record* r = Get(system, index)) *r = cleared;
  }
};

const Kind<ParticleEmitter> kEmitters{&ParticleSystem::emitters, kEmitter};
const Kind<ParticleAttractor> kAttractors{&ParticleSystem::attractors, kAttractor};
const Kind<ParticleDestroyer> kDestroyers{&ParticleSystem::destroyers, kDestroyer};
const Kind<ParticleDeflector> kDeflectors{&ParticleSystem::deflectors, kDeflector};
const Kind<ParticleChanger> kChangers{&ParticleSystem::changers, kChanger};

// The region test of destroyers, deflectors and changers: inside the rectangle, and for shape 1 inside
// the inscribed ellipse, for shape 2 inside the inscribed diamond. Empty regions hold nothing.
bool Inside(float xmin, float xmax, float ymin, float ymax, int32_t shape, float x, float y) {
  // Also keeps the divisions below from a zero width or height. The edges themselves count as
  // inside.
  if (xmin >= xmax || ymin >= ymax) return false;
  if (x < xmin || x > xmax || y < ymin || y > ymax) return false;
  if (shape != 1 && shape != 2) return true;
  // Maps the rectangle to -1 to 1 on both axes. In 100 to 200, x = 180 gives 0.6; with ny also 0.6
  // the ellipse holds the point (0.72) but the diamond does not (1.2).
  float nx = (x - (xmin + xmax) / 2) * 2 / (xmax - xmin);
  float ny = (y - (ymin + ymax) / 2) * 2 / (ymax - ymin);
  return shape == 1 ? nx * nx + ny * ny <= 1 : std::fabs(nx) + std::fabs(ny) <= 1;
}

// The pointer is to a record's xmin, and the next three floats are written through it. Each record
// with a region must therefore keep xmin, xmax, ymin, ymax adjacent and in that order.
void SetRegion(float* fields, float xmin, float xmax, float ymin, float ymax) {
  fields[0] = xmin;
  fields[1] = xmax;
  fields[2] = ymin;
  fields[3] = ymax;
}

}  // namespace

int32_t PartEmitter_Create(int32_t system) { return kEmitters.Create(system); }
void PartEmitter_Destroy(int32_t system, int32_t index) { kEmitters.Destroy(system, index); }
void PartEmitter_DestroyAll(int32_t system) { kEmitters.DestroyAll(system); }
bool PartEmitter_Exists(int32_t system, int32_t index) { return kEmitters.Exists(system, index); }
void PartEmitter_Clear(int32_t system, int32_t index) { kEmitters.Clear(system, index); }

void PartEmitter_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                        int32_t distribution) {
  if (ParticleEmitter* e = kEmitters.Get(system, index)) {
    SetRegion(&e->xmin, xmin, xmax, ymin, ymax);
    e->shape = shape;
    e->distribution = distribution;
  }
}

// Only stores the type and number; no particle is made here.
void PartEmitter_Stream(int32_t system, int32_t index, int32_t type, int32_t number) {
  if (ParticleEmitter* e = kEmitters.Get(system, index)) {
    e->type = type;
    e->streamNumber = number;
  }
}

void PartEmitter_Burst(int32_t system, int32_t index, int32_t type, int32_t number) {
  ParticleEmitter* e = kEmitters.Get(system, index);
  if (e == nullptr) return;
  if (number < 0) {
    // A negative number is a chance: -4 makes one particle only when Random_Int(4) gives 0. The
    // clamp is there because INT32_MIN cannot be negated in 32 bits.
    if (Random_Int(-std::max(number, -INT32_MAX)) != 0) return;
    number = 1;
  }
  ParticleSystem* s = PartSystem_Get(system);
  // The system needs no null check, since finding the emitter proved that it exists. The number
  // may shrink here to what the system can still take.
  number = Particle_Room(system, s, number);
  // Makes the room once, before the loop, rather than step by step as particles are added.
  if (s->particles.capacity() <= s->particles.size() + static_cast<size_t>(number))
    Particle_Grow(s, static_cast<size_t>(number));
  const ParticleEmitter region = *e;
  // Counts only accepted points: one outside the ellipse or diamond is drawn again, so the full
  // number is still made.
  for (int32_t made = 0; made < number;) {
    float u = Particle_Random(0, 1, region.distribution);
    float v = Particle_Random(0, 1, region.distribution);
    // With both coordinates drawn towards the ends, particles would gather in the corners. Making
    // one of them uniform, chosen by an even draw, spreads them along all four edges. A line uses
    // only u, so it is left out.
    if (region.distribution == 2 && region.shape != 3) {
      if (Random_Real(1) < 0.5)
        u = static_cast<float>(Random_Real(1));
      else
        v = static_cast<float>(Random_Real(1));
    }
    // A circle of radius 0.5 in the unit square becomes the inscribed ellipse once scaled to the
    // region.
    if (region.shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
    if (region.shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
    // Equal coordinates put the point on the line from (xmin, ymin) to (xmax, ymax).
    if (region.shape == 3) v = u;
    PartParticles_Create(system, region.xmin + (region.xmax - region.xmin) * u,
                         region.ymin + (region.ymax - region.ymin) * v, type, 1);
    ++made;
  }
}

int32_t PartAttractor_Create(int32_t system) { return kAttractors.Create(system); }
void PartAttractor_Destroy(int32_t system, int32_t index) { kAttractors.Destroy(system, index); }
void PartAttractor_DestroyAll(int32_t system) { kAttractors.DestroyAll(system); }
bool PartAttractor_Exists(int32_t system, int32_t index) { return kAttractors.Exists(system, index); }
void PartAttractor_Clear(int32_t system, int32_t index) { kAttractors.Clear(system, index); }

void PartAttractor_Position(int32_t system, int32_t index, float x, float y) {
  if (ParticleAttractor* a = kAttractors.Get(system, index)) {
    a->x = x;
    a->y = y;
  }
}

void PartAttractor_Force(int32_t system, int32_t index, float force, float distance, int32_t kind, bool additive) {
  if (ParticleAttractor* a = kAttractors.Get(system, index)) {
    a->force = force;
    a->distance = distance;
    a->kind = kind;
    a->additive = additive;
  }
}

// Sums the pull of every attractor in reach into the caller's totals, which are added to and never
// cleared here.
void PartAttractor_Pull(const ParticleSystem* system, const Particle& p, float* hs, float* vs, float* shiftX,
                        float* shiftY) {
  for (const ParticleAttractor& a : system->attractors) {
    if (!a.inUse) continue;
    float dx = a.x - p.x, dy = a.y - p.y;
    float d = std::sqrt(dx * dx + dy * dy);
    // The zero tests also guard the divisions below: a particle exactly on the attractor has no
    // direction to be pulled in.
    if (d > a.distance || d == 0 || a.force == 0 || a.distance == 0) continue;
    float fx = a.force * dx / d, fy = a.force * dy / d;
    // Runs from 1 at the attractor to 0 at its reach. With a reach of 100 and d = 25 it is 0.75,
    // so kind 1 pulls with 0.75 of the force, kind 2 with 0.5625 and any other kind with all of
    // it.
    float near = (a.distance - d) / a.distance;
    float scale = a.kind == 1 ? near : a.kind == 2 ? near * near : 1.0f;
    fx *= scale;
    fy *= scale;
    // An additive pull goes into the velocity; otherwise it only shifts the particle in this
    // update.
    if (a.additive) {
      *hs += fx;
      *vs += fy;
    } else {
      *shiftX += fx;
      *shiftY += fy;
    }
  }
}

int32_t PartDestroyer_Create(int32_t system) { return kDestroyers.Create(system); }
void PartDestroyer_Destroy(int32_t system, int32_t index) { kDestroyers.Destroy(system, index); }
void PartDestroyer_DestroyAll(int32_t system) { kDestroyers.DestroyAll(system); }
bool PartDestroyer_Exists(int32_t system, int32_t index) { return kDestroyers.Exists(system, index); }
void PartDestroyer_Clear(int32_t system, int32_t index) { kDestroyers.Clear(system, index); }

void PartDestroyer_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax,
                          int32_t shape) {
  if (ParticleDestroyer* d = kDestroyers.Get(system, index)) {
    SetRegion(&d->xmin, xmin, xmax, ymin, ymax);
    d->shape = shape;
  }
}

void PartDestroyer_Pass(ParticleSystem* system) {
  for (const ParticleDestroyer& d : system->destroyers) {
    // Inside would treat an unknown shape as a rectangle, so such destroyers are skipped here and
    // destroy nothing.
    if (!d.inUse || d.shape < 0 || d.shape > 2) continue;
    for (Particle& p : system->particles)
      if (Inside(d.xmin, d.xmax, d.ymin, d.ymax, d.shape, p.x, p.y)) p.alive = 0;
  }
  // Removal waits until all destroyers have run, so the loops above never change the list they
  // walk. The rest keep their oldest-first order. Particles marked dead before this pass go too,
  // even with no destroyer in the system.
  std::erase_if(system->particles, [](const Particle& p) { return p.alive == 0; });
}

int32_t PartDeflector_Create(int32_t system) { return kDeflectors.Create(system); }
void PartDeflector_Destroy(int32_t system, int32_t index) { kDeflectors.Destroy(system, index); }
void PartDeflector_DestroyAll(int32_t system) { kDeflectors.DestroyAll(system); }
bool PartDeflector_Exists(int32_t system, int32_t index) { return kDeflectors.Exists(system, index); }
void PartDeflector_Clear(int32_t system, int32_t index) { kDeflectors.Clear(system, index); }

void PartDeflector_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax) {
  if (ParticleDeflector* d = kDeflectors.Get(system, index)) SetRegion(&d->xmin, xmin, xmax, ymin, ymax);
}

void PartDeflector_Kind(int32_t system, int32_t index, int32_t kind) {
  if (ParticleDeflector* d = kDeflectors.Get(system, index)) d->kind = kind;
}

void PartDeflector_Friction(int32_t system, int32_t index, float friction) {
  if (ParticleDeflector* d = kDeflectors.Get(system, index)) d->friction = friction;
}

// The step just taken is mirrored about the previous position.
void PartDeflector_Pass(ParticleSystem* system) {
  // Deflectors act in slot order, and each tests the position the one before left, so one particle
  // can be turned more than once.
  for (const ParticleDeflector& d : system->deflectors) {
    if (!d.inUse) continue;
    for (Particle& p : system->particles) {
      if (!Inside(d.xmin, d.xmax, d.ymin, d.ymax, 0, p.x, p.y)) continue;
      if (d.kind == 1) {
        // Mirrors left and right: 30 becomes 150, and 200 becomes -20, then 340.
        p.direction = 180 - p.direction;
        if (p.direction < 0) p.direction += 360;
        // A step from 10 to 14 ends at 6 instead.
        p.x = p.xprevious - (p.x - p.xprevious);
      } else {
        // Every kind other than 1 mirrors up and down: 90 becomes 270, and 0 becomes 360, the same
        // heading.
        p.direction = 360 - p.direction;
        p.y = p.yprevious - (p.y - p.yprevious);
      }
      // The floor of 0 lets friction stop a particle but not send it backwards.
      p.speed = std::fmax(p.speed - d.friction, 0.0f);
    }
  }
}

int32_t PartChanger_Create(int32_t system) { return kChangers.Create(system); }
void PartChanger_Destroy(int32_t system, int32_t index) { kChangers.Destroy(system, index); }
void PartChanger_DestroyAll(int32_t system) { kChangers.DestroyAll(system); }
bool PartChanger_Exists(int32_t system, int32_t index) { return kChangers.Exists(system, index); }
void PartChanger_Clear(int32_t system, int32_t index) { kChangers.Clear(system, index); }

void PartChanger_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape) {
  if (ParticleChanger* c = kChangers.Get(system, index)) {
    SetRegion(&c->xmin, xmin, xmax, ymin, ymax);
    c->shape = shape;
  }
}

void PartChanger_Types(int32_t system, int32_t index, int32_t fromType, int32_t toType) {
  if (ParticleChanger* c = kChangers.Get(system, index)) {
    c->fromType = fromType;
    c->toType = toType;
  }
}

void PartChanger_Kind(int32_t system, int32_t index, int32_t kind) {
  if (ParticleChanger* c = kChangers.Get(system, index)) c->kind = kind;
}

void PartChanger_Pass(ParticleSystem* system) {
  // Changers run in slot order on the current type, so a particle turned from A to B by one can be
  // changed again by a later one that looks for B.
  for (const ParticleChanger& c : system->changers) {
    if (!c.inUse) continue;
    for (Particle& p : system->particles) {
      if (p.type != c.fromType || !Inside(c.xmin, c.xmax, c.ymin, c.ymax, c.shape, p.x, p.y)) continue;
      if (!PartType_Exists(c.toType)) continue;
      Particle fresh;
      // Gives a defined zero to any field that Particle_Init might leave alone, as kind 0 copies
      // the whole record.
      std::memset(&fresh, 0, sizeof(fresh));
      Particle_Init(p.x, p.y, c.toType, &fresh);
      // The type changes for every kind, so later updates follow the new type even where old
      // values are kept.
      p.type = c.toType;
      if (c.kind == 0) {
        // Starts the particle afresh at the same place, with nothing of its old state kept.
        p = fresh;
      } else if (c.kind == 1) {
        // Takes only the new look; motion, age and life carry on.
        p.colour = fresh.colour;
        p.alpha = fresh.alpha;
        p.size = fresh.size;
        p.frameStart = fresh.frameStart;
        p.angle = fresh.angle;
      } else {
        // Every other kind takes only the new motion and keeps colour, size, age and life.
        p.speed = fresh.speed;
        p.direction = fresh.direction;
      }
    }
  }
}
