// Device start-up, reset and shut-down; the frame cycle, clears and read-back; matrices and the 2D camera.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_TexturesGL.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"
#include "support/TestSupport.h"

namespace gfx {
namespace {

// Each test opens the device itself, from a new window; the next test finds neither.
class FreshDevice : public ::testing::Test {
 protected:
  // The order matters: a device left by an earlier test is shut down before its window goes. The
  // test then starts with a new window and no device, so its own GR_D3D_Init call is the one under
  // test. A failed assertion here keeps the test body from running.
  void SetUp() override {
    GR_Shutdown();
    Window_Destroy();
    ASSERT_TRUE(Window_Create(kWidth, kHeight));
    // Every test logs into its own temporary directory, so Log() finds nothing from an earlier
    // test.
    Console_SetLogFile(kConsoleDiagnostics, log.path() + "/log.txt");
  }
  // The log is detached first, while the directory still exists; the log member is destroyed only
  // after this method. The fullscreen flag and the antialias level are globals that tests change,
  // so they are put back by hand before the device and then the window go.
  void TearDown() override {
    Console_SetLogFile(kConsoleDiagnostics, "");
    g_Fullscreen = 0;
    GR_D3D_SetAntialias(0);
    GR_Shutdown();
    Window_Destroy();
  }
  // Reads the whole file each time, so the result holds everything since SetUp, including the
  // lines of the device start.
  std::string Log() { return test::ReadFile(log.path() + "/log.txt"); }
  test::TempDir log;
};

// Expected sizes are asked of the display at run time, so the tests don't depend on one particular
// desktop.
int32_t DesktopWidth() { return GR_D3D_DisplayGetWidth(); }
int32_t DesktopHeight() { return GR_D3D_DisplayGetHeight(); }

// Width and height are both over the limit here, which holds as long as the desktop is smaller
// than 5000 by 4000. The screen, back buffer and viewport must all follow the reduced size, not
// the requested one.
TEST_F(FreshDevice, StartUpReducesASizeLargerThanTheScreen) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 5000, 4000, 0));
  EXPECT_EQ(g_ScreenWidth, DesktopWidth());
  EXPECT_EQ(g_ScreenHeight, DesktopHeight());
  EXPECT_EQ(g_BackBufferWidth, DesktopWidth());
  EXPECT_EQ(g_Viewport.width, DesktopWidth());
  EXPECT_EQ(g_ResourcePool, kPoolManaged);  // the plain interface
  EXPECT_NE(Log().find("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n"),
            std::string::npos);
}

TEST_F(FreshDevice, StartOptionsSetVsyncInterpolationAspectAndVertexProcessing) {
  // These bits add up to 0x1E and leave out 0x1, the bit that starts fullscreen. That is why the
  // back buffer keeps the requested width of 320 instead of taking the desktop's.
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 320, 240, 0x2 | 0x4 | 0x8 | 0x10));
  EXPECT_EQ(g_Vsync, 1);
  EXPECT_EQ(g_StartInterpolation, 1);
  EXPECT_EQ(g_KeepAspect, 1);
  EXPECT_TRUE(g_PresentParams.waitForVsync);
  EXPECT_EQ(g_RenderStateCache.GetSamplerState(7, 1), 0);  // filtered on every stage
  EXPECT_NE(Log().find("Software vertex processing\n"), std::string::npos);
  EXPECT_EQ(g_BackBufferWidth, 320);
  EXPECT_TRUE(GR_D3D_ShadersSupported());
}

TEST_F(FreshDevice, FullscreenStartTakesTheDesktopSize) {
  // The 320 by 240 passed in is not used for the back buffer when bit 0x1 is set.
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 320, 240, 0x1));
  EXPECT_EQ(g_BackBufferWidth, DesktopWidth());
  EXPECT_EQ(g_BackBufferHeight, DesktopHeight());
  EXPECT_EQ(g_Fullscreen, 1);
  EXPECT_FALSE(g_PresentParams.windowed);
  EXPECT_NE(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_NE(Log().find("Selected Resolution: " + std::to_string(DesktopWidth()) + "x"), std::string::npos);
}

