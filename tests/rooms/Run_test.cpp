// Whole games in process: the order of a run's events from the first room's creation to the game's end, a
// frame that ends the game, alarms, and the draw events' order.
#include <gtest/gtest.h>

#include "Files/Run/Run_Main.h"
#include "RoomsFixture.h"

namespace {

using gamebuilder::kEventAlarm;
using gamebuilder::kEventCreate;
using gamebuilder::kEventDraw;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

// The text goes between the quotes unescaped, so it must hold no double quote. The closing
// semicolon lets callers append further statements, as the creation codes below do.
std::string Say(const std::string& text) { return "show_debug_message(\"" + text + "\");"; }

class RunTest : public test::RoomsTest {};

TEST_F(RunTest, EventsOfARunInTheirOrder) {
  // Events of both objects name themselves; A has every kind, B the ones that show their order among
  // instances. A sits in front of B (lower depth): instance-wide events go A first, drawing B first.
  auto said = [](const std::string& who, int type, int sub, const std::string& what) {
    // Builds one event whose code prints the object's name and the event's, so the output reads as
    // a list of who ran what.
    return gamebuilder::Event{type, sub, Say(who + " " + what)};
  };
  int32_t a = Object("obj_a",
                     {said("A", kEventCreate, 0, "create"),
                      said("A", kEventOther, 2, "game start"),
                      said("A", kEventOther, 4, "room start"),
                      said("A", kEventOther, 5, "room end"),
                      said("A", kEventOther, 3, "game end"),
                      said("A", kEventStep, 1, "begin step"),
                      said("A", kEventStep, 0, "step"),
                      said("A", kEventStep, 2, "end step"),
                      {kEventAlarm, 0, Say("A alarm 0")},
                      said("A", kEventDraw, 76, "pre-draw"),
                      said("A", kEventDraw, 72, "draw begin"),
                      said("A", kEventDraw, 0, "draw"),
                      said("A", kEventDraw, 73, "draw end"),
                      said("A", kEventDraw, 77, "post-draw"),
                      said("A", kEventDraw, 74, "GUI begin"),
                      said("A", kEventDraw, 64, "GUI"),
                      said("A", kEventDraw, 75, "GUI end")},
                     false, 0);
  // B sets an alarm but has no alarm event, and its step code ends the game in the second step.
  // The message placed after game_end shows that the rest of that event still runs.
  int32_t b = Object(
      "obj_b",
      {{kEventCreate, 0, Say("B create") + "alarm[0] = 1;"},
       said("B", kEventOther, 2, "game start"),
       said("B", kEventOther, 4, "room start"),
       said("B", kEventOther, 5, "room end"),
       said("B", kEventOther, 3, "game end"),
       said("B", kEventStep, 1, "begin step"),
       {kEventStep, 0,
        Say("B step") + "global.steps += 1; if (global.steps == 2) { game_end(); show_debug_message(\"B ends\"); }"},
       said("B", kEventStep, 2, "end step"),
       said("B", kEventDraw, 0, "draw")},
      false, 5);
  gamebuilder::Room room;
  room.name = "rm_first";
  // B is listed before A on purpose: creation follows the room's list, so B's lines come first
  // there, while the later instance-wide events go by depth and put A first. The two orders could
  // not be told apart if the list agreed with the depths.
  room.instances.push_back({.x = 0, .y = 0, .object = b, .creationCode = Say("B creation code")});
  // The alarm is set to 2, goes to 1 in the first frame and reaches 0 in the second, so "A alarm
  // 0" is expected only in the second frame's output, between begin step and step.
  room.instances.push_back({.x = 0, .y = 0, .object = a, .creationCode = Say("A creation code") + "alarm[0] = 2;"});
  // B's step adds to global.steps, so it must exist before the first frame; the room's creation
  // code runs early enough for that.
  room.creationCode = Say("room creation code") + "global.steps = 0;";
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // Taken before any frame is turned, so this holds only what starting the game printed: each
  // instance's create event and creation code together, then game start, the room's own code and
  // room start.
  EXPECT_EQ(TakeOutput(),
            "B create\nB creation code\nA create\nA creation code\n"  // entry order
            "A game start\nB game start\n"
            "room creation code\n"
            "A room start\nB room start\n");
  EXPECT_EQ(Frames(1), 1);
  EXPECT_EQ(TakeOutput(),
            "A begin step\nB begin step\n"
            "A step\nB step\n"
            "A end step\nB end step\n"
            "A pre-draw\n"
            "A draw begin\n"
            "B draw\nA draw\n"  // back to front
            "A draw end\nA post-draw\nA GUI begin\nA GUI\nA GUI end\n")
      << "B has no alarm event: its alarm does not count down";
  // Five frames are asked for and one is turned: B's second step stops the run, and Frames finds
  // the flag cleared before the next.
  EXPECT_EQ(Frames(5), 1) << "the game ends in the second frame";
  EXPECT_EQ(TakeOutput(),
            "A begin step\nB begin step\n"
            "A alarm 0\n"
            "A step\nB step\nB ends\n")
      << "after game_end the step pass goes on to its end; no later pass runs";
  EXPECT_EQ(g_Running, 0);
  // Called here rather than left to TearDown, so that the end events can be compared. A's room end
  // and B's come before either game end.
  End();
  EXPECT_EQ(TakeOutput(), "A room end\nB room end\nA game end\nB game end\n");
}

TEST_F(RunTest, AlarmsCountDownInTheAlarmPass) {
  // Three starting values are covered: 1 fires in the first frame, 3 in the third, and 0 does not
  // fire at all. The frame counter rises in begin step, which runs before the alarm pass, so the
  // first frame reports itself as 1. Alarm 2 also prints its own value, which already reads 0
  // inside its event.
  int32_t o = Object("obj_alarms", {{kEventCreate, 0, "alarm[0] = 1; alarm[1] = 0; alarm[2] = 3; frame = 0;"},
                                    {kEventStep, 1, "frame += 1;"},
                                    {kEventAlarm, 0, "show_debug_message(\"alarm 0 in frame \" + string(frame));"},
                                    {kEventAlarm, 1, "show_debug_message(\"alarm 1 in frame \" + string(frame));"},
                                    {kEventAlarm, 2,
                                     "show_debug_message(\"alarm 2 in frame \" + string(frame) + \", now \" + "
                                     "string(alarm[2]));"}});
  gamebuilder::Room room;
  room.name = "rm_alarms";
  room.instances.push_back({.object = o});
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // Six frames run well past the longest alarm, so one that fired a second time would show up as
  // an extra line.
  Frames(6);
  EXPECT_EQ(TakeOutput(), "alarm 0 in frame 1\nalarm 2 in frame 3, now 0\n");
}

TEST_F(RunTest, DrawEventsSkipInvisibleInstancesAndFollowTheViews) {
  // Each instance decides its own visibility from its x when created: the one at 0 hides itself,
  // those at 5 and 7 stay visible. The draw event prints x to tell the instances apart, the other
  // events print view_current to tell the passes apart.
  int32_t o = Object("obj_seen", {{kEventCreate, 0, "visible = (x > 0);"},
                                  {kEventDraw, 72, "show_debug_message(\"begin view \" + string(view_current));"},
                                  {kEventDraw, 0, "show_debug_message(\"draw \" + string(x));"},
                                  {kEventDraw, 77, "show_debug_message(\"post view \" + string(view_current));"},
                                  {kEventDraw, 64, "show_debug_message(\"gui view \" + string(view_current));"}});
  gamebuilder::Room room;
  room.name = "rm_views";
  room.viewsEnabled = true;
  // Only views 1 and 3 are made visible, so draw begin and draw are expected twice, with
  // view_current 1 and then 3. The post-draw and GUI events run once per visible instance, not
  // once per view, and read 7, a number beyond the four views set here.
  room.views.resize(4);
  room.views[1].visible = true;
  room.views[3].visible = true;
  // This hidden instance is expected to print nothing in any of the draw events, which is why
  // every group below has two lines and not three.
  room.instances.push_back({.x = 0, .object = o});
  room.instances.push_back({.x = 5, .object = o});
  room.instances.push_back({.x = 7, .object = o});
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(1);
  // Equal depths: the instance inserted last is last in the list, so drawn first. The post-draw and GUI
  // events come after every view has been passed, the hidden ones too.
  EXPECT_EQ(TakeOutput(),
            "begin view 1\nbegin view 1\ndraw 7\ndraw 5\nbegin view 3\nbegin view 3\ndraw 7\ndraw 5\n"
            "post view 7\npost view 7\ngui view 7\ngui view 7\n");
}

}  // namespace
