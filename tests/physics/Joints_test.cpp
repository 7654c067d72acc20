// Joints: what each kind answers for each value code, what setting a code changes, the ids, the joints
// that refuse to be made, and joints going with their bodies (gear joints before the joints they turn).
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Files/Physics/Physics_Check.h"
#include "PhysicsFixture.h"

namespace physics {
namespace {

constexpr float kPi = 3.14159265f;

class JointsTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    // Two balls 3 m apart and a static ground 5 m below between them.
    a = Ball(Instance(0, 0), 0.5f, 1);
    b = Ball(Instance(30, 0), 0.5f, 1);
    ground = Ball(Instance(15, 50), 0.5f, 0);
  }
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
  CPhysicsObject* ground = nullptr;
};

TEST_F(JointsTest, EachKindAnswersTheCodesItHasAndZeroForTheRest) {
  struct Case {
    const char* kind;
    std::function<int32_t()> create;
    std::vector<std::pair<int32_t, float>> values;  // code, value
  };
  Case cases[] = {
      {"distance",
       [&] { return world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false); },
       {{0, 0}, {2, 3}, {3, 0}, {15, 3}, {17, 0}, {18, 0}, {7, 0}, {8, 0}, {22, 0}}},
      {"rope", [&] { return world->CreateRopeJoint(a, b, 0, 0, 30, 0, 50, false); }, {{22, 5}, {15, 0}, {2, 3}}},
      {"revolute",
       [&] { return world->CreateRevoluteJoint(a, b, 15, 0, -kPi / 4, kPi / 4, true, 5, 2, true, false); },
       {{0, 1.5f}, {19, -45}, {20, 45}, {21, 1}, {10, 5}, {7, 2}, {8, 0}, {14, 0}, {15, 0}}},
      {"prismatic",
       [&] { return world->CreatePrismaticJoint(a, b, 15, 0, 1, 0, -10, 10, true, 7, 3, true, false); },
       {{14, 7}, {7, 3}, {11, 0}, {12, 0}, {19, 0}, {10, 0}}},
      {"pulley",
       [&] { return world->CreatePulleyJoint(a, b, 0, -50, 30, -50, 0, 0, 0, 0, 2, false); },
       {{15, 5}, {16, 5}, {1, 0}, {2, 3}, {7, 0}}},
      {"wheel",
       [&] { return world->CreateWheelJoint(a, b, 30, 0, 0, 1, true, 4, 1, 4, 0.7f, false); },
       {{18, 4}, {17, 0.7f}, {10, 4}, {7, 1}, {11, 0}, {14, 0}}},
      {"weld",
       [&] { return world->CreateWeldJoint(a, b, 15, 0, 90, 2, 0.5f, false); },
       {{8, -kPi / 2}, {18, 2}, {17, 0.5f}, {7, 0}}},
      {"friction", [&] { return world->CreateFrictionJoint(a, b, 15, 0, 3, 6, false); }, {{24, 3}, {23, 6}, {18, 0}}},
      {"gear",
       [&] {
         CPhysicsJoint* one =
             PhysicsJoint_Find(world->CreateRevoluteJoint(ground, a, 0, 0, 0, 0, false, 0, 0, false, false));
         CPhysicsJoint* two =
             PhysicsJoint_Find(world->CreateRevoluteJoint(ground, b, 30, 0, 0, 0, false, 0, 0, false, false));
         return world->CreateGearJoint(a, b, one, two, 2);
       },
       {{7, 0}, {4, 0}, {6, 0}, {15, 0}}},
  };
  for (const Case& c : cases) {
    int32_t id = c.create();
    ASSERT_GT(id, 0) << c.kind;
    const CPhysicsJoint* joint = PhysicsJoint_Find(id);
    ASSERT_NE(joint, nullptr) << c.kind;
    for (auto [code, value] : c.values) EXPECT_NEAR(joint->GetValue(code), value, 1e-5) << c.kind << " code " << code;
    EXPECT_EQ(joint->GetValue(25), 0) << c.kind;
  }
}

