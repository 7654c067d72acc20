// Fixture definitions: their ids, the polygon's point check, chains of any length bound as two-sided
// edges under one key, and what binding reports for definitions it cannot make a fixture of.
#include "PhysicsFixture.h"

namespace physics {
namespace {

using FixtureTest = PhysicsTest;

// Walks the body's own fixture list, so it counts the library's fixtures, not the keys they are
// bound under. A chain adds one for each of its segments: a chain of three open points counts 2
// here but has one key.
int32_t FixtureCount(const CPhysicsObject* object) {
  int32_t count = 0;
  for (const b2Fixture* f = object->Body()->GetFixtureList(); f != nullptr; f = f->GetNext()) ++count;
  return count;
}

TEST_F(FixtureTest, IdsCountUpAndADeletedIdIsNotGivenAgain) {
  int32_t first = PhysicsFixture_Create()->Id();
  int32_t second = PhysicsFixture_Create()->Id();
  EXPECT_EQ(second, first + 1);
  // The first delete finds the id and the second does not. Both low ids could now be thought free,
  // yet the next fixture takes second + 1, so ids come from a running count and a stale id cannot
  // come to mean a newer fixture.
  EXPECT_TRUE(PhysicsFixture_Delete(first));
  EXPECT_FALSE(PhysicsFixture_Delete(first));
  EXPECT_EQ(PhysicsFixture_Find(first), nullptr);
  EXPECT_EQ(PhysicsFixture_Create()->Id(), second + 1);
  PhysicsFixture_Delete(second);
  PhysicsFixture_Delete(second + 1);
}

TEST_F(FixtureTest, PolygonPointsMustRunClockwiseOnScreenWithNoPointOnAnEdgesLine) {
  // Y grows downward, so a right turn on screen has a positive cross product: (10, 0) then (0, 10)
  // gives 100. The anticlockwise row gives -100 and the collinear one 0. In the last row (9, 1)
  // lies inside the triangle of the first three points. Two points alone have no turn to judge, so
  // they pass.
  struct Case {
    const char* name;
    std::vector<b2Vec2> points;
    std::vector<bool> accepted;  // AddPoint's answer for each point
  } cases[] = {
      {"clockwise", {{0, 0}, {10, 0}, {10, 10}}, {true, true, true}},
      {"anticlockwise", {{0, 0}, {10, 10}, {10, 0}}, {true, true, false}},
      {"collinear", {{0, 0}, {5, 0}, {10, 0}}, {true, true, false}},
      {"concave", {{0, 0}, {10, 0}, {10, 10}, {9, 1}}, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetPolygonShape();
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_EQ(fixture->AddPoint(c.points[i].x, c.points[i].y), c.accepted[i]) << c.name << " point " << i;
    // A point that fails the check stays.
    EXPECT_EQ(fixture->Points().size(), c.points.size()) << c.name;
    std::string reported = TakeOutput();
    // In the refused rows just the last point fails, so the last answer stands for the row.
    // Comparing the search result with it checks both ways: the error must appear for a refused
    // row and must be absent for the clockwise one.
    bool refused = !c.accepted.back();
    EXPECT_EQ(reported.find("ERROR: The polygon shape for fixture " + std::to_string(fixture->Id()) +
                            " is concave or ordered anti-clockwise") != std::string::npos,
              refused)
        << c.name << ": " << reported;
    PhysicsFixture_Delete(fixture->Id());
  }
}

TEST_F(FixtureTest, APolygonTakesEightPointsAChainAnyNumberOtherShapesNone) {
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  fixture->SetPolygonShape();
  // An octagon, clockwise on screen.
  const float octagon[8][2] = {{2, 0}, {4, 0}, {6, 2}, {6, 4}, {4, 6}, {2, 6}, {0, 4}, {0, 2}};
  for (const auto& p : octagon) EXPECT_TRUE(fixture->AddPoint(p[0], p[1]));
  // The ninth point is turned away by the limit and is not stored. That differs from a point
  // failing the shape check, which stays in the list, so the size of 8 tells the two refusals
  // apart.
  EXPECT_FALSE(fixture->AddPoint(3, 3));
  EXPECT_EQ(fixture->Points().size(), 8u);

  // Choosing a shape drops the octagon's points: the count below is 20, not 28.
  fixture->SetChainShape(false);
  for (int32_t i = 0; i < 20; ++i) EXPECT_TRUE(fixture->AddPoint(static_cast<float>(i), 0));
  EXPECT_EQ(fixture->Points().size(), 20u);
  // Back to a polygon: the list starts empty again.
  fixture->SetPolygonShape();
  EXPECT_TRUE(fixture->Points().empty());
  EXPECT_TRUE(fixture->AddPoint(1, 1));

  fixture->SetCircleShape(1);
  EXPECT_FALSE(fixture->AddPoint(1, 1));
  // An edge keeps its two ends in the same point list, so a size of 2 means the refused point was
  // not added.
  fixture->SetEdgeShape(0, 0, 1, 1);
  EXPECT_FALSE(fixture->AddPoint(1, 1));
  EXPECT_EQ(fixture->Points().size(), 2u);
  PhysicsFixture_Delete(fixture->Id());
}

TEST_F(FixtureTest, AChainIsOneKeyOfTwoSidedEdgesThatStopABallFromEitherSide) {
  Pairs({{0, 1}});
  // Makes the callback that Bind runs on a new fixture. The inner lambda copies loop and points
  // because it runs after this call has returned.
  auto chain = [](bool loop, std::vector<b2Vec2> points) {
    return [=](CPhysicsFixture& f) {
      f.SetChainShape(loop);
      for (const b2Vec2& p : points) f.AddPoint(p.x, p.y);
    };
  };
  CInstance* ground = Instance(0, 0, 0);
  // Left to right and right to left: a one-sided chain would stop the ball in one order only.
  EXPECT_EQ(Bind(ground, 0, chain(false, {{-5, 0}, {0, 0}, {5, 0}})), 0);
  // Chain points are in metres and instance positions in pixels, ten to the metre. This chain
  // spans 15 to 25 m, so the ball at 200 px, or 20 m, comes down on its middle.
  EXPECT_EQ(Bind(ground, 0, chain(false, {{25, 0}, {20, 0}, {15, 0}})), 1);
  EXPECT_EQ(Bind(ground, 0, chain(true, {{40, 0}, {45, 0}, {45, 5}, {40, 5}})), 2);
  CPhysicsObject* body = ground->i_physicsobject;
  // Three open points make 2 segments. The loop's four points make 4, the last one joining the end
  // to the start.
  EXPECT_EQ(body->Binding(0)->fixtures.size(), 2u);
  EXPECT_EQ(body->Binding(2)->fixtures.size(), 4u);

  CPhysicsObject* left = Ball(Instance(0, -20, 1), 0.5f, 1);
  CPhysicsObject* right = Ball(Instance(200, -20, 1), 0.5f, 1);
  Frames(120);
  // Y grows downward and the chains lie at y = 0, so a ball of radius 0.5 m at rest on one has its
  // centre at -0.5.
  EXPECT_NEAR(left->Body()->GetPosition().y, -0.5, 0.02);
  EXPECT_NEAR(right->Body()->GetPosition().y, -0.5, 0.02);

  // Removing the key takes every segment: the ball falls through.
  EXPECT_TRUE(body->RemoveFixture(0));
  // The three chains made 2 + 2 + 4 = 8 fixtures, and key 0 takes its 2 with it.
  EXPECT_EQ(FixtureCount(body), 6);
  Frames(30);
  EXPECT_GT(left->Body()->GetPosition().y, 0);
}

TEST_F(FixtureTest, BindingWhatCannotBeAFixtureIsReportedAndBindsNothing) {
  CInstance* instance = Instance(0, 0);
  struct Case {
    const char* name;
    std::function<void(CPhysicsFixture&)> shape;
    const char* message;
  } cases[] = {
      {"no shape", [](CPhysicsFixture&) {}, "No fixture shape data present for <undefined>\n"},
      {"two-point polygon",
       [](CPhysicsFixture& f) {
         f.SetPolygonShape();
         f.AddPoint(0, 0);
         f.AddPoint(1, 0);
       },
       "Too few vertices in polygon shape fixture for <undefined>"},
      {"one-point chain",
       [](CPhysicsFixture& f) {
         f.SetChainShape(false);
         f.AddPoint(0, 0);
       },
       "Too few vertices in chain shape fixture for <undefined>"},
      {"two-point loop",
       [](CPhysicsFixture& f) {
         // Two points are enough for an open chain but not for a loop, which needs a third.
         f.SetChainShape(true);
         f.AddPoint(0, 0);
         f.AddPoint(1, 0);
       },
       "Too few vertices in chain shape fixture for <undefined>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bind(instance, 1, c.shape), -1) << c.name;
    // The instance had no body before, and a failed bind must not leave an empty one behind.
    EXPECT_EQ(instance->i_physicsobject, nullptr) << c.name;
    std::string reported = TakeOutput();
    EXPECT_NE(reported.find(c.message), std::string::npos) << c.name << ": " << reported;
    TearDown();  // a fatal report ends the game; the next case starts afresh
    SetUp();
    instance = Instance(0, 0);
  }
}

TEST_F(FixtureTest, AChainBoundTwiceIsMadeAgainFromItsPoints) {
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  fixture->SetChainShape(false);
  fixture->AddPoint(0, 0);
  fixture->AddPoint(1, 0);
  CInstance* a = Instance(0, 0);
  CInstance* b = Instance(0, 0);
  // Binding must leave the definition's points in place, or the second bind would have nothing to
  // build from. Both calls return 0 because keys are counted separately on each object.
  EXPECT_EQ(world->BindFixture(fixture, a, 0, 0), 0);
  EXPECT_EQ(world->BindFixture(fixture, b, 0, 0), 0);
  EXPECT_EQ(FixtureCount(b->i_physicsobject), 1);
  EXPECT_EQ(TakeOutput(), "");
  PhysicsFixture_Delete(fixture->Id());
}

}  // namespace
}  // namespace physics
