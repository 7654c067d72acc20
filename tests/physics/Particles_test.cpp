// The liquid particles in a world of 0.1 metres a pixel: group slots and their reuse, the lattice a group's
// shape is filled with, joining, marking and removing particles, flags by category, particle records
// written into buffers, indices and handles that name nothing, and what a step does to particles near
// each other and near fixtures.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "Files/Buffer/IBuffer.h"
#include "Files/Physics/Physics_Check.h"
#include "PhysicsFixture.h"

namespace physics {
namespace {

class ParticlesTest : public PhysicsTest {
 protected:
  CPhysicsParticleSystem& Particles() { return world->Particles(); }

  // A group of a box of half sizes (pixels) centred on (x, y) with the category; its handle.
  int32_t BoxGroup(float x, float y, float halfWidth, float halfHeight, int32_t category = 0, uint32_t flags = 0) {
    world->BeginParticleGroup(flags, 0, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, category);
    world->SetParticleGroupBox(halfWidth, halfHeight);
    return world->EndParticleGroup();
  }
  // Particle i's place in pixels.
  b2Vec2 Pixels(int32_t i) { return 10.0f * Particles().Positions()[i]; }
};

TEST_F(ParticlesTest, GroupsTakeTheLowestEmptySlotAndTheTableGrowsByHalfAndOne) {
  EXPECT_EQ(BoxGroup(0, 0, 20, 20), 0);
  EXPECT_EQ(world->Particles().GroupCapacity(), 1);
  world->DeleteParticleGroup(0);
  EXPECT_EQ(BoxGroup(0, 0, 20, 20), 0);
  EXPECT_EQ(BoxGroup(0, 0, 20, 20), 1);
  EXPECT_EQ(world->Particles().GroupCapacity(), 3);
  EXPECT_EQ(BoxGroup(0, 0, 20, 20), 2);
  EXPECT_EQ(BoxGroup(0, 0, 20, 20), 3);
  EXPECT_EQ(world->Particles().GroupCapacity(), 6);
  world->DeleteParticleGroup(1);
  EXPECT_EQ(BoxGroup(0, 0, 20, 20), 1);
  // The definition and shape stay for the next group: two ends after one beginning make equal groups.
  EXPECT_EQ(world->EndParticleGroup(), 4);
  EXPECT_EQ(world->GetParticleGroupCount(4), world->GetParticleGroupCount(1));
}

TEST_F(ParticlesTest, AGroupFillsItsShapeWithALatticeAndReadsBackInPixelsAndDegrees) {
  // A new world's particles are 0.5 m (5 px) in radius: 0.75 m (7.5 px) apart on a lattice laid out from
  // the group's place. A box of half sizes 30 px about (4, -3) holds the points 4 - 30, 4 - 22.5, ... 4 + 30
  // across and the same down.
  world->BeginParticleGroup(0, 0, 4, -3, 0, 20, -10, 0, 0xFFFFFF, 1, 1, 0);
  world->SetParticleGroupBox(30, 30);
  int32_t group = world->EndParticleGroup();
  EXPECT_EQ(world->GetParticleGroupCount(group), 81);
  for (int32_t i = 0; i < 81; ++i) {
    b2Vec2 p = Pixels(i);
    EXPECT_NEAR(std::remainder(p.x - 4, 7.5f), 0, 1e-3) << i;
    EXPECT_NEAR(std::remainder(p.y + 3, 7.5f), 0, 1e-3) << i;
  }
  // Rows first, from the top left.
  EXPECT_NEAR(Pixels(0).x, -26, 1e-3);
  EXPECT_NEAR(Pixels(0).y, -33, 1e-3);
  EXPECT_NEAR(Pixels(1).x, -18.5f, 1e-3);
  EXPECT_NEAR(Pixels(9).y, -25.5f, 1e-3);
  // Each particle's mass is the density over a 0.75 m square.
  EXPECT_FLOAT_EQ(world->GetParticleGroupMass(group), 81 * 0.75f * 0.75f);
  EXPECT_NEAR(world->GetParticleGroupCentreX(group), 4, 1e-3);
  EXPECT_NEAR(world->GetParticleGroupVelX(group), 20, 1e-3);
  EXPECT_NEAR(world->GetParticleGroupVelY(group), -10, 1e-3);

  // A spinning circle: each particle moves round the centre at the group's angular speed. The angle was
  // stored negated and is read back as stored.
  world->BeginParticleGroup(0, 0, 300, 0, 30, 0, 0, 90, 0xFFFFFF, 1, 1, 0);
  world->SetParticleGroupCircle(60);
  int32_t spinning = world->EndParticleGroup();
  EXPECT_NEAR(world->GetParticleGroupAngVel(spinning), 90, 1e-2);
  EXPECT_NEAR(world->GetParticleGroupX(spinning), 300, 1e-3);
  EXPECT_GT(world->GetParticleGroupInertia(spinning), 0);
  EXPECT_NEAR(world->GetParticleGroupAngle(spinning), -30, 1e-3);
}

TEST_F(ParticlesTest, GroupShapes) {
  Particles().radius = 0.02f;  // 0.2 px: 0.3 px apart
  struct Case {
    const char* name;
    std::function<void()> shape;
    float extent;  // no particle further than this from the origin on either axis (pixels)
    int32_t count;
  } cases[] = {
      // Half sizes of 0 count as 1 pixel: -0.9 to 0.9 in steps of 0.3.
      {"box (0, 0)", [&] { world->SetParticleGroupBox(0, 0); }, 1.0f, 49},
      // A ninth point would widen the octagon ten times; it is not taken.
      {"octagon and a ninth point",
       [&] {
         world->SetParticleGroupPolygon();
         for (int k = 0; k < 8; ++k) {
           float a = -static_cast<float>(k) * 3.14159265f / 4;
           world->AddParticleGroupPoint(3 * std::cos(a), 3 * std::sin(a));
         }
         world->AddParticleGroupPoint(30, 0);
       },
       3.0f, -1},
      {"negative circle radius", [&] { world->SetParticleGroupCircle(-2); }, 2.0f, -1},
      // Fewer than three points, or points in a line, hold nothing.
      {"polygon of two points",
       [&] {
         world->SetParticleGroupPolygon();
         world->AddParticleGroupPoint(0, 0);
         world->AddParticleGroupPoint(5, 5);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
    c.shape();
    int32_t group = world->EndParticleGroup();
    int32_t count = world->GetParticleGroupCount(group);
    if (c.count >= 0) {
      EXPECT_EQ(count, c.count);
    }
    const PhysicsParticleGroup* g = Particles().Group(group);
    ASSERT_NE(g, nullptr);
    float widest = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
      EXPECT_LE(std::fabs(Pixels(i).x), c.extent + 1e-3f) << i;
      EXPECT_LE(std::fabs(Pixels(i).y), c.extent + 1e-3f) << i;
      widest = std::max(widest, std::fabs(Pixels(i).x));
    }
    // The lattice reaches out to the shape's edge.
    if (count > 0) {
      EXPECT_GT(widest, c.extent - 0.6f);
    }
    world->DeleteParticleGroup(group);
    Frames(1);
  }
}

TEST_F(ParticlesTest, JoiningKeepsAGroupsParticlesTogetherAndEmptiesTheSourceSlot) {
  // Group 0 (category 1), a single particle (category 3), group 1 (category 2): joining either into the
  // other moves the source's particles to the end and the target's just before them, so the single
  // particle comes first.
  for (bool sourceFirst : {false, true}) {
    SCOPED_TRACE(sourceFirst ? "source before target" : "source after target");
    int32_t a = BoxGroup(0, 0, 20, 20, 1);
    world->CreateParticle(0, 500, 500, 0, 0, 0, 1, 3);
    int32_t b = BoxGroup(200, 0, 10, 10, 2);
    int32_t target = sourceFirst ? b : a, source = sourceFirst ? a : b;
    int32_t sourceCount = world->GetParticleGroupCount(source);
    int32_t total = world->GetParticleGroupCount(a) + world->GetParticleGroupCount(b);
    world->JoinParticleGroups(target, source);
    EXPECT_EQ(Particles().Group(source), nullptr);
    EXPECT_EQ(world->GetParticleGroupCount(source), 0);
    ASSERT_EQ(world->GetParticleGroupCount(target), total);
    const PhysicsParticleGroup* g = Particles().Group(target);
    EXPECT_EQ(Particles().Categories()[0], 3);
    EXPECT_EQ(g->first, 1);
    int32_t kept = sourceFirst ? 2 : 1, joined = sourceFirst ? 1 : 2;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
      EXPECT_EQ(Particles().Categories()[i], i < Particles().Count() - sourceCount ? kept : joined) << i;
    // The joined group's particles all go with it.
    world->DeleteParticleGroup(target);
    Frames(1);
    EXPECT_EQ(Particles().Count(), 1);
    EXPECT_EQ(Particles().Categories()[0], 3);
    world->DeleteParticle(0);
    Frames(1);
  }
  // A group joined with itself stays.
  int32_t only = BoxGroup(0, 0, 20, 20);
  world->JoinParticleGroups(only, only);
  EXPECT_GT(world->GetParticleGroupCount(only), 0);
}

TEST_F(ParticlesTest, DeletedParticlesGoAtTheNextStepAndTheRestMoveDownInOrder) {
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(world->CreateParticle(0, 100.0f * i, 0, 0, 0, 0, 1, i + 1), i);
  world->DeleteParticle(1);
  world->DeleteParticle(1);
  world->DeleteParticlesInCircle(300, 0, 10);   // particle 3
  world->DeleteParticlesInBox(500, 0, 10, 10);  // particle 5
  EXPECT_EQ(Particles().Count(), 6);
  Frames(1);
  ASSERT_EQ(Particles().Count(), 3);
  EXPECT_EQ(Particles().Categories()[0], 1);
  EXPECT_EQ(Particles().Categories()[1], 3);
  EXPECT_EQ(Particles().Categories()[2], 5);
  // Flags with the zombie bit mark a particle the same way.
  world->SetParticleFlags(2, kParticleZombie);
  Frames(1);
  EXPECT_EQ(Particles().Count(), 2);
}

TEST_F(ParticlesTest, AGroupEmptiedByOtherMeansKeepsItsSlotNamingNoGroupUntilDeletedOrJoined) {
  struct Case {
    const char* name;
    std::function<void(int32_t group)> empty;
  } cases[] = {
      {"region", [&](int32_t) { world->DeleteParticlesInCircle(0, 0, 100); }},
      {"zombie flags",
       [&](int32_t group) {
         const PhysicsParticleGroup* g = Particles().Group(group);
         for (int32_t i = g->first; i < g->first + g->count; ++i) world->SetParticleFlags(i, kParticleZombie);
       }},
      {"single deletions",
       [&](int32_t group) {
         const PhysicsParticleGroup* g = Particles().Group(group);
         for (int32_t i = g->first; i < g->first + g->count; ++i) world->DeleteParticle(i);
       }},
  };
  for (const Case& c : cases) {
    for (bool byJoin : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (byJoin ? ", then joined" : ", then deleted"));
      int32_t group = BoxGroup(0, 0, 20, 20);
      c.empty(group);
      // Until the step the group still holds its (marked) particles.
      EXPECT_GT(world->GetParticleGroupCount(group), 0);
      Frames(1);
      EXPECT_EQ(Particles().Group(group), nullptr);
      world->SetParticleGroupFlags(group, kParticleGroupRigid);
      EXPECT_EQ(world->GetParticleGroupFlags(group), 0u);
      EXPECT_EQ(world->GetParticleGroupCount(group), 0);
      EXPECT_EQ(world->GetParticleGroupMass(group), 0);
      EXPECT_EQ(world->GetParticleGroupX(group), 0);

      // The slot stays taken: a new group goes elsewhere, and the old handle never reaches it.
      int32_t next = BoxGroup(300, 0, 20, 20);
      EXPECT_NE(next, group);
      int32_t count = world->GetParticleGroupCount(next);
      ASSERT_GT(count, 0);
      world->JoinParticleGroups(group, next);
      EXPECT_EQ(world->GetParticleGroupCount(next), count);
      EXPECT_EQ(world->GetParticleGroupCount(group), 0);
      if (byJoin)
        world->JoinParticleGroups(next, group);
      else
        world->DeleteParticleGroup(group);
      Frames(1);
      EXPECT_EQ(world->GetParticleGroupCount(next), count);
      EXPECT_EQ(Particles().Count(), count);
      // Deleted or joined, its slot is the lowest empty one again.
      EXPECT_EQ(BoxGroup(0, 0, 20, 20), group);
      world->DeleteParticleGroup(group);
      world->DeleteParticleGroup(next);
      Frames(1);
      EXPECT_EQ(Particles().Count(), 0);
    }
  }
}

TEST_F(ParticlesTest, CategoryFlagsSetThatCategoryOrEveryParticleForZero) {
  for (int32_t category : {1, 2, 2, 3}) world->CreateParticle(0, 0, 0, 0, 0, 0, 1, category);
  world->SetParticleCategoryFlags(2, 8);
  EXPECT_EQ(std::vector<uint32_t>(Particles().Flags(), Particles().Flags() + 4), (std::vector<uint32_t>{0, 8, 8, 0}));
  world->SetParticleCategoryFlags(0, 16);
  EXPECT_EQ(std::vector<uint32_t>(Particles().Flags(), Particles().Flags() + 4),
            (std::vector<uint32_t>{16, 16, 16, 16}));
}

TEST_F(ParticlesTest, AFullSystemMakesNoMoreParticlesAndAHugeShapeNone) {
  Particles().maxCount = 5;
  EXPECT_EQ(world->GetParticleGroupCount(BoxGroup(0, 0, 100, 100)), 5);
  EXPECT_EQ(world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1);
  Particles().maxCount = 0;
  EXPECT_EQ(world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), 5);
  // A shape of millions of lattice points is refused whole, reported in debug mode.
  Physics_EnableAssertReport();
  world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world->SetParticleGroupCircle(1e7f);
  EXPECT_EQ(world->GetParticleGroupCount(world->EndParticleGroup()), 0);
  EXPECT_NE(TakeOutput().find("particle count within limits"), std::string::npos);
  // So is a small shape so far from its origin that a lattice step is lost in the floats' spacing.
  world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world->SetParticleGroupPolygon();
  for (auto [x, y] : {std::pair{4e8f, 0.0f}, {4e8f + 400, 0.0f}, {4e8f + 400, 400.0f}, {4e8f, 400.0f}})
    world->AddParticleGroupPoint(x, y);
  EXPECT_EQ(world->GetParticleGroupCount(world->EndParticleGroup()), 0);
  EXPECT_NE(TakeOutput().find("particle count within limits"), std::string::npos);
  // A place that is not a number makes nothing.
  EXPECT_EQ(world->CreateParticle(0, NAN, 0, 0, 0, 0, 1, 0), -1);
  world->BeginParticleGroup(0, 0, INFINITY, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(world->EndParticleGroup(), -1);
}

// Records written into a buffer filled with 0xEE (a byte no record here holds), from position 10.
class ParticleDataTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    NewBuffer();
  }
  void NewBuffer() {
    buffer.reset(Buffer_New(256, kBufferFixed, 1));
    std::memset(buffer->m_data, 0xEE, 256);
    buffer->Seek(0, 10);
  }
  // The bytes written from position 10 on.
  int32_t Written() const {
    int32_t end = 10;
    while (end < buffer->m_size && buffer->m_data[end] != 0xEE) ++end;
    return end - 10;
  }
  std::unique_ptr<IBuffer> buffer;
};

