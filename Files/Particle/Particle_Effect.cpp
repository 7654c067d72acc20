// The twelve ready-made effects in three sizes: two particle systems of their own (one behind everything,
// one in front), 35 particle types made on the first effect, and each effect's settings.
#include <cmath>

#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Support/Support_Random.h"

// Effect_Create makes sure both systems and the types exist, packs its arguments and the speed
// factor into a Call, and passes that to the function for the effect's family. That function
// writes its types' settings again on every call, then creates the particles with the caller's
// colour. Types are shared by every effect of the same kind and size, so per-call differences must
// go into the Call or the particles. Effect_Clear keeps systems and types, while Effect_Reset only
// forgets them, so it must go together with their destruction.
int32_t g_EffectSystemBelow = -1, g_EffectSystemAbove = -1;

namespace {

// Systems are drawn from the highest depth down, so the large positive depth comes first, behind
// the rest.
constexpr float kBelowDepth = 100000, kAboveDepth = -100000;
constexpr int32_t kEffectTypeCount = 35;

// Types by effect, in the order they are made: explosion (first and second type per size), then three
// per size for ring, ellipse, firework, smoke, rising smoke, star, spark, flare and cloud, then rain and
// snow.
enum : int32_t {
  kExplosion = 0,
  kRing = 6,
  kEllipse = 9,
  kFirework = 12,
  kSmoke = 15,
  kSmokeUp = 18,
  kStar = 21,
  kSpark = 24,
  kFlare = 27,
  kCloud = 30,
  kRain = 33,
  kSnow = 34
};

constexpr int32_t kLine = 3, kStarShape = 4, kRingShape = 6, kFlareShape = 8, kSparkShape = 9,
                  kExplosionShape = 10, kCloudShape = 11, kSnowShape = 13;

// Kept apart from the systems, so a system made again does not bring a second set of types.
bool g_EffectTypesMade = false;
int32_t g_EffectTypes[kEffectTypeCount];

// One effect's call: the system, place, size (0 small, 1 medium, 2 large), colour and speed factor.
struct Call {
  int32_t system;
  float x, y;
  // Effect_Create has already brought this to 0, 1 or 2; the type indexes below rely on that.
  int32_t size;
  int32_t colour;
  float f;
};

// Fits only the families with one type per size: the large spark is 24 + 2 = 26. Explosion,
// firework, rain and snow index the table themselves.
int32_t Type(int32_t first, int32_t size) { return g_EffectTypes[first + size]; }

// A life of n updates at the factor: n / f to the nearest whole number, halves to even.
int32_t Life(double n, float f) { return static_cast<int32_t>(std::nearbyint(n / f)); }

void Lives(int32_t type, double min, double max, float f) { PartType_Life(type, Life(min, f), Life(max, f)); }

// The three values must share one type T, so float settings need the f suffix on each literal.
template <typename T>
T Of(int32_t size, T small, T medium, T large) {
  return size == 0 ? small : size == 2 ? large : medium;
}

void Explosion(const Call& c) {
  // Each size owns two neighbouring types: size 1 uses entries 2 and 3.
  int32_t first = g_EffectTypes[kExplosion + 2 * c.size], second = g_EffectTypes[kExplosion + 2 * c.size + 1];
  float size = Of(c.size, 0.1f, 0.3f, 0.4f), speed = Of(c.size, 2.0f, 4.0f, 7.0f);
  PartType_Shape(first, kExplosionShape);
  PartType_Size(first, size, size, Of(c.size, 0.05f, 0.1f, 0.2f) * c.f, 0);
  PartType_Orientation(first, 0, 360, 0, 0, false);
  PartType_Direction(first, 0, 360, 0, 0);
  // At factor 1 the medium burst starts at 4 and loses 0.18 per update, so after its longest life
  // of 17 it still moves at about 0.94.
  PartType_Speed(first, speed * c.f, speed * c.f, Of(c.size, -0.1f, -0.18f, -0.2f) * c.f, 0);
  PartType_Alpha2(first, 0.6f, 0);
  Lives(first, Of(c.size, 10, 12, 15), Of(c.size, 15, 17, 20), c.f);
  PartType_Shape(second, kExplosionShape);
  PartType_Size(second, size, size, Of(c.size, 0.1f, 0.2f, 0.4f) * c.f, 0);
  PartType_Orientation(second, 0, 360, 0, 0, false);
  PartType_Alpha2(second, 0.8f, 0);
  Lives(second, Of(c.size, 15, 17, 20), Of(c.size, 15, 17, 20), c.f);
  PartParticles_CreateColour(c.system, c.x, c.y, first, c.colour, 20);
  // The second type makes a single black image behind no particular motion: no speed is set for it
  // here.
  PartParticles_CreateColour(c.system, c.x, c.y, second, 0, 1);
}

// Ring and ellipse: one growing ring.
void Ring(const Call& c, int32_t first, float increment, float yscale) {
  int32_t type = Type(first, c.size);
  PartType_Shape(type, kRingShape);
  // Growth is multiplied by the factor and life divided by it, so the final size holds: a medium
  // ring reaches 0.25 * 15 = 3.75 at factor 1 and 0.125 * 30 = 3.75 at 0.5.
  PartType_Size(type, 0, 0, increment * c.f, 0);
  if (yscale != 1) PartType_Scale(type, 1, yscale);
  PartType_Alpha2(type, 1, 0);
  Lives(type, Of(c.size, 10, 13, 18), Of(c.size, 12, 15, 20), c.f);
  PartParticles_CreateColour(c.system, c.x, c.y, type, c.colour, 1);
}

void Firework(const Call& c) {
  // One type serves all three sizes, so each call overwrites the settings of the last, whatever
  // its size.
  int32_t type = g_EffectTypes[kFirework + 1];
  PartType_Shape(type, kFlareShape);
  PartType_Size(type, 0.1f, 0.2f, 0, 0);
  PartType_Speed(type, 0.5f * c.f, Of(c.size, 3.0f, 6.0f, 8.0f) * c.f, 0, 0);
  PartType_Direction(type, 0, 360, 0, 0);
  PartType_Alpha2(type, 1, 0.4f);
  // Directions are in degrees with 90 up and 270 down, so the sparks fall back.
  PartType_Gravity(type, Of(c.size, 0.1f, 0.15f, 0.17f) * c.f, 270);
  Lives(type, Of(c.size, 15, 20, 30), Of(c.size, 25, 30, 40), c.f);
  PartParticles_CreateColour(c.system, c.x, c.y, type, c.colour, Of(c.size, 75, 150, 250));
}

void Smoke(const Call& c, bool rising) {
  int32_t type = Type(rising ? kSmokeUp : kSmoke, c.size);
  PartType_Shape(type, kExplosionShape);
  PartType_Size(type, Of(c.size, 0.2f, 0.4f, 0.4f), Of(c.size, 0.4f, 0.7f, 1.0f), -0.01f * c.f, 0);
  PartType_Alpha2(type, 0.4f, 0);
  if (rising) {
    PartType_Speed(type, Of(c.size, 3.0f, 5.0f, 6.0f) * c.f, Of(c.size, 4.0f, 6.0f, 7.0f) * c.f, 0, 0);
    PartType_Direction(type, 90, 90, 0, 0);
  }
  double life = Of(c.size, 25, 30, 50);
  Lives(type, life, life, c.f);
  int32_t d = Of(c.size, 5, 15, 30);
  for (int32_t i = Of(c.size, 6, 11, 16); i > 0; --i) {
    // The vertical offset is drawn before the horizontal one; swapping the lines would give each
    // axis the other's random number.
    float dy = static_cast<float>(Random_Int(2 * d));
    float dx = static_cast<float>(Random_Int(2 * d));
    PartParticles_CreateColour(c.system, c.x - static_cast<float>(d) + dx, c.y - static_cast<float>(d) + dy, type,
                               c.colour, 1);
  }
}

// Star, spark and flare: one shrinking, turned image. The small star's range ends below its start, so
// every small star has the start size.
void Glint(const Call& c, int32_t first, int32_t shape, float smallMax) {
  int32_t type = Type(first, c.size);
  float size = Of(c.size, 0.4f, 0.75f, 1.2f);
  PartType_Shape(type, shape);
  // The shrink uses up the whole size by the end of the life: 0.4 - 0.02 * 20, 0.75 - 0.03 * 25
  // and 1.2 - 0.04 * 30 all come to 0.
  PartType_Size(type, size, c.size == 0 ? smallMax : size, Of(c.size, -0.02f, -0.03f, -0.04f) * c.f, 0);
  PartType_Orientation(type, 0, 360, 0, 0, false);
  double life = Of(c.size, 20, 25, 30);
  Lives(type, life, life, c.f);
  PartParticles_CreateColour(c.system, c.x, c.y, type, c.colour, 1);
}

void Cloud(const Call& c) {
  int32_t type = Type(kCloud, c.size);
  float size = Of(c.size, 2.0f, 4.0f, 8.0f);
  PartType_Shape(type, kCloudShape);
  PartType_Size(type, size, size, 0, 0);
  PartType_Scale(type, 1, 0.5f);
  // Fades in from nothing to 0.3 at mid-life and out again, so clouds neither pop up nor vanish
  // suddenly.
  PartType_Alpha3(type, 0, 0.3f, 0);
  Lives(type, 100, 100, c.f);
  PartParticles_CreateColour(c.system, c.x, c.y, type, c.colour, 1);
}

float RoomWidth() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_width) : 0; }
float RoomHeight() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_height) : 0; }

