// A Steam client library for the tests, built as libsteam_api.so: the entry points and interface operations
// the runner uses, answering from a JSON scenario (the file named by FAKE_STEAM_SCENARIO, read again at every
// SteamAPI_Init). Notifications and call results wait in a queue and are delivered only inside
// SteamAPI_RunCallbacks, each call delivering what was queued before it began. Every operation the runner
// calls is written as a line to the scenario's "log" file, so a test sees what was asked, in which order.
//
// Scenario keys (all optional): "init" (SteamAPI_Init's answer), "magic" (false: interface objects of
// another layout), "null_entry" (the name of an interface operation its object leaves null), "app_id",
// "logged_on", "user_id", "persona", "names" (user id text -> persona name), "overlay_enabled", "warning" (a
// client warning given to the runner's hook), "stats" (name -> number),
// "achievements" (name -> bool), "stats_result" (of 1101), "store_result" (of 1102), "store_refusals"
// (StoreStats answers false that many times), "boards" (name -> entry count, or a list of
// {"user","score","rank"}), "io_failures" and "failures" ({"find","upload","download","share","publish"}:
// how many of those operations fail by I/O, or with a failing result), "cloud" (the folder holding the
// cloud files), "cloud_app", "cloud_account", "quota_total", "quota_free", "screenshot", "notifications"
// (a list of [number, first byte] delivered by the first SteamAPI_RunCallbacks), "log".
#include <json-c/json.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Steam/steam_client.h"

// C linkage keeps the names unmangled, so they can be looked up by their plain text, and default
// visibility exports them even when the library is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The rank is stored as given and not worked out from the score, so a scenario can hold ranks that
// do not follow the scores.
struct Entry {
  uint64_t user;
  int32_t score;
  int32_t rank;
};

struct Board {
  std::string name;
  std::vector<Entry> entries;
};

// Holds both the settings and the live state: the setters change stats and achievements in place,
// and the failure counters run down. The defaults here are what a missing key or a missing file
// gives. Each SteamAPI_Init replaces the whole object, so no change survives into the next run.
struct Scenario {
  bool init = true;
  bool magic = true;
  std::string nullEntry;
  uint32_t appId = 480;
  bool loggedOn = true;
  uint64_t userId = 76561197960287930ull;
  std::string persona = "Fake Player";
  std::map<uint64_t, std::string> names;
  bool overlayEnabled = true;
  std::string warning;
  std::map<std::string, double> stats;
  std::map<std::string, bool> achievements;
  std::vector<std::string> unlocked;  // set since the last store; each stored one is announced (1103)
  int32_t statsResult = 1;
  int32_t storeResult = 1;
  int32_t storeRefusals = 0;
  std::map<std::string, int32_t> ioFailures, failures;
  std::string cloud;
  bool cloudApp = true, cloudAccount = true;
  int32_t quotaTotal = 1000000, quotaFree = 750000;
  uint32_t screenshot = 1;
  std::vector<std::pair<int32_t, uint8_t>> notifications;
  std::string log;
};

// One queued delivery of either sort. A notification has callResult false and call 0, and goes to
// the handlers registered for its number. A call result goes to the handler armed for its call.
// The record is an owned copy of the bytes, because the struct it was made from is gone by
// delivery time.
struct Pending {
  bool callResult;
  int32_t number;
  SteamCallHandle call;
  std::vector<uint8_t> record;
  bool ioFailure;
};

Scenario g_Scenario;
std::vector<Board> g_Boards;  // handle = index + 1
// A download adds a list and none is removed before the next SteamAPI_Init, so earlier handles
// stay usable during the run.
std::vector<std::vector<Entry>> g_Downloads;  // entries handle = index + 1
std::vector<std::pair<SteamHandler*, int32_t>> g_Callbacks;
std::vector<std::pair<SteamHandler*, SteamCallHandle>> g_CallResults;
std::deque<Pending> g_Pending;
// Starts at 1, so 0 is never handed out as a call. SteamAPI_Init does not reset it, which keeps a
// handle from an earlier run from matching a call of the new one.
SteamCallHandle g_NextCall = 1;
void (*g_WarningHook)(int32_t, const char*) = nullptr;
std::string g_Persona;  // what GetFriendPersonaName hands out

