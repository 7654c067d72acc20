// The particle module without a display: types and their random ranges and colour rule, the system
// update in its order (children, gravity, attractors, deflectors, changers, destroyers, alpha, streams),
// emitter bursts over their region shapes, the depths the room drawing walks, and the ready-made effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Support/Support_Random.h"
#include "support/GameFixture.h"

namespace {

// Red is in the low byte and blue in the high one, so 0x0000FF is red.
constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

class ParticleTest : public ::testing::Test {
 protected:
  // The fixed seed makes the tests that count random results repeatable from run to run.
  void SetUp() override {
    Particle_ResetAll();
    Random_SetSeed(12345);
  }
  void TearDown() override { Particle_ResetAll(); }

  // A system with one particle of a fresh type at (x, y): the type is set up by the caller before.
  const Particle& Only(int32_t system) { return g_ParticleSystems[static_cast<size_t>(system)]->particles.at(0); }
  // Gives the live list and not a copy, so a test can change a particle between updates.
  // References into it must not be kept across a call that adds or removes particles.
  std::vector<Particle>& All(int32_t system) { return g_ParticleSystems[static_cast<size_t>(system)]->particles; }
};

TEST_F(ParticleTest, RandomRangesAndTheirDistributions) {
  // An empty or reversed range gives its minimum and leaves the generator where it was.
  Random_SetSeed(7);
  // Remembers the first draw after seed 7. If the same draw comes up after reseeding and two calls
  // on empty ranges, neither call used up a random number.
  uint32_t next = Random_Next();
  Random_SetSeed(7);
  EXPECT_EQ(Particle_Random(5, 5, 1), 5.0f);
  EXPECT_EQ(Particle_Random(0.4f, 0.3f, 0), 0.4f);
  EXPECT_EQ(Random_Next(), next);

  // Gaussian values gather in the middle third far more than inverse gaussian ones, which gather at the ends.
  int middle[3] = {};
  // Distribution 0 is even, so about a third of its 3000 draws, 1000, fall in the middle third.
  // Distribution 1 is the gaussian one and 2 its inverse.
  for (int32_t distribution = 0; distribution < 3; ++distribution) {
    for (int i = 0; i < 3000; ++i) {
      float v = Particle_Random(10, 20, distribution);
      ASSERT_GE(v, 10.0f);
      ASSERT_LE(v, 20.0f);
      if (v > 13.333f && v < 16.667f) ++middle[distribution];
    }
  }
  EXPECT_NEAR(middle[0], 1000, 150);
  EXPECT_GT(middle[1], 2000);
  EXPECT_LT(middle[2], 500);
}

TEST_F(ParticleTest, TypeSlotsAreReusedAndClearingGivesTheDefaults) {
  int32_t a = PartType_Create(), b = PartType_Create();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // The flag and the sprite are both set before the type is destroyed, so that the checks after
  // reuse can tell what is reset (the sprite, back to -1) from what is kept (the flag).
  PartType_Blend(a, true);
  PartType_Sprite(a, 3, true, true, true);
  PartType_Destroy(a);
  EXPECT_FALSE(PartType_Exists(a));
  EXPECT_FALSE(PartType_Exists(-1));
  EXPECT_FALSE(PartType_Exists(99));
  // Setters on a destroyed type do nothing.
  PartType_Life(a, 5, 5);
  // The record of a destroyed type can still be read, and it already holds the default life of 100
  // and not the 5 just passed.
  EXPECT_EQ(PartType_Record(a)->lifeMin, 100);
  EXPECT_EQ(PartType_Create(), a);
  const ParticleType& t = *PartType_Record(a);
  EXPECT_EQ(t.sprite, -1);
  EXPECT_EQ(t.lifeMin, 100);
  EXPECT_EQ(t.gravityDirection, 270.0f);
  EXPECT_EQ(t.colour[0], 0xFFFFFF);
  EXPECT_EQ(t.alpha2, 1.0f);
  // The slot's additive flag survives clearing and reuse.
  EXPECT_EQ(t.additive, 1);
  // Slots 0 and 1 are both in use again, so the next type goes to the end.
  EXPECT_EQ(PartType_Create(), 2);

  PartType_Sprite(b, 4, true, false, false);
  PartType_Shape(b, 7);
  // Choosing a shape drops the sprite set just before it.
  EXPECT_EQ(PartType_Record(b)->sprite, -1);
  EXPECT_EQ(PartType_Record(b)->shape, 7);
  PartType_Alpha2(b, 1, 0);
  EXPECT_EQ(PartType_Record(b)->alpha2, 0.5f);
}

TEST_F(ParticleTest, ColourModes) {
  int32_t type = PartType_Create();
  struct Case {
    const char* name;
    std::function<void()> set;
    int32_t age, life;
    uint32_t expected;
  } cases[] = {
      {"one colour", [&] { PartType_Colour1(type, kGreen); }, 0, 100, kGreen},
      {"two colours half-way", [&] { PartType_Colour2(type, kRed, kBlue); }, 50, 100, 0x800080},
      {"two colours past the end", [&] { PartType_Colour2(type, kRed, kBlue); }, 150, 100, kBlue},
      {"three colours at a quarter", [&] { PartType_Colour3(type, kRed, kGreen, kBlue); }, 25, 100, 0x008080},
      {"three colours at three quarters", [&] { PartType_Colour3(type, kRed, kGreen, kBlue); }, 75, 100, 0x808000},
      {"three colours at creation", [&] { PartType_Colour3(type, kRed, kGreen, kBlue); }, 0, 100, kRed},
      {"rgb ranges", [&] { PartType_ColourRgb(type, 255, 255, 0, 0, 0, 0); }, 0, 100, 0x0000FF},
      {"rgb words keep their low bits", [&] { PartType_ColourRgb(type, 256 + 16, 256 + 16, 0, 0, 1, 1); }, 0, 100,
       0x010010},
      {"hsv ranges: pure red", [&] { PartType_ColourHsv(type, 0, 0, 255, 255, 255, 255); }, 0, 100, 0x0000FF},
      {"mix of one colour twice", [&] { PartType_ColourMix(type, kBlue, kBlue); }, 0, 100, kBlue},
  };
  // Half-way from red to blue, both channels are near 127.5 and come out as 0x80, giving 0x800080.
  // With three colours the middle one is reached at half the life, so age 25 of 100 is half-way
  // from red to green and age 75 half-way from green to blue. For the low bits, 256 + 16 = 272
  // keeps only 16, or 0x10.
  for (const Case& c : cases) {
    c.set();
    Particle p{};
    p.type = type;
    p.age = c.age;
    p.life = c.life;
    // A starting colour that no case expects, so an update that leaves the colour alone cannot
    // pass.
    p.colour = 0x123456;
    Particle_UpdateColour(&p);
    EXPECT_EQ(p.colour, c.expected) << c.name;
  }
  // Random modes keep the colour they were given once the particle has aged.
  PartType_ColourMix(type, kRed, kBlue);
  Particle p{};
  p.type = type;
  // At age 0 a random mode picks its colour, as in the cases above; from then on the particle must
  // keep it, or it would flicker with each update.
  p.age = 5;
  p.life = 10;
  p.colour = 0x123456;
  Particle_UpdateColour(&p);
  EXPECT_EQ(p.colour, 0x123456u);
}

TEST_F(ParticleTest, AlphaFollowsTheThreeStagesOverTheLife) {
  int32_t ps = PartSystem_Create(), type = PartType_Create();
  // With a life of 4 each update moves a quarter of the way: 0.75 after one, 0.5 at the middle
  // stage after two, 0.25 after three. The fourth update brings the age up to the life and removes
  // the particle.
  PartType_Life(type, 4, 4);
  PartType_Alpha3(type, 1, 0.5f, 0);
  PartParticles_Create(ps, 0, 0, type, 1);
  EXPECT_EQ(Only(ps).alpha, 1.0f);
  for (float expected : {0.75f, 0.5f, 0.25f}) {
    PartSystem_Update(ps);
    EXPECT_FLOAT_EQ(Only(ps).alpha, expected);
  }
  PartSystem_Update(ps);
  EXPECT_EQ(PartParticles_Count(ps), 0);
}

TEST_F(ParticleTest, LivesAreTruncatedDrawsHeldToTheIntegerRange) {
  int32_t ps = PartSystem_Create(), type = PartType_Create();
  PartType_Life(type, 10, 12);
  PartParticles_Create(ps, 0, 0, type, 200);
  for (const Particle& p : All(ps)) {
    // Draws between 10 and 12 lose their fraction, so 11.9 becomes 11 and the lives seen are 10
    // and 11.
    EXPECT_GE(p.life, 10);
    EXPECT_LE(p.life, 11);
  }
  PartParticles_Clear(ps);
  // As a float, INT32_MAX rounds up to 2147483648, one past the integer range, so the draw has to
  // be held to the range before it is converted.
  PartType_Life(type, INT32_MAX, INT32_MAX);
  PartParticles_Create(ps, 0, 0, type, 1);
  EXPECT_EQ(Only(ps).life, INT32_MAX);
}

TEST_F(ParticleTest, DeathChildrenAppearAtTheLastPositionInTheSameUpdate) {
  int32_t ps = PartSystem_Create(), parent = PartType_Create(), child = PartType_Create();
  PartType_Life(parent, 1, 1);
  // The speed shows the order of the steps: if the parent moved before it died, the children would
  // appear at x = 12 and not at 10.
  PartType_Speed(parent, 2, 2, 0, 0);
  PartType_Death(parent, 3, child);
  PartParticles_Create(ps, 10, 20, parent, 1);
  PartSystem_Update(ps);
  // The parent is gone and its three children are what is left.
  ASSERT_EQ(PartParticles_Count(ps), 3);
  for (const Particle& p : All(ps)) {
    EXPECT_EQ(p.type, child);
    // Made at (10, 20), then moved 0 by their own type; aged once by the pass that made them.
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 20);
    EXPECT_EQ(p.age, 1);
  }
}

