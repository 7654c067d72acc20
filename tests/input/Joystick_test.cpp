// The two legacy joysticks through SDL's virtual joysticks: the joystick_* built-ins' ranges and failure
// results.
#include <string>

#include "Files/IO/IO_Joystick.h"
#include "Files/Run/Run_Main.h"
#include "InputFixture.h"

namespace input {
namespace {

// A plain joystick (no controller mapping) plugged in through SDL's virtual joystick API.
class VirtualStick {
 public:
  // The base fixture starts SDL's event subsystem alone, so joysticks are started here, before the
  // attach that depends on them.
  VirtualStick(const char* name, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    m_index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(m_index, 0) << SDL_GetError();
    m_joystick = SDL_JoystickOpen(m_index);
  }
  // The stored index is good as long as no earlier device has gone. Two sticks in one test are
  // destroyed in reverse order, so the second leaves first and the first keeps its index.
  ~VirtualStick() {
    SDL_JoystickClose(m_joystick);
    SDL_JoystickDetachVirtual(m_index);
  }
  // A position in the multimedia range 0..65535.
  void SetAxis(int axis, int32_t position) {
    // SDL's axes are signed, so the range is shifted down by half: 0 becomes -32768, 32767 becomes
    // -1 and 65535 becomes 32767. The update that follows makes the value readable at once,
    // without a Frame.
    SDL_JoystickSetVirtualAxis(m_joystick, axis, static_cast<Sint16>(position - 32768));
    SDL_JoystickUpdate();
  }
  void SetButton(int button, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    SDL_JoystickUpdate();
  }
  void SetHat(Uint8 value) {
    SDL_JoystickSetVirtualHat(m_joystick, 0, value);
    SDL_JoystickUpdate();
  }