void Log(const char* format, ...) {
  if (g_Scenario.log.empty()) return;
  // The file is opened and closed for each line, so every line is readable at once and a test may
  // remove the file between two calls.
  FILE* file = std::fopen(g_Scenario.log.c_str(), "a");
  if (file == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

// Takes one failure of the kind when some are left.
bool Take(std::map<std::string, int32_t>& counts, const char* kind) {
  // With {"upload": 2} the first two uploads take a failure and the third finds none left. A kind
  // that is not listed never fails.
  auto it = counts.find(kind);
  if (it == counts.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

// Queues a notification for every handler registered for the number. The record is copied as raw
// bytes, so it must be a plain struct without pointers to data that may go away.
template <typename Record>
void Notify(int32_t number, const Record& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  g_Pending.push_back({false, number, 0, std::vector<uint8_t>(bytes, bytes + sizeof record), false});
}

// A notification of any number whose record is zero but for its first byte.
void NotifyByte(int32_t number, uint8_t firstByte) {
  // On a little-endian machine a record that begins with an integer then reads as that byte:
  // [1101, 1] carries game id 1.
  std::vector<uint8_t> record(64, 0);
  record[0] = firstByte;
  g_Pending.push_back({false, number, 0, record, false});
}

// Queues the answer to an asynchronous operation and returns its call handle. Nothing is delivered
// here, which gives the caller time to arm a handler for the handle before the next
// SteamAPI_RunCallbacks.
template <typename Record>
SteamCallHandle Answer(int32_t number, const Record& record, bool ioFailure) {
  SteamCallHandle call = g_NextCall++;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  g_Pending.push_back({true, number, call, std::vector<uint8_t>(bytes, bytes + sizeof record), ioFailure});
  return call;
}

// Handles run from 1 to the number of boards; 0 and anything larger give null. The pointer goes
// into g_Boards and is good only until a new board is added.
Board* BoardOf(SteamLeaderboard handle) {
  return handle >= 1 && handle <= g_Boards.size() ? &g_Boards[handle - 1] : nullptr;
}

// Gives the index plus 1, so 0 is free to mean that no board has this name. The comparison is
// exact, including case.
SteamLeaderboard BoardNamed(const char* name) {
  for (size_t i = 0; i < g_Boards.size(); ++i)
    if (g_Boards[i].name == name) return i + 1;
  return 0;
}

// Reading the scenario.
bool Bool(json_object* o, const char* key, bool def) {
  json_object* v;
  return json_object_object_get_ex(o, key, &v) ? json_object_get_boolean(v) : def;
}
int64_t Int(json_object* o, const char* key, int64_t def) {
  json_object* v;
  return json_object_object_get_ex(o, key, &v) ? json_object_get_int64(v) : def;
}
// The result is a copy, because the text json-c returns belongs to the parsed object and is freed
// with it.
std::string Text(json_object* o, const char* key, const std::string& def) {
  json_object* v;
  return json_object_object_get_ex(o, key, &v) ? json_object_get_string(v) : def;
}
void Counts(json_object* o, const char* key, std::map<std::string, int32_t>* out) {
  json_object* v;
  if (!json_object_object_get_ex(o, key, &v)) return;
  json_object_object_foreach(v, name, count) (*out)[name] = json_object_get_int(count);
}

void LoadScenario() {
  // The old state is dropped before the file is looked for. With no file, or one that cannot be
  // parsed, the run goes on with the defaults, no boards and no log.
  g_Scenario = {};
  g_Boards.clear();
  const char* path = std::getenv("FAKE_STEAM_SCENARIO");
  json_object* o = path != nullptr ? json_object_from_file(path) : nullptr;
  if (o == nullptr) return;
  Scenario& s = g_Scenario;
  s.init = Bool(o, "init", true);
  s.magic = Bool(o, "magic", true);
  s.nullEntry = Text(o, "null_entry", "");
  s.appId = static_cast<uint32_t>(Int(o, "app_id", 480));
  s.loggedOn = Bool(o, "logged_on", true);
  // Int works in signed 64 bits, so the id passes through int64_t and back, the default included.
  s.userId = static_cast<uint64_t>(Int(o, "user_id", static_cast<int64_t>(s.userId)));
  s.persona = Text(o, "persona", s.persona);
  s.overlayEnabled = Bool(o, "overlay_enabled", true);
  s.warning = Text(o, "warning", "");
  s.statsResult = static_cast<int32_t>(Int(o, "stats_result", 1));
  s.storeResult = static_cast<int32_t>(Int(o, "store_result", 1));
  s.storeRefusals = static_cast<int32_t>(Int(o, "store_refusals", 0));
  s.cloud = Text(o, "cloud", "");
  s.cloudApp = Bool(o, "cloud_app", true);
  s.cloudAccount = Bool(o, "cloud_account", true);
  s.quotaTotal = static_cast<int32_t>(Int(o, "quota_total", s.quotaTotal));
  s.quotaFree = static_cast<int32_t>(Int(o, "quota_free", s.quotaFree));
  s.screenshot = static_cast<uint32_t>(Int(o, "screenshot", 1));
  s.log = Text(o, "log", "");
  Counts(o, "io_failures", &s.ioFailures);
  Counts(o, "failures", &s.failures);
  json_object* v;
  if (json_object_object_get_ex(o, "names", &v)) {
    // JSON keys are always text, so the user id is parsed back into the number that
    // GetFriendPersonaName looks up.
    json_object_object_foreach(v, user, name) s.names[std::strtoull(user, nullptr, 10)] = json_object_get_string(name);
  }
  if (json_object_object_get_ex(o, "stats", &v)) {
    json_object_object_foreach(v, name, value) s.stats[name] = json_object_get_double(value);
  }
  if (json_object_object_get_ex(o, "achievements", &v)) {
    json_object_object_foreach(v, name, value) s.achievements[name] = json_object_get_boolean(value);
  }
  if (json_object_object_get_ex(o, "boards", &v)) {
    json_object_object_foreach(v, name, entries) {
      Board board{name, {}};
      if (json_object_is_type(entries, json_type_array)) {
        for (size_t i = 0; i < json_object_array_length(entries); ++i) {
          json_object* e = json_object_array_get_idx(entries, i);
          // An entry without a rank takes its place in the list, counted from 1: the entry at
          // index 0 gets rank 1.
          board.entries.push_back({static_cast<uint64_t>(Int(e, "user", 0)), static_cast<int32_t>(Int(e, "score", 0)),
                                   static_cast<int32_t>(Int(e, "rank", static_cast<int64_t>(i) + 1))});
        }
      } else {
        // A plain number makes that many entries in falling order. A count of 3 gives users 1000,
        // 1001 and 1002 with scores 10000, 9999 and 9998 and ranks 1, 2 and 3.
        for (int32_t i = 0; i < json_object_get_int(entries); ++i)
          board.entries.push_back({1000u + static_cast<uint64_t>(i), 10000 - i, i + 1});
      }
      g_Boards.push_back(board);
    }
  }
  if (json_object_object_get_ex(o, "notifications", &v)) {
    for (size_t i = 0; i < json_object_array_length(v); ++i) {
      json_object* n = json_object_array_get_idx(v, i);
      s.notifications.emplace_back(json_object_get_int(json_object_array_get_idx(n, 0)),
                                   static_cast<uint8_t>(json_object_get_int(json_object_array_get_idx(n, 1))));
    }
  }
  // Frees the whole parsed tree. Everything kept from it has been copied by now, so no pointer
  // into it remains.
  json_object_put(o);
}

std::string CloudPath(const char* name) { return g_Scenario.cloud + "/" + name; }
// Only a regular file counts, so a folder of that name is not a cloud file. Without a cloud folder
// there are no files at all; the test for it also keeps CloudPath from pointing at the file
// system's root.
bool CloudHas(const char* name) { return !g_Scenario.cloud.empty() && std::filesystem::is_regular_file(CloudPath(name)); }

// The client interface.
void SetWarningMessageHook(void (*hook)(int32_t, const char*)) {
  Log("SetWarningMessageHook");
  g_WarningHook = hook;
  // The warning is given inside this call and not queued, so it reaches the runner during its
  // start-up, before any frame. A null hook only clears the stored one.
  if (hook != nullptr && !g_Scenario.warning.empty()) hook(1, g_Scenario.warning.c_str());
}

// The friends interface.
const char* GetPersonaName() { return g_Scenario.persona.c_str(); }
const char* GetFriendPersonaName(uint64_t user) {
  auto it = g_Scenario.names.find(user);
  // The text is kept in g_Persona so that the returned pointer outlives this function; the next
  // call overwrites it. A user missing from "names" gets a made-up name, such as "Player 1000".
  g_Persona = it != g_Scenario.names.end() ? it->second : "Player " + std::to_string(user);
  return g_Persona.c_str();
}
void ActivateGameOverlay(const char* dialog) {
  Log("ActivateGameOverlay %s", dialog);
  // The overlay does not count as open yet: the runner learns of it from the next
  // SteamAPI_RunCallbacks.
  Notify(kSteamOverlayActivated, SteamOverlayActivated{1});
}

// The utilities interface.
uint32_t GetAppID() { return g_Scenario.appId; }
bool IsOverlayEnabled() { return g_Scenario.overlayEnabled; }

// The user interface.
bool LoggedOn() { return g_Scenario.loggedOn; }
uint64_t GetSteamID() { return g_Scenario.userId; }

// The screenshots interface.
uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width, int32_t height) {
  Log("AddScreenshotToLibrary %s %s %d %d", file, thumbnail != nullptr ? thumbnail : "-", width, height);
  return g_Scenario.screenshot;
}
void HookScreenshots(bool on) { Log("HookScreenshots %d", on ? 1 : 0); }

// The remote-storage interface.
bool IsCloudEnabledForApp() { return g_Scenario.cloudApp; }
bool IsCloudEnabledForAccount() { return g_Scenario.cloudAccount; }
bool FilePersisted(const char* name) { return CloudHas(name); }
bool GetQuota(int32_t* total, int32_t* available) {
  *total = g_Scenario.quotaTotal;
  *available = g_Scenario.quotaFree;
  return true;
}
bool PrepareFileWrite(const char* name) {
  Log("PrepareFileWrite %s", name);
  return true;
}
bool FileWrite(const char* name, const void* data, int32_t size) {
  Log("FileWrite %s %d", name, size);
  // Checked before the stream is opened, because opening would already empty an existing file.
  if (g_Scenario.cloud.empty() || size < 0) return false;
  std::ofstream out(CloudPath(name), std::ios::binary);
  out.write(static_cast<const char*>(data), size);
  return static_cast<bool>(out);
}
bool SetFilePlatforms(const char* name, int32_t platforms) {
  Log("SetFilePlatforms %s %d", name, platforms);
  return true;
}
int32_t FileRead(const char* name, void* buffer, int32_t size) {
  if (!CloudHas(name) || size < 0) return 0;
  std::ifstream in(CloudPath(name), std::ios::binary);
  in.read(static_cast<char*>(buffer), size);
  // Gives the bytes really read, which is the file's length when the buffer is larger. No
  // terminator is added.
  return static_cast<int32_t>(in.gcount());
}
bool FileDelete(const char* name) {
  Log("FileDelete %s", name);
  return CloudHas(name) && std::filesystem::remove(CloudPath(name));
}
bool FileExists(const char* name) { return CloudHas(name); }
int32_t GetFileSize(const char* name) {
  return CloudHas(name) ? static_cast<int32_t>(std::filesystem::file_size(CloudPath(name))) : 0;
}
SteamCallHandle FileShare(const char* name) {
  Log("FileShare %s", name);
  bool io = Take(g_Scenario.ioFailures, "share");
  // An I/O failure leaves the other counter alone. With one of each set for "share", the first
  // call fails by I/O, the second answers with result 2 and the third with 1.
  int32_t result = !io && Take(g_Scenario.failures, "share") ? 2 : 1;
  return Answer(kSteamFileShareResult, SteamFileShareResult{result, 7}, io);
}
SteamCallHandle PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                    const char* description, int32_t visibility, const void*, int32_t kind) {
  // The bars keep the fields apart in the log even when a title or description holds spaces.
  Log("PublishWorkshopFile %s|%s|%u|%s|%s|%d|%d", file, preview != nullptr ? preview : "-", appId, title, description,
      visibility, kind);
  bool io = Take(g_Scenario.ioFailures, "publish");
  int32_t result = !io && Take(g_Scenario.failures, "publish") ? 2 : 1;
  return Answer(kSteamPublishFileResult, SteamPublishFileResult{result, 9}, io);
}

// The user-statistics interface.
bool RequestCurrentStats() {
  Log("RequestCurrentStats");
  // The getters below answer whether or not this has been delivered, so holding values back until
  // then is left to the runner. A failing statsResult changes the notification only, not the
  // stored values.
  Notify(kSteamUserStatsReceived, SteamUserStatsReceived{g_Scenario.appId, g_Scenario.statsResult});
  return true;
}
bool GetStatFloat(const char* name, float* value) {
  auto it = g_Scenario.stats.find(name);
  if (it == g_Scenario.stats.end()) return false;
  *value = static_cast<float>(it->second);
  return true;
}
// Statistics are kept as doubles whatever their type, and the cast drops the fraction: a stored
// 2.9 reads as 2.
bool GetStatInt(const char* name, int32_t* value) {
  auto it = g_Scenario.stats.find(name);
  if (it == g_Scenario.stats.end()) return false;
  *value = static_cast<int32_t>(it->second);
  return true;
}
bool SetStatFloat(const char* name, float value) {
  // Logged before the name is checked, so a refused change shows in the log as well. Nine
  // significant digits are enough to tell any two floats apart.
  Log("SetStatFloat %s %.9g", name, value);
  if (g_Scenario.stats.count(name) == 0) return false;
  g_Scenario.stats[name] = value;
  return true;
}
bool SetStatInt(const char* name, int32_t value) {
  Log("SetStatInt %s %d", name, value);
  if (g_Scenario.stats.count(name) == 0) return false;
  g_Scenario.stats[name] = value;
  return true;
}
bool UpdateAvgRateStat(const char* name, float count, double duration) {
  Log("UpdateAvgRateStat %s %.9g %.17g", name, count, duration);
  // A duration of zero or less is refused, which also avoids the division by zero below. A count
  // of 10 over 4 stores 2.5.
  if (g_Scenario.stats.count(name) == 0 || duration <= 0) return false;
  g_Scenario.stats[name] = count / duration;
  return true;
}
bool GetAchievement(const char* name, bool* achieved) {
  auto it = g_Scenario.achievements.find(name);
  if (it == g_Scenario.achievements.end()) return false;
  *achieved = it->second;
  return true;
}
bool SetAchievement(const char* name) {
  Log("SetAchievement %s", name);
  if (g_Scenario.achievements.count(name) == 0) return false;
  // Tested before the flag is set, because only a change from locked to unlocked is announced.
  // Setting one that is already unlocked succeeds but adds nothing to the list.
  if (!g_Scenario.achievements[name]) g_Scenario.unlocked.push_back(name);
  g_Scenario.achievements[name] = true;
  return true;
}
bool ClearAchievement(const char* name) {
  Log("ClearAchievement %s", name);
  if (g_Scenario.achievements.count(name) == 0) return false;
  g_Scenario.achievements[name] = false;
  return true;
}
bool StoreStats() {
  Log("StoreStats");
  // A refusal queues no answer and leaves the unlocked list as it is, so the store that finally
  // succeeds still announces those achievements.
  if (g_Scenario.storeRefusals > 0) {
    --g_Scenario.storeRefusals;
    return false;
  }
  // The answer for the store is queued ahead of those for the achievements, and the queue keeps
  // that order on delivery.
  Notify(kSteamUserStatsStored, SteamUserStatsStored{g_Scenario.appId, g_Scenario.storeResult});
  for (const std::string& name : g_Scenario.unlocked) {
    SteamUserAchievementStored stored{g_Scenario.appId, {}};
    // A name too long for the record is cut to fit and still ends with a terminator.
    std::snprintf(stored.achievement, sizeof stored.achievement, "%s", name.c_str());
    Notify(kSteamUserAchievementStored, stored);
  }
  g_Scenario.unlocked.clear();
  return true;
}
bool ResetAllStats(bool achievementsToo) {
  Log("ResetAllStats %d", achievementsToo ? 1 : 0);
  // Only the values are cleared. The names stay, so later reads and changes of them still succeed.
  for (auto& stat : g_Scenario.stats) stat.second = 0;
  if (achievementsToo)
    for (auto& a : g_Scenario.achievements) a.second = false;
  return true;
}
SteamCallHandle FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
  Log("FindOrCreateLeaderboard %s %d %d", name, sortMethod, displayType);
  bool io = Take(g_Scenario.ioFailures, "find");
  SteamLeaderboard board = 0;
  // An I/O failure neither looks up nor creates the board, and the record then carries handle 0.
  if (!io) {
    board = BoardNamed(name);
    if (board == 0) {
      g_Boards.push_back({name, {}});
      // The new board is the last one, so the count after adding it is its handle: the first board
      // created in an empty list gets 1.
      board = g_Boards.size();
    }
  }
  return Answer(kSteamLeaderboardFindResult, SteamLeaderboardFindResult{board, board != 0}, io);
}
SteamCallHandle FindLeaderboard(const char* name) {
  Log("FindLeaderboard %s", name);
  bool io = Take(g_Scenario.ioFailures, "find");
  // Unlike FindOrCreateLeaderboard, an unknown name is not added. It gives handle 0 and a false
  // flag in the record, which is a normal answer and not an I/O failure.
  SteamLeaderboard board = io ? 0 : BoardNamed(name);
  return Answer(kSteamLeaderboardFindResult, SteamLeaderboardFindResult{board, board != 0}, io);
}
const char* GetLeaderboardName(SteamLeaderboard handle) {
  Board* board = BoardOf(handle);
  // An unknown handle gives an empty text and not null, so the log calls can print the result as
  // it is.
  return board != nullptr ? board->name.c_str() : "";
}
SteamCallHandle DownloadLeaderboardEntries(SteamLeaderboard handle, int32_t kind, int32_t start, int32_t end) {
  Log("DownloadLeaderboardEntries %s %d %d %d", GetLeaderboardName(handle), kind, start, end);
  bool io = Take(g_Scenario.ioFailures, "download");
  std::vector<Entry> entries;
  if (Board* board = BoardOf(handle)) {
    // Kind 0 keeps the ranks from start to end, both included: 1 to 10 on a board of three entries
    // gives all three. Every other kind ignores the range and takes the whole board.
    for (const Entry& e : board->entries)
      if (kind != 0 || (e.rank >= start && e.rank <= end)) entries.push_back(e);
  }
  // The entries are a copy, so the list does not change with the board. It is added even when the
  // download fails or the board is unknown, and the count after adding is the handle put in the
  // record.
  g_Downloads.push_back(entries);
  SteamLeaderboardScoresDownloaded record{handle, g_Downloads.size(), static_cast<int32_t>(entries.size())};
  return Answer(kSteamLeaderboardScoresDownloaded, record, io);
}
bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries entries, int32_t index, SteamLeaderboardEntry* entry,
                                   int32_t*, int32_t) {
  if (entries < 1 || entries > g_Downloads.size()) return false;
  const std::vector<Entry>& list = g_Downloads[entries - 1];
  // The index counts from 0, so a download of three entries accepts 0 to 2. On failure the
  // caller's entry is left untouched.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  *entry = {};
  entry->user = list[index].user;
  entry->score = list[index].score;
  entry->globalRank = list[index].rank;
  return true;
}
SteamCallHandle UploadLeaderboardScore(SteamLeaderboard handle, int32_t method, int32_t score, const int32_t*,
                                       int32_t) {
  Log("UploadLeaderboardScore %s %d %d", GetLeaderboardName(handle), method, score);
  bool io = Take(g_Scenario.ioFailures, "upload");
  bool failed = !io && Take(g_Scenario.failures, "upload");
  // The score is only echoed in the answer and not entered on the board, so a later download still
  // shows the scenario's entries. Either kind of failure makes the success flag false, but only
  // the I/O one sets the separate failure argument.
  return Answer(kSteamLeaderboardScoreUploaded, SteamLeaderboardScoreUploaded{!io && !failed, handle, score}, io);
}

