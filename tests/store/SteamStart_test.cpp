// Steam's start-up, frame and shut-down with the test client library, and the services of the friends,
// utilities, user and screenshots interfaces.
#include <dlfcn.h>

#include "Files/Option/Options.h"
#include "Files/Steam/Steam.h"
#include "StoreFixture.h"

namespace store {
namespace {

using SteamStartUp = SteamTest;

TEST_F(SteamStartUp, StartsTheClientAndSetsUpEveryPartInOrder) {
  // Settling is off because a settled Start empties the log and the diagnostics compared below.
  // The raw string keeps the line-end escape as two characters, and the JSON parser turns it into
  // the newline that ends the warning.
  Start(R"("warning": "client says hello\n")", false);
  EXPECT_TRUE(LinesInOrder(TakeLog(), {"SteamAPI_Init\n", "SetWarningMessageHook\n", "RegisterCallback 1102\n",
                                       "RegisterCallback 1103\n", "RegisterCallback 1101\n", "RequestCurrentStats\n",
                                       "RegisterCallback 2302\n", "HookScreenshots 1\n", "RegisterCallback 331\n"}));
  EXPECT_TRUE(LinesInOrder(TakeDiagnostics(), {"Steam_Init\n", "client says hello\n"}));
  EXPECT_EQ(Call("steam_initialised", {}).Real(), 1);
}

TEST_F(SteamStartUp, ASecondStartSaysSoAndChangesNothing) {
  Start();
  TakeLog();
  TakeDiagnostics();
  Steam_Init();
  EXPECT_EQ(TakeDiagnostics(), "Steam already initialised\n");
  // SteamAPI_Init logs a line whenever it runs, so an empty log shows that the client was not
  // started a second time.
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(SteamStartUp, ShutDownRemovesEveryHandlerBeforeTheClientStops) {
  Start(R"("boards": {"Scores": 3})");
  // A lookup and a download still in flight at shut-down.
  Call("steam_upload_score", {"Scores", 5});
  // No frame runs between these calls and the shut-down, so their answers are still queued in the
  // client.
  Call("steam_download_scores", {"Other", 1, 10});
  TakeLog();
  TakeDiagnostics();
  Steam_Shutdown();
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(TakeDiagnostics(), "Steam_Shutdown\n");
  // Releasing a call result logs nothing, so the evidence is in the last line: registered=0 and
  // armed=0 mean that both of the client's handler lists were empty when it stopped.
  EXPECT_EQ(TakeLog(),
            "UnregisterCallback 1102\nUnregisterCallback 1103\nUnregisterCallback 1101\nUnregisterCallback 2302\n"
            "UnregisterCallback 331\nSteamAPI_Shutdown registered=0 armed=0\n");
  // The next run starts the client again.
  Start("", false);
  EXPECT_TRUE(LinesInOrder(TakeLog(), {"SteamAPI_Init\n", "RegisterCallback 331\n"}));
}

TEST_F(SteamStartUp, UserPersonaAndOverlayQueries) {
  Start(R"("persona": "Ann", "user_id": 76561198000000123, "overlay_enabled": false)");
  EXPECT_EQ(Call("steam_get_persona_name", {}).Text(), "Ann");
  // Doubles near this id are 16 apart, so the literal becomes 76561198000000128, and the
  // built-in's answer must equal that same rounded number.
  EXPECT_EQ(Call("steam_get_user_steam_id", {}).Real(), 76561198000000123.0);
  EXPECT_EQ(Call("steam_is_user_logged_on", {}).Real(), 1);
  EXPECT_EQ(Call("steam_is_overlay_enabled", {}).Real(), 0);
}

TEST_F(SteamStartUp, OverlayPagesAndTheOverlayNotification) {
  Start();
  TakeLog();
  // Page 2.9 must open page 2, so the fraction is dropped and not rounded. Pages 6 and -1 lie
  // outside 0 to 5: they return 0 and log nothing.
  struct Case {
    double page;
    double result;
    const char* opened;
  } cases[] = {{0, 1, "Friends"},  {1, 1, "Community"},         {2.9, 1, "Players"}, {3, 1, "Settings"},
               {4, 1, "OfficialGameGroup"}, {5, 1, "Achievements"}, {6, 0, nullptr},     {-1, 0, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("steam_activate_overlay", {c.page}).Real(), c.result) << c.page;
    EXPECT_EQ(TakeLog(), c.opened != nullptr ? "ActivateGameOverlay " + std::string(c.opened) + "\n" : "") << c.page;
  }
  // The answers arrive in the next frame.
  EXPECT_EQ(Call("steam_is_overlay_activated", {}).Real(), 0);
  TakeDiagnostics();
  Frames();
  EXPECT_EQ(Call("steam_is_overlay_activated", {}).Real(), 1);
  // Six of the eight cases opened a page and each queued one notification; a single frame delivers
  // them all.
  EXPECT_EQ(Count(TakeDiagnostics(), "Steam overlay now active\n"), 6);
  auto notify = reinterpret_cast<void (*)(int32_t, uint8_t)>(dlsym(library, "FakeSteam_Notify"));
  ASSERT_NE(notify, nullptr);
  // First byte 0 reports a closed overlay. ActivateGameOverlay in the test library queues only 1,
  // so the closing has to be sent by hand.
  notify(331, 0);
  Frames();
  EXPECT_EQ(Call("steam_is_overlay_activated", {}).Real(), 0);
  EXPECT_EQ(TakeDiagnostics(), "Steam overlay now inactive\n");
}

TEST_F(SteamStartUp, ScreenshotRequestsAreAnsweredOnceAndFilesFoundInEitherFolder) {
  // Two requests arrive in one frame, yet one query must use them up. Settling is off because its
  // frame would deliver them before the first query. The handle 4000000000 is above the signed
  // 32-bit range, so a signed conversion on the way would show.
  Start(R"("notifications": [[2302, 0], [2302, 0]], "screenshot": 4000000000)", false);
  EXPECT_EQ(Call("steam_is_screenshot_requested", {}).Real(), 0);
  Frames();
  EXPECT_EQ(Call("steam_is_screenshot_requested", {}).Real(), 1);
  EXPECT_EQ(Call("steam_is_screenshot_requested", {}).Real(), 0);

  test::WriteFile(game + "/shot.png", "game's");
  test::WriteFile(save + "/both.png", "saved");
  test::WriteFile(game + "/both.png", "game's");
  TakeLog();
  EXPECT_EQ(Call("steam_send_screenshot", {"shot.png", 640.5, 480}).Real(), 4000000000.0);
  // Halves go to the even neighbour: 1.5 and 2.5 both become 2, and 640.5 above becomes 640. The
  // file exists in both folders, and the one in the save area must win.
  EXPECT_EQ(Call("steam_send_screenshot", {"both.png", 1.5, 2.5}).Real(), 4000000000.0);
  EXPECT_EQ(TakeLog(), "AddScreenshotToLibrary " + game + "/shot.png - 640 480\nAddScreenshotToLibrary " + save +
                           "/both.png - 2 2\n");
  TakeDiagnostics();
  EXPECT_EQ(Call("steam_send_screenshot", {"none.png", 1, 1}).Real(), -1);
  EXPECT_EQ(TakeDiagnostics(), "steam_send_screenshot: failed to find file none.png\n");
}

TEST_F(SteamStartUp, MacStartReadsTheIdFromAnIniFileAndWritesNoIdFile) {
  // The scenario is written by hand because Start would set the application id itself and start
  // Steam by another route.
  test::WriteFile(scenario, "{\"log\": \"" + log + "\"}");
  test::WriteFile(root + "/steam.ini", "[Mac]\nSteamAppId=480\n");
  // With the id cleared, the -480 expected below can come only from the ini file.
  g_GameHeader.steamAppId = 0;
  MacAppSteamInit((root + "/steam.ini").c_str());
  EXPECT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(g_GameHeader.steamAppId, -480);
  std::string console = TakeDiagnostics();
  EXPECT_TRUE(LinesInOrder(console, {"MacAppSteamInit 480\n", "Steam_Init\n"}));
  EXPECT_EQ(console.find("steamfile:"), std::string::npos);
}

}  // namespace
}  // namespace store