TEST_F(JointsTest, SettingACodeChangesThatValueAlone) {
  CPhysicsJoint* revolute =
      PhysicsJoint_Find(world->CreateRevoluteJoint(a, b, 15, 0, -kPi / 4, kPi / 4, true, 0, 0, false, false));
  revolute->SetValue(19, -90);
  EXPECT_NEAR(revolute->GetValue(19), -90, 1e-4);
  EXPECT_NEAR(revolute->GetValue(20), 45, 1e-4);
  revolute->SetValue(20, -100);  // below the lower limit: refused
  EXPECT_NEAR(revolute->GetValue(20), 45, 1e-4);
  revolute->SetValue(21, 0);
  EXPECT_EQ(revolute->GetValue(21), 0);
  revolute->SetValue(8, 1);  // a code that only reads
  EXPECT_EQ(revolute->GetValue(8), 0);

  CPhysicsJoint* distance = PhysicsJoint_Find(world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false));
  distance->SetValue(15, 3.5f);  // metres, unconverted
  EXPECT_FLOAT_EQ(distance->GetValue(15), 3.5f);
  distance->SetValue(7, 4);  // no motor
  EXPECT_EQ(distance->GetValue(7), 0);

  CPhysicsJoint* friction = PhysicsJoint_Find(world->CreateFrictionJoint(a, b, 15, 0, 3, 6, false));
  friction->SetValue(24, 8);
  friction->SetValue(23, 9);
  EXPECT_EQ(friction->GetValue(24), 8);
  EXPECT_EQ(friction->GetValue(23), 9);
}

TEST_F(JointsTest, ARigidDistanceHoldsItsLengthARopeOnlyItsMostAndASpringSwings) {
  // Each ball hangs from the ground 2 m above it and falls for two seconds.
  CPhysicsObject* rigid = Ball(Instance(100, 0), 0.1f, 1);
  CPhysicsObject* roped = Ball(Instance(200, 0), 0.1f, 1);
  CPhysicsObject* sprung = Ball(Instance(300, 0), 0.1f, 1);
  CPhysicsObject* top = Ball(Instance(200, -20), 0.1f, 0);
  auto apart = [&](const CPhysicsObject* body, float x) {
    return (body->Body()->GetPosition() - b2Vec2(x, -2)).Length();
  };
  world->CreateDistanceJoint(top, rigid, 100, -20, 100, 0, false);
  world->CreateRopeJoint(top, roped, 200, -20, 200, 0, 30, false);
  CPhysicsJoint* spring = PhysicsJoint_Find(world->CreateDistanceJoint(top, sprung, 300, -20, 300, 0, false));
  spring->SetValue(18, 1);
  // The spring's mass of 0.0314 kg at 1 Hz gives about 1.24 N/m: it stretches to about 2.5 m and back.
  float most[3] = {0, 0, 0}, least[3] = {10, 10, 10};
  for (int32_t frame = 0; frame < 120; ++frame) {
    Frames(1);
    float now[3] = {apart(rigid, 10), apart(roped, 20), apart(sprung, 30)};
    for (int32_t k = 0; k < 3; ++k) {
      most[k] = std::max(most[k], now[k]);
      least[k] = std::min(least[k], now[k]);
    }
  }
  EXPECT_NEAR(least[0], 2, 0.01);
  EXPECT_NEAR(most[0], 2, 0.01);
  EXPECT_NEAR(most[1], 3, 0.02);
  EXPECT_NEAR(apart(roped, 20), 3, 0.02);
  EXPECT_GT(most[2], 2.4);
  EXPECT_LT(most[2], 2.6);
}

