// The asynchronous request records, their list, header parsing and the posted-event records.
#include "Files/IO/LoadSave_Async.h"

#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/MemoryManager.h"

HTTP_REQ_CONTEXT* g_AsyncRequests = nullptr;

namespace {
int32_t g_NextRequestId = 0;
}  // namespace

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
  delete m_parsedHeaders;
  if (headerMap >= 0) DsMap_DestroyIfSame(headerMap, m_headerSerial);
}

void HTTP_REQ_CONTEXT::ParseHeaders(const char* text) {
  if (text == nullptr) return;
  auto* headers = new CDS_Map();
  const char* p = text;
  while (*p != '\0') {
    size_t length = std::strcspn(p, "\r\n");
    std::string line(p, length);
    p += length;
    while (*p == '\r' || *p == '\n') ++p;
    size_t colon = line.find(": ");
    if (colon != std::string::npos) headers->AddPair(line.substr(0, colon).c_str(), 0, line.c_str() + colon + 2);
  }
  delete m_parsedHeaders;
  m_parsedHeaders = headers;
}

int32_t HTTP_REQ_CONTEXT::FileHeaderMap() {
  if (m_parsedHeaders != nullptr) {
    if (headerMap >= 0) DsMap_DestroyIfSame(headerMap, m_headerSerial);
    m_headerSerial = m_parsedHeaders->serial;
    headerMap = Ds_Add(kDsMap, m_parsedHeaders);
    m_parsedHeaders = nullptr;
  }
  return headerMap;
}

void Async_Unlink(HTTP_REQ_CONTEXT* record) {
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
    g_AsyncRequests = record->next;
    if (record->cleanup != nullptr) record->cleanup(record);
    delete record;
  }
}

namespace {
void Post(int32_t mapId, int32_t bufferId, int32_t eventType) {
  CDS_Base* map = Ds_Get(kDsMap, mapId);
  auto* data = new AsyncPostedData{mapId, eventType, bufferId, map != nullptr ? map->serial : 0};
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
  if (data->mapId < 0 || data->mapId >= g_DsTables[kDsMap].count)
    DsMap_Destroy(data->mapId);
  else
    DsMap_DestroyIfSame(data->mapId, data->mapSerial);
  if (data->bufferId >= 0) Buffer_Delete(data->bufferId);
  delete data;
  record->userData = nullptr;
}
