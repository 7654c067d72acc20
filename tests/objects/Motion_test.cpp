// Instance motion: direction and speed from hspeed and vspeed with their snapping, friction and gravity,
// alarms, bounding boxes from the mask sprite, and following paths to their ends.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Passes.h"
#include "MotionFixture.h"

namespace {

// Shares its name with the base in namespace test, hence the qualified base. A test either calls
// Plain, which loads the game itself, or adds its own objects and calls Load.
class MotionTest : public test::MotionTest {
 protected:
  // A loaded game with one object without sprite; returns an instance of it at (x, y).
  CInstance* Plain(float x = 0, float y = 0) {
    // The first call adds the object and loads the game; later calls only add another instance of
    // the same object. EXPECT_TRUE is used because ASSERT_TRUE returns without a value, which a
    // function returning a pointer cannot do.
    if (m_object < 0) {
      m_object = Object("obj_plain", {});
      EXPECT_TRUE(Load()) << LoadError();
    }
    return Add(m_object, x, y);
  }
  // A new path with the points, straight and open unless told.
  int32_t NewPath(std::vector<PathPoint> points, bool closed = false) {
    // The index is returned rather than the pointer because StartPath and i_pathindex both work
    // with indices.
    int32_t index = Path_Add();
    CPath* path = Path_Get(index);
    path->SetClosed(closed);
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
    return index;
  }

