// The world's frame: how many library steps of what length a frame takes, where a new body is placed and
// where its instance is put back, what each kind of body does with forces, velocities and gravity, and
// which objects' fixtures collide through the 32 collision categories.
#include <cmath>

#include "Files/Code/Code_Value.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Variable/Variable_BuiltInPhysics.h"
#include "PhysicsFixture.h"

namespace physics {
namespace {

constexpr float kPi = 3.14159265f;

using WorldTest = PhysicsTest;

TEST_F(WorldTest, AFrameStepsUpdateSpeedOverRoomSpeedTimesTheLastStepCutShort) {
  // A ball falling from rest under 10 m/s²: each step of h adds 10 h to the speed, then moves by the new
  // speed times h. Two steps of 1/60 s: speed 20/60, drop (1 + 2) 10/3600.
  struct Case {
    int32_t updateSpeed, roomSpeed;
    float speed, drop;
  } cases[] = {
      {60, 30, 20.0f / 60, 30.0f / 3600},                  // two steps of 1/60 s
      {60, 60, 10.0f / 60, 10.0f / 3600},                  // one step
      {60, 50, 12.0f / 60, 12.4f / 3600},                  // 1/60 s, then 0.2/60 s at 1.2 x 10/60
      {30, 60, 10.0f / 60, 10.0f / 3600},                  // half a step of 1/30 s
      {0, 60, 0, 0},                                       // no step
      {-30, 60, 0, 0},                                     // no step
      {120, 30, 40.0f / 120, 100.0f / (120.0f * 120.0f)},  // four steps of 1/120 s: (1+2+3+4) 10/120²
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.updateSpeed) + " at " + std::to_string(c.roomSpeed));
    CPhysicsObject* ball = Ball(Instance(0, 0), 1, 1);
    world->m_updateSpeed = c.updateSpeed;
    world->Update(c.roomSpeed, false);
    EXPECT_NEAR(ball->Body()->GetLinearVelocity().y, c.speed, 1e-5);
    EXPECT_NEAR(ball->Body()->GetPosition().y, c.drop, 1e-6);
    ball->Free();
  }
}

TEST_F(WorldTest, WithoutStepsInstancesStillFollowTheirBodiesButARoomSpeedOfZeroDoesNothing) {
  CInstance* instance = Instance(40, 20);
  CPhysicsObject* ball = Ball(instance, 1, 1);
  ball->SetPosition(5, 6);
  world->Update(0, false);
  EXPECT_EQ(instance->i_x, 40);
  world->m_updateSpeed = 0;
  world->Update(60, false);
  EXPECT_FLOAT_EQ(instance->i_x, 50);
  EXPECT_FLOAT_EQ(instance->i_y, 60);
  EXPECT_FLOAT_EQ(ball->Body()->GetPosition().y, 6);
}

TEST_F(WorldTest, ANewBodySitsAtTheInstanceLessItsTurnedOffsetAndTheInstanceReturnsThere) {
  // Image angle 90 is the body angle -π/2: the offset (10, 0) turns to (0, -10), so the body of an
  // instance at (100, 50) sits at (100, 60) pixels.
  CInstance* instance = Instance(100, 50);
  instance->SetImageAngle(90);
  Bind(
      instance, 1, [](CPhysicsFixture& f) { f.SetCircleShape(1); }, 10, 0);
  b2Body* body = instance->i_physicsobject->Body();
  EXPECT_NEAR(body->GetPosition().x, 10.0, 1e-5);
  EXPECT_NEAR(body->GetPosition().y, 6.0, 1e-5);
  EXPECT_NEAR(body->GetAngle(), -kPi / 2, 1e-6);
  world->m_updateSpeed = 0;
  world->Update(60, false);
  EXPECT_NEAR(instance->i_x, 100, 1e-4);
  EXPECT_NEAR(instance->i_y, 50, 1e-4);
  EXPECT_FLOAT_EQ(instance->i_imageangle, 90);

  // Without an offset the instance sits exactly on the body.
  CInstance* plain = Instance(33, 44);
  Ball(plain, 1, 1)->SetPosition(1.5f, 2.5f);
  world->Update(60, false);
  EXPECT_EQ(plain->i_x, 15);
  EXPECT_EQ(plain->i_y, 25);
}

