// The frame's passes over a running room: motion by speed with the previous position kept, leaving the room
// and crossing its boundary, instances made during a pass, and a room speed the frame cannot pace by.
#include <gtest/gtest.h>

#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "RoomsFixture.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

class FrameTest : public test::RoomsTest {};

TEST_F(FrameTest, OutsideOncePerLeavingAndBoundaryEveryFrame) {
  // A room 100 wide; the instance moves by 4 from x 92: 96, 100 (on the edge: inside), 104, 108, then turns
  // back in frame 5: 104, 100 (inside again), and out again in frame 7: 104.
  int32_t o = Object("obj_walker",
                     {{kEventCreate, 0, "hspeed = 4; frame = 0;"},
                      {kEventStep, 1, "frame += 1; if (frame == 5 || frame == 7) hspeed = -hspeed;"},
                      {kEventOther, 0, "show_debug_message('outside at ' + string(x) + ' from ' + string(xprevious));"},
                      {kEventOther, 1, "show_debug_message('boundary at ' + string(x));"}});
  gamebuilder::Room room;
  room.name = "rm_small";
  room.width = 100;
  room.height = 100;
  room.instances.push_back({.x = 92, .y = 50, .object = o});
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(7);
  EXPECT_EQ(TakeOutput(),
            "outside at 104 from 100\nboundary at 104\n"
            "boundary at 108\n"
            "boundary at 104\n"
            "outside at 104 from 100\nboundary at 104\n");
}

TEST_F(FrameTest, AnInstanceMadeInAStepIsSteppedFromTheNextPassOn) {
  int32_t child = Object("obj_child", {{kEventStep, 0, "show_debug_message('child step');"},
                                       {kEventStep, 2, "show_debug_message('child end step');"}});
  int32_t parent = Object("obj_parent", {{kEventStep, 0,
                                          "if (!made) { instance_create(0, 0, " + std::to_string(child) +
                                              "); made = 1; show_debug_message('made'); }"},
                                         {kEventCreate, 0, "made = 0;"}});
  gamebuilder::Room room;
  room.name = "rm_maker";
  room.instances.push_back({.object = parent});
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(2);
  EXPECT_EQ(TakeOutput(), "made\nchild end step\nchild step\nchild end step\n");
}

TEST_F(FrameTest, ARoomSpeedOfZeroIsRaisedToOneByTheFrame) {
  gamebuilder::Room room;
  room.name = "rm_still";
  room.speed = 0;
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  EXPECT_EQ(g_RunRoom->m_speed, 0);
  Frames(1);
  EXPECT_EQ(g_RunRoom->m_speed, 1);
}

TEST_F(FrameTest, DestroyedInstancesGoBeforeDrawingAndTheFrameCounterCounts) {
  int32_t o = Object("obj_brief", {{kEventStep, 0, "instance_destroy();"},
                                   {gamebuilder::kEventDraw, 0, "show_debug_message('drawn');"}});
  gamebuilder::Room room;
  room.name = "rm_brief";
  room.instances.push_back({.object = o});
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(3);
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_EQ(g_RunRoom->m_Active.count, 0);
  EXPECT_EQ(g_GameState.frameCounter, 3);
}

// The frame's end looks for destroyed instances only when one may have been marked since its last look. A
// destroyed instance that was deactivated stays while deactivated, and goes at the end of the frame it is
// activated in, though nothing was destroyed in that frame.
TEST_F(FrameTest, AnInstanceActivatedWhileMarkedGoesAtTheFramesEnd) {
  int32_t o = Object("obj_sleeper", {});
  gamebuilder::Room room;
  room.name = "rm_sleepers";
  room.instances.push_back({.x = 1, .object = o});
  room.instances.push_back({.x = 2, .object = o});
  Room(room);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  CInstance* sleeper = g_RunRoom->m_Active.first;
  sleeper->i_marked = 1;
  sleeper->i_deactivated = 1;
  g_ActivationChangeList.AddUnique(sleeper);
  Frames(2);
  EXPECT_EQ(g_RunRoom->m_Deactivated.count, 1) << "deactivated, it stays";
  EXPECT_EQ(g_RunRoom->m_Active.count, 1);
  sleeper->i_deactivated = 0;
  g_ActivationChangeList.AddUnique(sleeper);
  Frames(1);
  EXPECT_EQ(g_RunRoom->m_Deactivated.count, 0);
  EXPECT_EQ(g_RunRoom->m_Active.count, 1) << "activated, it goes at the frame's end";
}

}  // namespace
