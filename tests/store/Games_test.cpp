// Games that use Steam and purchases, played by a copy of the runner in a folder of its own (the runner
// writes steam_appid.txt beside itself): without a client library, with libraries that fail the start, and
// with the test client library beside the runner.
#include <filesystem>

#include "StoreFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace store {
namespace {

using namespace gamebuilder;

// Each call prints its result on a line of its own, so a test can match them in order; the
// brackets make an empty text visible. request starts at -2, which differs from the -1 a refused
// download returns. The purchase status is printed on both sides of iap_activate to show the
// change it makes, -2 to 0 when there is no client.
const char* kCreate = R"(
frames = 0;
request = -2;
stored = 0;
show_debug_message("initialised " + string(steam_initialised()));
show_debug_message("persona [" + steam_get_persona_name() + "]");
show_debug_message("overlay " + string(steam_activate_overlay(2.9)));
show_debug_message("read [" + steam_file_read("x") + "]");
show_debug_message("write " + string(steam_file_write("f", "data", "4")));
show_debug_message("upload " + string(steam_upload_score("Scores", 42)));
request = steam_download_scores("Scores", 1, 2);
show_debug_message("download " + string(request));
show_debug_message("iap " + string(iap_status()));
iap_activate(-1);
show_debug_message("iap " + string(iap_status()));
)";

// The statistics arrive some frames after the start, so the achievement waits for them, and stored
// keeps it from being set twice. The frame count is the way out when no event ends the game: at
// the room's 60 steps per second it is reached after about ten seconds.
const char* kStep = R"(
frames += 1;
if (stored == 0 && steam_stats_ready() == 1) {
  stored = 1;
  show_debug_message("achievement " + string(steam_set_achievement("WIN")));
}
if (frames > 600) game_end();
)";

// This ends the runs in which Steam did not start, as no scores will come there. With a client the
// game goes on, and kBoard ends it.
const char* kStore = R"(
show_debug_message("iap event " + string(ds_map_find_value(async_load, "type")) + " " +
                   string(ds_map_find_value(async_load, "status")) + " " + string(iap_status()));
if (steam_initialised() == 0) game_end();
)";

// The id is compared with request inside the game, so the printed 1 means that the event answers
// the download asked for in kCreate. Ending only when stored is 1 keeps the game alive until the
// achievement has been tried; scores that arrive sooner leave the end to the frame limit in kStep.
const char* kBoard = R"(
show_debug_message("board " + string(ds_map_find_value(async_load, "id") == request) + " " +
                   string(ds_map_find_value(async_load, "status")) + " " +
                   ds_map_find_value(async_load, "lb_name") + " " +
                   string(ds_map_find_value(async_load, "num_entries")));
show_debug_message(ds_map_find_value(async_load, "entries"));
if (stored == 1) game_end();
)";