TEST_F(ParticleDataTest, EachFieldBitAddsItsValuesAndThePositionIsPutBack) {
  world->CreateParticle(1, 10, 20, 30, -40, 0x332211, 0.5f, 7);
  world->CreateParticle(0, 50, 60, 0, 0, 0, 1, 8);
  struct Case {
    int32_t fields, bytesPerParticle;
  } cases[] = {{1, 4}, {2, 8}, {4, 8}, {8, 4}, {16, 4}, {2 + 16, 12}, {31, 28}, {0, 0}, {32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    NewBuffer();
    world->GetParticleData(buffer.get(), c.fields);
    EXPECT_EQ(Written(), 2 * c.bytesPerParticle);
    EXPECT_EQ(buffer->m_position, 10);
  }
  // Every field of the first particle, in order: flags, x, y, speeds, colour 0xAARRGGBB, category.
  NewBuffer();
  world->GetParticleDataOfParticle(0, buffer.get(), 31);
  double v;
  std::vector<double> values;
  for (int32_t type : {kBufferU32, kBufferF32, kBufferF32, kBufferF32, kBufferF32, kBufferU32, kBufferS32}) {
    ASSERT_TRUE(buffer->ReadNumber(type, &v));
    values.push_back(v);
  }
  EXPECT_EQ(values, (std::vector<double>{1, 10, 20, 30, -40, 0x7F112233, 7}));
}

TEST_F(ParticleDataTest, RangesOutsideTheParticlesWriteNothing) {
  world->GetParticleData(buffer.get(), 31);  // no particles at all
  for (int32_t i = 0; i < 3; ++i) world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
  world->WriteParticleData(buffer.get(), 31, 3, 3);
  world->WriteParticleData(buffer.get(), 31, 2, 1);
  world->WriteParticleData(buffer.get(), 31, -1, 2);
  world->WriteParticleData(buffer.get(), 31, 0, 4);
  EXPECT_EQ(Written(), 0);
  world->WriteParticleData(buffer.get(), 31, 2, 3);
  EXPECT_EQ(Written(), 28);
}

TEST_F(ParticleDataTest, IndicesAndHandlesThatNameNothingAreIgnored) {
  int32_t group = BoxGroup(0, 0, 20, 20);
  world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
  int32_t count = Particles().Count();
  for (int32_t bad : {-1, count, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(bad);
    world->DeleteParticle(bad);
    world->SetParticleFlags(bad, kParticleZombie);
    world->GetParticleDataOfParticle(bad, buffer.get(), 31);
    world->GetParticleGroupData(bad, buffer.get(), 31);
    world->SetParticleGroupFlags(bad, 1);
    world->JoinParticleGroups(group, bad);
    world->JoinParticleGroups(bad, group);
    world->DeleteParticleGroup(bad);
    EXPECT_EQ(world->GetParticleGroupFlags(bad), 0u);
    EXPECT_EQ(world->GetParticleGroupCount(bad), 0);
    EXPECT_EQ(world->GetParticleGroupMass(bad), 0);
    EXPECT_EQ(world->GetParticleGroupAngVel(bad), 0);
  }
  EXPECT_EQ(Written(), 0);
  Frames(1);
  EXPECT_EQ(Particles().Count(), count);
  EXPECT_NE(Particles().Group(group), nullptr);
}

// Steps of particles: gravity, fixtures and their bodies.
class ParticleStepTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    Fresh();
  }
  // A new world without gravity, its particles 5 pixels in radius.
  void Fresh() {
    delete world;
    world = new CPhysicsWorld(0.1f, 60);
    world->SetGravity(0, 0);
    Particles().radius = 0.5f;
  }
  // A static body at the origin with the shape.
  void Static(const b2Shape& shape) {
    b2BodyDef def;
    world->World()->CreateBody(&def)->CreateFixture(&shape, 0);
  }
  b2Vec2 Velocity(int32_t i) { return Particles().Velocities()[i]; }
};