TEST_F(JointsTest, ASpringBetweenBodiesOfAnyKindsKeepsThemNumbersAndLeavesUnmovableOnesAlone) {
  // Two bodies 3 m apart joined by a spring of 1 Hz pulling them to 2 m, each kinematic one moving at 2 m/s
  // along x. The spring moves only dynamic bodies; the others go on as they were, and between two bodies
  // that cannot move a spring that may stretch without bound must not turn them to NaN.
  world->SetGravity(0, 0);
  auto body = [&](b2BodyType type, float x) {
    CInstance* instance = Instance(x, 100);
    Bind(instance, type == b2_dynamicBody ? 1.0f : 0.0f, [type](CPhysicsFixture& f) {
      f.SetCircleShape(0.5f);
      f.kinematic = type == b2_kinematicBody;
    });
    CPhysicsObject* object = instance->i_physicsobject;
    if (type == b2_kinematicBody) object->SetLinearVelocity(2, 0);
    return object;
  };
  const b2BodyType kinds[] = {b2_staticBody, b2_kinematicBody, b2_dynamicBody};
  for (b2BodyType first : kinds) {
    for (b2BodyType second : kinds) {
      SCOPED_TRACE(testing::Message() << "kinds " << first << " and " << second);
      CPhysicsObject* ends[2] = {body(first, 200), body(second, 230)};
      CPhysicsJoint* spring =
          PhysicsJoint_Find(world->CreateDistanceJoint(ends[0], ends[1], 200, 100, 230, 100, false));
      ASSERT_NE(spring, nullptr);
      spring->SetValue(18, 1);
      spring->SetValue(15, 2);
      Frames(30);
      for (int32_t k = 0; k < 2; ++k) {
        const b2Body* b = ends[k]->Body();
        EXPECT_TRUE(Physics_Finite(b->GetPosition()) && Physics_Finite(b->GetLinearVelocity())) << "end " << k;
        float startX = k == 0 ? 20.0f : 23.0f;
        if (b->GetType() == b2_staticBody) {
          EXPECT_EQ(b->GetPosition(), b2Vec2(startX, 10)) << "end " << k;
        } else if (b->GetType() == b2_kinematicBody) {
          EXPECT_NEAR(b->GetPosition().x, startX + 1, 1e-4) << "end " << k;
          EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(2, 0)) << "end " << k;
        }
      }
      ends[0]->Free();
      ends[1]->Free();
    }
  }
}

TEST_F(JointsTest, LengthsReadBackAsMadeOrSetDownToZero) {
  struct Case {
    const char* what;
    std::function<int32_t()> create;
    int32_t code;
    float made, set;
  } cases[] = {
      {"distance", [&] { return world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false); }, 15, 3, 0},
      {"distance with one anchor", [&] { return world->CreateDistanceJoint(a, b, 10, 0, 10, 0, false); }, 15, 0, 2},
      {"rope", [&] { return world->CreateRopeJoint(a, b, 0, 0, 30, 0, 50, false); }, 22, 5, 0},
      {"rope of no length", [&] { return world->CreateRopeJoint(a, b, 0, 0, 30, 0, 0, false); }, 22, 0, 0.001f},
  };
  for (const Case& c : cases) {
    CPhysicsJoint* joint = PhysicsJoint_Find(c.create());
    ASSERT_NE(joint, nullptr) << c.what;
    EXPECT_NEAR(joint->GetValue(c.code), c.made, 1e-5) << c.what;
    joint->SetValue(c.code, c.set);
    EXPECT_EQ(joint->GetValue(c.code), c.set) << c.what;
  }
}

TEST_F(JointsTest, AGearTurnsAJointWhoseSecondBodyIsKinematic) {
  // The first joint pins ball A to a kinematic body (its second), the other ball B to the ground: the
  // gear is made, turns B with A, and the kinematic body stays kinematic.
  CInstance* moving = Instance(60, 0);
  Bind(moving, 0, [](CPhysicsFixture& f) {
    f.SetCircleShape(0.5f);
    f.kinematic = 1;
  });
  CPhysicsObject* kinematic = moving->i_physicsobject;
  world->SetGravity(0, 0);
  Physics_EnableAssertReport();
  CPhysicsJoint* one =
      PhysicsJoint_Find(world->CreateRevoluteJoint(a, kinematic, 0, 0, 0, 0, false, 0, 0, false, false));
  CPhysicsJoint* two = PhysicsJoint_Find(world->CreateRevoluteJoint(ground, b, 30, 0, 0, 0, false, 0, 0, false, false));
  ASSERT_GT(world->CreateGearJoint(a, b, one, two, 1), 0);
  EXPECT_EQ(kinematic->Body()->GetType(), b2_kinematicBody);
  EXPECT_EQ(TakeOutput(), "");
  a->Body()->SetAngularVelocity(2);
  Frames(5);
  EXPECT_GT(std::abs(b->Body()->GetAngularVelocity()), 0.5f);
  EXPECT_EQ(kinematic->Body()->GetAngularVelocity(), 0);
}

