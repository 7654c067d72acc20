// Gamepads through SDL's virtual joysticks (the real controller code path, no device or display needed):
// discovery and loss events, the button and axis layout, thresholds, dead zones, the code flags, and the
// gamepad built-ins.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Files/Function/Function_Gamepad.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "InputFixture.h"

namespace input {
namespace {

// Scripts pass these codes, which run on from 32769 without a gap, but the pad keeps its buttons
// in another order. XInput_MapButton joins the two: kFace1 becomes index 12, kShoulderL becomes 8
// and kPadU becomes 0, as the GamepadCodes tests below pin down.
constexpr double kFace1 = 32769, kFace2 = 32770, kFace3 = 32771, kFace4 = 32772, kShoulderL = 32773, kShoulderR = 32774,
                 kShoulderLB = 32775, kShoulderRB = 32776, kSelect = 32777, kStart = 32778, kStickL = 32779,
                 kStickR = 32780, kPadU = 32781, kPadD = 32782, kPadL = 32783, kPadR = 32784;
// The horizontal codes map to the plain axis indices 0 and 2, the vertical ones to 0x8001 and
// 0x8003. The 0x8000 bit negates the reading, which turns the pad's up-positive sticks into the
// down-positive values scripts see.
constexpr double kAxisLH = 32785, kAxisLV = 32786, kAxisRH = 32787, kAxisRV = 32788;

// A controller plugged in through SDL's virtual joystick API; unplugged when it goes.
class VirtualPad {
 public:
  // Nothing here starts SDL's joystick subsystem, so it must already be running when a pad is
  // built. The descriptor is zeroed first so that its unset fields, the callbacks among them, stay
  // null. The checks are EXPECTs because an ASSERT returns a value-less return, which a
  // constructor can't contain.
  VirtualPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.nhats = 1;
    desc.name = "Virtual pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    m_joystick = SDL_JoystickOpen(index);
    EXPECT_NE(m_joystick, nullptr) << SDL_GetError();
  }
  ~VirtualPad() { Unplug(); }
  void Unplug() {
    // A null handle marks a pad that is already unplugged, so a test may call Unplug itself and
    // the destructor then does nothing.
    if (m_joystick == nullptr) return;
    int index = -1;
    // Device indices shift when another device goes, so the index from the constructor can't be
    // kept. With two pads, detaching the first moves the second from 1 to 0. The instance id stays
    // the same, and it has to be read while the handle is still open.
    SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) index = i;
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
  // This changes the virtual device alone. The game's view of the pad follows at the next poll, so
  // tests call Pump before they read anything back.
  void SetButton(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
  }
  void SetAxis(SDL_GameControllerAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
  SDL_Joystick* joystick() const { return m_joystick; }

 private:
  SDL_Joystick* m_joystick = nullptr;
};

class GamepadTest : public InputTest {
 protected:
  // Every feature bit is set, which includes 0x4, the one the gamepad code needs. The header is a
  // global that one test changes, so TearDown sets the bits again for whatever runs next.
  void SetUp() override {
    InputTest::SetUp();
    g_GameHeader.featureFlags = ~0ull;
    Function_Gamepad_Init();
  }
  void TearDown() override {
    InputTest::TearDown();
    g_GameHeader.featureFlags = ~0ull;
  }

  // The queue pumped (device changes reach the window procedure) and one frame's input update (the pads
  // are polled).
  static void Pump() {
    // Device messages go first so that a newly attached pad is already known when Frame polls, and
    // one Pump is enough both to discover it and to read its state.
    ProcessMessages();
    Frame();
  }