// Rain and snow fall across the whole room from just above it; x and y are not used.
void Weather(const Call& c, bool snow) {
  int32_t type = g_EffectTypes[snow ? kSnow : kRain];
  if (snow) {
    PartType_Shape(type, kSnowShape);
    PartType_Size(type, 0.1f, 0.25f, 0, 0);
    PartType_Orientation(type, 0, 360, 0, 0, false);
    PartType_Speed(type, 2.5f * c.f, 3.0f * c.f, 0, 0);
    PartType_Direction(type, 240, 300, 0, 20);
    PartType_Alpha1(type, 0.6f);
  } else {
    PartType_Shape(type, kLine);
    PartType_Size(type, 0.2f, 0.3f, 0, 0);
    PartType_Orientation(type, 0, 0, 0, 0, true);
    PartType_Speed(type, 7.0f * c.f, 7.0f * c.f, 0, 0);
    PartType_Direction(type, 260, 260, 0, 0);
    PartType_Alpha1(type, 0.4f);
  }
  // Long enough to cross the room: at height 480 rain lives 96 updates at speed 7, about 672
  // pixels, and snow 240 updates at 2.5 or more, at least 600.
  double life = RoomHeight() * (snow ? 0.5 : 0.2);
  Lives(type, life, life, c.f);
  int32_t count = snow ? Of(c.size, 1, 3, 7) : Of(c.size, 2, 5, 9);
  for (int32_t i = 0; i < count; ++i) {
    float y = static_cast<float>(Random_Real(20)) - 30;
    // The start line is 1.2 room widths long. Rain slants left, so its surplus lies to the right;
    // snow drifts both ways and starts 60 further left.
    float x = static_cast<float>(Random_Real(1)) * 1.2f * RoomWidth() - (snow ? 60.0f : 0.0f);
    PartParticles_CreateColour(c.system, x, y, type, c.colour, 1);
  }
}

