// Rooms with a physics world through whole frames: bodies fall and rest, instances follow their bodies,
// touching pairs raise one collision event per instance per frame (last pair first, fixture A's instance
// first), the collision variables read the contact being dispatched, and scripts build bodies and joints
// through the physics built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "RoomsFixture.h"
#include "support/SpriteChunk.h"

namespace {

using gamebuilder::kEventCollision;
using gamebuilder::kEventCreate;
using gamebuilder::kEventStep;

// Base of the physics tests: builds objects with a shape and a density, puts them in a room whose
// world has 10 pixels to the metre, and leaves loading, starting and turning frames to each test.
// Tests compare the scripts' output or look straight into the running room's world and bodies.
// Instances without an id of their own are looked up from 100001 upwards, in the order they stand
// in the room.
class PhysicsGameTest : public test::RoomsTest {
 protected:
  // The report flag is a global that outlives the fixture, so it is cleared here to keep one
  // test's debug mode out of the next.
  void TearDown() override {
    g_PhysicsAssertReport = false;
    RoomsTest::TearDown();
  }
  // A new game for the next case of a table: its sprite too.
  void Fresh() {
    // The cached sprite index belongs to the game being replaced. Without resetting it, Sprite
    // would hand out an index for which the new game has no sprite.
    Renew();
    m_sprites = test::SpriteChunk();
    m_sprite = -1;
  }

  // An object whose instances get a body of that shape (0 circle, 1 box, 2 polygon) and points when a
  // physics room makes them.
  int32_t Shaped(const std::string& name, int32_t shape, std::vector<std::pair<float, float>> points, float density,
                 std::vector<gamebuilder::Event> events = {}) {
    // Damping and restitution are zero so that falls and masses follow from gravity, density and
    // shape alone. A density of 0 gives a static body, which the tests use for grounds.
    gamebuilder::Object object;
    object.name = name;
    object.sprite = Sprite();
    object.usesPhysics = true;
    object.shape = shape;
    object.density = density;
    object.linearDamping = 0;
    object.angularDamping = 0;
    object.restitution = 0;
    object.shapePoints = std::move(points);
    object.events = std::move(events);
    return game.AddObject(object);
  }
  // A box of 2 half x 2 half pixels centred on the instance.
  int32_t Box(const std::string& name, float half, float density, std::vector<gamebuilder::Event> events = {}) {
    // The corners run clockwise on a screen whose y axis points down, which is the order the
    // physics shapes ask for. With half 10 the box is 20 pixels, or 2 m, on a side.
    return Shaped(name, 1, {{-half, -half}, {half, -half}, {half, half}, {-half, half}}, density, std::move(events));
  }
  // A plain object (no physics settings) with events.
  int32_t Plain(const std::string& name, std::vector<gamebuilder::Event> events) {
    return Object(name, std::move(events));
  }

  // Gravity is in metres: 10 m/s² at 0.1 m a pixel pulls at 100 pixels/s². The room speed sets the
  // steps a second, and so the length of a world step unless a script changes the update speed.
  gamebuilder::Room PhysicsRoom(int32_t speed, std::vector<gamebuilder::RoomInstance> instances) {
    gamebuilder::Room room;
    room.name = "rm_physics";
    room.width = 800;
    room.height = 600;
    room.speed = speed;
    room.physics = true;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixelsToMetres = 0.1f;
    room.instances = std::move(instances);
    return room;
  }

  // Gives null once the instance has been removed, which some tests check for.
  static CInstance* Get(int32_t id) { return Instance_Get(id); }