// The first two fields stay 0 in these constant tables; Stamp fills them in the copies made at
// each start.
const SteamClientInterface kClient = {0, 0, SetWarningMessageHook};
const SteamFriendsInterface kFriends = {0, 0, GetPersonaName, GetFriendPersonaName, ActivateGameOverlay};
const SteamUtilsInterface kUtils = {0, 0, GetAppID, IsOverlayEnabled};
const SteamUserInterface kUser = {0, 0, LoggedOn, GetSteamID};
const SteamScreenshotsInterface kScreenshots = {0, 0, AddScreenshotToLibrary, HookScreenshots};
const SteamRemoteStorageInterface kRemoteStorage = {0,
                                                    0,
                                                    IsCloudEnabledForApp,
                                                    IsCloudEnabledForAccount,
                                                    FilePersisted,
                                                    GetQuota,
                                                    PrepareFileWrite,
                                                    FileWrite,
                                                    SetFilePlatforms,
                                                    FileRead,
                                                    FileDelete,
                                                    FileExists,
                                                    GetFileSize,
                                                    FileShare,
                                                    PublishWorkshopFile};
const SteamUserStatsInterface kUserStats = {0,
                                            0,
                                            RequestCurrentStats,
                                            GetStatFloat,
                                            GetStatInt,
                                            SetStatFloat,
                                            SetStatInt,
                                            UpdateAvgRateStat,
                                            GetAchievement,
                                            SetAchievement,
                                            ClearAchievement,
                                            StoreStats,
                                            ResetAllStats,
                                            FindOrCreateLeaderboard,
                                            FindLeaderboard,
                                            GetLeaderboardName,
                                            DownloadLeaderboardEntries,
                                            GetDownloadedLeaderboardEntry,
                                            UploadLeaderboardScore};

