// The asynchronous pass: the request list walk, the progress map and the event dispatch.
#include "Files/Run/Run_Async.h"

#include "Files/Function/Function_Push.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/IAP/IAP_Store.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/Support/Support_DsMap.h"

int32_t g_AsyncLoad = -1;
int32_t g_IAPData = -1;
AsyncEventAccess g_AsyncEventAccess;

namespace {

// Destroys the event's map after the event, unless the game destroyed it itself and a new map has taken
// its id since: that one is the game's.
void DestroyEventMap(uint32_t serial) {
  if (g_AsyncLoad >= 0) DsMap_DestroyIfSame(g_AsyncLoad, serial);
  g_AsyncLoad = -1;
}

uint32_t SerialOfAsyncLoad() {
  CDS_Base* map = Ds_Get(kDsMap, g_AsyncLoad);
  return map != nullptr ? map->serial : 0;
}

}  // namespace

int32_t Run_PostAsyncResult(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  *mapId = DsMap_CreateFromPairs(5, "id", static_cast<double>(record->id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                                 record->url != nullptr ? record->url : "", "contentLength",
                                 static_cast<double>(record->contentLength.load()), nullptr, "sizeDownloaded",
                                 static_cast<double>(record->received.load()), nullptr);
  return kAsyncHttp;
}

void Run_DispatchAsyncEvent(int32_t subType) {
  bool dispatched = (subType >= 60 && subType <= 64) || subType == 67 || (subType >= 69 && subType <= 75);
  if (dispatched) Run_RaiseAsyncEvent(subType);
}

void Run_RaiseAsyncEvent(int32_t subType) {
  const AsyncEventAccess& a = g_AsyncEventAccess;
  if (a.objectList == nullptr || a.objectInstances == nullptr || a.performEvent == nullptr) return;
  uint64_t pass = a.takePass != nullptr ? a.takePass() : 0;
  const int32_t* objects = nullptr;
  int32_t objectCount = 0;
  if (!a.objectList(kEventOther, subType, &objects, &objectCount)) return;
  // A room change asked for inside the event does not stop the delivery to the other instances.
  for (int32_t k = 0; k < objectCount; ++k) {
    int32_t object = objects[k];
    InstanceSpan span;
    for (int32_t i = 0; a.objectInstances(object, &span) && i < span.count; ++i) {
      CInstance* instance = span.items[i];
      if (a.receives == nullptr || a.receives(instance, pass))
        a.performEvent(instance, instance, object, kEventOther, subType);
    }
  }
}

void Run_AsyncEvents() {
  IAP_DispatchAsyncEvents();
  Push_DispatchEvents();
  Kest_Functions_RunQueuedScripts();
  LoadSave_HttpPoll();

  HTTP_REQ_CONTEXT* record = g_AsyncRequests;
  while (record != nullptr) {
    HTTP_REQ_CONTEXT* next = record->next;
    if (!record->active) {
      record = next;
      continue;
    }
    if (record->tick != nullptr) record->tick(record);
    int32_t state = record->state.load();
    if (state == kRequestReceiving) {
      g_AsyncLoad = -1;
      if (record->process != nullptr) {
        Run_PostAsyncResult(record, record->userData, &g_AsyncLoad);
        uint32_t serial = SerialOfAsyncLoad();
        Run_DispatchAsyncEvent(kAsyncHttp);
        DestroyEventMap(serial);
      }
      g_AsyncLoad = -1;
    } else if (state == kRequestComplete) {
      Async_Unlink(record);
      g_AsyncLoad = -1;
      if (record->process != nullptr) {
        record->FileHeaderMap();  // the worker's parsed headers reach the table here, on the main thread
        int32_t subType = record->process(record, record->userData, &g_AsyncLoad);
        uint32_t serial = SerialOfAsyncLoad();
        if (subType >= 60) Run_DispatchAsyncEvent(subType);
        DestroyEventMap(serial);
      }
      g_AsyncLoad = -1;
      if (record->cleanup != nullptr) record->cleanup(record);
      delete record;
      next = g_AsyncRequests;  // the walk starts again at the head
    }
    record = next;
  }
}
