// The keyboard, mouse and io built-ins over the frame's input state, the waits, keys put into the input
// stream, and the order the interaction and gamepad registrars give their built-ins.
#include <atomic>
#include <chrono>
#include <thread>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"
#include "InputFixture.h"

namespace input {
namespace {

using InputBuiltInTest = InputTest;

TEST_F(InputBuiltInTest, KeyboardChecksReadTheFramesStateWithNoKeyAndAnyKey) {
  struct Case {
    double key;
    double check, pressed, released;
  };
  // Nothing held.
  Frame();
  for (Case c : {Case{0, 1, 1, 1}, Case{1, 0, 0, 0}, Case{'A', 0, 0, 0}}) {
    EXPECT_EQ(Real("keyboard_check", {c.key}), c.check) << c.key;
    EXPECT_EQ(Real("keyboard_check_pressed", {c.key}), c.pressed) << c.key;
    EXPECT_EQ(Real("keyboard_check_released", {c.key}), c.released) << c.key;
  }
  Press(SDL_SCANCODE_A);
  Frame();
  const Case held[] = {{0, 0, 0, 1},    {1, 1, 1, 0},   {'A', 1, 1, 0}, {'B', 0, 0, 0},
                       {64.6, 1, 1, 0}, {300, 0, 0, 0}, {-5, 0, 0, 0},  {255, 0, 0, 0}};
  for (Case c : held) {
    EXPECT_EQ(Real("keyboard_check", {c.key}), c.check) << c.key;
    EXPECT_EQ(Real("keyboard_check_pressed", {c.key}), c.pressed) << c.key;
    EXPECT_EQ(Real("keyboard_check_released", {c.key}), c.released) << c.key;
  }
  Release(SDL_SCANCODE_A);
  Frame();
  EXPECT_EQ(Real("keyboard_check_released", {'A'}), 1);
  EXPECT_EQ(Real("keyboard_check_released", {1}), 1);
  EXPECT_EQ(Real("keyboard_check", {0}), 1);
}

TEST_F(InputBuiltInTest, MouseChecksReadDeviceZeroWithAnyAndNoButton) {
  Frame();
  EXPECT_EQ(Real("mouse_check_button", {0}), 1);
  EXPECT_EQ(Real("mouse_check_button", {-1}), 0);
  Button(SDL_BUTTON_RIGHT, true);
  Wheel(-1);
  Frame();
  struct Case {
    double button;
    double check, pressed, released;
  };
  for (Case c :
       {Case{-1, 1, 1, 0}, Case{0, 0, 0, 1}, Case{2, 1, 1, 0}, Case{1, 0, 0, 0}, Case{4, 0, 0, 0}, Case{-2, 0, 0, 0}}) {
    EXPECT_EQ(Real("mouse_check_button", {c.button}), c.check) << c.button;
    EXPECT_EQ(Real("mouse_check_button_pressed", {c.button}), c.pressed) << c.button;
    EXPECT_EQ(Real("mouse_check_button_released", {c.button}), c.released) << c.button;
  }
  EXPECT_EQ(Real("mouse_wheel_down"), 1);
  EXPECT_EQ(Real("mouse_wheel_up"), 0);
}

TEST_F(InputBuiltInTest, KeyMapBuiltIns) {
  Call("keyboard_set_map", {'A', 'Z'});
  EXPECT_EQ(Real("keyboard_get_map", {'A'}), 'Z');
  EXPECT_EQ(Real("keyboard_get_map", {1000}), 1000);
  Press(SDL_SCANCODE_A);
  Frame();
  EXPECT_EQ(Real("keyboard_check", {'Z'}), 1);
  Call("keyboard_unset_map");
  EXPECT_EQ(Real("keyboard_get_map", {'A'}), 'A');
}

TEST_F(InputBuiltInTest, ClearingBuiltInsPumpTheQueueThenClear) {
  Press(SDL_SCANCODE_A);
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_MIDDLE, true);
  Frame();
  Call("keyboard_clear", {'A'});
  EXPECT_EQ(Real("keyboard_check", {'A'}), 0);
  Call("mouse_clear", {1});
  EXPECT_EQ(Real("mouse_check_button", {1}), 0);
  EXPECT_EQ(Real("mouse_check_button", {3}), 1);
  Call("mouse_clear", {-1.7});  // -1 after truncation: every button
  EXPECT_EQ(Real("mouse_check_button", {3}), 0);

