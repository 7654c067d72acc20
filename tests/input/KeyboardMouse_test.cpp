// The keyboard and mouse state fed by SDL events through the window procedure: what a frame sees of
// presses, releases, repeats, modifiers, typed text, buttons and the wheel, and the accessors.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "InputFixture.h"

namespace input {
namespace {

using KeyboardTest = InputTest;

// The key codes held, pressed and released in the current frame.
std::vector<int32_t> Codes(bool (*test)(int32_t)) {
  // The scan goes upward from 0, so the result is sorted and can be compared with a literal list.
  // Such a comparison also fails when an unexpected code is set, which a single IO_KeyDown check
  // would miss.
  std::vector<int32_t> codes;
  for (int32_t k = 0; k < kKeyCount; ++k)
    if (test(k)) codes.push_back(k);
  return codes;
}
using Codes_ = std::vector<int32_t>;

TEST_F(KeyboardTest, PressAndReleaseBetweenFramesShowPressedAndReleasedButNotHeld) {
  // Both events arrive before the frame is taken. The press has to be remembered as an edge,
  // because sampling only the held state at Frame() would lose a tap this short.
  Press(SDL_SCANCODE_A);
  Release(SDL_SCANCODE_A);
  Frame();
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_KeyDown('A'));
  Frame();  // edges last one frame
  EXPECT_FALSE(IO_KeyPressed('A'));
  EXPECT_FALSE(IO_KeyReleased('A'));
}

TEST_F(KeyboardTest, HeldKeyIsPressedOnceThenHeldUntilItsRelease) {
  Press(SDL_SCANCODE_LEFT);
  Frame();
  // 0x25 is 37, the code of the left arrow. Comparing the whole set shows that no second code
  // comes with it.
  EXPECT_EQ(Codes(IO_KeyPressed), Codes_{0x25});
  EXPECT_EQ(Codes(IO_KeyDown), Codes_{0x25});
  // Three rounds show that the held state outlasts the frame of the press and that repeats raise
  // no further edge.
  for (int i = 0; i < 3; ++i) {
    Key(SDL_SCANCODE_LEFT, true, /*repeat=*/true);  // auto-repeat
    Frame();
    EXPECT_TRUE(IO_KeyDown(0x25));
    EXPECT_FALSE(IO_KeyPressed(0x25)) << "a repeat is no new press";
  }
  Release(SDL_SCANCODE_LEFT);
  Frame();
  EXPECT_FALSE(IO_KeyDown(0x25));
  EXPECT_TRUE(IO_KeyReleased(0x25));
}

TEST_F(KeyboardTest, LastKeyAndCurrentKeyFollowRepeatsAndOnlyTheCurrentKeysRelease) {
  Press(SDL_SCANCODE_A);
  Press(SDL_SCANCODE_B);
  Frame();
  EXPECT_EQ(IO_GetLastKey(), 'B');
  EXPECT_EQ(IO_GetCurrentKey(), 'B');
  // A repeat raises no press edge, yet it counts as the latest key down here: both the last and
  // the current key move from B back to A.
  Key(SDL_SCANCODE_A, true, true);  // A repeats while both are held
  Frame();
  EXPECT_EQ(IO_GetLastKey(), 'A');
  EXPECT_EQ(IO_GetCurrentKey(), 'A');
  Release(SDL_SCANCODE_B);  // not the current key
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), 'A');
  // Releasing the current key sets it to 0, while the last key keeps its value. Code that reads
  // the last key therefore can't take it as a sign that a key is still down.
  Release(SDL_SCANCODE_A);
  Frame();
  EXPECT_EQ(IO_GetCurrentKey(), 0);
  EXPECT_EQ(IO_GetLastKey(), 'A');
}

