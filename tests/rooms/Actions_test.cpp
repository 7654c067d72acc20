// The action built-ins in running games: each with and without the relative flag, the nine-way move, alarms,
// score, lives and health with their events, the comparisons, and the actions' own particle system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_Action.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Run/Run_Splash.h"
#include "RoomsFixture.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;

// The expression is pasted in as it stands, so a text literal needs its own quotes inside it. Each
// call prints one line, which is why the expected outputs end in a newline.
std::string Show(const std::string& expression) { return "show_debug_message(" + expression + ");\n"; }

class Actions : public test::RoomsTest {
 protected:
  void TearDown() override {
    // Destroys the particle systems and types made through the actions while the game is still up,
    // before the base fixture takes it down.
    PartSystem_DestroyAll();
    PartType_DestroyAll();
    RoomsTest::TearDown();
  }
  // A game whose one instance, at (100, 50), runs the code in its create event; the game's output.
  std::string Run(const std::string& code, std::vector<gamebuilder::Event> moreEvents = {}) {
    // A test may call Run many times, so each call begins by renewing the fixture and building the
    // whole game again.
    Renew();
    // The create event prints the new instance's position, so a creation shows up in the output
    // without looking into the room.
    Object("obj_made", {{kEventCreate, 0, Show("\"made \" + string(x) + \" \" + string(y)")}});
    // Prints the motion as the create event sees it: "moving 4 90" is possible only if the action
    // sets speed and direction before that event runs.
    Object("obj_moving", {{kEventCreate, 0, Show("\"moving \" + string(speed) + \" \" + string(direction)")}});
    game.AddScript("scr_count", "return argument_count;");
    // moreEvents is the function's own copy, so a caller can pass the same vector to several runs
    // without collecting create events in it.
    moreEvents.push_back({kEventCreate, 0, code});
    int32_t o = Object("obj_actor", moreEvents);
    gamebuilder::Room room;
    room.name = "rm_actions";
    room.instances.push_back({.x = 100, .y = 50, .object = o});
    Room(room);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. After
    // a failed load the run therefore goes on.
    EXPECT_TRUE(Load()) << LoadError();
    Start();
    // No frame is asked for after the start, so speeds, alarms and time lines read back as the
    // code left them.
    return TakeOutput();
  }
};

// Each action with the flag off and on: what it leaves in the instance.
TEST_F(Actions, TheRelativeFlagCountsFromTheInstance) {
  // setup runs before the flag is set; absolute and relative are the text expected with the flag
  // off and on, without the last newline.
  struct Case {
    const char* setup;
    const char* action;
    const char* shown;
    const char* absolute;
    const char* relative;
  };
  // The instance stands at (100, 50). Moving to (10, 0) gives 110 50 when relative. The point
  // (100, 0) lies straight up, direction 90, but counted from the instance it is (200, 50),
  // direction 0. Gravity's direction is added without wrapping: 180 + 270 = 450. An alarm at -1
  // counts as 0, so 5 stays 5, while 3 becomes 8. A time line position is rounded: 4.6 to 5, 10 +
  // 4.6 to 15. The created object's own line comes before the empty one that Show("\"\"") prints.
  const Case cases[] = {
      {"", "action_move_to(10, 0)", "string(x) + \" \" + string(y)", "10 0", "110 50"},
      {"", "action_move_point(100, 0, 5)", "string(direction) + \" \" + string(speed)", "90 5", "0 5"},
      {"hspeed = 2;", "action_set_hspeed(3)", "string(hspeed)", "3", "5"},
      {"vspeed = 4;", "action_set_vspeed(-1)", "string(vspeed)", "-1", "3"},
      {"hspeed = 3;", "action_set_motion(90, 4)", "string(round(hspeed)) + \" \" + string(round(vspeed))", "0 -4",
       "3 -4"},
      {"gravity_direction = 180; gravity = 1;", "action_set_gravity(270, 0.5)",
       "string(gravity_direction) + \" \" + string(gravity)", "270 0.50", "450 1.50"},
      {"friction = 0.5;", "action_set_friction(0.25)", "string(friction)", "0.25", "0.75"},
      {"path_speed = 1;", "action_path_speed(2)", "string(path_speed)", "2", "3"},
      {"alarm[0] = -1;", "action_set_alarm(5, 0)", "string(alarm[0])", "5", "5"},
      {"alarm[0] = 3;", "action_set_alarm(5, 0)", "string(alarm[0])", "5", "8"},
      {"timeline_speed = 1;", "action_set_timeline_speed(2)", "string(timeline_speed)", "2", "3"},
      {"timeline_position = 10;", "action_set_timeline_position(4.6)", "string(timeline_position)", "5", "15"},
      {"score = 5;", "action_set_score(10)", "string(score)", "10", "15"},
      {"health = 100;", "action_set_health(10)", "string(health)", "10", "110"},
      {"", "action_create_object(obj_made, 5, 5)", "\"\"", "made 5 5\n", "made 105 55\n"},
      {"speed = 3;", "action_move(\"000000010\", 4)", "string(direction) + \" \" + string(speed)", "90 4", "90 7"},
  };
  for (const Case& c : cases) {
    for (bool relative : {false, true}) {
      std::string code = std::string(c.setup) + "\naction_set_relative(" + (relative ? "1" : "0") + ");\n" + c.action +
                         ";\n" + Show(c.shown);
      std::string expected = std::string(relative ? c.relative : c.absolute) + "\n";
      EXPECT_EQ(Run(code), expected) << c.action << (relative ? " relative" : "");
    }
  }
}