TEST_F(ParticleStepTest, GravityTimesTheScaleSpeedsParticlesUpButNotWalls) {
  world->SetGravity(0, 10);
  for (float scale : {1.0f, 0.5f, 0.0f, -1.0f}) {
    SCOPED_TRACE(scale);
    Particles().gravityScale = scale;
    world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
    world->CreateParticle(kParticleWall, 100, 0, 0, 0, 0, 1, 0);
    Frames(1);
    EXPECT_NEAR(Velocity(0).y, 10 * scale / 60, 1e-5);
    EXPECT_NEAR(Particles().Positions()[0].y, 10 * scale / 3600, 1e-6);
    EXPECT_EQ(Velocity(1), b2Vec2(0, 0));
    EXPECT_EQ(Particles().Positions()[1], b2Vec2(10, 0));
    world->DeleteParticle(0);
    world->DeleteParticle(1);
    Frames(1);
  }
}

TEST_F(ParticleStepTest, AGroupMadeAtRestStaysAtRest) {
  // On the lattice a group is made with, a particle's neighbours weigh a shade over 1 together, so the inner
  // particles press the outer rows out a little; the group as a whole stays where it is, and its corner does
  // not move.
  world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world->SetParticleGroupBox(100, 100);
  int32_t group = world->EndParticleGroup();
  b2Vec2 first = Particles().Positions()[0];
  Frames(60);
  EXPECT_EQ(Particles().Positions()[0], first);
  EXPECT_NEAR(world->GetParticleGroupVelX(group), 0, 1e-6);
  EXPECT_NEAR(world->GetParticleGroupVelY(group), 0, 1e-6);
}