TEST_F(WorldTest, TheDefinitionsDensityAndKinematicMarkChooseTheBodyType) {
  struct Case {
    float density;
    bool kinematic;
    b2BodyType type;
  } cases[] = {{0, false, b2_staticBody},
               {0, true, b2_kinematicBody},
               {0.5f, true, b2_dynamicBody},
               {0.5f, false, b2_dynamicBody}};
  for (const Case& c : cases) {
    CInstance* instance = Instance(0, 0);
    Bind(instance, c.density, [&](CPhysicsFixture& f) {
      f.SetCircleShape(1);
      if (c.kinematic) f.kinematic = 1;
    });
    EXPECT_EQ(instance->i_physicsobject->Body()->GetType(), c.type) << c.density << " " << c.kinematic;
  }
}

TEST_F(WorldTest, FixtureKeysCountUpPerBodyAndALaterBindingIgnoresItsOffsets) {
  CInstance* instance = Instance(10, 10);
  auto circle = [](CPhysicsFixture& f) { f.SetCircleShape(1); };
  EXPECT_EQ(Bind(instance, 1, circle), 0);
  EXPECT_EQ(Bind(instance, 1, circle, 50, 50), 1);
  CPhysicsObject* object = instance->i_physicsobject;
  EXPECT_EQ(object->Body()->GetPosition(), b2Vec2(1, 1));
  EXPECT_EQ(object->XOffset(), 0);
  EXPECT_TRUE(object->RemoveFixture(0));
  EXPECT_FALSE(object->RemoveFixture(0));
  EXPECT_EQ(object->GetFriction(0), 0);
  EXPECT_EQ(Bind(instance, 1, circle), 2);
}

TEST_F(WorldTest, ForcesAndImpulsesMoveOnlyDynamicBodies) {
  // A ball of radius 1 m and density 1 weighs π kg: an impulse of π N s gives it 1 m/s.
  CPhysicsObject* dynamic = Ball(Instance(0, 0), 1, 1);
  CPhysicsObject* kinematic = nullptr;
  {
    CInstance* instance = Instance(100, 0);
    Bind(instance, 0, [](CPhysicsFixture& f) {
      f.SetCircleShape(1);
      f.kinematic = 1;
    });
    kinematic = instance->i_physicsobject;
  }
  CPhysicsObject* still = Ball(Instance(200, 0), 1, 0);
  kinematic->Body()->SetAwake(false);
  for (CPhysicsObject* body : {dynamic, kinematic, still}) {
    body->ApplyImpulse(body->Body()->GetPosition().x, 0, kPi, 0);
    body->ApplyForce(body->Body()->GetPosition().x, 0, 100, 0);
    body->ApplyTorque(5);
  }
  EXPECT_NEAR(dynamic->Body()->GetLinearVelocity().x, 1, 1e-5);
  EXPECT_EQ(kinematic->Body()->GetLinearVelocity().x, 0);
  EXPECT_FALSE(kinematic->Body()->IsAwake());
  EXPECT_EQ(still->Body()->GetLinearVelocity().x, 0);
}

TEST_F(WorldTest, AForceAppliedOnceActsInTheFramesFirstStepOnly) {
  // Four steps of 1/120 s a frame: π N on a ball of π kg gives 1 m/s² for the first step alone, 1/120
  // m/s, and nothing in the next frame. A torque likewise.
  world->SetGravity(0, 0);
  world->m_updateSpeed = 120;
  CPhysicsObject* ball = Ball(Instance(0, 0), 1, 1);
  float inertia = ball->Body()->GetInertia();
  ball->ApplyForce(0, 0, kPi, 0);
  ball->ApplyTorque(inertia);
  for (int32_t frame = 0; frame < 2; ++frame) {
    world->Update(30, false);
    EXPECT_NEAR(ball->Body()->GetLinearVelocity().x, 1.0f / 120, 1e-6) << "frame " << frame;
    EXPECT_NEAR(ball->Body()->GetAngularVelocity(), 1.0f / 120, 1e-6) << "frame " << frame;
  }
}