// -4: one child with chance 1/4, the same children again from the same seed.
TEST_F(ParticleTest, NegativeChildNumbersAreAChanceReproducibleFromTheSeed) {
  // Each run starts from an empty module and its own seed, so nothing carries over from the run
  // before. The children's random phases serve as a fingerprint, as the children are otherwise set
  // up alike.
  auto run = [](int32_t seed) {
    Particle_ResetAll();
    Random_SetSeed(seed);
    int32_t ps = PartSystem_Create(), parent = PartType_Create(), child = PartType_Create();
    PartType_Life(parent, 1, 1);
    PartType_Death(parent, -4, child);
    PartType_Life(child, 10, 10);
    PartParticles_Create(ps, 0, 0, parent, 400);
    PartSystem_Update(ps);
    std::vector<float> phases;
    for (const Particle& p : g_ParticleSystems[0]->particles) phases.push_back(static_cast<float>(p.phase));
    return phases;
  };
  std::vector<float> first = run(99);
  // 400 parents with a chance of 1/4 give about 100 children. The standard deviation is near 8.7,
  // so 30 leaves room for more than three of them.
  EXPECT_NEAR(static_cast<double>(first.size()), 100, 30);
  EXPECT_EQ(run(99), first);
  EXPECT_NE(run(100), first);
}

