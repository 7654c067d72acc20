// The particle step measured against figures the liquid is known to give, in a world of 0.05 metres a
// pixel, gravity 10, particles 5 px in radius and every other setting at its default: a 100 x 100 px block
// of each kind dropped 50 px onto the floor of an open box, alone and onto a layer of water, and the
// figures of a deep pool (how it settles and what it holds up). Every figure is in pixels, y down.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Physics/Physics_Check.h"
#include "PhysicsFixture.h"

namespace physics {
namespace {

constexpr float kScale = 0.05f;

// The extent of particles: width, height, top (least y) and bottom.
struct Extent {
  float width, height, top, bottom;
};

class ParticleFiguresTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    delete world;
    world = new CPhysicsWorld(kScale, 60);
    world->SetGravity(0, 10);
    Particles().radius = 5 * kScale;
  }
  CPhysicsParticleSystem& Particles() { return world->Particles(); }

  // A static box of the half sizes (pixels) centred on (x, y), made as a script makes one.
  CPhysicsObject* Wall(float x, float y, float halfWidth, float halfHeight) {
    return Block(Instance(x, y), halfWidth * kScale, halfHeight * kScale, 0);
  }
  // The open box: floor x 190..610, y 500..520; walls x 180..200 and 600..620, y 200..500.
  void OpenBox() {
    Wall(400, 510, 210, 10);
    Wall(190, 350, 10, 150);
    Wall(610, 350, 10, 150);
  }
  int32_t Group(uint32_t flags, uint32_t groupFlags, float x, float y, float halfWidth, float halfHeight,
                int32_t category) {
    world->BeginParticleGroup(flags, groupFlags, x, y, 0, 0, 0, 0, 0x0000FF, 1, 1, category);
    world->SetParticleGroupBox(halfWidth, halfHeight);
    return world->EndParticleGroup();
  }
  // The particles of the category.
  Extent Of(int32_t category) {
    float x0 = b2_maxFloat, x1 = -b2_maxFloat, y0 = b2_maxFloat, y1 = -b2_maxFloat;
    for (int32_t i = 0; i < Particles().Count(); ++i) {
      if (Particles().Categories()[i] != category) continue;
      b2Vec2 p = (1 / kScale) * Particles().Positions()[i];
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x1 - x0, y1 - y0, y0, y1};
  }
  bool AllFinite() {
    for (int32_t i = 0; i < Particles().Count(); ++i)
      if (!Physics_Finite(Particles().Positions()[i]) || !Physics_Finite(Particles().Velocities()[i])) return false;
    return true;
  }
};

// A block of a kind, alone on the floor or dropped onto water; its extent after 60, 120 and 300 frames,
// each within the tolerance of that frame. Liquids part chaotically: which of two particles keyed alike
// comes first moves single particles a little, and in time a splash or a drop left behind moves an extent
// by pixels, so the last figures of liquids hold loosely. What other ways of stepping go wrong by is far
// larger: particles held a radius off the floor (bottom 495), or a liquid tuned stiffer (spreading 90 px
// less).
struct BlockCase {
  const char* name;
  uint32_t flags, groupFlags;
  bool onWater;
  Extent figures[3];
  float tolerances[3];
  float centreY[3];  // a rigid group's centre as read back, or 0
};