  // The gamepad events posted so far, oldest first, as (event_type, pad_index).
  static std::vector<std::pair<std::string, double>> Posted() {
    // The result covers everything posted since the test began, because reading removes nothing
    // from the list. Expected lists therefore grow from one check to the next within a test.
    std::vector<std::pair<std::string, double>> events;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r != nullptr; r = r->next) {
      // The cast below holds just for requests with this process function, so other kinds must be
      // skipped before userData is touched.
      if (r->process != Async_ProcessPosted) continue;
      auto* data = static_cast<AsyncPostedData*>(r->userData);
      EXPECT_EQ(data->eventType, kAsyncSystemEvent);
      CDS_Map* map = DsMap_Get(data->mapId);
      if (map == nullptr) continue;
      ScriptValue typeKey, padKey;
      ScriptValue_InitString(&typeKey, "event_type");
      ScriptValue_InitString(&padKey, "pad_index");
      MapEntry* type = map->Find(&typeKey);
      MapEntry* pad = map->Find(&padKey);
      // New requests sit at the head of the list, so inserting at the front turns the walk into
      // oldest first. A missing key gives "?" or -99, values no expected event has, so the
      // comparison fails with a readable message instead of a null access.
      events.insert(events.begin(), {type != nullptr && type->value.text != nullptr ? type->value.text : "?",
                                     pad != nullptr ? pad->value.real : -99});
      ScriptValue_Free(&typeKey);
      ScriptValue_Free(&padKey);
    }
    return events;
  }
};

using Events = std::vector<std::pair<std::string, double>>;

TEST_F(GamepadTest, PluggingInAndUnpluggingEachPostOneEventWithThePadIndex) {
  EXPECT_EQ(Real("gamepad_is_supported"), 1);
  // The count is of pad slots, not of connected pads: it is 4 with nothing plugged in.
  EXPECT_EQ(Real("gamepad_get_device_count"), 4);
  EXPECT_EQ(Real("gamepad_is_connected", {0}), 0);
  EXPECT_EQ(Real("gamepad_button_count", {0}), 0);
  {
    VirtualPad first;
    Pump();
    EXPECT_EQ(Posted(), (Events{{"gamepad discovered", 0}}));
    EXPECT_EQ(Real("gamepad_is_connected", {0}), 1);
    EXPECT_EQ(Text("gamepad_get_description", {0}), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    EXPECT_EQ(Real("gamepad_button_count", {0}), 16);
    EXPECT_EQ(Real("gamepad_axis_count", {0}), 4);
    VirtualPad second;
    Pump();
    Pump();  // nothing changed: nothing more
    EXPECT_EQ(Posted(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}}));
    EXPECT_EQ(Text("gamepad_get_description", {1}), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    // The second pad must keep slot 1 when slot 0 empties, although its SDL device index drops to
    // 0. The checks below would fail if slots followed device indices.
    first.Unplug();
    Pump();
    EXPECT_EQ(Posted(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}, {"gamepad lost", 0}}));
    EXPECT_EQ(Real("gamepad_is_connected", {0}), 0);
    EXPECT_EQ(Text("gamepad_get_description", {0}), "");
    EXPECT_EQ(Real("gamepad_is_connected", {1}), 1);
  }
  // Leaving the block destroyed both pads. The first was already unplugged, so this adds a single
  // loss, for pad 1, and the total is two discoveries plus two losses.
  Pump();
  EXPECT_EQ(Posted().back(), (std::pair<std::string, double>{"gamepad lost", 1}));
  EXPECT_EQ(Posted().size(), 4u);
}

TEST_F(GamepadTest, APadLostBetweenDeviceMessagesIsFoundByThePoll) {
  VirtualPad pad;
  Pump();
  pad.Unplug();
  Frame();  // no pump: the poll finds the pad gone
  EXPECT_EQ(Posted(), (Events{{"gamepad discovered", 0}, {"gamepad lost", 0}}));
}

TEST_F(GamepadTest, ButtonsReadInThePadLayout) {
  VirtualPad pad;
  Pump();
  // Fourteen of the sixteen pad buttons are listed. The two triggers, kShoulderLB and kShoulderRB,
  // are axes in SDL and have their own test below.
  const std::pair<SDL_GameControllerButton, double> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, kFace1},
      {SDL_CONTROLLER_BUTTON_B, kFace2},
      {SDL_CONTROLLER_BUTTON_X, kFace3},
      {SDL_CONTROLLER_BUTTON_Y, kFace4},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kShoulderL},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kShoulderR},
      {SDL_CONTROLLER_BUTTON_BACK, kSelect},
      {SDL_CONTROLLER_BUTTON_START, kStart},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kStickL},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kStickR},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadU},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadD},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadL},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadR},
  };
  // One button is held at a time and every listed code is read, so a swapped pair or a button that
  // answers to two codes shows up. The release and second Pump stop one round from leaking into
  // the next.
  for (const auto& [sdl, code] : buttons) {
    pad.SetButton(sdl, true);
    Pump();
    for (const auto& [other, otherCode] : buttons)
      EXPECT_EQ(Real("gamepad_button_check", {0, otherCode}), otherCode == code ? 1 : 0)
          << SDL_GameControllerGetStringForButton(sdl) << " read as " << otherCode;
    EXPECT_EQ(Real("gamepad_button_value", {0, code}), 1);
    pad.SetButton(sdl, false);
    Pump();
  }
  // The pad's own indices pass unchanged: button 12 is the first face button.
  pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
  Pump();
  EXPECT_EQ(Real("gamepad_button_check", {0, 12}), 1);
  // Button 0 is the pad's up direction, which isn't held, so the answer is 0 even though the first
  // face button is still down.
  EXPECT_EQ(Real("gamepad_button_check", {0, 40000}), 0);  // an unknown constant reads button 0
}

