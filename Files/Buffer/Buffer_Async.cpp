// Buffers saved and loaded in the background: the group state, the pending entries, the request record
// and its work in the asynchronous pass.
#include "Files/Buffer/Buffer_Async.h"

#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Buffer/Buffer_Block.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

BufferAsyncOptions g_BufferAsyncOptions;

namespace {

char* g_GroupName = nullptr;  // the open group; null when none is open
BufferAsyncEntry* g_PendingSaves = nullptr;
BufferAsyncEntry* g_PendingLoads = nullptr;

void FreeEntries(BufferAsyncEntry* entry) {
  while (entry != nullptr) {
    BufferAsyncEntry* next = entry->next;
    MemoryManager_Free(entry->fileName);
    MemoryManager_Free(entry->snapshot);
    delete entry;
    entry = next;
  }
}

void SaveEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const BufferAsyncEntry& entry, const std::string& name) {
  if (!LoadSave_SaveFile(name.c_str(), entry.snapshot, entry.size)) request->status = 0;
}

void LoadEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const BufferAsyncEntry& entry, const std::string& name) {
  // A buffer deleted since the call is skipped, even when a new one has taken its id.
  IBuffer* buffer = Buffer_GetIfSame(entry.bufferId, entry.bufferSerial);
  int32_t length = 0;
  uint8_t* bytes = buffer != nullptr ? Buffer_ReadGameFile(name.c_str(), &length) : nullptr;
  if (bytes == nullptr) {
    request->status = 0;
    return;
  }
  Buffer_CopyFromMemory(buffer, bytes, length, 0, entry.size, entry.offset, true, false, false);
  MemoryManager_Free(bytes);
}

// The whole request, in the pass that first sees it.
void Work(HTTP_REQ_CONTEXT* record) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  if (request->state.load() != kRequestStarted) return;
  for (BufferAsyncEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
    // One path, so that the sandbox sees where the two lead together; no group is the save area itself.
    std::string name = request->groupName[0] != '\0' ? std::string(request->groupName) + "/" + entry->fileName
                                                     : std::string(entry->fileName);
    if (request->kind == kBufferAsyncSave)
      SaveEntry(request, *entry, name);
    else
      LoadEntry(request, *entry, name);
  }
  request->state = kRequestComplete;
}

int32_t Process(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  *mapId = DsMap_CreateFromPairs(3, "id", static_cast<double>(request->id), nullptr, "status",
                                 static_cast<double>(request->status), nullptr, "error",
                                 static_cast<double>(request->error), nullptr);
  return kAsyncSaveLoad;
}

// Queues a one-entry request outside a group; inside one the entry waits for the group's end.
int32_t QueueUnlessGrouped(int32_t kind, BufferAsyncEntry* pending) {
  if (g_GroupName != nullptr) return -1;
  return Buffer_QueueAsyncRequest(kind, pending, "default", 0);
}

bool IsWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// A game may name a further place its saves may go, but only one inside the save area or the run's own
// temporary folder: any other would open the whole file system to every later write.
void AddTemporaryLocation(const char* prefix) {
  if (prefix == nullptr) return;
  std::string full = LoadSave_FullPath(prefix);
  char* temporary = FileM_GetTempDirectory();
  bool inTemporary = temporary != nullptr && IsWithin(full, LoadSave_FullPath(temporary));
  MemoryManager_Free(temporary);
  const char* save = GetSaveDirectory();
  bool inSave = save != nullptr && save[0] != '\0' && IsWithin(full, LoadSave_FullPath(save));
  if (inTemporary || inSave)
    LoadSave_AddDialogFile(&g_SaveDialogFiles, full.c_str(), true);
  else
    g_Console->Output(
        "buffer_async_group_option: location '%s' lies outside the save area and the temporary folder, "
        "ignored\n",
        full.c_str());
}

void ReplaceText(char** slot, const char* text) {
  MemoryManager_Free(*slot);
  *slot = StringDuplicate(text);
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(int32_t requestKind, BufferAsyncEntry* list, const char* group,
                                                         int32_t flag)
    : HTTP_REQ_CONTEXT(nullptr, 0, Process, nullptr, nullptr),
      entries(list),
      groupName(StringDuplicate(group != nullptr ? group : "default")),
      kind(requestKind),
      groupFlag(flag) {
  tick = Work;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  FreeEntries(entries);
  MemoryManager_Free(groupName);
}

int32_t Buffer_QueueAsyncRequest(int32_t kind, BufferAsyncEntry* entries, const char* groupName, int32_t groupFlag) {
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(kind, entries, groupName, groupFlag);
  // The entries given are one of the pending lists; both start again empty.
  if (entries != g_PendingSaves) FreeEntries(g_PendingSaves);
  if (entries != g_PendingLoads) FreeEntries(g_PendingLoads);
  g_PendingSaves = nullptr;
  g_PendingLoads = nullptr;
  return request->id;
}

int32_t Buffer_SaveAsync(int32_t bufferId, const char* fileName, int32_t offset, int32_t size) {
  if (g_PendingLoads != nullptr) {
    VM_Error("mixing async save and loads in the same group");
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr || fileName == nullptr) return -1;
  auto* entry = new BufferAsyncEntry;
  entry->fileName = StringDuplicate(fileName);
  // Only what lies in the buffer: the clamped range (nothing from a buffer of size 0).
  int32_t start = 0;
  int32_t count = 0;
  if (buffer->ClampedRange(offset, size, &start, &count) && count > 0) {
    entry->snapshot = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(count), false));
    std::memcpy(entry->snapshot, buffer->m_data + start, static_cast<size_t>(count));
    entry->size = count;
  }
  entry->next = g_PendingSaves;
  g_PendingSaves = entry;
  return QueueUnlessGrouped(kBufferAsyncSave, g_PendingSaves);
}

