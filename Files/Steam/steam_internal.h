// What the Steam module's files share: the loaded library's entry points, the interface accessors, the
// call-result arming, and the set-up and freeing of the statistics and remote-storage parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Steam/steam_client.h"

// The library and its entry points; all null while it is not loaded.
struct SteamLibrary {
  void* handle = nullptr;
  SteamAPI_InitFn init = nullptr;
  SteamAPI_RunCallbacksFn runCallbacks = nullptr;
  SteamAPI_ShutdownFn shutdown = nullptr;
  SteamClientFn client = nullptr;
  SteamFriendsFn friends = nullptr;
  SteamRemoteStorageFn remoteStorage = nullptr;
  SteamScreenshotsFn screenshots = nullptr;
  SteamUserFn user = nullptr;
  SteamUserStatsFn userStats = nullptr;
  SteamUtilsFn utils = nullptr;
  SteamAPI_RegisterCallbackFn registerCallback = nullptr;
  SteamAPI_UnregisterCallbackFn unregisterCallback = nullptr;
  SteamAPI_RegisterCallResultFn registerCallResult = nullptr;
  SteamAPI_UnregisterCallResultFn unregisterCallResult = nullptr;
};
extern SteamLibrary g_SteamLibrary;

// The interface objects, null when the library gives none (the start refuses objects of another layout).
SteamFriendsInterface* Steam_Friends();
SteamRemoteStorageInterface* Steam_RemoteStorage();
SteamUserStatsInterface* Steam_UserStats();

// True when the user interface reports the user logged on.
bool Steam_LoggedOn();
// The application id from the utilities interface (0 without one).
uint32_t Steam_AppId();

// Notifications: the handler receives every record of its number until it is removed.
void Steam_AddNotification(SteamHandler* handler, int32_t number);
void Steam_RemoveNotification(SteamHandler* handler);
// Call results: *armed holds the handle the handler waits for (0 for none); arming removes the old one
// first, disarming removes it and sets 0.
void Steam_ArmCallResult(SteamHandler* handler, SteamCallHandle* armed, SteamCallHandle call);
void Steam_DisarmCallResult(SteamHandler* handler, SteamCallHandle* armed);

// A leaderboard name is kept to its first 128 characters; its fields have room for a terminator behind them.
constexpr size_t kSteamNameLength = 128;
using SteamName = char[kSteamNameLength + 1];
// The name cut to its first kSteamNameLength characters.
void Steam_CopyName(SteamName& field, const char* name);

// The parts Steam_Init sets up and Steam_Shutdown frees.
void Steam_StatsSetUp();
void Steam_StatsFree();
void Steam_StoreStatsIfChanged();
void Steam_RemoteStorageSetUp();
void Steam_RemoteStorageFree();