// clang-format off
const BlockCase kBlocks[] = {
    {"water", 0, 0, false,
     {{166.16f, 45.55f, 454.35f, 499.90f}, {393.63f, 74.27f, 423.19f, 497.46f}, {388.32f, 18.91f, 476.95f, 495.86f}},
     {0.1f, 0.5f, 2}, {}},
    {"viscous", kParticleViscous, 0, false,
     {{134.79f, 46.26f, 453.73f, 499.99f}, {345.98f, 43.66f, 453.88f, 497.53f}, {387.58f, 18.16f, 477.40f, 495.57f}},
     {0.1f, 0.1f, 0.5f}, {}},
    {"powder", kParticlePowder, 0, false,
     {{167.43f, 52.37f, 444.69f, 497.06f}, {389.79f, 70.91f, 423.24f, 494.15f}, {385.24f, 26.02f, 467.04f, 493.06f}},
     {0.1f, 0.5f, 0.5f}, {}},
    // Whether a drop is left standing at 5 s, and how tall, turns on the last digits.
    {"tensile", kParticleTensile, 0, false,
     {{185.88f, 56.14f, 443.76f, 499.90f}, {396.85f, 79.29f, 418.34f, 497.63f}, {378.46f, 49.37f, 446.16f, 495.53f}},
     {0.1f, 0.5f, 20}, {}},
    {"elastic", kParticleElastic, 0, false,
     {{114.82f, 50.15f, 449.84f, 499.99f}, {122.66f, 116.70f, 377.98f, 494.68f}, {123.83f, 105.60f, 394.30f, 499.90f}},
     {0.1f, 0.1f, 0.1f}, {}},
    {"spring", kParticleSpring, 0, false,
     {{122.22f, 50.86f, 449.14f, 500.00f}, {116.48f, 89.40f, 403.56f, 492.95f}, {127.95f, 77.14f, 420.68f, 497.82f}},
     {0.1f, 0.5f, 1}, {}},
    {"wall", kParticleWall, 0, false,
     {{90, 90, 355, 445}, {90, 90, 355, 445}, {90, 90, 355, 445}},
     {0, 0, 0}, {}},
    {"rigid", 0, kParticleGroupRigid, false,
     {{90, 90, 411.67f, 501.67f}, {90, 90, 402.05f, 492.05f}, {90, 90, 405.89f, 495.89f}},
     {0.05f, 0.05f, 0.05f}, {458.26f, 445.59f, 450.43f}},
    // Ejection acts only between different groups: alone, a solid group is water.
    {"solid", 0, kParticleGroupSolid, false,
     {{166.16f, 45.55f, 454.35f, 499.90f}, {393.63f, 74.27f, 423.19f, 497.46f}, {388.32f, 18.91f, 476.95f, 495.86f}},
     {0.1f, 0.5f, 2}, {}},
    {"water on water", 0, 0, true,
     {{156.62f, 48.48f, 436.81f, 485.29f}, {297.53f, 58.15f, 434.94f, 493.09f}, {173.70f, 71.56f, 421.16f, 492.72f}},
     {0.1f, 0.5f, 3}, {}},
    {"solid on water", 0, kParticleGroupSolid, true,
     {{155.22f, 50.30f, 435.09f, 485.39f}, {301.45f, 57.42f, 434.12f, 491.54f}, {191.44f, 58.92f, 426.23f, 485.14f}},
     {0.1f, 2.5f, 3}, {}},
    {"rigid on water", 0, kParticleGroupRigid, true,
     {{90.07f, 90.07f, 397.59f, 487.67f}, {90.13f, 90.13f, 403.94f, 494.07f}, {91.08f, 91.08f, 408.42f, 499.50f}},
     {0.1f, 0.5f, 1}, {}},
};
// clang-format on

TEST_F(ParticleFiguresTest, ABlockOfEachKindDroppedIntoABox) {
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    OpenBox();
    if (c.onWater) Group(0, 0, 400, 480, 200, 20, 2);
    int32_t block = Group(c.flags, c.groupFlags, 400, 400, 50, 50, 1);
    int32_t count = Particles().Count();
    ASSERT_EQ(count, c.onWater ? 434 : 169);
    const int32_t frames[3] = {60, 120, 300};
    for (int32_t k = 0, frame = 0; k < 3; ++k) {
      Frames(frames[k] - frame);
      frame = frames[k];
      SCOPED_TRACE(testing::Message() << "frame " << frames[k]);
      Extent e = Of(1), want = c.figures[k];
      float tolerance = c.tolerances[k] + 1e-3f;
      EXPECT_NEAR(e.width, want.width, tolerance);
      EXPECT_NEAR(e.height, want.height, tolerance);
      EXPECT_NEAR(e.top, want.top, tolerance);
      EXPECT_NEAR(e.bottom, want.bottom, tolerance);
      // A rigid group reads back what its step worked out before it moved.
      if (c.centreY[k] != 0) {
        EXPECT_NEAR(world->GetParticleGroupCentreY(block), c.centreY[k], 0.05f);
        EXPECT_NEAR(world->GetParticleGroupAngle(block), 0, 1e-6);
      }
    }
    EXPECT_EQ(Particles().Count(), count);
    EXPECT_TRUE(AllFinite());
  }
}

