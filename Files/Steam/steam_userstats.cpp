// Steam statistics, achievements and leaderboards. Statistics are usable once the client has delivered the
// user's values, and changes are stored back by the frame's store step. Leaderboards are addressed by name:
// a cache maps names to the client's handles, uploads and downloads wait in a queue while a name is being
// looked up, failed lookups and uploads are retried, and a download reaches the game as the asynchronous
// event 69 whose map carries the entries as JSON text.
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/steam_internal.h"
#include "Files/Support/Support_DsMap.h"

namespace {

// Statistics.
bool g_StatsReceived = false;
// Set by Changed when the client accepts a write, and cleared once StoreStats has been accepted. A
// write made while an earlier store is still pending leaves it set, so that write goes out with a
// later store.
bool g_StatsChanged = false;
// True from an accepted StoreStats until OnStatsStored hears back for this game, which keeps two
// stores from overlapping.
bool g_StorePending = false;

// The three statistics notifications, registered in this order: stored, achievement stored, received.
struct UserStatCallbacks {
  SteamHandler stored{}, achievementStored{}, received{};
};
// Null outside the span between set-up and shut-down; Steam_StatsFree tests it before it removes
// the notifications.
UserStatCallbacks* g_StatHandlers = nullptr;

// Leaderboards.
constexpr int32_t kMaxDownloadedEntries = 100;
constexpr int32_t kCacheGrowth = 64;

// One entry per name, because callers search with FindEntry before adding. An entry with found
// false stands for a lookup still awaiting its answer; handle means something only once found is
// true. A failed lookup removes the entry, so the next request for that name starts afresh.
struct LeaderboardCacheEntry {
  SteamLeaderboard handle = 0;
  SteamName name = {};
  bool found = false;
  // Stops a second create for the same name from going out while the first is unanswered.
  bool createRequested = false;
};
std::vector<LeaderboardCacheEntry> g_Boards;

// A request waiting for its board's handle; newest first. A download names its asynchronous request by id.
struct QueuedLeaderboardRequest {
  SteamName name = {};
  bool isUpload = false;
  int32_t kind = 0;
  int32_t score = 0;
  int32_t start = 0, end = 0;
  // Used by downloads only: it leads back to the asynchronous request that must be completed, even
  // when the lookup fails. Uploads keep -1.
  int32_t requestId = -1;
};
// Requests are pushed at the front and walked from the front, so several waiting for one board are
// sent in reverse order of asking.
std::deque<QueuedLeaderboardRequest> g_Queued;

// What the asynchronous request of a download holds until its event.
struct LeaderboardDownloadBlock {
  SteamLeaderboard board;
  SteamName name;
  int32_t count;
  SteamLeaderboardEntry entries[kMaxDownloadedEntries];
};
// The block lives in the request's raw response buffer and is reached by a cast, so its size is
// pinned here; a changed field or entry limit stops the build.
static_assert(sizeof(LeaderboardDownloadBlock) == 3344, "the download block's layout");

// The call results in flight, each deleted once it has run (or at shut-down).
struct LeaderboardCall : SteamHandler {
  // Must stay virtual, since EndCall deletes the derived handlers through a LeaderboardCall
  // pointer.
  virtual ~LeaderboardCall() = default;
  SteamCallHandle armed = 0;
};
struct CLeaderboardFindHandler : LeaderboardCall {
  SteamName name = {};
  // The create flag, sort method and display type are kept with the name so that SendLookup can
  // repeat the identical call after an IO failure.
  bool create = false;
  int32_t sortMethod = 0, displayType = 0;
};
struct CLeaderboardUploadHandler : LeaderboardCall {};
struct CLeaderboardDownloadHandler : LeaderboardCall {
  int32_t requestId = -1;
};
// Owns the handlers: NewCall inserts, EndCall erases and deletes. Shut-down empties it by ending
// the first element until none is left.
std::set<LeaderboardCall*> g_Calls;

SteamUserStatsInterface* Stats() { return Steam_UserStats(); }

// Creates a handler of the wanted type, sets the function to run and the number of the result it
// waits for, and registers it in g_Calls. It is not armed yet: the caller fills in its own fields,
// makes the client call and arms the handler with the returned handle.
template <typename Call>
Call* NewCall(void (*run)(SteamHandler*, const void*, bool), int32_t number) {
  auto* call = new Call;
  call->run = run;
  call->number = number;
  g_Calls.insert(call);
  return call;
}

// Disarming comes first, while the handler still exists, and deletion last. Result functions call
// this on their own handler, so they must not touch it afterwards.
void EndCall(LeaderboardCall* call) {
  Steam_DisarmCallResult(call, &call->armed);
  g_Calls.erase(call);
  delete call;
}

// Returns a copy, with a null name turned into an empty string, so the result can go straight to a
// %s. Stats() must not be null here.
std::string BoardName(SteamLeaderboard board) {
  const char* name = Stats()->GetLeaderboardName(board);
  return name != nullptr ? name : "";
}

LeaderboardCacheEntry* FindEntry(const char* name) {
  for (LeaderboardCacheEntry& entry : g_Boards)
    if (std::strncmp(entry.name, name, kSteamNameLength) == 0) return &entry;
  return nullptr;
}

// The caller must have checked that the name is absent. The returned pointer holds only until the
// next change to g_Boards, as growth moves the entries. Space grows in steps: with 64 entries in a
// capacity of 64, the next name first reserves 128.
LeaderboardCacheEntry* AddEntry(const char* name) {
  if (g_Boards.size() == g_Boards.capacity()) g_Boards.reserve(g_Boards.size() + kCacheGrowth);
  g_Boards.emplace_back();
  Steam_CopyName(g_Boards.back().name, name);
  return &g_Boards.back();
}

HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
  for (HTTP_REQ_CONTEXT* record = g_AsyncRequests; record != nullptr; record = record->next)
    if (record->id == id) return record;
  return nullptr;
}