// The flag belongs to the event: cleared for each event's code, back to its value afterwards.
TEST_F(Actions, TheRelativeFlagIsClearedForEachEvent) {
  // The outer code sets the flag and calls the user event, which prints 0; the second line, 1, is
  // printed by the outer code once the event has returned.
  EXPECT_EQ(Run("action_set_relative(1);\nevent_user(0);\n" + Show("argument_relative"),
                {{kEventOther, 10, Show("argument_relative")}}),
            "0\n1\n");
}

TEST_F(Actions, MoveTakesNineDirectionsAsText) {
  struct Case {
    const char* directions;
    const char* expected;
  };
  // Starting from direction 45 and speed 3 tells "nothing changes" (45 3) apart from a stop (0 0).
  // The text runs from the bottom row up, left to right: the first character is down-left, the
  // sixth right.
  const Case cases[] = {
      {"\"000010000\"", "0 0\n"},    // the middle one stops
      {"\"000000000\"", "45 3\n"},   // none: nothing changes
      {"\"100000000\"", "225 4\n"},  // down-left
      {"\"000001000\"", "0 4\n"},    // right
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run("direction = 45; speed = 3;\naction_move(" + std::string(c.directions) + ", 4);\n" +
                  Show("string(direction) + \" \" + string(speed)")),
              c.expected)
        << c.directions;
  // Eight characters, ten characters and a number: the argument must be a text of exactly nine.
  for (const char* wrong : {"\"00000001\"", "\"0000000010\"", "5"}) {
    std::string output = Run(std::string("speed = 3;\naction_move(") + wrong + ", 4);\n" + Show("speed"));
    EXPECT_NE(output.find("Wrong argument to action_move()."), std::string::npos) << wrong << "\n" << output;
    // The last line printed is the speed, still 3: the refused call changes nothing and the code
    // after it runs on.
    EXPECT_EQ(output.substr(output.size() - 2), "3\n") << wrong;
  }
}

