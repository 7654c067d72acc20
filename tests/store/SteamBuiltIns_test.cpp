// The steam_* built-ins without Steam: their argument checks, and their default results.
#include "Files/Function/Function_Steam.h"
#include "Files/Option/Options.h"
#include "Files/Steam/Steam.h"
#include "StoreFixture.h"

namespace store {
namespace {

// The app id is cleared after the base SetUp and before Function_Steam_Init, so the built-ins are
// registered for a game that has no Steam.
class WithoutSteam : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    g_GameHeader.steamAppId = 0;  // a game without Steam: nothing is loaded
    Function_Steam_Init();
  }
};

// One call of a built-in: its script name, and arguments that pass its checks.
struct Case {
  const char* name;
  std::vector<Value> args;
};

// Every built-in with arguments of the right kinds.
const std::vector<Case>& EveryBuiltIn() {
  // Every entry here has -1 as its default. The built-ins that give a text, and steam_initialised
  // with its 0, are checked separately by the test, so a new built-in belongs in this table only
  // if its default is -1.
  static const std::vector<Case> cases = {
      {"steam_activate_overlay", {1}},
      {"steam_is_overlay_enabled", {}},
      {"steam_is_overlay_activated", {}},
      {"steam_is_cloud_enabled_for_app", {}},
      {"steam_is_cloud_enabled_for_account", {}},
      {"steam_file_persisted", {"f"}},
      {"steam_get_quota_total", {}},
      {"steam_get_quota_free", {}},
      {"steam_file_write", {"f", "data", 4}},
      {"steam_file_write_file", {"f", "local"}},
      {"steam_file_delete", {"f"}},
      {"steam_file_exists", {"f"}},
      {"steam_file_size", {"f"}},
      {"steam_file_share", {"f"}},
      {"steam_publish_workshop_file", {"f", "p", "t", "d"}},
      {"steam_is_screenshot_requested", {}},
      {"steam_send_screenshot", {"f", 1, 1}},
      {"steam_is_user_logged_on", {}},
      {"steam_get_user_steam_id", {}},
      {"steam_set_achievement", {"a"}},
      {"steam_get_achievement", {"a"}},
      {"steam_clear_achievement", {"a"}},
      {"steam_set_stat_int", {"s", 1}},
      {"steam_set_stat_float", {"s", 1}},
      {"steam_set_stat_avg_rate", {"s", 1, 1}},
      {"steam_get_stat_int", {"s"}},
      {"steam_get_stat_float", {"s"}},
      {"steam_get_stat_avg_rate", {"s"}},
      {"steam_reset_all_stats", {}},
      {"steam_reset_all_stats_achievements", {}},
      {"steam_stats_ready", {}},
      {"steam_create_leaderboard", {"b", 1, 1}},
      {"steam_upload_score", {"b", 1}},
      {"steam_download_scores_around_user", {"b", 1, 1}},
      {"steam_download_scores", {"b", 1, 1}},
      {"steam_download_friends_scores", {"b"}},
  };
  return cases;
}

TEST_F(WithoutSteam, EveryBuiltInGivesItsDefaultWithoutAReport) {
  EXPECT_FALSE(Steam_IsInitialised());
  // The name is added to a failure because all the entries share this one check.
  for (const Case& c : EveryBuiltIn()) EXPECT_EQ(Call(c.name, c.args).Real(), -1) << c.name;
  EXPECT_EQ(Call("steam_get_persona_name", {}).Text(), "");
  EXPECT_EQ(Call("steam_file_read", {"f"}).Text(), "");
  EXPECT_EQ(Call("steam_initialised", {}).Real(), 0);
  // Calling without Steam is normal for a game, so nothing may be written to either stream, even
  // after all of these calls.
  EXPECT_EQ(consoles.output.text, "");
  EXPECT_EQ(consoles.diagnostics.text, "");
}

TEST_F(WithoutSteam, WrongArgumentsAreReportedAndGiveTheDefault) {
  // Types are not converted: the text "4" is refused where a size is expected, and the number 1
  // where a file name is.
  struct Wrong {
    const char* name;
    std::vector<Value> args;
    const char* report;
  } cases[] = {
      {"steam_file_write", {"f", "data", "4"}, "Illegal argument type"},
      {"steam_file_write", {1, "data", 4}, "Illegal argument type"},
      {"steam_file_write", {"f", "data"}, "Illegal argument count"},
      {"steam_activate_overlay", {"1"}, "Illegal argument type"},
      {"steam_stats_ready", {1}, "Illegal argument count"},
      {"steam_upload_score", {"b", 1, 2}, "Illegal argument count"},
      {"steam_get_persona_name", {1}, "Illegal argument count"},
  };
  for (const Wrong& w : cases) {
    // Cleared for each case, so that the count below cannot include the report of the call before.
    consoles.output.text.clear();
    Value result = Call(w.name, w.args);
    // The default depends on the kind of result. steam_get_persona_name gives a text, so its
    // failure is an empty text, while the others give -1.
    EXPECT_TRUE(result.IsReal() ? result.Real() == -1 : result.Text().empty()) << w.name;
    // Exactly one report is expected; a call that complained about both count and type with the
    // same text would fail here.
    EXPECT_EQ(Count(consoles.output.text, w.report), 1) << w.name << ": " << consoles.output.text;
  }
}

}  // namespace
}  // namespace store