 private:
  int m_index = -1;
  SDL_Joystick* m_joystick = nullptr;
};

using JoystickTest = InputTest;

TEST_F(JoystickTest, WithoutAJoystickEveryQueryGivesItsFailureResult) {
  for (double id : {1.0, 2.0}) {
    EXPECT_EQ(Real("joystick_exists", {id}), 0);
    // Direction answers with keypad key codes, 96 plus the digit, so 101 is keypad 5, the centre.
    // A missing stick thus looks like one at rest.
    EXPECT_EQ(Real("joystick_direction", {id}), 101);
    EXPECT_EQ(Real("joystick_pov", {id}), -1);
    EXPECT_EQ(Text("joystick_name", {id}), "");
    EXPECT_EQ(Real("joystick_axes", {id}), 0);
    EXPECT_EQ(Real("joystick_xpos", {id}), 0);
    EXPECT_EQ(Real("joystick_check_button", {id, 1}), 0);
    EXPECT_EQ(Real("joystick_has_pov", {id}), 0);
  }
}

TEST_F(JoystickTest, PositionsRunFromMinusOneToAboutOne) {
  VirtualStick stick("Virtual stick", 4, 8, 1);
  struct Case {
    int32_t raw;
    double value;
  };
  // The value is raw / 32767 - 1. The middle, 32767, gives exactly 0, and the top, 65535, gives
  // about 1.00003, slightly more than 1, so callers can't count on an upper limit of 1.
  for (Case c : {Case{32767, 0.0}, Case{0, -1.0}, Case{65535, 65535 / 32767.0 - 1}}) {
    stick.SetAxis(0, c.raw);
    // Axis 3 is the one joystick_rpos reads; joystick_upos below needs a fifth axis, which this
    // stick doesn't have.
    stick.SetAxis(3, c.raw);
    EXPECT_DOUBLE_EQ(Real("joystick_xpos", {1}), c.value) << c.raw;
    EXPECT_DOUBLE_EQ(Real("joystick_rpos", {1}), c.value) << c.raw;
  }
  EXPECT_EQ(Real("joystick_upos", {1}), 0) << "an axis the stick lacks";
  EXPECT_EQ(Real("joystick_exists", {1}), 1);
  EXPECT_EQ(Real("joystick_exists", {7}), 1) << "any id but 2 is the first joystick";
  EXPECT_EQ(Real("joystick_exists", {2}), 0);
  EXPECT_EQ(Text("joystick_name", {1}), "Virtual stick");
  EXPECT_EQ(Real("joystick_axes", {1}), 4);
  EXPECT_EQ(Real("joystick_buttons", {1}), 8);
  EXPECT_EQ(Real("joystick_has_pov", {1}), 1);
}

TEST_F(JoystickTest, DirectionIsTheKeypadKeyOfTheStick) {
  VirtualStick stick("Virtual stick", 2, 2, 0);
  struct Case {
    int32_t x, y;
    double key;
  };
  // Both limits are strict: a position below 20000 or above 44000 leaves the centre, so 19999 and
  // 44001 give a corner while 20000 and 44000 still give 101. Vertical positions grow downwards,
  // so (0, 0) is keypad 7, code 103, at the upper left, and (19999, 44001) is keypad 1, code 97.
  const Case cases[] = {{0, 0, 103},         {32767, 32767, 101}, {65535, 65535, 99}, {19999, 44001, 97},
                        {20000, 44000, 101}, {44001, 19999, 105}, {44000, 20000, 101}};
  for (const Case& c : cases) {
    stick.SetAxis(0, c.x);
    stick.SetAxis(1, c.y);
    EXPECT_EQ(Real("joystick_direction", {1}), c.key) << c.x << "," << c.y;
  }
}

TEST_F(JoystickTest, ButtonsHatAndCapabilities) {
  VirtualStick stick("Three axes", 3, 32, 1);
  stick.SetButton(0, true);
  stick.SetButton(31, true);
  // Scripts number buttons from 1 and SDL from 0, so SDL's 0 and 31 are read as 1 and 32. The
  // numbers just outside, 0 and 33, read as not pressed.
  EXPECT_EQ(Real("joystick_check_button", {1, 1}), 1);
  EXPECT_EQ(Real("joystick_check_button", {1, 2}), 0);
  EXPECT_EQ(Real("joystick_check_button", {1, 32}), 1);
  EXPECT_EQ(Real("joystick_check_button", {1, 33}), 0);
  EXPECT_EQ(Real("joystick_check_button", {1, 0}), 0);
  struct Case {
    Uint8 hat;
    double pov;
  };
  // The hat is given in degrees clockwise from up, so left and down together make 225. Centred is
  // -1, since 0 already means up.
  for (Case c :
       {Case{SDL_HAT_UP, 0}, Case{SDL_HAT_RIGHT, 90}, Case{SDL_HAT_LEFTDOWN, 225}, Case{SDL_HAT_CENTERED, -1}}) {
    stick.SetHat(c.hat);
    EXPECT_EQ(Real("joystick_pov", {1}), c.pov) << int{c.hat};
  }
}

TEST_F(JoystickTest, AThirdAxisCountsAsAHat) {
  // The stick has no hats, so the third axis must be what makes joystick_has_pov answer 1.
  VirtualStick stick("No hat", 3, 2, 0);
  EXPECT_EQ(Real("joystick_has_pov", {1}), 1);
}

TEST_F(JoystickTest, ASecondJoystickIsId2) {
  VirtualStick first("First", 2, 2, 0);
  VirtualStick second("Second", 2, 2, 0);
  // Both names are read before the explicit Joystick_Detect, so the queries have to find newly
  // attached sticks without it.
  EXPECT_EQ(Text("joystick_name", {2}), "Second");
  EXPECT_EQ(Text("joystick_name", {1}), "First");
  Joystick_Detect();
  // The mask leaves any other flag bits out of the comparison.
  EXPECT_EQ(g_JoystickFlags & (kJoystick1Present | kJoystick2Present), kJoystick1Present | kJoystick2Present);
}

}  // namespace
}  // namespace input