int32_t EnsureSystem(int32_t* index, float depth) {
  // Asks whether the system exists rather than comparing with -1, so one destroyed elsewhere is
  // made again. The depth is set only on creation.
  if (!PartSystem_Exists(*index)) {
    *index = PartSystem_Create();
    PartSystem_Depth(*index, depth);
  }
  return *index;
}

}  // namespace

float Effect_SizeFactor() {
  float s = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_speed) : 30;
  auto r = static_cast<float>(g_Fps);
  if (s <= 30 || r <= 30) return 1;
  // With the frame rate close to the room speed, the room speed decides: 60 against 55 gives 30 /
  // 60 = 0.5. When it lags, the real rate does: 60 against 40 gives 30 / 40 = 0.75.
  return s / r < 1.2f ? 30 / s : 30 / r;
}

void Effect_EnsureSystems() {
  EnsureSystem(&g_EffectSystemBelow, kBelowDepth);
  EnsureSystem(&g_EffectSystemAbove, kAboveDepth);
  if (g_EffectTypesMade) return;
  g_EffectTypesMade = true;
  for (int32_t& type : g_EffectTypes) type = PartType_Create();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  Effect_EnsureSystems();
  // Any size other than 0 and 2 becomes medium here.
  Call c{below ? g_EffectSystemBelow : g_EffectSystemAbove, x, y, size == 0 ? 0 : size == 2 ? 2 : 1, colour,
         Effect_SizeFactor()};
  switch (kind) {
    case 0:
      Explosion(c);
      break;
    case 1:
      Ring(c, kRing, Of(c.size, 0.15f, 0.25f, 0.4f), 1);
      break;
    case 2:
      Ring(c, kEllipse, Of(c.size, 0.2f, 0.35f, 0.6f), 0.5f);
      break;
    case 3:
      Firework(c);
      break;
    case 4:
    case 5:
      Smoke(c, kind == 5);
      break;
    case 6:
      Glint(c, kStar, kStarShape, 0.3f);
      break;
    case 7:
      Glint(c, kSpark, kSparkShape, 0.4f);
      break;
    case 8:
      Glint(c, kFlare, kFlareShape, 0.4f);
      break;
    case 9:
      Cloud(c);
      break;
    case 10:
    case 11:
      Weather(c, kind == 11);
      break;
    default:
      break;
  }
}

void Effect_Clear() {
  PartParticles_Clear(g_EffectSystemBelow);
  PartParticles_Clear(g_EffectSystemAbove);
}

void Effect_Reset() {
  g_EffectSystemBelow = g_EffectSystemAbove = -1;
  g_EffectTypesMade = false;
}