TEST_F(WorldTest, AVelocityTurnsAStaticBodyKinematicButASpinLeavesItStill) {
  CPhysicsObject* spun = Ball(Instance(0, 0), 1, 0);
  spun->SetAngularVelocity(90);
  EXPECT_EQ(spun->Body()->GetType(), b2_staticBody);
  EXPECT_EQ(spun->Body()->GetAngularVelocity(), 0);
  CPhysicsObject* stopped = Ball(Instance(100, 0), 1, 0);
  stopped->SetLinearVelocity(0, 0);
  EXPECT_EQ(stopped->Body()->GetType(), b2_staticBody);
  CPhysicsObject* pushed = Ball(Instance(200, 0), 1, 0);
  pushed->SetLinearVelocity(3, 0);
  EXPECT_EQ(pushed->Body()->GetType(), b2_kinematicBody);
  Frames(1);
  EXPECT_NEAR(pushed->Body()->GetPosition().x, 20 + 3.0 / 60, 1e-5);
}

TEST_F(WorldTest, ADensityChangeWeighsTheBodyAtOnce) {
  CPhysicsObject* ball = Ball(Instance(0, 0), 1, 1);
  EXPECT_NEAR(ball->Body()->GetMass(), kPi, 1e-5);
  ball->SetDensity(0, 2);
  EXPECT_NEAR(ball->Body()->GetMass(), 2 * kPi, 1e-5);
  EXPECT_EQ(ball->GetDensity(0), 2);
}

TEST_F(WorldTest, TheBodysRotationIsTheImageAngleNegated) {
  CInstance* instance = Instance(0, 0);
  CPhysicsObject* box = Block(instance, 1, 1, 1);
  box->SetRotation(90);
  EXPECT_NEAR(box->Body()->GetAngle(), kPi / 2, 1e-6);
  world->m_updateSpeed = 0;
  world->Update(60, false);
  EXPECT_FLOAT_EQ(instance->i_imageangle, -90);
}

TEST_F(WorldTest, GravityOfNothingWakesNobodyAndAnyOtherWakesSleepingDynamicBodies) {
  CPhysicsObject* ball = Ball(Instance(0, 0), 1, 1);
  ball->Body()->SetAwake(false);
  world->SetGravity(0, 0);
  EXPECT_FALSE(ball->Body()->IsAwake());
  world->SetGravity(0.5f, 0);
  EXPECT_TRUE(ball->Body()->IsAwake());
}

TEST_F(WorldTest, WakingABodyThatIsAwakeDoesNotPutOffItsSleep) {
  // A box settling on the ground falls asleep after half a second of rest, at the same frame whether or
  // not a gravity was set (which wakes the sleeping) while it was awake.
  Pairs({{1, 2}});
  auto sleepsAt = [&](bool setGravity) {
    CPhysicsObject* ground = Block(Instance(0, 100, 2), 5, 0.5f, 0);
    CPhysicsObject* box = Block(Instance(0, 90, 1), 0.5f, 0.5f, 1);
    int32_t frame = 0;
    for (; frame < 300 && box->Body()->IsAwake(); ++frame) {
      if (setGravity && frame == 10) world->SetGravity(0, 10);
      Frames(1);
    }
    box->Free();
    ground->Free();
    return frame;
  };
  int32_t untouched = sleepsAt(false);
  EXPECT_LT(untouched, 100);
  EXPECT_EQ(sleepsAt(true), untouched);
}