TEST_F(KeyboardTest, ScancodesGiveTheKeyCodesGamesExpect) {
  struct Case {
    SDL_Scancode scancode;
    int32_t code;
  };
  // Letters and digits have their ASCII codes, and the keypad digits have a range of their own: 0
  // on the main row is 48 and on the keypad 96. Return and keypad Enter share code 13.
  const Case cases[] = {
      {SDL_SCANCODE_A, 65},
      {SDL_SCANCODE_Z, 90},
      {SDL_SCANCODE_0, 48},
      {SDL_SCANCODE_1, 49},
      {SDL_SCANCODE_9, 57},
      {SDL_SCANCODE_F1, 112},
      {SDL_SCANCODE_F12, 123},
      {SDL_SCANCODE_KP_0, 96},
      {SDL_SCANCODE_KP_9, 105},
      {SDL_SCANCODE_KP_MULTIPLY, 106},
      {SDL_SCANCODE_KP_PLUS, 107},
      {SDL_SCANCODE_KP_MINUS, 109},
      {SDL_SCANCODE_KP_PERIOD, 110},
      {SDL_SCANCODE_KP_DIVIDE, 111},
      {SDL_SCANCODE_LEFT, 37},
      {SDL_SCANCODE_UP, 38},
      {SDL_SCANCODE_RIGHT, 39},
      {SDL_SCANCODE_DOWN, 40},
      {SDL_SCANCODE_RETURN, 13},
      {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_ESCAPE, 27},
      {SDL_SCANCODE_SPACE, 32},
      {SDL_SCANCODE_BACKSPACE, 8},
      {SDL_SCANCODE_TAB, 9},
      {SDL_SCANCODE_HOME, 36},
      {SDL_SCANCODE_END, 35},
      {SDL_SCANCODE_PAGEUP, 33},
      {SDL_SCANCODE_PAGEDOWN, 34},
      {SDL_SCANCODE_INSERT, 45},
      {SDL_SCANCODE_DELETE, 46},
      {SDL_SCANCODE_PAUSE, 19},
      {SDL_SCANCODE_PRINTSCREEN, 44},
      {SDL_SCANCODE_SEMICOLON, 0xBA},
      {SDL_SCANCODE_EQUALS, 0xBB},
      {SDL_SCANCODE_COMMA, 0xBC},
      {SDL_SCANCODE_MINUS, 0xBD},
      {SDL_SCANCODE_PERIOD, 0xBE},
      {SDL_SCANCODE_SLASH, 0xBF},
      {SDL_SCANCODE_GRAVE, 0xC0},
      {SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {SDL_SCANCODE_BACKSLASH, 0xDC},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
      {SDL_SCANCODE_APOSTROPHE, 0xDE},
  };
  for (const Case& c : cases) {
    Press(c.scancode);
    Frame();
    EXPECT_EQ(Codes(IO_KeyPressed), Codes_{c.code}) << SDL_GetScancodeName(c.scancode);
    // The key goes up, and a frame passes, before the next row. Return and keypad Enter follow
    // each other with the same code 13, so a key left down would blur the press that the next row
    // expects.
    Release(c.scancode);
    Frame();
  }
}

TEST_F(KeyboardTest, ModifiersGiveTheGenericCodeAndTheCodeOfTheirSide) {
  struct Case {
    SDL_Scancode scancode;
    // The generic code comes first and the code of the side second. The order matters twice: Codes
    // returns ascending values, and held[1] is read below as the sided code.
    Codes_ held;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LSHIFT, {0x10, 0xA0}}, {SDL_SCANCODE_RSHIFT, {0x10, 0xA1}}, {SDL_SCANCODE_LCTRL, {0x11, 0xA2}},
      {SDL_SCANCODE_RCTRL, {0x11, 0xA3}},  {SDL_SCANCODE_LALT, {0x12, 0xA4}},   {SDL_SCANCODE_RALT, {0x12, 0xA5}},
  };
  for (const Case& c : cases) {
    Press(c.scancode);
    Frame();
    EXPECT_EQ(Codes(IO_KeyDown), c.held) << SDL_GetScancodeName(c.scancode);
    // The last key is the sided code, so left Shift reads 0xA0 here and not the generic 0x10.
    EXPECT_EQ(IO_GetLastKey(), c.held[1]);
    Release(c.scancode);
    Frame();
    EXPECT_EQ(Codes(IO_KeyDown), Codes_{});
    EXPECT_EQ(Codes(IO_KeyReleased), c.held) << SDL_GetScancodeName(c.scancode);
  }
}