// The objects handed out, made anew from those above at every start.
SteamClientInterface g_Client;
SteamFriendsInterface g_Friends;
SteamUtilsInterface g_Utils;
SteamUserInterface g_User;
SteamScreenshotsInterface g_Screenshots;
SteamRemoteStorageInterface g_RemoteStorage;
SteamUserStatsInterface g_UserStats;

// The operations a scenario may leave null: the first the runner calls, one it calls later, and an
// object's last slot.
struct NullableEntry {
  const char* name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing. They change the copies handed out and never the constant tables.
  void (*clear)();
};
const NullableEntry kNullable[] = {
    {"SetWarningMessageHook", [] { g_Client.SetWarningMessageHook = nullptr; }},
    {"HookScreenshots", [] { g_Screenshots.HookScreenshots = nullptr; }},
    {"UploadLeaderboardScore", [] { g_UserStats.UploadLeaderboardScore = nullptr; }},
};

// Works for every interface struct because each has the magic and version fields. With magic false
// both become 0, which lets a test offer the runner objects of a layout it does not know.
template <typename Interface>
void Stamp(Interface* object, bool magic) {
  object->magic = magic ? STEAM_LAYER_MAGIC : 0;
  object->version = magic ? STEAM_LAYER_VERSION : 0;
}