// An edge lasts for one poll. The second Pump after each change brings the same state again, so
// the previous and current readings agree and the edge is gone while the held state stays.
TEST_F(GamepadTest, PressedAndReleasedAreTheEdgesBetweenTwoPolls) {
  VirtualPad pad;
  Pump();
  pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
  Pump();
  EXPECT_EQ(Real("gamepad_button_check_pressed", {0, kFace2}), 1);
  Pump();
  EXPECT_EQ(Real("gamepad_button_check_pressed", {0, kFace2}), 0);
  EXPECT_EQ(Real("gamepad_button_check", {0, kFace2}), 1);
  pad.SetButton(SDL_CONTROLLER_BUTTON_B, false);
  Pump();
  EXPECT_EQ(Real("gamepad_button_check_released", {0, kFace2}), 1);
  EXPECT_EQ(Real("gamepad_button_check", {0, kFace2}), 0);
  Pump();
  EXPECT_EQ(Real("gamepad_button_check_released", {0, kFace2}), 0);
}

TEST_F(GamepadTest, SticksAreUpPositiveOnThePadAndDownPositiveInScripts) {
  VirtualPad pad;
  pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed fully up
  pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
  pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // fully down
  pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
  Pump();
  // SDL's raw vertical axis is negative when pushed up. The pad stores that as about +1, and the
  // 0x8000 bit in the mapped code negates it to -1 for scripts, while the plain index 1 below
  // shows the stored sign. The tolerance covers 32767 / 32768, which falls just short of 1.
  EXPECT_NEAR(Real("gamepad_axis_value", {0, kAxisLV}), -1.0, 1e-4);
  EXPECT_NEAR(Real("gamepad_axis_value", {0, kAxisLH}), 0.5, 1e-4);
  EXPECT_NEAR(Real("gamepad_axis_value", {0, kAxisRV}), 1.0, 1e-4);
  EXPECT_NEAR(Real("gamepad_axis_value", {0, kAxisRH}), -1.0, 1e-4);
  EXPECT_NEAR(Real("gamepad_axis_value", {0, 1}), 1.0, 1e-4) << "the pad's own axis 1 is up-positive";
  // The pad has axes 0 to 3, so 4 is the first index out of range and reads 0.
  EXPECT_EQ(Real("gamepad_axis_value", {0, 4}), 0);
}

TEST_F(GamepadTest, TriggersAreAnalogueButtonsAgainstTheThreshold) {
  VirtualPad pad;
  Pump();
  struct Case {
    int16_t raw;  // the virtual axis, -32768 (released) .. 32767 (fully pulled)
    bool down;
    double value;  // the pull as a byte of 0 .. 255, over 256
  };
  // SDL gives the trigger 0 .. 32767 ((raw + 32768) * 32767 / 65535: 0, 16382, 16384, 32767), which the pad
  // reads as a byte rounded to nearest (0, 127, 128, 255).
  const Case cases[] = {
      {-32768, false, 0},
      {-2, false, 127 / 256.0},
      {1, true, 128 / 256.0},
      {32767, true, 255 / 256.0},
  };
  // The default threshold is 0.5 and reaching it counts as down: 128 / 256 is exactly 0.5 and
  // reads pressed, while 127 / 256, about 0.496, does not. A full pull gives 255 / 256, so a
  // trigger's value stays below the 1 that a plain button gives.
  for (const Case& c : cases) {
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.raw);
    Pump();
    EXPECT_EQ(Real("gamepad_button_check", {0, kShoulderLB}), c.down ? 1 : 0) << c.raw;
    EXPECT_NEAR(Real("gamepad_button_value", {0, kShoulderLB}), c.value, 1e-6) << c.raw;
    EXPECT_EQ(Real("gamepad_button_check", {0, kShoulderRB}), 0);
  }
}

