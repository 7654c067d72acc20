// The physics debug views drawn on a cleared screen: what each flag of the world's view draws and in which
// colours, and one body's view of its shapes and joints in the draw colour.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "GraphicsFixture.h"

namespace gfx {
namespace {

constexpr uint32_t kScriptWhiteColour = 0xFFFFFF;
constexpr uint32_t kCleared = 0;  // what the cleared screen reads back as

// A world of scale metres a pixel without gravity, holding bodies made straight in the library.
class PhysicsDebugScreen : public Screen {
 protected:
  void MakeWorld(float scale) { world = std::make_unique<CPhysicsWorld>(scale, 60); }
  // A body at (x, y) metres with a box of half sizes in metres.
  b2Body* BoxBody(b2BodyType type, float x, float y, float halfWidth, float halfHeight) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    body->CreateFixture(&box, 1);
    return body;
  }
  std::unique_ptr<CPhysicsWorld> world;
};

int Count(const Image& image, uint32_t colour) { return static_cast<int>(image.Where(colour).size()); }

TEST_F(PhysicsDebugScreen, OrientedBoxesCoreShapesAndContactPairsDrawNothing) {
  MakeWorld(0.1f);
  // The first two touch, and their fixtures' collision words let them collide.
  PhysicsBinding binding;
  binding.category = binding.mask = 1;
  for (b2Body* body : {BoxBody(b2_staticBody, 10, 10, 2, 2), BoxBody(b2_dynamicBody, 11, 10, 1, 1)})
    body->GetFixtureList()->GetUserData().pointer = reinterpret_cast<uintptr_t>(&binding);
  BoxBody(b2_dynamicBody, 30, 10, 1, 1);
  world->CreateParticle(0, 200, 200, 0, 0, 0x0000FF, 1, 0);
  world->World()->Step(1.0f / 60, 8, 3);
  ASSERT_NE(world->World()->GetContactList(), nullptr);
  for (int32_t flags : {16, 32, 64, 16 | 32 | 64}) {
    world->DrawDebug(flags);
    Image image = ReadScreen();
    EXPECT_EQ(Count(image, kCleared), kWidth * kHeight) << flags;
  }
}

TEST_F(PhysicsDebugScreen, CentresOfMassShowTheBodysAxesFourTenthsOfAMetreLong) {
  // A red line along the body's x axis and a blue one along its y axis from its centre; a line leaves out
  // its first pixel.
  struct Case {
    float scale;
    int length;  // pixels
  } cases[] = {{0.1f, 4}, {0.01f, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    GR_Draw_Clear(0);
    MakeWorld(c.scale);
    BoxBody(b2_staticBody, 100 * c.scale, 100 * c.scale, 1 * c.scale, 1 * c.scale);
    world->DrawDebug(4);
    Image image = ReadScreen();
    EXPECT_EQ(Count(image, kRed), c.length);
    EXPECT_EQ(Count(image, kBlue), c.length);
    EXPECT_EQ(image.At(100 + c.length, 100), kRed);
    EXPECT_EQ(image.At(100, 100 + c.length), kBlue);
  }
}

TEST_F(PhysicsDebugScreen, ShapesAreFilledInTheLibrarysColoursAndParticlesRingedInTheirOwn) {
  MakeWorld(0.1f);
  BoxBody(b2_staticBody, 10, 10, 2, 2);  // 80..120 pixels each way
  world->Particles().radius = 0.5f;
  world->CreateParticle(0, 300, 200, 0, 0, 0x00FF00, 1, 0);
  world->DrawDebug(1);
  Image image = ReadScreen();
  // A static body's colour (0.5, 0.9, 0.5), each component x 256.
  EXPECT_EQ(image.At(100, 100), 0xFF80E680u);
  // The particle: a ring of radius 5 pixels round (300, 200), its inside left clear.
  EXPECT_GT(Count(image, kGreen), 10);
  EXPECT_EQ(image.At(300, 200), kCleared);
  // Bounding boxes alone outline the box and leave its inside clear.
  GR_Draw_Clear(0);
  world->DrawDebug(8);
  image = ReadScreen();
  EXPECT_EQ(image.At(100, 100), kCleared);
  EXPECT_GT(Count(image, kCleared), kWidth * kHeight - 400);
  EXPECT_LT(Count(image, kCleared), kWidth * kHeight - 100);
}

TEST_F(PhysicsDebugScreen, JointsAreDrawnOnlyWithTheirFlag) {
  MakeWorld(0.1f);
  b2Body* a = BoxBody(b2_staticBody, 10, 10, 0.5f, 0.5f);
  b2Body* b = BoxBody(b2_dynamicBody, 30, 10, 0.5f, 0.5f);
  b2DistanceJointDef joint;
  joint.Initialize(a, b, a->GetPosition(), b->GetPosition());
  world->World()->CreateJoint(&joint);
  world->DrawDebug(1 | 4 | 8);
  // Between the boxes (105..295 pixels across) only the joint draws.
  auto between = [](const Image& image) {
    int lit = 0;
    for (int x = 110; x <= 290; ++x) lit += image.At(x, 100) != kCleared;
    return lit;
  };
  EXPECT_EQ(between(ReadScreen()), 0);
  world->DrawDebug(2);
  EXPECT_GT(between(ReadScreen()), 100);
}

TEST_F(PhysicsDebugScreen, EveryJointIsOneColourFromTheBodiesThroughItsAnchorsADistanceJointBetweenThem) {
  // Bodies at (100, 100) and (400, 100) pixels; a distance joint is the line between its anchors, a
  // pulley its ropes and the line between its ground anchors, any other joint (a rope too) runs from body
  // A through both anchors to body B, and a revolute joint has no ring round it.
  constexpr uint32_t kJoint = 0xFF80CCCC;  // (0.5, 0.8, 0.8) x 256
  MakeWorld(0.01f);
  struct Case {
    const char* kind;
    std::function<int32_t(CPhysicsObject*, CPhysicsObject*)> create;
    std::vector<std::pair<int, int>> lit;
  } cases[] = {
      {"distance", [&](auto a, auto b) { return world->CreateDistanceJoint(a, b, 100, 150, 400, 150, false); },
       {{250, 150}}},
      {"revolute",
       [&](auto a, auto b) { return world->CreateRevoluteJoint(a, b, 250, 100, 0, 0, false, 0, 0, false, false); },
       {{150, 100}, {350, 100}}},
      {"rope", [&](auto a, auto b) { return world->CreateRopeJoint(a, b, 100, 150, 400, 150, 400, false); },
       {{100, 125}, {250, 150}, {400, 125}}},
      {"pulley",
       [&](auto a, auto b) { return world->CreatePulleyJoint(a, b, 100, 30, 400, 30, 0, 0, 0, 0, 1, false); },
       {{100, 65}, {400, 65}, {250, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    GR_Draw_Clear(0);
    CPhysicsObject a(world.get(), BoxBody(b2_dynamicBody, 1, 1, 0.05f, 0.05f), -1, 0, 0);
    CPhysicsObject b(world.get(), BoxBody(b2_dynamicBody, 4, 1, 0.05f, 0.05f), -1, 0, 0);
    ASSERT_GT(c.create(&a, &b), 0);
    world->DrawDebug(2);
    Image image = ReadScreen();
    for (auto [x, y] : c.lit) EXPECT_EQ(image.At(x, y), kJoint) << x << "," << y;
    // Nothing but the joint's lines, and nothing off them.
    EXPECT_EQ(Count(image, kCleared) + Count(image, kJoint), kWidth * kHeight);
    if (std::string(c.kind) == "distance") EXPECT_EQ(image.At(100, 125), kCleared);
    if (std::string(c.kind) == "revolute")
      for (int y = 0; y < kHeight; ++y)
        if (y < 98 || y > 102) EXPECT_EQ(image.At(250, y), kCleared) << y;
    world->World()->DestroyBody(a.Body());
    world->World()->DestroyBody(b.Body());
  }
}

TEST_F(PhysicsDebugScreen, AChainRingsEachVertexButTheLastAndAnEdgeNone) {
  // A chain bound from a script is an edge fixture per segment: (50, 100) to (150, 100) pixels in two,
  // with a ring of 0.05 m (5 pixels) round its first two vertices.
  MakeWorld(0.01f);
  b2BodyDef def;
  b2Body* body = world->World()->CreateBody(&def);
  PhysicsBinding chain, edge;
  chain.chain = true;
  b2Vec2 points[] = {{0.5f, 1}, {1, 1}, {1.5f, 1}};
  for (int i = 0; i < 2; ++i) {
    b2EdgeShape shape;
    shape.SetTwoSided(points[i], points[i + 1]);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.userData.pointer = reinterpret_cast<uintptr_t>(&chain);
    chain.fixtures.push_back(body->CreateFixture(&fixture));
  }
  b2EdgeShape shape;
  shape.SetTwoSided(b2Vec2(0.5f, 3), b2Vec2(1.5f, 3));  // a plain edge at y 300
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.userData.pointer = reinterpret_cast<uintptr_t>(&edge);
  edge.fixtures.push_back(body->CreateFixture(&fixture));
  world->DrawDebug(1);
  Image image = ReadScreen();
  // Lit pixels off the line near (x, y), within the ring's reach.
  auto ring = [&](int x, int y) {
    int lit = 0;
    for (int dy = -7; dy <= 7; ++dy)
      for (int dx = -7; dx <= 7; ++dx)
        if (std::abs(dy) > 2) lit += image.At(x + dx, y + dy) != kCleared;
    return lit;
  };
  EXPECT_GT(ring(50, 100), 6);
  EXPECT_GT(ring(100, 100), 6);
  EXPECT_EQ(ring(150, 100), 0);
  EXPECT_EQ(ring(50, 300), 0);
  EXPECT_EQ(image.At(75, 100), 0xFF80E680u);  // a static body's colour
  EXPECT_EQ(image.At(125, 100), 0xFF80E680u);
  EXPECT_EQ(image.At(100, 300), 0xFF80E680u);
}

TEST_F(PhysicsDebugScreen, LibraryColoursBecomeDrawColoursTimes256KeepingTheLow8Bits) {
  MakeWorld(0.1f);
  CPhysicsDebugRender render(world.get());
  struct Case {
    b2Color colour;
    uint32_t drawColour;  // 0xBBGGRR
  } cases[] = {
      {b2Color(1, 1, 1), 0x000000},
      {b2Color(0.5f, 0.25f, 0.999f), 0xFF4080},
      {b2Color(0, 0.9f, 0), 0x00E600},
  };
  for (const Case& c : cases) {
    render.DrawSegment(b2Vec2(0, 0), b2Vec2(1, 1), c.colour);
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, c.drawColour);
  }
  // Points are not drawn.
  GR_Draw_Clear(0);
  render.DrawPoint(b2Vec2(10, 10), 5, b2Color(1, 0.5f, 0.5f));
  EXPECT_EQ(Count(ReadScreen(), kCleared), kWidth * kHeight);
}

TEST_F(PhysicsDebugScreen, ABodysViewRingsItsCirclesRoundTheBodyAndOutlinesItsPolygons) {
  MakeWorld(0.1f);
  b2BodyDef def;
  def.position.Set(20, 20);  // (200, 200) pixels
  b2Body* body = world->World()->CreateBody(&def);
  b2CircleShape circle;
  circle.m_radius = 1;       // 10 pixels
  circle.m_p.Set(5, 0);      // 50 pixels to the right of the body
  body->CreateFixture(&circle, 1);
  b2PolygonShape box;
  box.SetAsBox(3, 3, b2Vec2(-10, 0), 0);  // 70..130 x 170..230 pixels
  body->CreateFixture(&box, 1);
  CPhysicsObject object(world.get(), body, -1, 0, 0);
  GR_Draw_SetColour(kScriptWhiteColour);
  object.DrawDebug(10);
  Image image = ReadScreen();
  // The ring round (200, 200), nothing round (250, 200).
  int ring = 0, offset = 0;
  for (int y = 185; y <= 215; ++y)
    for (int x = 185; x <= 215; ++x) ring += image.At(x, y) == kWhite;
  for (int y = 185; y <= 215; ++y)
    for (int x = 235; x <= 265; ++x) offset += image.At(x, y) == kWhite;
  EXPECT_GT(ring, 20);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(image.At(200, 200), kCleared);
  // The box's outline, its inside clear.
  EXPECT_EQ(image.At(100, 230), kWhite);
  EXPECT_EQ(image.At(130, 200), kWhite);
  EXPECT_EQ(image.At(100, 200), kCleared);
}

}  // namespace
}  // namespace gfx