  // An event still in the queue reaches the input before io_clear clears it.
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.text[0] = 'x';
  SDL_PushEvent(&e);
  Call("io_clear");
  Frame();
  EXPECT_EQ(TypedText(), "");
  SDL_PushEvent(&e);
  Call("io_handle");
  Frame();
  EXPECT_EQ(TypedText(), "x");
}

TEST_F(InputBuiltInTest, KeysPutIntoTheStreamArriveAtTheNextPump) {
  Call("keyboard_key_press", {'K'});
  Call("keyboard_key_press", {16});  // a generic Shift arrives as the left Shift
  Frame();
  EXPECT_EQ(Real("keyboard_check", {'K'}), 0) << "not before the queue is pumped";
  ProcessMessages();
  Frame();
  EXPECT_EQ(Real("keyboard_check_pressed", {'K'}), 1);
  EXPECT_EQ(Real("keyboard_check", {160}), 1);
  EXPECT_EQ(Real("keyboard_check", {16}), 1);
  Call("keyboard_key_release", {'K'});
  Call("keyboard_key_release", {161});  // a side code with its generic code
  Call("keyboard_key_press", {999});    // no such key: nothing
  ProcessMessages();
  Frame();
  EXPECT_EQ(Real("keyboard_check_released", {'K'}), 1);
  EXPECT_EQ(Real("keyboard_check", {16}), 0);
}

TEST_F(InputBuiltInTest, KeysSentByTheGameAreHeldForTheDirectCheckUntilReleased) {
  EXPECT_EQ(Real("keyboard_check_direct", {'K'}), 0);
  Call("keyboard_key_press", {'K'});
  Call("keyboard_key_press", {16});
  for (int pumped = 0; pumped < 2; ++pumped) {
    EXPECT_EQ(Real("keyboard_check_direct", {'K'}), 1) << "pumped " << pumped;
    EXPECT_EQ(Real("keyboard_check_direct", {16}), 1) << "a generic Shift is its left key";
    EXPECT_EQ(Real("keyboard_check_direct", {160}), 1);
    EXPECT_EQ(Real("keyboard_check_direct", {161}), 0);
    ProcessMessages();
    Frame();
  }
  Call("keyboard_key_release", {'K'});
  Call("keyboard_key_release", {16});
  EXPECT_EQ(Real("keyboard_check_direct", {'K'}), 0);
  EXPECT_EQ(Real("keyboard_check_direct", {16}), 0);
  ProcessMessages();
  Frame();
}

// A key has one state, whoever put it down: the player pressing and releasing a key the game sent down
// lets it go, and leaves the other keys the game sent as they were.
TEST_F(InputBuiltInTest, ThePlayersReleaseLetsGoOfAKeyTheGameSentDown) {
  const struct {
    double sent;
    SDL_Scancode pressed;
    std::vector<double> released;  // the codes the direct check then sees up
  } cases[] = {
      {'K', SDL_SCANCODE_K, {'K'}},
      {16, SDL_SCANCODE_LSHIFT, {16, 160}},  // a generic Shift was sent as the left one
      {161, SDL_SCANCODE_RSHIFT, {16, 161}},
  };
  for (const auto& c : cases) {
    Call("keyboard_key_press", {c.sent});
    Call("keyboard_key_press", {'J'});
    ProcessMessages();
    Frame();
    Press(c.pressed);
    Frame();
    Release(c.pressed);
    Frame();
    for (double key : c.released) EXPECT_EQ(Real("keyboard_check_direct", {key}), 0) << c.sent << " " << key;
    EXPECT_EQ(Real("keyboard_check_direct", {'J'}), 1) << c.sent;
    Call("keyboard_key_release", {'J'});
    ProcessMessages();
    Frame();
  }
}

TEST_F(InputBuiltInTest, DoubleClickSettingTakesOneRealOnly) {
  EXPECT_EQ(g_MouseDoubleClickEnabled, 1);
  Call("device_mouse_dbclick_enable", {0.5});
  EXPECT_EQ(g_MouseDoubleClickEnabled, 0);
  Call("device_mouse_dbclick_enable", {"1"});
  EXPECT_EQ(g_MouseDoubleClickEnabled, 0);
  Call("device_mouse_dbclick_enable", {1, 1});
  EXPECT_EQ(g_MouseDoubleClickEnabled, 0);
  Call("device_mouse_dbclick_enable", {0.6});
  EXPECT_EQ(g_MouseDoubleClickEnabled, 1);
}

// Pushes one event from another thread after a short delay, as a key pressed while the game waits.
class LateEvent {
 public:
  explicit LateEvent(SDL_Event event)
      : m_thread([event]() mutable {
          std::this_thread::sleep_for(std::chrono::milliseconds(120));
          SDL_PushEvent(&event);
        }) {}
  ~LateEvent() { m_thread.join(); }