TEST_F(GamepadTest, DeadZoneAndThresholdShapeTheReadings) {
  VirtualPad pad;
  Pump();
  struct Case {
    double deadzone;
    int16_t raw;
    double value;
  };
  const Case cases[] = {
      {0, 3277, 3277 / 32768.0}, {0.2, 3277, 0},  {0.2, 19661, 0.5}, {0.2, -19661, -0.5},
      {0.25, 16384, 1.0 / 3},    {0.25, 6554, 0}, {1, 32767, 0},
  };
  // Readings inside the dead zone become 0 and the rest is stretched to start from 0 at its edge,
  // as (size - zone) / (1 - zone) with the sign kept. For 19661 the size is 0.6, and (0.6 - 0.2) /
  // 0.8 = 0.5; for 16384 with a zone of 0.25 it is 0.25 / 0.75, a third. A zone of 1 must give 0
  // and not a division by zero.
  for (const Case& c : cases) {
    Call("gamepad_set_axis_deadzone", {0, c.deadzone});
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, c.raw);
    Pump();
    EXPECT_NEAR(Real("gamepad_axis_value", {0, kAxisLH}), c.value, 1e-4) << c.deadzone << " " << c.raw;
  }
  // The last case above left the zone at 1.
  EXPECT_NEAR(Real("gamepad_get_axis_deadzone", {0}), 1.0, 1e-6);
  Call("gamepad_set_button_threshold", {0, 1.5});
  EXPECT_NE(output.text.find("Button threshold is outside the accepted range"), std::string::npos);
  // A refused value leaves the old setting in place, here the default 0.5.
  EXPECT_NEAR(Real("gamepad_get_button_threshold", {0}), 0.5, 1e-6);
  // NaN compares false with both ends of the range, so a check written as "below 0 or above 1"
  // would let it in. This holds the range check to refusing it.
  Call("gamepad_set_axis_deadzone", {0, std::nan("")});
  EXPECT_NE(output.text.find("Axis dead zone is outside the accepted range"), std::string::npos);
  Call("gamepad_set_button_threshold", {0, 0.9});
  // The same half pull reads as down at the default threshold; at 0.9 its 0.5 is too little.
  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);  // half pulled
  Pump();
  EXPECT_EQ(Real("gamepad_button_check", {0, kShoulderLB}), 0);
}

TEST_F(GamepadTest, BadPadIndicesReadZeroAndTooFewArgumentsAreReported) {
  VirtualPad pad;
  pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
  Pump();
  // 4 is the first index past the four slots. A bad index gives the empty result without a
  // message.
  for (double index : {4.0, -1.0, 100.0}) {
    EXPECT_EQ(Real("gamepad_is_connected", {index}), 0);
    EXPECT_EQ(Real("gamepad_button_check", {index, kFace1}), 0);
    EXPECT_EQ(Text("gamepad_get_description", {index}), "");
  }
  // This has to come before the next call, because the captured text builds up and that call adds
  // an error to it.
  EXPECT_EQ(output.text, "");
  EXPECT_EQ(Real("gamepad_button_check", {0}), 0);
  EXPECT_NE(output.text.find("Wrong number of arguments to function or script."), std::string::npos);
  EXPECT_EQ(Real("gamepad_button_check", {0.4, kFace1}), 1) << "the index is rounded";
}

TEST_F(GamepadTest, ColourAndVibration) {
  VirtualPad pad;
  Pump();
  // Script colours hold red in the lowest byte, and the pad's colour holds it in the third. So
  // 255, pure red, is logged as ff0000 behind a leading 1, and 0x123456 below comes out with its
  // bytes reversed as 563412.
  Call("gamepad_set_colour", {0, 255});
  EXPECT_NE(diagnostics.text.find("setting pad color to 0x1ff0000\n"), std::string::npos);
  Call("gamepad_set_color", {0, 0x123456});
  EXPECT_NE(diagnostics.text.find("setting pad color to 0x1563412\n"), std::string::npos);
  // Strengths are clamped to 0..1, so 2 is stored as 1 and -1 as 0.
  Call("gamepad_set_vibration", {0, 2, -1});
  EXPECT_EQ(g_Gamepads[0]->vibrationLeft, 1.0f);
  EXPECT_EQ(g_Gamepads[0]->vibrationRight, 0.0f);
  Pump();  // the strengths go out with the poll; a pad without motors takes no harm
}

