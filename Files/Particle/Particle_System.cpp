// The particle system table: making particles, the update in its fixed order, the drawing, the depths
// the room drawing walks, and the per-run reset and shut-down of the whole module.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Random.h"

// Runs a table of particle systems that callers address by index. Creating particles appends
// entries set up from a type. An update then ages them and makes their children, moves them, hands
// them to the deflector, changer and destroyer passes, refreshes size, colour and alpha, and lets
// the emitters stream. The table owns its records, and a destroyed system leaves its record behind
// for reuse, so the other indices stay put. For drawing by depth, a caller asks for the greatest
// depth, then for the next one below, and draws the systems at each depth in turn.
std::vector<ParticleSystem*> g_ParticleSystems;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kRadians = kPi / 180.0f;
// The depth walk answers this when no system is left; a system has to lie above it to be found.
constexpr float kNoDepth = -1e9f;
constexpr int32_t kTriangleList = 4;
constexpr const char* kNoSystem = "part_particles_create :: particle system does not exist!\n";
constexpr const char* kNoType = "part_particles_create :: particle type does not exist!\n";

// Fields read from a type whose slot a script emptied out of range of the table: the defaults.
const ParticleType& TypeOf(const Particle& p) {
  static const ParticleType kNone = [] {
    ParticleType t;
    std::memset(&t, 0, sizeof(t));
    t.sprite = -1;
    t.sizeMin = t.sizeMax = t.xscale = t.yscale = 1;
    t.lifeMin = t.lifeMax = 100;
    t.gravityDirection = 270;
    t.alpha1 = t.alpha2 = t.alpha3 = 1;
    return t;
  }();
  // A destroyed type still has its record, cleared to defaults, so the fallback serves indices
  // outside the table.
  const ParticleType* t = PartType_Record(p.type);
  return t != nullptr ? *t : kNone;
}

// The wiggle wave: a triangle from -1 to 1 and back over `period` updates.
float Wave(int32_t age, int32_t phase, int32_t phaseFactor, int32_t period) {
  // With period 20 a quarter is 5 updates: a sum of 0 gives -1, 5 gives 0, 10 gives 1 and 15 gives
  // 0 again. The integer quarter needs a period that is a multiple of 4, as 16, 20 and 24 are.
  float v = static_cast<float>((age + phaseFactor * phase) % period) / static_cast<float>(period / 4);
  return (v <= 2 ? v : 4 - v) - 1;
}

// Whether a particle is made, for a number of children: n > 0 always (n of them), n < 0 one with chance
// 1/-n.
int32_t ChildCount(int32_t number) {
  if (number >= 0) return number;
  // For -4 a draw of 0.1 gives 0.4, which truncates to 0 and makes one child; a draw of 0.25 gives
  // 1 and makes none.
  return static_cast<int32_t>(Random_Real(1) * -static_cast<double>(number)) == 0 ? 1 : 0;
}

void MakeChildren(int32_t index, ParticleSystem* system, float x, float y, int32_t type, int32_t number) {
  int32_t count = ChildCount(number);
  if (count <= 0) return;
  // The limit also ends chains of types that spawn each other, since Age reaches new children in
  // the same pass. Age resets the count but not the reported flag, so the message is not repeated
  // at each update.
  if (system->childrenThisUpdate >= kParticleChildLimit) {
    if (!system->childLimitReported)
      g_Console->Output("Particle system %d made %d particles in one update: no more children are made\n", index,
                        kParticleChildLimit);
    system->childLimitReported = 1;
    return;
  }
  // With 10 left under the limit, a request for 25 makes 10.
  count = std::min(count, kParticleChildLimit - system->childrenThisUpdate);
  system->childrenThisUpdate += count;
  PartParticles_Create(index, x, y, type, count);
}

// The survivors keep their order, which is the order PartSystem_Draw walks.
void Compact(ParticleSystem* system) {
  std::erase_if(system->particles, [](const Particle& p) { return p.alive == 0; });
}