// Once the start has failed, the frame calls, the read-back and the drawing calls must each cope
// with there being no device.
TEST_F(FreshDevice, WithoutAWindowThereIsNoDevice) {
  Window_Destroy();
  EXPECT_FALSE(GR_D3D_Init(nullptr, 640, 480, 0));
  EXPECT_FALSE(Device_Exists());
  EXPECT_FALSE(GR_D3D_Start_Frame());
  EXPECT_FALSE(GR_D3D_Finish_Frame(true));
  // The read-back asks for a block of one pixel that lies on the screen, so a null result comes
  // from the missing device and not from an empty or outside rectangle.
  int32_t w = 1, h = 1;
  EXPECT_EQ(GR_D3D_ReadScreen(640, 480, 0, 0, &w, &h), nullptr);
  GR_Draw_Rectangle(0, 0, 10, 10, 0);  // nothing to draw with, and no harm
}

// The start draws once with each kind of fixed-function program, where the first frame's drawing will go
// (the window where it keeps a surface's pixels, else an image of its own), so that the first frame finds
// the driver's programs built: none of it lands in the back buffer.
TEST_F(FreshDevice, TheStartLeavesNothingInTheBackBuffer) {
  // The warm-up drawing happens inside GR_D3D_Init, so each round needs a full shut-down and a new
  // window, and the alias setting has to be made before the start.
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "window" : "image of its own");
    DeviceGL_AllowWindowAlias(window);
    ASSERT_TRUE(GR_D3D_Init(g_MainWindow, kWidth, kHeight, 0));
    GR_D3D_Start_Frame();
    const Image screen = ReadScreen();
    int32_t drawn = 0;
    // Any nonzero channel counts as drawn, alpha included, so a black but opaque pixel would fail
    // the test too.
    for (uint32_t pixel : screen.pixels) drawn += pixel != 0 ? 1 : 0;
    EXPECT_EQ(drawn, 0);
    GR_D3D_Finish_Frame(false);
    GR_Shutdown();
    Window_Destroy();
    ASSERT_TRUE(Window_Create(kWidth, kHeight));
  }
  DeviceGL_AllowWindowAlias(true);
}

// No device is open here, so only the stored values are checked. Level 3 is not accepted and
// becomes 0 with swap effect 3, while level 8 is kept and switches the swap effect to 1.
TEST_F(FreshDevice, AntialiasLevelsAreStoredForTheNextReset) {
  GR_D3D_SetAntialias(3);
  EXPECT_EQ(g_AntialiasLevel, 0);
  EXPECT_EQ(g_SwapEffect, 3);
  GR_D3D_SetAntialias(8);
  EXPECT_EQ(g_AntialiasLevel, 8);
  EXPECT_EQ(g_SwapEffect, 1);
}

TEST_F(FreshDevice, AnUnsupportedAntialiasLevelIsDroppedAtReset) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  // The level serves as its own bit in the support mask: 16 samples are available when bit 16 is
  // set. With support, the reset would have no reason to drop the level, so the test is skipped.
  if ((g_AntialiasSupport & 16) != 0) GTEST_SKIP() << "the device supports 16 samples";
  GR_D3D_SetAntialias(16);
  // GR_D3D_SetAntialias takes 16 without looking at the device; the reset is where the level is
  // compared with what the device can do and falls back to 0.
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(g_AntialiasLevel, 0);
  EXPECT_EQ(g_SwapEffect, 3);
}

TEST_F(FreshDevice, AMultisampledBackBufferStillReadsBack) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  if ((g_AntialiasSupport & 4) == 0) GTEST_SKIP() << "no 4-sample support";
  GR_D3D_SetAntialias(4);
  ASSERT_TRUE(GR_D3D_ResetDevice());
  // Shows that the level survived the reset; without this check the read-back below could pass on
  // a plain back buffer.
  EXPECT_EQ(Device_GetPresentParams().multiSampleType, 4);
  GR_D3D_Start_Frame();
  GR_Draw_SetColour(kScriptWhite);
  GR_Draw_Rectangle(10, 10, 20, 20, 0);
  // The pixel lies well inside the rectangle, where all samples are covered, so no edge blending
  // can change its colour.
  EXPECT_EQ(ReadScreen().At(15, 15), kWhite);
  GR_D3D_Finish_Frame(true);
}

