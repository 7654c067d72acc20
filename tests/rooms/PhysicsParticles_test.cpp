// Games whose scripts use the liquid particles of a physics room, run in process: what the built-ins
// answer and report, particle records written into buffers, regions given as ds_lists, particle indices
// and group ids that name nothing, a rigid group's frame read back, and a block of liquid poured into a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "RoomsFixture.h"

namespace {

class ParticleGameTest : public test::RoomsTest {
 protected:
  void TearDown() override {
    g_PhysicsAssertReport = false;
    RoomsTest::TearDown();
  }
  // Runs the code as the creation code of an instance in a room (with a physics world of that scale
  // unless scale is 0) and turns one frame, whose end step (after the world's step) runs endStep; the
  // output.
  std::string Run(const std::string& code, float scale = 0.1f, const std::string& endStep = "") {
    Renew();
    int32_t object = Object("obj_script", {{gamebuilder::kEventStep, 2, endStep}});
    gamebuilder::Room room;
    room.name = "rm_particles";
    room.physics = scale > 0;
    room.pixelsToMetres = scale;
    room.gravityY = 0;
    room.speed = 60;
    room.instances = {{.x = 0, .y = 0, .object = object, .creationCode = code}};
    Room(room);
    if (!Load()) return "load failed: " + TakeOutput();
    Start();
    Frames(1);
    return TakeOutput();
  }
};

TEST_F(ParticleGameTest, WithoutAWorldEachBuiltInReportsUnderItsOwnNameAndKeepsItsDefault) {
  struct Case {
    const char* call;
    const char* name;    // in front of the message
    const char* result;  // what the call gives
  } cases[] = {
      {"physics_particle_create(0, 1, 2, 0, 0, c_white, 1, 0)", "physics_particle_create", "-1"},
      {"physics_particle_count()", "physics_particle_count", "-1"},
      {"physics_particle_draw(0, 0, 0, 0)", "physics_particles_draw", "0"},
      {"physics_particle_get_data(0, 2)", "physics_particle_data", "-1"},
      {"physics_particle_group_end(0)", "physics_particle_group_end", "-1"},
      {"physics_particle_group_get_mass(0)", "physics_particle_group_get_mass", "-1"},
      {"physics_particle_get_radius()", "physics_particle_radius", "0"},
      {"physics_particle_set_max_count(5)", "physics_particle_set_max_count", "0"},
      {"physics_particle_get_max_count()", "physics_particle_max_count", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::string out = Run(std::string("show_debug_message(string(") + c.call + "));", 0);
    EXPECT_NE(out.find(std::string(c.name) + "() The current room does not have a physics world representation"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string(c.result) + "\n"), std::string::npos) << out;
  }
}

TEST_F(ParticleGameTest, GroupsAndTheirGetters) {
  std::string out = Run(
      "physics_particle_group_begin(0, 0, 100, 100, 0, 0, 0, 0, c_white, 1, 1, 0);"
      "physics_particle_group_box(20, 20, 0);"
      "a = physics_particle_group_end(0); b = physics_particle_group_end(0);"
      "show_debug_message(string(a) + ' ' + string(b) + ' ' + string(physics_particle_group_count(a) == "
      "physics_particle_group_count(b)));"
      "physics_particle_group_delete(a);"
      "show_debug_message(string(physics_particle_group_get_mass(a)) + ' ' + string(physics_particle_group_count(a)) "
      "+ ' ' + string(physics_particle_get_group_flags(a)));"
      "show_debug_message(string(physics_particle_group_end(0)));"
      "physics_particle_group_join(0, 1);"
      "show_debug_message(string(physics_particle_group_count(1)) + ' ' + string(physics_particle_group_get_x(1)));"
      "physics_particle_group_polygon(0); physics_particle_group_add_point(0, 0, 0);"
      "physics_particle_group_add_point(40, 0, 0);"
      "physics_particle_group_add_point(40, 40, 0);"
      "show_debug_message(string(physics_particle_group_count(physics_particle_group_end(0)) > 0));");
  EXPECT_EQ(out, "0 1 1\n0 0 0\n0\n0 0\n1\n");
}

TEST_F(ParticleGameTest, TheRadiusReadsBackInPixelsAtAnyScale) {
  for (float scale : {0.1f, 0.03f, 1.0f / 32, 0.7f}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(Run("physics_particle_set_radius(8); show_debug_message(string(physics_particle_get_radius()));", scale),
              "8\n");
  }
  // A radius the particles cannot have is refused: a new world's particles are 0.5 m in radius, 5 px here.
  EXPECT_EQ(Run("physics_particle_set_radius(-1); physics_particle_set_damping(0.5);"
                "show_debug_message(string(physics_particle_get_radius()) + ' ' + "
                "string(physics_particle_get_damping()) + ' ' + string(physics_particle_get_density()) + ' ' + "
                "string(physics_particle_get_gravity_scale()) + ' ' + string(physics_particle_get_max_count()));"),
            "5 0.50 1 1 0\n");
}

TEST_F(ParticleGameTest, RecordsGoIntoTheBufferFromItsPositionWhichIsPutBack) {
  std::string out = Run(
      "physics_particle_create(0, 10, 20, 0, 0, c_white, 1, 0);"
      "physics_particle_create(0, 30, 40, 0, 0, c_white, 1, 0);"
      "b = buffer_create(64, 1, 1); buffer_seek(b, 0, 10);"
      "r = physics_particle_get_data(b, 2);"
      "show_debug_message(string(r) + ' ' + string(buffer_tell(b)) + ' ' + string(buffer_peek(b, 10, 8)) + "
      "' ' + string(buffer_peek(b, 14, 8)) + ' ' + string(buffer_peek(b, 18, 8)) + "
      "' ' + string(buffer_peek(b, 22, 8)) + ' ' + string(physics_particle_count()));"
      "r = physics_particle_get_data_particle(1, b, 16);"
      "show_debug_message(string(r) + ' ' + string(buffer_peek(b, 10, 6)));"
      "r = physics_particle_get_data(b + 7, 2);"
      "show_debug_message(string(r));");
  EXPECT_EQ(out.rfind("-1 10 10 20 30 40 2\n-1 0\n", 0), 0u) << out;
  size_t at = out.find("Illegal Buffer Index");
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("-1\n", at), std::string::npos) << out;
}

TEST_F(ParticleGameTest, APolygonRegionTakesItsPointsInPairsFromTheList) {
  struct Case {
    const char* values;
    const char* remaining;
  } cases[] = {
      // Three points round the particle at (10, 10): it goes.
      {"0, 0, 40, 0, 0, 40", "1"},
      {"0, 0, 40, 0, 0, 40, 99", "1"},
      // Two points and a lone value: no area, nothing goes.
      {"0, 0, 40, 0, 0", "2"},
      {"", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    std::string values = c.values;
    std::string code =
        "physics_particle_create(0, 10, 10, 0, 0, c_white, 1, 0);"
        "physics_particle_create(0, 300, 300, 0, 0, c_white, 1, 0);"
        "l = ds_list_create();";
    if (!values.empty()) code += "ds_list_add(l, " + values + ");";
    code += "physics_particle_delete_region_poly(l);";
    EXPECT_EQ(Run(code, 0.1f, "show_debug_message(string(physics_particle_count()));"),
              std::string(c.remaining) + "\n");
  }
  EXPECT_NE(Run("physics_particle_delete_region_poly(77);").find("Data structure with index does not exist."),
            std::string::npos);
}

TEST_F(ParticleGameTest, IndicesAndIdsThatNameNothingAreIgnored) {
  // Every built-in taking a particle index or a group id, with -1, the count and 2^31 - 1; after the
  // step every particle and the group are still there.
  std::string code =
      "physics_particle_group_begin(0, 0, 100, 100, 0, 0, 0, 0, c_white, 1, 1, 0);"
      "physics_particle_group_circle(30, 0); g = physics_particle_group_end(0);"
      "n = physics_particle_count(); b = buffer_create(16, 1, 1);"
      "bad[0] = -1; bad[1] = n; bad[2] = 2147483647; s = '';\n"
      "for (i = 0; i < 3; i += 1) { k = bad[i];\n"
      "  physics_particle_delete(k); physics_particle_set_flags(k, 2); physics_particle_get_data_particle(k, b, 31);\n"
      "  physics_particle_set_group_flags(k, 1); physics_particle_group_join(g, k); physics_particle_group_join(k, g);"
      "  physics_particle_group_delete(k); physics_particle_group_get_data(k, b, 31);\n"
      "  s += string(physics_particle_get_group_flags(k)) + string(physics_particle_group_count(k)) +"
      "    string(physics_particle_group_get_mass(k)) + string(physics_particle_group_get_inertia(k)) +"
      "    string(physics_particle_group_get_centre_x(k)) + string(physics_particle_group_get_centre_y(k)) +"
      "    string(physics_particle_group_get_vel_x(k)) + string(physics_particle_group_get_vel_y(k)) +"
      "    string(physics_particle_group_get_ang_vel(k)) + string(physics_particle_group_get_x(k)) +"
      "    string(physics_particle_group_get_y(k)) + string(physics_particle_group_get_angle(k)) + ' ';"
      "}"
      "show_debug_message(s + string(buffer_get_size(b)) + ' ' + string(buffer_tell(b)));";
  EXPECT_EQ(Run(code, 0.1f,
                "show_debug_message(string(n > 1) + string(physics_particle_count() == n) + "
                "string(physics_particle_group_count(g) == n));"),
            "000000000000 000000000000 000000000000 16 0\n111\n");
}

TEST_F(ParticleGameTest, ARigidGroupsPlaceAndAngleFollowItWhileAWaterGroupsStayWhereItWasMade) {
  // A rigid group and a water one, made at (210, 105) and (210, 405) (the middles of their lattices, 15 px
  // apart), moving right at 30 px/s and turning at 90 degrees a second without gravity; after 60 frames (a
  // second) the script reads their frames. The water group's turning slows as it flies apart; the rigid
  // group's slows a shade each step too (to 89.4 degrees a second), as its turning is read back from the
  // straight steps its particles took along their arcs.
  Renew();
  std::string read =
      "t += 1; if (t == 60) for (i = 0; i < 2; i += 1) show_debug_message(string(round(physics_particle_group_get_x(g[i]))) "
      "+ ' ' + string(round(physics_particle_group_get_y(g[i]))) + ' ' + "
      "string(round(physics_particle_group_get_angle(g[i]))) + ' ' + "
      "string(round(physics_particle_group_get_ang_vel(g[i]))));";
  int32_t object = Object("obj_groups", {{gamebuilder::kEventStep, 2, read}});
  gamebuilder::Room room;
  room.name = "rm_groups";
  room.physics = true;
  room.gravityY = 0;
  room.speed = 60;
  room.instances = {{.x = 0,
                     .y = 0,
                     .object = object,
                     .creationCode = "t = 0; physics_particle_group_box(30, 15, 0);"
                                     "for (i = 0; i < 2; i += 1) {"
                                     "  physics_particle_group_begin(0, 2 * (1 - i), 210, 105 + 300 * i, 0, 30, 0, 90, "
                                     "    c_white, 1, 1, 0);"
                                     "  g[i] = physics_particle_group_end(0); }"}};
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(60);
  std::string out = TakeOutput();
  EXPECT_EQ(out.rfind("240 105 90 89\n210 405 0 ", 0), 0u) << out;
}

TEST_F(ParticleGameTest, ABlockPouredIntoABoxStaysInsideItAndSettlesAndWallsStayPut) {
  // A container of three static boxes (inside 100..500 x up to 400 pixels), a block of liquid dropped from
  // just above its floor, a row of wall particles near the floor on the right and one particle marked to
  // go.
  Renew();
  auto box = [](int hw, int hh) {
    return "f = physics_fixture_create(); physics_fixture_set_box_shape(f, " + std::to_string(hw) + ", " +
           std::to_string(hh) + "); physics_fixture_bind(f, id); physics_fixture_delete(f);";
  };
  int32_t part = Object("obj_part", {});
  int32_t liquid = Object("obj_liquid", {});
  gamebuilder::Room room;
  room.name = "rm_pour";
  room.physics = true;
  room.pixelsToMetres = 0.1f;
  room.speed = 60;
  room.width = 600;
  room.height = 500;
  room.instances = {
      {.x = 300, .y = 410, .object = part, .creationCode = box(220, 10)},  // the floor, its top at 400
      {.x = 90, .y = 250, .object = part, .creationCode = box(10, 160)},   // the left wall, inside from 100
      {.x = 510, .y = 250, .object = part, .creationCode = box(10, 160)},  // the right wall, inside to 500
      {.x = 0,
       .y = 0,
       .object = liquid,
       .creationCode = "physics_particle_set_radius(3);"
                       "physics_particle_group_begin(0, 0, 250, 365, 0, 0, 0, 0, c_aqua, 1, 1, 1);"
                       "physics_particle_group_box(120, 30, 0); physics_particle_group_end(0);"
                       "for (i = 0; i < 10; i += 1) physics_particle_create(4, 410 + 9 * i, 380, 0, 0, c_gray, 1, 2);"
                       "physics_particle_create(2, 400, 100, 0, 0, c_red, 1, 3);"},
  };
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  CPhysicsWorld* world = Physics_RunningWorld();
  ASSERT_NE(world, nullptr);
  const CPhysicsParticleSystem& particles = world->Particles();
  int32_t made = particles.Count();
  ASSERT_GT(made, 500);
  auto walls = [&particles] {
    std::vector<b2Vec2> at;
    for (int32_t i = 0; i < particles.Count(); ++i)
      if (particles.Flags()[i] == kParticleWall) at.push_back(particles.Positions()[i]);
    return at;
  };
  std::vector<b2Vec2> wallsMade = walls();
  ASSERT_EQ(wallsMade.size(), 10u);

  Frames(1);
  EXPECT_EQ(particles.Count(), made - 1);  // the marked particle is gone
  Frames(299);
  ASSERT_EQ(particles.Count(), made - 1);
  EXPECT_EQ(walls(), wallsMade);
  for (int32_t i = 0; i < particles.Count(); ++i) {
    b2Vec2 p = (1.0f / 0.1f) * particles.Positions()[i];
    EXPECT_TRUE(p.x > 100 && p.x < 500 && p.y < 400) << i << " at " << p.x << ", " << p.y;
    for (b2Body* body = world->World()->GetBodyList(); body != nullptr; body = body->GetNext())
      for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        EXPECT_FALSE(fixture->TestPoint(particles.Positions()[i])) << i << " at " << p.x << ", " << p.y;
  }

  // Given time, a calm pool over the floor.
  Frames(300);
  float top = 1e9f, speeds = 0;
  for (int32_t i = 0; i < particles.Count(); ++i) {
    top = std::min(top, 10.0f * particles.Positions()[i].y);
    speeds += particles.Velocities()[i].Length();
  }
  EXPECT_GT(top, 300);
  EXPECT_LT(speeds / static_cast<float>(particles.Count()), 0.5f) << "metres a second on average";
  EXPECT_EQ(walls(), wallsMade);
}

}  // namespace