TEST_F(WorldTest, AStaticBodySleepsAsItsDefinitionSaysAndThenAsTheIslandsThatReachIt) {
  // phy_sleeping of static bodies: alone, each keeps the flag it was made with until something wakes it;
  // a floor sleeps when the island of the box resting on it falls asleep, and wakes with it.
  auto sleeping = [](CPhysicsObject* object) {
    ScriptValue value;
    EXPECT_TRUE(GV_PhySleeping(CPhysicsObject::InstanceOf(object->Body()), 0, &value));
    return ScriptValue_NumberOrZero(&value);
  };
  CPhysicsObject* awake = Ball(Instance(-100, 0), 1, 0);
  CInstance* made = Instance(-200, 0);
  Bind(made, 0, [](CPhysicsFixture& f) {
    f.SetCircleShape(1);
    f.awake = 0;
  });
  CPhysicsObject* asleep = made->i_physicsobject;
  Pairs({{1, 2}});
  CPhysicsObject* floor = Block(Instance(0, 100, 2), 5, 0.5f, 0);
  CPhysicsObject* box = Block(Instance(0, 90, 1), 0.5f, 0.5f, 1);
  EXPECT_EQ(sleeping(awake), 0);
  EXPECT_EQ(sleeping(asleep), 1);
  EXPECT_EQ(sleeping(floor), 0);

  int32_t frame = 0;
  for (; frame < 300 && sleeping(box) == 0; ++frame) {
    Frames(1);
    EXPECT_EQ(sleeping(floor), sleeping(box)) << frame;
  }
  ASSERT_LT(frame, 300);
  EXPECT_EQ(sleeping(floor), 1);
  Frames(60);
  EXPECT_EQ(sleeping(floor), 1);
  EXPECT_EQ(sleeping(awake), 0);
  EXPECT_EQ(sleeping(asleep), 1);

  // The box woken, its island wakes the floor at the next step.
  box->ApplyImpulse(0, 9, 0, -1);
  Frames(1);
  EXPECT_EQ(sleeping(box), 0);
  EXPECT_EQ(sleeping(floor), 0);
  // Joining bodies wakes both.
  world->CreateDistanceJoint(asleep, awake, -200, 0, -100, 0, false);
  EXPECT_EQ(sleeping(asleep), 0);
}

double PhySleeping(const CPhysicsObject* object) {
  ScriptValue value;
  EXPECT_TRUE(GV_PhySleeping(CPhysicsObject::InstanceOf(object->Body()), 0, &value));
  return ScriptValue_NumberOrZero(&value);
}

TEST_F(WorldTest, ABoxMadeRestingOnAFloorFallsAsleepAfterHalfASecondOfSteps) {
  // Made with its bottom on the floor's top or a hair above it, within the distance at which the
  // time-of-impact solve takes the two as touching from the start: 30 steps of 1/60 s.
  Pairs({{1, 2}});
  for (float above : {0.0f, 0.03f, 0.05f}) {
    CPhysicsObject* floor = Block(Instance(0, 100, 2), 5, 0.5f, 0);
    CPhysicsObject* box = Block(Instance(0, 90 - above, 1), 0.5f, 0.5f, 1);
    int32_t steps = 0;
    while (steps < 100 && PhySleeping(box) == 0) {
      Frames(1);
      ++steps;
    }
    EXPECT_EQ(steps, 30) << above << " px above";
    box->Free();
    floor->Free();
  }
}

TEST_F(WorldTest, AWallMadeAgainstAStillBoxDoesNotPutOffItsSleep) {
  // The wall's contact begins touching the awake box at the step after it is made, which wakes the box
  // again without restarting its time.
  Pairs({{1, 2}});
  CPhysicsObject* floor = Block(Instance(0, 100, 2), 5, 0.5f, 0);
  CPhysicsObject* box = Block(Instance(0, 90, 1), 0.5f, 0.5f, 1);
  Frames(10);
  CPhysicsObject* wall = Block(Instance(10.15f, 90, 2), 0.5f, 0.5f, 0);
  int32_t steps = 10;
  while (steps < 100 && PhySleeping(box) == 0) {
    Frames(1);
    ++steps;
  }
  EXPECT_EQ(steps, 30);
  const b2ContactEdge* touching = wall->Body()->GetContactList();
  EXPECT_TRUE(touching != nullptr && touching->other == box->Body() && touching->contact->IsTouching());
  wall->Free();
  box->Free();
  floor->Free();
}