TEST_F(KeyboardTest, LeftShiftPressedWhileRightShiftIsHeldIsTheLeftShift) {
  Press(SDL_SCANCODE_RSHIFT);
  Press(SDL_SCANCODE_LSHIFT);
  Frame();
  // Both Shift keys share the single generic code 0x10, so two held keys give three codes and not
  // four.
  EXPECT_EQ(Codes(IO_KeyDown), (Codes_{0x10, 0xA0, 0xA1}));
  Release(SDL_SCANCODE_LSHIFT);
  Frame();
  // The generic code goes up with the side that is released, even though the other Shift is still
  // held. The held set shrinks from 0x10, 0xA0, 0xA1 to 0xA1 alone.
  EXPECT_EQ(Codes(IO_KeyReleased), (Codes_{0x10, 0xA0}));
  EXPECT_EQ(Codes(IO_KeyDown), Codes_{0xA1});
}

TEST_F(KeyboardTest, KeyMapRedirectsAndHidesKeys) {
  IO_SetKeyMap('A', 'B');
  IO_SetKeyMap('C', 300);  // above 255: the key is invisible
  IO_SetKeyMap('D', -5);   // below 0 likewise
  Press(SDL_SCANCODE_A);
  Press(SDL_SCANCODE_C);
  Press(SDL_SCANCODE_D);
  Frame();
  // A redirected key sets only its target: 'A' itself stays up, and the two keys mapped outside 0
  // to 255 set nothing.
  EXPECT_EQ(Codes(IO_KeyDown), Codes_{'B'});
  // The map keeps an out-of-range target as it was given. It is not clamped, and it hides the key
  // only when an event is translated.
  EXPECT_EQ(IO_GetKeyMap('C'), 300);
  EXPECT_EQ(IO_GetKeyMap(999), 999);  // outside the map: unchanged
  IO_ResetKeyMap();
  EXPECT_EQ(IO_GetKeyMap('A'), 'A');
}

TEST_F(KeyboardTest, TypedTextTakesCharactersBackspaceAndNoControlCharacters) {
  // The text grows to "ab", Backspace cuts it to "a", and the second Type makes it "ac" plus one
  // Cyrillic letter. Tab and Return then leave it alone.
  Type("ab");
  Press(SDL_SCANCODE_BACKSPACE);
  Type("c\xD0\x90");  // U+0410: its low byte is below 0x20, it is still a character
  Press(SDL_SCANCODE_TAB);
  Press(SDL_SCANCODE_RETURN);
  Frame();
  EXPECT_EQ(TypedText(), "ac\xD0\x90");
  // Return adds nothing to the text but is still recorded as the last character, so 13 replaces
  // the letter typed before it.
  EXPECT_EQ(IO_GetLastChar(), 13);
}

TEST_F(KeyboardTest, BackspaceOnEmptyTextOnlySetsTheLastCharacter) {
  Key(SDL_SCANCODE_BACKSPACE, true);
  Key(SDL_SCANCODE_BACKSPACE, true, true);  // repeats type too
  Frame();
  EXPECT_EQ(TypedText(), "");
  EXPECT_EQ(IO_GetLastChar(), 8);
}

TEST_F(KeyboardTest, CtrlWithALetterIsItsControlCharacterAndCharactersBeyond16BitsAreDropped) {
  // C is the third letter, so Ctrl+C gives character 3. It does not enter the text either, as the
  // later comparison with "xy" shows.
  Key(SDL_SCANCODE_C, true, false, KMOD_LCTRL, SDLK_c);
  Frame();
  EXPECT_EQ(IO_GetLastChar(), 3);
  // The four bytes encode U+1F600, which does not fit in one 16-bit unit, so the character is
  // dropped whole. Decoding must pick up again at 'y' after it, and the lone 0xFF must not add a
  // character.
  Type("x\xF0\x9F\x98\x80y\xFF");  // a 4-byte character and a stray byte between letters
  Frame();
  EXPECT_EQ(TypedText(), "xy");
}

TEST_F(KeyboardTest, TheTextHoldsAtMost1024CharactersAndAFullTextStartsAgainFromItsLast) {
  std::string text;
  // The last of the 1023 characters is a 'y' among 'x's, so that the next check can tell which
  // character survives.
  for (int i = 0; i < 1023; ++i) Type(i == 1022 ? "y" : "x");
  Frame();
  EXPECT_EQ(TypedText().size(), 1023u);
  // With 1023 characters stored, one more first cuts the text down to its last character and then
  // appends: 'y' and 'z' remain, and the 1022 'x's are gone.
  Type("z");  // the 1024th character
  Frame();
  EXPECT_EQ(TypedText(), "yz");
}

