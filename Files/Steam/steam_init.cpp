// Steam start-up, frame and shut-down: the client library loaded with dlopen, the application id file, the
// interface objects checked for this runner's layout, and the small services of the friends, utilities,
// user and screenshots interfaces (overlay, persona name, logged-on state, user id, screenshots).
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Main.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/steam_internal.h"
#include "Platform/MemoryManager.h"

SteamLibrary g_SteamLibrary;

namespace {

bool g_LookupFailed = false;
bool g_SteamUp = false;
bool g_StartFailed = false;  // for the rest of the process
const char* g_FailReason = "";

struct SteamInterfaces {
  SteamClientInterface* client = nullptr;
  SteamFriendsInterface* friends = nullptr;
  SteamRemoteStorageInterface* remoteStorage = nullptr;
  SteamScreenshotsInterface* screenshots = nullptr;
  SteamUserInterface* user = nullptr;
  SteamUserStatsInterface* userStats = nullptr;
  SteamUtilsInterface* utils = nullptr;
};
SteamInterfaces g_Interfaces;

// The overlay handler (notification 331) and the screenshot handler (2302), each with its byte.
struct CSteamFriendsCallbacks : SteamHandler {
  uint8_t overlayActive = 0;
};
struct ScreenshotCallbacks : SteamHandler {
  uint8_t screenshotRequested = 0;
};
CSteamFriendsCallbacks g_OverlayHandler;
ScreenshotCallbacks g_ScreenshotHandler;

void OnOverlayActivated(SteamHandler*, const void* record, bool) {
  if (static_cast<const SteamOverlayActivated*>(record)->active != 0) {
    g_OverlayHandler.overlayActive = 1;
    g_Console->Output("Steam overlay now active\n");
  } else {
    g_OverlayHandler.overlayActive = 0;
    g_Console->Output("Steam overlay now inactive\n");
  }
}

void OnScreenshotRequested(SteamHandler*, const void*, bool) { g_ScreenshotHandler.screenshotRequested = 1; }

void PrintClientWarning(int32_t, const char* text) {
  if (text != nullptr) g_Console->Output("%s", text);
}

// The entry points by name, in the order they are looked up.
struct EntryPoint {
  const char* name;
  void** slot;
};
template <typename Fn>
void** Slot(Fn* fn) {
  return reinterpret_cast<void**>(fn);
}
const EntryPoint kEntryPoints[] = {
    {"SteamAPI_Init", Slot(&g_SteamLibrary.init)},
    {"SteamAPI_RunCallbacks", Slot(&g_SteamLibrary.runCallbacks)},
    {"SteamAPI_Shutdown", Slot(&g_SteamLibrary.shutdown)},
    {"SteamClient", Slot(&g_SteamLibrary.client)},
    {"SteamFriends", Slot(&g_SteamLibrary.friends)},
    {"SteamRemoteStorage", Slot(&g_SteamLibrary.remoteStorage)},
    {"SteamScreenshots", Slot(&g_SteamLibrary.screenshots)},
    {"SteamUser", Slot(&g_SteamLibrary.user)},
    {"SteamUserStats", Slot(&g_SteamLibrary.userStats)},
    {"SteamUtils", Slot(&g_SteamLibrary.utils)},
    {"SteamAPI_RegisterCallback", Slot(&g_SteamLibrary.registerCallback)},
    {"SteamAPI_UnregisterCallback", Slot(&g_SteamLibrary.unregisterCallback)},
    {"SteamAPI_RegisterCallResult", Slot(&g_SteamLibrary.registerCallResult)},
    {"SteamAPI_UnregisterCallResult", Slot(&g_SteamLibrary.unregisterCallResult)},
};

// Whether none of an interface object's entry points is null. The objects hold nothing after their magic
// and version but entry points, so each pointer-sized slot from there to the end is one.
template <typename Interface>
bool HasEveryEntryPoint(const Interface& object) {
  constexpr size_t kFirst = 2 * sizeof(uint32_t);
  static_assert(offsetof(Interface, version) + sizeof(uint32_t) == kFirst &&
                    (sizeof(Interface) - kFirst) % sizeof(void*) == 0,
                "an interface object holds only its magic, its version and entry points");
  for (size_t at = kFirst; at < sizeof(Interface); at += sizeof(void*)) {
    void* entry = nullptr;
    std::memcpy(&entry, reinterpret_cast<const char*>(&object) + at, sizeof entry);
    if (entry == nullptr) return false;
  }
  return true;
}

// An interface object of this runner's layout with all its entry points, or null; false for an object of
// any other layout or with a null entry point, which the runner would call.
template <typename Interface>
bool TakeInterface(Interface* (*accessor)(), Interface** out) {
  Interface* object = accessor();
  if (object != nullptr && (object->magic != STEAM_LAYER_MAGIC || object->version != STEAM_LAYER_VERSION ||
                            !HasEveryEntryPoint(*object)))
    return false;
  *out = object;
  return true;
}

bool TakeInterfaces() {
  const SteamLibrary& s = g_SteamLibrary;
  SteamInterfaces found;
  bool ok = TakeInterface(s.client, &found.client) && TakeInterface(s.friends, &found.friends) &&
            TakeInterface(s.remoteStorage, &found.remoteStorage) && TakeInterface(s.screenshots, &found.screenshots) &&
            TakeInterface(s.user, &found.user) && TakeInterface(s.userStats, &found.userStats) &&
            TakeInterface(s.utils, &found.utils);
  if (ok) g_Interfaces = found;
  return ok;
}

// The application id file beside the executable; a folder it cannot be written in is reported and passed.
void WriteAppIdFile(int32_t appId) {
  std::string path = Run_GetExecutableDirectory() + "steam_appid.txt";
  g_Console->Output("steamfile:%s\n", path.c_str());
  FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) {
    g_Console->Output("Failed to open %s\n", path.c_str());
    return;
  }
  std::fprintf(file, "%d", appId);
  std::fclose(file);
}