TEST_F(WorldTest, AStaticBodyWakesWhenAPairGetsItsContactBeforeTouching) {
  // A floor made asleep, and a box of 40 px dropped from 60 px above it: its enlarged bounding box meets
  // the floor's in the 64th step, and it touches in the 66th.
  Pairs({{1, 2}});
  CInstance* made = Instance(0, 100, 2);
  Bind(made, 0, [](CPhysicsFixture& f) {
    f.SetBoxShape(5, 0.5f);
    f.awake = 0;
  });
  CPhysicsObject* floor = made->i_physicsobject;
  Block(Instance(0, 15, 1), 2, 2, 1);
  int32_t steps = 0;
  while (steps < 100 && PhySleeping(floor) == 1) {
    Frames(1);
    ++steps;
  }
  EXPECT_EQ(steps, 64);
}

TEST_F(WorldTest, AStaticBodyWakesWhenATouchingContactEnds) {
  // A box asleep on a floor, which sleeps with it; the touching contact then ends. Lifted 1.5 px, the box
  // stops touching at the next step. Destroyed, it takes the contact along at once. Moved 200 px sideways,
  // its contact is destroyed at the next step, the pair's boxes apart. Far off, a box carried by a moving
  // platform keeps an island solved at every step, so that the box goes after a step that had one.
  auto move = [](float dx, float dy) {
    return [dx, dy](CPhysicsObject* box) {
      box->SetPosition(box->Body()->GetPosition().x + dx, box->Body()->GetPosition().y + dy);
    };
  };
  struct Case {
    const char* name;
    std::function<void(CPhysicsObject*)> end;
    double sleepingBeforeTheStep;
  };
  const Case cases[] = {
      {"lifted", move(0, -0.15f), 1},
      {"destroyed", [](CPhysicsObject* box) { box->Free(); }, 0},
      {"moved away", move(20, 0), 1},
  };
  Pairs({{1, 2}});
  CPhysicsObject* floor = Block(Instance(0, 100, 2), 5, 0.5f, 0);
  Block(Instance(1000, 100, 2), 5, 0.5f, 0)->SetLinearVelocity(1, 0);
  CPhysicsObject* carried = Block(Instance(1000, 90, 1), 0.5f, 0.5f, 1);
  for (const Case& c : cases) {
    CPhysicsObject* box = Block(Instance(0, 90, 1), 0.5f, 0.5f, 1);
    Frames(60);
    ASSERT_EQ(PhySleeping(floor), 1) << c.name;
    ASSERT_EQ(PhySleeping(carried), 0);
    c.end(box);
    EXPECT_EQ(PhySleeping(floor), c.sleepingBeforeTheStep) << c.name;
    Frames(1);
    EXPECT_EQ(PhySleeping(floor), 0) << c.name;
    box->Free();
  }
}

TEST_F(WorldTest, APausedWorldKeepsStillAndStartsAgainWhereItWas) {
  CPhysicsObject* ball = Ball(Instance(0, 0), 1, 1);
  world->m_paused = 1;
  Frames(10);
  EXPECT_EQ(ball->Body()->GetPosition().y, 0);
  world->m_paused = 0;
  Frames(1);
  EXPECT_GT(ball->Body()->GetPosition().y, 0);
}

