// The asynchronous request records, their list, header parsing and the posted-event records.
#include "Files/IO/LoadSave_Async.h"

#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Support/Support_Digest.h"
#include "Platform/MemoryManager.h"

// Keeps a linked list of request records and reaches the map table only through function pointers
// that other modules install. A record links itself in while it is constructed, so creating one
// with new already queues it. The destructor does not touch the list: code that ends a record
// takes it out first, then runs its cleanup callback, then deletes it. A posted event is a record
// that is complete from the start, with Async_ProcessPosted and Async_FreePosted as its callbacks.
HTTP_REQ_CONTEXT* g_AsyncRequests = nullptr;

namespace {
// Counts every record from 0, posted events included, so the ids of two HTTP requests made in a
// row may have a gap between them.
int32_t g_NextRequestId = 0;
// Constant-initialised, so that a module above may install its part while the program starts.
AsyncMapHooks g_MapHooks = {};
void (*g_ReleasePostedMap)(int32_t id, uint32_t serial) = nullptr;
void (*g_DeletePostedBuffer)(int32_t id) = nullptr;

void DestroyIfSame(int32_t id, uint32_t serial) {
  if (g_MapHooks.destroyIfSame != nullptr) g_MapHooks.destroyIfSame(id, serial);
}
}  // namespace

void Async_SetMapHooks(const AsyncMapHooks& hooks) { g_MapHooks = hooks; }
void Async_SetPostedMapRelease(void (*release)(int32_t id, uint32_t serial)) { g_ReleasePostedMap = release; }
void Async_SetPostedBufferDelete(void (*deleteBuffer)(int32_t id)) { g_DeletePostedBuffer = deleteBuffer; }

int32_t Async_CreateMap(int32_t count, const AsyncMapEntry* entries) {
  // The serial is dropped here; code that must later tell this map from another under the same id
  // asks the serial hook, as Post does.
  uint32_t serial = 0;
  return g_MapHooks.create != nullptr ? g_MapHooks.create(count, entries, &serial) : -1;
}

int32_t Async_NextRequestId() { return g_NextRequestId; }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, AsyncProcessCallback processCallback,
                                   AsyncCleanupCallback cleanupCallback, void* data)
    : process(processCallback), cleanup(cleanupCallback), userData(data), id(g_NextRequestId++) {
  (void)CRC32_Buffer("", 0);  // fills the CRC table here, on the main thread, before a worker's headers need it
  if (requestUrl != nullptr) url = StringDuplicate(requestUrl);
  if (size > 0) {
    responseBuffer = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(size), false));
    std::memset(responseBuffer, 0xFF, static_cast<size_t>(size));
    bufferSize = size;
  }
  next = g_AsyncRequests;
  g_AsyncRequests = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  MemoryManager_Free(responseBuffer);
  MemoryManager_Free(url);
  if (headerMap >= 0) DestroyIfSame(headerMap, m_headerSerial);
}

void HTTP_REQ_CONTEXT::ParseHeaders(const char* text) {
  if (text == nullptr) return;
  std::vector<std::pair<std::string, std::string>> headers;
  const char* p = text;
  while (*p != '\0') {
    // For "Content-Type: text/html" the length is 23 and the ": " stands at 12, so the name is
    // characters 0 to 11 and the value starts at 14. A status line or "X:1" holds no ": " and adds
    // nothing.
    size_t length = std::strcspn(p, "\r\n");
    std::string line(p, length);
    p += length;
    while (*p == '\r' || *p == '\n') ++p;
    size_t colon = line.find(": ");
    if (colon != std::string::npos) headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  // An empty list still counts as parsed, so FileHeaderMap then makes a map without entries.
  m_parsedHeaders = std::move(headers);
}

int32_t HTTP_REQ_CONTEXT::FileHeaderMap() {
  if (m_parsedHeaders && g_MapHooks.create != nullptr) {
    if (headerMap >= 0) DestroyIfSame(headerMap, m_headerSerial);
    // The entries only borrow the text of m_parsedHeaders, which therefore must not be reset
    // before the create hook has returned.
    std::vector<AsyncMapEntry> entries;
    for (const auto& [name, value] : *m_parsedHeaders) entries.push_back({name.c_str(), 0.0, value.c_str()});
    headerMap = g_MapHooks.create(static_cast<int32_t>(entries.size()), entries.data(), &m_headerSerial);
    m_parsedHeaders.reset();
  }
  return headerMap;
}

void Async_Unlink(HTTP_REQ_CONTEXT* record) {
  // Walking the address of each link lets the head be removed like any other record; a record that
  // is not in the list changes nothing.
  for (HTTP_REQ_CONTEXT** link = &g_AsyncRequests; *link != nullptr; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      record->next = nullptr;
      return;
    }
  }
}

void Async_FreeAll() {
  while (HTTP_REQ_CONTEXT* record = g_AsyncRequests) {
    // The head moves on before the cleanup runs and is read again each round, so a record that a
    // cleanup adds is freed too.
    g_AsyncRequests = record->next;
    if (record->cleanup != nullptr) record->cleanup(record);
    delete record;
  }
}

namespace {
void Post(int32_t mapId, int32_t bufferId, int32_t eventType) {
  // Read at posting time, because by the time of the cleanup the id may belong to another map.
  uint32_t serial = g_MapHooks.serial != nullptr ? g_MapHooks.serial(mapId) : 0;
  auto* data = new AsyncPostedData{mapId, eventType, bufferId, serial};
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, Async_ProcessPosted, Async_FreePosted, data);
  record->state = kRequestComplete;  // delivered by the next pass
}
}  // namespace

void Async_PostEvent(int32_t mapId, int32_t eventType) { Post(mapId, -1, eventType); }

void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t eventType) { Post(mapId, bufferId, eventType); }

int32_t Async_ProcessPosted(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId) {
  auto* data = static_cast<AsyncPostedData*>(userData);
  *mapId = data->mapId;
  return data->eventType;
}

void Async_FreePosted(HTTP_REQ_CONTEXT* record) {
  auto* data = static_cast<AsyncPostedData*>(record->userData);
  if (data == nullptr) return;
  // Only the map that was posted: the pass usually destroyed it already, and a map the game made since
  // may have taken its id.
  if (g_ReleasePostedMap != nullptr) g_ReleasePostedMap(data->mapId, data->mapSerial);
  if (data->bufferId >= 0 && g_DeletePostedBuffer != nullptr) g_DeletePostedBuffer(data->bufferId);
  delete data;
  record->userData = nullptr;
}