void Age(int32_t index, ParticleSystem* system) {
  system->childrenThisUpdate = 0;
  // By index: children appended here are reached by this same pass.
  for (size_t i = 0; i < system->particles.size(); ++i) {
    Particle& p = system->particles[i];
    const ParticleType& t = TypeOf(p);
    p.age += 1;
    // Copied before any child is made: an append can move the particle list and leave p dangling.
    // For the same reason p.alive is written before MakeChildren is called.
    float x = p.x, y = p.y;
    // A particle with life 1 ends in its first update, and so does such a child made during this
    // pass, which then makes its own death children.
    if (p.age >= p.life) {
      p.alive = 0;
      int32_t number = t.deathNumber, type = t.deathType;
      MakeChildren(index, system, x, y, type, number);
    } else {
      int32_t number = t.stepNumber, type = t.stepType;
      MakeChildren(index, system, x, y, type, number);
    }
  }
  // Dead particles stay in the list until the loop is done, so that no removal shifts the entries
  // under the index.
  Compact(system);
}

// Velocity (hs, vs) in screen axes back into a direction and speed.
void TurnBack(Particle* p, float hs, float vs) {
  // Directions run counter-clockwise in degrees while screen y grows downward. Right and down (1,
  // 1) gives c = 45 and direction 315; right and up (1, -1) gives c = -45 and direction 45. With
  // no velocity at all the old direction is kept and the speed becomes 0.
  if (hs != 0) {
    float c = std::atan2(vs, hs) / kRadians;
    p->direction = c <= 0 ? -c : 360 - c;
  } else if (vs > 0) {
    p->direction = 270;
  } else if (vs < 0) {
    p->direction = 90;
  }
  // Wraps the angle into one turn: 450 becomes 90 and -30 becomes 330.
  p->direction -= 360 * std::floor(p->direction / 360);
  p->speed = std::sqrt(hs * hs + vs * vs);
}

void Move(ParticleSystem* system) {
  bool attractors = !system->attractors.empty();
  for (Particle& p : system->particles) {
    const ParticleType& t = TypeOf(p);
    p.xprevious = p.x;
    p.yprevious = p.y;
    // Held at 0, so a negative increment brings the particle to rest instead of sending it
    // backwards.
    p.speed = std::fmax(p.speed + t.speedIncrement, 0.0f);
    p.direction += t.directionIncrement;
    p.angle += t.angleIncrement;
    float shiftX = 0, shiftY = 0;
    // Particles without gravity in a system without attractors skip the trip through velocity
    // components and back.
    if (t.gravity != 0 || attractors) {
      float hs = p.speed * std::cos(p.direction * kRadians);
      float vs = -p.speed * std::sin(p.direction * kRadians);
      if (t.gravity != 0) {
        // The default direction 270 has a sine of -1, so the gravity is added to vs and pulls down
        // the screen.
        hs += t.gravity * std::cos(t.gravityDirection * kRadians);
        vs -= t.gravity * std::sin(t.gravityDirection * kRadians);
      }
      PartAttractor_Pull(system, p, &hs, &vs, &shiftX, &shiftY);
      TurnBack(&p, hs, vs);
    }
    // The wiggles bend this one step and are not stored, so they don't build up in speed or
    // direction. The sum may go negative: speed 1 with wiggle 2 gives -1 at the wave's low point,
    // a step backwards.
    float v = p.speed + t.speedWiggle * Wave(p.age, p.phase, 4, 20);
    float a = (p.direction + t.directionWiggle * Wave(p.age, p.phase, 3, 24)) * kRadians;
    // The shift moves the position directly and leaves the stored speed as it is.
    p.x += v * std::cos(a) + shiftX;
    p.y += -v * std::sin(a) + shiftY;
  }
}