// The handler and the call must both match, since one handler may be armed for several calls.
bool CallResultArmed(SteamHandler* handler, SteamCallHandle call) {
  for (const auto& r : g_CallResults)
    if (r.first == handler && r.second == call) return true;
  return false;
}

bool CallbackRegistered(SteamHandler* handler, int32_t number) {
  for (const auto& c : g_Callbacks)
    if (c.first == handler && c.second == number) return true;
  return false;
}

}  // namespace

// Starts a run from nothing: the scenario is read again, and handlers, armed calls, queued
// deliveries and downloads of an earlier run are forgotten. Boards are rebuilt by LoadScenario.
EXPORT bool SteamAPI_Init() {
  LoadScenario();
  g_Callbacks.clear();
  g_CallResults.clear();
  g_Pending.clear();
  g_Downloads.clear();
  g_WarningHook = nullptr;
  // Has to follow LoadScenario, which sets the log's path. It comes before the test of init, so a
  // failed start is logged as well.
  Log("SteamAPI_Init");
  if (!g_Scenario.init) return false;
  // The objects are copied anew each time, so an operation that an earlier scenario left null is
  // back.
  g_Client = kClient;
  g_Friends = kFriends;
  g_Utils = kUtils;
  g_User = kUser;
  g_Screenshots = kScreenshots;
  g_RemoteStorage = kRemoteStorage;
  g_UserStats = kUserStats;
  // Runs after the copies are made, because copying would put the cleared operation back. A name
  // that is not in the table changes nothing.
  for (const NullableEntry& e : kNullable)
    if (g_Scenario.nullEntry == e.name) e.clear();
  bool magic = g_Scenario.magic;
  Stamp(&g_Client, magic);
  Stamp(&g_Friends, magic);
  Stamp(&g_Utils, magic);
  Stamp(&g_User, magic);
  Stamp(&g_Screenshots, magic);
  Stamp(&g_RemoteStorage, magic);
  Stamp(&g_UserStats, magic);
  // Queued before the runner can ask for anything, so these are delivered ahead of the answers to
  // its own requests.
  for (const auto& n : g_Scenario.notifications) NotifyByte(n.first, n.second);
  return true;
}