TEST_F(FreshDevice, AResetAppliesTheWantedSizeAndLogsEachStep) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  // The wanted size is consumed by the reset: it ends up in the back buffer, the screen size and
  // the real window, and the width goes back to -1, meaning that nothing is wanted.
  g_WindowWantedSize = {320, 200};
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(g_BackBufferWidth, 320);
  EXPECT_EQ(g_BackBufferHeight, 200);
  EXPECT_EQ(g_ScreenWidth, 320);
  EXPECT_EQ(g_GameWindowSize.width, 320);
  EXPECT_EQ(g_WindowWantedSize.width, -1);
  EXPECT_EQ(Device_GetPresentParams().backBufferWidth, 320);
  int32_t w = 0, h = 0;
  SDL_GetWindowSize(g_MainWindow, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  std::string log = Log();
  // Each search begins one character past the previous match, so the lines must appear in this
  // order, though others may stand between them. Moving a step of the reset breaks the test even
  // if its log line is still written.
  size_t at = 0;
  for (const char* line :
       {"Free all surfaces\n", "Graphics::Reset()\n", "--Reset Begin\n", "Restore Target\n", "Check Display Mode\n",
        "Free Screen Texture\n", "Toggle Fullscreen/windowed mode settings\n", "Execute Reset()\n",
        "WindowedMode: Setup window prefs\n", "--Reset End\n", "Graphics::Clear()\n", "D3D Settings Init\n"}) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + 1;
  }
  // The new back buffer draws where the new camera says.
  GR_D3D_Start_Frame();
  GR_Draw_SetColour(kScriptWhite);
  // Both corners are included, so the rectangle ends on pixel (319, 199), the last one of the 320
  // by 200 back buffer. A camera left at 640 by 480 would put it elsewhere.
  GR_Draw_Rectangle(300, 180, 319, 199, 0);
  EXPECT_EQ(ReadScreen().At(319, 199), kWhite);
  GR_D3D_Finish_Frame(false);
}

TEST_F(FreshDevice, AResetOfTheSameSizeKeepsTheCamera) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  GR_D3D_SetVsync(true);
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_TRUE(Device_GetPresentParams().waitForVsync);
  GR_D3D_Start_Frame();
  GR_Draw_SetColour(kScriptWhite);
  GR_Draw_Rectangle(10, 10, 20, 20, 0);
  // The corners are inclusive: 10 to 20 is 11 pixels each way, and 11 * 11 = 121. A camera that
  // was scaled or moved by the reset would change the count.
  EXPECT_EQ(ReadScreen().Where(kWhite).size(), 121u);
  GR_D3D_Finish_Frame(false);
  // Vsync is a global setting, so it is turned off again for the tests that follow.
  GR_D3D_SetVsync(false);
}

// The flag protects the window's position for one reset only. The first reset leaves the window
// where it was put and clears the flag; the second finds it clear and centres the window.
TEST_F(FreshDevice, AWindowedResetCentresTheWindowUnlessTheGamePlacedIt) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  SDL_SetWindowPosition(g_MainWindow, 3, 4);
  g_WindowPlacedByGame = 1;
  ASSERT_TRUE(GR_D3D_ResetDevice());
  int x = 0, y = 0;
  SDL_GetWindowPosition(g_MainWindow, &x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(g_WindowPlacedByGame, 0);
  ASSERT_TRUE(GR_D3D_ResetDevice());
  SDL_GetWindowPosition(g_MainWindow, &x, &y);
  // On a desktop of 1920 by 1080 this expects (1920 - 640) / 2 = 640 and (1080 - 480) / 2 = 300.
  EXPECT_EQ(x, (DesktopWidth() - 640) / 2);
  EXPECT_EQ(y, (DesktopHeight() - 480) / 2);
}

// window_set_size with a size no window can have (the lowest integer, what NaN rounds to, or 0) asks for a
// reset that keeps the window, the back buffer and the screen size as they were.
TEST_F(FreshDevice, AWantedSizeBelowOnePixelKeepsTheSize) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  // In the first two entries one dimension is valid, so a single bad one must be enough to keep
  // both as they were.
  const WindowSize sizes[] = {{INT32_MIN, 480}, {640, INT32_MIN}, {0, 0}};
  for (const WindowSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    GR_Window_SetSize(size.width, size.height);
    ASSERT_TRUE(GR_D3D_ResetDevice());
    EXPECT_EQ(g_BackBufferWidth, 640);
    EXPECT_EQ(g_BackBufferHeight, 480);
    EXPECT_EQ(Device_GetPresentParams().backBufferWidth, 640);
    int width = 0, height = 0;
    SDL_GetWindowSize(g_MainWindow, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
  }
  // The resets were run directly by the test, so the request is cleared here and cannot carry over
  // to a later one.
  g_DeviceResetRequested = 0;
}