void OnLeaderboardFound(SteamHandler* self, const void* record, bool ioFailure);
void OnScoreUploaded(SteamHandler* self, const void* record, bool ioFailure);
void OnEntriesDownloaded(SteamHandler* self, const void* record, bool ioFailure);

// Takes everything from the handler, so the first attempt and a retry run the same code. Arming
// again reuses the same handler object.
void SendLookup(CLeaderboardFindHandler* find) {
  SteamCallHandle call = find->create ? Stats()->FindOrCreateLeaderboard(find->name, find->sortMethod, find->displayType)
                                      : Stats()->FindLeaderboard(find->name);
  Steam_ArmCallResult(find, &find->armed, call);
}

// Sort method and display type matter only when create is true; a plain lookup passes zeros that
// are never sent.
void StartLookup(const char* name, bool create, int32_t sortMethod, int32_t displayType) {
  auto* find = NewCall<CLeaderboardFindHandler>(OnLeaderboardFound, kSteamLeaderboardFindResult);
  Steam_CopyName(find->name, name);
  find->create = create;
  find->sortMethod = sortMethod;
  find->displayType = displayType;
  SendLookup(find);
}

void StartUpload(SteamLeaderboard board, int32_t score) {
  auto* upload = NewCall<CLeaderboardUploadHandler>(OnScoreUploaded, kSteamLeaderboardScoreUploaded);
  Steam_ArmCallResult(upload, &upload->armed, Stats()->UploadLeaderboardScore(board, 1, score, nullptr, 0));
}

void StartDownload(SteamLeaderboard board, int32_t requestId, int32_t kind, int32_t start, int32_t end) {
  auto* download = NewCall<CLeaderboardDownloadHandler>(OnEntriesDownloaded, kSteamLeaderboardScoresDownloaded);
  // The result record names the board but not the game's request, so the id travels with the
  // handler and OnEntriesDownloaded finds the request by it.
  download->requestId = requestId;
  Steam_ArmCallResult(download, &download->armed, Stats()->DownloadLeaderboardEntries(board, kind, start, end));
}

// The handle of a board, or false while it is not known: the first time a name is asked for, a lookup goes
// out.
bool FindLeaderboardHandle(const char* name, SteamLeaderboard* handle) {
  if (LeaderboardCacheEntry* entry = FindEntry(name)) {
    // The handle is written only when found, so a caller must use it only after a true result. An
    // entry not yet found returns false without another lookup, because one is already on its way.
    if (entry->found) *handle = entry->handle;
    return entry->found;
  }
  AddEntry(name);
  StartLookup(name, false, 0, 0);
  return false;
}

void FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
  LeaderboardCacheEntry* entry = FindEntry(name);
  // A known board or a create in flight needs nothing more. An entry that has only a plain lookup
  // behind it goes on, since that lookup would not create the board.
  if (entry != nullptr && (entry->found || entry->createRequested)) return;
  if (entry == nullptr) entry = AddEntry(name);
  entry->createRequested = true;
  StartLookup(name, true, sortMethod, displayType);
}

void SendQueuedRequest(const QueuedLeaderboardRequest& q, SteamLeaderboard board) {
  if (q.isUpload) {
    g_Console->Output("Sending queued LB post: %s, %d \n", BoardName(board).c_str(), q.score);
    StartUpload(board, q.score);
  } else {
    g_Console->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", q.name, q.requestId, q.kind, q.start, q.end);
    StartDownload(board, q.requestId, q.kind, q.start, q.end);
  }
}

void OnLeaderboardFound(SteamHandler* self, const void* data, bool ioFailure) {
  auto* find = static_cast<CLeaderboardFindHandler*>(self);
  const auto* record = static_cast<const SteamLeaderboardFindResult*>(data);
  // The entry is searched for again by name, as a stored pointer could have been invalidated by
  // names added or removed since the call was made.
  LeaderboardCacheEntry* entry = FindEntry(find->name);
  if (entry == nullptr) {
    g_Console->Output("ERROR: failed to find entry for leaderboard: %s\n", find->name);
  } else if (ioFailure) {
    g_Console->Output("IO Error finding leaderboard \"%s\" - retrying\n", find->name);
    SendLookup(find);
    // Returns before EndCall, because the handler has just been armed again and must live on.
    return;
  } else if (record->found != 0) {
    g_Console->Output("found leaderboard: %s\n", find->name);
    entry->handle = record->board;
    entry->found = true;
    for (auto q = g_Queued.begin(); q != g_Queued.end();) {
      // The whole queue is checked, not just the name that was answered: a request goes out if its
      // board is known by now, and stays otherwise.
      LeaderboardCacheEntry* board = FindEntry(q->name);
      if (board == nullptr || !board->found) {
        ++q;
        continue;
      }
      // Copied before the erase, which destroys the queued element; the erase in turn hands back
      // the next position for the loop.
      QueuedLeaderboardRequest request = *q;
      q = g_Queued.erase(q);
      SendQueuedRequest(request, board->handle);
    }
  } else {
    g_Console->Output("Failed to find leaderboard \"%s\"\n", find->name);
    // Nothing will answer requests for this name now. Downloads are completed with status -1 so
    // the game still gets its event; uploads are dropped.
    for (auto q = g_Queued.begin(); q != g_Queued.end();) {
      if (std::strcmp(q->name, find->name) != 0) {
        ++q;
        continue;
      }
      if (!q->isUpload) {
        if (HTTP_REQ_CONTEXT* request = FindRequest(q->requestId)) {
          request->httpStatus = -1;
          request->state = kRequestComplete;
        }
      }
      q = g_Queued.erase(q);
    }
    *entry = g_Boards.back();
    // The last entry has been copied over the failed one, so dropping the tail removes that name
    // without shifting the rest. The order of the cache changes, which lookups by name do not
    // mind.
    g_Boards.pop_back();
  }
  EndCall(find);
}

void OnScoreUploaded(SteamHandler* self, const void* data, bool ioFailure) {
  auto* upload = static_cast<CLeaderboardUploadHandler*>(self);
  const auto* record = static_cast<const SteamLeaderboardScoreUploaded*>(data);
  std::string name = BoardName(record->board);
  if (!ioFailure && record->success != 0) {
    g_Console->Output("uploaded score %d to lb %s\n", record->score, name.c_str());
    EndCall(upload);
    return;
  }
  if (ioFailure)
    g_Console->Output("IO Error uploading score %d to \"%s\"\n", record->score, name.c_str());
  else
    g_Console->Output("Failed to upload score %d to \"%s\"\n", record->score, name.c_str());
  g_Console->Output("Retrying upload...\n");
  Steam_ArmCallResult(upload, &upload->armed,
                      Stats()->UploadLeaderboardScore(record->board, 1, record->score, nullptr, 0));
}