 private:
  // Made on first use and shared by the shaped objects of one game. Its 8 x 8 size does not enter
  // the bodies, which take their shapes from the object's points.
  int32_t Sprite() {
    if (m_sprite < 0) {
      test::TestSprite record;
      record.width = record.height = 8;
      record.right = record.bottom = 7;
      m_sprite = m_sprites.Add(game, record);
    }
    return m_sprite;
  }
  test::SpriteChunk m_sprites;
  int32_t m_sprite = -1;
};

TEST_F(PhysicsGameTest, ABoxFallsAsGravityPullsItAndComesToRestOnAStaticBox) {
  // 5 m in the first second is 50 px at 10 px a metre; stepping 60 times adds a little (50.8).
  int32_t falling = Box("obj_falling", 10, 1);
  // The collision event has no code, but it is what makes the two objects collide; without it the
  // box would fall through the ground.
  int32_t ground = Box("obj_ground", 10, 0, {{kEventCollision, 0, ""}});
  Room(PhysicsRoom(60, {{.x = 100, .y = 100, .object = falling, .id = 100001},
                        {.x = 100, .y = 400, .object = ground, .id = 100002}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(60);
  // Each step adds to the speed before moving: 10 / 3600 * (1 + 2 + ... + 60) is 5.08 m. The range
  // leaves room around that value without accepting a wrong scale.
  float fallen = Get(100001)->i_y - 100;
  EXPECT_GE(fallen, 45);
  EXPECT_LE(fallen, 56);
  // Four more seconds: the 280 pixels down to the ground take about 2.4 s in all, and the rest
  // lets the box settle.
  Frames(240);
  // Resting on top: the centres lie two half sizes apart (the library keeps a skin of 0.01 m between).
  EXPECT_NEAR(Get(100001)->i_y, 380, 1.0);
  // Compared exactly, since a static body must not give way at all under the weight.
  EXPECT_EQ(Get(100002)->i_y, 400);
}

TEST_F(PhysicsGameTest, InstancesFollowTheirBodiesAndThePhysicsVariablesReadThem) {
  // Gravity is switched off so that the position stays put. The end step event runs after the
  // world's step, when the instance has been set from its body. Physics angles turn the other way
  // from image angles, so a phy_rotation of 90 shows as an image_angle of -90.
  int32_t box = Box("obj_box", 10, 1,
                    {{kEventCreate, 0, "phy_rotation = 90; physics_world_gravity(0, 0);"},
                     {kEventStep, 2,
                      "show_debug_message(string(image_angle) + ' ' + string(phy_rotation) + ' ' + "
                      "string(phy_position_y == y) + ' ' + string(phy_position_x) + ' ' + string(phy_mass));"}});
  Room(PhysicsRoom(60, {{.x = 100, .y = 50, .object = box}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(1);
  // A box of 2 m x 2 m of density 1 weighs 4 kg.
  EXPECT_EQ(TakeOutput(), "-90 90 1 100 4\n");
}

TEST_F(PhysicsGameTest, ARestingPairRaisesOneEventPerInstancePerFrameFixtureAsInstanceFirst) {
  // The normal points from fixture A to fixture B: the first event of each frame sees it point at its
  // other instance, the second away from it.
  auto say = [](const std::string& name) {
    return "show_debug_message('" + name +
           " ' + string(sign((other.y - y) * phy_col_normal_y[0])) + ' ' + "
           "string(phy_collision_points));";
  };
  int32_t top = Box("obj_top", 10, 1, {{kEventCollision, 1, say("obj_top")}});
  int32_t bottom = Box("obj_bottom", 10, 0, {{kEventCollision, 0, say("obj_bottom")}});
  // The centres are 20 pixels apart, two half sizes, so the boxes touch from the first step
  // without having to fall.
  Room(PhysicsRoom(60, {{.x = 100, .y = 380, .object = top}, {.x = 100, .y = 400, .object = bottom}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // Several frames, because a lasting contact must raise its events anew in each of them and not
  // just when it begins.
  for (int32_t frame = 0; frame < 5; ++frame) {
    Frames(1);
    std::string out = TakeOutput();
    // Which box becomes fixture A is left to the library, so both orders pass. Comparing the whole
    // output also proves that there is exactly one event for each instance; the 2 is the pair of
    // points of one flat face on another.
    bool topFirst = out == "obj_top 1 2\nobj_bottom -1 2\n";
    bool bottomFirst = out == "obj_bottom 1 2\nobj_top -1 2\n";
    EXPECT_TRUE(topFirst || bottomFirst) << "frame " << frame << ":\n" << out;
  }
}

TEST_F(PhysicsGameTest, SubStepsOfAFrameMergeIntoOneEventAndANinthManifoldIsDropped) {
  // At 30 frames a second an update speed of 120 makes 4 steps a frame, each adding a manifold of
  // 2 points: 8 in all. 240 makes 8 steps and 16 points. 270 makes 9, and the ninth manifold is
  // dropped with one warning, leaving 16.
  struct Case {
    int32_t updateSpeed;
    const char* points;
    int32_t warnings;
  } cases[] = {{30, "2", 0}, {120, "8", 0}, {240, "16", 0}, {270, "16", 1}};
  for (const Case& c : cases) {
    Fresh();
    std::string say = "show_debug_message(string(phy_collision_points));";
    int32_t top = Box("obj_top", 10, 1, {{kEventCollision, 1, say}});
    // The bottom box has no event of its own: one side naming the other is enough for the pair to
    // collide, and just one line is printed for each frame.
    int32_t bottom = Box("obj_bottom", 10, 0);
    gamebuilder::Room room =
        PhysicsRoom(30, {{.x = 100, .y = 380, .object = top}, {.x = 100, .y = 400, .object = bottom}});
    // The room's creation code runs when its world already exists, so the new update speed holds
    // from the first frame.
    room.creationCode = "physics_world_update_speed(" + std::to_string(c.updateSpeed) + ");";
    Room(room);
    ASSERT_TRUE(Load()) << LoadError();
    Start();
    Frames(1);
    EXPECT_EQ(TakeOutput(), std::string(c.points) + "\n") << c.updateSpeed;
    size_t warnings = 0;
    // Counts the warnings by searching on from one character past the last hit, so that a repeated
    // message would be noticed.
    for (size_t at = diagnostics.text.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
         at = diagnostics.text.find("WARNING: Too many manifolds in collision\n", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, static_cast<size_t>(c.warnings)) << c.updateSpeed;
  }
}

TEST_F(PhysicsGameTest, ASensorRaisesItsEventsOnceWhenABodyEntersIt) {
  int32_t ball = Box("obj_ball", 4, 1, {{kEventCollision, 1, "show_debug_message('ball');"}});
  gamebuilder::Object sensor;
  sensor.name = "obj_sensor";
  // Sprite 0 is the one Box has just made for the ball, so the ball has to be added first. The
  // object is built by hand because Shaped has no setting for a sensor.
  sensor.sprite = 0;
  sensor.usesPhysics = true;
  sensor.sensor = true;
  sensor.density = 0;
  sensor.shape = 1;
  // The zone covers y 130 to 170. The ball's lower edge starts at 104 and has 26 pixels, or 2.6 m,
  // to fall, which takes about 0.72 s.
  sensor.shapePoints = {{-50, -20}, {50, -20}, {50, 20}, {-50, 20}};
  sensor.events = {{kEventCollision, 0, "show_debug_message('sensor');"}};
  int32_t zone = game.AddObject(sensor);
  Room(PhysicsRoom(60, {{.x = 100, .y = 100, .object = ball}, {.x = 100, .y = 150, .object = zone}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // The ball is inside for some 30 frames, so events repeated for each frame of overlap would show
  // as extra lines.
  Frames(90);  // the ball falls into the zone (in about 43 frames) and through it
  std::string out = TakeOutput();
  EXPECT_TRUE(out == "ball\nsensor\n" || out == "sensor\nball\n") << out;
}

TEST_F(PhysicsGameTest, AFixtureRemovedByAnEventTakesTheEventsOfItsWaitingContactWithIt) {
  // The middle box rests on two others. Whichever contact is dispatched first removes the fixture of the
  // other one, whose record is then skipped: two events in the frame, not four.
  auto code = [](const std::string& target) {
    // Both lower boxes carry the same code with each other as target, so the test holds whichever
    // contact comes first.
    return "show_debug_message('meets ' + string(other.object_index)); with (" + target +
           ") physics_remove_fixture(id, 0);";
  };
  int32_t middle = Box("obj_middle", 10, 1);
  int32_t left = Box("obj_left", 10, 0, {{kEventCollision, 0, code("obj_right")}});
  int32_t right = Box("obj_right", 10, 0, {{kEventCollision, 0, code("obj_left")}});
  // The middle box spans x 90 to 110, the left one 81 to 101 and the right one 99 to 119, so it
  // touches both. The lower two overlap by 2 pixels, but static bodies raise no contact between
  // themselves.
  Room(PhysicsRoom(60, {{.x = 100, .y = 380, .object = middle},
                        {.x = 91, .y = 400, .object = left},
                        {.x = 109, .y = 400, .object = right}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(1);
  std::string out = TakeOutput();
  // A single line: the middle box has no code to print with, and the second contact lost its
  // fixture before its turn.
  EXPECT_TRUE(out == "meets 0\n") << out;
}

TEST_F(PhysicsGameTest, TheBuiltInsReportWhatTheyCannotDoAndAnswerTheirFailureResult) {
  // One row for each refusal: whether the room has a world, which instance runs the code, and the
  // messages or results to be found. A row may expect both the report and the value the built-in
  // then returns.
  struct Case {
    const char* name;
    bool physics;
    bool onBody;  // the code runs in the instance with a body, else in the one without
    const char* code;
    std::vector<const char*> expected;  // each found in the output, in order
  } cases[] = {
      {"gravity without a world",
       false,
       false,
       "physics_world_gravity(0, 5);",
       {"The current room does not have a physics world representation"}},
      {"pause without a world",
       false,
       false,
       "physics_pause_enable(1);",
       {"physics_pause_enable() The current room does not have a physics world representation"}},
      {"shape without a world",
       false,
       false,
       "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 5);",
       {"The current room does not have a physics world representation"}},
      {"unknown fixture",
       true,
       false,
       "physics_fixture_set_density(99999, 1);",
       {"The physics fixture does not exist"}},
      {"binding an unknown fixture",
       true,
       false,
       "show_debug_message(string(physics_fixture_bind(99999, id)));",
       {"The physics fixture does not exist", "-1\n"}},
      {"binding without a world",
       false,
       false,
       "f = physics_fixture_create(); show_debug_message(string(physics_fixture_bind(f, id)));",
       {"Cannot bind a fixture if no physics world exists for the current room", "-1\n"}},
      {"binding to an unknown instance",
       true,
       false,
       "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 5); "
       "show_debug_message(string(physics_fixture_bind(f, 123456)));",
       {"  is not valid.", "-1\n"}},
      {"a point on a circle",
       true,
       false,
       "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 5); physics_fixture_add_point(f, 1, 1);",
       {"The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"}},
      {"a force on no body",
       true,
       false,
       "physics_apply_force(0, 0, 1, 1);",
       {"The instance does not have an associated physics representation"}},
      {"a getter on no body",
       true,
       false,
       "show_debug_message(string(physics_get_density(0)));",
       {"The instance does not have an associated physics representation", "-1\n"}},
      {"a joint end not found",
       true,
       false,
       "physics_joint_distance_create(123, 100001, 0, 0, 0, 0, 0);",
       {"Unable to find instance: 123"}},
      {"a joint end without a body",
       true,
       false,
       "physics_joint_distance_create(id, 100001, 0, 0, 0, 0, 0);",
       {"physics_joint_distance_create: An instance does not have an associated physics representation"}},
      {"a rope end without a body",
       true,
       false,
       "physics_joint_rope_create(id, 100001, 0, 0, 0, 0, 9, 0);",
       {"physics_rope_distance_create: An instance does not have an associated physics representation"}},
      {"a joint without a world",
       false,
       false,
       "physics_joint_distance_create(id, 100001, 0, 0, 0, 0, 0);",
       {"The current room does not have a physics world representation"}},
      {"a gear over unknown joints",
       true,
       true,
       "physics_joint_gear_create(id, 100003, 77, 78, 1);",
       {"A joint does not exist"}},
      {"an unknown joint's value", true, false, "physics_joint_get_value(999, 0);", {"A joint does not exist"}},
      {"an overlap with an unknown instance",
       true,
       true,
       "physics_test_overlap(0, 0, 0, 123456);",
       {"physics_test_overlap:   is not valid."}},
      {"removing without a world",
       false,
       false,
       "show_debug_message(string(physics_remove_fixture(id, 0)));",
       {"Cannot bind a fixture if no physics world exists for the current room", "-1\n"}},
  };
  for (const Case& c : cases) {
    Fresh();
    int32_t body = Box("obj_body", 10, 1);
    int32_t plain = Plain("obj_plain", {});
    // The ids are fixed because the code in the table names them: 100001 and 100003 have bodies
    // for joint ends, 100002 is the one without. In rows without a world none of them has a body.
    gamebuilder::Room room = PhysicsRoom(60, {{.x = 100, .y = 100, .object = body, .id = 100001},
                                              {.x = 200, .y = 100, .object = plain, .id = 100002},
                                              {.x = 300, .y = 100, .object = body, .id = 100003}});
    room.physics = c.physics;
    room.instances[c.onBody ? 0 : 1].creationCode = c.code;
    Room(room);
    ASSERT_TRUE(Load()) << LoadError();
    // Creation code runs while the room starts, so no frame has to be turned before reading the
    // output.
    Start();
    std::string out = TakeOutput();
    size_t at = 0;
    for (const char* text : c.expected) {
      // Each search starts where the last text was found, which checks the order. After a miss the
      // position is npos, so the remaining texts of the row are reported as missing too.
      at = out.find(text, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": '" << text << "' in\n" << out;
    }
  }
}

TEST_F(PhysicsGameTest, FixturesBindToEveryLiveInstanceOfATargetAndRemoveFromEachWithABody) {
  int32_t plain = Plain("obj_plain", {});
  // An object without instances: binding to it finds nobody, which the first printed -1 shows.
  int32_t unused = Plain("obj_unused", {});
  // None of the three has physics settings, so whatever body they have afterwards comes from the
  // bindings in the creation code.
  gamebuilder::Room room = PhysicsRoom(60, {{.x = 0, .y = 0, .object = plain, .id = 100001},
                                            {.x = 10, .y = 0, .object = plain, .id = 100002},
                                            {.x = 20, .y = 0, .object = plain, .id = 100003}});
  room.creationCode =
      "with (100002) instance_destroy();"
      "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 2, 2);"
      "show_debug_message(string(physics_fixture_bind(f, " +
      std::to_string(unused) +
      ")));"
      "show_debug_message(string(physics_fixture_bind(f, all)));"
      "show_debug_message(string(physics_fixture_bind_ext(f, 100003, 50, 50)));"
      "with (100003) physics_remove_fixture(id, 0);"
      "show_debug_message(string(physics_remove_fixture(all, 0)));"
      "show_debug_message(string(physics_remove_fixture(100001, 7)));";
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // Nothing of the unused object; 0 for both live instances; 1 for the second binding (offsets ignored);
  // removing key 0 everywhere answers for the last instance with a body, which has only key 1 left.
  EXPECT_EQ(TakeOutput(), "-1\n0\n1\n0\n0\n");
  // Its one fixture was removed by the call for all, yet the body stays: removing the last fixture
  // does not take the physics object away.
  EXPECT_NE(Get(100001)->i_physicsobject, nullptr);
  // Destroyed before the binding to all, so it must be gone and must not have been given a body.
  EXPECT_EQ(Get(100002), nullptr);
  ASSERT_NE(Get(100003)->i_physicsobject, nullptr);
  // The binding with offsets of 50 came second, on an instance that already had a body, so the
  // offset from the first binding, 0, still stands.
  EXPECT_EQ(Get(100003)->i_physicsobject->XOffset(), 0);
}

TEST_F(PhysicsGameTest, CreatingAWorldWhereOneIsRetunesItToTheRoomSpeed) {
  int32_t box = Box("obj_box", 10, 1);
  gamebuilder::Room room = PhysicsRoom(30, {{.x = 100, .y = 100, .object = box}});
  // By the time this runs, the room has a world and the box has a body in it. The call for a new
  // world must therefore change the existing one: the scale becomes 0.2, and the update speed goes
  // from 120 back to the room's 30.
  room.creationCode = "physics_world_update_speed(120); physics_world_create(0.2);";
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  CPhysicsWorld* world = g_RunRoom->m_physicsWorld;
  ASSERT_NE(world, nullptr);
  EXPECT_FLOAT_EQ(world->m_scale, 0.2f);
  EXPECT_EQ(world->m_updateSpeed, 30);
  // The body still points at the room's world, so the world was kept and not replaced under it.
  EXPECT_EQ(Get(100001)->i_physicsobject->World(), world);
}

TEST_F(PhysicsGameTest, ARoomWithoutAWorldGetsOneFromTheBuiltInAndScriptBodiesInIt) {
  // Printed in the end step event, after the world's step, so the first frame already shows the
  // ball moved down from 100.
  int32_t plain = Plain("obj_plain", {{kEventStep, 2, "show_debug_message(string(y > 100));"}});
  gamebuilder::Room room = PhysicsRoom(60, {{.x = 100, .y = 100, .object = plain}});
  // No world is made with the room, so the one the script creates is the only one the binding can
  // use.
  room.physics = false;
  room.creationCode =
      "physics_world_create(0.1);"
      "f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 5); physics_fixture_set_density(f, 1);"
      "physics_fixture_bind(f, all); physics_fixture_delete(f);";
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // The fixture was deleted right after binding, but the body keeps its shape and mass and goes on
  // falling through both frames.
  Frames(2);
  EXPECT_EQ(TakeOutput(), "1\n1\n");
}

TEST_F(PhysicsGameTest, BodiesGoWithTheirInstancesAndComeAgainWithAChangeOfObjectOrRoom) {
  int32_t small = Box("obj_small", 5, 1);
  int32_t big = Box("obj_big", 10, 1);
  int32_t carried = Box("obj_carried", 5, 1);
  gamebuilder::Room first = PhysicsRoom(60, {{.x = 100, .y = 100, .object = small, .id = 100001},
                                             {.x = 200, .y = 100, .object = small, .id = 100002},
                                             {.x = 300, .y = 100, .object = carried, .id = 100003}});
  first.name = "rm_first";
  Room(first);
  gamebuilder::Room second = PhysicsRoom(60, {});
  second.name = "rm_second";
  Room(second);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // Valid only while the first room runs: that room's world is freed with it, so the checks after
  // the room change fetch the world again.
  b2World* world = g_RunRoom->m_physicsWorld->World();
  EXPECT_EQ(world->GetBodyCount(), 3);
  EXPECT_FLOAT_EQ(Get(100001)->i_physicsobject->Body()->GetMass(), 1);  // 1 m x 1 m
  // Box half sizes go from 5 to 10 pixels, so the mass goes from 1 to 4 kg. The count staying at 3
  // shows that the old body was destroyed and not left beside the new one.
  Get(100001)->ChangeObject(big);
  EXPECT_FLOAT_EQ(Get(100001)->i_physicsobject->Body()->GetMass(), 4);
  EXPECT_EQ(world->GetBodyCount(), 3);
  // Marking alone leaves the body in the world; it goes when the marked instances are removed, and
  // so the count is read after that call.
  Get(100002)->i_marked = 1;
  g_RunRoom->RemoveMarkedInstances();
  EXPECT_EQ(world->GetBodyCount(), 2);

  // A persistent instance is carried into the next room and gets a body in its world.
  Get(100003)->i_persistent = 1;
  // Asks for the room with index 1, the second one added; the change itself happens during the
  // next frame.
  g_NewRoom = 1;
  Frames(1);
  ASSERT_EQ(g_StoredRooms[0], nullptr);  // the room left is freed with its world
  ASSERT_NE(Get(100003), nullptr);
  ASSERT_NE(Get(100003)->i_physicsobject, nullptr);
  EXPECT_EQ(Get(100003)->i_physicsobject->World(), g_RunRoom->m_physicsWorld);
  // The second room has no instances of its own, so the single body is the carried one's.
  EXPECT_EQ(g_RunRoom->m_physicsWorld->World()->GetBodyCount(), 1);
}

TEST_F(PhysicsGameTest, JointsMadeByScriptsAnswerInDegreesForTheirLimitsAndGoWhenDeleted) {
  int32_t box = Box("obj_box", 5, 1);
  int32_t ground = Box("obj_ground", 5, 0);
  // No frame is turned in this test, so the joints are read with the bodies still unrotated at
  // their starting places.
  gamebuilder::Room room = PhysicsRoom(60, {{.x = 100, .y = 100, .object = box, .id = 100001},
                                            {.x = 150, .y = 100, .object = box, .id = 100002},
                                            {.x = 125, .y = 200, .object = ground, .id = 100003}});
  // The revolute limits come back as -45 and 45, in degrees, while the weld's angle is in radians:
  // both bodies are at 0 and the reference angle is 90 degrees, which gives -π/2. It is multiplied
  // by a million before printing because string keeps only two decimals. Joint ids count up by
  // one, and a gear over a revolute and a distance joint is refused with -1.
  room.creationCode =
      "r = physics_joint_revolute_create(obj_ground, 100001, 100, 100, -45, 45, 1, 0, 0, 0, 0);"
      "show_debug_message(string(physics_joint_get_value(r, 19)) + ' ' + string(physics_joint_get_value(r, 20)));"
      "w = physics_joint_weld_create(100001, 100002, 125, 100, 90, 0, 0, 0);"
      "show_debug_message(string(round(physics_joint_get_value(w, phy_joint_angle) * 1000000)));"
      "show_debug_message(string(w == r + 1));"
      "d = physics_joint_distance_create(100001, 100002, 100, 100, 150, 100, 0);"
      "show_debug_message(string(physics_joint_gear_create(100001, 100002, r, d, 1)));"
      "physics_joint_delete(r);"
      "physics_joint_get_value(r, 0);";
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  std::string out = TakeOutput();
  // Only the text before the first error is compared exactly. The error comes from reading the
  // deleted joint, which is the last call in the script.
  EXPECT_EQ(out.substr(0, out.find("ERROR")), "-45 45\n-1570796\n1\n-1\n");
  EXPECT_NE(out.find("A joint does not exist"), std::string::npos) << out;
}

TEST_F(PhysicsGameTest, AJointInACollisionEventJoinsSelfAndOther) {
  // -1 and -2 stand for self and other. The variable joined keeps the second frame, where the
  // boxes still touch, from making another joint. The library refuses new joints during its step,
  // so a valid id here also shows that collision events run after the step has finished.
  int32_t top = Box("obj_top", 10, 1,
                    {{kEventCollision, 1,
                      "if (!joined) { joined = true; "
                      "show_debug_message(string(physics_joint_weld_create(-1, -2, x, y, 0, 0, 0, 0) > 0)); }"},
                     {kEventCreate, 0, "joined = false;"}});
  int32_t bottom = Box("obj_bottom", 10, 0);
  Room(PhysicsRoom(60, {{.x = 100, .y = 380, .object = top}, {.x = 100, .y = 400, .object = bottom}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(2);
  EXPECT_EQ(TakeOutput(), "1\n");
  // Asks the library itself, so that an id returned without a real joint behind it would not pass.
  EXPECT_EQ(g_RunRoom->m_physicsWorld->World()->GetJointCount(), 1);
}

TEST_F(PhysicsGameTest, TheOwnerPastThe32ndIsToldThereIsNoCategoryLeft) {
  // The ground collides with 32 objects: 33 owners, one too many for the 32 slots.
  int32_t ground = Box("obj_ground", 10, 0);
  // The ground comes first in the room and so takes the first slot, 0, leaving 31 for the others.
  gamebuilder::Room room = PhysicsRoom(60, {{.x = 400, .y = 500, .object = ground}});
  for (int32_t k = 0; k < 32; ++k) {
    // Each object names the ground in an event of its own, which makes it a separate owner of a
    // collision category.
    int32_t o = Box("obj_" + std::to_string(k), 2, 1, {{kEventCollision, ground, ""}});
    // The boxes are 4 pixels wide and 20 apart, the last at x 630, so they do not touch and all
    // lie inside the 800 pixel room.
    room.instances.push_back({.x = 10 + 20 * k, .y = 100, .object = o});
  }
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  std::string out = TakeOutput();
  const char* message =
      "Unable to assign a collision category for object obj_31.\nConsider using parenting to reduce "
      "collision overheads where possible.";
  EXPECT_NE(out.find(message), std::string::npos) << out;
  // Searching on behind the first message proves that just one owner was turned away.
  EXPECT_EQ(out.find("Unable to assign", out.find(message) + 1), std::string::npos) << out;
  // The ground is 100001 and obj_k is 100002 + k. So 100033 is obj_31, which got no slot and reads
  // -1, while 100032 is obj_30 with the last slot, 31.
  EXPECT_EQ(Get(100033)->i_physicsobject->CategorySlot(), -1);
  EXPECT_EQ(Get(100032)->i_physicsobject->CategorySlot(), 31);
}

TEST_F(PhysicsGameTest, AKinematicBodyFollowsItsInstanceAlongAPathEvenWhileTheWorldIsPaused) {
  gamebuilder::Path line;
  line.name = "pth_line";
  line.points = {{0, 0, 100}, {400, 0, 100}};
  int32_t path = game.AddPath(line);
  // The density of 0 makes the body static, so the world would not move it even when running. It
  // can only get along the path by being placed where its instance is.
  int32_t index =
      Box("obj_mover", 5, 0,
          {{kEventCreate, 0, "physics_pause_enable(1); path_start(" + std::to_string(path) + ", 2, 0, 0);"}});
  Room(PhysicsRoom(60, {{.x = 100, .y = 100, .object = index}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(10);
  CInstance* instance = Get(100001);
  // Ten frames at 2 pixels are 20, from 100 to 120. The body is at 12 because the library counts
  // in metres, 0.1 to the pixel.
  EXPECT_FLOAT_EQ(instance->i_x, 120);
  EXPECT_FLOAT_EQ(instance->i_physicsobject->Body()->GetPosition().x, 12);
  EXPECT_EQ(instance->i_physicsobject->Body()->GetType(), b2_staticBody);
}

TEST_F(PhysicsGameTest, AnInstanceMovedByScriptIsPutBackOnItsBodyByTheNextStep) {
  // The step event runs before the world's step and the end step event after it, so the output
  // shows what the step made of the values: the body's place and angle win over the script's 500
  // and 30.
  int32_t box = Box("obj_box", 10, 0,
                    {{kEventStep, 0, "x = 500; image_angle = 30;"},
                     {kEventStep, 2, "show_debug_message(string(x) + ' ' + string(image_angle));"}});
  Room(PhysicsRoom(60, {{.x = 100, .y = 100, .object = box}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(1);
  EXPECT_EQ(TakeOutput(), "100 0\n");
}

TEST_F(PhysicsGameTest, ACircleObjectTakesItsCentreAndRadiusFromItsPointsAndTheImageScale) {
  // A mass of 0 marks a case that must end without a body, and a null report one that must print
  // no error.
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> points;
    float xscale, yscale;
    float mass;  // of density 1: π r², r in metres
    const char* report;
  } cases[] = {
      {"round", {{0, 0}, {10, 0}}, 1, 1, 3.14159265f, nullptr},
      {"twice the size", {{0, 0}, {10, 0}}, 2, 2, 4 * 3.14159265f, nullptr},
      {"stretched",
       {{0, 0}, {10, 0}},
       2,
       1,
       3.14159265f,
       "Image scale for physics object using circle collision should not vary across axes: obj_ball\n"},
      {"no radius", {{0, 0}}, 1, 1, 0, "Corrupt shape data for obj_ball\n"},
  };
  for (const Case& c : cases) {
    Fresh();
    // The first point is the centre and the x of the second the radius: 10 pixels are 1 m, so
    // density 1 gives a mass of π. Scaling both axes by 2 doubles the radius and gives 4π.
    // Stretched by 2 and 1 the circle keeps its radius of 1 m and is reported. With a single point
    // there is no radius and no body is made.
    int32_t ball = Shaped("obj_ball", 0, c.points, 1);
    Room(PhysicsRoom(60, {{.x = 100, .y = 100, .object = ball, .xscale = c.xscale, .yscale = c.yscale}}));
    ASSERT_TRUE(Load()) << LoadError();
    Start();
    std::string out = TakeOutput();
    CPhysicsObject* body = Get(100001)->i_physicsobject;
    if (c.mass > 0) {
      ASSERT_NE(body, nullptr) << c.name;
      EXPECT_NEAR(body->Body()->GetMass(), c.mass, 1e-4) << c.name;
    } else {
      EXPECT_EQ(body, nullptr) << c.name;
    }
    // Checked in both directions: an error in a case that expects none fails as well.
    EXPECT_EQ(out.find("ERROR") != std::string::npos, c.report != nullptr) << c.name << ": " << out;
    if (c.report != nullptr) {
      EXPECT_NE(out.find(c.report), std::string::npos) << c.name << ": " << out;
    }
  }
}

TEST_F(PhysicsGameTest, PhysicsVariablesConvertPixelsAndStepsAndFailWithoutABody) {
  int32_t box = Box("obj_box", 10, 1,
                    {{kEventCreate, 0, "phy_linear_velocity_x = 20; show_debug_message(string(phy_speed_x));"}});
  int32_t plain = Plain("obj_plain", {});
  // Only Start is called, so gravity has not acted yet and the velocity set in the create event is
  // still exactly 20 when the table reads it.
  Room(PhysicsRoom(30, {{.x = 100, .y = 100, .object = box}, {.x = 200, .y = 100, .object = plain}}));
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // 20 px/s is 2 m/s; at 30 steps a second that is 0.667 px a step.
  EXPECT_EQ(TakeOutput(), "0.67\n");

  // The table reads the variables from outside any event: ok says whether the read must succeed,
  // and value counts only when it does. kArrayNoIndex stands for a name used without brackets.
  struct Case {
    const char* name;
    int32_t instance;
    int32_t index;
    bool ok;
    double value;
  } cases[] = {
      {"phy_mass", 100002, kArrayNoIndex, false, 0},
      {"phy_rotation", 100002, kArrayNoIndex, false, 0},
      {"phy_collision_points", 100002, kArrayNoIndex, true, 0},  // the world answers for anyone
      {"phy_collision_x", 100001, 0, false, 0},                  // no contact is being dispatched
      {"phy_col_normal_y", 100001, kArrayNoIndex, false, 0},
      {"phy_mass", 100001, kArrayNoIndex, true, 4},
      {"phy_linear_velocity_x", 100001, kArrayNoIndex, true, 20},
      {"phy_dynamic", 100001, kArrayNoIndex, true, 1},
  };
  for (const Case& c : cases) {
    ScriptValue value;
    bool ok = Variable_GetBuiltIn(Get(c.instance), Variable_FindBuiltIn(c.name), c.index, &value);
    EXPECT_EQ(ok, c.ok) << c.name << " of " << c.instance;
    // A failed read promises nothing about the value, so it is compared only after success.
    if (ok) {
      EXPECT_NEAR(value.real, c.value, 1e-5) << c.name << " of " << c.instance;
    }
  }
  ScriptValue four;
  ScriptValue_InitReal(&four, 4);
  // phy_mass cannot be written even on an instance with a body. phy_rotation can, as an earlier
  // test does, but here the instance has no body to turn.
  EXPECT_FALSE(Variable_SetBuiltIn(Get(100001), Variable_FindBuiltIn("phy_mass"), kArrayNoIndex, &four));
  EXPECT_FALSE(Variable_SetBuiltIn(Get(100002), Variable_FindBuiltIn("phy_rotation"), kArrayNoIndex, &four));
}

TEST_F(PhysicsGameTest, InDebugModeWhatTheLibraryWouldRefuseIsReportedAndTheGameGoesOn) {
  // Each expected list starts with what the checks report and goes on with what the script sees
  // after it: no world after a scale of 0, -1 for a joint from a body to itself, and 0 from the
  // binding of three points on one line, which still answers as a first fixture.
  struct Case {
    const char* name;
    const char* code;
    std::vector<const char*> expected;
  } cases[] = {
      {"a world of scale 0",
       "physics_world_create(0); physics_world_gravity(0, 1);",
       {"scale > 0 ", "The current room does not have a physics world representation"}},
      {"a joint of one instance",
       "physics_world_create(0.1); f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); "
       "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id); "
       "show_debug_message(string(physics_joint_revolute_create(id, id, x, y, 0, 0, 0, 0, 0, 0, 0)));",
       {"def->bodyA != def->bodyB ", "-1\n"}},
      {"a line for a polygon",
       "physics_world_create(0.1); f = physics_fixture_create(); physics_fixture_set_polygon_shape(f); "
       "physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 5, 0); physics_fixture_add_point(f, 10, 0); "
       "physics_fixture_set_density(f, 1); show_debug_message(string(physics_fixture_bind(f, id)));",
       {"is concave or ordered anti-clockwise", "false ", "0\n"}},
  };
  for (const Case& c : cases) {
    Fresh();
    // Turned on again for each case after the new game is made; TearDown clears it at the end.
    Physics_EnableAssertReport();
    int32_t plain = Plain("obj_plain", {});
    gamebuilder::Room room = PhysicsRoom(60, {{.x = 100, .y = 100, .object = plain}});
    // The room starts without a world so that each script makes its own with the reporting already
    // on.
    room.physics = false;
    room.instances[0].creationCode = c.code;
    Room(room);
    ASSERT_TRUE(Load()) << LoadError();
    Start();
    // The frames after the refused call show that the world, or the lack of one, can still be
    // stepped and that the game has not ended itself.
    Frames(2);
    EXPECT_TRUE(g_Running == 1) << c.name;
    std::string out = TakeOutput();
    size_t at = 0;
    for (const char* text : c.expected) {
      at = out.find(text, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": '" << text << "' in\n" << out;
    }
  }
}

}  // namespace
