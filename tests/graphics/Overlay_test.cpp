// The debug overlay over a frame read back from the device: nothing drawn without flags while the frame
// rate still moves, the timing bars against the frame's time, the frame-rate line, the statistics, the
// tap sequences and buttons of the panel, overlay text's tab, the profile's limits, and the virtual keys
// drawn through the letterbox. The room transition registry is here too, being the graphics module's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "GraphicsFixture.h"
#include "support/GameFixture.h"

namespace gfx {
namespace {

constexpr uint32_t kTotalBar = 0xFF800000;  // "Total", 0xff000080 with red and blue exchanged

class OverlayScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    // The runner sets its image table at start; a font image made before without it is made again.
    if (VCL_GetResourceTable() == nullptr) {
      VCL_SetResourceTable(g_BuiltInImageTable);
      GR_Text_Shutdown();
    }
    GR_Overlay_Init();
    GR_Draw_Clear(kBlack);
    g_RunOptions.overlayFlags = 0;
    g_GestureStep = 0;
  }
  void TearDown() override {
    g_RunOptions.overlayFlags = 0;
    g_IOState.mouseReleased[0] = 0;
    Screen::TearDown();
  }
  // A frame whose "Total" span took the microseconds, without a present.
  static void EndFrameAfter(uint64_t microseconds) {
    GR_Profile_BeginFrame();
    GR_Profile_Pop();
    g_ProfileBars[0].end = g_ProfileBars[0].start + microseconds;
    g_LastPresentMicroseconds = 0;
    GR_Overlay_Draw();
  }
  // A line at a whole x lands on the pixel column either side of it, as the drawing layer's half-pixel
  // shift takes it.
  static bool TickAt(const Image& s, int x, int y) { return s.At(x - 1, y) == kWhite || s.At(x, y) == kWhite; }
  static int WhiteIn(const Image& s, int left, int top, int width, int height) {
    int white = 0;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x)
        if (s.At(x, y) == kWhite) ++white;
    return white;
  }
};

TEST_F(OverlayScreen, WithoutFlagsNothingIsDrawnYetTheFrameRateMoves) {
  Image before = ReadScreen();
  g_FpsReal = -1;
  EndFrameAfter(20000);
  EXPECT_EQ(g_FpsReal, 50.0f);
  Image after = ReadScreen();
  EXPECT_EQ(after.pixels, before.pixels);
  // A frame too short to measure gives the clock's finest rate, not a division by zero.
  EndFrameAfter(0);
  EXPECT_EQ(g_FpsReal, 1000000.0f);
}

// The frame's end resets the world matrix, shown or not: a translation left by one frame's drawing does not
// move what the next frame draws.
TEST_F(OverlayScreen, AFrameEndsWithTheWorldMatrixResetWhetherTheOverlayIsShownOrNot) {
  for (int32_t flags : {0, static_cast<int32_t>(kOverlayBars)}) {
    g_RunOptions.overlayFlags = flags;
    Matrix moved;
    Matrix_Identity(&moved);
    moved.m[12] = 10;
    moved.m[13] = 20;
    GR_D3D_SetMatrix(kMatrixWorld, moved);
    EndFrameAfter(20000);
    GR_Draw_Clear(kBlack);
    GR_Draw_SetColour(kScriptWhite);
    GR_Draw_Rectangle(300, 300, 301, 301, false);
    Image s = ReadScreen();
    EXPECT_EQ(s.At(300, 300), kWhite) << "flags " << flags;
    EXPECT_EQ(s.At(310, 320), kBlack) << "flags " << flags;
  }
}

TEST_F(OverlayScreen, TheDebugOverlayShowsTheBarsAndTheFrameRateLine) {
  // As show_debug_overlay(1) sets it.
  g_RunOptions.overlayFlags = kOverlayBars;
  EndFrameAfter(20000);
  Image s = ReadScreen();
  // The text (13 rows and its shadow two below) keeps to y 0..14: the bars and ticks are seen under it.
  // "Total" runs 20000 / 66666.664 of the width (192 pixels); ticks stand at the quarters from y 8 to 20.
  EXPECT_EQ(s.At(100, 17), kTotalBar);
  EXPECT_EQ(s.At(250, 17), kBlack);
  for (int x : {320, 480}) {
    EXPECT_TRUE(TickAt(s, x, 8) && TickAt(s, x, 19)) << x;
    EXPECT_FALSE(TickAt(s, x, 7)) << x;
  }
  EXPECT_EQ(WhiteIn(s, 0, 21, kWidth, 40), 0);
  // "50fps" in white at the top left; the first tab takes the pen to 64, where the second leaves it.
  EXPECT_GT(WhiteIn(s, 0, 0, 40, 13), 10);
  EXPECT_EQ(WhiteIn(s, 40, 0, 24, 13), 0);
  EXPECT_GT(WhiteIn(s, 64, 0, 40, 13), 5);
}