TEST_F(ParticleFiguresTest, ARigidBlockDroppedOnWaterStaysNearlyLevel) {
  OpenBox();
  Group(0, 0, 400, 480, 200, 20, 2);
  int32_t block = Group(0, kParticleGroupRigid, 400, 400, 50, 50, 1);
  Frames(300);
  EXPECT_NEAR(world->GetParticleGroupAngle(block), 0.69f, 1);
  EXPECT_NEAR(world->GetParticleGroupCentreX(block), 400.88f, 1.5f);
  EXPECT_NEAR(world->GetParticleGroupCentreY(block), 453.94f, 1);
}

TEST_F(ParticleFiguresTest, AGroupsLatticeAndWhatItIsMadeWith) {
  CPhysicsWorld fresh(kScale, 60);
  EXPECT_FLOAT_EQ(fresh.Particles().radius / kScale, 10) << "a new world's radius, pixels";
  // Rows from the top left, 7.5 px apart, a point on the box's edge inside it.
  struct Case {
    const char* name;
    uint32_t flags, groupFlags;
    size_t pairs, triads;
  } cases[] = {{"water", 0, 0, 0, 0},
               {"spring", kParticleSpring, 0, 312, 0},
               {"elastic", kParticleElastic, 0, 0, 288},
               {"solid", 0, kParticleGroupSolid, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int32_t block = Group(c.flags, c.groupFlags, 400, 400, 50, 50, 1);
    ASSERT_EQ(Particles().Count(), 169);
    Extent e = Of(1);
    EXPECT_FLOAT_EQ(e.width, 90);
    EXPECT_FLOAT_EQ(e.height, 90);
    EXPECT_FLOAT_EQ(e.top, 355);
    const b2Vec2* p = Particles().Positions();
    EXPECT_NEAR(p[0].x / kScale, 355, 1e-3);
    EXPECT_NEAR(p[12].x / kScale, 445, 1e-3);
    EXPECT_NEAR(p[12].y / kScale, 355, 1e-3);
    EXPECT_NEAR(p[13].x / kScale, 355, 1e-3);
    EXPECT_NEAR(p[13].y / kScale, 362.5f, 1e-3);
    EXPECT_NEAR(world->GetParticleGroupMass(block), 23.76562f, 1e-4);
    EXPECT_NEAR(world->GetParticleGroupInertia(block), 93.57715f, 1e-3);
    EXPECT_EQ(Particles().Pairs().size(), c.pairs);
    EXPECT_EQ(Particles().Triads().size(), c.triads);
    // A solid group's depth grows by 7.49 px a row inwards along its middle row (the weight of a neighbour
    // at the lattice spacing comes out 0.250855, not 0.25).
    for (int32_t column = 0; column < 13; ++column) {
      float depth = Particles().Depths()[6 * 13 + column] / kScale;
      float expected =
          c.groupFlags & kParticleGroupSolid ? 7.4914f * static_cast<float>(std::min(column, 12 - column)) : 0;
      EXPECT_NEAR(depth, expected, 0.01f) << column;
    }
  }
}

TEST_F(ParticleFiguresTest, WallParticlesAgainstAStaticFloorStayPutWithFiniteSpeeds) {
  // 25 wall particles, their row on the floor's top; every fixture contact of a wall particle with a body
  // that cannot move would take an infinite push, so those contacts push nothing.
  OpenBox();
  for (int32_t i = 0; i < 25; ++i)
    world->CreateParticle(kParticleWall, 250 + 10.0f * i, 500 - (i % 5) * 2, 0, 0, 0, 1, 1);
  std::vector<b2Vec2> made(Particles().Positions(), Particles().Positions() + 25);
  Frames(10);
  EXPECT_TRUE(AllFinite());
  for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(Particles().Positions()[i], made[i]) << i;
}

TEST_F(ParticleFiguresTest, TheMaximumCountBindsWhenTheBuffersMustGrow) {
  struct Case {
    const char* name;
    int32_t before, after;  // the maximum set before any particle, then after the first (0: none)
    int32_t made;
  } cases[] = {{"100 first", 100, 0, 100}, {"100 after one", 0, 100, 256}, {"300 first", 300, 0, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Particles().maxCount = c.before;
    int32_t made = 0, refused = 0;
    for (int32_t i = 0; i < 600; ++i) {
      if (i == 1 && c.after != 0) Particles().maxCount = c.after;
      int32_t index =
          world->CreateParticle(0, static_cast<float>(i % 40) * 10, static_cast<float>(i / 40) * 10, 0, 0, 0, 1, 0);
      if (index >= 0) {
        EXPECT_EQ(index, made);
        ++made;
      } else {
        ++refused;
      }
    }
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(refused, 600 - c.made);
  }
}

TEST_F(ParticleFiguresTest, AGroupMadeEmptyLastsUntilAStepRemovesParticles) {
  // A 4 x 4 px square between the points of a lattice laid out from the origin holds none.
  world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1);
  world->SetParticleGroupPolygon();
  for (b2Vec2 corner : {b2Vec2(406, 406), b2Vec2(410, 406), b2Vec2(410, 410), b2Vec2(406, 410)})
    world->AddParticleGroupPoint(corner.x, corner.y);
  int32_t empty = world->EndParticleGroup();
  EXPECT_EQ(world->GetParticleGroupCount(empty), 0);
  ASSERT_NE(Particles().Group(empty), nullptr);
  int32_t lone = world->CreateParticle(0, 100, 100, 0, 0, 0, 1, 0);
  Frames(3);
  EXPECT_NE(Particles().Group(empty), nullptr);
  world->DeleteParticle(lone);
  world->Update(60, false);
  EXPECT_EQ(Particles().Group(empty), nullptr);
}

// The deep pool: a container 600 px wide inside (floor top at 500) and water 580 x 200 px in it, 2079
// particles from y 302.5 down; boxes of 40 x 30 px that collide with the container but not with each other.
class ParticlePoolTest : public ParticleFiguresTest {
 protected:
  void SetUp() override {
    ParticleFiguresTest::SetUp();
    Pairs({{1, 0}});
    Wall(400, 510, 300, 10);
    Wall(90, 260, 10, 250);
    Wall(710, 260, 10, 250);
    pool = Group(0, 0, 400, 400, 290, 100, 2);
  }
  // The median of the highest particle centres of the 20 px columns across the container.
  float Surface() {
    std::vector<float> tops(30, b2_maxFloat);
    for (int32_t i = 0; i < Particles().Count(); ++i) {
      b2Vec2 p = (1 / kScale) * Particles().Positions()[i];
      auto column = static_cast<size_t>(std::floor((p.x - 100) / 20));
      if (column < tops.size()) tops[column] = std::min(tops[column], p.y);
    }
    std::erase(tops, b2_maxFloat);
    std::sort(tops.begin(), tops.end());
    return tops[tops.size() / 2];
  }
  // A box of the density (friction 0.2, restitution 0) centred on (x, y).
  b2Body* Box(float x, float y, float density) {
    return Block(Instance(x, y, 1), 20 * kScale, 15 * kScale, density)->Body();
  }
  // The lowest corner's y (pixels).
  static float Lowest(const b2Body* body) {
    const auto& box = static_cast<const b2PolygonShape&>(*body->GetFixtureList()->GetShape());
    float lowest = -b2_maxFloat;
    for (int32_t i = 0; i < box.m_count; ++i)
      lowest = std::max(lowest, b2Mul(body->GetTransform(), box.m_vertices[i]).y / kScale);
    return lowest;
  }
  int32_t pool = -1;
};

TEST_F(ParticlePoolTest, ThePoolIsLaidOutInItsShapesFrameAndSettlesOntoTheFloor) {
  EXPECT_EQ(world->GetParticleGroupCount(pool), 2079);
  EXPECT_FLOAT_EQ(Of(2).top, 302.5f);
  Frames(600);
  // Water is squeezed by its weight: the top comes down to 364.4 (0.687 of its height as made). The lowest
  // row rests with its centres on the floor, not a radius above it.
  Extent settled = Of(2);
  EXPECT_NEAR(settled.top, 364.4f, 2.5f);
  EXPECT_NEAR(settled.bottom, 499.75f, 0.5f);
}

TEST_F(ParticlePoolTest, BoxesDroppedIntoThePoolHangInItOrFloat) {
  // Boxes of density 1.5, 2, 3 and 0.5 let go at y 240 a second after the pool was made, for 12 seconds.
  // Water this compressible grows denser with depth: the heavier boxes hang in it (1.5 and 2 never reach
  // the floor; 3 takes 14 s), and the light one floats with 0.40 of it under the surface (0.34 to 0.48 in
  // the last 4 s), tilted.
  Frames(60);
  const float densities[] = {1.5f, 2, 3, 0.5f};
  b2Body* boxes[4];
  for (int32_t k = 0; k < 4; ++k) boxes[k] = Box(160.0f + 160.0f * static_cast<float>(k), 240, densities[k]);
  float share = 0, least = b2_maxFloat, most = -b2_maxFloat;
  int32_t samples = 0;
  for (int32_t frame = 0; frame < 720; ++frame) {
    world->Update(60, false);
    if (frame < 480) continue;
    float s = (Lowest(boxes[3]) - (Surface() - 5)) / 30;
    share += s, least = std::min(least, s), most = std::max(most, s), ++samples;
  }
  share /= static_cast<float>(samples);
  EXPECT_NEAR(Lowest(boxes[0]), 419, 20);
  EXPECT_NEAR(Lowest(boxes[1]), 439, 20);
  EXPECT_LT(Lowest(boxes[2]), 499) << "not on the floor yet";
  // It bobs: how it rocks in the last seconds turns on the last digits of the splash it made.
  EXPECT_NEAR(share, 0.40f, 0.2f);
  EXPECT_GT(least, 0.25f);
  EXPECT_LT(most, 0.75f);
}

// After 15 s the pool is calm; a box is laid with its bottom on the surface (a radius above the highest
// centres) and left for 20 s. How far it went under, in its heights: 0.29 for density 0.5, 1.07 for 1.5 (it
// hangs just under). A box of density 5 reaches the floor 2.5 s after it was laid. A box as light as 0.5 may
// come to rest tilted (13 degrees here, as a wave first met it), its lowest corner then 0.15 of its height
// deeper. One case a test, as each takes a while.
struct FloatCase {
  float density;
  float under, tolerance;  // share of its height under where it was laid, after 20 s
  float floorAt;           // seconds, or 0
};

class ParticleFloatTest : public ParticlePoolTest, public testing::WithParamInterface<FloatCase> {};

TEST_P(ParticleFloatTest, ABoxLaidOnTheSettledPoolFloatsOrHangsByItsDensity) {
  const FloatCase& c = GetParam();
  Frames(900);
  float surface = Surface();
  b2Body* box = Box(400, surface - 5 - 15, c.density);
  int32_t floor = -1;
  for (int32_t frame = 0; frame < 1200 && floor < 0; ++frame) {
    world->Update(60, false);
    if (c.floorAt > 0 && Lowest(box) > 499) floor = frame + 1;
  }
  if (c.floorAt > 0) {
    EXPECT_NEAR(static_cast<float>(floor) / 60, c.floorAt, 0.3f);
  } else {
    EXPECT_NEAR((Lowest(box) - (surface - 5)) / 30, c.under, c.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Densities, ParticleFloatTest,
                         testing::Values(FloatCase{0.5f, 0.29f, 0.22f, 0}, FloatCase{1.5f, 1.07f, 0.1f, 0},
                                         FloatCase{5, 0, 0, 2.5f}));

// The depth the water holds a box at, with the box kept from turning: laid on the calm pool as above, its
// share under the surface over its sixth to tenth second (it bobs a little). Boxes of density 0.5 to 1.5 are
// known to go under by 0.29 to 1.07 of their height, shares that rise smoothly with the density as a level
// box's do; a free box here may come to rest tilted instead, its lowest corner then deeper, so the depth is
// measured level. The pool is still breathing when the box is laid (its surface rises and falls about 2 px
// every 2 s), which moves the measure by about 0.04.
struct LevelCase {
  float density, under;
};

class ParticleLevelFloatTest : public ParticlePoolTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(ParticleLevelFloatTest, ABoxKeptLevelFloatsAsDeepAsKnown) {
  const LevelCase& c = GetParam();
  Frames(900);
  float surface = Surface();
  b2Body* box = Box(400, surface - 5 - 15, c.density);
  box->SetFixedRotation(true);
  Frames(300);
  float share = 0;
  for (int32_t frame = 0; frame < 300; ++frame) {
    world->Update(60, false);
    share += (Lowest(box) - (surface - 5)) / 30 / 300;
  }
  EXPECT_NEAR(share, c.under, 0.08f);
}

INSTANTIATE_TEST_SUITE_P(Level, ParticleLevelFloatTest,
                         testing::Values(LevelCase{0.5f, 0.29f}, LevelCase{0.7f, 0.47f}, LevelCase{0.8f, 0.54f},
                                         LevelCase{0.9f, 0.59f}, LevelCase{1.0f, 0.65f}, LevelCase{1.5f, 1.07f}));

}  // namespace
}  // namespace physics