 private:
  std::thread m_thread;
};

TEST_F(InputBuiltInTest, KeyboardWaitIgnoresEarlierKeysAndReturnsAtTheNextPress) {
  Press(SDL_SCANCODE_A);  // before the call: it does not count
  Frame();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_B;
  auto start = std::chrono::steady_clock::now();
  {
    LateEvent late(e);
    Call("keyboard_wait");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(IO_GetIncomingLastKey(), 'B');
}

TEST_F(InputBuiltInTest, MouseWaitReturnsAtTheNextButtonPress) {
  Button(SDL_BUTTON_LEFT, true);
  Frame();
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  auto start = std::chrono::steady_clock::now();
  {
    LateEvent late(e);
    Call("mouse_wait");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(IO_GetIncomingLastMouseButton(), 2);
  EXPECT_EQ(IO_GetLastMouseButton(0), 0) << "the frame's copy waits for the next frame";
}

// The close ends the poll that meets it; the events after it, and the next poll, are not lost (a game
// started again after the close takes them).
TEST_F(InputBuiltInTest, AWaitEndsWhenTheWindowIsClosed) {
  Call("keyboard_key_press", {'J'});
  Call("keyboard_key_release", {'J'});
  ProcessMessages();
  {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    LateEvent late(quit);
    Call("keyboard_wait");
  }
  EXPECT_EQ(g_Running, 0);
  g_Running = 1;
  Run_SetWindowClosed(false);
  Frame();
  Call("keyboard_key_press", {'K'});
  ProcessMessages();
  Frame();
  EXPECT_EQ(Real("keyboard_check_pressed", {'K'}), 1);
  Call("keyboard_key_release", {'K'});
  ProcessMessages();
}

struct Registered {
  const char* name;
  int32_t argumentCount;
};

const Registered kInteraction[] = {
    {"keyboard_get_numlock", 0},
    {"keyboard_set_numlock", 1},
    {"keyboard_key_press", 1},
    {"keyboard_key_release", 1},
    {"keyboard_set_map", 2},
    {"keyboard_get_map", 1},
    {"keyboard_unset_map", 0},
    {"keyboard_check", 1},
    {"keyboard_check_pressed", 1},
    {"keyboard_check_released", 1},
    {"keyboard_check_direct", 1},
    {"mouse_check_button", 1},
    {"mouse_check_button_pressed", 1},
    {"mouse_check_button_released", 1},
    {"mouse_wheel_up", 0},
    {"mouse_wheel_down", 0},
    {"joystick_exists", 1},
    {"joystick_direction", 1},
    {"joystick_name", 1},
    {"joystick_axes", 1},
    {"joystick_buttons", 1},
    {"joystick_has_pov", 1},
    {"joystick_check_button", 2},
    {"joystick_xpos", 1},
    {"joystick_ypos", 1},
    {"joystick_zpos", 1},
    {"joystick_rpos", 1},
    {"joystick_upos", 1},
    {"joystick_vpos", 1},
    {"joystick_pov", 1},
    {"keyboard_clear", 1},
    {"mouse_clear", 1},
    {"io_clear", 0},
    {"io_handle", 0},
    {"device_mouse_dbclick_enable", 1},
    {"keyboard_wait", 0},
    {"mouse_wait", 0},
};

const Registered kGamepad[] = {
    {"gamepad_is_supported", 0},
    {"gamepad_get_device_count", 0},
    {"gamepad_is_connected", 1},
    {"gamepad_get_description", 1},
    {"gamepad_get_button_threshold", 1},
    {"gamepad_set_button_threshold", 2},
    {"gamepad_get_axis_deadzone", 1},
    {"gamepad_set_axis_deadzone", 2},
    {"gamepad_button_count", 1},
    {"gamepad_button_check", 2},
    {"gamepad_button_check_pressed", 2},
    {"gamepad_button_check_released", 2},
    {"gamepad_button_value", 2},
    {"gamepad_axis_count", 1},
    {"gamepad_axis_value", 2},
    {"gamepad_set_vibration", 3},
    {"gamepad_set_color", 2},
    {"gamepad_set_colour", 2},
};

// The registrar's last N built-ins are the table's; the interaction registrar's dialog built-ins come
// before its input ones.
template <size_t N>
void ExpectRegistered(const Registered (&table)[N], void (*registrar)(), int32_t before = 0) {
  int32_t first = g_BuiltInFunctionCount + before;
  registrar();
  ASSERT_EQ(g_BuiltInFunctionCount - first, static_cast<int32_t>(N));
  for (size_t i = 0; i < N; ++i) {
    const BuiltInFunction& f = g_BuiltInFunctions[first + static_cast<int32_t>(i)];
    EXPECT_STREQ(f.name, table[i].name);
    EXPECT_EQ(f.argumentCount, table[i].argumentCount) << table[i].name;
  }
}

TEST_F(InputBuiltInTest, RegistrarsGiveTheirBuiltInsInOrder) {
  int32_t first = g_BuiltInFunctionCount + 65;  // past the dialog built-ins, which tests/dialogs calls
  ExpectRegistered(kInteraction, Function_Interaction_Init, 65);
  ExpectRegistered(kGamepad, Function_Gamepad_Init);
  // Every handler copes with no arguments at all.
  test::CallBuiltInsWithoutArguments(first,
                                     [](const std::string& name) { return name.find("wait") != std::string::npos; });
}

}  // namespace
}  // namespace input
