// Steam statistics and achievements: nothing until the client has delivered the user's values, then
// changes stored back in the next frame, once, and again while the client refuses.
#include "Files/Steam/Steam.h"
#include "StoreFixture.h"

namespace store {
namespace {

using SteamStats = SteamTest;

// These are members without the outer braces, so a test can append more after a comma. One
// achievement starts locked and the other unlocked, which lets setting WIN and clearing LOSE each
// make a real change. The fractions are exact in a float, so they compare equal after the round
// trip.
const char* kStats = R"("stats": {"kills": 3, "accuracy": 0.25, "rate": 2}, "achievements": {"WIN": false, "LOSE": true})";

TEST_F(SteamStats, NothingBeforeTheValuesArriveAndEverythingAfter) {
  Start(kStats, false);
  // Both passes run the rows from top to bottom, so order matters in the second one: values are
  // read before the rows that change them, and the two resets come last.
  struct Case {
    const char* name;
    std::vector<Value> args;
    double before, after;
  } cases[] = {
      {"steam_stats_ready", {}, 0, 1},
      {"steam_get_stat_int", {"kills"}, 0, 3},
      {"steam_get_stat_float", {"accuracy"}, 0, 0.25},
      {"steam_get_stat_avg_rate", {"rate"}, 0, 2},
      {"steam_get_stat_int", {"unknown"}, 0, 0},
      {"steam_get_achievement", {"LOSE"}, 0, 1},
      {"steam_get_achievement", {"WIN"}, 0, 0},
      {"steam_set_achievement", {"WIN"}, 0, 1},
      {"steam_set_achievement", {"unknown"}, 0, 0},
      {"steam_clear_achievement", {"LOSE"}, 0, 1},
      {"steam_set_stat_int", {"kills", 4.5}, 0, 1},
      {"steam_set_stat_float", {"accuracy", 0.5}, 0, 1},
      {"steam_set_stat_avg_rate", {"rate", 10, 4}, 0, 1},
      {"steam_reset_all_stats", {}, 0, 1},
      {"steam_reset_all_stats_achievements", {}, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args).Real(), c.before) << c.name << " before";
  std::string log = TakeLog();
  // A built-in that returned 0 but still passed its change on would leave one of these names in
  // the log.
  for (const char* change : {"SetStat", "SetAchievement", "ClearAchievement", "UpdateAvgRateStat", "ResetAllStats"})
    EXPECT_EQ(log.find(change), std::string::npos) << log;
  Frames();
  EXPECT_TRUE(LinesInOrder(TakeDiagnostics(), {"Received stats and achievements from Steam\n"}));
  for (const Case& c : cases) {
    std::vector<Value> args = c.args;
    EXPECT_EQ(Call(c.name, args).Real(), c.after) << c.name << " after";
  }
  // The value 4.5 reaches the client as the integer 4. ResetAllStats logs 0 when it resets
  // statistics alone and 1 when achievements go too.
  EXPECT_TRUE(LinesInOrder(TakeLog(), {"SetStatInt kills 4\n", "SetStatFloat accuracy 0.5\n",
                                       "UpdateAvgRateStat rate 10 4\n", "ResetAllStats 0\n", "ResetAllStats 1\n"}));
}

TEST_F(SteamStats, ChangesAreStoredOnceInTheNextFrame) {
  Start(kStats);
  Frames();
  TakeDiagnostics();
  EXPECT_EQ(Call("steam_set_achievement", {"WIN"}).Real(), 1);
  EXPECT_EQ(Call("steam_set_stat_int", {"kills", 9}).Real(), 1);
  // The built-ins only note that something changed; the store itself belongs to the next frame.
  EXPECT_EQ(TakeDiagnostics(), "");
  Frames();
  // The client queues its answers to the store, so this frame shows the call alone and a later one
  // prints the results.
  EXPECT_EQ(TakeDiagnostics(), "StoreStats called\n");
  Frames(3);
  EXPECT_EQ(TakeDiagnostics(), "StoreStats - success\nachievement store SUCCESS\n");
  EXPECT_EQ(Count(TakeLog(), "StoreStats\n"), 1);
}

TEST_F(SteamStats, ARefusedStoreIsTriedAgainAndAPendingOneWaits) {
  // The first two frames are refused and the third is accepted. Its answer, result 8, is still
  // queued when LOSE is set, so the fourth frame must report that answer before it stores again.
  Start(std::string(kStats) + R"(, "store_refusals": 2, "store_result": 8)");
  Frames();
  Call("steam_set_achievement", {"WIN"});
  TakeDiagnostics();
  Frames(3);
  // Two refusals, then a store that waits for its answer.
  EXPECT_EQ(Count(TakeDiagnostics(), "StoreStats called\n"), 3);
  Call("steam_set_achievement", {"LOSE"});
  Frames();
  std::string console = TakeDiagnostics();
  EXPECT_TRUE(LinesInOrder(console, {"StoreStats - some failed to validate\n", "StoreStats called\n"})) << console;
}

TEST_F(SteamStats, AFailedDeliveryLeavesThemUnusable) {
  Start(std::string(kStats) + R"(, "stats_result": 2)", false);
  TakeDiagnostics();
  Frames(2);
  // Two frames ran, and the exact comparison shows that the failure is reported once and not
  // repeated.
  EXPECT_EQ(TakeDiagnostics(), "RequestStats - failed: 2\n");
  EXPECT_EQ(Call("steam_stats_ready", {}).Real(), 0);
  EXPECT_EQ(Call("steam_get_stat_int", {"kills"}).Real(), 0);
}

TEST_F(SteamStats, AnotherGamesNotificationsAreIgnored) {
  // SteamAPI_Init queues the scenario's notifications before the runner asks for its statistics,
  // which puts the foreign ones first. Without settle=false they would be used up and their output
  // discarded inside Start.
  Start(std::string(kStats) + R"(, "app_id": 480, "notifications": [[1101, 1], [1102, 1], [1103, 1]])", false);
  // Their records carry game id 1, not 480; the answer to the runner's own request follows them.
  TakeDiagnostics();
  Frames();
  EXPECT_EQ(TakeDiagnostics(), "Received stats and achievements from Steam\n");
}

}  // namespace
}  // namespace store