TEST_F(FreshDevice, FullscreenAndBackKeepTheWindowedSize) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  // Switching only records the windowed size and asks for a reset; the window and back buffer
  // change when GR_D3D_ResetDevice runs. The recorded 640 by 480 is what the second reset goes
  // back to.
  GR_Window_SetFullscreen(true);
  EXPECT_EQ(g_DeviceResetRequested, 1);
  EXPECT_EQ(g_WindowedSize.width, 640);
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(g_BackBufferWidth, DesktopWidth());
  EXPECT_NE(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_FULLSCREEN, 0u);
  GR_Window_SetFullscreen(false);
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(g_BackBufferWidth, 640);
  EXPECT_EQ(g_BackBufferHeight, 480);
  EXPECT_EQ(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_FULLSCREEN, 0u);
  g_DeviceResetRequested = 0;
}

TEST_F(FreshDevice, LeavingFullscreenForADialogKeepsTheFrameOpen) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0x1));
  GR_D3D_Start_Frame();
  // Unlike GR_Window_SetFullscreen, this takes effect at once, in the middle of a frame. The scene
  // depth must still be 1 afterwards, so that the caller can go on drawing and GR_D3D_Finish_Frame
  // has a scene to close. The back buffer takes the 640 by 480 given at the start.
  GR_D3D_LeaveFullscreen();
  EXPECT_EQ(g_Fullscreen, 0);
  EXPECT_EQ(g_SceneDepth, 1);
  EXPECT_EQ(g_BackBufferWidth, 640);
  EXPECT_EQ(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_FULLSCREEN, 0u);
  GR_D3D_Finish_Frame(false);
}

// The adapter name and the two run options are the input; adapted is the value expected in both
// g_ManualClears and g_SmallBuffers.
struct IntelCase {
  const char* description;
  bool vanilla, intelOption, adapted;
};

// The rows fix the precedence: the name is matched whatever its case, the vanilla option switches
// the match off, and the Intel option turns the adaptation on for any adapter, even together with
// vanilla.
const IntelCase kIntel[] = {
    {"Mesa Intel(R) UHD Graphics 620", false, false, true}, {"MESA INTEL(R) HD", false, false, true},
    {"Mesa Intel(R) UHD Graphics 620", true, false, false}, {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, false},
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true, true, true},
};

TEST_F(FreshDevice, IntelAdaptersGetManualClearsAndSmallBuffers) {
  ASSERT_TRUE(GR_D3D_Init(g_MainWindow, 640, 480, 0));
  // The device start fills the adapter list, and the loop overwrites its first entry, so there has
  // to be one.
  ASSERT_GT(g_AdapterCount, 0);
  for (const IntelCase& c : kIntel) {
    std::snprintf(g_Adapters[0].description, sizeof g_Adapters[0].description, "%s", c.description);
    g_RunOptions.vanillaGraphics = c.vanilla;
    g_RunOptions.intelGraphics1 = c.intelOption;
    // Both are zeroed for each row so that a result left by the row before cannot pass for this
    // one's.
    g_ManualClears = g_SmallBuffers = 0;
    GR_D3D_CheckIntelAdapter();
    EXPECT_EQ(g_ManualClears, c.adapted) << c.description << " vanilla " << c.vanilla;
    EXPECT_EQ(g_SmallBuffers, c.adapted);
  }
  g_RunOptions.vanillaGraphics = g_RunOptions.intelGraphics1 = false;
  g_ManualClears = g_SmallBuffers = 0;
}

using FrameScreen = Screen;

// A present must leave the back buffer's content alone, and starting the next frame must not clear
// it: the rectangle drawn in one frame is read in the next.
TEST_F(FrameScreen, TheBackBufferSurvivesPresent) {
  GR_Draw_Rectangle(10, 10, 20, 20, 0);
  ASSERT_TRUE(GR_D3D_Finish_Frame(true));
  EXPECT_EQ(g_SceneDepth, 0);
  GR_D3D_Start_Frame();
  EXPECT_EQ(ReadScreen().At(15, 15), kWhite);
}

TEST_F(FrameScreen, BeginningTwiceOpensOneScene) {
  GR_D3D_Start_Frame();
  // The fixture has already opened the frame, so these are repeated starts. They don't nest: the
  // depth stays 1 and a single finish brings it to 0. Ending a scene that isn't open must not take
  // the depth below 0.
  GR_D3D_Start_Frame();
  EXPECT_EQ(g_SceneDepth, 1);
  GR_D3D_Finish_Frame(false);
  EXPECT_EQ(g_SceneDepth, 0);
  GR_D3D_EndScene();
  EXPECT_EQ(g_SceneDepth, 0);
  // Opens a frame again, so that the fixture's TearDown has one to finish.
  GR_D3D_Start_Frame();
}

