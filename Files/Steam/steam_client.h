/* The client library's side of the Steam layer: the entry points a client library exports, the interface
 * objects its accessors hand out, the handler objects it calls back and the records it delivers, all in
 * this runner's own layout. The runner speaks to no other layout: every interface object begins with
 * STEAM_LAYER_MAGIC and STEAM_LAYER_VERSION and holds nothing after them but its entry points, and a library
 * whose objects do not, or leave an entry point null, is not used.
 * Plain C, so that a client library can be written in either language. */
#ifndef FILES_STEAM_STEAM_CLIENT_H
#define FILES_STEAM_STEAM_CLIENT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STEAM_LAYER_MAGIC 0x4C43544Bu /* "KTCL" in memory */
#define STEAM_LAYER_VERSION 1u

/* The file the runner loads. */
#define STEAM_LIBRARY_NAME "libsteam_api.so"

typedef uint64_t SteamCallHandle; /* an operation that completes later; 0 for none */
typedef uint64_t SteamLeaderboard;
typedef uint64_t SteamLeaderboardEntries;

/* A handler object. The library calls run (self, the record, whether the operation failed for I/O) only
 * from inside SteamAPI_RunCallbacks: for a notification every time one of its number arrives, for a call
 * result once, for the handle it was registered with. */
typedef struct SteamHandler SteamHandler;
struct SteamHandler {
  void (*run)(SteamHandler* self, const void* record, bool ioFailure);
  int32_t number; /* the notification or call-result number of its records */
};

/* Notification and call-result numbers, and their records. A result code of 1 means success. */
enum {
  kSteamOverlayActivated = 331,
  kSteamScreenshotRequested = 2302,
  kSteamUserStatsReceived = 1101,
  kSteamUserStatsStored = 1102,
  kSteamUserAchievementStored = 1103,
  kSteamLeaderboardFindResult = 1104,
  kSteamLeaderboardScoresDownloaded = 1105,
  kSteamLeaderboardScoreUploaded = 1106,
  kSteamFileShareResult = 1307,
  kSteamPublishFileResult = 1309,
};

typedef struct {
  uint8_t active; /* the overlay is now open */
} SteamOverlayActivated;
typedef struct {
  uint8_t unused;
} SteamScreenshotRequested;
typedef struct {
  uint64_t gameId;
  int32_t result;
} SteamUserStatsReceived;
typedef struct {
  uint64_t gameId;
  int32_t result;
} SteamUserStatsStored;
typedef struct {
  uint64_t gameId;
  char achievement[128];
} SteamUserAchievementStored;
typedef struct {
  SteamLeaderboard board;
  uint8_t found;
} SteamLeaderboardFindResult;
typedef struct {
  SteamLeaderboard board;
  SteamLeaderboardEntries entries;
  int32_t count;
} SteamLeaderboardScoresDownloaded;
typedef struct {
  uint8_t success;
  SteamLeaderboard board;
  int32_t score;
} SteamLeaderboardScoreUploaded;
typedef struct {
  int32_t result;
  uint64_t file;
} SteamFileShareResult;
typedef struct {
  int32_t result;
  uint64_t file;
} SteamPublishFileResult;

/* One downloaded leaderboard entry: 32 bytes. */
typedef struct {
  uint64_t user;
  int32_t globalRank;
  int32_t score;
  int32_t detailCount;
  int32_t reserved;
  uint64_t content;
} SteamLeaderboardEntry;

/* The interface objects. */
typedef struct {
  uint32_t magic, version;
  /* hook (severity, text) receives the client's warnings */
  void (*SetWarningMessageHook)(void (*hook)(int32_t severity, const char* text));
} SteamClientInterface;

typedef struct {
  uint32_t magic, version;
  const char* (*GetPersonaName)(void);
  const char* (*GetFriendPersonaName)(uint64_t user);
  void (*ActivateGameOverlay)(const char* dialog);
} SteamFriendsInterface;

typedef struct {
  uint32_t magic, version;
  uint32_t (*GetAppID)(void);
  bool (*IsOverlayEnabled)(void);
} SteamUtilsInterface;

typedef struct {
  uint32_t magic, version;
  bool (*LoggedOn)(void);
  uint64_t (*GetSteamID)(void);
} SteamUserInterface;

