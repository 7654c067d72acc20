// The particle type table and its setters, the random value every range draws, the colour rule and the
// shape textures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Support/Support_Colour.h"
#include "Files/Support/Support_Random.h"

// Holds the particle types that particles refer to by index, and works out the random values,
// colours and shape textures they need. Setters reach a record through one check for a live slot,
// so a call on a missing type does nothing. Starting ranges are read when a particle is made,
// while increments, wiggles, gravity and alphas are read during its life, so changing those alters
// living particles too. A destroyed type leaves a cleared record for the next create to reuse.
// Shape textures load on first use, after Particle_CreateShapeTextures has opened the table.
std::vector<ParticleType*> g_ParticleTypes;

namespace {

CDeviceTexture* g_ShapeTextures[kParticleShapeCount] = {};
// Each shape's texture is made when first drawn, once start-up has made the table ready: building its
// levels makes the graphics driver compile programs and fault in megabytes of code, which a game without
// particles never needs.
bool g_ShapeTableReady = false;
bool g_ShapeLoaded[kParticleShapeCount] = {};

// Unlike PartType_Record, this refuses a slot whose type was destroyed.
ParticleType* Live(int32_t type) {
  ParticleType* t = PartType_Record(type);
  return t != nullptr && t->exists == 1 ? t : nullptr;
}

float RandomReal() { return static_cast<float>(Random_Real(1)); }

// One channel of a random colour: the pair's value truncated, its low 8 bits.
uint32_t RandomByte(int32_t min, int32_t max) {
  // A drawn 258.6 truncates to 258 and wraps to 2; -1 becomes 255 by way of the signed 64-bit
  // step.
  return static_cast<uint32_t>(static_cast<int64_t>(Particle_Random(static_cast<float>(min), static_cast<float>(max), 0))) &
         0xFF;
}

}  // namespace

ParticleType* PartType_Record(int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= g_ParticleTypes.size()) return nullptr;
  return g_ParticleTypes[static_cast<size_t>(type)];
}

int32_t PartType_Create() {
  size_t slot = 0;
  while (slot < g_ParticleTypes.size() && g_ParticleTypes[slot]->exists == 1) ++slot;
  if (slot == g_ParticleTypes.size()) {
    auto* record = new ParticleType;
    // Gives the fields that PartType_Clear leaves alone a defined start in a new record.
    std::memset(record, 0, sizeof(*record));
    g_ParticleTypes.push_back(record);
  }
  // Has to precede the clear, which skips a type that is not live.
  g_ParticleTypes[slot]->exists = 1;
  PartType_Clear(static_cast<int32_t>(slot));
  return static_cast<int32_t>(slot);
}

void PartType_Destroy(int32_t type) {
  if (ParticleType* t = Live(type)) {
    // Cleared while still live, so particles that outlast their type go on with the default
    // values.
    PartType_Clear(type);
    t->exists = 0;
  }
}

bool PartType_Exists(int32_t type) { return Live(type) != nullptr; }

// The additive flag and the last three colour words stay: only the RGB and HSV setters read those words,
// and they always write them.
void PartType_Clear(int32_t type) {
  ParticleType* t = Live(type);
  if (t == nullptr) return;
  // With no sprite, drawing uses the shape.
  t->sprite = -1;
  t->animate = 1;
  t->stretch = 0;
  t->randomFrame = 0;
  t->shape = 0;
  t->sizeMin = t->sizeMax = 1;
  t->sizeIncrement = t->sizeWiggle = 0;
  t->xscale = t->yscale = 1;
  // Counted in updates, since a particle ages by one in each.
  t->lifeMin = t->lifeMax = 100;
  t->deathType = t->deathNumber = t->stepType = t->stepNumber = 0;
  t->speedMin = t->speedMax = t->speedIncrement = t->speedWiggle = 0;
  t->directionMin = t->directionMax = t->directionIncrement = t->directionWiggle = 0;
  t->gravity = 0;
  // Points down the screen, and has no effect until gravity is set to something other than 0.
  t->gravityDirection = 270;
  t->angleMin = t->angleMax = t->angleIncrement = t->angleWiggle = 0;
  t->angleRelative = 0;
  t->colourMode = 0;
  t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
  t->alpha1 = t->alpha2 = t->alpha3 = 1;
}

// Indices start again from 0 afterwards; particles still around read the fallback defaults until a
// new type takes their index.
void PartType_DestroyAll() {
  for (ParticleType* t : g_ParticleTypes) delete t;
  g_ParticleTypes.clear();
  g_ParticleTypes.shrink_to_fit();
}

