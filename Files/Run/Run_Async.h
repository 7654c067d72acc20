// The asynchronous pass of the frame: serves the store, push and queued-script sources, polls the HTTP
// threads, then walks the request list, hands each finished request's ds_map to the game as async_load
// with the asynchronous event (type 7, sub-type 60 and up) and destroys the map afterwards.
//
// Raising the event needs objects, their per-event lists, instances and event performing; those belong to
// the object and instance modules, which fill AsyncEventAccess (tests install a double). Until they do, the
// pass still runs every request to its end and destroys every map, with no one to receive the events.
#pragma once

#include <cstdint>

#include "Files/IO/LoadSave_Async.h"
#include "Files/Variable/Variable_Instances.h"

struct HTTP_REQ_CONTEXT;

// Asynchronous events are of event type 7; their sub-types (kAsyncImageLoaded and on) are the request list's.
constexpr int32_t kEventOther = 7;

// The ds_map id of the event being delivered; -1 outside a delivery (the variable async_load).
extern int32_t g_AsyncLoad;
// The ds_map id of the data of the last in-app-purchase event dispatched; -1 until the first (iap_data).
// Written by the store module.
extern int32_t g_IAPData;

// What delivering an event needs of objects and instances.
struct AsyncEventAccess {
  // The object indexes of the per-event object list of (type, sub-type), in order; false when none.
  bool (*objectList)(int32_t type, int32_t subType, const int32_t** objects, int32_t* count);
  // The object's own instance list; false when the object does not exist. Read again after every event,
  // since an event may create or destroy instances.
  bool (*objectInstances)(int32_t objectIndex, InstanceSpan* out);
  // True for an instance that is neither marked nor deactivated and was not created during the pass.
  bool (*receives)(CInstance* instance, uint64_t pass);
  // Takes the value of the event pass counter and advances it.
  uint64_t (*takePass)();
  // Performs (type, sub-type) for the instance as self and other, looking the handler up from the object.
  void (*performEvent)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType);
};
// Null members read as "nothing there".
extern AsyncEventAccess g_AsyncEventAccess;

// The pass.
void Run_AsyncEvents();
// Raises (7, sub-type) on the instances of its object list for the current async_load; only the sub-types
// 60 to 64, 67 and 69 to 75 (store and networking events are raised by their own modules).
void Run_DispatchAsyncEvent(int32_t subType);
// The same for any sub-type: how the modules that raise their own events raise them.
void Run_RaiseAsyncEvent(int32_t subType);
// The progress map of a transfer in state 3 ("id", "status" 1, "url", "contentLength", "sizeDownloaded");
// returns 62.
int32_t Run_PostAsyncResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
