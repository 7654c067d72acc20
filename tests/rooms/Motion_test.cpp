// Motion, paths, timelines and collisions through whole frames: solid instances meeting are put back and
// both collision events run, a path's end event fires once, and timeline moments fire at their steps,
// loop and run backwards.
#include <gtest/gtest.h>

#include "RoomsFixture.h"
#include "support/SpriteChunk.h"

namespace {

using gamebuilder::kEventCollision;
using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

// Base of the motion tests: a test describes its objects through Block, puts instances in a single
// 400 x 400 room through OneRoom, then loads, starts and turns frames, and compares what the
// events printed. Whole frames are run because the results depend on the order of movement,
// collision and step events within a frame.
class MotionFrameTest : public test::RoomsTest {
 protected:
  // An object with a 16 x 16 sprite (origin at the top left).
  int32_t Block(const std::string& name, bool solid, std::vector<gamebuilder::Event> events) {
    // The sprite is made on the first call and its index kept, so the blocks of one game share one
    // 16 x 16 mask.
    if (m_block < 0) {
      test::TestSprite record;
      record.width = record.height = 16;
      // The right and bottom edges are inclusive: a width of 16 covers pixels 0 to 15, so a block
      // at x 12 ends at 27.
      record.right = record.bottom = 15;
      m_block = m_sprites.Add(game, record);
    }
    gamebuilder::Object object;
    object.name = name;
    object.sprite = m_block;
    object.solid = solid;
    object.events = std::move(events);
    return game.AddObject(object);
  }
  void OneRoom(std::vector<gamebuilder::RoomInstance> instances) {
    gamebuilder::Room room;
    room.name = "rm_test";
    room.width = 400;
    room.height = 400;
    room.instances = std::move(instances);
    Room(room);
  }

 private:
  test::SpriteChunk m_sprites;
  int32_t m_block = -1;
};

TEST_F(MotionFrameTest, SolidInstancesMeetingArePutBackAndBothEventsRun) {
  // a: x 0, 4, 8, 12 then 16 (16..31) meets b at 24; both go back to 12 and 28.
  auto say = [](const std::string& name) {
    return "show_debug_message('" + name + " meets at ' + string(x) + ' from ' + string(xprevious) + ', other at ' + "
           "string(other.x));";
  };
  // Objects take their indexes in the order they are added: a is 0, b is 1.
  int32_t a = Block("obj_a", true, {{kEventCreate, 0, "hspeed = 4;"}, {kEventCollision, 1, say("obj_a")}});
  // The number of a collision event is the index of the other object, hence 1 in obj_a and 0 in
  // obj_b.
  int32_t b = Block("obj_b", true, {{kEventCreate, 0, "hspeed = -4;"}, {kEventCollision, 0, say("obj_b")}});
  // The events above name the objects by literal index, so another order of adding would make them
  // listen for the wrong partner.
  ASSERT_EQ(b, 1);
  OneRoom({{.x = 0, .y = 100, .object = a}, {.x = 40, .y = 100, .object = b}});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // After three frames a covers 12..27 and b 28..43: side by side without a shared pixel, so
  // nothing is printed yet.
  Frames(3);
  EXPECT_EQ(TakeOutput(), "");
  Frames(1);
  EXPECT_EQ(TakeOutput(),
            "obj_a meets at 12 from 12, other at 28\n"
            "obj_b meets at 28 from 28, other at 12\n");
  // The speeds survive the putting back, so the next frame repeats the same meeting with the same
  // numbers.
  Frames(1);
  EXPECT_EQ(TakeOutput(),
            "obj_a meets at 12 from 12, other at 28\n"
            "obj_b meets at 28 from 28, other at 12\n")
      << "still moving into each other, they stay put";
}

TEST_F(MotionFrameTest, AnInstanceMeetingANonSolidOneKeepsMoving) {
  int32_t a = Block("obj_a", false,
                    {{kEventCreate, 0, "hspeed = 4;"},
                     {kEventCollision, 1, "show_debug_message('meets at ' + string(x));"}});
  int32_t b = Block("obj_b", false, {});
  OneRoom({{.x = 0, .y = 100, .object = a}, {.x = 24, .y = 100, .object = b}});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // a covers 8..23 after two frames and 12..27 after the third, which is the first to overlap b at
  // 24..39. Neither is solid, so x reads 12, the new place, and not 8.
  Frames(3);
  EXPECT_EQ(TakeOutput(), "meets at 12\n");
}

TEST_F(MotionFrameTest, APathEndEventFiresOnce) {
  gamebuilder::Path path;
  path.name = "pth_line";
  path.points = {{0, 0, 100}, {20, 0, 100}};
  int32_t line = game.AddPath(path);
  // The path is 20 pixels long and followed at 4 a step, so it ends in step 5. It is relative to
  // the start at 100, which gives 120. The counter already reads 5 in the end event because the
  // step event of that frame ran before it.
  int32_t o = Block("obj_follower", false,
                    {{kEventCreate, 0, "path_start(" + std::to_string(line) + ", 4, 0, false); frame = 0;"},
                     {kEventStep, 0, "frame += 1;"},
                     {kEventOther, 8,
                      "show_debug_message('path end in frame ' + string(frame) + ' at ' + string(x));"}});
  OneRoom({{.x = 100, .y = 100, .object = o}});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  // Fifteen frames more than the path needs, so that a second end event would show in the output.
  Frames(20);
  EXPECT_EQ(TakeOutput(), "path end in frame 5 at 120\n");
}

TEST_F(MotionFrameTest, TimelineMomentsFireAtTheirStepsLoopAndRunBackwards) {
  gamebuilder::Timeline timeline;
  timeline.name = "tl_moments";
  timeline.moments = {{0, "show_debug_message('moment 0 in frame ' + string(frame));"},
                      {3, "show_debug_message('moment 3 in frame ' + string(frame));"}};
  int32_t index = game.AddTimeline(timeline);
  struct Case {
    std::string setup;
    int32_t frames;
    std::string expected;
  };
  // Position 3 is reached after three steps at speed 1, so its moment fires in frame 4; at speed
  // 0.5 it takes six steps and fires in frame 7. With the loop on, the position wraps once the
  // last moment has fired, so moment 0 comes in frame 5.
  const Case cases[] = {
      {"", 6, "moment 0 in frame 1\nmoment 3 in frame 4\n"},
      {"timeline_loop = true;", 8,
       "moment 0 in frame 1\nmoment 3 in frame 4\nmoment 0 in frame 5\nmoment 3 in frame 8\n"},
      {"timeline_speed = -1; timeline_position = 3;", 6, "moment 3 in frame 1\nmoment 0 in frame 4\n"},
      {"timeline_speed = 0.5;", 8, "moment 0 in frame 1\nmoment 3 in frame 7\n"},
  };
  for (const Case& c : cases) {
    // The counter goes up in the begin step event, before the timeline moves, so the first frame's
    // moments print 1.
    int32_t o = Object("obj_timed", {{kEventCreate, 0,
                                       "frame = 0; timeline_index = " + std::to_string(index) +
                                           "; timeline_running = true; " + c.setup},
                                      {kEventStep, 1, "frame += 1;"}});
    OneRoom({{.x = 0, .y = 0, .object = o}});
    ASSERT_TRUE(Load()) << LoadError();
    Start();
    Frames(c.frames);
    EXPECT_EQ(TakeOutput(), c.expected) << c.setup;
    // Each case loads a game of its own. The timeline has to be added again as the first one,
    // since the creation code of the next case uses the index taken before the loop.
    Renew();
    game.AddTimeline(timeline);
  }
}

}  // namespace
