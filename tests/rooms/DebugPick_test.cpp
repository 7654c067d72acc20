// The instance under the mouse that the debugger asks for: taken when the first button goes down, from the
// running room's instances in their order, skipping deactivated ones; -1 when the press hits none.
#include <gtest/gtest.h>

#include "Files/Debug/Debug_LinkState.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Instance.h"
#include "RoomsFixture.h"
#include "support/SpriteChunk.h"

namespace {

class DebugPick : public test::RoomsTest {
 protected:
  void TearDown() override {
    g_IOIncoming.mouseDown[0] = 0;
    g_RawPointerPositions[0] = {0, 0};
    g_DebugLink.picked = -1;
    g_DebugLink.mouseWasDown = false;
    test::RoomsTest::TearDown();
  }
  // The picked id after the first button is at (x, y), down or up.
  int32_t Press(int32_t x, int32_t y, bool down) {
    g_RawPointerPositions[0] = {x, y};
    g_IOIncoming.mouseDown[0] = down ? 1 : 0;
    Debug_UpdatePicked();
    return g_DebugLink.picked;
  }
};

TEST_F(DebugPick, APressPicksTheFirstActiveInstanceUnderTheMouse) {
  test::SpriteChunk sprites;
  test::TestSprite record;
  record.width = record.height = 16;
  record.right = record.bottom = 15;
  gamebuilder::Object object;
  object.name = "obj_block";
  object.sprite = sprites.Add(game, record);
  int32_t index = game.AddObject(object);
  // Three blocks: two overlapping near (100, 100), one at (200, 100).
  Room({.name = "rm_pick",
        .width = 400,
        .height = 400,
        .instances = {{.x = 100, .y = 100, .object = index, .id = 100001},
                      {.x = 104, .y = 100, .object = index, .id = 100002},
                      {.x = 200, .y = 100, .object = index, .id = 100003}}});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(1);
  // A client area the room's size: window and room coordinates are one.
  WindowSize client = g_ClientSize;
  g_ClientSize.width = g_ClientSize.height = 400;
  // Deactivated as the activation built-ins leave it until the frame applies the change.
  Instance_Get(100001)->i_deactivated = 1;
  EXPECT_EQ(Press(205, 105, true), 100003);
  EXPECT_EQ(Press(106, 105, true), 100003) << "held: no new press";
  EXPECT_EQ(Press(106, 105, false), 100003);
  EXPECT_EQ(Press(106, 105, true), 100002) << "the deactivated one before it is passed over";
  Press(0, 0, false);
  EXPECT_EQ(Press(300, 300, true), -1) << "a press on nothing";
  g_ClientSize = client;
  End();
}

}  // namespace