TEST_F(JointsTest, SettingTheMaximumMotorTorqueOrForceWakesBothBodiesEvenUnchanged) {
  struct Case {
    const char* kind;
    std::function<int32_t()> create;
    int32_t code;
    float value;
  } cases[] = {
      {"revolute",
       [&] { return world->CreateRevoluteJoint(a, b, 15, 0, 0, 0, false, 5, 0, false, false); }, 10, 5},
      {"wheel", [&] { return world->CreateWheelJoint(a, b, 30, 0, 0, 1, false, 4, 0, 4, 0.7f, false); }, 10, 4},
      {"prismatic",
       [&] { return world->CreatePrismaticJoint(a, b, 15, 0, 1, 0, 0, 0, false, 7, 0, false, false); }, 14, 7},
  };
  for (const Case& c : cases) {
    CPhysicsJoint* joint = PhysicsJoint_Find(c.create());
    ASSERT_NE(joint, nullptr) << c.kind;
    a->Body()->SetAwake(false);
    b->Body()->SetAwake(false);
    joint->SetValue(c.code, c.value);
    EXPECT_TRUE(a->Body()->IsAwake()) << c.kind;
    EXPECT_TRUE(b->Body()->IsAwake()) << c.kind;
    EXPECT_EQ(joint->GetValue(c.code), c.value) << c.kind;
    world->DeleteJoint(joint->Id());
  }
}

TEST_F(JointsTest, ASpringKeepsItsFrequencyWhenItsBodyGetsHeavier) {
  // A ball 3 m above the ground is sprung to it at 1 Hz without damping, pulled 1 m (or 1 radian) off
  // its rest and then made four times as heavy: it swings to the other side and stops there half a
  // period, 30 frames, later. A spring worked out once from the lighter ball would take 60.
  world->SetGravity(0, 0);
  struct Case {
    const char* kind;
    std::function<void(CPhysicsObject*)> make;
    std::function<float(const CPhysicsObject*)> speed;
  } cases[] = {
      {"distance",
       [&](CPhysicsObject* ball) {
         CPhysicsJoint* joint = PhysicsJoint_Find(world->CreateDistanceJoint(ground, ball, 15, 50, 15, 20, false));
         joint->SetValue(18, 1);
         joint->SetValue(15, 2);
       },
       [](const CPhysicsObject* ball) { return ball->Body()->GetLinearVelocity().y; }},
      {"wheel",
       [&](CPhysicsObject* ball) {
         world->CreateWheelJoint(ground, ball, 15, 20, 0, 1, false, 0, 0, 1, 0, false);
         ball->SetPosition(1.5f, 3);
       },
       [](const CPhysicsObject* ball) { return ball->Body()->GetLinearVelocity().y; }},
      {"weld",
       [&](CPhysicsObject* ball) {
         world->CreateWeldJoint(ground, ball, 15, 20, 0, 1, 0, false);
         ball->SetRotation(180 / kPi);
       },
       [](const CPhysicsObject* ball) { return ball->Body()->GetAngularVelocity(); }},
  };
  for (const Case& c : cases) {
    CPhysicsObject* ball = Ball(Instance(15, 20), 0.5f, 1);
    c.make(ball);
    ball->SetDensity(0, 4);
    int32_t frame = 1;
    Frames(1);
    float first = c.speed(ball);
    ASSERT_NE(first, 0) << c.kind;
    while (frame < 200 && c.speed(ball) * first > 0) {
      Frames(1);
      ++frame;
    }
    EXPECT_NEAR(frame, 31, 2) << c.kind;
    ball->Free();
  }
}