typedef struct {
  uint32_t magic, version;
  /* the screenshot's handle */
  uint32_t (*AddScreenshotToLibrary)(const char* file, const char* thumbnail, int32_t width, int32_t height);
  /* on: the game answers screenshot requests itself */
  void (*HookScreenshots)(bool on);
} SteamScreenshotsInterface;

typedef struct {
  uint32_t magic, version;
  bool (*IsCloudEnabledForApp)(void);
  bool (*IsCloudEnabledForAccount)(void);
  bool (*FilePersisted)(const char* name);
  bool (*GetQuota)(int32_t* total, int32_t* available);
  /* called before every write; its answer means nothing to the runner */
  bool (*PrepareFileWrite)(const char* name);
  bool (*FileWrite)(const char* name, const void* data, int32_t size);
  /* the platforms a written file is kept for (-1: all) */
  bool (*SetFilePlatforms)(const char* name, int32_t platforms);
  /* the bytes read, at most size */
  int32_t (*FileRead)(const char* name, void* buffer, int32_t size);
  bool (*FileDelete)(const char* name);
  bool (*FileExists)(const char* name);
  int32_t (*GetFileSize)(const char* name);
  SteamCallHandle (*FileShare)(const char* name);
  SteamCallHandle (*PublishWorkshopFile)(const char* file, const char* preview, uint32_t appId, const char* title,
                                         const char* description, int32_t visibility, const void* tags,
                                         int32_t kind);
} SteamRemoteStorageInterface;

typedef struct {
  uint32_t magic, version;
  bool (*RequestCurrentStats)(void);
  bool (*GetStatFloat)(const char* name, float* value);
  bool (*GetStatInt)(const char* name, int32_t* value);
  bool (*SetStatFloat)(const char* name, float value);
  bool (*SetStatInt)(const char* name, int32_t value);
  bool (*UpdateAvgRateStat)(const char* name, float count, double duration);
  bool (*GetAchievement)(const char* name, bool* achieved);
  bool (*SetAchievement)(const char* name);
  bool (*ClearAchievement)(const char* name);
  bool (*StoreStats)(void);
  bool (*ResetAllStats)(bool achievementsToo);
  SteamCallHandle (*FindOrCreateLeaderboard)(const char* name, int32_t sortMethod, int32_t displayType);
  SteamCallHandle (*FindLeaderboard)(const char* name);
  const char* (*GetLeaderboardName)(SteamLeaderboard board);
  /* kind 0 global, 1 around the user, 2 friends */
  SteamCallHandle (*DownloadLeaderboardEntries)(SteamLeaderboard board, int32_t kind, int32_t start, int32_t end);
  bool (*GetDownloadedLeaderboardEntry)(SteamLeaderboardEntries entries, int32_t index, SteamLeaderboardEntry* entry,
                                        int32_t* details, int32_t detailsMax);
  /* method 1 keeps the better of the old and the new score */
  SteamCallHandle (*UploadLeaderboardScore)(SteamLeaderboard board, int32_t method, int32_t score,
                                            const int32_t* details, int32_t detailCount);
} SteamUserStatsInterface;

/* The exported entry points, in the order the runner looks them up. */
typedef bool (*SteamAPI_InitFn)(void);
typedef void (*SteamAPI_RunCallbacksFn)(void);
typedef void (*SteamAPI_ShutdownFn)(void);
typedef SteamClientInterface* (*SteamClientFn)(void);
typedef SteamFriendsInterface* (*SteamFriendsFn)(void);
typedef SteamRemoteStorageInterface* (*SteamRemoteStorageFn)(void);
typedef SteamScreenshotsInterface* (*SteamScreenshotsFn)(void);
typedef SteamUserInterface* (*SteamUserFn)(void);
typedef SteamUserStatsInterface* (*SteamUserStatsFn)(void);
typedef SteamUtilsInterface* (*SteamUtilsFn)(void);
typedef void (*SteamAPI_RegisterCallbackFn)(SteamHandler* handler, int32_t number);
typedef void (*SteamAPI_UnregisterCallbackFn)(SteamHandler* handler);
typedef void (*SteamAPI_RegisterCallResultFn)(SteamHandler* handler, SteamCallHandle call);
typedef void (*SteamAPI_UnregisterCallResultFn)(SteamHandler* handler, SteamCallHandle call);

#ifdef __cplusplus
}
#endif

#endif