TEST_F(OverlayScreen, AFrameOfAFifteenthOfASecondFillsTheWidthAndAnInvisibleSpanShowsNothing) {
  GR_Overlay_Begin2D();
  g_FrameStartTime = 1000;
  g_ProfileBars[0] = {1000, 1000 + 66667, 0xff000080, "Total"};
  g_ProfileBars[1] = {1000, 1000 + 33333, 0x00ffff00, "Text"};  // alpha 0
  g_ProfileBarCount = 2;
  GR_Overlay_DrawTimingBars();
  GR_Overlay_End2D();
  Image s = ReadScreen();
  // The last tick, at 640, may land on the last column.
  for (int x : {1, 100, 400, 638}) {
    EXPECT_EQ(s.At(x, 10), kTotalBar) << x;
    EXPECT_EQ(s.At(x, 19), kTotalBar) << x;
    EXPECT_EQ(s.At(x, 9), kBlack) << x;
    EXPECT_EQ(s.At(x, 20), kBlack) << x;
  }
  EXPECT_TRUE(TickAt(s, 320, 15)) << "the half-way tick over the bar";
}

TEST_F(OverlayScreen, StatisticsCountOnlyTheFramesAfterTheFirstHundredAndOne) {
  g_FpsMin = 2147483647;
  g_FpsMax = -2147483647 - 1;
  g_FpsAverage = 30;
  g_FpsFrameCount = 0;
  for (int i = 0; i < 101; ++i) EndFrameAfter(1000);  // 1000 fps, never counted
  EXPECT_EQ(g_FpsMax, -2147483647 - 1);
  EndFrameAfter(20000);  // 50: average (30 + 50) / 2
  EndFrameAfter(25000);  // 40: (40 + 40) / 2
  EndFrameAfter(12500);  // 80: (40 + 80) / 2
  test::ConsoleCapture capture;
  GR_D3D_PrintFpsStats();
  const std::string rule = "---------------------------------------------------------------\n";
  EXPECT_EQ(capture.diagnostics.text, rule + "minFPS, maxFPS, avgFPS\n40, 80, 60\n" + rule);
}

// The cells of the 10 x 10 grid over the 640 x 480 drawing area, tapped at their centres.
void Tap(int cellX, int cellY) {
  g_IOState.mouseX = cellX * 64 + 32;
  g_IOState.mouseY = cellY * 48 + 24;
  g_IOState.mouseReleased[0] = 1;
  GR_Overlay_UpdateInput();
  g_IOState.mouseReleased[0] = 0;
}

void TapAt(int x, int y) {
  g_IOState.mouseX = x;
  g_IOState.mouseY = y;
  g_IOState.mouseReleased[0] = 1;
  GR_Overlay_UpdateInput();
  g_IOState.mouseReleased[0] = 0;
}

void TapSequence(const uint32_t* sequence, int length) {
  for (int i = 0; i < length; ++i) Tap(static_cast<int>(sequence[i] & 0xFF), static_cast<int>(sequence[i] >> 8 & 0xFF));
}

TEST_F(OverlayScreen, TapSequencesOpenThePanelAndRevealTheSwitchWhichTogglesTheBars) {
  ASSERT_EQ(g_GameWindowSize.width, kWidth);
  // Six taps of the opening sequence, one off the grid (progress kept), the last: open.
  TapSequence(kOverlayOpenSequence, 6);
  EXPECT_EQ(g_GestureStep, 6);
  TapAt(-20, 100);
  TapAt(700, 100);
  EXPECT_EQ(g_GestureStep, 6);
  EXPECT_EQ(g_RunOptions.overlayFlags & kOverlayPanel, 0);
  TapSequence(kOverlayOpenSequence + 6, 1);
  EXPECT_EQ(g_RunOptions.overlayFlags, kOverlayPanel);
  EXPECT_EQ(g_GestureStep, 0);

  // A tap on a wrong cell starts the sequence again.
  TapSequence(kOverlaySwitchSequence, 3);
  EXPECT_EQ(g_GestureStep, 3);
  Tap(5, 5);
  EXPECT_EQ(g_GestureStep, 0);
  TapSequence(kOverlaySwitchSequence, 8);
  EXPECT_EQ(g_RunOptions.overlayFlags, kOverlayPanel | kOverlaySwitch);

  // The switch at (11..73, 11..25) toggles the bars; "CLOSE" hides the panel and the switch.
  TapAt(20, 15);
  EXPECT_EQ(g_RunOptions.overlayFlags, kOverlayPanel | kOverlaySwitch | kOverlayBars);
  TapAt(20, 15);
  EXPECT_EQ(g_RunOptions.overlayFlags, kOverlayPanel | kOverlaySwitch);
  TapAt(600, 88);
  EXPECT_EQ(g_RunOptions.overlayFlags, 0);
}