TEST_F(FrameScreen, TheFirstPresentShowsTheWindow) {
  // Puts the window back in its state before a first present: hidden, with the flag asking for it
  // to be shown. The present shows it and clears the flag.
  SDL_HideWindow(g_MainWindow);
  g_WindowShownFlag = 1;
  GR_D3D_Finish_Frame(true);
  EXPECT_EQ(g_WindowShownFlag, 0);
  EXPECT_NE(SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_SHOWN, 0u);
  GR_D3D_Start_Frame();
}

TEST_F(FrameScreen, ClearsStayInsideTheViewport) {
  // The viewport covers columns 100 to 139 and rows 50 to 79, which makes (139, 79) the last red
  // pixel and (140, 50) the first one outside, still 0 from the fixture's clear.
  GR_SetViewport(100, 50, 40, 30);
  GR_Draw_ClearAlpha(kScriptRed, 1.0f);
  GR_SetViewport(0, 0, kWidth, kHeight);
  Image image = ReadScreen();
  EXPECT_EQ(image.Where(kRed).size(), 40u * 30u);
  EXPECT_EQ(image.At(100, 50), kRed);
  EXPECT_EQ(image.At(139, 79), kRed);
  EXPECT_EQ(image.At(140, 50), 0u);
}

TEST_F(FrameScreen, AClearWithoutFlagsDoesNothingNotEvenAFlush) {
  GR_Draw_Rectangle(10, 10, 20, 20, 0);
  GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 0);
  // A primitive type of zero or more shows that the rectangle is still waiting in the batch. The
  // read-back after it flushes the batch, which is why the pixel is white there.
  EXPECT_GE(g_BatchState.primitiveType, 0);
  EXPECT_EQ(ReadScreen().At(15, 15), kWhite);
}

TEST_F(FrameScreen, ManualClearsDrawTheClearAndKeepTheSettings) {
  // In this mode a clear is drawn as geometry, which needs its own blending, colour mask and
  // camera. The test sets blend mode 1 first and then checks that all of these are back
  // afterwards.
  g_ManualClears = 1;
  GR_SetBlendMode(1);
  GR_Draw_ClearAlpha(kScriptGreen, 1.0f);
  Image image = ReadScreen();
  EXPECT_EQ(image.Where(kGreen).size(), static_cast<size_t>(kWidth * kHeight));
  GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 2);  // depth only: the colour stays
  EXPECT_EQ(ReadScreen().At(3, 3), kGreen);
  g_ManualClears = 0;
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::DestBlend), 2);
  // Four bits, one for each channel, as the fixture enabled them; a depth-only clear must not
  // leave the colour channels masked off.
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::ColourWriteMask), 15);
  EXPECT_EQ(g_HalfPixelOffset, 1);
  GR_Draw_Rectangle(10, 10, 20, 20, 0);  // the camera is back
  EXPECT_EQ(ReadScreen().At(10, 10), kWhite);
}

TEST_F(FrameScreen, ReadBackClipsToTheScreen) {
  GR_Draw_Rectangle(630, 470, 639, 479, 0);
  // The size goes in as the wanted block and comes back as the block delivered. From (630, 470)
  // only 10 by 10 pixels remain on a 640 by 480 screen, so 20 becomes 10 both ways.
  int32_t w = 20, h = 20;
  uint8_t* block = GR_D3D_ReadScreen(kWidth, kHeight, 630, 470, &w, &h);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  uint32_t pixel;
  // Row 9, column 9 of a block 10 pixels wide, at 4 bytes a pixel, is byte 396: the screen's pixel
  // (639, 479).
  std::memcpy(&pixel, block + (9 * 10 + 9) * 4, 4);
  EXPECT_EQ(pixel, kWhite);
  MemoryManager_Free(block);
  w = h = 5;
  // A block that starts to the right of the screen has no pixels at all, so there is no memory to
  // free.
  EXPECT_EQ(GR_D3D_ReadScreen(kWidth, kHeight, 700, 0, &w, &h), nullptr);
  GR_Draw_Rectangle(0, 0, 9, 9, 0);
  w = h = 10;
  block = GR_D3D_ReadScreen(kWidth, kHeight, -4, -6, &w, &h);  // moved onto the screen, its size kept
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  std::memcpy(&pixel, block + (9 * 10 + 9) * 4, 4);
  EXPECT_EQ(pixel, kWhite) << "the screen's pixel (9, 9)";
  MemoryManager_Free(block);
  // Pixels outside the screen read as 0; row 480 is the first one below it. Inside, the alpha byte
  // is returned as well.
  EXPECT_EQ(GR_GetPixel(-1, 0), 0u);
  EXPECT_EQ(GR_GetPixel(0, -1), 0u);
  EXPECT_EQ(GR_GetPixel(0, 480), 0u);
  EXPECT_EQ(GR_GetPixel(635, 475), 0xFFFFFFFFu);
}