EXPORT void SteamAPI_RunCallbacks() {
  // The count is fixed first, so whatever a handler queues waits for the next call and cannot keep
  // this loop going. The test for an empty queue covers a handler that shuts the client down,
  // which clears the queue in the middle of the loop.
  size_t count = g_Pending.size();
  for (size_t i = 0; i < count && !g_Pending.empty(); ++i) {
    // Copied out and removed before a handler runs, so the record stays valid whatever the handler
    // does to the queue.
    Pending p = g_Pending.front();
    g_Pending.pop_front();
    if (p.callResult) {
      SteamHandler* target = nullptr;
      // The search ends before the handler is run, so the handler may disarm itself without
      // upsetting the loop. The entry is not removed here: it stays armed until the runner calls
      // SteamAPI_UnregisterCallResult. An answer that no handler waits for is dropped.
      for (const auto& r : g_CallResults)
        if (r.second == p.call) target = r.first;
      if (target != nullptr && target->number == p.number) target->run(target, p.record.data(), p.ioFailure);
    } else {
      // A handler may remove itself or another while the notification is being handed out.
      std::vector<std::pair<SteamHandler*, int32_t>> receivers = g_Callbacks;
      // The loop walks a copy of the list, so each receiver is looked up again in the live list.
      // One that was removed by an earlier receiver is not called.
      for (const auto& c : receivers)
        if (c.second == p.number && CallbackRegistered(c.first, c.second)) c.first->run(c.first, p.record.data(), false);
    }
  }
}