// Every test gets a fresh folder with its own runner, so an id file or a library put beside it
// cannot reach another test.
class StoreGames : public testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() + "/runner";
    std::filesystem::create_directory(folder);
    runner = folder + "/runner";
    std::error_code linked;
    // A hard link spares copying the executable but cannot cross file systems. The error_code
    // overload reports that instead of throwing, and the copy takes over.
    std::filesystem::create_hard_link(test::RunnerExecutable(), runner, linked);
    if (linked) std::filesystem::copy_file(test::RunnerExecutable(), runner);
    log = dir / "steam.log";
  }

  // Plays the game with a Steam application id; the scenario (JSON members) goes to the test library.
  test::ProcessResult Play(int32_t appId, const std::string& scenario = "",
                           std::map<std::string, std::string> env = {}) {
    GameBuilder built(CodeMode::Text);
    built.header.name = "Store";
    built.header.steamAppId = appId;
    Object o;
    o.name = "obj_main";
    // Sub-type 66 of the Other event receives the purchase events and 69 the leaderboard scores.
    o.events = {{kEventCreate, 0, kCreate}, {kEventStep, 0, kStep}, {kEventOther, 66, kStore},
                {kEventOther, 69, kBoard}};
    int32_t object = built.AddObject(o);
    Room room;
    room.name = "rm_main";
    room.speed = 60;
    room.instances.push_back({.x = 0, .y = 0, .object = object});
    built.AddRoom(room);
    built.WriteFile(dir / "data.win");
    // The scenario is bare members without braces: "init": false gives {"log": "...", "init":
    // false}, and an empty one adds no comma. The log path goes in unescaped, so it must not hold
    // quotes or backslashes.
    test::WriteFile(dir / "scenario.json", "{\"log\": \"" + log + "\"" + (scenario.empty() ? "" : ", " + scenario) + "}");
    // Both are set after the caller's variables and replace entries of the same name. What the
    // game saves stays in the test's folder.
    env["FAKE_STEAM_SCENARIO"] = dir / "scenario.json";
    env["XDG_DATA_HOME"] = dir / "save";
    return test::RunProcess(runner, {runner, "-game", dir / "data.win", "-noerrors"}, env);
  }

  // Removing the log lets a test play several times and see only the calls of its last run. A log
  // that was never written reads as "", so an empty result means that the library recorded
  // nothing.
  std::string TakeLog() {
    std::string text = test::FileExists(log) ? test::ReadFile(log) : std::string();
    std::remove(log.c_str());
    return text;
  }

  // Given as LD_LIBRARY_PATH, this lets the loader find the test library without a copy beside the
  // runner.
  static std::string LibraryFolder() { return std::filesystem::path(TEST_STEAM_LIBRARY).parent_path().string(); }

  test::TempDir dir;
  std::string folder, runner, log;
};

TEST_F(StoreGames, WithoutTheLibraryEverySteamCallGivesItsDefault) {
  test::ProcessResult r = Play(480);
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFile(folder + "/steam_appid.txt"), "480");
  // The illegal argument message falls between the read and write lines, so it comes from
  // steam_file_write, which then gives -1 and lets the script go on.
  EXPECT_TRUE(LinesInOrder(
      r.out, {"steamfile:" + folder + "/steam_appid.txt\n", "Steam_Init\n",
              "ERROR: Failed to load libsteam_api.so error ", "SteamInit failed: Error loading libsteam_api.so\n",
              "initialised 0\n", "persona []\n", "overlay -1\n", "read []\n", "Illegal argument type", "write -1\n",
              "upload -1\n", "download -1\n", "iap -2\n", "iap 0\n", "iap event 0 -1 -1\n"}));
  EXPECT_EQ(r.out.find("Steam_Shutdown"), std::string::npos);
}

TEST_F(StoreGames, AnIdFileThatCannotBeWrittenIsReportedAndPassed) {
  // A folder of the same name makes opening the file fail for any user, where permission bits
  // would not stop root.
  std::filesystem::create_directory(folder + "/steam_appid.txt");
  test::ProcessResult r = Play(480);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(LinesInOrder(r.out, {"Failed to open " + folder + "/steam_appid.txt\n", "Steam_Init\n", "initialised 0\n",
                                   "iap event 0 -1 -1\n"}));
}