TEST_F(WorldTest, TheOverlapTestPlacesTheInstancesShapesAndLeavesTheOthersWhereTheyAre) {
  CInstance* a = Instance(0, 0);
  CInstance* b = Instance(50, 0);
  Ball(a, 1, 1);
  Ball(b, 1, 1);
  EXPECT_FALSE(Physics_TestOverlap(a, b, 0, 0, 0));  // 5 m apart
  EXPECT_TRUE(Physics_TestOverlap(a, b, 3.5f, 0, 0));
  // Against itself: its shapes at the point against its body where it is.
  EXPECT_TRUE(Physics_TestOverlap(a, a, 1.5f, 0, 0));
  EXPECT_FALSE(Physics_TestOverlap(a, a, 10, 0, 0));
  EXPECT_FALSE(Physics_TestOverlap(a, Instance(0, 0), 0, 0, 0));  // no body, no overlap
}

TEST_F(WorldTest, ObjectsTakeCategorySlotsOnlyWithPartnersAndCollideWithThemAlone) {
  Pairs({{1, 2}});
  CPhysicsObject* loner = Ball(Instance(0, 0, 0), 1, 1);
  CPhysicsObject* a = Ball(Instance(0, 0, 1), 1, 1);
  CPhysicsObject* b = Ball(Instance(0, 0, 2), 1, 1);
  CPhysicsObject* a2 = Ball(Instance(0, 0, 1), 1, 1);
  EXPECT_EQ(loner->CategorySlot(), -1);
  EXPECT_EQ(a->CategorySlot(), 0);
  EXPECT_EQ(b->CategorySlot(), 1);
  EXPECT_TRUE(Collide(a, b));
  EXPECT_TRUE(Collide(b, a2));
  EXPECT_FALSE(Collide(a, a2));  // no event between instances of one object
  EXPECT_FALSE(Collide(loner, a));
  // The first body was made before its partner had a slot: the partner's binding widened its mask.
  EXPECT_EQ(PhysicsBinding::Of(a->Body()->GetFixtureList())->mask, 2u);
}

TEST_F(WorldTest, AChildWithAsManyPartnersSharesItsParentsSlotAndItsPartnersFindIt) {
  // Objects 0 (parent) and 1 (child) each collide with one object: 2 and 3. The child shares the
  // parent's slot; 3 is bound after the child and still finds it through the parent's slot.
  int32_t parent = Object_Add(), child = Object_Add(), other = Object_Add(), third = Object_Add();
  Object_Get(child)->parentIndex = parent;
  Object_LinkParents();
  Pairs({{parent, other}, {child, third}});
  CPhysicsObject* c = Ball(Instance(0, 0, child), 1, 1);
  CPhysicsObject* t = Ball(Instance(0, 0, third), 1, 1);
  CPhysicsObject* p = Ball(Instance(0, 0, parent), 1, 1);
  EXPECT_EQ(c->CategorySlot(), p->CategorySlot());
  EXPECT_NE(t->CategorySlot(), c->CategorySlot());
  EXPECT_TRUE(Collide(c, t));

  // With a different number of partners the child takes a slot of its own.
  Pairs({{parent, other}, {child, third}, {child, other}});
  CPhysicsObject* own = Ball(Instance(0, 0, child), 1, 1);
  EXPECT_NE(own->CategorySlot(), p->CategorySlot());
}

TEST_F(WorldTest, The33rdOwnerIsReportedAndCollidesWithNothingWhileTheOthersKeepTheirSlots) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t k = 1; k <= 33; ++k) pairs.push_back({k, 0});
  Pairs(pairs);
  for (int32_t k = 1; k <= 32; ++k) EXPECT_EQ(Ball(Instance(0, 0, k), 1, 1)->CategorySlot(), k - 1);
  EXPECT_EQ(TakeOutput(), "");
  CPhysicsObject* last = Ball(Instance(0, 0, 33), 1, 1);
  EXPECT_EQ(last->CategorySlot(), -1);
  EXPECT_NE(TakeOutput().find("Unable to assign a collision category for object <undefined>.\nConsider using "
                              "parenting to reduce collision overheads where possible."),
            std::string::npos);
  EXPECT_EQ(world->Slot(0).objectIndex, 1);
  EXPECT_EQ(PhysicsBinding::Of(last->Body()->GetFixtureList())->mask, 0u);
}

}  // namespace
}  // namespace physics
