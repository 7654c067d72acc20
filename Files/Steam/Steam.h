// The Steam client services: the client library loaded at run time when it is there, its start-up, frame
// and shut-down, and the operations the steam_* built-ins call (overlay, user, screenshots, cloud files,
// workshop publishing, statistics, achievements and leaderboards). Without the library, or when its start
// fails, the game runs on without Steam and none of the operations is called.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Start-up: writes steam_appid.txt beside the executable for a positive application id, loads the library
// and starts the client; a failure is printed and remembered for the rest of the process.
void Steam_Init();
// Reads "SteamAppId" of section "Mac" of an ini file and, when it is not 0, starts Steam with that id
// without writing the id file.
void MacAppSteamInit(const char* iniPath);
// Once per frame: the client's pending notifications and results, then the statistics store step.
void Steam_Update();
// End of a run: frees the module's state, shuts the client down and unloads the library.
void Steam_Shutdown();
bool Steam_IsInitialised();

// Loading (Steam_Init calls them): the library from the executable's folder, else the standard search path,
// with every entry point; false, with the reason recorded, when the file or an entry point is missing.
bool Steam_LoadLibrary();
bool Steam_ResolveFunctions();
void Steam_FreeLibrary();

// Overlay, user and screenshots.
double Steam_ActivateOverlay(int32_t page);
// The persona name; "Unknown" without a friends interface.
std::string Steam_GetPersonaName();
double Steam_IsOverlayEnabled();
double Steam_IsOverlayActivated();
double Steam_IsUserLoggedOn();
double Steam_GetUserSteamId();
double Steam_IsScreenshotRequested();
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);

// Remote storage and the workshop.
double Steam_IsCloudEnabledForApp();
double Steam_IsCloudEnabledForAccount();
double Steam_FilePersisted(const char* name);
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();
double Steam_FileWrite(const char* name, const char* data, int32_t size);
double Steam_FileWriteFile(const char* cloudName, const char* localName);
// The file's bytes; nothing when it is missing, empty or read short.
std::optional<std::string> Steam_FileRead(const char* name);
double Steam_FileDelete(const char* name);
double Steam_FileExists(const char* name);
double Steam_FileSize(const char* name);
double Steam_FileShare(const char* name);
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);

// Statistics and achievements (0 until the client has delivered the user's statistics).
double Steam_SetAchievement(const char* name);
double Steam_GetAchievement(const char* name);
double Steam_ClearAchievement(const char* name);
double Steam_SetStatInt(const char* name, int32_t value);
double Steam_SetStatFloat(const char* name, double value);
double Steam_SetStatAvgRate(const char* name, double count, double duration);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
double Steam_ResetAllStats();
double Steam_ResetAllStatsAchievements();
double Steam_StatsReady();

// Leaderboards. The downloads give the id of the asynchronous request whose event (sub-type 69) carries
// the entries, or -1.
double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
double Steam_UploadScore(const char* name, int32_t score);
double Steam_DownloadScores(const char* name, int32_t start, int32_t end);
double Steam_DownloadScoresAroundUser(const char* name, int32_t start, int32_t end);
double Steam_DownloadFriendsScores(const char* name);
