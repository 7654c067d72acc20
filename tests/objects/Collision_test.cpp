// Collisions: precise masks against bounding boxes, instance against instance, the shape queries with
// their targets and flags, place and position tests, and the movement built-ins that use them.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "MotionFixture.h"

namespace {

// A ring: an 8 x 8 precise sprite whose middle 4 x 4 is empty.
const std::vector<std::string> kRing = {
    "########", "########", "##....##", "##....##", "##....##", "##....##", "########", "########",
};

// Three precise sprites, each with an object. An instance of the ring at (100,100) has the box 100
// to 107 on both axes and a hole from 102 to 105, the numbers most tests below build on. The
// ring's object is the solid one, which the tests of solid obstacles need.
class CollisionTest : public test::MotionTest {
 protected:
  void SetUp() override {
    test::MotionTest::SetUp();
    test::TestSprite ring;
    ring.name = "spr_ring";
    ring.width = ring.height = 8;
    ring.right = ring.bottom = 7;
    ring.precise = true;
    ring.masks = {kRing};
    // The dot and the post start as copies of the ring, so they keep its precise flag, and the
    // post its 8 x 8 box too.
    test::TestSprite dot = ring;
    dot.name = "spr_dot";
    dot.width = dot.height = 2;
    dot.right = dot.bottom = 1;
    dot.masks = {{"##", "##"}};
    // A post: an 8 x 8 precise sprite solid in its left two columns only.
    test::TestSprite post = ring;
    post.name = "spr_post";
    post.masks = {std::vector<std::string>(8, "##......")};
    // Sprites come first because the objects refer to them by index, and both must be in the game
    // before Load() runs.
    int32_t ringSprite = Sprite(ring), dotSprite = Sprite(dot), postSprite = Sprite(post);
    ringObject = SpriteObject("obj_ring", ringSprite, true);
    dotObject = SpriteObject("obj_dot", dotSprite, false);
    postObject = SpriteObject("obj_post", postSprite, false);
    ASSERT_TRUE(Load()) << LoadError();
  }