TEST_F(JointsTest, ASpringOfNoLengthSwingsThroughItsAnchorAndARigidLengthChangesAStepAtATime) {
  // A ball 30 px right of a static ball, without gravity, joined by a distance joint between their
  // centres whose frequency and length are then set. A spring of length 0 swings the ball through the
  // anchor and on as far again; a rigid joint moves it toward a new length 0.2 m a position iteration,
  // 2 m (20 px) a step, however far that length is, and the ball keeps still and awake meanwhile. The
  // figures are those of the frames 0, 15, 30 and 60 of a game that sets the joint up after the first
  // frame's step.
  world->SetGravity(0, 0);
  struct Case {
    const char* what;
    float frequency, length;
    std::vector<std::pair<int32_t, float>> xAfterSteps;
  } cases[] = {
      {"spring of length 0", 1, 0, {{0, 730}, {14, 703.05f}, {29, 674.56f}, {59, 721.57f}}},
      {"rigid made 10 m long", 0, 10, {{0, 730}, {1, 750}, {2, 770}, {3, 790}, {4, 800}, {60, 800}}},
      {"rigid made 1e6 m long", 0, 1e6f, {{1, 750}, {4, 810}, {120, 3130}}},
  };
  for (const Case& c : cases) {
    CPhysicsObject* anchor = Ball(Instance(700, 500), 0.5f, 0);
    CPhysicsObject* ball = Ball(Instance(730, 500), 0.5f, 1);
    CPhysicsJoint* joint = PhysicsJoint_Find(world->CreateDistanceJoint(anchor, ball, 700, 500, 730, 500, false));
    ASSERT_NE(joint, nullptr) << c.what;
    joint->SetValue(18, c.frequency);
    joint->SetValue(15, c.length);
    const CInstance* instance = CPhysicsObject::InstanceOf(ball->Body());
    int32_t steps = 0;
    for (auto [after, x] : c.xAfterSteps) {
      Frames(after - steps);
      steps = after;
      EXPECT_NEAR(instance->i_x, x, 0.01) << c.what << " after " << after;
      if (c.frequency == 0 && ball->Body()->IsAwake()) {
        EXPECT_EQ(ball->Body()->GetLinearVelocity().x, 0) << c.what;
      }
    }
    if (c.length > 100) {
      EXPECT_TRUE(ball->Body()->IsAwake()) << c.what;
    }
    EXPECT_EQ(joint->GetValue(15), c.length) << c.what;
    ball->Free();
    anchor->Free();
  }
}

TEST_F(JointsTest, IdsCountUpApartFromFixtureIds) {
  int32_t first = world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false);
  PhysicsFixture_Delete(PhysicsFixture_Create()->Id());
  EXPECT_EQ(world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false), first + 1);
}

TEST_F(JointsTest, AGearOverTwoStaticDrivenBodiesIsMadeAndOverOneStaticAndOneMovingRefused) {
  // Each revolute joint pins a ball to the body it drives, 1 m to the ball's right. A gear between two
  // static driven bodies is made, is never solved and lets its balls swing as before; a static driven body
  // beside a moving one is refused, in debug mode with the library's check.
  CInstance* spinning = Instance(60, 0);
  Bind(spinning, 0, [](CPhysicsFixture& f) {
    f.SetCircleShape(0.5f);
    f.kinematic = 1;
  });
  struct Case {
    const char* name;
    CPhysicsObject *first, *second;  // the driven bodies
    bool made;
  } cases[] = {
      {"static and static", ground, Ball(Instance(40, 0), 0.5f, 0), true},
      {"static and dynamic", ground, Ball(Instance(40, 0), 0.5f, 1), false},
      {"dynamic and static", Ball(Instance(40, 0), 0.5f, 1), ground, false},
      {"static and kinematic", ground, spinning->i_physicsobject, false},
  };
  Physics_EnableAssertReport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pin = [&](CPhysicsObject* ball, CPhysicsObject* driven) {
      b2Vec2 at = 10 * driven->Body()->GetPosition();
      ball->SetPosition(at.x / 10 - 1, at.y / 10);
      return PhysicsJoint_Find(world->CreateRevoluteJoint(ball, driven, at.x, at.y, 0, 0, false, 0, 0, false, false));
    };
    CPhysicsJoint* one = pin(a, c.first);
    CPhysicsJoint* two = pin(b, c.second);
    ASSERT_TRUE(one != nullptr && two != nullptr);
    TakeOutput();
    int32_t gear = world->CreateGearJoint(a, b, one, two, 1);
    if (c.made) {
      EXPECT_EQ(gear, two->Id() + 1);
      EXPECT_EQ(TakeOutput(), "");
      Frames(30);
      for (const CPhysicsObject* body : {a, b, c.first, c.second}) {
        EXPECT_TRUE(Physics_Finite(body->Body()->GetPosition()));
      }
      EXPECT_EQ(c.first->Body()->GetType(), b2_staticBody);
      EXPECT_EQ(c.second->Body()->GetType(), b2_staticBody);
      // Both balls swing down about their pins alike.
      EXPECT_GT(a->Body()->GetPosition().y - c.first->Body()->GetPosition().y, 0.5f);
      EXPECT_NEAR(b->Body()->GetPosition().y - c.second->Body()->GetPosition().y,
                  a->Body()->GetPosition().y - c.first->Body()->GetPosition().y, 1e-4);
      // It goes with the joints it turns.
      EXPECT_TRUE(world->DeleteJoint(one->Id()));
      EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
      world->DeleteJoint(two->Id());
    } else {
      EXPECT_EQ(gear, -1);
      EXPECT_NE(TakeOutput().find("b2_dynamicBody"), std::string::npos);
      world->DeleteJoint(one->Id());
      world->DeleteJoint(two->Id());
    }
    a->Body()->SetLinearVelocity(b2Vec2(0, 0));
    a->Body()->SetAngularVelocity(0);
    b->Body()->SetLinearVelocity(b2Vec2(0, 0));
    b->Body()->SetAngularVelocity(0);
  }
}