 private:
  // -1 means that no object has been added yet. Googletest builds a new fixture for each test, so
  // each one starts from -1 again.
  int32_t m_object = -1;
};

TEST_F(MotionTest, DirectionAndSpeedFollowHSpeedAndVSpeedWithSnapping) {
  struct Case {
    float hspeed, vspeed, direction, speed;
  };
  // Vertical speed grows downwards while angles grow counterclockwise: (1, -1) moves up and right,
  // so its direction is 45 and its speed the square root of 2, and (1, 1) gives 315.
  const Case cases[] = {
      {1, -1, 45, 1.4142135f}, {0, 0, 0, 0},     {0, 2, 270, 2}, {0, -2, 90, 2},
      {-3, 0, 180, 3},         {1, 1, 315, 1.4142135f}, {3, 0, 0, 3},
  };
  CInstance* instance = Plain();
  for (const Case& c : cases) {
    // Written straight to the fields, the 99s leave direction and speed as the last case had them,
    // so the values checked below must come from the two setters, for (0, 0) as well.
    instance->i_hspeed = instance->i_vspeed = 99;
    instance->SetHSpeed(c.hspeed);
    instance->SetVSpeed(c.vspeed);
    EXPECT_FLOAT_EQ(instance->i_direction, c.direction) << c.hspeed << ", " << c.vspeed;
    EXPECT_FLOAT_EQ(instance->i_speed, c.speed) << c.hspeed << ", " << c.vspeed;
    // A float comparison takes -0 and 0 as equal, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(instance->i_direction)) << "never -0, which a game would print as such";
  }
}

TEST_F(MotionTest, DirectionAndSpeedGiveSnappedHSpeedAndVSpeed) {
  CInstance* instance = Plain();
  instance->SetSpeed(3);
  instance->SetDirection(90);
  // These two are compared exactly, not within a tolerance: a cosine of 90 degrees computed from a
  // rounded pi leaves a tiny remainder, which must become 0.
  EXPECT_EQ(instance->i_hspeed, 0.0f) << "the remainder of the cosine is snapped away";
  EXPECT_EQ(instance->i_vspeed, -3.0f);
  // Directions are stored from 0 up to but not including 360: -30 + 360 = 330, 725 - 720 = 5, and
  // 360 itself becomes 0.
  const std::pair<float, float> wraps[] = {{-30, 330}, {725, 5}, {360, 0}, {0, 0}, {-720, 0}};
  for (auto [given, stored] : wraps) {
    instance->SetDirection(given);
    EXPECT_FLOAT_EQ(instance->i_direction, stored) << given;
  }
}

TEST_F(MotionTest, FrictionStopsAtZeroAndGravityAddsMotion) {
  struct Case {
    float speed, friction, expected;
  };
  // Friction takes its amount off the size of the speed, whatever the sign, and must not carry it
  // past zero: 0.3 - 0.5 would be -0.2 and gives 0, while -2 goes to -1.5.
  const Case cases[] = {{0.3f, 0.5f, 0}, {2, 0.5f, 1.5f}, {-2, 0.5f, -1.5f}, {-0.2f, 0.5f, 0}, {0, 0.5f, 0}};
  CInstance* instance = Plain();
  for (const Case& c : cases) {
    instance->SetDirection(0);
    instance->SetSpeed(c.speed);
    instance->i_friction = c.friction;
    instance->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(instance->i_speed, c.expected) << c.speed << " with friction " << c.friction;
  }
  // An hspeed or vspeed below the snapping tolerance gives a speed of 0 and would drift on every step:
  // friction stops it as well.
  for (auto [hspeed, vspeed] : {std::pair{0.00005f, 0.0f}, {0.0f, -0.00005f}}) {
    // The friction of 0.5 left by the last case above still applies here.
    instance->SetHSpeed(hspeed);
    instance->SetVSpeed(vspeed);
    // Speed has to read 0 while hspeed or vspeed is not, or the pair would not show the drift at
    // all.
    ASSERT_EQ(instance->i_speed, 0) << hspeed << ", " << vspeed;
    instance->ApplyFrictionGravity();
    EXPECT_EQ(instance->i_hspeed, 0) << hspeed << ", " << vspeed;
    EXPECT_EQ(instance->i_vspeed, 0) << hspeed << ", " << vspeed;
  }
  // With friction still at 0.5, each step could lose the 0.5 that gravity adds. Without it, two
  // steps pointing down take vspeed from 0 to 0.5 to 1, and direction and speed follow from that.
  instance->i_friction = 0;
  instance->SetSpeed(0);
  instance->i_gravity = 0.5f;
  instance->i_gravitydir = 270;
  instance->ApplyFrictionGravity();
  instance->ApplyFrictionGravity();
  EXPECT_FLOAT_EQ(instance->i_vspeed, 1);
  EXPECT_FLOAT_EQ(instance->i_direction, 270);
  EXPECT_FLOAT_EQ(instance->i_speed, 1);
}

TEST_F(MotionTest, AlarmsOutsideTheTwelveReadAsMinusOne) {
  CInstance* instance = Plain();
  instance->SetAlarm(11, 5);
  // Valid indices are 0 to 11. Index 12 reads as -1 even after this write, and alarm 11 keeps its
  // 5.
  instance->SetAlarm(12, 7);
  EXPECT_EQ(instance->GetAlarm(11), 5);
  EXPECT_EQ(instance->GetAlarm(12), -1);
  EXPECT_EQ(instance->GetAlarm(-1), -1);
}

TEST_F(MotionTest, BoundingBoxesFromTheSpriteWithScaleAndAngle) {
  test::TestSprite record;
  record.xOrigin = record.yOrigin = 16;
  int32_t sprite = Sprite(record);
  int32_t object = SpriteObject("obj_box", sprite, false);
  ASSERT_TRUE(Load()) << LoadError();
  struct Case {
    float xscale, yscale, angle;
    int32_t left, top, right, bottom;
  };
  // The edges are whole pixels and the right and bottom ones are inclusive: with the origin 16
  // into the sprite, 100 - 16 = 84 and 100 + 16 - 1 = 115. A scale of 2 gives 68 to 131. At 45
  // degrees the corners lie 16 times the square root of 2, about 22.6, from the centre, giving 77
  // to 122.
  const Case cases[] = {
      {1, 1, 0, 84, 84, 115, 115},   {-1, 1, 0, 84, 84, 115, 115}, {1, 1, 90, 84, 84, 115, 115},
      {2, 1, 0, 68, 84, 131, 115},   {1, 0.5f, 0, 84, 92, 115, 107}, {1, 1, 180, 84, 84, 115, 115},
      {1, 1, 45, 77, 77, 122, 122},
  };
  CInstance* instance = Add(object, 100, 100);
  for (const Case& c : cases) {
    instance->SetImageXScale(c.xscale);
    instance->SetImageYScale(c.yscale);
    instance->SetImageAngle(c.angle);
    // The fields of i_bbox are read directly below, so the box is computed explicitly after the
    // setters.
    instance->ComputeBoundingBox();
    EXPECT_EQ(std::vector<int32_t>(instance->i_bbox, instance->i_bbox + 4),
              (std::vector<int32_t>{c.left, c.top, c.right, c.bottom}))
        << "scale " << c.xscale << " x " << c.yscale << ", angle " << c.angle;
  }
  instance->SetImageXScale(1);
  instance->SetImageYScale(1);
  instance->SetImageAngle(0);
  // ComputeBoundingBox is not called after the reset, so the query itself must notice the change;
  // the box of the 45 degree case reached 122. Pixel 115 covers everything up to, but not
  // including, 116.
  EXPECT_TRUE(instance->CollisionPoint(115.9f, 100, false));
  EXPECT_FALSE(instance->CollisionPoint(116, 100, false));
}

// A box whose edges would lie past the 32-bit range (far away, or at an infinite or NaN position or scale)
// touches nothing, not even a rectangle over the whole range or an instance beside it; such an instance is
// outside the room and not wholly inside it.
TEST_F(MotionTest, BoxesPastTheIntegerRangeTouchNothing) {
  test::TestSprite record;
  record.xOrigin = record.yOrigin = 16;
  int32_t object = SpriteObject("obj_box", Sprite(record), false,
                                {{gamebuilder::kEventOther, 0, test::Say("outside") + test::SayValue("self.id")},
                                 {gamebuilder::kEventOther, 1, test::Say("boundary") + test::SayValue("self.id")}});
  int32_t plain = Object("obj_plain", {});
  ASSERT_TRUE(Load()) << LoadError();
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    bool sprite;
    float x, y, scale, angle;
  };
  // 4e9 is past 2147483647, the largest 32-bit integer. The rows at 45 degrees repeat such values
  // for a turned box, and the rows without a sprite have only the position to go by.
  const Case cases[] = {
      {true, 4e9f, 4e9f, 1, 0},    {true, 1e30f, 1e30f, 1, 0}, {true, nan, nan, 1, 0},    {true, -inf, 0, 1, 0},
      {true, -2147483648.0f, 0, 1, 0},  // the left edge fits, the right one less would not
      {true, 0, 0, 1e30f, 0},      {true, 0, 0, nan, 0},       {true, 4e9f, 4e9f, 1, 45}, {true, nan, nan, 1, 45},
      {true, 0, 0, 1e30f, 45},     {false, 4e9f, 0, 1, 0},     {false, nan, nan, 1, 0},
  };
  CInstance* beside = Add(object, 100, 100);
  for (const Case& c : cases) {
    CInstance* far = Add(c.sprite ? object : plain, c.x, c.y);
    far->SetImageXScale(c.scale);
    far->SetImageYScale(c.scale);
    far->SetImageAngle(c.angle);
    far->ComputeBoundingBox();
    SCOPED_TRACE(testing::Message() << (c.sprite ? "sprite" : "no sprite") << " at " << c.x << ", " << c.y
                                    << ", scale " << c.scale << ", angle " << c.angle);
    EXPECT_TRUE(far->BoxIsNowhere());
    // The area reaches well past the 32-bit range on both sides, so a box whose edges were merely
    // clamped to that range would be hit by it.
    EXPECT_FALSE(far->CollisionRectangle(-1e10f, -1e10f, 1e10f, 1e10f, false));
    EXPECT_FALSE(far->CollisionEllipse(-1e10f, -1e10f, 1e10f, 1e10f, false));
    EXPECT_FALSE(far->CollisionLine(-1e10f, -1e10f, 1e10f, 1e10f, false));
    // Asked from both sides, since either instance may be the one without a usable box.
    EXPECT_FALSE(far->CollidesWith(beside, false));
    EXPECT_FALSE(beside->CollidesWith(far, false));
    if (c.sprite) {
      // Drops earlier output. Instances of earlier cases stay in the room, so the searches below
      // look for each word followed by this instance's own id instead of comparing the whole text.
      TakeOutput();
      Run_OutsideEvents();
      std::string said = TakeOutput(), id = std::to_string(far->i_id);
      EXPECT_NE(said.find("outside\n" + id + "\n"), std::string::npos) << said;
      EXPECT_NE(said.find("boundary\n" + id + "\n"), std::string::npos) << said;
    }
  }
}