TEST_F(ParticleTest, ATypeThatIsItsOwnStepTypeStopsAtTheChildLimit) {
  test::ConsoleCapture console;
  int32_t ps = PartSystem_Create(), type = PartType_Create();
  // Each child is stepped in the pass that made it and so makes a child of its own; without the
  // limit one update would never end.
  PartType_Step(type, 1, type);
  PartParticles_Create(ps, 0, 0, type, 1);
  PartSystem_Update(ps);
  // The first particle is not a child, so it comes on top of the limit.
  EXPECT_EQ(PartParticles_Count(ps), 1 + kParticleChildLimit);
  // Every child made past the limit tried for one of its own; the console heard once.
  const std::string& text = console.diagnostics.text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(ParticleTest, GravityTurnsARestingParticle) {
  int32_t ps = PartSystem_Create(), type = PartType_Create();
  // Direction 270 points down the screen, where y grows. From rest the particle gains speed 0.5
  // and is moved by it in the same update, so y goes from 100 to 100.5.
  PartType_Gravity(type, 0.5f, 270);
  PartParticles_Create(ps, 100, 100, type, 1);
  PartSystem_Update(ps);
  EXPECT_NEAR(Only(ps).speed, 0.5f, 1e-6);
  EXPECT_NEAR(Only(ps).direction, 270.0f, 1e-3);
  EXPECT_NEAR(Only(ps).y, 100.5f, 1e-5);
  EXPECT_NEAR(Only(ps).x, 100.0f, 1e-5);
}

// An attractor 50 pixels to the right of a resting particle, force 1 over distance 100.
TEST_F(ParticleTest, AttractorKinds) {
  struct Case {
    const char* name;
    int32_t kind;
    bool additive;
    float x;  // where the attractor is
    float speed, direction, movedX;
  } cases[] = {
      {"additive constant", 0, true, 150, 1, 0, 1},
      {"additive linear", 1, true, 150, 0.5f, 0, 0.5f},
      {"additive quadratic", 2, true, 150, 0.25f, 0, 0.25f},
      {"shift only", 0, false, 150, 0, 90, 1},
      {"out of range", 0, true, 250, 0, 90, 0},
  };
  // The distance is 50 of a range of 100, so the linear kind pulls with (100 - 50) / 100 = 0.5 and
  // the quadratic one with 0.5 * 0.5 = 0.25. At x = 250 the distance is 150, out of range. Without
  // the additive flag the particle is shifted by 1 while its speed and direction stay.
  for (const Case& c : cases) {
    Particle_ResetAll();
    int32_t ps = PartSystem_Create(), type = PartType_Create();
    // The particle rests but faces 90, so a direction of 0 afterwards shows that the attractor
    // changed the velocity, and 90 that it did not.
    PartType_Direction(type, 90, 90, 0, 0);
    int32_t a = PartAttractor_Create(ps);
    PartAttractor_Position(ps, a, c.x, 100);
    PartAttractor_Force(ps, a, 1, 100, c.kind, c.additive);
    PartParticles_Create(ps, 100, 100, type, 1);
    PartSystem_Update(ps);
    EXPECT_NEAR(Only(ps).speed, c.speed, 1e-5) << c.name;
    EXPECT_NEAR(Only(ps).direction, c.direction, 1e-3) << c.name;
    EXPECT_NEAR(Only(ps).x, 100 + c.movedX, 1e-5) << c.name;
    EXPECT_NEAR(Only(ps).y, 100, 1e-5) << c.name;
  }
}

TEST_F(ParticleTest, ADeflectorReversesTheStepAndTakesItsFriction) {
  int32_t ps = PartSystem_Create(), type = PartType_Create();
  PartType_Speed(type, 2, 2, 0, 0);
  int32_t d = PartDeflector_Create(ps);
  // The region begins at x = 11, and a step of 2 from x = 10 would end inside it at 12. The
  // particle goes the other way instead, to 10 - 2 = 8. Friction is taken from the speed, 2 - 0.5
  // = 1.5, but this step still has its full length.
  PartDeflector_Region(ps, d, 11, 20, 0, 100);
  PartDeflector_Kind(ps, d, 1);
  PartDeflector_Friction(ps, d, 0.5f);
  PartParticles_Create(ps, 10, 50, type, 1);
  PartSystem_Update(ps);
  EXPECT_FLOAT_EQ(Only(ps).x, 8);
  EXPECT_FLOAT_EQ(Only(ps).direction, 180);
  EXPECT_FLOAT_EQ(Only(ps).speed, 1.5f);

  // The vertical kind mirrors a downward step.
  Particle_ResetAll();
  ps = PartSystem_Create();
  type = PartType_Create();
  PartType_Speed(type, 2, 2, 0, 0);
  PartType_Direction(type, 270, 270, 0, 0);
  d = PartDeflector_Create(ps);
  // No kind is set here, so a new deflector is of the vertical kind. The step down from y = 10
  // would end at 12, inside the region, and is turned into a step up to 8.
  PartDeflector_Region(ps, d, 0, 100, 11, 20);
  PartParticles_Create(ps, 50, 10, type, 1);
  PartSystem_Update(ps);
  EXPECT_NEAR(Only(ps).y, 8, 1e-5);
  EXPECT_FLOAT_EQ(Only(ps).direction, 90);
}

TEST_F(ParticleTest, DestroyerShapes) {
  struct Case {
    int32_t shape;
    int32_t left;  // of the particles at (50, 50) and (2, 2)
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}};
  // Shape 0 covers both particles. Shapes 1 and 2 miss the one at (2, 2), which is 48 from the
  // centre on each axis: 48² + 48² = 4608 is more than 50² = 2500, and 48 + 48 = 96 is more than
  // 50. Shape 3 takes neither, not even the particle at the centre.
  for (const Case& c : cases) {
    Particle_ResetAll();
    int32_t ps = PartSystem_Create(), type = PartType_Create();
    int32_t d = PartDestroyer_Create(ps);
    PartDestroyer_Region(ps, d, 0, 100, 0, 100, c.shape);
    PartParticles_Create(ps, 50, 50, type, 1);
    PartParticles_Create(ps, 2, 2, type, 1);
    PartSystem_Update(ps);
    EXPECT_EQ(PartParticles_Count(ps), c.left) << "shape " << c.shape;
    // When one particle is left it must be the one near the corner, and not the one at the centre.
    if (c.left == 1) {
      EXPECT_FLOAT_EQ(Only(ps).x, 2);
    }
  }
}