void OnEntriesDownloaded(SteamHandler* self, const void* data, bool ioFailure) {
  auto* download = static_cast<CLeaderboardDownloadHandler*>(self);
  const auto* record = static_cast<const SteamLeaderboardScoresDownloaded*>(data);
  HTTP_REQ_CONTEXT* request = FindRequest(download->requestId);
  if (request == nullptr) {
    g_Console->Output("ERROR: failed to identify context for leaderboard download result\n");
  } else {
    if (ioFailure) {
      g_Console->Output("Download leaderboard scores: IO Failure\n");
      request->httpStatus = -1;
    } else {
      request->httpStatus = 1;
      auto* block = reinterpret_cast<LeaderboardDownloadBlock*>(request->responseBuffer);
      // Keeps the count within the block's array: -1 becomes 0, and 250 becomes 100 with the later
      // entries left out.
      int32_t count = record->count < 0 ? 0 : record->count;
      if (count > kMaxDownloadedEntries) count = kMaxDownloadedEntries;
      block->board = record->board;
      Steam_CopyName(block->name, BoardName(record->board).c_str());
      block->count = count;
      g_Console->Output("got scores for lb:%s %d entries\n", block->name, count);
      for (int32_t i = 0; i < count; ++i) {
        // Cleared first, so an entry the client fails to deliver reads as zeros and not as
        // leftover buffer contents.
        block->entries[i] = {};
        Stats()->GetDownloadedLeaderboardEntry(record->entries, i, &block->entries[i], nullptr, 0);
      }
    }
    // Set last, after the status and the block are filled in, because completion is what releases
    // the request to its event.
    request->state = kRequestComplete;
  }
  EndCall(download);
}

// A persona name inside a JSON string: quotes and backslashes escaped, control characters as \u00XX.
void AppendJsonText(std::string* out, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    // Unsigned on purpose: where char is signed, the bytes of a UTF-8 name from 0x80 up would be
    // negative and fall into the control character branch.
    auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      *out += '\\';
      *out += *c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      *out += escaped;
    } else {
      *out += *c;
    }
  }
}

std::string EntriesJson(const LeaderboardDownloadBlock& block) {
  std::string json = "{\n\"entries\": [\n";
  SteamFriendsInterface* friends = Steam_Friends();
  for (int32_t i = 0; i < block.count; ++i) {
    const SteamLeaderboardEntry& entry = block.entries[i];
    const char* persona = friends != nullptr ? friends->GetFriendPersonaName(entry.user) : nullptr;
    json += "{ \"name\":\"";
    AppendJsonText(&json, persona != nullptr ? persona : "");
    // The fixed text takes 24 characters and two numbers at most 11 each, as in -2147483648, so 46
    // and the terminator fit.
    char tail[64];
    std::snprintf(tail, sizeof tail, "\" , \"score\":%d , \"rank\":%d }", entry.score, entry.globalRank);
    json += tail;
    // JSON allows no comma after the last element: with two entries, the first ends in a comma and
    // the second does not. With none, the array stays empty.
    json += i + 1 < block.count ? ",\n" : "\n";
  }
  json += "]}";
  return json;
}

// The download's event: "id", "status", and after a success "lb_name", "num_entries" and "entries".
int32_t Steam_LeaderboardResultEvent(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const auto* block = reinterpret_cast<const LeaderboardDownloadBlock*>(request->responseBuffer);
  double id = request->id;
  // A negative status means the block was never filled, so the name, count and entries are
  // reported as plain zeros. Each pair takes a key, a number and a text, the text being null for
  // numeric values.
  if (request->httpStatus.load() < 0) {
    *mapId = DsMap_CreateFromPairs(5, "id", id, nullptr, "status", -1.0, nullptr, "lb_name", 0.0, nullptr,
                                   "num_entries", 0.0, nullptr, "entries", 0.0, nullptr);
  } else {
    std::string json = EntriesJson(*block);
    *mapId = DsMap_CreateFromPairs(5, "id", id, nullptr, "status", 0.0, nullptr, "lb_name", 0.0, block->name,
                                   "num_entries", static_cast<double>(block->count), nullptr, "entries", 0.0,
                                   json.c_str());
  }
  return kAsyncSteam;
}