bool StartClient() {
  if (!Steam_LoadLibrary()) return false;
  if (!g_SteamLibrary.init()) {
    g_Console->Output("SteamAPI_Init() failed\n");
    g_FailReason = "Steam must be running to play this game (SteamAPI_Init() failed)";
    return false;
  }
  if (!TakeInterfaces()) {
    g_FailReason = "Failed to find steam api functions";
    g_SteamLibrary.shutdown();
    return false;
  }
  if (g_Interfaces.client != nullptr) g_Interfaces.client->SetWarningMessageHook(PrintClientWarning);
  Steam_StatsSetUp();
  Steam_RemoteStorageSetUp();
  g_ScreenshotHandler.screenshotRequested = 0;
  g_ScreenshotHandler.run = OnScreenshotRequested;
  Steam_AddNotification(&g_ScreenshotHandler, kSteamScreenshotRequested);
  if (g_Interfaces.screenshots != nullptr) g_Interfaces.screenshots->HookScreenshots(true);
  g_OverlayHandler.overlayActive = 0;
  g_OverlayHandler.run = OnOverlayActivated;
  Steam_AddNotification(&g_OverlayHandler, kSteamOverlayActivated);
  return true;
}

}  // namespace

SteamFriendsInterface* Steam_Friends() { return g_Interfaces.friends; }
SteamRemoteStorageInterface* Steam_RemoteStorage() { return g_Interfaces.remoteStorage; }
SteamUserStatsInterface* Steam_UserStats() { return g_Interfaces.userStats; }

bool Steam_LoggedOn() { return g_Interfaces.user != nullptr && g_Interfaces.user->LoggedOn(); }
uint32_t Steam_AppId() { return g_Interfaces.utils != nullptr ? g_Interfaces.utils->GetAppID() : 0; }

void Steam_AddNotification(SteamHandler* handler, int32_t number) {
  handler->number = number;
  g_SteamLibrary.registerCallback(handler, number);
}

void Steam_RemoveNotification(SteamHandler* handler) { g_SteamLibrary.unregisterCallback(handler); }

void Steam_ArmCallResult(SteamHandler* handler, SteamCallHandle* armed, SteamCallHandle call) {
  Steam_DisarmCallResult(handler, armed);
  *armed = call;
  g_SteamLibrary.registerCallResult(handler, call);
}

void Steam_DisarmCallResult(SteamHandler* handler, SteamCallHandle* armed) {
  if (*armed != 0) g_SteamLibrary.unregisterCallResult(handler, *armed);
  *armed = 0;
}

void Steam_CopyName(SteamName& field, const char* name) {
  std::snprintf(field, sizeof field, "%s", name != nullptr ? name : "");
}

bool Steam_IsInitialised() { return g_SteamUp; }

bool Steam_ResolveFunctions() {
  g_LookupFailed = false;
  for (const EntryPoint& e : kEntryPoints) {
    dlerror();
    *e.slot = dlsym(g_SteamLibrary.handle, e.name);
    if (*e.slot == nullptr) {
      const char* why = dlerror();
      g_Console->Output("ERROR: Failed to find function %s error %d\n", e.name, errno);
      if (why != nullptr) g_Console->Output("%s\n", why);
      g_LookupFailed = true;
    }
  }
  return !g_LookupFailed;
}