TEST_F(ParticleTest, ChangerKinds) {
  // The two types differ in life, colour, speed and direction, so the checks can tell which
  // properties each kind of change carries over.
  int32_t ps = PartSystem_Create(), from = PartType_Create(), to = PartType_Create();
  PartType_Life(from, 50, 50);
  PartType_Colour1(from, kRed);
  PartType_Life(to, 7, 7);
  PartType_Colour1(to, kBlue);
  PartType_Speed(to, 3, 3, 0, 0);
  PartType_Direction(to, 45, 45, 0, 0);
  int32_t c = PartChanger_Create(ps);
  EXPECT_TRUE(PartChanger_Exists(ps, c));
  PartChanger_Region(ps, c, 0, 100, 0, 100, 0);
  PartChanger_Types(ps, c, from, to);
  PartChanger_Kind(ps, c, 2);
  PartParticles_Create(ps, 50, 50, from, 1);
  // x = 500 is outside the changer's region, so this particle serves as the one that must not
  // change.
  PartParticles_Create(ps, 500, 50, from, 1);
  PartSystem_Update(ps);
  // Motion: speed and direction change, colour and life stay; the particle outside is untouched.
  EXPECT_EQ(All(ps)[0].type, to);
  EXPECT_FLOAT_EQ(All(ps)[0].speed, 3);
  EXPECT_FLOAT_EQ(All(ps)[0].direction, 45);
  EXPECT_EQ(All(ps)[0].life, 50);
  EXPECT_EQ(All(ps)[0].colour, static_cast<uint32_t>(kRed));
  EXPECT_EQ(All(ps)[1].type, from);

  // All: it becomes a fresh particle of the other type.
  PartChanger_Types(ps, c, from, to);
  PartChanger_Kind(ps, c, 0);
  // The first update already turned this particle into the other type. It is set back by hand so
  // that the changer, which looks for the from type, finds it again.
  All(ps)[0].type = from;
  PartSystem_Update(ps);
  // Life and colour now come from the new type as well, where the motion kind left them at 50 and
  // red.
  EXPECT_EQ(All(ps)[0].life, 7);
  EXPECT_EQ(All(ps)[0].colour, static_cast<uint32_t>(kBlue));

  // A missing target type changes nothing.
  PartChanger_Types(ps, c, from, 99);
  PartSystem_Update(ps);
  EXPECT_EQ(All(ps)[1].type, from);
}