void PartType_Shape(int32_t type, int32_t shape) {
  if (ParticleType* t = Live(type)) {
    t->shape = shape;
    // Drawing prefers an existing sprite, so it has to go for the shape to show.
    t->sprite = -1;
  }
}

void PartType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* t = Live(type)) {
    // The shape is left as it was and is drawn if the sprite doesn't exist.
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomFrame = random;
  }
}

void PartType_Size(int32_t type, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = Live(type)) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncrement = increment;
    t->sizeWiggle = wiggle;
  }
}

void PartType_Scale(int32_t type, float xscale, float yscale) {
  if (ParticleType* t = Live(type)) {
    t->xscale = xscale;
    t->yscale = yscale;
  }
}

// If max is not above min, each particle gets min.
void PartType_Life(int32_t type, int32_t min, int32_t max) {
  if (ParticleType* t = Live(type)) {
    t->lifeMin = min;
    t->lifeMax = max;
  }
}

void PartType_Step(int32_t type, int32_t number, int32_t stepType) {
  if (ParticleType* t = Live(type)) {
    // A positive number is made per particle in each update; -5 makes one child with a chance of 1
    // in 5.
    t->stepNumber = number;
    t->stepType = stepType;
  }
}

void PartType_Death(int32_t type, int32_t number, int32_t deathType) {
  if (ParticleType* t = Live(type)) {
    // Takes effect when the life runs out in Age, with the same meaning for negative numbers.
    t->deathNumber = number;
    t->deathType = deathType;
  }
}

void PartType_Speed(int32_t type, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = Live(type)) {
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncrement = increment;
    t->speedWiggle = wiggle;
  }
}

void PartType_Direction(int32_t type, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = Live(type)) {
    t->directionMin = min;
    t->directionMax = max;
    t->directionIncrement = increment;
    t->directionWiggle = wiggle;
  }
}

void PartType_Orientation(int32_t type, float min, float max, float increment, float wiggle, bool relative) {
  if (ParticleType* t = Live(type)) {
    t->angleMin = min;
    t->angleMax = max;
    t->angleIncrement = increment;
    t->angleWiggle = wiggle;
    // When set, drawing adds the direction of travel to the angle, so the image turns with the
    // motion.
    t->angleRelative = relative;
  }
}

void PartType_Gravity(int32_t type, float amount, float direction) {
  if (ParticleType* t = Live(type)) {
    // Added to the velocity in each update, so the particle keeps gaining speed along this
    // direction.
    t->gravity = amount;
    t->gravityDirection = direction;
  }
}

namespace {

// The modes are 0 for one fixed colour, 1 and 2 for blends over the life, 3 and 4 for random RGB
// and HSV, and 5 for a random mix. Words beyond those given keep their old values, which the
// chosen mode doesn't read.
void SetColours(int32_t type, int32_t mode, std::initializer_list<int32_t> words) {
  ParticleType* t = Live(type);
  if (t == nullptr) return;
  t->colourMode = mode;
  int32_t i = 0;
  for (int32_t word : words) t->colour[i++] = word;
}

}  // namespace