TEST_F(KeyboardTest, SettingTheTextKeepsItsFirst1024CharactersOnBothSides) {
  std::string long_(2000, 'q');
  // The distinct first character shows which end is cut: keeping the last 1024 characters would
  // give 'q' at index 0.
  long_[0] = 'p';
  IO_SetKeyboardString(long_.c_str());
  // There is no Frame() before this read, so the setter must change the text the game sees at
  // once. The "!" typed further down shows that it also changes the text that events append to.
  std::string got = TypedText();
  EXPECT_EQ(got.size(), 1024u);
  EXPECT_EQ(got[0], 'p');
  IO_SetKeyboardString("h\xC3\xA9");
  Type("!");  // typing goes on from the text that was set
  Frame();
  EXPECT_EQ(TypedText(), "h\xC3\xA9!");
  // A null pointer is accepted and empties the text.
  IO_SetKeyboardString(nullptr);
  EXPECT_EQ(TypedText(), "");
}

// The first update of a process: run in a new process of its own (the program started again for this test
// alone), whatever the tests before it in this one did.
TEST(InputFirstFrame, InputBeforeTheFirstFrameOfTheProcessIsDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The body runs in the child process, where a failed EXPECT would not reach the parent's result.
  // The outcome travels through the exit code and the line on stderr instead.
  auto firstFrames = [] {
    IO_Init();
    IO_OnKeyDown('A', false);
    IO_OnChar('a');
    IO_OnWheelUp();
    IO_Update();
    // This has to be read before the second IO_Update, which replaces the frame state with the
    // input that follows.
    bool dropped =
        !IO_KeyDown('A') && !IO_KeyPressed('A') && !IO_MouseWheelUp(0) && std::strcmp(IO_GetKeyboardString(), "") == 0;
    // The same kind of call is accepted once the first update is over, so only what came before
    // that update is lost.
    IO_OnKeyDown('B', false);
    IO_Update();
    bool taken = IO_KeyPressed('B');
    IO_Shutdown();
    std::fprintf(stderr, "dropped %d, taken %d\n", dropped, taken);
    std::exit(dropped && taken ? 0 : 1);
  };
  EXPECT_EXIT(firstFrames(), testing::ExitedWithCode(0), "dropped 1, taken 1");
}

TEST_F(KeyboardTest, IoClearForgetsAHeldKeyUntilItsNextKeyDownRepeatsIncluded) {
  Press(SDL_SCANCODE_SPACE);
  Type("hi");
  Frame();
  IO_Clear();
  // The cleared state shows without a new frame. The check after the next Frame() then proves that
  // the state collected from events was cleared too, as otherwise the key would come back by
  // itself.
  EXPECT_FALSE(IO_KeyDown(' '));
  EXPECT_EQ(TypedText(), "");
  EXPECT_EQ(IO_GetLastKey(), 0);
  Frame();
  EXPECT_FALSE(IO_KeyDown(' '));
  Key(SDL_SCANCODE_SPACE, true, true);  // the physical key is still down: its repeat brings it back
  Frame();
  EXPECT_TRUE(IO_KeyDown(' '));
  // The key returns as held without a press edge, so an action tied to the press does not fire a
  // second time.
  EXPECT_FALSE(IO_KeyPressed(' '));
}

TEST_F(KeyboardTest, KeyClearAndSettersWorkOnBothSidesWithinRange) {
  Press(SDL_SCANCODE_Q);
  Frame();
  IO_KeyClear('Q');
  IO_KeyClear(400);  // outside: nothing
  // The frame after the clear matters: if only the visible state were cleared, this update would
  // copy the held key back.
  Frame();
  EXPECT_FALSE(IO_KeyDown('Q'));
  IO_SetLastKey('W');
  Frame();
  EXPECT_EQ(IO_GetLastKey(), 'W');
  // 300 lies outside the key range, so the call is ignored and the former current key stays.
  IO_SetCurrentKey(300);
  EXPECT_NE(IO_GetCurrentKey(), 300);
  IO_SetLastChar('k');
  Frame();
  EXPECT_EQ(IO_GetLastChar(), 'k');
  // -1 and 256 are the values just outside 0 to 255. They must read false and not index past the
  // key table.
  EXPECT_FALSE(IO_KeyDown(-1));
  EXPECT_FALSE(IO_KeyPressed(256));
}