// A new download request, sent at once when the board's handle is known, else queued; its id, or -1.
double DownloadScores(const char* boardName, int32_t kind, int32_t start, int32_t end) {
  if (!Steam_LoggedOn()) {
    g_Console->Output("Download scores failed: must be logged on\n");
    return -1.0;
  }
  SteamName name;
  Steam_CopyName(name, boardName);
  // Made before the handle is known, so the game gets an id at once and can match it with the
  // later event whether the download is sent now or queued.
  auto* request = new HTTP_REQ_CONTEXT(nullptr, sizeof(LeaderboardDownloadBlock), Steam_LeaderboardResultEvent,
                                       nullptr, nullptr);
  SteamLeaderboard board = 0;
  if (FindLeaderboardHandle(name, &board)) {
    StartDownload(board, request->id, kind, start, end);
  } else {
    QueuedLeaderboardRequest q;
    Steam_CopyName(q.name, name);
    q.kind = kind;
    q.start = start;
    q.end = end;
    q.requestId = request->id;
    g_Queued.push_front(q);
  }
  return request->id;
}

void OnStatsStored(SteamHandler*, const void* data, bool) {
  const auto* record = static_cast<const SteamUserStatsStored*>(data);
  if (record->gameId != Steam_AppId()) return;
  if (record->result == 1)
    g_Console->Output("StoreStats - success\n");
  else if (record->result == 8)
    g_Console->Output("StoreStats - some failed to validate\n");
  else
    g_Console->Output("Error storing stats\n");
  // Cleared whatever the result was; otherwise one failed store would hold back every later one.
  g_StorePending = false;
}

void OnAchievementStored(SteamHandler*, const void* data, bool) {
  if (static_cast<const SteamUserAchievementStored*>(data)->gameId != Steam_AppId()) return;
  g_Console->Output("achievement store SUCCESS\n");
}

void OnStatsReceived(SteamHandler*, const void* data, bool) {
  const auto* record = static_cast<const SteamUserStatsReceived*>(data);
  if (record->gameId != Steam_AppId() || Stats() == nullptr) return;
  if (record->result == 1) {
    g_Console->Output("Received stats and achievements from Steam\n");
    // Opens the statistics functions below, which answer 0 without asking the client until this is
    // set.
    g_StatsReceived = true;
  } else {
    g_Console->Output("RequestStats - failed: %d\n", record->result);
  }
}

// Statistics writes: 1, and a store next frame, when the client took the change.
double Changed(bool ok) {
  if (!ok) return 0.0;
  g_StatsChanged = true;
  return 1.0;
}

}  // namespace

void Steam_StatsSetUp() {
  g_StatHandlers = new UserStatCallbacks;
  g_StatHandlers->stored.run = OnStatsStored;
  g_StatHandlers->achievementStored.run = OnAchievementStored;
  g_StatHandlers->received.run = OnStatsReceived;
  Steam_AddNotification(&g_StatHandlers->stored, kSteamUserStatsStored);
  Steam_AddNotification(&g_StatHandlers->achievementStored, kSteamUserAchievementStored);
  Steam_AddNotification(&g_StatHandlers->received, kSteamUserStatsReceived);
  g_Boards.clear();
  g_Boards.reserve(kCacheGrowth);
  g_StatsReceived = g_StatsChanged = g_StorePending = false;
  // Requested last, when the notifications are registered and the flags reset, so the answer finds
  // its handler and its flag is not wiped.
  if (Stats() != nullptr) Stats()->RequestCurrentStats();
}

void Steam_StatsFree() {
  if (g_StatHandlers != nullptr) {
    Steam_RemoveNotification(&g_StatHandlers->stored);
    Steam_RemoveNotification(&g_StatHandlers->achievementStored);
    Steam_RemoveNotification(&g_StatHandlers->received);
  }
  delete g_StatHandlers;
  g_StatHandlers = nullptr;
  g_Boards = {};
  g_Queued.clear();  // their asynchronous requests stay unanswered
  while (!g_Calls.empty()) EndCall(*g_Calls.begin());
  g_StatsReceived = g_StatsChanged = g_StorePending = false;
}

void Steam_StoreStatsIfChanged() {
  if (!g_StatsReceived || !g_StatsChanged || g_StorePending || Stats() == nullptr) return;
  g_Console->Output("StoreStats called\n");
  // If the client refuses, both flags stay as they are and the next call tries again.
  if (Stats()->StoreStats()) {
    g_StatsChanged = false;
    g_StorePending = true;
  }
}

double Steam_SetAchievement(const char* name) {
  return g_StatsReceived ? Changed(Stats()->SetAchievement(name)) : 0.0;
}