TEST_F(ParticleTest, SystemPartsSlotsAndMissingHandles) {
  // A system index that is too large or negative gives -1 instead of a part.
  EXPECT_EQ(PartEmitter_Create(99), -1);
  EXPECT_EQ(PartAttractor_Create(-1), -1);
  int32_t ps = PartSystem_Create();
  int32_t a = PartEmitter_Create(ps), b = PartEmitter_Create(ps);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  PartEmitter_Destroy(ps, a);
  EXPECT_FALSE(PartEmitter_Exists(ps, a));
  EXPECT_TRUE(PartEmitter_Exists(ps, b));
  // The lowest free slot is used again, so an index kept after its emitter was destroyed can come
  // to mean a newer one.
  EXPECT_EQ(PartEmitter_Create(ps), a);
  PartEmitter_DestroyAll(ps);
  EXPECT_FALSE(PartEmitter_Exists(ps, b));
  // After all emitters are destroyed, numbering starts from 0 again.
  EXPECT_EQ(PartEmitter_Create(ps), 0);
  // A fresh attractor adds to the velocity until told otherwise.
  int32_t at = PartAttractor_Create(ps);
  EXPECT_EQ(g_ParticleSystems[0]->attractors[0].additive, 1);
  // The flag is turned off first, so the check after clearing shows that clearing puts the default
  // back.
  PartAttractor_Force(ps, at, 1, 1, 0, false);
  PartAttractor_Clear(ps, at);
  EXPECT_EQ(g_ParticleSystems[0]->attractors[0].additive, 1);
  EXPECT_EQ(g_ParticleSystems[0]->changers.size(), 0u);
  PartChanger_Create(ps);
  // A new changer has -1 as its from type, meaning that none has been chosen yet.
  EXPECT_EQ(g_ParticleSystems[0]->changers[0].fromType, -1);
}

