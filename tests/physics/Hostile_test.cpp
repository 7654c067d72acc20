// What the physics library would stop the program for never reaches it: each case is refused (reported
// with the library's check text in debug mode) or replaced by the library's own default, and the world
// steps on afterwards.
#include <cmath>
#include <functional>
#include <limits>

#include "Files/Physics/Physics_Check.h"
#include "PhysicsFixture.h"

namespace physics {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class HostileTest : public PhysicsTest {
 protected:
  // The base class goes first, since the lines after it need its world. The case loop calls this
  // again between cases, so reporting is switched back on and both pointers are renewed each time.
  void SetUp() override {
    PhysicsTest::SetUp();
    Physics_EnableAssertReport();
    Pairs({{0, 1}});
    ball = Ball(Instance(0, 0, 1), 0.5f, 1);
    ground = Block(Instance(0, 30, 0), 5, 0.5f, 0);
  }
  CPhysicsObject* ball = nullptr;
  CPhysicsObject* ground = nullptr;
};

// Ignores what AddPoint answers: a point that fails the check stays in the list, so a bad polygon
// still reaches binding whole, which is where these tests want it.
auto Polygon(std::vector<b2Vec2> points) {
  return [points](CPhysicsFixture& f) {
    f.SetPolygonShape();
    for (const b2Vec2& p : points) f.AddPoint(p.x, p.y);
  };
}

TEST_F(HostileTest, EveryCaseIsReportedAndTheWorldStepsOn) {
  // The report is text that must occur somewhere in the output, not the whole of it. Where the
  // library's check is a bare false, that word is all there is to look for.
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* report;
  };
  Case cases[] = {
      {"NaN force", [&] { ball->ApplyForce(0, 0, kNaN, 1); }, "force.IsValid() "},
      {"infinite impulse", [&] { ball->ApplyImpulse(kInfinity, 0, 1, 1); }, "impulse.IsValid() "},
      {"NaN torque", [&] { ball->ApplyTorque(kNaN); }, "b2IsValid(torque) "},
      {"infinite position", [&] { ball->SetPosition(kInfinity, 0); }, "position.IsValid() "},
      {"NaN rotation", [&] { ball->SetRotation(kNaN); }, "b2IsValid(angle) "},
      {"NaN velocity", [&] { ball->SetLinearVelocity(kNaN, 0); }, "v.IsValid() "},
      {"negative damping", [&] { ball->SetLinearDamping(-1); }, "b2IsValid(linearDamping) && linearDamping >= 0.0f "},
      {"infinite damping", [&] { ball->SetAngularDamping(kInfinity); },
       "b2IsValid(angularDamping) && angularDamping >= 0.0f "},
      {"NaN mass", [&] { ball->SetMassProperties(kNaN, 0, 0, 1); }, "massData->IsValid() "},
      // 0.5 about the origin less 1 kg at 1 m from it leaves less than nothing about the centre.
      {"inertia at or below mass x centre²", [&] { ball->SetMassProperties(1, 1, 0, 0.5f); }, "m_I > 0.0f "},
      {"negative density", [&] { ball->SetDensity(0, -2); }, "b2IsValid(density) && density >= 0.0f "},
      {"negative friction", [&] { ball->SetFriction(0, -1); }, "b2IsValid(friction) && friction >= 0.0f "},
      {"NaN image angle",
       [&] {
         CInstance* turned = Instance(0, 0, 1);
         // Set before Ball binds the fixture, because the body takes its starting angle from the
         // instance when it is made.
         turned->i_imageangle = kNaN;
         Ball(turned, 0.5f, 1);
       },
       "b2IsValid(bd->angle) "},
      {"NaN instance position", [&] { Ball(Instance(kNaN, 0, 1), 0.5f, 1); }, "bd->position.IsValid() "},
      {"collinear polygon",
       [&] {
         Bind(Instance(0, 0, 1), 1, Polygon({{0, 0}, {1, 0}, {2, 0}}));
       },
       "false "},
      {"polygon of one point thrice",
       [&] {
         // Three points pass the count check that stops a two-point polygon, so this case gets as
         // far as the library, where they amount to one.
         Bind(Instance(0, 0, 1), 1, Polygon({{1, 1}, {1, 1}, {1, 1}}));
       },
       "false "},
      {"polygon of no area",
       [&] {
         // These points differ and turn the right way, so size alone is at fault: the area is half
         // of 1e-4 squared, or 5e-9 square metres.
         Bind(Instance(0, 0, 1), 1, Polygon({{0, 0}, {1e-4f, 0}, {1e-4f, 1e-4f}}));
       },
       "false "},
      {"NaN polygon point",
       [&] {
         Bind(Instance(0, 0, 1), 1, Polygon({{0, 0}, {1, 0}, {kNaN, 1}}));
       },
       "vertices[i].IsValid() "},
      {"flat box", [&] { Bind(Instance(0, 0, 1), 1, [](CPhysicsFixture& f) { f.SetBoxShape(1, 0); }); }, "false "},
      {"box turned inside out", [&] { Bind(Instance(0, 0, 1), 1, [](CPhysicsFixture& f) { f.SetBoxShape(-1, -1); }); },
       "area > b2_epsilon "},
      {"chain point repeated",
       [&] {
         Bind(Instance(0, 0, 0), 0, [](CPhysicsFixture& f) {
           f.SetChainShape(false);
           // The second and third points are both (1, 3), which gives a segment of length 0
           // between two good ones.
           for (float x : {0.0f, 1.0f, 1.0f, 2.0f}) f.AddPoint(x, 3);
         });
       },
       "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
      {"revolute limits crossed",
       [&] { world->CreateRevoluteJoint(ground, ball, 0, 0, 1, -1, true, 0, 0, false, false); }, "lower <= upper "},
      {"revolute limit set past the other",
       [&] {
         // The joint starts with good limits of -1 and 1 radian. Code 19 sets the lower one in
         // degrees, and 90 degrees is about 1.57 radians, past the upper limit of 1.
         CPhysicsJoint* joint =
             PhysicsJoint_Find(world->CreateRevoluteJoint(ground, ball, 0, 0, -1, 1, true, 0, 0, false, false));
         joint->SetValue(19, 90);
       },
       "lower <= upper "},
      {"prismatic limits crossed",
       [&] { world->CreatePrismaticJoint(ground, ball, 0, 0, 1, 0, 5, -5, true, 0, 0, false, false); },
       "m_lowerTranslation <= m_upperTranslation "},
      {"joint of one body", [&] { EXPECT_EQ(world->CreateDistanceJoint(ball, ball, 0, 0, 1, 1, false), -1); },
       "def->bodyA != def->bodyB "},
      {"pulley ratio 0", [&] { world->CreatePulleyJoint(ground, ball, 0, -10, 5, -10, 0, 0, 0, 0, 0, false); },
       "ratio > b2_epsilon "},
      {"negative friction force", [&] { world->CreateFrictionJoint(ground, ball, 0, 0, -1, 1, false); },
       "b2IsValid(force) && force >= 0.0f "},
      {"NaN spring frequency", [&] { world->CreateWeldJoint(ground, ball, 0, 0, 0, kNaN, 0, false); },
       "b2IsValid(frequencyHertz) && frequencyHertz >= 0.0f "},
      {"gear onto a static body",
       [&] {
         // A gear drives the second body of each joint. Here the first joint has the static ground
         // second and the other has the moving ball, a mix that is refused with -1.
         CPhysicsJoint* one =
             PhysicsJoint_Find(world->CreateRevoluteJoint(ball, ground, 0, 0, 0, 0, false, 0, 0, false, false));
         CPhysicsJoint* two =
             PhysicsJoint_Find(world->CreateRevoluteJoint(ground, ball, 0, 0, 0, 0, false, 0, 0, false, false));
         EXPECT_EQ(world->CreateGearJoint(ball, ground, one, two, 1), -1);
       },
       "m_bodyA->m_type == b2_dynamicBody "},
      {"NaN joint value",
       [&] {
         // Code 7 is the motor speed, which this joint has, so the value is refused for being NaN
         // and not for an unknown code.
         PhysicsJoint_Find(world->CreateRevoluteJoint(ground, ball, 0, 0, 0, 0, false, 0, 0, false, false))
             ->SetValue(7, kNaN);
       },
       "b2IsValid(value) "},
      {"revolute deleted under a gear",
       [&] {
         CPhysicsObject* other = Ball(Instance(20, 0, 1), 0.5f, 1);
         int32_t one = world->CreateRevoluteJoint(ground, ball, 0, 0, 0, 0, false, 0, 0, false, false);
         int32_t two = world->CreateRevoluteJoint(ground, other, 20, 0, 0, 0, false, 0, 0, false, false);
         // Both joints must exist before the gear that refers to them. Whatever becomes of the NaN
         // ratio, no gear may be found under this id once the first joint is deleted.
         int32_t gear = world->CreateGearJoint(ball, other, PhysicsJoint_Find(one), PhysicsJoint_Find(two), kNaN);
         world->DeleteJoint(one);
         EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
       },
       "b2IsValid(ratio) "},
  };
  for (const Case& c : cases) {
    // The lambdas reach ball and ground through the test object, so each case acts on the bodies
    // of the latest SetUp, not on those present when the table was built.
    c.act();
    // Stepping comes before the output is read, so a bad value that slipped through has a chance
    // to do harm within the case that caused it.
    Frames(3);
    std::string reported = TakeOutput();
    EXPECT_NE(reported.find(c.report), std::string::npos) << c.name << ": " << reported;
    // A fresh world keeps one case's bodies and joints out of the next. The closing SetUp also
    // leaves something for the framework's own TearDown to take down.
    TearDown();
    SetUp();
  }
}

TEST_F(HostileTest, OutsideDebugModeRefusalsPassUnreported) {
  // Must follow SetUp, which switches reporting on. The refusals themselves do not depend on it: a
  // NaN force let through would make the position NaN within the three frames, and the last check
  // would fail.
  g_PhysicsAssertReport = false;
  ball->ApplyForce(0, 0, kNaN, 0);
  world->CreateRevoluteJoint(ground, ball, 0, 0, 1, -1, true, 0, 0, false, false);
  Frames(3);
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_TRUE(std::isfinite(ball->Body()->GetPosition().y));
}

TEST_F(HostileTest, ARefusedPolygonBecomesTheLibrarysTwoMetreBox) {
  CInstance* instance = Instance(0, 0, 1);
  // Binding goes ahead although the last point fails AddPoint's check. The three points lie on one
  // line and enclose no area, so the mass can only come from the shape put in their place.
  Bind(instance, 1, Polygon({{0, 0}, {1, 0}, {2, 0}}));
  // 2 m x 2 m of density 1.
  EXPECT_FLOAT_EQ(instance->i_physicsobject->Body()->GetMass(), 4);
}

}  // namespace
}  // namespace physics
