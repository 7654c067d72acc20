// The built-in global variables read and written from game code in a running room: the room's own, its
// layers and views, score, lives and health with their events, the arguments, transitions, captions and
// errors.
#include <gtest/gtest.h>

#include "Files/Run/Run_Main.h"
#include "RoomsFixture.h"

namespace {

using gamebuilder::kEventOther;

class VariablesTest : public test::RoomsTest {
 protected:
  // A game whose first room (320 x 200 at speed 45, caption "Vars") runs code as its creation code, with
  // one instance that reports the "no more lives" and "no more health" events; a second room makes the
  // order two long. Returns the game's output up to the end of the first frame.
  std::string Run(const std::string& code) {
    Renew();
    int32_t probe = Object("obj_probe", {{kEventOther, 6, "show_debug_message(\"no more lives\");"},
                                         {kEventOther, 9, "show_debug_message(\"no more health\");"}});
    gamebuilder::Room room;
    room.name = "rm_vars";
    room.caption = "Vars";
    room.width = 320;
    room.height = 200;
    room.speed = 45;
    room.instances.push_back({.object = probe});
    room.creationCode = code;
    Room(room);
    gamebuilder::Room other;
    other.name = "rm_other";
    Room(other);
    if (!Load()) return "load failed: " + LoadError();
    Start();
    Frames(1);
    return TakeOutput();
  }
};

TEST_F(VariablesTest, ReadsAndWritesFromGameCode) {
  struct Case {
    const char* code;
    const char* out;
  };
  const Case cases[] = {
      {"show_debug_message(string(room) + ' ' + string(room_first) + ' ' + string(room_last) + ' ' + "
       "string(room_width) + 'x' + string(room_height) + ' ' + string(room_speed) + ' ' + room_caption);",
       "0 0 1 320x200 45 Vars\n"},
      {"room_width = 64.5; room_caption = 'Renamed'; room_persistent = 1; room_persistent = 0.4; "
       "show_debug_message(string(room_width) + room_caption + string(room_persistent));",
       "64Renamed0\n"},
      {"room_speed = 0.6; show_debug_message(string(room_speed));", "1\n"},
      {"show_debug_message(string(score) + ' ' + string(lives) + ' ' + string(health));", "0 -1 100\n"},
      {"lives = 1; lives = 0; lives = -1; show_debug_message(string(lives));", "no more lives\n-1\n"},
      {"lives = 1; lives = 0.4; show_debug_message(string(lives));", "no more lives\n0\n"},
      {"health = 10; health = 0.5; health = 0; show_debug_message(string(health));", "no more health\n0\n"},
      {"transition_kind = 5; show_debug_message(string(transition_kind));", "0\n"},
      {"view_xview[0] = 5; show_debug_message(string(view_xview[9]) + ' ' + string(view_xview));", "5 5\n"},
      {"view_wport[3] = 100.5; show_debug_message(string(view_wport[3]) + ' ' + string(view_wport[0]));",
       "100 640\n"},
      {"background_x[2] = 1.5; background_visible[2] = 1; "
       "show_debug_message(string(background_x[2]) + string(background_visible[2]) + string(background_width[2]));",
       "1.5010\n"},
      {"show_debug_message(string(instance_id) + ' ' + string(instance_id[instance_count]) + ' ' + "
       "string(instance_id[0]) + ' ' + string(instance_count));",
       "-4 -4 100001 1\n"},
      {"background_colour = 4294967295; background_blend = 4294967295; "
       "show_debug_message(string(background_color) + ' ' + string(background_blend));",
       "4294967295 -1\n"},
      {"argument[20] = 5; show_debug_message(string(argument0));", "5\n"},
      {"caption_score = 'Points: '; show_score = 0.4; "
       "show_debug_message(caption_score + string(show_score) + caption_lives);",
       "Points: 0Lives: \n"},
      {"error_last = 'x'; error_occurred = 0.5; show_debug_message(error_last + string(error_occurred));", "x1\n"},
      {"show_debug_message(string(fps) + ' ' + string(current_year > 2000) + ' ' + string(current_month >= 1));",
       "0 1 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.out) << c.code;
}

TEST_F(VariablesTest, TransitionKindLogsThatTransitionsAreOff) {
  Run("transition_kind = 3;");
  EXPECT_NE(diagnostics.text.find("BUG: Room transitions don't function well - setting to 0 - look at "
                                  "Variable_BuiltIn SV_TransitionKind() .\n"),
            std::string::npos);
}

// The setter reports its own error and refuses the write; the machine then ends the game for the failed
// set, as it does for every refused write.
TEST_F(VariablesTest, ARoomSpeedBelowOneIsRefused) {
  EXPECT_EXIT(
      {
        output.echo = true;
        Run("room_speed = 0.4;");
      },
      testing::ExitedWithCode(1),
              "Trying to set the room speed to a value <= 0.(.|\n)*Variable set failed room_speed");
}

// argument2 reads its slot whatever the call gave; argument[2] checks the call's count.
TEST_F(VariablesTest, ArgumentOutsideTheCallIsFatal) {
  game.AddScript("scr_two", "show_debug_message(string(argument2)); return argument[2];");
  gamebuilder::Room room;
  room.name = "rm_call";
  room.creationCode = "scr_two(1, 2); show_debug_message('went on');";
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  std::string out = TakeOutput();
  EXPECT_EQ(out.rfind("0\n", 0), 0u) << out;
  EXPECT_NE(out.find("illegal access of argument, argument is not provided to script"), std::string::npos) << out;
  EXPECT_NE(out.find("FATAL ERROR"), std::string::npos) << out;
  EXPECT_EQ(g_NewRoom, kNewRoomQuit);
}

}  // namespace