TEST_F(ParticleTest, BurstShapes) {
  int32_t ps = PartSystem_Create(), type = PartType_Create(), e = PartEmitter_Create(ps);
  // The bounds are left, right, top and bottom, followed by the shape and the distribution. Shape
  // 1 in this square is a circle of radius 50 around (50, 50), which the squared distance below
  // checks with a little room for rounding.
  PartEmitter_Region(ps, e, 0, 100, 0, 100, 1, 0);
  PartEmitter_Burst(ps, e, type, 100);
  ASSERT_EQ(PartParticles_Count(ps), 100);
  for (const Particle& p : All(ps))
    EXPECT_LE((p.x - 50) * (p.x - 50) + (p.y - 50) * (p.y - 50), 50.0f * 50.0f + 0.01f);

  PartParticles_Clear(ps);
  // Shape 3 is the line from the top left corner (0, 0) to the bottom right one (100, 50), so each
  // particle has y = x / 2.
  PartEmitter_Region(ps, e, 0, 100, 0, 50, 3, 2);
  PartEmitter_Burst(ps, e, type, 100);
  for (const Particle& p : All(ps)) EXPECT_NEAR(p.y, p.x / 2, 1e-4);

  PartParticles_Clear(ps);
  // Shape 2 is a diamond: the distances from the centre along x and y add up to 50 at most.
  PartEmitter_Region(ps, e, 0, 100, 0, 100, 2, 1);
  PartEmitter_Burst(ps, e, type, 100);
  for (const Particle& p : All(ps)) EXPECT_LE(std::fabs(p.x - 50) + std::fabs(p.y - 50), 50.01f);

  PartParticles_Clear(ps);
  // A burst of -3 makes one particle with a chance of 1/3, so 300 of them give about 100.
  for (int i = 0; i < 300; ++i) PartEmitter_Burst(ps, e, type, -3);
  EXPECT_NEAR(PartParticles_Count(ps), 100, 30);
}

TEST_F(ParticleTest, StreamsStartAtTheEndOfAnUpdateAndOnlyWhenTheSystemUpdates) {
  int32_t ps = PartSystem_Create(), type = PartType_Create(), e = PartEmitter_Create(ps);
  PartType_Speed(type, 1, 1, 0, 0);
  // The region is the single point (10, 20), so the starting position is known exactly.
  PartEmitter_Region(ps, e, 10, 10, 20, 20, 0, 0);
  PartEmitter_Stream(ps, e, type, 5);
  ParticleSystem_UpdateAll();
  ASSERT_EQ(PartParticles_Count(ps), 5);
  // The stream runs after the particles have been moved and aged, so new ones are still at age 0
  // and x = 10.
  EXPECT_EQ(Only(ps).age, 0);
  EXPECT_FLOAT_EQ(Only(ps).x, 10);
  PartSystem_AutomaticUpdate(ps, false);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(PartParticles_Count(ps), 5);
  EXPECT_FLOAT_EQ(Only(ps).x, 10);
  // By hand it updates whatever the flag says.
  PartSystem_Update(ps);
  // The five older particles move on to x = 11 and the stream then adds five more, so a single
  // update by hand does both steps.
  EXPECT_EQ(PartParticles_Count(ps), 10);
  EXPECT_FLOAT_EQ(Only(ps).x, 11);
}