double Steam_ClearAchievement(const char* name) {
  return g_StatsReceived ? Changed(Stats()->ClearAchievement(name)) : 0.0;
}

double Steam_GetAchievement(const char* name) {
  bool achieved = false;
  // Gives 0 alike for values not yet received, a failed read and an achievement not earned;
  // Steam_StatsReady tells the first case apart.
  return g_StatsReceived && Stats()->GetAchievement(name, &achieved) && achieved ? 1.0 : 0.0;
}

double Steam_SetStatInt(const char* name, int32_t value) {
  return g_StatsReceived ? Changed(Stats()->SetStatInt(name, value)) : 0.0;
}

double Steam_SetStatFloat(const char* name, double value) {
  // The client keeps a float, so large or fine values are rounded: 16777217 is stored as 16777216.
  return g_StatsReceived ? Changed(Stats()->SetStatFloat(name, static_cast<float>(value))) : 0.0;
}

double Steam_SetStatAvgRate(const char* name, double count, double duration) {
  // Only the count is narrowed to float; the duration is passed on as a double.
  return g_StatsReceived ? Changed(Stats()->UpdateAvgRateStat(name, static_cast<float>(count), duration)) : 0.0;
}

double Steam_GetStatInt(const char* name) {
  int32_t value = 0;
  return g_StatsReceived && Stats()->GetStatInt(name, &value) ? value : 0.0;
}

double Steam_GetStatFloat(const char* name) {
  float value = 0;
  return g_StatsReceived && Stats()->GetStatFloat(name, &value) ? value : 0.0;
}

double Steam_GetStatAvgRate(const char* name) { return Steam_GetStatFloat(name); }

double Steam_ResetAllStats() {
  if (!g_StatsReceived) return 0.0;
  // False spares the achievements; Steam_ResetAllStatsAchievements passes true to reset them too.
  // Both mark a change, so the next store step sends the reset.
  Stats()->ResetAllStats(false);
  return Changed(true);
}

double Steam_ResetAllStatsAchievements() {
  if (!g_StatsReceived) return 0.0;
  Stats()->ResetAllStats(true);
  return Changed(true);
}

double Steam_StatsReady() { return g_StatsReceived ? 1.0 : 0.0; }

double Steam_CreateLeaderboard(const char* boardName, int32_t sortMethod, int32_t displayType) {
  if (!Steam_LoggedOn() || Stats() == nullptr) {
    g_Console->Output("Create leaderboard failed: must be logged on\n");
    return 0.0;
  }
  SteamName name;
  Steam_CopyName(name, boardName);
  FindOrCreateLeaderboard(name, sortMethod, displayType);
  // Means the request was accepted, not that the board exists; the answer arrives later in
  // OnLeaderboardFound.
  return 1.0;
}

double Steam_UploadScore(const char* boardName, int32_t score) {
  if (!Steam_LoggedOn() || Stats() == nullptr) {
    g_Console->Output("Upload score failed: must be logged on\n");
    return 0.0;
  }
  SteamName name;
  Steam_CopyName(name, boardName);
  SteamLeaderboard board = 0;
  if (FindLeaderboardHandle(name, &board)) {
    StartUpload(board, score);
  } else {
    QueuedLeaderboardRequest q;
    // Queued under the same SteamName copy that was used as the cache key, so the answer to the
    // lookup matches this request.
    Steam_CopyName(q.name, name);
    q.isUpload = true;
    q.score = score;
    g_Queued.push_front(q);
  }
  // Also 1 for a queued score, which is later dropped with just a console line if the board turns
  // out not to exist.
  return 1.0;
}

double Steam_DownloadScores(const char* name, int32_t start, int32_t end) {
  // The three download functions differ in the kind they pass: 0 here, 1 around the user, 2 for
  // friends, which takes no range and sends 0 and 0.
  return Stats() != nullptr ? DownloadScores(name, 0, start, end) : -1.0;
}

double Steam_DownloadScoresAroundUser(const char* name, int32_t start, int32_t end) {
  return Stats() != nullptr ? DownloadScores(name, 1, start, end) : -1.0;
}

double Steam_DownloadFriendsScores(const char* name) { return Stats() != nullptr ? DownloadScores(name, 2, 0, 0) : -1.0; }
