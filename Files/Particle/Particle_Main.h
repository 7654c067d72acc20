// Particle types, particle systems with their emitters, attractors, destroyers, deflectors and changers,
// and the ready-made effects: the records, the tables and the operations the built-ins and the frame call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ParticleType {
  uint8_t exists;
  int32_t sprite;
  uint8_t animate, stretch, randomFrame;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
  float xscale, yscale;
  int32_t lifeMin, lifeMax;
  int32_t deathType, deathNumber;
  int32_t stepType, stepNumber;
  float speedMin, speedMax, speedIncrement, speedWiggle;
  float directionMin, directionMax, directionIncrement, directionWiggle;
  float gravity, gravityDirection;
  float angleMin, angleMax, angleIncrement, angleWiggle;
  uint8_t angleRelative;
  // 0 one colour, 1 two over the life, 2 three over the life, 3 RGB ranges, 4 HSV ranges, 5 random mix.
  int32_t colourMode;
  // Modes 0, 1, 2, 5: three 0x00BBGGRR colours first; mode 3 red, green, blue min/max pairs; mode 4 hue,
  // saturation, value pairs.
  int32_t colour[6];
  float alpha1, alpha2, alpha3;
  uint8_t additive;
};

struct Particle {
  uint8_t alive;
  int32_t type;
  int32_t age, life;
  float x, y, xprevious, yprevious;
  float speed, direction, angle;
  uint32_t colour;
  float alpha, size;
  int32_t frameStart, phase;
};

struct ParticleEmitter {
  uint8_t inUse;
  int32_t streamNumber;
  float xmin, xmax, ymin, ymax;
  int32_t distribution, shape, type;
};

struct ParticleAttractor {
  uint8_t inUse;
  float x, y, force, distance;
  int32_t kind;
  uint8_t additive;
};

struct ParticleDestroyer {
  uint8_t inUse;
  float xmin, xmax, ymin, ymax;
  int32_t shape;
};

struct ParticleDeflector {
  uint8_t inUse;
  float xmin, xmax, ymin, ymax;
  int32_t kind;
  float friction;
};

struct ParticleChanger {
  uint8_t inUse;
  float xmin, xmax, ymin, ymax;
  int32_t shape, fromType, toType, kind;
};

struct ParticleSystem {
  uint8_t exists = 0;
  // Live particles, oldest first. One update may make at most kParticleChildLimit children; the console
  // hears once per system when that stops a chain of children.
  std::vector<Particle> particles;
  std::vector<ParticleEmitter> emitters;
  std::vector<ParticleAttractor> attractors;
  std::vector<ParticleDestroyer> destroyers;
  std::vector<ParticleDeflector> deflectors;
  std::vector<ParticleChanger> changers;
  uint8_t oldToNew = 1;
  float depth = 0, x = 0, y = 0;
  uint8_t automaticUpdate = 1, automaticDraw = 1;
  int32_t childrenThisUpdate = 0;
  uint8_t childLimitReported = 0;
  uint8_t fullReported = 0;
};

constexpr int32_t kParticleShapeCount = 14;
constexpr int32_t kParticleChildLimit = 1000000;
// The most particles one system holds: 2^20 (64 MB of them), about as many children as one update may make.
// No game comes near; a request past it is cut there, so a system can never take all memory.
constexpr int32_t kParticleSystemLimit = 1 << 20;

extern std::vector<ParticleType*> g_ParticleTypes;
extern std::vector<ParticleSystem*> g_ParticleSystems;
extern int32_t g_EffectSystemBelow, g_EffectSystemAbove;

// Types.
int32_t PartType_Create();
void PartType_Destroy(int32_t type);
bool PartType_Exists(int32_t type);
void PartType_Clear(int32_t type);
void PartType_DestroyAll();
// The record at the index whether or not it exists (particles of a destroyed type follow its reset
// record); null out of range.
ParticleType* PartType_Record(int32_t type);
void PartType_Shape(int32_t type, int32_t shape);
void PartType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void PartType_Size(int32_t type, float min, float max, float increment, float wiggle);
void PartType_Scale(int32_t type, float xscale, float yscale);
void PartType_Life(int32_t type, int32_t min, int32_t max);
void PartType_Step(int32_t type, int32_t number, int32_t stepType);
void PartType_Death(int32_t type, int32_t number, int32_t deathType);
void PartType_Speed(int32_t type, float min, float max, float increment, float wiggle);
void PartType_Direction(int32_t type, float min, float max, float increment, float wiggle);
void PartType_Orientation(int32_t type, float min, float max, float increment, float wiggle, bool relative);
void PartType_Gravity(int32_t type, float amount, float direction);
void PartType_Colour1(int32_t type, int32_t colour);
void PartType_Colour2(int32_t type, int32_t colour1, int32_t colour2);
void PartType_Colour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3);
void PartType_ColourRgb(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax);
void PartType_ColourHsv(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax);
void PartType_ColourMix(int32_t type, int32_t colour1, int32_t colour2);
void PartType_Alpha1(int32_t type, float alpha);
void PartType_Alpha2(int32_t type, float start, float end);
void PartType_Alpha3(int32_t type, float alpha1, float alpha2, float alpha3);
void PartType_Blend(int32_t type, bool additive);