// Lives or health falling to 0 or below raise their event once; the relative form counts down.
TEST_F(Actions, LivesAndHealthRunOutOnce) {
  std::vector<gamebuilder::Event> events = {{kEventOther, 6, Show("\"no more lives\"")},
                                            {kEventOther, 9, Show("\"no more health\"")}};
  // The second call finds lives already at 0, so the event is not raised again.
  EXPECT_EQ(Run("lives = 3;\naction_set_life(0);\naction_set_life(0);\n" + Show("lives"), events),
            "no more lives\n0\n");
  // 2 - 1 leaves 1 and raises nothing; 1 - 1.4 = -0.4 is rounded to 0 and raises the event.
  EXPECT_EQ(Run("lives = 2;\naction_set_relative(1);\naction_set_life(-1);\n" + Show("lives") +
                    "action_set_life(-1.4);\n" + Show("lives"),
                events),
            "1\nno more lives\n0\n");
  // Health is not rounded as lives are: 10 - 10.5 = -0.5 raises the event, then -1.5 is below 0
  // already and raises nothing.
  EXPECT_EQ(
      Run("health = 10;\naction_set_relative(1);\naction_set_health(-10.5);\naction_set_health(-1);\n" + Show("health"),
          events),
      "no more health\n-1.50\n");
}

TEST_F(Actions, ComparisonsOfValuesScoreLivesAndHealth) {
  struct Case {
    const char* call;
    const char* expected;
  };
  // The last argument picks the comparison: 0 equal, 1 less, 2 greater, 3 less or equal, 4 greater
  // or equal. The score, lives and health calls compare the game's value with the first argument,
  // so action_if_score(6, 1) asks whether 5 < 6. At (100, 50) the instance is aligned to 10 by 25,
  // but 50 is no multiple of 3. The game has a single room, hence no previous or next one.
  const Case cases[] = {
      {"action_if_variable(1, 1.000001, 0)", "0"},  // no tolerance
      {"action_if_variable(\"a\", \"b\", 1)", "1"},
      {"action_if_variable(\"b\", \"a\", 2)", "1"},
      {"action_if_variable(1, 1, 3)", "1"},
      {"action_if_variable(2, 1, 4)", "1"},
      {"action_if_variable(2, 1, 3)", "0"},
      {"action_if_score(5, 0)", "1"},
      {"action_if_score(6, 1)", "1"},
      {"action_if_life(2, 2)", "1"},
      {"action_if_health(50, 7)", "1"},
      {"action_if_number(obj_actor, 1, 0)", "1"},
      {"action_if_number(obj_made, 0, 2)", "0"},
      {"action_if(7)", "7"},
      {"action_if_mouse(0)", "1"},
      {"action_if_mouse(1)", "0"},
      {"action_if_dice(1)", "1"},
      {"action_if_dice(0.5)", "1"},
      {"action_if_previous_room()", "0"},
      {"action_if_next_room()", "0"},
      {"action_if_aligned(10, 25)", "1"},
      {"action_if_aligned(0, 3)", "0"},
      {"action_cd_present()", "0"},
      {"action_cd_playing()", "0"},
      {"action_fill_color(3)", "0"},
      {"action_execute_script(scr_count, 1, 2, 3, 4, 5)", "5"},
  };
  // These values are what the score, lives and health cases below count on. All calls run in one
  // create event, so expected must grow in the same order as code.
  std::string code = "score = 5; lives = 3; health = 50;\n";
  std::string expected;
  for (const Case& c : cases) {
    code += Show(std::string("string(") + c.call + ")");
    expected += std::string(c.expected) + "\n";
  }
  EXPECT_EQ(Run(code), expected);
  // A number against a text is reported, yet the call still gives 0 and the code goes on.
  std::string output = Run(Show("action_if_variable(1, \"1\", 0)"));
  EXPECT_NE(output.find("Cannot compare arguments."), std::string::npos) << output;
  EXPECT_EQ(output.substr(output.size() - 2), "0\n");
}