bool Steam_LoadLibrary() {
  // The runner's own folder first, then the standard search path; never the game's or the save area.
  std::string beside = Run_GetExecutableDirectory() + STEAM_LIBRARY_NAME;
  errno = 0;
  g_SteamLibrary.handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (g_SteamLibrary.handle == nullptr) g_SteamLibrary.handle = dlopen(STEAM_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (g_SteamLibrary.handle == nullptr) {
    int code = errno;
    const char* why = dlerror();
    g_Console->Output("ERROR: Failed to load " STEAM_LIBRARY_NAME " error %d\n", code);
    if (why != nullptr) g_Console->Output("%s\n", why);
    g_FailReason = "Error loading " STEAM_LIBRARY_NAME;
    return false;
  }
  if (!Steam_ResolveFunctions()) {
    g_FailReason = "Failed to find steam api functions";
    return false;
  }
  return true;
}

void Steam_FreeLibrary() {
  if (g_SteamLibrary.handle != nullptr) dlclose(g_SteamLibrary.handle);
  g_SteamLibrary = {};
  g_Interfaces = {};
}

void Steam_Init() {
  if (g_SteamUp || g_StartFailed) {
    g_Console->Output("Steam already initialised\n");
    return;
  }
  int32_t appId = g_GameHeader.steamAppId;
  if (appId == 0) return;
  if (appId > 0) WriteAppIdFile(appId);  // a negative id came from MacAppSteamInit: no file
  g_Console->Output("Steam_Init\n");
  if (StartClient()) {
    g_SteamUp = true;
    return;
  }
  g_StartFailed = true;
  g_Console->Output("SteamInit failed: %s\n", g_FailReason);
  Steam_FreeLibrary();
}

void MacAppSteamInit(const char* iniPath) {
  int32_t size = 0;
  uint8_t* text = LoadSave_ReadWholeFile(iniPath, &size);
  CIniFile ini;
  if (text != nullptr) ini.OpenFromString(reinterpret_cast<const char*>(text));
  MemoryManager_Free(text);
  int32_t appId = ini.ReadInt("Mac", "SteamAppId", 0);
  g_Console->Output("MacAppSteamInit %d\n", appId);
  if (appId == 0) return;
  g_GameHeader.steamAppId = appId > 0 ? -appId : appId;
  Steam_Init();
}

void Steam_Update() {
  if (!g_SteamUp) return;
  g_SteamLibrary.runCallbacks();
  Steam_StoreStatsIfChanged();
}

void Steam_Shutdown() {
  if (!g_SteamUp) return;
  g_Console->Output("Steam_Shutdown\n");
  Steam_StatsFree();
  Steam_RemoteStorageFree();
  Steam_RemoveNotification(&g_ScreenshotHandler);
  Steam_RemoveNotification(&g_OverlayHandler);
  g_SteamLibrary.shutdown();
  g_SteamUp = false;
  Steam_FreeLibrary();
}

double Steam_ActivateOverlay(int32_t page) {
  static const char* const kPages[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};
  if (page < 0 || page > 5 || g_Interfaces.friends == nullptr) return 0.0;
  g_Interfaces.friends->ActivateGameOverlay(kPages[page]);
  return 1.0;
}

std::string Steam_GetPersonaName() {
  if (g_Interfaces.friends == nullptr) return "Unknown";
  const char* name = g_Interfaces.friends->GetPersonaName();
  return name != nullptr ? name : "";
}

double Steam_IsOverlayEnabled() {
  return g_Interfaces.utils != nullptr && g_Interfaces.utils->IsOverlayEnabled() ? 1.0 : 0.0;
}

double Steam_IsOverlayActivated() { return g_OverlayHandler.overlayActive != 0 ? 1.0 : 0.0; }

double Steam_IsUserLoggedOn() { return Steam_LoggedOn() ? 1.0 : 0.0; }

double Steam_GetUserSteamId() {
  return g_Interfaces.user != nullptr ? static_cast<double>(g_Interfaces.user->GetSteamID()) : 0.0;
}

double Steam_IsScreenshotRequested() {
  uint8_t requested = g_ScreenshotHandler.screenshotRequested;
  g_ScreenshotHandler.screenshotRequested = 0;
  return requested != 0 ? 1.0 : 0.0;
}

double Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
  std::string path = LoadSave_ReadPath(file);
  if (path.empty()) {
    g_Console->Output("steam_send_screenshot: failed to find file %s\n", file);
    return -1.0;
  }
  if (g_Interfaces.screenshots == nullptr) return 0.0;
  return static_cast<double>(g_Interfaces.screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