TEST_F(ParticleStepTest, FixturesStopParticlesAtTheirSurfaceAndPushThemBack) {
  // A particle meets fixtures as a point: its path ends just outside the surface, and the fixture then
  // pushes it off as a neighbour would.
  struct Case {
    const char* name;
    std::function<void()> make;
    b2Vec2 start, speed;                   // pixels, pixels a second
    std::function<float(b2Vec2)> outside;  // how far out of the fixture a place (metres) lies
    std::function<bool(b2Vec2)> where;     // where the particle ends, in metres
  } cases[] = {
      // The fastest a particle goes, a diameter a step, against a line of no thickness: it stops on it.
      {"fast onto an edge",
       [&] {
         b2EdgeShape edge;
         edge.SetTwoSided(b2Vec2(-10, 5), b2Vec2(10, 5));
         Static(edge);
       },
       b2Vec2(0, 0), b2Vec2(0, 600), [](b2Vec2 p) { return 5 - p.y; }, [](b2Vec2 p) { return p.y < 5; }},
      // Made inside a box, it is pushed out through the nearest face.
      {"inside a box",
       [&] {
         b2PolygonShape box;
         box.SetAsBox(3, 3);
         Static(box);
       },
       b2Vec2(25, 5), b2Vec2(0, 0), nullptr, [](b2Vec2 p) { return p.x > 3 && std::fabs(p.y - 0.5f) < 1e-3f; }},
      {"onto a circle",
       [&] {
         b2CircleShape circle;
         circle.m_radius = 1;
         Static(circle);
       },
       b2Vec2(0, -50), b2Vec2(0, 600), [](b2Vec2 p) { return p.Length() - 1; },
       [](b2Vec2 p) { return p.y < -1 && std::fabs(p.x) < 1e-3f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.make();
    world->CreateParticle(0, c.start.x, c.start.y, c.speed.x, c.speed.y, 0, 1, 0);
    float nearest = b2_maxFloat;
    for (int32_t f = 0; f < 30; ++f) {
      Frames(1);
      if (c.outside) nearest = std::min(nearest, c.outside(Particles().Positions()[0]));
    }
    if (c.outside) {
      EXPECT_GT(nearest, 0) << "it never got in";
      EXPECT_LT(nearest, 0.01f) << "it reached the surface";
      EXPECT_LT(Velocity(0).y, 0) << "pushed back";
    }
    b2Vec2 p = Particles().Positions()[0];
    EXPECT_TRUE(c.where(p)) << p.x << ", " << p.y;
  }
}

TEST_F(ParticleStepTest, AParticleGivesTheBodyItHitsTheImpulseItLoses) {
  // Five particles at 30 m/s, the middle one straight at the centre of a ball of 1 m radius: a dynamic
  // ball takes what the particle loses (a particle of mass 0.5625 kg, a ball of pi kg), so their momentum
  // stays; kinematic and static balls only throw it back. The others pass the ball by.
  for (b2BodyType type : {b2_dynamicBody, b2_kinematicBody, b2_staticBody}) {
    SCOPED_TRACE(type);
    Fresh();
    b2BodyDef def;
    def.type = type;
    def.position.Set(0, 5);
    b2Body* body = world->World()->CreateBody(&def);
    b2CircleShape ball;
    ball.m_radius = 1;
    body->CreateFixture(&ball, 1);
    for (int32_t i = 0; i < 5; ++i) world->CreateParticle(0, -40 + 20.0f * i, 0, 0, 300, 0, 1, 0);
    Frames(60);
    float m = Particles().ParticleMass();
    if (type == b2_dynamicBody) {
      EXPECT_GT(body->GetLinearVelocity().y, 0);
      EXPECT_NEAR(body->GetMass() * body->GetLinearVelocity().y + m * Velocity(2).y, m * 30, 1e-3);
    } else {
      EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0, 0));
      EXPECT_LT(Velocity(2).y, 0);
    }
    EXPECT_NEAR(body->GetLinearVelocity().x, 0, 1e-4);
    EXPECT_NEAR(body->GetAngularVelocity(), 0, 1e-4);
    EXPECT_NEAR(Particles().Positions()[2].x, 0, 1e-4);
    for (int32_t i : {0, 1, 3, 4}) {
      EXPECT_NEAR(Velocity(i).x, 0, 1e-4) << i;
      EXPECT_NEAR(Velocity(i).y, 30, 1e-4) << i;
    }
  }
}