void Appear(ParticleSystem* system) {
  for (Particle& p : system->particles) {
    const ParticleType& t = TypeOf(p);
    p.size = std::fmax(p.size + t.sizeIncrement, 0.0f);
    Particle_UpdateColour(&p);
    if (p.life >= 1) {
      // d runs from 0 to 2 over the life, with alpha2 at the middle. With life 100, age 25 gives d
      // = 0.5, halfway from alpha1 to alpha2, and age 75 gives 1.5, halfway from alpha2 to alpha3.
      float d = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
      p.alpha = d < 1 ? (1 - d) * t.alpha1 + d * t.alpha2 : (2 - d) * t.alpha2 + (d - 1) * t.alpha3;
    } else {
      p.alpha = t.alpha2;
    }
  }
}

// Comes last in the update, so streamed particles keep age 0 and their starting look until the
// next one.
void Stream(int32_t index, ParticleSystem* system) {
  for (size_t e = 0; e < system->emitters.size(); ++e) {
    const ParticleEmitter& emitter = system->emitters[e];
    if (emitter.inUse && emitter.streamNumber != 0)
      PartEmitter_Burst(index, static_cast<int32_t>(e), emitter.type, emitter.streamNumber);
  }
}

void DrawShape(const Particle& p, const ParticleType& t, CDeviceTexture* texture, float sx, float sy, float angle,
               float size) {
  float cx = std::trunc(p.x + sx), cy = std::trunc(p.y + sy);
  // Half the side of a 64 unit square: xscale 0.5 with size 2 gives hx = 32, a shape 64 wide.
  float hx = 32 * t.xscale * size, hy = 32 * t.yscale * size;
  float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  float points[4][2];
  if (std::fabs(angle) < 0.01f) {
    for (int i = 0; i < 4; ++i) {
      points[i][0] = cx + corners[i][0];
      points[i][1] = cy + corners[i][1];
    }
  } else {
    float c = std::cos(angle * kRadians), s = std::sin(angle * kRadians);
    for (int i = 0; i < 4; ++i) {
      // Turns the corners counter-clockwise on screen: at 90 degrees the top right corner of a
      // square lands at the top left.
      points[i][0] = cx + corners[i][0] * c + corners[i][1] * s;
      points[i][1] = cy - corners[i][0] * s + corners[i][1] * c;
    }
  }
  uint32_t colour = Colour_MakeARGB(p.colour, p.alpha);
  // Two triangles that share the diagonal from corner 0 to corner 2.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
  auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleList, texture, kLayoutTextured, 6));
  for (int i = 0; i < 6; ++i) {
    int k = kOrder[i];
    v[i] = {points[k][0], points[k][1], g_DrawDepth, colour, kU[k], kV[k]};
  }
}

// One particle; false when it cannot be drawn (life below 1, a sprite without frames, a shape without a
// texture), which skips it.
bool DrawParticle(const Particle& p, const ParticleSystem* system, bool* additive) {
  // Tested first because the stretched frame below divides by life.
  if (p.life < 1) return false;
  const ParticleType& t = TypeOf(p);
  // A sprite that no longer exists falls back to the type's shape.
  CSprite* sprite = Sprite_Exists(t.sprite) ? Sprite_Get(t.sprite) : nullptr;
  CDeviceTexture* texture = nullptr;
  int32_t frame = 0;
  if (sprite != nullptr) {
    if (sprite->frameCount <= 0) return false;
    // Stretching spreads the frames over the life: 4 frames, life 100 and age 50 give frame 2.
    // Otherwise the frame advances by one per update. The 64-bit product keeps a long life from
    // overflowing, and frameStart may carry the result past the frame count.
    if (!t.animate)
      frame = p.frameStart;
    else if (t.stretch)
      frame = static_cast<int32_t>(static_cast<int64_t>(sprite->frameCount) * p.age / p.life) + p.frameStart;
    else
      frame = p.frameStart + p.age;
  } else {
    texture = Particle_ShapeTexture(t.shape);
    if (texture == nullptr) return false;
  }
  // Angle and size share a period of 16, but their phase factors differ, so the two waves are
  // generally out of step.
  float angle = p.angle + (t.angleRelative ? p.direction : 0) + t.angleWiggle * Wave(p.age, p.phase, 2, 16);
  float size = p.size + t.sizeWiggle * Wave(p.age, p.phase, 1, 16);
  // additive remembers the blend mode from one particle to the next, so the mode is set just where
  // it changes.
  if (t.additive && !*additive) {
    GR_SetBlendMode(1);
    *additive = true;
  } else if (!t.additive && *additive) {
    GR_SetBlendMode(0);
    *additive = false;
  }
  if (sprite != nullptr)
    sprite->DrawExt(frame, p.x + system->x, p.y + system->y, t.xscale * size, t.yscale * size, angle, p.colour,
                    p.alpha);
  else
    DrawShape(p, t, texture, system->x, system->y, angle, size);
  return true;
}

}  // namespace