TEST_F(ParticleTest, MissingSystemsAndTypesSayWhy) {
  test::ConsoleCapture console;
  int32_t ps = PartSystem_Create(), type = PartType_Create();
  // Zero and negative counts make nothing and print nothing as long as the system and the type
  // exist.
  PartParticles_Create(ps, 0, 0, type, 0);
  PartParticles_Create(ps, 0, 0, type, -2);
  EXPECT_EQ(console.diagnostics.text, "");
  PartParticles_Create(7, 0, 0, type, 1);
  PartParticles_CreateColour(ps, 0, 0, 5, 0, 1);
  // The form with a colour reports under the same part_particles_create name, so the text does not
  // tell which of the two was called.
  EXPECT_EQ(console.diagnostics.text,
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle type does not exist!\n");
  // A burst says it once for every particle it would make.
  console.diagnostics.text.clear();
  int32_t e = PartEmitter_Create(ps);
  // The emitter is real but type 5 is not, so the three particles asked for give three lines.
  PartEmitter_Burst(ps, e, 5, 3);
  EXPECT_EQ(std::count(console.diagnostics.text.begin(), console.diagnostics.text.end(), '\n'), 3);
  EXPECT_EQ(PartParticles_Count(ps), 0);
  EXPECT_EQ(PartParticles_Count(99), 0);
}

TEST_F(ParticleTest, DrawDepthsOfTheSystemsThatDrawThemselves) {
  // -1e9 means that no system is left to draw, which ends a walk through the depths.
  EXPECT_EQ(PartSystem_MaxDrawDepth(), -1e9f);
  int32_t a = PartSystem_Create(), b = PartSystem_Create(), c = PartSystem_Create();
  PartSystem_Depth(a, 10);
  // Depths are compared as they are, without rounding, so 10 and 10.005 are two separate steps of
  // the walk.
  PartSystem_Depth(b, 10.005f);
  PartSystem_Depth(c, 50);
  PartSystem_AutomaticDraw(c, false);
  // System c lies deeper, at 50, but does not draw itself and is therefore passed over.
  EXPECT_EQ(PartSystem_MaxDrawDepth(), 10.005f);
  EXPECT_EQ(PartSystem_NextDrawDepthBelow(10.005f), 10.0f);
  // The search is strictly below the given depth; if it could return 10 again, the walk would
  // never move on.
  EXPECT_EQ(PartSystem_NextDrawDepthBelow(10), -1e9f);
  PartSystem_Destroy(b);
  EXPECT_EQ(PartSystem_MaxDrawDepth(), 10.0f);
  // The destroyed slot is the next one made, with the defaults again.
  EXPECT_EQ(PartSystem_Create(), b);
  EXPECT_EQ(g_ParticleSystems[1]->depth, 0.0f);
}

struct Speeds {
  int32_t roomSpeed, fps;
  float factor;
};

class EffectTest : public ParticleTest {
 protected:
  // The effects read the pace and size of the running room, so the fixture's own room is put in
  // its place. The frame rate is saved because the tests overwrite a global.
  void SetUp() override {
    ParticleTest::SetUp();
    g_RunRoom = &room;
    savedFps = g_Fps;
  }
  // The room belongs to the fixture, so the global pointer has to be cleared before the fixture
  // goes, or it would be left dangling.
  void TearDown() override {
    g_RunRoom = nullptr;
    g_Fps = savedFps;
    ParticleTest::TearDown();
  }
  void Pace(int32_t roomSpeed, int32_t fps) {
    room.m_speed = roomSpeed;
    g_Fps = fps;
  }
  CRoom room;
  int32_t savedFps = 0;
};

TEST_F(EffectTest, TheSpeedFactor) {
  // The factor is 30 over a speed and stays at 1 in the cases where either speed is 30 or less. 60
  // at 45 gives 30 / 45, using the frame rate, but 40 at 35 gives 30 / 40 = 0.75, using the room
  // speed, so the lower of the two is not simply taken.
  const Speeds cases[] = {{30, 30, 1}, {60, 60, 0.5f}, {60, 45, 30.0f / 45}, {60, 20, 1}, {20, 60, 1}, {40, 35, 0.75f}};
  for (const Speeds& c : cases) {
    Pace(c.roomSpeed, c.fps);
    EXPECT_FLOAT_EQ(Effect_SizeFactor(), c.factor) << c.roomSpeed << " at " << c.fps;
  }
}

TEST_F(EffectTest, ASmallExplosionAtEachPace) {
  // The speed is multiplied by the factor and the lives are divided by it, so the explosion looks
  // alike at each pace. At 60 and 45 the factor is 2/3: 10 becomes 15, and 15 becomes 22.5, cut to
  // 22.
  struct Case {
    int32_t roomSpeed, fps;
    int32_t lifeMin, lifeMax, blackLife;
    float speed;
  } cases[] = {{30, 30, 10, 15, 15, 2}, {60, 60, 20, 30, 30, 1}, {60, 45, 15, 22, 22, 2 * 30.0f / 45}};
  for (const Case& c : cases) {
    Particle_ResetAll();
    Pace(c.roomSpeed, c.fps);
    Effect_Create(false, 0, 100, 200, 0, kRed);
    // Twenty particles in the given colour come first and one black one last. The checks by index
    // rely on that order.
    ASSERT_EQ(PartParticles_Count(g_EffectSystemAbove), 21);
    const std::vector<Particle>& ps = All(g_EffectSystemAbove);
    for (size_t i = 0; i < 20; ++i) {
      EXPECT_EQ(ps[i].colour, static_cast<uint32_t>(kRed));
      EXPECT_GE(ps[i].life, c.lifeMin);
      EXPECT_LE(ps[i].life, c.lifeMax);
      EXPECT_FLOAT_EQ(ps[i].speed, c.speed);
      EXPECT_FLOAT_EQ(ps[i].x, 100);
    }
    EXPECT_EQ(ps[20].colour, 0u);
    EXPECT_EQ(ps[20].life, c.blackLife) << c.roomSpeed << " at " << c.fps;
  }
}

TEST_F(EffectTest, SystemsTypesAndKindsOutsideTheTable) {
  int32_t kept = PartType_Create();
  // Leaves a gap at index 1 for the effect types to fill, with the kept type at index 0.
  int32_t freed = PartType_Create();
  PartType_Destroy(freed);
  // Kind 12 is one past the last in the table. It makes no particles, but the call still sets up
  // both systems and all the effect types.
  Effect_Create(true, 12, 0, 0, 1, 0);
  EXPECT_EQ(g_ParticleSystems[static_cast<size_t>(g_EffectSystemBelow)]->depth, 100000.0f);
  EXPECT_EQ(g_ParticleSystems[static_cast<size_t>(g_EffectSystemAbove)]->depth, -100000.0f);
  EXPECT_EQ(PartParticles_Count(g_EffectSystemBelow) + PartParticles_Count(g_EffectSystemAbove), 0);
  // 35 types: the freed slot first, then new ones after the kept type.
  EXPECT_EQ(g_ParticleTypes.size(), 36u);
  for (int32_t t = 0; t < 36; ++t) EXPECT_TRUE(PartType_Exists(t)) << t;
  EXPECT_EQ(kept, 0);

  // The same arguments below and above go to the two systems; effect_clear empties both.
  Effect_Create(true, 1, 5, 5, 1, kGreen);
  Effect_Create(false, 1, 5, 5, 1, kGreen);
  EXPECT_EQ(PartParticles_Count(g_EffectSystemBelow), 1);
  EXPECT_EQ(PartParticles_Count(g_EffectSystemAbove), 1);
  Effect_Clear();
  EXPECT_EQ(PartParticles_Count(g_EffectSystemBelow) + PartParticles_Count(g_EffectSystemAbove), 0);

  // A destroyed effect system is made again; the run's reset forgets both.
  PartSystem_Destroy(g_EffectSystemAbove);
  // The call finds its system gone and makes a new one, storing the new index in
  // g_EffectSystemAbove before the count is read.
  Effect_Create(false, 6, 0, 0, 0, kGreen);
  EXPECT_EQ(PartParticles_Count(g_EffectSystemAbove), 1);
  EXPECT_EQ(Only(g_EffectSystemAbove).size, 0.4f);
  Particle_ResetAll();
  EXPECT_EQ(g_EffectSystemBelow, -1);
  EXPECT_EQ(g_EffectSystemAbove, -1);
}

TEST_F(EffectTest, EffectCountsAndPlaces) {
  struct Case {
    int32_t kind, size, count;
  } cases[] = {{0, 2, 21}, {1, 0, 1}, {2, 1, 1}, {3, 0, 75}, {3, 1, 150}, {3, 2, 250}, {4, 0, 6},  {5, 2, 16},
               {6, 1, 1},  {7, 0, 1}, {8, 2, 1}, {9, 1, 1},  {10, 0, 2},  {10, 2, 9},  {11, 0, 1}, {11, 2, 7}};
  // Size alters the number for some kinds only by way of more particles: kind 3 makes 75, 150 and
  // 250 for sizes 0, 1 and 2. The reset before each case keeps earlier particles out of the count.
  for (const Case& c : cases) {
    Particle_ResetAll();
    Effect_Create(false, c.kind, 300, 200, c.size, kGreen);
    EXPECT_EQ(PartParticles_Count(g_EffectSystemAbove), c.count) << "kind " << c.kind << " size " << c.size;
  }
  // Medium smoke scatters 15 pixels either way of the point.
  Particle_ResetAll();
  Effect_Create(false, 4, 300, 200, 1, kGreen);
  // 15 either way of (300, 200) gives x from 285 up to 315 and y from 185 up to 215, with the
  // upper ends left out.
  for (const Particle& p : All(g_EffectSystemAbove)) {
    EXPECT_GE(p.x, 285);
    EXPECT_LT(p.x, 315);
    EXPECT_GE(p.y, 185);
    EXPECT_LT(p.y, 215);
    EXPECT_EQ(p.life, 30);
  }
  // Medium snow in a 640 x 480 room falls from just above it, across its width.
  Particle_ResetAll();
  Effect_Create(false, 11, 0, 0, 1, kGreen);
  ASSERT_EQ(PartParticles_Count(g_EffectSystemAbove), 3);
  // The x range reaches past both sides of the 640 wide room, and every y is negative, so the
  // flakes start out of sight above the top edge.
  for (const Particle& p : All(g_EffectSystemAbove)) {
    EXPECT_EQ(p.life, 240);
    EXPECT_GE(p.x, -60);
    EXPECT_LT(p.x, 708);
    EXPECT_GE(p.y, -30);
    EXPECT_LT(p.y, -10);
  }
}

}  // namespace