TEST_F(FrameScreen, TheProjectionIsShiftedHalfAPixel) {
  Matrix identity;
  Matrix_Identity(&identity);
  GR_D3D_SetMatrix(kMatrixProjection, identity);
  // Clip space is 2 wide across 640 pixels, so half a pixel is 1/640, and 1/480 vertically. The
  // signs differ because clip space counts y upwards and the screen counts it downwards.
  EXPECT_FLOAT_EQ(g_Matrices[kMatrixProjection].m[12], -1.0f / 640);
  EXPECT_FLOAT_EQ(g_Matrices[kMatrixProjection].m[13], 1.0f / 480);
  Matrix scale = identity;
  scale.m[0] = 3;
  GR_D3D_SetMatrix(kMatrixWorld, scale);
  // The projection is the identity apart from its shift, so m[0] of the product is just the world
  // scale times the view's m[0]. This shows that setting one matrix also refreshes the combined
  // one.
  EXPECT_FLOAT_EQ(g_Matrices[kMatrixWorldViewProjection].m[0], 3 * g_Matrices[kMatrixView].m[0]);
  // The world matrix is global, so the scale is taken out again before later tests draw.
  GR_D3D_SetMatrix(kMatrixWorld, identity);
}

struct BoundsCase {
  float x, y, w, h, angle;
  int32_t x1, y1, x2, y2;
};

TEST(ViewBounds, CoverWhatTheViewShows) {
  // A whole-numbered view gives its exact edges. The second spans 10.5 to 110.5 and 20.5 to 70.5,
  // and its bounds lie outside that on every side. The third, turned by 45 degrees, reaches 70.7
  // from its centre (50, 50), so from -20.7 to 120.7, and the fractions are dropped.
  const BoundsCase cases[] = {
      {0, 0, 640, 480, 0, 0, 0, 640, 480},
      {10.5f, 20.5f, 100, 50, 0, 9, 19, 111, 71},
      {0, 0, 100, 100, 45, -20, -20, 120, 120},
  };
  for (const BoundsCase& c : cases) {
    GR_SetViewBounds(c.x, c.y, c.w, c.h, c.angle);
    EXPECT_EQ(g_ViewBounds.x1, c.x1) << c.angle;
    EXPECT_EQ(g_ViewBounds.y1, c.y1) << c.angle;
    EXPECT_EQ(g_ViewBounds.x2, c.x2) << c.angle;
    EXPECT_EQ(g_ViewBounds.y2, c.y2) << c.angle;
  }
}

TEST_F(FrameScreen, TheCameraShowsItsViewRectangleTopDown) {
  // The view starts at (100, 50), so that point lands on screen pixel (0, 0), and the 10 by 10
  // rectangle fills pixels 0 to 9 both ways.
  GR_SetViewProjection(100, 50, kWidth, kHeight, 0);
  GR_Draw_Rectangle(100, 50, 109, 59, 0);
  Image image = ReadScreen();
  EXPECT_EQ(image.Where(kWhite).size(), 100u);
  EXPECT_EQ(image.At(0, 0), kWhite);
  EXPECT_EQ(image.At(9, 9), kWhite);
  // Turned half around, the top-left corner of the view lands bottom right.
  GR_Draw_Clear(0);
  GR_SetViewProjection(0, 0, kWidth, kHeight, 180);
  GR_Draw_Rectangle(0, 0, 9, 9, 0);
  image = ReadScreen();
  // The view turns about its own centre, so pixels 0 to 9 land on columns 630 to 639 and rows 470
  // to 479. A count of 100 shows that none is lost at the screen's edge.
  EXPECT_EQ(image.Where(kWhite).size(), 100u);
  EXPECT_EQ(image.At(kWidth - 1, kHeight - 1), kWhite);
}

}  // namespace
}  // namespace gfx
