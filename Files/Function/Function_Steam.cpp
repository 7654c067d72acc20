// The steam_* built-ins and their shared argument check. Each built-in checks its argument count and kinds,
// then answers its default (-1, or the empty text) unless Steam is up, and otherwise asks the Steam module.
#include "Files/Function/Function_Steam.h"

#include <cstdarg>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Steam/Steam.h"

bool CheckArgumentKinds(int32_t argc, const ScriptValue* args, int32_t expected, ...) {
  // The count is compared before any argument is read. Once it matches, the loop below stays
  // inside args, since it runs to expected.
  if (argc != expected) {
    Error_Runtime("Illegal argument count", false);
    return false;
  }
  va_list kinds;
  va_start(kinds, expected);
  bool ok = true;
  // The ok test stops the loop at the first wrong kind, so one call reports at most one error.
  // Leaving through the condition instead of a return also lets va_end run, which must follow
  // every va_start.
  for (int32_t i = 0; i < expected && ok; ++i) {
    // The type named here must match what callers pass, so they convert each kind to int. It is
    // turned back to unsigned for the comparison with the kind word.
    auto kind = static_cast<uint32_t>(va_arg(kinds, int));
    if (args[i].kind != kind) {
      Error_Runtime("Illegal argument type", false);
      ok = false;
    }
  }
  va_end(kinds);
  return ok;
}

namespace {

// Short names for the kind lists given to Ready, so that T, R, R reads as a text and two reals in
// argument order.
constexpr uint32_t R = kValueReal;
constexpr uint32_t T = kValueString;

// The text of an argument the check has found to be a string.
const char* Text(const BuiltInArgs& a, int32_t i) {
  // A null text becomes an empty one, so strlen in FileWrite and the Steam calls receive a real
  // pointer.
  const char* text = a.Text(i);
  return text != nullptr ? text : "";
}

// Sets the default result, then true when the arguments are right and Steam is up. The check comes first:
// wrong arguments are reported whether Steam is there or not.
template <typename... Kinds>
bool Ready(ScriptValue* r, const BuiltInArgs& a, Kinds... kinds) {
  // Written before anything can fail, so wrong arguments and an absent Steam both leave -1.
  // Handlers that answer with text must replace it on every path.
  Function_ReturnReal(r, -1.0);
  // The expected count comes from the number of kinds, so the two cannot disagree: Ready(r, a, T,
  // R, R) checks for 3 arguments of those kinds. The && asks about Steam only after the check has
  // passed.
  return CheckArgumentKinds(a.Count(), a.Values(), static_cast<int32_t>(sizeof...(kinds)), static_cast<int>(kinds)...) &&
         Steam_IsInitialised();
}

template <double (*kOperation)()>
void NoArguments(ScriptValue* r, const BuiltInArgs& a) {
  // An empty kind list means an expected count of 0, so passing any argument is reported as a
  // wrong count.
  if (Ready(r, a)) Function_ReturnReal(r, kOperation());
}

template <double (*kOperation)(const char*)>
void OneText(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T)) Function_ReturnReal(r, kOperation(Text(a, 0)));
}

// A text and two reals rounded to integers.
template <double (*kOperation)(const char*, int32_t, int32_t)>
void TextTwoRounded(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T, R, R)) Function_ReturnReal(r, kOperation(Text(a, 0), a.Round(1), a.Round(2)));
}

void ActivateOverlay(ScriptValue* r, const BuiltInArgs& a) {
  // Truncated and not rounded, unlike the integers in the other handlers here: 1.9 becomes 1.
  if (Ready(r, a, R)) Function_ReturnReal(r, Steam_ActivateOverlay(a.Trunc(0)));
}

void GetPersonaName(ScriptValue* r, const BuiltInArgs& a) {
  // Ready has already put -1 in the result. The answer is kept in a variable so that the next line
  // replaces that number with text whether or not the call may go on.
  bool ready = Ready(r, a);
  Function_ReturnString(r, ready ? Steam_GetPersonaName() : std::string());
}