TEST_F(GamepadTest, AGameWithoutTheGamepadFeatureSeesNoPads) {
  // The bit is cleared after SetUp has registered the built-ins, so they can still be called. What
  // must stop is the discovery: no event is posted and the slot stays empty.
  g_GameHeader.featureFlags = ~0x4ull;
  VirtualPad pad;
  Pump();
  EXPECT_EQ(Posted(), Events{});
  EXPECT_EQ(Real("gamepad_is_connected", {0}), 0);
}

TEST(GamepadCodes, ConstantsMapToPadIndices) {
  // Codes 32769 to 32784 are translated, and small numbers such as 3 and -4 pass through as they
  // are. The neighbours just outside the range, 32768 and 32785, give 0.
  const std::pair<int32_t, int32_t> buttons[] = {
      {32769, 12}, {32770, 13}, {32771, 14}, {32772, 15}, {32773, 8}, {32774, 9}, {32775, 10},
      {32776, 11}, {32777, 5},  {32778, 4},  {32779, 6},  {32780, 7}, {32781, 0}, {32782, 1},
      {32783, 2},  {32784, 3},  {3, 3},      {32768, 0},  {32785, 0}, {-4, -4},
  };
  for (auto [code, index] : buttons) EXPECT_EQ(XInput_MapButton(code), index) << code;
  const std::pair<int32_t, int32_t> axes[] = {{32785, 0}, {32786, 0x8001}, {32787, 2}, {32788, 0x8003},
                                              {2, 2},     {32769, 0},      {40000, 0}};
  for (auto [code, index] : axes) EXPECT_EQ(XInput_MapAxis(code), index) << code;
}

TEST(GamepadCodes, FlagsReadAxesAsButtonsAndButtonsAsAxes) {
  // This pad is built directly, with no fixture, device or slot in the pad table, so SetState
  // stands in for a poll.
  CGamepad pad(kGamepadButtons, kGamepadAxes);
  pad.SetConnected(true);
  float buttons[kGamepadButtons] = {};
  buttons[3] = 0.75f;
  const float axes[kGamepadAxes] = {0.8f, -0.6f, -0.1f, 0.0f};
  pad.SetState(buttons, axes);
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0), 0.8f);           // axis 0 as a button
  // Axis 1 is at -0.6. Without 0x2000 the positive side is asked for, so the answer is 0; with it
  // the next line gets 0.6.
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 1), 0.0f);           // its positive side only
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x2000 | 1), 0.6f);  // the negative side, as a magnitude
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x4000 | 0), 0.8f);  // 0x4000 is ignored
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 7), 0.0f);           // no such axis
  EXPECT_TRUE(pad.ButtonCheck(0x1000 | 0));
  // No state came before the one SetState, so an axis already past the threshold counts as newly
  // pressed.
  EXPECT_TRUE(pad.ButtonCheckPressed(0x1000 | 0));
  EXPECT_FLOAT_EQ(pad.AxisValue(0x1000 | 3), 0.75f);  // button 3 as an axis
  EXPECT_FLOAT_EQ(pad.AxisValue(0x8000 | 0), -0.8f);
  EXPECT_FLOAT_EQ(pad.AxisValue(-1), 0.0f);
  EXPECT_FALSE(pad.ButtonCheck(-1));
  EXPECT_FALSE(pad.ButtonCheck(16));
  pad.axisDeadzone = 0.2f;  // the axis-as-button limit is minus the dead zone
  // The limit is now -0.2. Axis 2 at -0.1 lies above it, so the positive side returns -0.1
  // unchanged, while the negative side asks for a value below -0.2 and gives 0. The zone was set
  // after SetState, so it is applied on reading.
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 2), -0.1f);
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x2000 | 2), 0.0f);
  pad.SetConnected(false);  // not in the pad table: its event names pad -1
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0), 0.0f) << "a lost pad's values are zeroed";
  EXPECT_EQ(pad.GetButtonCount(), 0);
  // Disconnecting posted an event that owns a map. With no fixture to tear down, the test frees
  // both itself.
  Async_FreeAll();
  Ds_FreeAll();
}

}  // namespace
}  // namespace input