ParticleSystem* PartSystem_Get(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= g_ParticleSystems.size()) return nullptr;
  // Each record is allocated on its own, so the pointer survives growth of the table and lasts
  // until PartSystem_DestroyAll.
  ParticleSystem* s = g_ParticleSystems[static_cast<size_t>(system)];
  return s->exists == 1 ? s : nullptr;
}

bool PartSystem_Exists(int32_t system) { return PartSystem_Get(system) != nullptr; }

int32_t PartSystem_Create() {
  size_t slot = 0;
  while (slot < g_ParticleSystems.size() && g_ParticleSystems[slot]->exists != 0) ++slot;
  if (slot == g_ParticleSystems.size()) g_ParticleSystems.push_back(new ParticleSystem);
  // Set before the clear, which ignores a slot that is not live.
  g_ParticleSystems[slot]->exists = 1;
  PartSystem_Clear(static_cast<int32_t>(slot));
  return static_cast<int32_t>(slot);
}

void PartSystem_Destroy(int32_t system) {
  if (ParticleSystem* s = PartSystem_Get(system)) {
    // The clear has to come first, since it needs a live system and sets exists back to 1.
    PartSystem_Clear(system);
    s->exists = 0;
  }
}

void PartSystem_DestroyAll() {
  for (ParticleSystem* s : g_ParticleSystems) delete s;
  g_ParticleSystems.clear();
  g_ParticleSystems.shrink_to_fit();
}

void PartSystem_Clear(int32_t system) {
  ParticleSystem* s = PartSystem_Get(system);
  if (s == nullptr) return;
  *s = ParticleSystem{};
  // The fresh record overwrote this flag along with the settings, emitters and particles.
  s->exists = 1;
}

void PartSystem_DrawOrder(int32_t system, bool oldToNew) {
  if (ParticleSystem* s = PartSystem_Get(system)) s->oldToNew = oldToNew;
}

void PartSystem_Depth(int32_t system, float depth) {
  if (ParticleSystem* s = PartSystem_Get(system)) s->depth = depth;
}

// The offset is added while drawing, so living particles shift on screen at once and their own
// coordinates stay unchanged.
void PartSystem_Position(int32_t system, float x, float y) {
  if (ParticleSystem* s = PartSystem_Get(system)) {
    s->x = x;
    s->y = y;
  }
}

// ParticleSystem_UpdateAll looks at this flag; a direct PartSystem_Update runs regardless.
void PartSystem_AutomaticUpdate(int32_t system, bool on) {
  if (ParticleSystem* s = PartSystem_Get(system)) s->automaticUpdate = on;
}

// The depth functions look at this flag; a direct PartSystem_Draw runs regardless.
void PartSystem_AutomaticDraw(int32_t system, bool on) {
  if (ParticleSystem* s = PartSystem_Get(system)) s->automaticDraw = on;
}

