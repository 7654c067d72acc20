// Steam remote storage: the user's cloud files for the game (queries, writes from memory and from a local
// file, reads, deletes, sharing) and the two-stage workshop publish: every file shared first, then published
// once the last share has succeeded.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/steam_internal.h"

namespace {

// A share's call result. A plain share only reports; a share started by a publish also drives the publish.
struct CFileShareResultHandler : SteamHandler {
  SteamCallHandle armed = 0;
  bool forPublish = false;
};

// The publish in progress, and its call result (made at start-up).
struct RemoteStorageCallbacks : SteamHandler {
  SteamCallHandle armed = 0;
};
struct WorkshopPublish {
  bool inProgress = false;
  bool shareFailed = false;
  int32_t outstandingShares = 0;
  std::string file, preview, title, description;
};
WorkshopPublish g_Publish;
RemoteStorageCallbacks* g_PublishResult = nullptr;
// Every share still waiting for its result; freed at shut-down.
std::set<CFileShareResultHandler*> g_Shares;

SteamRemoteStorageInterface* Storage() { return Steam_RemoteStorage(); }

bool Exists(const char* name) { return Storage() != nullptr && Storage()->FileExists(name); }

void OnPublished(SteamHandler*, const void* record, bool ioFailure) {
  int32_t result = static_cast<const SteamPublishFileResult*>(record)->result;
  if (result != 1 || ioFailure)
    g_Console->Output("Error publishing to workshop - error code %d\n", result);
  else
    g_Console->Output("workshop publish success\n");
  g_Publish.inProgress = false;
  Steam_DisarmCallResult(g_PublishResult, &g_PublishResult->armed);
}

// The last share of a publish has completed: publish, unless one of them failed.
void PublishAfterShares() {
  if (g_Publish.shareFailed || Storage() == nullptr) {
    g_Publish.inProgress = false;
    return;
  }
  const WorkshopPublish& p = g_Publish;
  SteamCallHandle call = Storage()->PublishWorkshopFile(p.file.c_str(), p.preview.c_str(), Steam_AppId(),
                                                        p.title.c_str(), p.description.c_str(), 0, nullptr, 0);
  Steam_ArmCallResult(g_PublishResult, &g_PublishResult->armed, call);
}

void OnShared(SteamHandler* self, const void* record, bool ioFailure) {
  auto* handler = static_cast<CFileShareResultHandler*>(self);
  int32_t result = static_cast<const SteamFileShareResult*>(record)->result;
  bool failed = true;
  if (ioFailure)
    g_Console->Output(handler->forPublish ? "File share failed: IO Failure\n" : "File share failed : IO Failure\n");
  else if (result != 1)
    g_Console->Output("File share failed with error: %d\n", result);
  else {
    g_Console->Output("File share success\n");
    failed = false;
  }
  bool forPublish = handler->forPublish;
  Steam_DisarmCallResult(handler, &handler->armed);
  g_Shares.erase(handler);
  delete handler;
  if (!forPublish) return;
  if (failed) g_Publish.shareFailed = true;
  if (--g_Publish.outstandingShares > 0) return;
  PublishAfterShares();
}

void StartShare(const char* name, bool forPublish) {
  auto* handler = new CFileShareResultHandler;
  handler->run = OnShared;
  handler->number = kSteamFileShareResult;
  handler->forPublish = forPublish;
  g_Shares.insert(handler);
  Steam_ArmCallResult(handler, &handler->armed, Storage()->FileShare(name));
}

}  // namespace

void Steam_RemoteStorageSetUp() {
  g_Publish = {};
  g_PublishResult = new RemoteStorageCallbacks;
  g_PublishResult->run = OnPublished;
  g_PublishResult->number = kSteamPublishFileResult;
}

void Steam_RemoteStorageFree() {
  if (g_PublishResult != nullptr) Steam_DisarmCallResult(g_PublishResult, &g_PublishResult->armed);
  delete g_PublishResult;
  g_PublishResult = nullptr;
  for (CFileShareResultHandler* handler : g_Shares) {
    Steam_DisarmCallResult(handler, &handler->armed);
    delete handler;
  }
  g_Shares.clear();
  g_Publish = {};
}