  int32_t ringObject = -1, dotObject = -1, postObject = -1;
};

TEST_F(CollisionTest, PreciseMasksDecideWhatTheBoxesReport) {
  CInstance* ring = Add(ringObject, 100, 100);
  // The 2 x 2 dot covers 103 to 104, inside the hole's 102 to 105.
  CInstance* dot = Add(dotObject, 103, 103);  // inside the hole
  EXPECT_TRUE(ring->CollidesWith(dot, false)) << "the boxes overlap";
  EXPECT_FALSE(ring->CollidesWith(dot, true)) << "the masks do not";
  EXPECT_FALSE(ring->CollidesWith(ring, false)) << "never with itself";
  // Now it covers columns 101 and 102, and 101 is the inner column of the ring's left wall.
  dot->SetPosition(101, 103);
  EXPECT_TRUE(ring->CollidesWith(dot, true)) << "one column in the ring's wall";
  ring->i_marked = 1;
  EXPECT_FALSE(ring->CollidesWith(dot, true)) << "a marked instance collides with nothing";
}

TEST_F(CollisionTest, ShapeQueriesWithPreciseAndBoxTests) {
  CInstance* ring = Add(ringObject, 100, 100);
  // Far from the shapes drawn around the ring, so that queries for all instances there can answer
  // with the ring or with none.
  CInstance* dot = Add(dotObject, 200, 200);
  // Posts: one beside the ring; two beside the thin tip of an ellipse over (0, -1e6)-(1e10, 1e6), whose half
  // height at x = 100000 is about 6325 (the ellipse inscribed in that rectangle cut at 2^31 has about
  // 13650 there); one 512 pixels across near a far corner of the 32-bit range.
  const double post = Add(postObject, 300, 100)->i_id, outsideTip = Add(postObject, 100000, 8000)->i_id,
               insideTip = Add(postObject, 100000, 5000)->i_id;
  // Scaled by 64 the post is 512 pixels wide, solid in its left 128 columns. It lies about 2.55e9
  // from the origin: inside a circle of radius 1e10, but outside the one of radius 2.15e9 that
  // would remain if the circle's box were cut to the 32-bit range.
  CInstance* corner = Add(postObject, 1.8e9f, 1.8e9f);
  corner->SetImageXScale(64);
  corner->SetImageYScale(64);
  const double cornerId = corner->i_id;
  const double none = kTargetNoone, ringId = ring->i_id, ringIndex = ringObject, nan = std::nan(""), inf = INFINITY;
  // The arguments are the shape's coordinates, the target, the precise flag and notme. The target
  // is an object index, an instance id, or a negative keyword such as -3 for all. The result is
  // the id of an instance met, or kTargetNoone; the position tests answer 0 or 1.
  struct Case {
    const char* builtIn;
    std::vector<double> arguments;
    double expected;
  };
  // With the precise flag a shape has to reach the ring's wall: the circle of radius 1 around
  // (104,104) stays in the hole, while radius 3.5 reaches column 101. For the slanted lines,
  // follow x at the post's row 100. From (300,-3e9) to (308,1e11) about 3% of the way is done
  // there, so x is near 300.2, a solid column. From (300,-1e11) to (308,3e9) it is about 97%, so x
  // is near 307.8, where the post is empty.
  const Case cases[] = {
      {"collision_point", {104, 104, -3, 0, 0}, ringId},  // the hole, inside the box
      {"collision_point", {104, 104, -3, 1, 0}, none},
      {"collision_point", {100, 104, -3, 1, 0}, ringId},
      {"collision_point", {108, 104, -3, 0, 0}, none},
      {"collision_rectangle", {103, 103, 104, 104, -3, 1, 0}, none},
      {"collision_rectangle", {104, 104, 101, 101, -3, 1, 0}, ringId},  // corners in any order
      {"collision_rectangle", {103, 103, 104, 104, -3, 0, 0}, ringId},
      {"collision_circle", {104, 104, 1, -3, 1, 0}, none},
      {"collision_circle", {104, 104, 3.5, -3, 1, 0}, ringId},
      {"collision_ellipse", {102, 102, 105, 105, -3, 1, 0}, none},
      {"collision_ellipse", {90, 90, 99, 99, -3, 0, 0}, none},
      {"collision_ellipse", {90, 104, 120, 104, -3, 0, 0}, ringId},  // 1 pixel high: the rectangle test
      // Shapes over "anywhere", far past every box, and shapes with a NaN corner.
      {"collision_rectangle", {-1e10, -1e10, 1e10, 1e10, ringIndex, 1, 0}, ringId},
      {"collision_ellipse", {-1e10, -1e10, 1e10, 1e10, ringIndex, 1, 0}, ringId},
      {"collision_circle", {0, 0, 1e10, ringIndex, 1, 0}, ringId},
      {"collision_point", {nan, nan, -3, 0, 0}, none},
      {"collision_rectangle", {104, 104, nan, nan, -3, 0, 0}, none},
      {"collision_ellipse", {nan, 90, 120, 120, -3, 0, 0}, none},
      {"collision_circle", {104, 104, nan, -3, 0, 0}, none},
      {"collision_line", {nan, 90, 120, 120, -3, 0, 0}, none},
      // Lines over "anywhere" are cut to the 32-bit range along themselves: at the post's rows the first
      // runs through its solid column 300 (its ends cut each on its own would tilt it to 304).
      {"collision_line", {104, -1e10, 104, 1e10, -3, 1, 0}, ringId},
      {"collision_line", {104, -1e10, 105, 1e10, -3, 1, 0}, ringId},
      {"collision_line", {300, -3e9, 308, 1e11, post, 1, 0}, post},
      {"collision_line", {300, -1e11, 308, 3e9, post, 1, 0}, none},  // at x = 307.8, in an empty column
      {"collision_line", {305, -1e10, 305, 1e10, post, 1, 0}, none},
      {"collision_line", {305, -1e10, 305, 1e10, post, 0, 0}, post},
      {"collision_line", {104, -inf, 104, inf, -3, 1, 0}, ringId},
      {"collision_line", {-inf, 104, inf, 104, -3, 1, 0}, ringId},
      {"collision_line", {-inf, 0, inf, 1000, -3, 0, 0}, none},  // level, at y = 500
      // Ellipses over "anywhere" keep their own shape.
      {"collision_ellipse", {0, -1e6, 1e10, 1e6, outsideTip, 0, 0}, none},
      {"collision_ellipse", {0, -1e6, 1e10, 1e6, outsideTip, 1, 0}, none},
      {"collision_ellipse", {0, -1e6, 1e10, 1e6, insideTip, 1, 0}, insideTip},
      {"collision_ellipse", {-1e10, -1e10, 1e10, 1e10, cornerId, 1, 0}, cornerId},
      {"collision_circle", {0, 0, 1e10, cornerId, 0, 0}, cornerId},
      {"collision_circle", {0, 0, 1e10, cornerId, 1, 0}, cornerId},
      {"collision_ellipse", {-inf, -inf, inf, inf, cornerId, 1, 0}, cornerId},

      {"collision_line", {104, 90, 104, 120, -3, 1, 0}, ringId},
      {"collision_line", {103, 103.5, 105, 103.5, -3, 1, 0}, none},
      {"collision_line", {90, 90, 95, 120, -3, 0, 0}, none},
      {"collision_point", {100, 100, static_cast<double>(ringObject), 1, 0}, ringId},
      {"collision_point", {100, 100, static_cast<double>(dotObject), 1, 0}, none},
      {"collision_point", {100, 100, ringId, 1, 0}, ringId},
      {"collision_point", {100, 100, ringId, 1, 1}, none},  // notme with its own id
      {"collision_point", {100, 100, -3, 1, 1}, none},
      {"instance_position", {104, 104, -3}, none},
      {"instance_position", {201, 201, -3}, static_cast<double>(dot->i_id)},
      {"position_empty", {104, 104}, 1},
      {"position_empty", {101, 101}, 0},
      {"position_meeting", {101, 101, static_cast<double>(ringObject)}, 1},
      {"position_meeting", {101, 101, -1}, 1},  // -1: the calling instance (the ring) by id
  };
  for (const Case& c : cases) {
    // The ring is the calling instance in every case, so -1 means the ring and notme leaves it
    // out.
    EXPECT_EQ(Invoke(c.builtIn, ring, c.arguments), c.expected)
        << c.builtIn << " " << testing::PrintToString(c.arguments);
  }
}

// The place tests ask what the dot would meet if it stood somewhere else. The dot starts at (0,0)
// and has to be there again after each call, whether the answer was a hit or not.
TEST_F(CollisionTest, PlaceTestsPutTheInstanceBack) {
  CInstance* ring = Add(ringObject, 100, 100);
  CInstance* dot = Add(dotObject, 0, 0);
  struct Case {
    const char* builtIn;
    std::vector<double> arguments;
    double expected;
  };
  // At (103,103) the dot fits into the hole, and at (100,103) it overlaps the left wall. Asking
  // for the dot's own object gives 0, since the caller does not meet itself. place_snapped with a
  // grid of 0 by 0 counts as snapped.
  const Case cases[] = {
      {"place_meeting", {103, 103, -3}, 0},  // the dot in the ring's hole
      {"place_meeting", {100, 103, -3}, 1},
      {"place_meeting", {100, 103, static_cast<double>(dotObject)}, 0},
      {"place_free", {100, 103}, 0},  // the ring is solid
      {"place_free", {103, 103}, 1},
      {"place_empty", {100, 103}, 0},
      {"place_empty", {50, 50}, 1},
      {"instance_place", {100, 100, static_cast<double>(ringObject)}, static_cast<double>(ring->i_id)},
      {"instance_place", {50, 50, -3}, kTargetNoone},
      {"place_snapped", {0, 0}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Invoke(c.builtIn, dot, c.arguments), c.expected)
        << c.builtIn << " " << testing::PrintToString(c.arguments);
    EXPECT_EQ(dot->i_x, 0);
    EXPECT_EQ(dot->i_y, 0);
  }
  // The snap test allows for a small error: 0.0005 off the multiple of 16 still passes, 0.002 does
  // not.
  dot->SetPosition(32.0005f, 48);
  EXPECT_EQ(Invoke("place_snapped", dot, {16, 16}), 1);
  dot->SetPosition(32.002f, 48);
  EXPECT_EQ(Invoke("place_snapped", dot, {16, 16}), 0);
}

TEST_F(CollisionTest, MovingToContactOutOfCollisionsAndBouncing) {
  Add(ringObject, 100, 100);
  CInstance* dot = Add(dotObject, 80, 101);
  // The arguments are a direction and a maximum distance. With 0 as the maximum the dot still
  // travels the 18 pixels from 80 to 98, where it covers 98 and 99 and the wall begins at 100.
  Invoke("move_contact_solid", dot, {0, 0});
  EXPECT_FLOAT_EQ(dot->i_x, 98) << "stops just before the ring's wall";
  Invoke("move_contact_solid", dot, {0, 5});
  EXPECT_FLOAT_EQ(dot->i_x, 98) << "nothing when already in contact";

  dot->SetPosition(101, 101);
  // At 101 the dot overlaps the wall. Moving left, it still touches column 100 at x = 99, so 98 is
  // the first free place.
  Invoke("move_contact", dot, {180});
  EXPECT_FLOAT_EQ(dot->i_x, 98) << "move_contact inside a solid moves out along the direction";

  dot->SetPosition(101, 101);
  // Direction 90 points up, towards smaller y. At y = 98 the dot covers rows 98 and 99, just above
  // the ring's top row.
  Invoke("move_outside_solid", dot, {90, 0});
  EXPECT_FLOAT_EQ(dot->i_y, 98);

  // A speed of 3 would take the dot to x = 99, where it covers 99 and 100 and so hits the wall.
  // Nothing blocks the vertical axis, whose speed stays 0.
  dot->SetPosition(96, 101);
  Invoke("motion_set", dot, {0, 3});
  Invoke("move_bounce_solid", dot, {0});
  EXPECT_FLOAT_EQ(dot->i_hspeed, -3) << "the simple bounce reverses the blocked axis";
  EXPECT_FLOAT_EQ(dot->i_vspeed, 0);

  // Each coordinate goes to the nearest multiple of 10: 96 goes up to 100 and 101 down to 100. The
  // dot then stands straight below (100,50), hence the direction of 90 in the next check.
  Invoke("move_snap", dot, {10, 10});
  EXPECT_FLOAT_EQ(dot->i_x, 100);
  EXPECT_FLOAT_EQ(dot->i_y, 100);
  Invoke("move_towards_point", dot, {100, 50, 2});
  EXPECT_FLOAT_EQ(dot->i_direction, 90);
  EXPECT_FLOAT_EQ(dot->i_speed, 2);
  // Equal and opposite motions, 2 up and 2 down, cancel out.
  Invoke("motion_add", dot, {270, 2});
  EXPECT_FLOAT_EQ(dot->i_speed, 0);

  dot->SetPosition(96, 101);
  Invoke("motion_set", dot, {0, 3});
  Invoke("move_bounce_solid", dot, {1});
  EXPECT_LT(dot->i_hspeed, 0) << "the advanced bounce turns back from the wall ahead";
  dot->SetPosition(50, 50);
  Invoke("motion_set", dot, {30, 3});
  Invoke("move_bounce_solid", dot, {1});
  EXPECT_FLOAT_EQ(dot->i_direction, 30) << "nothing in the way: no change";
}

// An instance that flew off or took a NaN position meets nothing: not the wall it would wrap onto, not a
// precise query over a huge area (which then has no pixels to walk), no grid cell; it is at no distance.
TEST_F(CollisionTest, InstancesFarAwayOrAtNaNMeetNothing) {
  CInstance* ring = Add(ringObject, 200, 200);
  CInstance* dot = Add(dotObject, 0, 0);
  const double ringIndex = ringObject, dotIndex = dotObject;
  // Four by four cells of 100 pixels from (0,0), so the grid covers 0 to 400 on both axes. A far
  // position that was clamped or wrapped into this range could mark a cell.
  double grid = Invoke("mp_grid_create", ring, {0, 0, 4, 4, 100, 100});
  for (float far : {4e9f, 1e30f, std::nanf(""), -INFINITY}) {
    SCOPED_TRACE(far);
    // Asked before the dot is moved, so this covers a far position passed as an argument, while
    // the checks below cover one stored in the instance.
    EXPECT_EQ(Invoke("place_meeting", dot, {far, far, ringIndex}), 0);
    dot->SetPosition(far, far);
    EXPECT_EQ(Invoke("collision_rectangle", ring, {-1e8, -1e8, 1e8, 1e8, dotIndex, 1, 0}), kTargetNoone);
    // 1000000 is the answer when there is no instance to measure to.
    EXPECT_EQ(Invoke("distance_to_object", ring, {dotIndex}), 1000000);
    Invoke("mp_grid_add_instances", ring, {grid, dotIndex, 0});
    for (double cell = 0; cell < 4; ++cell)
      EXPECT_EQ(Invoke("mp_grid_get_cell", ring, {grid, cell, cell}), 0) << "cell " << cell;
  }
  // The same query finds the dot once it is back at an ordinary place, so the misses above come
  // from its position and not from the query.
  dot->SetPosition(200, 200);
  EXPECT_EQ(Invoke("collision_rectangle", ring, {-1e8, -1e8, 1e8, 1e8, dotIndex, 1, 0}), dot->i_id);
}

TEST_F(CollisionTest, PositionDestroyAndChangeAndDistances) {
  CInstance* ring = Add(ringObject, 100, 100);
  CInstance* dot = Add(dotObject, 0, 0);
  // Distances run from the edges of the bounding box, which spans 0 to 1 here. To (5,5) that
  // leaves 4 on each axis, so sqrt(16 + 16). The point (1,0) lies on the box and gives 0.
  EXPECT_DOUBLE_EQ(Invoke("distance_to_point", dot, {5, 5}), std::sqrt(32.0));
  EXPECT_DOUBLE_EQ(Invoke("distance_to_point", dot, {1, 0}), 0);
  // The gap goes from the dot's edge at 1 to the ring's at 100, which is 99 on each axis.
  EXPECT_FLOAT_EQ(Invoke("distance_to_object", dot, {static_cast<double>(ringObject)}),
                  static_cast<float>(std::sqrt(2.0 * 99 * 99)));
  EXPECT_EQ(Invoke("distance_to_object", dot, {-1}), 1000000);
  EXPECT_EQ(Invoke("distance_to_object", dot, {static_cast<double>(dotObject)}), 1000000) << "only itself";

  // The point (104,104) is inside the ring's box but in its hole, so the change goes by the mask
  // and leaves the ring alone.
  Invoke("position_change", nullptr, {104, 104, static_cast<double>(dotObject), 0});
  EXPECT_EQ(ring->i_objindex, ringObject) << "the hole does not cover the point";
  Invoke("position_destroy", nullptr, {1, 1});
  // Destroying sets the mark and leaves the instance in memory, which is why it can still be read
  // here.
  EXPECT_EQ(dot->i_marked, 1);
  EXPECT_EQ(ring->i_marked, 0);
  Invoke("instance_sprite", ring, {55});
  EXPECT_NE(TakeOutput().find("Setting instance to non-existing sprite: 55"), std::string::npos);
}

TEST_F(CollisionTest, RandomPlacesKeepTheBoxInsideAndWrappingWrapsWhateverTheSpeed) {
  // The sizes differ, so that mixing up width and height would show in the wrapped positions.
  room.m_width = 64;
  room.m_height = 48;
  CInstance* dot = Add(dotObject, 10, 10);
  // Fifty draws, as a single random place could satisfy the bounds by luck.
  for (int32_t i = 0; i < 50; ++i) {
    Invoke("move_random", dot, {0, 0});
    EXPECT_GE(dot->i_x, 0);
    // The room is 64 wide and the box 2, so 62 is the last place where the box still fits.
    EXPECT_LE(dot->i_x, 62) << "the 2-pixel box stays inside";
    Invoke("move_random", dot, {32, 16});
    EXPECT_EQ(std::fmod(dot->i_x, 32.0f), 0);
    EXPECT_EQ(std::fmod(dot->i_y, 16.0f), 0);
  }
  struct Case {
    float x, y;
    std::vector<double> arguments;
    float wrappedX, wrappedY;
  };
  // The arguments are the horizontal flag, the vertical flag and the margin. An instance wraps
  // once it is past the edge by more than the margin, and moves by the room's size plus twice the
  // margin: with a margin of 10, -5 stays, while -11 becomes -11 + 64 + 20 = 73. An axis whose
  // flag is 0 keeps its value, as the x of -1 does in the third case.
  const Case cases[] = {
      {-1, 5, {1, 0, 0}, 63, 5},   {65, 5, {1, 0, 0}, 1, 5},     {-1, -1, {0, 1, 0}, -1, 47},
      {-5, 5, {1, 0, 10}, -5, 5},  {-11, 5, {1, 0, 10}, 73, 5},  {30, 60, {1, 1, 0}, 30, 12},
  };
  for (const Case& c : cases) {
    dot->SetPosition(c.x, c.y);
    // The dot moves right in every case, yet those left of or above the room wrap too, because
    // this built-in ignores the direction of motion.
    Invoke("motion_set", dot, {0, 5});
    Invoke("move_wrap", dot, c.arguments);
    EXPECT_FLOAT_EQ(dot->i_x, c.wrappedX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(dot->i_y, c.wrappedY) << c.x << "," << c.y;
  }
}

TEST_F(CollisionTest, TheWrapCommandFollowsTheDirectionOfMotionWithTheSpriteAsMargin) {
  room.m_width = 640;
  room.m_height = 480;
  CInstance* ring = Add(ringObject, -3, 10);  // an 8-pixel sprite
  struct Case {
    float x, y, hspeed, vspeed, xscale;
    float wrappedX, wrappedY;
  };
  // The shift is the room's size plus the scaled size of the sprite: -3 moving left becomes -3 +
  // 640 + 8 = 645, and at scale 4 it becomes -3 + 640 + 32 = 669. The same -3 moving right stays,
  // as the instance is on its way into the room.
  const Case cases[] = {
      {-3, 10, -1, 0, 1, 645, 10},    {-3, 10, 1, 0, 1, -3, 10},  {640, 10, 1, 0, 1, -8, 10},
      {-3, 10, -1, 0, 4, 669, 10},    {5, 480, 0, 2, 1, 5, -8},   {5, -1, 0, -2, 1, 5, 487},
  };
  for (const Case& c : cases) {
    ring->SetPosition(c.x, c.y);
    // One instance serves all the cases, so scale and both speeds are set each time to keep the
    // previous case from leaking in.
    ring->SetImageXScale(c.xscale);
    ring->i_hspeed = c.hspeed;
    ring->i_vspeed = c.vspeed;
    Command_MoveWrap(ring, true, true);
    EXPECT_FLOAT_EQ(ring->i_x, c.wrappedX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(ring->i_y, c.wrappedY) << c.x << "," << c.y;
  }
}

}  // namespace