void Particle_Init(float x, float y, int32_t type, Particle* p) {
  const ParticleType* t = PartType_Record(type);
  // A missing type leaves the particle untouched, so the caller has to have given it its contents.
  if (t == nullptr || t->exists != 1) return;
  p->alive = 1;
  p->type = type;
  p->x = p->xprevious = x;
  p->y = p->yprevious = y;
  p->speed = Particle_Random(t->speedMin, t->speedMax, 0);
  p->direction = Particle_Random(t->directionMin, t->directionMax, 0);
  p->angle = Particle_Random(t->angleMin, t->angleMax, 0);
  // In single precision the largest lives round up past the 32-bit range: they are held to it.
  float life = std::trunc(Particle_Random(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax), 0));
  p->life = life >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(life);
  p->age = 0;
  // Needs type, life and age in place: age 0 is what makes it choose a starting colour.
  Particle_UpdateColour(p);
  p->alpha = t->alpha1;
  p->size = Particle_Random(t->sizeMin, t->sizeMax, 0);
  p->frameStart = t->randomFrame ? Random_Int(10000) : 0;
  // Gives particles born together different places on the wiggle waves.
  p->phase = Random_Int(100000);
}

void Particle_Grow(ParticleSystem* system, size_t extra) {
  std::vector<Particle>& particles = system->particles;
  // At least count + extra; at least half as much again, so that a long run of single appends (children
  // made one at a time) copies the list a logarithmic number of times rather than once per 100.
  size_t limit = static_cast<size_t>(kParticleSystemLimit);
  // A full list of 1000 asked for 100 more reserves 1500, not 1100.
  size_t wanted = std::max(particles.size() + extra, particles.capacity() + particles.capacity() / 2);
  // The reserve stops at the system limit, which suffices because Particle_Room has already cut
  // the request to fit.
  particles.reserve(std::min(wanted, std::max(limit, particles.size())));
}

int32_t Particle_Room(int32_t index, ParticleSystem* system, int32_t number) {
  // With 30 places left, a request for 50 is cut to 30 and reported. The flag then keeps later
  // calls quiet until the system is cleared.
  int64_t room = kParticleSystemLimit - static_cast<int64_t>(system->particles.size());
  if (number <= room) return number;
  if (!system->fullReported)
    g_Console->Output("Particle system %d holds %d particles: no more are made\n", index, kParticleSystemLimit);
  system->fullReported = 1;
  return static_cast<int32_t>(std::max<int64_t>(room, 0));
}

namespace {

// Appends number particles (as many as the system still takes); the count appended, 0 after the console
// line when the system or type is missing.
int32_t Append(int32_t system, float x, float y, int32_t type, int32_t number) {
  ParticleSystem* s = PartSystem_Get(system);
  if (s == nullptr) {
    g_Console->Output(kNoSystem);
    return 0;
  }
  if (!PartType_Exists(type)) {
    g_Console->Output(kNoType);
    return 0;
  }
  number = Particle_Room(system, s, number);
  if (number <= 0) return 0;
  // Room is made for the whole batch up front, so the loop below appends without moving the list.
  if (s->particles.capacity() - s->particles.size() < static_cast<size_t>(number))
    Particle_Grow(s, std::max<size_t>(static_cast<size_t>(number), 100));
  for (int32_t i = 0; i < number; ++i) {
    Particle p;
    // Particle_Init does not promise to write each field, for instance the colour under an unknown
    // colour mode.
    std::memset(&p, 0, sizeof(p));
    Particle_Init(x, y, type, &p);
    s->particles.push_back(p);
  }
  return number;
}

}  // namespace

void PartParticles_Create(int32_t system, float x, float y, int32_t type, int32_t number) {
  Append(system, x, y, type, number);
}

