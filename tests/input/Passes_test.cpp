// The keyboard, joystick and mouse passes of a frame: which events reach the instances, in which order,
// from the frame's input state.
#include <string>

#include "Files/Code/Code_Event.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Joystick.h"
#include "Files/Run/Run_InputPasses.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "InputFixture.h"

namespace input {
namespace {

using InputPassTest = InputGameTest;

TEST_F(InputPassTest, KeyboardPassRaisesKeyPressAndReleaseEventsThenTheAnyAndNoKeyEvents) {
  // Each pair is an event type and its subtype, and each raised event prints as "o type,subtype".
  // Keyboard is 5, key press 9 and key release 10. Subtype 0 stands for no key and 1 for any key.
  int32_t o = Object("o", {{kEventKeyboard, 'A'},
                           {kEventKeyPress, 'A'},
                           {kEventKeyRelease, 'A'},
                           {kEventKeyboard, 'B'},
                           {kEventKeyboard, 0},
                           {kEventKeyboard, 1},
                           {kEventKeyPress, 0},
                           {kEventKeyPress, 1},
                           {kEventKeyRelease, 0},
                           {kEventKeyRelease, 1}});
  ASSERT_TRUE(Load());
  Add(o);
  Frame();
  Run_KeyboardEvents();
  // With no input, each of the three kinds raises its no-key event.
  EXPECT_EQ(TakeOutput(), "o 5,0\no 9,0\no 10,0\n");
  Press(SDL_SCANCODE_A);
  Frame();
  Run_KeyboardEvents();
  // A new press counts as held and pressed in the same frame. The events of the key itself come
  // first, then the any-key or no-key event of each kind; nothing was released, so that kind gives
  // 10,0.
  EXPECT_EQ(TakeOutput(), "o 5,65\no 9,65\no 5,1\no 9,1\no 10,0\n");
  Press(SDL_SCANCODE_B);
  Frame();
  Run_KeyboardEvents();
  EXPECT_EQ(TakeOutput(), "o 5,65\no 5,66\no 5,1\no 9,1\no 10,0\n");  // B has no press event of its own
  Release(SDL_SCANCODE_A);
  Release(SDL_SCANCODE_B);
  Frame();
  Run_KeyboardEvents();
  // With both keys up, held and pressed fall back to subtype 0, while the release gives 10,65 for
  // A and one 10,1 for the two keys together.
  EXPECT_EQ(TakeOutput(), "o 10,65\no 5,0\no 9,0\no 10,1\n");
}

TEST_F(InputPassTest, KeysAbove128ReachOnlyTheAnyKeyEvents) {
  int32_t o = Object("o", {{kEventKeyboard, 1}, {kEventKeyPress, 1}});
  ASSERT_TRUE(Load());
  Add(o);
  Press(SDL_SCANCODE_SEMICOLON);  // key code 186
  // The one frame carries both the held state and the press edge, so code 186 raises the any-key
  // event of both kinds.
  Frame();
  Run_KeyboardEvents();
  EXPECT_EQ(TakeOutput(), "o 5,1\no 9,1\n");
}

TEST_F(InputPassTest, MousePassRaisesTheGlobalButtonAndWheelEvents) {
  // Subtypes 0, 3 and 4 are listed so that a wrong raise would show in the output; none of them is
  // expected below.
  int32_t o = Object("o", {{kEventMouse, 0},
                           {kEventMouse, 3},
                           {kEventMouse, 4},
                           {kEventMouse, 12},
                           {kEventMouse, 13},
                           {kEventMouse, 50},
                           {kEventMouse, 51},
                           {kEventMouse, 53},
                           {kEventMouse, 56},
                           {kEventMouse, 60},
                           {kEventMouse, 61}});
  ASSERT_TRUE(Load());
  Add(o);
  Button(SDL_BUTTON_LEFT, true, 10, 10);
  Wheel(1);
  Frame();
  Run_MouseEvents();
  // The instance events need the point on the instance: an instance without a mask never has it.
  EXPECT_EQ(TakeOutput(), "o 6,50\no 6,12\no 6,53\no 6,60\n");
  Button(SDL_BUTTON_LEFT, false, 10, 10);
  Wheel(-1);
  Frame();
  Run_MouseEvents();
  // The release raises 13 and 56 where the press raised 12 and 53, and the held event 50 stops.
  // The opposite notch gives 61 in place of 60.
  EXPECT_EQ(TakeOutput(), "o 6,13\no 6,56\no 6,61\n");
  // With the window not visible the pass raises nothing, even though the button state itself is
  // still updated by Frame().
  g_WindowVisible = 0;
  Button(SDL_BUTTON_RIGHT, true);
  Frame();
  Run_MouseEvents();
  EXPECT_EQ(TakeOutput(), "");
  g_WindowVisible = 1;
  // The right button has not been released, so its held event 51 appears as soon as the window is
  // visible again. Setting the flag back to 1 also restores it for later tests.
  Frame();
  Run_MouseEvents();
  EXPECT_EQ(TakeOutput(), "o 6,51\n");
}

TEST_F(InputPassTest, MousePassTakesTheRoomPositionOfDeviceZero) {
  ASSERT_TRUE(Load());
  MouseMove(40, 50);
  Frame();
  // The first pass is needed to give the second one a previous position. The pass shifts its own
  // last point, so (40, 50) becomes previous when (41, 52) arrives.
  Run_MouseEvents();
  MouseMove(41, 52);
  Frame();
  Run_MouseEvents();
  EXPECT_EQ(g_MousePassPosition.x, 41);
  EXPECT_EQ(g_MousePassPosition.y, 52);
  EXPECT_EQ(g_MousePassPosition.previousX, 40);
  EXPECT_EQ(g_MousePassPosition.previousY, 50);
}

TEST_F(InputPassTest, JoystickPassRaisesDirectionsBeyondTheLimitsAndOneEventPerHeldButton) {
  // Subtypes 16 to 19 are the directions, and a held button n raises 21 + n: buttons 0, 2 and 7
  // give 21, 23 and 28. Subtype 22 is listed to show that button 1, which stays up, raises
  // nothing.
  int32_t o = Object("o", {{kEventMouse, 16},
                           {kEventMouse, 17},
                           {kEventMouse, 18},
                           {kEventMouse, 19},
                           {kEventMouse, 21},
                           {kEventMouse, 22},
                           {kEventMouse, 23},
                           {kEventMouse, 28}});
  ASSERT_TRUE(Load());
  Add(o);
  // A virtual joystick lets the test set exact axis values without a device attached. SDL needs
  // the version field filled in before it accepts the description.
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.naxes = 2;
  desc.nbuttons = 8;
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0);
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  // SDL axes are signed 16-bit values, so the position is shifted by 32768: 20000 becomes -12768
  // and 44000 becomes 11232. SDL_JoystickUpdate then makes the new values readable.
  auto set = [stick](int32_t x, int32_t y) {  // positions 0..65535
    SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(x - 32768));
    SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(y - 32768));
    SDL_JoystickUpdate();
  };
  set(20000, 44000);  // on the limits: nothing
  Run_JoystickEvents();
  EXPECT_NE(g_JoystickFlags & kJoystick1Present, 0u) << "the first pass detects the joysticks";
  EXPECT_EQ(TakeOutput(), "");
  set(19999, 44001);
  // The axes now lie one step beyond the limits, 19999 below 20000 and 44001 above 44000, so both
  // directions are raised along with the buttons.
  SDL_JoystickSetVirtualButton(stick, 0, 1);
  SDL_JoystickSetVirtualButton(stick, 2, 1);
  SDL_JoystickSetVirtualButton(stick, 7, 1);
  SDL_JoystickUpdate();
  Run_JoystickEvents();
  EXPECT_EQ(TakeOutput(), "o 6,16\no 6,19\no 6,21\no 6,23\no 6,28\n");
  set(44001, 19999);
  SDL_JoystickSetVirtualButton(stick, 0, 0);
  SDL_JoystickSetVirtualButton(stick, 2, 0);
  SDL_JoystickSetVirtualButton(stick, 7, 0);
  SDL_JoystickUpdate();
  // The swapped axes raise the opposite directions, 17 and 18. The released buttons raise nothing,
  // because the pass reports held buttons and has no release event here.
  Run_JoystickEvents();
  EXPECT_EQ(TakeOutput(), "o 6,17\no 6,18\n");
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  ProcessMessages();  // the device change re-detects: no joystick any more
  EXPECT_EQ(g_JoystickFlags & kJoystick1Present, 0u);
  Run_JoystickEvents();
  EXPECT_EQ(TakeOutput(), "");
}

}  // namespace
}  // namespace input