TEST_F(Actions, InstancesAreCreatedChangedAndTransformed) {
  // Of the four objects offered to the random choice only obj_made exists, so the result is
  // certain. The last argument of the transform, 3, mirrors both ways, making the scales -2 and
  // -3. The wrap leaves x at 100 because the instance is inside the room.
  EXPECT_EQ(Run("action_create_object_motion(obj_moving, 0, 0, 4, 90);\n"
                "action_create_object_random(-1, 99, obj_made, -5, 1, 2);\n"
                "action_sprite_transform(2, 3, 45, 3);\n" +
                Show("string(image_xscale) + \" \" + string(image_yscale) + \" \" + string(image_angle)") +
                "action_wrap(3);\n" + Show("x")),
            "moving 4 90\nmade 1 2\n-2 -3 45\n100\n");
  std::string output = Run("action_create_object(99, 0, 0);\n");
  EXPECT_NE(output.find("Creating instance for non-existing object: 99"), std::string::npos) << output;
}

TEST_F(Actions, TheCaptionSettingsFollowTheActions) {
  // The show values 1, 0.6 and 1.6 round to 1, 1 and 2, hence "110"; the number 5 given as the
  // health caption leaves nothing after "L: ".
  EXPECT_EQ(Run("action_set_caption(1, \"S: \", 0.6, \"L: \", 1.6, 5);\n" +
                Show("string(show_score) + string(show_lives) + string(show_health) + \"[\" + caption_score + "
                     "caption_lives + caption_health + \"]\"")),
            "110[S: L: ]\n")
      << "a show value is on when it rounds to 1; a caption that is not a text empties it";
}

TEST_F(Actions, ParticleSlotsAndEmitters) {
  std::string output = Run("action_partemit_burst(0, 0, 5);\n");
  EXPECT_NE(output.find("The particle emitter must first be created."), std::string::npos) << output;
  EXPECT_NE(g_ActionParticles.system, -1) << "the system is made sure of first";

  // Slot 3 is valid; type slot 16 and emitter slot -1 lie just outside the range on either side.
  Run("action_parttype_life(3, 10, 20);\naction_parttype_life(16, 10, 20);\naction_partemit_create(-1, 0, 0, 0, 0, "
      "0);\n");
  EXPECT_NE(g_ActionParticles.system, -1) << "a type action makes the system";
  EXPECT_NE(g_ActionParticles.types[3], -1);
  // Checks that the call for slot 16 did not land in some other slot.
  for (int32_t slot = 0; slot < kActionParticleSlots; ++slot) {
    if (slot == 3) continue;
    EXPECT_EQ(g_ActionParticles.types[slot], -1) << slot;
  }
  for (int32_t emitter : g_ActionParticles.emitters) EXPECT_EQ(emitter, -1) << "slots outside 0..15 do nothing";

  // The order matters: the type and the emitter must exist before the burst. A life of 100 steps
  // keeps all five particles alive until they are counted.
  output =
      Run("action_partsyst_create(0);\n"
          "action_parttype_create(0, 0, -1, 1, 1, 0);\n"
          "action_parttype_life(0, 100, 100);\n"
          "action_partemit_create(2, 0, 0, 10, 0, 10);\n"
          "action_partemit_burst(2, 0, 5);\n");
  // An empty output means that none of the actions reported an error.
  EXPECT_EQ(output, "");
  EXPECT_EQ(PartParticles_Count(g_ActionParticles.system), 5);
  Run("action_partsyst_create(0);\naction_partsyst_destroy();\n");
  EXPECT_EQ(g_ActionParticles.system, -1);
}

// The actions that talk to the world outside the game: a local file is never opened as a web page, the
// video splash shows nothing and succeeds.
TEST_F(Actions, WebPagesAndVideos) {
  std::string output = Run("action_webpage(\"file:///etc/passwd\");\n");
  EXPECT_NE(output.find("Failed to open the webpage."), std::string::npos) << output;
  // The call gives 0, and its second argument, 1, is what the full-screen setting checked next
  // comes from.
  EXPECT_EQ(Run(Show("action_show_video(\"intro.mpg\", 1, 0)")), "0\n");
  EXPECT_TRUE(g_Splash.fullscreen);
  EXPECT_EQ(Run(Show("action_message(\"hello#there\")")), "1\n");
}

}  // namespace