double Steam_IsCloudEnabledForApp() { return Storage() != nullptr && Storage()->IsCloudEnabledForApp() ? 1.0 : 0.0; }

double Steam_IsCloudEnabledForAccount() {
  return Storage() != nullptr && Storage()->IsCloudEnabledForAccount() ? 1.0 : 0.0;
}

double Steam_FilePersisted(const char* name) { return Storage() != nullptr && Storage()->FilePersisted(name) ? 1.0 : 0.0; }

double Steam_GetQuotaTotal() {
  int32_t total = 0, available = 0;
  if (Storage() != nullptr) Storage()->GetQuota(&total, &available);
  return total;
}

double Steam_GetQuotaFree() {
  int32_t total = 0, available = 0;
  if (Storage() != nullptr) Storage()->GetQuota(&total, &available);
  return available;
}

double Steam_FileWrite(const char* name, const char* data, int32_t size) {
  if (Storage() == nullptr) return 0.0;
  Storage()->PrepareFileWrite(name);
  if (!Storage()->FileWrite(name, data, size)) return 0.0;
  Storage()->SetFilePlatforms(name, -1);
  return 1.0;
}

double Steam_FileWriteFile(const char* cloudName, const char* localName) {
  std::string path = LoadSave_ReadPath(localName);
  if (path.empty()) {
    g_Console->Output("Failed to find local file %s\n", localName);
    return 0.0;
  }
  FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    g_Console->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0.0;
  }
  std::vector<char> data;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) data.insert(data.end(), block, block + got);
  std::fclose(file);
  if (data.size() > 0x7FFFFFFF) return 0.0;
  int32_t size = static_cast<int32_t>(data.size());
  data.push_back('\0');
  return Steam_FileWrite(cloudName, data.data(), size);
}

std::optional<std::string> Steam_FileRead(const char* name) {
  if (!Exists(name)) {
    g_Console->Output("File read failed: file does not exist\n");
    return std::nullopt;
  }
  int32_t size = Storage()->GetFileSize(name);
  if (size <= 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(size) + 1, '\0');
  if (Storage()->FileRead(name, bytes.data(), size) != size) return std::nullopt;
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

double Steam_FileDelete(const char* name) { return Storage() != nullptr && Storage()->FileDelete(name) ? 1.0 : 0.0; }

double Steam_FileExists(const char* name) { return Exists(name) ? 1.0 : 0.0; }

double Steam_FileSize(const char* name) { return Storage() != nullptr ? Storage()->GetFileSize(name) : 0.0; }

double Steam_FileShare(const char* name) {
  if (!Steam_LoggedOn()) {
    g_Console->Output("File share failed: must be logged on\n");
    return 0.0;
  }
  if (!Exists(name)) {
    g_Console->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0.0;
  }
  g_Console->Output("Uploading %s to cloud...\n", name);
  StartShare(name, false);
  return 1.0;
}

double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description) {
  bool withPreview = preview != nullptr && preview[0] != '\0';
  if (g_Publish.inProgress) {
    g_Console->Output("Workshop publish already in progress...\n");
    return 0.0;
  }
  if (!Exists(file)) {
    g_Console->Output("Write file \"%s\" to remote storage first\n", file);
    return 0.0;
  }
  if (withPreview && !Exists(preview)) {
    g_Console->Output("Write file \"%s\" to remote storage first\n", preview);
    return 0.0;
  }
  if (!Steam_LoggedOn()) {
    g_Console->Output("Workshop publish error - user must be logged on\n");
    return 0.0;
  }
  g_Console->Output("workshop publish - uploading to cloud...\n");
  StartShare(file, true);
  g_Publish.outstandingShares = 1;
  if (withPreview) {
    StartShare(preview, true);
    g_Publish.outstandingShares = 2;
  }
  g_Publish.inProgress = true;
  g_Publish.shareFailed = false;
  g_Publish.file = file;
  g_Publish.preview = preview != nullptr ? preview : "";
  g_Publish.title = title != nullptr ? title : "";
  g_Publish.description = description != nullptr ? description : "";
  return 1.0;
}