TEST_F(ParticleStepTest, ParticlesFarFromTheOriginStillMeetEachOtherAndFixtures) {
  // 100 km out, far beyond where a 32-bit key of 12 bits of rows and 20 of columns wraps: powder 0.6
  // diameters apart is thrown apart, and a particle falling onto a box there stops on it.
  for (float x : {0.0f, 1e6f, -1e6f}) {
    SCOPED_TRACE(x);
    Fresh();
    world->SetGravity(0, 10);
    b2BodyDef def;
    def.position.Set(x / 10, 20);
    b2PolygonShape box;
    box.SetAsBox(5, 1);
    world->World()->CreateBody(&def)->CreateFixture(&box, 0);
    world->CreateParticle(kParticlePowder, x - 100, 0, 0, 0, 0, 1, 0);
    world->CreateParticle(kParticlePowder, x - 94, 0, 0, 0, 0, 1, 0);
    world->CreateParticle(0, x, 150, 0, 0, 0, 1, 0);
    Frames(120);
    EXPECT_GT(b2Distance(Particles().Positions()[0], Particles().Positions()[1]), 1) << "metres";
    EXPECT_LT(Particles().Positions()[2].y, 19) << "metres: on the box's top";
  }
}

TEST_F(ParticleStepTest, GravityBeyondWhatAFloatHoldsLeavesTheWorldSteppingOn) {
  world->SetGravity(1e38f, 1e38f);
  Particles().gravityScale = 1e38f;
  for (int32_t i = 0; i < 3; ++i) world->CreateParticle(0, 3.0f * i, 0, 0, 0, 0, 1, 0);
  Frames(3);
  world->SetGravity(0, 0);
  Particles().gravityScale = 1;
  world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
  Frames(1);
  EXPECT_EQ(Particles().Count(), 4);
}

}  // namespace
}  // namespace physics