int32_t Buffer_LoadAsync(int32_t bufferId, const char* fileName, int32_t offset, int32_t size) {
  if (g_PendingSaves != nullptr) {
    VM_Error("mixing async save and loads in the same group");
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr || fileName == nullptr) return -1;
  auto* entry = new BufferAsyncEntry;
  entry->bufferId = bufferId;
  entry->bufferSerial = buffer->m_serial;
  entry->fileName = StringDuplicate(fileName);
  entry->size = size;
  entry->offset = offset;
  entry->next = g_PendingLoads;
  g_PendingLoads = entry;
  return QueueUnlessGrouped(kBufferAsyncLoad, g_PendingLoads);
}

void Buffer_AsyncGroupBegin(const char* name) {
  if (g_GroupName != nullptr) {
    VM_Error("only one buffer group at a time");
    return;
  }
  g_GroupName = StringDuplicate(name != nullptr ? name : "");
}

int32_t Buffer_AsyncGroupEnd() {
  if (g_GroupName == nullptr) {
    VM_Error("no matching buffer_group_begin");
    return -1;
  }
  int32_t id = -1;
  if (g_PendingLoads != nullptr)
    id = Buffer_QueueAsyncRequest(kBufferAsyncLoad, g_PendingLoads, g_GroupName, 1);
  else if (g_PendingSaves != nullptr)
    id = Buffer_QueueAsyncRequest(kBufferAsyncSave, g_PendingSaves, g_GroupName, 1);
  else
    VM_Error("no content in group to save");
  MemoryManager_Free(g_GroupName);
  g_GroupName = nullptr;
  return id;
}

int32_t Buffer_AsyncGroupOption(const char* option, const ScriptValue* args, int32_t valueIndex) {
  if (option == nullptr) return 0;
  if (std::strcmp(option, "subtitle") == 0) {
    ReplaceText(&g_BufferAsyncOptions.subtitle, Code_Function_GetString(args, valueIndex));
    return 1;
  }
  if (std::strcmp(option, "slottitle") == 0) {
    ReplaceText(&g_BufferAsyncOptions.slotTitle, Code_Function_GetString(args, valueIndex));
    return 1;
  }
  if (std::strcmp(option, "showdialog") == 0) {
    g_BufferAsyncOptions.showDialog = Code_Function_GetReal(args, valueIndex) > 0;
    return 1;
  }
  if (std::strcmp(option, "temprloc") == 0) {
    AddTemporaryLocation(Code_Function_GetString(args, valueIndex));
    return 0;
  }
  if (std::strcmp(option, "savepadindex") == 0) {
    g_BufferAsyncOptions.padIndex = Code_Function_GetInt(args, valueIndex);
    return 0;
  }
  if (std::strcmp(option, "saveslotsize") == 0) {
    g_BufferAsyncOptions.slotSize = Code_Function_GetInt(args, valueIndex);
    return 0;
  }
  g_Console->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  return 0;
}

void Buffer_AsyncFree() {
  // A game that saves in the background and ends in the same frame ends before the asynchronous pass: its
  // saves are written now, without their event (no one is left to receive it). Waiting loads are dropped.
  for (HTTP_REQ_CONTEXT* record = g_AsyncRequests; record != nullptr;) {
    HTTP_REQ_CONTEXT* next = record->next;
    if (auto* request = dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record)) {
      if (request->kind == kBufferAsyncSave) Work(request);
      Async_Unlink(request);
      delete request;
    }
    record = next;
  }
  FreeEntries(g_PendingSaves);
  FreeEntries(g_PendingLoads);
  g_PendingSaves = nullptr;
  g_PendingLoads = nullptr;
  MemoryManager_Free(g_GroupName);
  g_GroupName = nullptr;
  MemoryManager_Free(g_BufferAsyncOptions.subtitle);
  MemoryManager_Free(g_BufferAsyncOptions.slotTitle);
  g_BufferAsyncOptions = BufferAsyncOptions{};
}