TEST_F(OverlayScreen, ThePanelDrawsItsBandAndTexts) {
  g_RunOptions.overlayFlags = kOverlayPanel | kOverlaySwitch;
  EndFrameAfter(20000);
  Image s = ReadScreen();
  // The band: black three-quarters opaque over black stays black; text in white on it.
  EXPECT_GT(WhiteIn(s, 0, 40, kWidth, 12), 50) << "the banner";
  EXPECT_GT(WhiteIn(s, kWidth - 80, 80, 64, 12), 10) << "CLOSE";
  EXPECT_GT(WhiteIn(s, 10, 10, 70, 12), 10) << "FPS : OFF";
  EXPECT_EQ(WhiteIn(s, 0, 101, kWidth, 100), 0);
}

TEST_F(OverlayScreen, TheFontImageIsMadeWithTheFirstTextNotAtStart) {
  GR_Text_Shutdown();
  GR_Overlay_Init();
  EXPECT_EQ(g_OverlayFontTexture, nullptr) << "a game that never shows text never builds it";
  g_RunOptions.overlayFlags = kOverlayPanel;
  EndFrameAfter(20000);
  EXPECT_NE(g_OverlayFontTexture, nullptr);
  EXPECT_GT(WhiteIn(ReadScreen(), kWidth - 80, 80, 64, 12), 10) << "CLOSE, in the first frame that shows text";
}

TEST_F(OverlayScreen, OverlayTextTabsToTheNextMultipleOfSixtyFourAndSkipsUnknownCharacters) {
  GR_Overlay_Begin2D();
  EXPECT_EQ(GR_Overlay_DrawString(10, 100, 1, 1, 0xffffffff, "\t", 10), 54);
  EXPECT_EQ(GR_Overlay_DrawString(64, 100, 1, 1, 0xffffffff, "\t", 10), 0);
  EXPECT_EQ(GR_Overlay_DrawString(10, 100, 1, 1, 0xffffffff, "\x01\x89\xff", 10), 0);
  int32_t a = GR_Overlay_DrawString(0, 200, 1, 1, 0xffffffff, "A", 10);
  EXPECT_GT(a, 0);
  EXPECT_EQ(GR_Overlay_DrawString(10, 300, 1, 1, 0xffffffff, "\tA", 10), 54 + a);
  EXPECT_EQ(GR_Overlay_DrawString(0, 400, 2, 1, 0xffffffff, "AAA", 2), 4 * a) << "two characters at scale 2";
  GR_Overlay_End2D();
  Image s = ReadScreen();
  EXPECT_EQ(WhiteIn(s, 0, 300, 64, 20), 0);
  EXPECT_GT(WhiteIn(s, 64, 300, a, 20), 0) << "the A after the tab";
}

TEST_F(OverlayScreen, SpansPastTheLimitsAreIgnored) {
  GR_Profile_BeginFrame();
  for (int i = 0; i < 1030; ++i) {
    GR_Profile_Push(0xff0000ff, "Many");
    GR_Profile_Pop();
  }
  EXPECT_EQ(g_ProfileBarCount, kProfileBarLimit);
  GR_Profile_BeginFrame();
  for (int i = 0; i < 25; ++i) GR_Profile_Push(0xff0000ff, "Deep");
  EXPECT_EQ(g_ProfileDepth, kProfileStackLimit);
  EXPECT_EQ(g_ProfileBarCount, kProfileStackLimit);
  for (int i = 0; i < 30; ++i) GR_Profile_Pop();
  EXPECT_EQ(g_ProfileDepth, 0);
  GR_Overlay_Draw();
  EXPECT_TRUE(std::isfinite(g_FpsReal));
}