// A value in [min, max): distribution 1 gathers around the middle, 2 at both ends, any other is uniform.
// A range of 0 or less gives min without a draw.
float Particle_Random(float min, float max, int32_t distribution);
void Particle_UpdateColour(Particle* particle);
// The shape textures, made from the built-in images on first use once start-up has made the device; null
// for one that did not load.
struct CDeviceTexture;
CDeviceTexture* Particle_ShapeTexture(int32_t shape);
void Particle_FreeShapeTextures();

// The module's life in the run: reset at run start, the shape textures made ready once the device exists,
// all freed at shut-down.
void Particle_ResetAll();
void Particle_CreateShapeTextures();
void Particle_Free();

// Systems.
int32_t PartSystem_Create();
void PartSystem_Destroy(int32_t system);
void PartSystem_DestroyAll();
bool PartSystem_Exists(int32_t system);
// Null when the system does not exist.
ParticleSystem* PartSystem_Get(int32_t system);
void PartSystem_Clear(int32_t system);
void PartSystem_DrawOrder(int32_t system, bool oldToNew);
void PartSystem_Depth(int32_t system, float depth);
void PartSystem_Position(int32_t system, float x, float y);
void PartSystem_AutomaticUpdate(int32_t system, bool on);
void PartSystem_AutomaticDraw(int32_t system, bool on);
void PartSystem_Update(int32_t system);
void PartSystem_Draw(int32_t system);
void PartParticles_Create(int32_t system, float x, float y, int32_t type, int32_t number);
void PartParticles_CreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number);
void PartParticles_Clear(int32_t system);
int32_t PartParticles_Count(int32_t system);
// Each frame: the systems that update themselves.
void ParticleSystem_UpdateAll();
// The depths of the systems the room draws itself: the highest (-1e9 when none), the next below one, and
// drawing the systems at one.
float PartSystem_MaxDrawDepth();
float PartSystem_NextDrawDepthBelow(float depth);
void PartSystem_DrawAtDepth(float depth);
void Particle_Init(float x, float y, int32_t type, Particle* particle);
// Room for at least extra more particles (never past kParticleSystemLimit).
void Particle_Grow(ParticleSystem* system, size_t extra);
// How many of number particles the system (index) may still take: all of them, or what is left below
// kParticleSystemLimit, the console hearing once per system that the rest are not made.
int32_t Particle_Room(int32_t index, ParticleSystem* system, int32_t number);

// Emitters, attractors, destroyers, deflectors and changers of a system.
int32_t PartEmitter_Create(int32_t system);
void PartEmitter_Destroy(int32_t system, int32_t index);
void PartEmitter_DestroyAll(int32_t system);
bool PartEmitter_Exists(int32_t system, int32_t index);
void PartEmitter_Clear(int32_t system, int32_t index);
void PartEmitter_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                        int32_t distribution);
void PartEmitter_Stream(int32_t system, int32_t index, int32_t type, int32_t number);
void PartEmitter_Burst(int32_t system, int32_t index, int32_t type, int32_t number);

int32_t PartAttractor_Create(int32_t system);
void PartAttractor_Destroy(int32_t system, int32_t index);
void PartAttractor_DestroyAll(int32_t system);
bool PartAttractor_Exists(int32_t system, int32_t index);
void PartAttractor_Clear(int32_t system, int32_t index);
void PartAttractor_Position(int32_t system, int32_t index, float x, float y);
void PartAttractor_Force(int32_t system, int32_t index, float force, float distance, int32_t kind, bool additive);

int32_t PartDestroyer_Create(int32_t system);
void PartDestroyer_Destroy(int32_t system, int32_t index);
void PartDestroyer_DestroyAll(int32_t system);
bool PartDestroyer_Exists(int32_t system, int32_t index);
void PartDestroyer_Clear(int32_t system, int32_t index);
void PartDestroyer_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape);

int32_t PartDeflector_Create(int32_t system);
void PartDeflector_Destroy(int32_t system, int32_t index);
void PartDeflector_DestroyAll(int32_t system);
bool PartDeflector_Exists(int32_t system, int32_t index);
void PartDeflector_Clear(int32_t system, int32_t index);
void PartDeflector_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax);
void PartDeflector_Kind(int32_t system, int32_t index, int32_t kind);
void PartDeflector_Friction(int32_t system, int32_t index, float friction);

int32_t PartChanger_Create(int32_t system);
void PartChanger_Destroy(int32_t system, int32_t index);
void PartChanger_DestroyAll(int32_t system);
bool PartChanger_Exists(int32_t system, int32_t index);
void PartChanger_Clear(int32_t system, int32_t index);
void PartChanger_Region(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape);
void PartChanger_Types(int32_t system, int32_t index, int32_t fromType, int32_t toType);
void PartChanger_Kind(int32_t system, int32_t index, int32_t kind);

// The passes the system update runs: the attractors' pull on one particle (added to its velocity or to
// this update's shift), then deflectors, changers and destroyers (which also compacts the list).
void PartAttractor_Pull(const ParticleSystem* system, const Particle& particle, float* hs, float* vs, float* shiftX,
                        float* shiftY);
void PartDeflector_Pass(ParticleSystem* system);
void PartChanger_Pass(ParticleSystem* system);
void PartDestroyer_Pass(ParticleSystem* system);

// Effects.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_EnsureSystems();
float Effect_SizeFactor();
// Forgets the effect systems and types (the per-run reset destroys them).
void Effect_Reset();
// Room start: the effects' particles go.
void Effect_Clear();