TEST_F(JointsTest, AGearOverAnythingButRevoluteAndPrismaticJointsIsRefusedSilently) {
  int32_t revolute = world->CreateRevoluteJoint(ground, a, 0, 0, 0, 0, false, 0, 0, false, false);
  int32_t distance = world->CreateDistanceJoint(ground, b, 15, 50, 30, 0, false);
  EXPECT_EQ(world->CreateGearJoint(a, b, PhysicsJoint_Find(revolute), PhysicsJoint_Find(distance), 1), -1);
  EXPECT_EQ(world->CreateGearJoint(a, b, PhysicsJoint_Find(distance), PhysicsJoint_Find(distance), 1), -1);
  EXPECT_EQ(TakeOutput(), "");
}

TEST_F(JointsTest, AJointGoesWithEitherBodyAndAGearWithEitherJointItTurns) {
  int32_t distance = world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false);
  int32_t one = world->CreateRevoluteJoint(ground, a, 0, 0, 0, 0, false, 0, 0, false, false);
  int32_t two = world->CreateRevoluteJoint(ground, b, 30, 0, 0, 0, false, 0, 0, false, false);
  int32_t gear = world->CreateGearJoint(a, b, PhysicsJoint_Find(one), PhysicsJoint_Find(two), 1);
  ASSERT_GT(gear, 0);
  EXPECT_TRUE(world->DeleteJoint(one));
  EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
  EXPECT_NE(PhysicsJoint_Find(two), nullptr);
  EXPECT_FALSE(world->DeleteJoint(one));
  Frames(5);

  gear = world->CreateGearJoint(
      a, b, PhysicsJoint_Find(two),
      PhysicsJoint_Find(world->CreateRevoluteJoint(ground, a, 0, 0, 0, 0, false, 0, 0, false, false)), 1);
  ASSERT_GT(gear, 0);
  // The ground carries both revolute joints: freeing it takes them, the gear first.
  ground->Free();
  EXPECT_EQ(PhysicsJoint_Find(two), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
  EXPECT_NE(PhysicsJoint_Find(distance), nullptr);
  b->Free();
  EXPECT_EQ(PhysicsJoint_Find(distance), nullptr);
  Frames(5);
}

TEST_F(JointsTest, AMotorTurnsItsJointAtItsSpeedOnceSwitchedOn) {
  CPhysicsJoint* motor =
      PhysicsJoint_Find(world->CreateRevoluteJoint(ground, a, 0, 0, 0, 0, false, 1000, 3, false, false));
  world->SetGravity(0, 0);
  Frames(10);
  EXPECT_NEAR(a->Body()->GetAngularVelocity(), 0, 1e-6);
  motor->EnableMotor(true);
  Frames(10);
  EXPECT_NEAR(a->Body()->GetAngularVelocity(), 3, 1e-3);
  EXPECT_NEAR(motor->GetValue(7), 3, 1e-6);
}

TEST_F(JointsTest, AWorldGoingTakesTheRecordsOfItsJoints) {
  int32_t id = world->CreateDistanceJoint(a, b, 0, 0, 30, 0, false);
  CInstance* instance = Instance(0, 0);
  Ball(instance, 1, 1);
  delete world;
  world = new CPhysicsWorld(0.1f, 60);
  EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
  EXPECT_EQ(instance->i_physicsobject, nullptr);
}

}  // namespace
}  // namespace physics