// Built with FAKE_STEAM_WITHOUT_SHUTDOWN, the library lacks one entry point.
#ifndef FAKE_STEAM_WITHOUT_SHUTDOWN
EXPORT void SteamAPI_Shutdown() {
  // The counts show what the runner still had registered or armed at this moment; a complete
  // shut-down on its side logs 0 for both. The lists themselves are cleared by the next
  // SteamAPI_Init.
  Log("SteamAPI_Shutdown registered=%zu armed=%zu", g_Callbacks.size(), g_CallResults.size());
  g_Pending.clear();
}
#endif

EXPORT SteamClientInterface* SteamClient() { return &g_Client; }
EXPORT SteamFriendsInterface* SteamFriends() { return &g_Friends; }
EXPORT SteamRemoteStorageInterface* SteamRemoteStorage() { return &g_RemoteStorage; }
EXPORT SteamScreenshotsInterface* SteamScreenshots() { return &g_Screenshots; }
EXPORT SteamUserInterface* SteamUser() { return &g_User; }
EXPORT SteamUserStatsInterface* SteamUserStats() { return &g_UserStats; }
EXPORT SteamUtilsInterface* SteamUtils() { return &g_Utils; }

EXPORT void SteamAPI_RegisterCallback(SteamHandler* handler, int32_t number) {
  Log("RegisterCallback %d", number);
  // Duplicates are kept, so a handler registered twice for a number is run twice for each
  // notification.
  g_Callbacks.emplace_back(handler, number);
}