void PartParticles_CreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number) {
  int32_t made = Append(system, x, y, type, number);
  if (made <= 0) return;
  // Append made something, so the index is known to be valid.
  std::vector<Particle>& particles = g_ParticleSystems[static_cast<size_t>(system)]->particles;
  // The new particles are the last ones in the list. Their colour lasts for fixed and random
  // colour modes, but modes 1 and 2 compute it anew at the next update.
  for (size_t i = particles.size() - static_cast<size_t>(made); i < particles.size(); ++i)
    particles[i].colour = static_cast<uint32_t>(colour);
}

// Drops the particles and their memory; emitters, position and the other settings stay, unlike in
// PartSystem_Clear.
void PartParticles_Clear(int32_t system) {
  if (ParticleSystem* s = PartSystem_Get(system)) {
    s->particles.clear();
    s->particles.shrink_to_fit();
  }
}

int32_t PartParticles_Count(int32_t system) {
  ParticleSystem* s = PartSystem_Get(system);
  return s != nullptr ? static_cast<int32_t>(s->particles.size()) : 0;
}

void PartSystem_Update(int32_t system) {
  ParticleSystem* s = PartSystem_Get(system);
  if (s == nullptr) return;
  // Ageing goes first, so the dead are gone before anything moves and new children move in the
  // same update.
  Age(system, s);
  Move(s);
  // These passes run on the positions Move has just set, with the former ones still in xprevious
  // and yprevious.
  if (!s->deflectors.empty()) PartDeflector_Pass(s);
  if (!s->changers.empty()) PartChanger_Pass(s);
  if (!s->destroyers.empty()) PartDestroyer_Pass(s);
  Appear(s);
  Stream(system, s);
}

void PartSystem_Draw(int32_t system) {
  ParticleSystem* s = PartSystem_Get(system);
  if (s == nullptr) return;
  bool interpolation = GR_GetTextureInterpolation();
  bool additive = false;
  size_t count = s->particles.size();
  for (size_t n = 0; n < count; ++n) {
    // With three particles the order is 0, 1, 2 from old to new, or else 2, 1, 0; later ones cover
    // earlier ones.
    const Particle& p = s->particles[s->oldToNew ? n : count - 1 - n];
    DrawParticle(p, s, &additive);
  }
  // Leaves normal blending behind, which the next call takes as its starting state.
  GR_SetBlendMode(0);
  GR_SetTextureInterpolation(interpolation);
}

float PartSystem_MaxDrawDepth() { return PartSystem_NextDrawDepthBelow(INFINITY); }

float PartSystem_NextDrawDepthBelow(float depth) {
  float best = kNoDepth;
  // With depths 100, 0 and -5, asking below 100 gives 0, then -5, then kNoDepth. The strict
  // comparison is what moves the walk on, and systems with equal depth count as one stop.
  for (const ParticleSystem* s : g_ParticleSystems)
    if (s->exists == 1 && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
  return best;
}

void PartSystem_DrawAtDepth(float depth) {
  for (size_t i = 0; i < g_ParticleSystems.size(); ++i) {
    const ParticleSystem* s = g_ParticleSystems[i];
    if (s->exists == 1 && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f)
      PartSystem_Draw(static_cast<int32_t>(i));
  }
}

void ParticleSystem_UpdateAll() {
  ProfilerScope scope(kProfileParticleSystems);
  // By index, the count read afresh after each system.
  for (size_t i = 0; i < g_ParticleSystems.size(); ++i) {
    const ParticleSystem* s = g_ParticleSystems[i];
    if (s->exists == 1 && s->automaticUpdate) PartSystem_Update(static_cast<int32_t>(i));
  }
}

// Particles refer to types by index and not by pointer, so the types can go first. Shape textures
// are kept for the next run.
void Particle_ResetAll() {
  PartType_DestroyAll();
  PartSystem_DestroyAll();
  Effect_Reset();
}

void Particle_Free() {
  PartType_DestroyAll();
  PartSystem_DestroyAll();
  Effect_Reset();
  // Shapes can't be drawn again until Particle_CreateShapeTextures has been called.
  Particle_FreeShapeTextures();
}