TEST_F(MotionTest, APathRunsBackwardsReversesAndStops) {
  CInstance* instance = Plain(10, 10);
  int32_t line = NewPath({{0, 0, 100}, {100, 0, 100}});
  // Speed -2 starts at the end; reverse turns at the start and runs forward at 2.
  instance->StartPath(line, -2, 1, 0, false, 3);
  EXPECT_FLOAT_EQ(instance->i_pathposition, 1);
  EXPECT_FLOAT_EQ(instance->i_x, 100) << "an absolute path moves the instance to its point at the start position";
  EXPECT_FLOAT_EQ(instance->i_pathxstart, 100);
  int32_t ends = 0;
  // At speed 2 on a length of 100, each step moves the position by 0.02, so the start is reached
  // after about 50 of the 60 steps. The rest run forward, too few to reach the other end, hence a
  // single end.
  for (int32_t step = 0; step < 60; ++step) ends += instance->AdvancePath() ? 1 : 0;
  EXPECT_EQ(ends, 1);
  EXPECT_FLOAT_EQ(instance->i_pathspeed, 2);
  EXPECT_EQ(instance->i_pathindex, line);
  EXPECT_FLOAT_EQ(instance->i_direction, 0) << "after the turn the movement is to the right";
  EXPECT_FLOAT_EQ(instance->i_speed, 0) << "the path moves the instance, not its speed";

  // Stop with a negative speed: ends at position 0, following no path; the end is reported once.
  instance->StartPath(line, -30, 1, 0, true, 0);
  // Steps of 0.3 go 1, 0.7, 0.4, 0.1 and then past 0, so the fourth call reports the end. The
  // other calls find no path to follow and return false.
  ends = 0;
  for (int32_t step = 0; step < 10; ++step) ends += instance->AdvancePath() ? 1 : 0;
  EXPECT_EQ(ends, 1);
  EXPECT_FLOAT_EQ(instance->i_pathposition, 0);
  EXPECT_EQ(instance->i_pathindex, -1);
}