// Does not use Ready, because its answer must be 0 and not -1 when Steam is down. The arguments
// are not checked either.
void Initialised(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, Steam_IsInitialised() ? 1.0 : 0.0); }

// The size is cut to the data text's length: the bytes after the text are not the game's to send.
void FileWrite(ScriptValue* r, const BuiltInArgs& a) {
  if (!Ready(r, a, T, T, R)) return;
  const char* data = Text(a, 1);
  int32_t size = a.Round(2);
  size_t length = std::strlen(data);
  // With the text "hello" (length 5), a size of 10 becomes 5 and a size of 3 stays 3. The size > 0
  // test keeps a negative size out of the unsigned comparison, where it would look huge; zero and
  // negative sizes are passed on unchanged. The cast back cannot overflow, as the length is
  // smaller than size here.
  if (size > 0 && static_cast<size_t>(size) > length) size = static_cast<int32_t>(length);
  Function_ReturnReal(r, Steam_FileWrite(Text(a, 0), data, size));
}

void FileWriteFile(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T, T)) Function_ReturnReal(r, Steam_FileWriteFile(Text(a, 0), Text(a, 1)));
}

void FileRead(ScriptValue* r, const BuiltInArgs& a) {
  // Stays empty after a failed check, and Steam_FileRead can also return it empty. Both cases end
  // as an empty string below, which replaces the -1 set by Ready.
  std::optional<std::string> bytes;
  if (Ready(r, a, T)) bytes = Steam_FileRead(Text(a, 0));
  // Only a character pointer is passed on, without the length, so a zero byte in the file ends the
  // text the script sees.
  ScriptValue_InitString(r, bytes ? bytes->c_str() : "");
}

void PublishWorkshopFile(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T, T, T, T))
    Function_ReturnReal(r, Steam_PublishWorkshopFile(Text(a, 0), Text(a, 1), Text(a, 2), Text(a, 3)));
}

void SendScreenshot(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T, R, R)) Function_ReturnReal(r, Steam_SendScreenshot(Text(a, 0), a.Round(1), a.Round(2)));
}

void SetStatInt(ScriptValue* r, const BuiltInArgs& a) {
  // The value is rounded to an integer: 2.6 is stored as 3. SetStatFloat passes the same argument
  // with its fraction.
  if (Ready(r, a, T, R)) Function_ReturnReal(r, Steam_SetStatInt(Text(a, 0), a.Round(1)));
}

void SetStatFloat(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T, R)) Function_ReturnReal(r, Steam_SetStatFloat(Text(a, 0), a.Real(1)));
}

void SetStatAvgRate(ScriptValue* r, const BuiltInArgs& a) {
  // Both numbers keep their fractions, unlike the two rounded values in TextTwoRounded, so that
  // template cannot serve here.
  if (Ready(r, a, T, R, R)) Function_ReturnReal(r, Steam_SetStatAvgRate(Text(a, 0), a.Real(1), a.Real(2)));
}

void UploadScore(ScriptValue* r, const BuiltInArgs& a) {
  if (Ready(r, a, T, R)) Function_ReturnReal(r, Steam_UploadScore(Text(a, 0), a.Round(1)));
}

