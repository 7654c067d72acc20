// The asynchronous request list: work that finishes outside the frame (an HTTP transfer, a dialog, a buffer
// saved in the background, an event raised by an extension) waits here as a request record until the
// asynchronous pass turns it into an event for the game.
//
// Threads: the list itself is changed only on the main thread (construction, posting, the pass). A worker
// thread writes only into its own record: the state, status, buffer, byte counts and the parsed response
// headers. Those headers stay off the ds_map table until the main thread files them (FileHeaderMap), so
// the table, like every container, is only ever touched by the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct HTTP_REQ_CONTEXT;

// Turns a record into its event: stores the ds_map id for async_load and returns the event sub-type.
using AsyncProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
// Frees what the callbacks' user data holds.
using AsyncCleanupCallback = void (*)(HTTP_REQ_CONTEXT* record);
// Called by the pass for every active record before its state is looked at.
using AsyncTickCallback = void (*)(HTTP_REQ_CONTEXT* record);

// The event sub-types of the asynchronous pass.
constexpr int32_t kAsyncImageLoaded = 60;
constexpr int32_t kAsyncSoundLoaded = 61;
constexpr int32_t kAsyncHttp = 62;
constexpr int32_t kAsyncDialog = 63;
constexpr int32_t kAsyncIap = 66;
constexpr int32_t kAsyncCloud = 67;
constexpr int32_t kAsyncNetworking = 68;
constexpr int32_t kAsyncSteam = 69;
constexpr int32_t kAsyncSocial = 70;
constexpr int32_t kAsyncPush = 71;
constexpr int32_t kAsyncSaveLoad = 72;
constexpr int32_t kAsyncAudioRecording = 73;
constexpr int32_t kAsyncAudioPlayback = 74;
constexpr int32_t kAsyncSystemEvent = 75;

// One entry of a map the records hand to the game: a text value, or a real when text is null.
struct AsyncMapEntry {
  const char* key;
  double real;
  const char* text;
};

// What the records need of the modules above them, each part installed by the module that owns it; a part
// not installed is left undone.
struct AsyncMapHooks {
  // A new ds_map of the entries in order (the first of repeated keys kept): its id, its serial in *serial.
  int32_t (*create)(int32_t count, const AsyncMapEntry* entries, uint32_t* serial);
  // The serial of the map under id; 0 when there is none.
  uint32_t (*serial)(int32_t id);
  // Destroys the map under id when it is still the one of that serial.
  void (*destroyIfSame)(int32_t id, uint32_t serial);
};
void Async_SetMapHooks(const AsyncMapHooks& hooks);
// What a posted event's cleanup does with its map (id, serial when posted; an id outside the table is
// reported as the game's own destroy reports it) and with its buffer.
void Async_SetPostedMapRelease(void (*release)(int32_t id, uint32_t serial));
void Async_SetPostedBufferDelete(void (*deleteBuffer)(int32_t id));
// A map of the entries through the installed hook: its id, -1 without one.
int32_t Async_CreateMap(int32_t count, const AsyncMapEntry* entries);

// Record states.
constexpr int32_t kRequestStarted = 1;     // created, or started on a thread
constexpr int32_t kRequestReceiving = 3;   // response headers read, body arriving
constexpr int32_t kRequestOpenedGet = 5;   // HTTP request opened (GET, form POST, general GET)
constexpr int32_t kRequestOpenedPost = 6;  // HTTP request opened (general POST)
constexpr int32_t kRequestComplete = 7;    // to be delivered
constexpr int32_t kRequestWaitingPost = 8;  // waiting for a free HTTP thread
constexpr int32_t kRequestWaitingGet = 9;

struct HTTP_REQ_CONTEXT {
  // Takes the next id and goes to the head of the list in state 1; a response buffer of bufferSize bytes
  // set to 0xFF when the size is above 0; the url is copied.
  HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                   void* userData);
  // Frees the buffer and the url, and the header map (emptying its ds_map slot when it was filed).
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  // Response headers (lines split at CR and LF): each line holding ": " gives the text before the first ": "
  // as key and the rest as value, the first of repeated names kept; other lines are skipped. Safe on the
  // record's worker thread: the map is kept aside until FileHeaderMap. A null text does nothing.
  void ParseHeaders(const char* text);
  // Main thread: puts parsed headers into the ds_map table (once) and returns headerMap.
  int32_t FileHeaderMap();

  HTTP_REQ_CONTEXT* next = nullptr;
  bool active = true;
  std::atomic<int32_t> state{kRequestStarted};
  AsyncProcessCallback process;
  AsyncCleanupCallback cleanup;
  AsyncTickCallback tick = nullptr;
  void* userData;
  char* url = nullptr;
  int32_t id;
  std::atomic<int32_t> httpStatus{200};
  int32_t headerMap = -1;  // ds_map id of the response headers, -1 while none was filed
  int32_t subclassWord = 0;
  uint8_t* responseBuffer = nullptr;
  int32_t bufferSize = 0;
  std::atomic<int32_t> received{0};
  std::atomic<int32_t> contentLength{-1};

 private:
  // Built by ParseHeaders, not yet in the table: (name, value) in the order they came.
  std::optional<std::vector<std::pair<std::string, std::string>>> m_parsedHeaders;
  uint32_t m_headerSerial = 0;
};

// The head of the list, newest first.
extern HTTP_REQ_CONTEXT* g_AsyncRequests;
// The id the next record will take.
int32_t Async_NextRequestId();
// Takes a record out of the list (it is not deleted).
void Async_Unlink(HTTP_REQ_CONTEXT* record);
// Deletes every record still in the list (shut-down, tests).
void Async_FreeAll();

// What a posted record carries.
struct AsyncPostedData {
  int32_t mapId;
  int32_t eventType;
  int32_t bufferId;  // -1 for none
  uint32_t mapSerial;  // the map that was posted, so that a map the game made under a reused id survives
};

// Queues a ready record (state 7) whose event hands the map to the game; the map is destroyed after it.
void Async_PostEvent(int32_t mapId, int32_t eventType);
// The same, and the record owns the buffer too (deleted after the event when its id is 0 or more).
void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t eventType);
int32_t Async_ProcessPosted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
void Async_FreePosted(HTTP_REQ_CONTEXT* record);