TEST_F(MotionTest, PathEndActionsRestartAndContinue) {
  CInstance* instance = Plain(0, 0);
  int32_t line = NewPath({{0, 0, 100}, {10, 0, 100}});
  instance->StartPath(line, 4, 1, 0, true, 1);
  // Speed 4 on a length of 10 moves the position by 0.4 a step: 0.4, 0.8, 1.2.
  for (int32_t step = 0; step < 3; ++step) instance->AdvancePath();
  EXPECT_NEAR(instance->i_pathposition, 0.2f, 1e-5) << "restart: 1.2 becomes 0.2";
  EXPECT_NEAR(instance->i_x, 2, 1e-4);

  // A relative path is anchored where the instance stands, and the restart case left it at x = 2.
  instance->SetPosition(0, 0);
  instance->StartPath(line, 4, 1, 0, true, 2);
  for (int32_t step = 0; step < 3; ++step) instance->AdvancePath();
  // The third step passes the end by 0.2: the new anchor 10 plus 0.2 of the length 10 gives 12.
  EXPECT_NEAR(instance->i_x, 12, 1e-4) << "continue: the anchor moves on by the path's extent";
  EXPECT_FLOAT_EQ(instance->i_pathxstart, 10);
}

TEST_F(MotionTest, PathStartsThatFollowNothing) {
  CInstance* instance = Plain(5, 5);
  int32_t line = NewPath({{0, 0, 100}, {10, 0, 100}});
  // A path without points has length 0.
  int32_t empty = Path_Add();
  instance->StartPath(line, 3, -1, 0, true, 0);
  EXPECT_EQ(instance->i_pathindex, -1) << "a negative scale";
  EXPECT_FLOAT_EQ(instance->i_pathspeed, 3) << "the speed and position just set are kept";
  instance->StartPath(empty, 3, 1, 0, true, 0);
  EXPECT_EQ(instance->i_pathindex, -1) << "a path of length 0";
  instance->StartPath(99, 3, 1, 0, true, 0);
  EXPECT_EQ(instance->i_pathindex, -1) << "a missing path";
  EXPECT_FALSE(instance->AdvancePath());

  // A scale of 0 gives the path no size: one step reaches the end, the instance stays on the anchor.
  instance->StartPath(line, 3, 0, 0, true, 0);
  EXPECT_EQ(instance->i_pathindex, line);
  // The end action is 0, so reaching the end also drops the path, as the index of -1 below shows.
  EXPECT_TRUE(instance->AdvancePath());
  EXPECT_FLOAT_EQ(instance->i_x, 5);
  EXPECT_FLOAT_EQ(instance->i_pathposition, 1);
  EXPECT_EQ(instance->i_pathindex, -1);
  // Speed and scale are both 0 here, so dividing one by the other would give NaN; the position
  // must stay at 0.
  instance->StartPath(line, 0, 0, 0, true, 0);
  EXPECT_FALSE(instance->AdvancePath()) << "standing still on a path of scale 0";
  EXPECT_FLOAT_EQ(instance->i_pathposition, 0);
}

TEST_F(MotionTest, APathTurnedByItsOrientationAndScaled) {
  CInstance* instance = Plain(50, 50);
  int32_t line = NewPath({{0, 0, 100}, {10, 0, 100}});
  instance->StartPath(line, 5, 2, 90, true, 0);
  // One step moves the position by 5 / (10 * 2) = 0.25, which is 2.5 along the path and 5 once
  // scaled. Turned by 90 degrees from the anchor (50, 50), that leads to y = 45.
  instance->AdvancePath();
  EXPECT_NEAR(instance->i_x, 50, 1e-4);
  EXPECT_NEAR(instance->i_y, 45, 1e-4) << "90 degrees turns right into up; scale 2 halves the position step";
  EXPECT_FLOAT_EQ(instance->i_direction, 90);
}

}  // namespace