// Keys from GUI coordinates of a 100 x 100 GUI into a window whose application surface (320 x 480) is
// letterboxed into 160..480: x = gx / 100 * 320 + 160, y = gy / 100 * 480.
TEST_F(OverlayScreen, VisibleVirtualKeysAreWhiteRectanglesPlacedThroughTheGuiSizeAndTheLetterbox) {
  IO_CreateVirtualKeys();
  GuiSettings savedGui = g_GuiSettings;
  uint8_t savedKeep = g_KeepAspect, savedInUse = g_AppSurface.inUse;
  int32_t savedWidth = g_ApplicationSurfaceWidth, savedHeight = g_ApplicationSurfaceHeight;
  g_GuiSettings.width = g_GuiSettings.height = 100;
  g_KeepAspect = 1;
  g_AppSurface.inUse = 1;
  g_ApplicationSurfaceWidth = 320;
  g_ApplicationSurfaceHeight = 480;
  auto place = [](int index, int left, int top, uint16_t flags) {
    VirtualKey& k = g_VirtualKeys[index];
    k.flags = flags;
    k.left = left;
    k.top = top;
    k.right = left + 10;
    k.bottom = top + 10;
  };
  place(0, 10, 10, kVirtualKeyInUse | kVirtualKeyVisible);   // 192..224 x 48..96
  place(1, 50, 10, kVirtualKeyInUse);                        // hidden: 320..352
  place(32, 10, 50, kVirtualKeyInUse | kVirtualKeyVisible);  // the 33rd: 192..224 x 240..288
  IO_DrawVirtualKeys();
  GR_Batch_Flush();
  Image s = ReadScreen();
  EXPECT_EQ(s.At(193, 49), kWhite);
  EXPECT_EQ(s.At(222, 94), kWhite);
  EXPECT_EQ(s.At(190, 60), kBlack);
  EXPECT_EQ(s.At(226, 60), kBlack);
  EXPECT_EQ(s.At(200, 98), kBlack);
  EXPECT_EQ(WhiteIn(s, 318, 40, 40, 60), 0) << "the invisible key";
  EXPECT_EQ(s.At(200, 260), kWhite) << "the 33rd key";
  g_GuiSettings = savedGui;
  g_KeepAspect = savedKeep;
  g_AppSurface.inUse = savedInUse;
  g_ApplicationSurfaceWidth = savedWidth;
  g_ApplicationSurfaceHeight = savedHeight;
  IO_FreeVirtualKeys();
}

TEST(Transitions, StepsKindsAndTheRegistryOfUserTransitions) {
  for (auto [given, stored] : {std::pair{0, 1}, {-5, 1}, {30, 30}}) {
    GR_Transition_SetSteps(given);
    EXPECT_EQ(GR_Transition_GetSteps(), stored) << given;
  }
  {
    test::ConsoleCapture capture;
    EXPECT_TRUE(GR_Transition_Exists(1));
    EXPECT_TRUE(GR_Transition_Exists(21));
    EXPECT_EQ(capture.diagnostics.text, "");
    EXPECT_FALSE(GR_Transition_Exists(22));
    EXPECT_EQ(capture.diagnostics.text, "TransFunctionExists()\n");
    EXPECT_FALSE(GR_Transition_Exists(0));
  }
  EXPECT_FALSE(GR_Transition_Define(5, "no_such_script_here"));
  EXPECT_TRUE(g_TransitionScripts.empty()) << "an unknown script stores nothing";

  GR_Transition_Register(2000, "trans_wipe", 7);
  ASSERT_EQ(g_TransitionScripts.size(), 3000u);
  ASSERT_EQ(g_TransitionNames.size(), 3000u);
  EXPECT_EQ(g_TransitionScripts[2000], 7);
  EXPECT_EQ(g_TransitionNames[2000], "trans_wipe");
  EXPECT_EQ(g_TransitionScripts[1999], -1);
  EXPECT_FALSE(g_TransitionNames[1999].has_value());
  GR_Transition_Register(2000, nullptr, 8);
  EXPECT_FALSE(g_TransitionNames[2000].has_value());
  for (int32_t kind : {0, -3, 1000000}) GR_Transition_Register(kind, "x", 1);
  EXPECT_EQ(g_TransitionScripts.size(), 3000u) << "kinds outside 1..999999 store nothing";
  g_TransitionScripts.clear();
  g_TransitionNames.clear();
  GR_Transition_SetSteps(80);
}

}  // namespace
}  // namespace gfx