void PartType_Colour1(int32_t type, int32_t colour) { SetColours(type, 0, {colour}); }
void PartType_Colour2(int32_t type, int32_t colour1, int32_t colour2) { SetColours(type, 1, {colour1, colour2}); }
void PartType_Colour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3) {
  SetColours(type, 2, {colour1, colour2, colour3});
}
void PartType_ColourRgb(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                        int32_t bmax) {
  SetColours(type, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void PartType_ColourHsv(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                        int32_t vmax) {
  SetColours(type, 4, {hmin, hmax, smin, smax, vmin, vmax});
}
// The mix is drawn once at birth and then stays, whereas PartType_Colour2 moves between its
// colours with age.
void PartType_ColourMix(int32_t type, int32_t colour1, int32_t colour2) { SetColours(type, 5, {colour1, colour2}); }

void PartType_Alpha1(int32_t type, float alpha) { PartType_Alpha3(type, alpha, alpha, alpha); }
// The midpoint makes the two halves one straight line: from 1 to 0 the middle is 0.5.
void PartType_Alpha2(int32_t type, float start, float end) { PartType_Alpha3(type, start, (start + end) * 0.5f, end); }
void PartType_Alpha3(int32_t type, float alpha1, float alpha2, float alpha3) {
  if (ParticleType* t = Live(type)) {
    t->alpha1 = alpha1;
    t->alpha2 = alpha2;
    t->alpha3 = alpha3;
  }
}

void PartType_Blend(int32_t type, bool additive) {
  if (ParticleType* t = Live(type)) t->additive = additive;
}

float Particle_Random(float min, float max, int32_t distribution) {
  float range = max - min;
  // An empty or reversed range gives min without drawing a number, so the random sequence does not
  // advance.
  if (range <= 0) return min;
  if (distribution != 1 && distribution != 2) return min + RandomReal() * range;
  // A gaussian by rejection over x in [-3, 3).
  float x;
  // A candidate x is kept with chance exp(-x * x / 2): nearly sure around 0, about 0.14 at 2 and
  // about 0.01 at 3.
  do {
    x = (RandomReal() - 0.5f) * 6;
  } while (RandomReal() >= std::exp(-0.5f * x * x));
  // The peak falls mid-range: from 10 to 20, x = 0 gives 15 and x = -3 gives 10.
  if (distribution == 1) return (x + 3) / 6 * range + min;
  // Moves the negative half to the top, so that values crowd at both ends of the range: from 10 to
  // 20, x = 0.6 gives 11 and x = -0.6 gives 19.
  if (x < 0) x += 6;
  return x / 6 * range + min;
}

void Particle_UpdateColour(Particle* p) {
  const ParticleType* t = PartType_Record(p->type);
  if (t == nullptr) return;
  if (p->age > 0 && p->life > 0) {
    if (t->colourMode == 1) {
      float amount = std::fmin(static_cast<float>(p->age) / static_cast<float>(p->life), 1.0f);
      p->colour = static_cast<uint32_t>(Colour_Merge(t->colour[0], t->colour[1], amount));
    } else if (t->colourMode == 2) {
      // Runs from 0 to 2 over the life. With life 100, age 75 gives 1.5, halfway between the
      // second and third colours.
      float amount = std::fmin(2.0f * static_cast<float>(p->age) / static_cast<float>(p->life), 2.0f);
      p->colour = static_cast<uint32_t>(amount < 1 ? Colour_Merge(t->colour[0], t->colour[1], amount)
                                                   : Colour_Merge(t->colour[1], t->colour[2], amount - 1));
    }
    // The other modes keep their colour from birth, including one set by
    // PartParticles_CreateColour.
    return;
  }
  switch (t->colourMode) {
    case 0:
    case 1:
    case 2:
      p->colour = static_cast<uint32_t>(t->colour[0]);
      break;
    case 3: {
      uint32_t red = RandomByte(t->colour[0], t->colour[1]);
      uint32_t green = RandomByte(t->colour[2], t->colour[3]);
      uint32_t blue = RandomByte(t->colour[4], t->colour[5]);
      // Red sits in the low byte: red 255, green 128 and blue 0 give 0x0080FF.
      p->colour = blue << 16 | green << 8 | red;
      break;
    }
    case 4: {
      uint32_t hue = RandomByte(t->colour[0], t->colour[1]);
      uint32_t saturation = RandomByte(t->colour[2], t->colour[3]);
      uint32_t value = RandomByte(t->colour[4], t->colour[5]);
      ColourTriple hsv;
      Colour_MakeTriple(&hsv, static_cast<uint8_t>(hue), static_cast<uint8_t>(saturation), static_cast<uint8_t>(value));
      p->colour = static_cast<uint32_t>(Colour_FromHSV(&hsv));
      break;
    }
    case 5:
      p->colour = static_cast<uint32_t>(Colour_Merge(t->colour[0], t->colour[1], RandomReal()));
      break;
    default:
      break;
  }
}

void Particle_CreateShapeTextures() {
  Particle_FreeShapeTextures();
  // Set after the freeing, which turns the flag off.
  g_ShapeTableReady = true;
}

CDeviceTexture* Particle_ShapeTexture(int32_t shape) {
  if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
  if (g_ShapeTableReady && !g_ShapeLoaded[shape]) {
    // Marked before the attempt, so an image that is missing is not looked up again at each draw.
    g_ShapeLoaded[shape] = true;
    // Image numbers start at 1 where shapes start at 0, so shape 0 uses image 1.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // An image the table lacks stays missing rather than becoming an empty texture record.
    if (VCL_GetResourceImage(shape + 1, &data, &size)) g_ShapeTextures[shape] = VCL_LoadResourceImage(shape + 1);
  }
  return g_ShapeTextures[shape];
}

void Particle_FreeShapeTextures() {
  // Taken by reference so that the table entry itself is nulled; a second call then frees nothing
  // twice.
  for (CDeviceTexture*& texture : g_ShapeTextures) {
    if (texture != nullptr) GR_D3D_FreeTexture(texture);
    texture = nullptr;
  }
  g_ShapeTableReady = false;
  // Forgets failed attempts as well, so each shape is tried afresh once the table is ready again.
  std::fill(std::begin(g_ShapeLoaded), std::end(g_ShapeLoaded), false);
}