TEST_F(KeyboardTest, AltEnterSwitchesFullscreenOnlyWhenTheOptionsAllowItAndOncePerPress) {
  // These globals outlive the test, so they are saved here and put back at the end for the tests
  // that follow.
  const uint32_t saved = g_GameOptions.flags;
  const uint8_t savedFullscreen = g_Fullscreen;
  g_GameOptions.flags = 0;
  // The Alt state travels in the event's modifier field. No separate Alt key press is fed, so the
  // switch depends on that field.
  Key(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
  Key(SDL_SCANCODE_RETURN, false, false, KMOD_LALT);
  EXPECT_EQ(GR_Window_GetFullscreen(), savedFullscreen != 0);
  g_GameOptions.flags = kOptionAltEnterFullscreen;
  // With the option on, the switch happens as the event is handled, before any Frame().
  Key(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
  bool after = GR_Window_GetFullscreen();
  EXPECT_NE(after, savedFullscreen != 0);
  Key(SDL_SCANCODE_RETURN, true, true, KMOD_LALT);  // held: no second switch
  EXPECT_EQ(GR_Window_GetFullscreen(), after);
  Key(SDL_SCANCODE_RETURN, false, false, KMOD_LALT);
  Frame();
  EXPECT_TRUE(IO_KeyReleased(13));  // the keys still reach the game
  g_GameOptions.flags = saved;
  g_Fullscreen = savedFullscreen;
  // A device reset request left set here would carry over into later tests.
  g_DeviceResetRequested = 0;
}

TEST_F(KeyboardTest, AltF4EndsOnlyAGameAnotherGameStartedAndStillReachesTheGame) {
  const uint8_t savedChild = g_ChildFlag;
  const int32_t savedNewRoom = g_NewRoom;
  // -1 is the starting value that shows whether the shortcut wrote the variable.
  g_NewRoom = -1;
  g_ChildFlag = 0;
  Key(SDL_SCANCODE_F4, true, false, KMOD_LALT);
  Key(SDL_SCANCODE_F4, false, false, KMOD_LALT);
  EXPECT_EQ(g_NewRoom, -1);
  // Alt+F4 takes effect only with this flag set. The pair above had the modifier without the flag,
  // and the pair below has the flag without the modifier.
  g_ChildFlag = 1;
  Key(SDL_SCANCODE_F4, true);  // F4 without Alt is only a key
  Key(SDL_SCANCODE_F4, false);
  EXPECT_EQ(g_NewRoom, -1);
  Key(SDL_SCANCODE_F4, true, false, KMOD_LALT);
  EXPECT_EQ(g_NewRoom, kNewRoomEndGame);
  Frame();
  // 0x73 is 115, the code of F4: F1 is 112, plus 3.
  EXPECT_TRUE(IO_KeyPressed(0x73));
  Key(SDL_SCANCODE_F4, false, false, KMOD_LALT);
  g_ChildFlag = savedChild;
  g_NewRoom = savedNewRoom;
}

using MouseTest = InputTest;

TEST_F(MouseTest, ButtonsMapLeftRightMiddleAndAClickWithinAFrameIsPressedAndReleased) {
  struct Case {
    uint8_t sdl;
    int32_t button;
  };
  // SDL numbers the middle button 2 and the right one 3, while the game has them the other way
  // round, so passing the number through would swap them.
  for (Case c : {Case{SDL_BUTTON_LEFT, 1}, Case{SDL_BUTTON_RIGHT, 2}, Case{SDL_BUTTON_MIDDLE, 3}}) {
    Button(c.sdl, true);
    Frame();
    EXPECT_TRUE(IO_MouseButtonDown(c.button, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(c.button, 0));
    EXPECT_EQ(IO_GetMouseButton(0), c.button);
    EXPECT_EQ(IO_GetLastMouseButton(0), c.button);
    Button(c.sdl, false);
    Frame();
    EXPECT_FALSE(IO_MouseButtonDown(c.button, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(c.button, 0));
    // The current button falls back to 0 on release.
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    // A tap shorter than a frame.
    Button(c.sdl, true);
    Button(c.sdl, false);
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(c.button, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(c.button, 0));
    EXPECT_FALSE(IO_MouseButtonDown(c.button, 0));
  }
  Button(SDL_BUTTON_X1, true);  // no such button in the game
  Frame();
  EXPECT_EQ(IO_GetMouseButton(0), 0);
}

TEST_F(MouseTest, OutOfRangeDevicesAndButtonsReadFalseAndButtonZeroCannotBeSet) {
  Button(SDL_BUTTON_LEFT, true);
  Frame();
  // Devices run from 0 to 9 and buttons from 1 to 3, so 10 and 4 are the first values outside.
  EXPECT_FALSE(IO_MouseButtonDown(1, 10));
  EXPECT_FALSE(IO_MouseButtonDown(4, 0));
  EXPECT_FALSE(IO_MouseButtonDown(0, 0));
  EXPECT_EQ(IO_GetMouseButton(-1), 0);
  // The arguments are button, then device. Button 0 is refused, so device 0 keeps the 1 from the
  // press above.
  IO_SetMouseButton(0, 0);
  EXPECT_EQ(IO_GetMouseButton(0), 1);
  IO_SetMouseButton(3, 2);
  EXPECT_EQ(IO_GetMouseButton(2), 3);
  IO_SetLastMouseButton(2, 0);
  EXPECT_EQ(IO_GetLastMouseButton(0), 2);
}

TEST_F(MouseTest, PositionReachesTheFrameAndTheLeftButtonWritesPointerRecordZero) {
  MouseMove(120, -7);
  Frame();
  EXPECT_EQ(g_IOState.mouseX, 120);
  EXPECT_EQ(g_IOState.mouseY, -7);
  EXPECT_EQ(g_RawPointerPositions[0].x, 120);
  EXPECT_EQ(g_RawPointerPositions[0].y, -7);
  Button(SDL_BUTTON_RIGHT, true, 5, 6);
  EXPECT_EQ(g_PointerStates[0].state, 0) << "only the left button is a pointer";
  Button(SDL_BUTTON_LEFT, true, 30, 40);
  // The record is written while the event is handled, before any Frame(), and it takes the
  // position from the button event itself.
  EXPECT_EQ(static_cast<uint32_t>(g_PointerStates[0].state), kPointerDown | 3u);
  EXPECT_EQ(g_PointerStates[0].x, 30);
  EXPECT_EQ(g_PointerStates[0].y, 40);
  Frame();
  // The previous table still holds the press when the release below clears the current one, which
  // is how a change between two frames can be seen.
  EXPECT_EQ(g_PointerStatesPrevious[0].x, 30) << "the main loop copies the table at the top of the frame";
  Button(SDL_BUTTON_LEFT, false, 31, 41);
  EXPECT_EQ(g_PointerStates[0].state, 0);
}

TEST_F(MouseTest, TwoWheelNotchesInOneFrameAreOneWheelFrame) {
  // The notches are not counted: 1 and 2 set the same flag, which lasts for one frame.
  Wheel(1);
  Wheel(2);
  Frame();
  EXPECT_TRUE(IO_MouseWheelUp(0));
  EXPECT_FALSE(IO_MouseWheelDown(0));
  Frame();
  EXPECT_FALSE(IO_MouseWheelUp(0));
  Wheel(1, /*flipped=*/true);  // a flipped device reports down as up
  // A wheel event without movement must neither set a direction nor cancel the one already noted.
  Wheel(0);
  Frame();
  EXPECT_TRUE(IO_MouseWheelDown(0));
  EXPECT_FALSE(IO_MouseWheelUp(0));
  EXPECT_FALSE(IO_MouseWheelUp(10));
}

TEST_F(MouseTest, MouseClearAndIoClearClearDeviceZero) {
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_RIGHT, true);
  Frame();
  // The arguments are button, then device. Only button 1 is cleared, so button 2, pressed in the
  // same frame, stays held.
  IO_MouseClear(1, 0);
  Frame();
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  EXPECT_TRUE(IO_MouseButtonDown(2, 0));
  Wheel(1);
  Frame();
  IO_Clear();
  EXPECT_FALSE(IO_MouseButtonDown(2, 0));
  EXPECT_FALSE(IO_MouseWheelUp(0));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(IO_GetLastMouseButton(0), 0);
}

}  // namespace
}  // namespace input