TEST_F(StoreGames, AGameWithoutAnIdLoadsNothing) {
  // The working library is within reach here, so it is the id of 0 that keeps it from being used,
  // not a failed search.
  test::ProcessResult r = Play(0, "", {{"LD_LIBRARY_PATH", LibraryFolder()}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(test::FileExists(folder + "/steam_appid.txt"));
  EXPECT_EQ(r.out.find("Steam_Init"), std::string::npos);
  EXPECT_TRUE(LinesInOrder(r.out, {"initialised 0\n", "Illegal argument type", "write -1\n", "iap event 0 -1 -1\n"}));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(StoreGames, ALibraryThatFailsTheStartIsLeftAndTheGameRunsOn) {
  const char* refused = "SteamInit failed: Failed to find steam api functions\n";
  // The library did start in these cases, so it must be shut down again, with both of its counters
  // back at 0. When SteamAPI_Init itself fails, no shutdown follows.
  const char* stopped = "SteamAPI_Init\nSteamAPI_Shutdown registered=0 armed=0\n";
  struct Case {
    const char* scenario;
    const char* reason;
    const char* log;
  } cases[] = {
      {R"("init": false)", "SteamAPI_Init() failed\nSteamInit failed: Steam must be running to play this game "
                           "(SteamAPI_Init() failed)\n",
       "SteamAPI_Init\n"},
      {R"("magic": false)", refused, stopped},
      // The right layout with a null entry point: the first the runner calls, one called later, and an
      // object's last slot.
      {R"("null_entry": "SetWarningMessageHook")", refused, stopped},
      {R"("null_entry": "HookScreenshots")", refused, stopped},
      {R"("null_entry": "UploadLeaderboardScore")", refused, stopped},
  };
  for (const Case& c : cases) {
    test::ProcessResult r = Play(480, c.scenario, {{"LD_LIBRARY_PATH", LibraryFolder()}});
    EXPECT_TRUE(test::CleanEnd(r)) << c.scenario;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(LinesInOrder(r.out, {"Steam_Init\n", c.reason, "initialised 0\n", "iap event 0 -1 -1\n"}))
        << c.scenario;
    // The whole log is compared, so a single further call into a refused library fails the case.
    EXPECT_EQ(TakeLog(), c.log) << c.scenario;
  }
}

TEST_F(StoreGames, ALibraryWithoutAnEntryPointIsNotStarted) {
  std::string partial = std::filesystem::path(TEST_STEAM_LIBRARY_PARTIAL).parent_path().string();
  test::ProcessResult r = Play(480, "", {{"LD_LIBRARY_PATH", partial}});
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(LinesInOrder(r.out, {"Steam_Init\n", "ERROR: Failed to find function SteamAPI_Shutdown error ",
                                   "SteamInit failed: Failed to find steam api functions\n", "initialised 0\n"}));
  // LinesInOrder passes over lines between the expected ones, so only this count would notice a
  // second report.
  EXPECT_EQ(Count(r.out, "ERROR: Failed to find function"), 1);
  EXPECT_EQ(TakeLog(), "");  // never started
}

TEST_F(StoreGames, WithTheLibraryBesideTheRunnerAGameReachesTheClient) {
  std::filesystem::copy_file(TEST_STEAM_LIBRARY, folder + "/libsteam_api.so");
  test::ProcessResult r =
      Play(480, R"("persona": "Ann", "boards": {"Scores": [{"user": 7, "score": 42, "rank": 1}]},
                   "names": {"7": "Ann \"A\""}, "achievements": {"WIN": false})");
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::ReadFile(folder + "/steam_appid.txt"), "480");
  // The output is checked in separate groups because the statistics, the scores and the purchase
  // event arrive independently, and their order among each other is not fixed.
  EXPECT_TRUE(LinesInOrder(r.out, {"Steam_Init\n", "initialised 1\n", "persona [Ann]\n", "overlay 1\n", "upload 1\n",
                                   "Received stats and achievements from Steam\n", "iap event 0 -1 -1\n"}));
  // "board 1 0 Scores 1" reads as matching id, status 0, board name and one entry. User 7 is shown
  // by name, and the quotes in that name must come out escaped for the entries to stay valid JSON.
  EXPECT_TRUE(LinesInOrder(
      r.out, {"found leaderboard: Scores\n", "got scores for lb:Scores 1 entries\n", "board 1 0 Scores 1\n",
              "{\n\"entries\": [\n{ \"name\":\"Ann \\\"A\\\"\" , \"score\":42 , \"rank\":1 }\n]}\n"}));
  EXPECT_TRUE(LinesInOrder(r.out, {"achievement 1\n", "StoreStats called\n"}));
  EXPECT_TRUE(LinesInOrder(r.out, {"Steam_Shutdown\n"}));
  std::string calls = TakeLog();
  // The library's own record shows what reached the client: the overlay argument 2.9 arrives as
  // Players, and the score 42 is sent only after its board was looked up, although the script had
  // its 1 from steam_upload_score at once.
  EXPECT_TRUE(LinesInOrder(
      calls, {"ActivateGameOverlay Players\n", "FindLeaderboard Scores\n", "UploadLeaderboardScore Scores 1 42\n",
              "SetAchievement WIN\n", "StoreStats\n", "SteamAPI_Shutdown registered=0 armed=0\n"}))
      << calls;
}

}  // namespace
}  // namespace store