EXPORT void SteamAPI_UnregisterCallback(SteamHandler* handler) {
  for (auto it = g_Callbacks.begin(); it != g_Callbacks.end(); ++it) {
    // Removes the first registration of the handler and logs its number. Erasing makes the
    // iterator unusable, hence the return at once. An unknown handler is ignored and logs nothing.
    if (it->first == handler) {
      Log("UnregisterCallback %d", it->second);
      g_Callbacks.erase(it);
      return;
    }
  }
}

EXPORT void SteamAPI_RegisterCallResult(SteamHandler* handler, SteamCallHandle call) {
  // Arming the same handler for the same call twice leaves one entry, so one
  // SteamAPI_UnregisterCallResult undoes it. Neither of the two functions logs; the armed count at
  // shut-down shows what is left.
  if (!CallResultArmed(handler, call)) g_CallResults.emplace_back(handler, call);
}

EXPORT void SteamAPI_UnregisterCallResult(SteamHandler* handler, SteamCallHandle call) {
  for (auto it = g_CallResults.begin(); it != g_CallResults.end(); ++it) {
    if (it->first == handler && it->second == call) {
      g_CallResults.erase(it);
      return;
    }
  }
}

// For tests in the runner's own process: a notification whose record's first byte is given, delivered by the
// next SteamAPI_RunCallbacks.
EXPORT void FakeSteam_Notify(int32_t number, uint8_t firstByte) { NotifyByte(number, firstByte); }
