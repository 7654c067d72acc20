// The main window: its caption, and what its procedure makes of close, resize and focus events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Debug/InputQuery.h"
#include "Files/Debug/Linux/InputQueryM.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "GraphicsFixture.h"

namespace gfx {
namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDevice();
    g_DeviceResetRequested = 0;
    g_WindowPlacedByGame = 0;
    g_WindowWantedSize = {-1, -1};
  }
  void TearDown() override {
    g_DeviceResetRequested = 0;
    g_WindowPlacedByGame = 0;
    g_WindowWantedSize = {-1, -1};
    Run_SetWindowClosed(false);  // a test that closed the window: the next may show dialogs again
  }
  static void Send(Uint8 windowEvent) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = windowEvent;
    event.window.windowID = SDL_GetWindowID(g_MainWindow);
    Window_ProcessEvent(&event);
  }
};

TEST_F(MainWindow, CaptionIsKeptAndShownAsTheTitle) {
  GR_Window_SetCaption("Spiel \xC3\xBC", true);
  EXPECT_STREQ(GR_Window_GetCaption(), "Spiel \xC3\xBC");
  EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), "Spiel \xC3\xBC");
  GR_Window_SetCaption(nullptr, true);
  EXPECT_STREQ(GR_Window_GetCaption(), "");
  EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), "");
}

TEST(WindowIcon, ABlueDiscWithAWhiteTriangleAndTransparentCorners) {
  const std::vector<uint32_t> icon = Window_IconPixels(32);
  ASSERT_EQ(icon.size(), 32u * 32u);
  auto at = [&](int x, int y) { return icon[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)]; };
  constexpr uint32_t kBlue = 0xFFC3592Bu, kWhite = 0xFFFFFFFFu;  // bytes R, G, B, A read little-endian
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(31, 31), 0u);
  EXPECT_EQ(at(4, 16), kBlue);    // left of the triangle
  EXPECT_EQ(at(14, 16), kWhite);  // inside it
  EXPECT_EQ(at(26, 16), kBlue);   // right of its tip
  EXPECT_EQ(at(13, 6), kBlue);    // above its slanted edge
}

TEST_F(MainWindow, TheFirstSizeEventIsSkippedAndLaterOnesAskForAReset) {
  g_WindowSkipFirstSize = 1;
  Send(SDL_WINDOWEVENT_RESIZED);
  EXPECT_EQ(g_WindowSkipFirstSize, 0);
  EXPECT_EQ(g_DeviceResetRequested, 0);
  SDL_SetWindowSize(g_MainWindow, 500, 300);
  Send(SDL_WINDOWEVENT_RESIZED);
  EXPECT_EQ(g_DeviceResetRequested, 1);
  EXPECT_EQ(g_WindowPlacedByGame, 1);
  EXPECT_EQ(g_WindowWantedSize.width, 500);
  EXPECT_EQ(g_WindowWantedSize.height, 300);
  SDL_SetWindowSize(g_MainWindow, kWidth, kHeight);
}

TEST_F(MainWindow, SizeEventsAreIgnoredWhileFullscreenOrDragging) {
  g_WindowSkipFirstSize = 0;
  g_Fullscreen = 1;
  Send(SDL_WINDOWEVENT_RESIZED);
  g_Fullscreen = 0;
  g_WindowInSizeMove = 1;
  Send(SDL_WINDOWEVENT_RESIZED);
  g_WindowInSizeMove = 0;
  EXPECT_EQ(g_DeviceResetRequested, 0);
}

TEST_F(MainWindow, FocusFollowsTheWindow) {
  Send(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(g_WindowHasFocus, 1);
  Send(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(g_WindowHasFocus, 0);
}

TEST_F(MainWindow, ClosingEndsTheMainLoopButKeepsTheWindow) {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  g_Running = 1;
  Send(SDL_WINDOWEVENT_CLOSE);
  ProcessMessages();
  EXPECT_EQ(g_Running, 0);
  EXPECT_TRUE(Window_Exists());
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "1");
}

// A dialog of the player's open beside the game: SDL ends the run by itself only when its last window
// closes, so closing the game's window has to end it.
TEST_F(MainWindow, ClosingEndsTheMainLoopWhileADialogIsOpen) {
  InputQuery_SetTestScreen(true);
  InputQuery_ShowMessageAsync("Game", "Still here");
  ASSERT_NE(InputQueryM_OpenRequestId(), -1);
  g_Running = 1;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // what an earlier pump left, its end-of-poll mark too
  Send(SDL_WINDOWEVENT_CLOSE);
  ProcessMessages();
  EXPECT_EQ(g_Running, 0);
  Async_FreeAll();
  InputQuery_SetTestScreen(false);
}

// The dialog's window is drawn in software: the game's drawing goes on into its own device meanwhile.
class DialogBesideTheGame : public Screen {};

TEST_F(DialogBesideTheGame, TheGameStillDraws) {
  InputQuery_SetTestScreen(true);
  InputQuery_GetStringAsync("Game", "Still drawing?", "yes");
  ASSERT_NE(InputQueryM_OpenRequestId(), -1);
  ProcessMessages();
  GR_Draw_Rectangle(10, 10, 50, 50, 0);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(30, 30), kWhite);
  EXPECT_EQ(image.At(60, 30), 0u);
  Async_FreeAll();
  InputQuery_SetTestScreen(false);
}

}  // namespace
}  // namespace gfx
