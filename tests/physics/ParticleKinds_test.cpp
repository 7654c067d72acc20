// What the particle and group flags make particles do, in a world of 0.1 metres a pixel with particles 0.5 m
// in radius: rigid groups moving as one body with their frame, solid groups keeping others' particles out,
// springs and elastic triads pulling shapes back with their group's strength, viscous, powder, tensile and
// colour-mixing particles against plain water, flags that change nothing, joining groups, the links that
// follow their particles when others go, and particles and bodies pushing each other.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "PhysicsFixture.h"

namespace physics {
namespace {

class ParticleKindsTest : public PhysicsTest {
 protected:
  // A new world with the gravity (metres a second squared, downwards), its particles 5 pixels in radius.
  void Fresh(float gravity) {
    delete world;
    world = new CPhysicsWorld(0.1f, 60);
    world->SetGravity(0, gravity);
    Particles().radius = 0.5f;
  }
  CPhysicsParticleSystem& Particles() { return world->Particles(); }
  // A box group about (x, y) with half sizes (pixels); its handle.
  int32_t Box(uint32_t flags, uint32_t groupFlags, float x, float y, float halfWidth, float halfHeight,
              float strength = 1, int32_t colour = 0xFFFFFF, float angularVelocity = 0, int32_t category = 0) {
    world->BeginParticleGroup(flags, groupFlags, x, y, 0, 0, 0, angularVelocity, colour, 1, strength, category);
    world->SetParticleGroupBox(halfWidth, halfHeight);
    return world->EndParticleGroup();
  }
  // A static body of one box (metres), turned by angle radians.
  b2Body* StaticBox(float x, float y, float halfWidth, float halfHeight, float angle = 0) {
    b2BodyDef def;
    def.position.Set(x, y);
    def.angle = angle;
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    body->CreateFixture(&box, 0);
    return body;
  }
  // A container 16 m wide inside, its floor's top at y = 9 m.
  void Container() {
    StaticBox(0, 10, 10, 1);
    StaticBox(-9, 0, 1, 12);
    StaticBox(9, 0, 1, 12);
  }
  // Water 6 m deep in the container (15 m wide, from y 3 to 9 m) and a dynamic box of 3 x 2 m of the density
  // let go at rest 3 m under its surface, in a hole cut for it: its bottom 2 m above the floor, which it does
  // not collide with.
  b2Body* BoxInWater(float density) {
    Container();
    Box(0, 0, 0, 60, 75, 30);
    world->DeleteParticlesInBox(0, 60, 15, 10);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0, 6);
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(1.5f, 1);
    body->CreateFixture(&box, density);
    return body;
  }
  // The water's surface beside a body: of the columns 0.75 m wide inside the container, those more than
  // 2.5 m from the body's centre, the median of their highest particles.
  float SurfaceBeside(const b2Body* body) {
    std::vector<float> tops(22, b2_maxFloat);
    for (int32_t i = 0; i < Particles().Count(); ++i) {
      b2Vec2 p = Particles().Positions()[i];
      auto column = static_cast<size_t>(std::floor((p.x + 8) / 0.75f));
      if (std::fabs(p.x - body->GetPosition().x) > 2.5f && column < tops.size())
        tops[column] = std::min(tops[column], p.y);
    }
    std::erase(tops, b2_maxFloat);
    std::sort(tops.begin(), tops.end());
    return tops.empty() ? 0.0f : tops[tops.size() / 2];
  }
  struct Range {
    int32_t first, count;
  };
  Range Of(int32_t handle) {
    const PhysicsParticleGroup* group = Particles().Group(handle);
    EXPECT_NE(group, nullptr);
    return group != nullptr ? Range{group->first, group->count} : Range{0, 0};
  }
  std::vector<b2Vec2> Places(Range r) {
    return {Particles().Positions() + r.first, Particles().Positions() + r.first + r.count};
  }
  // How far (root mean square, metres) the particles lie from their places then, once the turn and shift
  // that fit best are taken out.
  float Deformation(const std::vector<b2Vec2>& then, Range r) {
    const b2Vec2* now = Particles().Positions() + r.first;
    b2Vec2 a(0, 0), b(0, 0);
    for (int32_t i = 0; i < r.count; ++i) a += then[i], b += now[i];
    a *= 1.0f / static_cast<float>(r.count);
    b *= 1.0f / static_cast<float>(r.count);
    float s = 0, c = 0;
    for (int32_t i = 0; i < r.count; ++i) s += b2Cross(then[i] - a, now[i] - b), c += b2Dot(then[i] - a, now[i] - b);
    b2Rot turn(std::atan2(s, c));
    float sum = 0;
    for (int32_t i = 0; i < r.count; ++i) sum += (b + b2Mul(turn, then[i] - a) - now[i]).LengthSquared();
    return std::sqrt(sum / static_cast<float>(r.count));
  }
};

TEST_F(ParticleKindsTest, ARigidGroupFallsAndTurnsAsOneBodyAndItsFrameFollows) {
  // A block spinning at 90 degrees a second falls onto a slope (turned 0.3 radians) and bounces off it.
  Fresh(10);
  b2Body* slope = StaticBox(20, 30, 30, 1, 0.3f);
  int32_t group = Box(0, kParticleGroupRigid, 200, 100, 30, 15, 1, 0xFFFFFF, 90);
  Range r = Of(group);
  ASSERT_GT(r.count, 20);
  std::vector<b2Vec2> start = Places(r);
  auto frame = [&] {
    return b2Transform(b2Vec2(0.1f * world->GetParticleGroupX(group), 0.1f * world->GetParticleGroupY(group)),
                       b2Rot(world->GetParticleGroupAngle(group) * kPhysicsPi / 180));
  };
  b2Transform made = frame();
  float turned = 0, lowest = 0, deepest = 0;
  for (int32_t f = 0; f < 240; ++f) {
    float before = world->GetParticleGroupAngle(group);
    Frames(1);
    turned += std::remainder(world->GetParticleGroupAngle(group) - before, 360.0f);
    if (f == 30) {
      // Its turning is read back each step from the straight steps its particles took along their arcs,
      // which loses a shade of it: sin(a) / a of it for a turn of a radians a step.
      float a = 1.5f * kPhysicsPi / 180;
      EXPECT_NEAR(world->GetParticleGroupAngVel(group), 90 * std::pow(std::sin(a) / a, 30.0f), 0.01);
    }
    // Every distance between two particles holds, and the frame carries the places it was made with to
    // where the particles are.
    const b2Vec2* now = Particles().Positions() + r.first;
    b2Transform carried = frame();
    const auto& face = static_cast<const b2PolygonShape&>(*slope->GetFixtureList()->GetShape());
    for (int32_t i = 0; i < r.count; ++i) {
      for (int32_t j = i + 1; j < r.count; ++j)
        ASSERT_NEAR(b2Distance(now[i], now[j]), b2Distance(start[i], start[j]), 1e-3) << f << ": " << i << ", " << j;
      ASSERT_LT(b2Distance(b2Mul(carried, b2MulT(made, start[i])), now[i]), 1e-3) << f << ": " << i;
      lowest = std::max(lowest, now[i].y);
      // How far inside the slope's top face.
      b2Vec2 local = b2MulT(slope->GetTransform(), now[i]);
      if (std::fabs(local.x) < face.m_vertices[1].x) deepest = std::max(deepest, local.y + 1);
    }
  }
  EXPECT_GT(std::fabs(turned), 150) << "degrees";
  EXPECT_GT(lowest, 25) << "metres: it fell to the slope";
  // It met the slope as one body: the few particles that hit it turned the whole block back, slowly, so
  // at the speed it fell at (19 m/s) they went in less than a diameter before it bounced off, down the slope.
  EXPECT_LT(deepest, 1) << "metres";
  EXPECT_GT(world->GetParticleGroupVelX(group), 0);
}

TEST_F(ParticleKindsTest, ASolidGroupThrowsOutAParticleInsideIt) {
  // A block of 11 x 11 particles at rest without gravity, and a lone particle in its middle, between four of
  // its particles. A solid block throws it out by the depths its particles had when it was made: in a
  // second it is pushed over a metre. A block made as water, also when set solid later, keeps no depths; the
  // block's own pressure spreads it about the particle, which stays.
  struct Case {
    const char* name;
    uint32_t made, set;  // group flags the block is made with, then set to
    bool throwsOut;
  } cases[] = {
      {"water", 0, 0, false},
      {"solid", kParticleGroupSolid, kParticleGroupSolid, true},
      {"made water, set solid", 0, kParticleGroupSolid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(0);
    int32_t block = Box(0, c.made, 0, 0, 40, 40);
    world->SetParticleGroupFlags(block, c.set);
    int32_t lone = world->CreateParticle(0, 3.75f, 3.75f, 0, 0, 0, 1, 0);
    b2Vec2 made = Particles().Positions()[lone];
    Frames(60);
    float moved = b2Distance(made, Particles().Positions()[lone]);
    if (c.throwsOut) {
      EXPECT_GT(moved, 1) << "metres";
    } else {
      EXPECT_LT(moved, 0.1f) << "metres";
    }
  }
}

TEST_F(ParticleKindsTest, SpringsAndElasticTriadsPullAStretchedShapeBackWithTheGroupsStrength) {
  // A square group at rest is stretched (each particle sped outwards along x and inwards along y, in
  // proportion to its distance from the middle) and then left alone.
  struct Case {
    const char* name;
    uint32_t flags;
    float strength;
    bool returns;
  } cases[] = {
      {"water", kParticleWater, 1, false},
      {"spring", kParticleSpring, 1, true},
      {"elastic", kParticleElastic, 1, true},
      {"spring of strength 0", kParticleSpring, 0, false},
      {"elastic of strength 0", kParticleElastic, 0, false},
      {"spring and elastic", kParticleSpring | kParticleElastic, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(0);
    Range r = Of(Box(c.flags, 0, 0, 0, 40, 40, c.strength));
    EXPECT_EQ(Particles().Pairs().empty(), !(c.flags & kParticleSpring));
    EXPECT_EQ(Particles().Triads().empty(), !(c.flags & kParticleElastic));
    std::vector<b2Vec2> made = Places(r);
    for (int32_t i = r.first; i < r.first + r.count; ++i) {
      b2Vec2 p = Particles().Positions()[i];
      Particles().MutableVelocities()[i].Set(2 * p.x, -p.y);
    }
    Frames(10);
    EXPECT_GT(Deformation(made, r), 0.3f) << "metres: it was stretched";
    Frames(110);
    if (c.returns) {
      EXPECT_LT(Deformation(made, r), 0.35f);
    } else {
      EXPECT_GT(Deformation(made, r), 1.0f);
    }
  }
}

TEST_F(ParticleKindsTest, AFreeSoftOrRigidGroupKeepsItsSpin) {
  // A box of 3 x 3 particles spinning at 360 degrees a second in empty space: its particles' pushes,
  // springs and triads act along the lines between them, so its angular momentum (inertia times angular
  // velocity) stays.
  struct Case {
    const char* name;
    uint32_t flags, groupFlags;
  } cases[] = {
      {"spring", kParticleSpring, 0},
      {"elastic", kParticleElastic, 0},
      {"spring and elastic", kParticleSpring | kParticleElastic, 0},
      {"rigid", kParticleWater, kParticleGroupRigid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(0);
    int32_t group = Box(c.flags, c.groupFlags, 0, 0, 10, 10, 1, 0xFFFFFF, 360);
    ASSERT_EQ(Of(group).count, 9);
    auto momentum = [&] { return world->GetParticleGroupInertia(group) * world->GetParticleGroupAngVel(group); };
    float made = momentum();
    ASSERT_GT(made, 0);
    Frames(60);
    EXPECT_NEAR(momentum() / made, 1, 0.1);
  }
}

TEST_F(ParticleKindsTest, ViscousParticlesEvenOutTheirNeighboursSpeeds) {
  // Rows of a square group slide past each other, every other row one way at 1 m/s.
  struct Case {
    uint32_t flags;
    float spreadAbove, spreadBelow;  // the speeds' spread about their mean after 10 frames, m/s
  } cases[] = {{kParticleWater, 0.4f, 1.0f}, {kParticleViscous, 0.0f, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Fresh(0);
    Range r = Of(Box(c.flags, 0, 0, 0, 40, 40));
    b2Vec2* v = Particles().MutableVelocities();
    for (int32_t i = r.first; i < r.first + r.count; ++i)
      v[i].Set(std::lround(Particles().Positions()[i].y / 0.75f) % 2 != 0 ? 1.0f : -1.0f, 0);
    Frames(10);
    b2Vec2 mean(0, 0);
    for (int32_t i = r.first; i < r.first + r.count; ++i) mean += v[i];
    mean *= 1.0f / static_cast<float>(r.count);
    float spread = 0;
    for (int32_t i = r.first; i < r.first + r.count; ++i) spread += (v[i] - mean).LengthSquared();
    spread = std::sqrt(spread / static_cast<float>(r.count));
    EXPECT_GT(spread, c.spreadAbove);
    EXPECT_LT(spread, c.spreadBelow);
  }
}

TEST_F(ParticleKindsTest, PowderThrowsApartNeighboursNearerThanTheLatticeSpacing) {
  // Two particles at rest, without gravity. Weighing 0.4 each at 0.6 diameters apart, too little for any
  // pressure, water stays; powder nearer than the lattice spacing (0.75 diameters) throws its neighbours
  // apart, and beyond it leaves them.
  struct Case {
    uint32_t flags;
    float start;            // their distance, pixels
    float lowest, highest;  // their distance after a second, metres
  } cases[] = {{kParticleWater, 6, 0.6f - 1e-4f, 0.6f + 1e-4f},
               {kParticlePowder, 6, 5, 100},
               {kParticlePowder, 8, 0.8f - 1e-4f, 0.8f + 1e-4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " at " << c.start);
    Fresh(0);
    world->CreateParticle(c.flags, 0, 0, 0, 0, 0, 1, 0);
    world->CreateParticle(c.flags, c.start, 0, 0, 0, 0, 1, 0);
    Frames(60);
    float apart = b2Distance(Particles().Positions()[0], Particles().Positions()[1]);
    EXPECT_GT(apart, c.lowest);
    EXPECT_LT(apart, c.highest);
  }
}

TEST_F(ParticleKindsTest, TensileParticlesHoldTogetherAndRoundUp) {
  struct Case {
    uint32_t flags;
    bool holds;
  } cases[] = {{kParticleWater, false}, {kParticlePowder, false}, {kParticleTensile, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Two particles 0.9 diameters apart, at rest: only surface tension draws them together.
    Fresh(0);
    world->CreateParticle(c.flags, 0, 0, 0, 0, 0, 1, 0);
    world->CreateParticle(c.flags, 9, 0, 0, 0, 0, 1, 0);
    Frames(60);
    float apart = b2Distance(Particles().Positions()[0], Particles().Positions()[1]);
    if (c.holds) {
      EXPECT_LT(apart, 0.8f);
    } else {
      EXPECT_GE(apart, 0.9f - 1e-4f);
    }

    // A square drop: its farthest particle from the middle, over their mean distance from it, falls
    // towards a disc's 1.33 as it rounds up.
    Fresh(0);
    Range r = Of(Box(c.flags, 0, 0, 0, 40, 40));
    auto roundness = [&] {
      b2Vec2 middle(0, 0);
      for (int32_t i = r.first; i < r.first + r.count; ++i) middle += Particles().Positions()[i];
      middle *= 1.0f / static_cast<float>(r.count);
      float farthest = 0, sum = 0;
      for (int32_t i = r.first; i < r.first + r.count; ++i) {
        float d = b2Distance(middle, Particles().Positions()[i]);
        farthest = std::max(farthest, d);
        sum += d;
      }
      return farthest / (sum / static_cast<float>(r.count));
    };
    float square = roundness();
    Frames(60);
    if (c.holds) {
      EXPECT_LT(roundness(), square - 0.2f);
    } else {
      EXPECT_NEAR(roundness(), square, 0.02f);
    }
  }
}

TEST_F(ParticleKindsTest, ColourMixingNeighboursBlendTheirColours) {
  // A red group beside a blue one: only when both have the flag do their colours move towards each
  // other's, and what one gains the other loses.
  struct Case {
    uint32_t left, right;
    bool mixes;
  } cases[] = {{0, 0, false},
               {kParticleColourMixing, 0, false},
               {0, kParticleColourMixing, false},
               {kParticleColourMixing, kParticleColourMixing, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " beside " << c.right);
    Fresh(0);
    Range red = Of(Box(c.left, 0, -20, 0, 20, 20, 1, 0x0000FF));
    Range blue = Of(Box(c.right, 0, 20, 0, 20, 20, 1, 0xFF0000));
    Frames(30);
    const PhysicsParticleColour* colour = Particles().Colours();
    int32_t changed = 0, redSum = 0, blueSum = 0;
    for (Range r : {red, blue}) {
      for (int32_t i = r.first; i < r.first + r.count; ++i) {
        changed += colour[i].r != (r.first == red.first ? 255 : 0);
        redSum += colour[i].r;
        blueSum += colour[i].b;
        EXPECT_EQ(colour[i].a, 255) << i;
      }
    }
    EXPECT_EQ(changed > 0, c.mixes);
    EXPECT_EQ(redSum, 255 * red.count);
    EXPECT_EQ(blueSum, 255 * blue.count);
  }
}

TEST_F(ParticleKindsTest, ColourMixingTakesHalfTheDifferenceAStep) {
  // Two touching particles, red 254 and 0: one step leaves both at 127; the other channels stay.
  Fresh(0);
  world->CreateParticle(kParticleColourMixing, 0, 0, 0, 0, 0x0000FE, 1, 0);
  world->CreateParticle(kParticleColourMixing, 5, 0, 0, 0, 0x000000, 1, 0);
  Frames(1);
  const PhysicsParticleColour* colour = Particles().Colours();
  for (int32_t i : {0, 1}) {
    EXPECT_EQ(colour[i].r, 127) << i;
    EXPECT_EQ(colour[i].g, 0) << i;
    EXPECT_EQ(colour[i].a, 255) << i;
  }
}

TEST_F(ParticleKindsTest, PowderCarriesALoadOfWaterOnAFixtureOrOnWallParticles) {
  // A layer of powder 1.5 m deep under 3 m of water, on the container's floor or on a row of wall
  // particles: for 4 seconds no particle gets through what the powder lies on, and the water stays on top.
  for (bool onWalls : {false, true}) {
    SCOPED_TRACE(onWalls ? "on wall particles" : "on a fixture");
    Fresh(10);
    Container();
    if (onWalls) Box(kParticleWall, 0, 0, 60, 75, 2);  // one row at y 6 m
    float floor = onWalls ? 6.0f : 9.0f;
    Range powder = Of(Box(kParticlePowder, 0, 0, (floor - 1.6f) * 10, 75, 7));
    Range water = Of(Box(kParticleWater, 0, 0, (floor - 5) * 10, 75, 15));
    // The lowest place of the range's particles (the greatest y).
    auto lowest = [&](Range r) {
      float y = -b2_maxFloat;
      for (int32_t i = r.first; i < r.first + r.count; ++i) y = std::max(y, Particles().Positions()[i].y);
      return y;
    };
    float deepest = -b2_maxFloat;
    for (int32_t f = 0; f < 240; ++f) {
      Frames(1);
      deepest = std::max({deepest, lowest(powder), lowest(water)});
    }
    // A fixture holds particles a radius (0.5 m) off; wall particles at about the lattice spacing.
    EXPECT_LT(deepest, floor - 0.49f);
    EXPECT_LT(lowest(water), lowest(powder) - 0.5f);
  }
}

TEST_F(ParticleKindsTest, TheDestructionListenerFlagAndLaterBitsMoveAsWater) {
  // The runner installs no destruction listener, and the library knows no flags above it.
  auto run = [&](uint32_t flags) {
    Fresh(10);
    Container();
    Range r = Of(Box(flags, 0, 0, 0, 40, 40));
    Frames(60);
    return Places(r);
  };
  std::vector<b2Vec2> water = run(kParticleWater);
  for (uint32_t flags : {kParticleDestructionListener, 1u << 10, 1u << 12, 1u << 31}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(run(flags), water);
  }
}

TEST_F(ParticleKindsTest, JoiningGivesTheKeptGroupBothFlagsAndLinksAcrossWithTheWeakerStrength) {
  // Group a (solid, strength 1, category 1) at x -18.5 to -3.5 px, a lone particle, group b (rigid,
  // strength 0.25, category 2) at x 5.5 to 20.5 px: neighbours across the gap. Joined either way round, every spring
  // and triad still joins the particles it was made with.
  for (uint32_t flags : {kParticleSpring, kParticleElastic}) {
    for (bool intoB : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags << (intoB ? " into b" : " into a"));
      Fresh(0);
      int32_t a = Box(flags, kParticleGroupSolid, -11, 0, 12, 12, 1.0f, 0xFFFFFF, 0, 1);
      world->CreateParticle(0, 500, 500, 0, 0, 0, 1, 3);
      int32_t b = Box(flags, kParticleGroupRigid, 13, 0, 10, 12, 0.25f, 0xFFFFFF, 0, 2);
      int32_t target = intoB ? b : a, source = intoB ? a : b;
      int32_t total = Of(a).count + Of(b).count;
      world->JoinParticleGroups(target, source);
      EXPECT_EQ(world->GetParticleGroupFlags(target), kParticleGroupSolid | kParticleGroupRigid);
      EXPECT_EQ(Particles().Group(source), nullptr);
      Range joined = Of(target);
      ASSERT_EQ(joined.count, total);
      const int32_t* category = Particles().Categories();
      auto expected = [&](std::initializer_list<int32_t> ends) {
        bool fromA = false, fromB = false;
        for (int32_t i : ends) {
          EXPECT_TRUE(i >= joined.first && i < joined.first + joined.count) << i;
          (category[i] == 1 ? fromA : fromB) = true;
        }
        return fromA && !fromB ? 1.0f : 0.25f;
      };
      const b2Vec2* p = Particles().Positions();
      int32_t across = 0;
      for (const PhysicsParticlePair& pair : Particles().Pairs()) {
        EXPECT_EQ(pair.strength, expected({pair.a, pair.b})) << pair.a << ", " << pair.b;
        EXPECT_NEAR(b2Distance(p[pair.a], p[pair.b]), pair.distance, 1e-5);
        across += category[pair.a] != category[pair.b];
      }
      for (const PhysicsParticleTriad& t : Particles().Triads()) {
        EXPECT_EQ(t.strength, expected({t.a, t.b, t.c})) << t.a << ", " << t.b << ", " << t.c;
        EXPECT_NEAR(b2Distance(p[t.a], p[t.b]), b2Distance(t.pa, t.pb), 1e-5);
        EXPECT_NEAR(b2Distance(p[t.b], p[t.c]), b2Distance(t.pb, t.pc), 1e-5);
        across += category[t.a] != category[t.b] || category[t.b] != category[t.c];
      }
      EXPECT_GT(across, 0);
    }
  }
}

TEST(ParticleTriadsTest, TrianglesJoinPointsWhoseVoronoiCellsMeet) {
  // A square lattice of 1 m, on cells of half that: two triangles a square. Points far apart are met on
  // a grid of only the cells near them.
  auto lattice = [](float x0, int32_t n) {
    std::vector<b2Vec2> points;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) points.emplace_back(x0 + static_cast<float>(i), static_cast<float>(j));
    return points;
  };
  std::vector<b2Vec2> apart = lattice(0, 3), far = lattice(1e6f, 3);
  apart.insert(apart.end(), far.begin(), far.end());
  struct Case {
    const char* name;
    std::vector<b2Vec2> points;
    size_t triangles;
  } cases[] = {
      {"3 x 3", lattice(0, 3), 8},
      {"two 3 x 3 far apart", apart, 16},
      {"two points", {b2Vec2(0, 0), b2Vec2(1, 0)}, 0},
      {"in a line", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(3, 0)}, 0},
      {"farther apart than the cells reach", {b2Vec2(0, 0), b2Vec2(9, 0), b2Vec2(0, 9)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PhysicsParticleTriangle> triangles = PhysicsParticles_Triangulate(c.points, 0.5f, 2);
    EXPECT_EQ(triangles.size(), c.triangles);
    for (const PhysicsParticleTriangle& t : triangles) {
      EXPECT_TRUE(t.a < t.b && t.b < t.c);
      // Each is half a square: two sides of 1 m.
      const std::vector<b2Vec2>& p = c.points;
      float sides = b2Distance(p[t.a], p[t.b]) + b2Distance(p[t.b], p[t.c]) + b2Distance(p[t.c], p[t.a]);
      EXPECT_NEAR(sides, 2 + std::sqrt(2.0f), 1e-3);
    }
  }
}

TEST_F(ParticleKindsTest, SpringsAndTriadsGoWithTheirParticlesAndTheRestFollowTheirs) {
  Fresh(0);
  Of(Box(kParticleSpring | kParticleElastic, 0, 0, 0, 40, 40));
  int32_t made = Particles().Count();
  size_t pairs = Particles().Pairs().size(), triads = Particles().Triads().size();
  world->DeleteParticlesInCircle(-20, -10, 12);
  Frames(1);
  ASSERT_LT(Particles().Count(), made);
  EXPECT_LT(Particles().Pairs().size(), pairs);
  EXPECT_LT(Particles().Triads().size(), triads);
  EXPECT_FALSE(Particles().Pairs().empty());
  EXPECT_FALSE(Particles().Triads().empty());
  // At rest nothing moved: each that is left still joins particles at the distances it was made with.
  const b2Vec2* p = Particles().Positions();
  for (const PhysicsParticlePair& pair : Particles().Pairs()) {
    ASSERT_TRUE(Particles().ValidIndex(pair.a) && Particles().ValidIndex(pair.b));
    EXPECT_NEAR(b2Distance(p[pair.a], p[pair.b]), pair.distance, 1e-5);
  }
  for (const PhysicsParticleTriad& t : Particles().Triads()) {
    ASSERT_TRUE(Particles().ValidIndex(t.a) && Particles().ValidIndex(t.b) && Particles().ValidIndex(t.c));
    EXPECT_NEAR(b2Distance(p[t.a], p[t.c]), b2Distance(t.pa, t.pc), 1e-5);
    EXPECT_NEAR(b2Distance(p[t.b], p[t.c]), b2Distance(t.pb, t.pc), 1e-5);
  }
}

TEST_F(ParticleKindsTest, ViscousParticlesDragTheBodiesTheySlidePast) {
  // A row of particles slides at 2 m/s along the top of a box of 4 x 2 m, a radius above it, in empty
  // space. Viscous ones drag a dynamic box along and are held back by it, their momentum shared; water
  // slides past without a pull; a static box only holds viscous particles back.
  struct Case {
    const char* name;
    uint32_t flags;
    b2BodyType type;
    bool dragged, heldBack;
  } cases[] = {
      {"viscous over a dynamic box", kParticleViscous, b2_dynamicBody, true, true},
      {"water over a dynamic box", kParticleWater, b2_dynamicBody, false, false},
      {"viscous over a static box", kParticleViscous, b2_staticBody, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(0);
    b2BodyDef def;
    def.type = c.type;
    def.fixedRotation = true;
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(2, 1);
    body->CreateFixture(&box, 1);
    for (int32_t k = 0; k < 3; ++k)
      world->CreateParticle(c.flags, -7.5f + 7.5f * static_cast<float>(k), -15, 20, 0, 0, 1, 0);
    float mass = Particles().ParticleMass();
    float brought = 3 * mass * 2;
    Frames(10);
    float particles = 0;
    for (int32_t i = 0; i < 3; ++i) particles += mass * Particles().Velocities()[i].x;
    float bodyMomentum = c.type == b2_dynamicBody ? body->GetMass() * body->GetLinearVelocity().x : 0.0f;
    EXPECT_EQ(bodyMomentum > 0.1f, c.dragged) << bodyMomentum;
    EXPECT_EQ(particles < brought - 0.1f, c.heldBack) << particles;
    if (c.type == b2_dynamicBody) {
      EXPECT_NEAR(particles + bodyMomentum, brought, 1e-3f);
    }
  }
}

TEST_F(ParticleKindsTest, AStreamOfWaterMovesALightBoxAndBarelyAHeavyOne) {
  // Rows of three particles at 20 m/s every 4 frames, aimed at a box of 2 x 2 m whose face is 9 m away,
  // for 2 seconds: 90 particles of 0.5625 kg, with 1012.5 kg m/s between them. The light box ends a little
  // faster than the stream, pushed on by the particles pressing in behind it, but never takes more than the
  // stream brought.
  struct Case {
    const char* name;
    b2BodyType type;
    float density;
    float slowest, fastest;  // the box's speed at the end, m/s
  } cases[] = {
      {"light", b2_dynamicBody, 0.1f, 10, 25},
      {"heavy", b2_dynamicBody, 200, 0.05f, 1},
      {"kinematic", b2_kinematicBody, 1, 0, 0},
      {"static", b2_staticBody, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(0);
    b2BodyDef def;
    def.type = c.type;
    def.position.Set(10, 0);
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    body->CreateFixture(&box, c.density);
    float sent = 0;
    for (int32_t f = 0; f < 120; ++f) {
      if (f % 4 == 0) {
        for (int32_t k = -1; k <= 1; ++k) world->CreateParticle(0, 0, 8.0f * static_cast<float>(k), 200, 0, 0, 1, 0);
        sent += 3 * Particles().ParticleMass() * 20;
      }
      Frames(1);
      // The box never takes more than the stream brought.
      ASSERT_LE(body->GetMass() * body->GetLinearVelocity().Length(), sent * 1.001f) << f;
    }
    float speed = body->GetLinearVelocity().x;
    EXPECT_GE(speed, c.slowest);
    EXPECT_LE(speed, c.fastest);
    EXPECT_NEAR(body->GetLinearVelocity().y, 0, 0.5);
    if (c.type != b2_dynamicBody) {
      EXPECT_EQ(body->GetPosition(), b2Vec2(10, 0));
    }
    // Stopped at its face, no particle got into it (they flow round it).
    for (int32_t i = 0; i < Particles().Count(); ++i)
      EXPECT_FALSE(body->GetFixtureList()->TestPoint(Particles().Positions()[i])) << i;
  }
}

TEST_F(ParticleKindsTest, ThePressureOfRestingWaterLiftsALightBoxAndLetsAHeavyOneSink) {
  // Water 6 m deep in the container; a box of 3 x 2 m is let go at rest 3 m under its surface, in a hole
  // cut for it. Only the water's pressure, pushing harder below the box than above it, lifts a light box:
  // it floats at the surface within 6 seconds, its top out of the water (the surface beside it: splashed
  // particles do not count). A heavy box sinks through.
  struct Case {
    const char* name;
    float density;
    bool floats;
  } cases[] = {{"light", 0.3f, true}, {"heavy", 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(10);
    b2Body* body = BoxInWater(c.density);
    Frames(360);
    float surface = SurfaceBeside(body);
    if (c.floats) {
      EXPECT_LT(body->GetPosition().y - 1, surface) << "its top, metres";
    } else {
      EXPECT_GT(body->GetPosition().y - 1, 9) << "its top, metres: below the floor it does not collide with";
    }
  }
}

TEST_F(ParticleKindsTest, PowderHoldsUpABoxLaidOnIt) {
  // A bed of powder 3 m deep; a box of 3 x 2 m laid on it. Powder pressed by the box pushes it back, so
  // the bed carries a box as dense as the particles; one ten times as dense goes through.
  struct Case {
    float density;
    bool carried;
  } cases[] = {{1, true}, {10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    Fresh(10);
    Container();
    Box(kParticlePowder, 0, 0, 75, 75, 15);  // from y 6 to 9 m
    Frames(60);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0, 4.9f);
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(1.5f, 1);
    body->CreateFixture(&box, c.density);
    Frames(240);
    if (c.carried) {
      EXPECT_LT(body->GetPosition().y + 1, 8) << "its bottom, metres: a metre into the bed at most";
    } else {
      EXPECT_GT(body->GetPosition().y - 1, 9) << "its top, metres: below the floor it does not collide with";
    }
  }
}

}  // namespace
}  // namespace physics