// Each count must equal the number of kinds the handler gives to Ready, or a call with the
// registered count would be refused: steam_file_write has 3 for T, T, R.
const BuiltInRegistration kSteamBuiltIns[] = {
    {"steam_activate_overlay", Function_Bind<ActivateOverlay>, 1},
    {"steam_is_overlay_enabled", Function_Bind<NoArguments<Steam_IsOverlayEnabled>>, 0},
    {"steam_is_overlay_activated", Function_Bind<NoArguments<Steam_IsOverlayActivated>>, 0},
    {"steam_get_persona_name", Function_Bind<GetPersonaName>, 0},
    {"steam_initialised", Function_Bind<Initialised>, 0},
    {"steam_is_cloud_enabled_for_app", Function_Bind<NoArguments<Steam_IsCloudEnabledForApp>>, 0},
    {"steam_is_cloud_enabled_for_account", Function_Bind<NoArguments<Steam_IsCloudEnabledForAccount>>, 0},
    {"steam_file_persisted", Function_Bind<OneText<Steam_FilePersisted>>, 1},
    {"steam_get_quota_total", Function_Bind<NoArguments<Steam_GetQuotaTotal>>, 0},
    {"steam_get_quota_free", Function_Bind<NoArguments<Steam_GetQuotaFree>>, 0},
    {"steam_file_write", Function_Bind<FileWrite>, 3},
    {"steam_file_write_file", Function_Bind<FileWriteFile>, 2},
    {"steam_file_read", Function_Bind<FileRead>, 1},
    {"steam_file_delete", Function_Bind<OneText<Steam_FileDelete>>, 1},
    {"steam_file_exists", Function_Bind<OneText<Steam_FileExists>>, 1},
    {"steam_file_size", Function_Bind<OneText<Steam_FileSize>>, 1},
    {"steam_file_share", Function_Bind<OneText<Steam_FileShare>>, 1},
    {"steam_publish_workshop_file", Function_Bind<PublishWorkshopFile>, 4},
    {"steam_is_screenshot_requested", Function_Bind<NoArguments<Steam_IsScreenshotRequested>>, 0},
    {"steam_send_screenshot", Function_Bind<SendScreenshot>, 3},
    {"steam_is_user_logged_on", Function_Bind<NoArguments<Steam_IsUserLoggedOn>>, 0},
    {"steam_get_user_steam_id", Function_Bind<NoArguments<Steam_GetUserSteamId>>, 0},
    {"steam_set_achievement", Function_Bind<OneText<Steam_SetAchievement>>, 1},
    {"steam_get_achievement", Function_Bind<OneText<Steam_GetAchievement>>, 1},
    {"steam_clear_achievement", Function_Bind<OneText<Steam_ClearAchievement>>, 1},
    {"steam_set_stat_int", Function_Bind<SetStatInt>, 2},
    {"steam_set_stat_float", Function_Bind<SetStatFloat>, 2},
    {"steam_set_stat_avg_rate", Function_Bind<SetStatAvgRate>, 3},
    {"steam_get_stat_int", Function_Bind<OneText<Steam_GetStatInt>>, 1},
    {"steam_get_stat_float", Function_Bind<OneText<Steam_GetStatFloat>>, 1},
    {"steam_get_stat_avg_rate", Function_Bind<OneText<Steam_GetStatAvgRate>>, 1},
    {"steam_reset_all_stats", Function_Bind<NoArguments<Steam_ResetAllStats>>, 0},
    {"steam_reset_all_stats_achievements", Function_Bind<NoArguments<Steam_ResetAllStatsAchievements>>, 0},
    {"steam_stats_ready", Function_Bind<NoArguments<Steam_StatsReady>>, 0},
    {"steam_create_leaderboard", Function_Bind<TextTwoRounded<Steam_CreateLeaderboard>>, 3},
    {"steam_upload_score", Function_Bind<UploadScore>, 2},
    {"steam_download_scores_around_user", Function_Bind<TextTwoRounded<Steam_DownloadScoresAroundUser>>, 3},
    {"steam_download_scores", Function_Bind<TextTwoRounded<Steam_DownloadScores>>, 3},
    {"steam_download_friends_scores", Function_Bind<OneText<Steam_DownloadFriendsScores>>, 1},
};

}  // namespace

void Function_Steam_Init() {
  // Nothing depends on whether this succeeds: the names are registered either way, so a game that
  // uses them still runs without Steam and gets the default answers.
  Steam_Init();
  Function_RegisterTable(kSteamBuiltIns);
}
