// Buffers saved and loaded in the background: single calls and groups gather their saves or loads into a
// request on the asynchronous request list; the frame's asynchronous pass does the whole request at once,
// on the main thread, and hands the game asynchronous event 72 with {"id", "status", "error"}.
//
// A save takes a snapshot of its bytes at the call, so the game may change the buffer at once. Files go to
// (and are read from) "<group>/<file>" of the save area, the group "default" for single calls; a load reads
// the game's folder when the save area has no such file. Group and file name are mapped as one path, so
// neither can lead out of the save area.
#pragma once

#include <cstdint>

#include "Files/IO/LoadSave_Async.h"

struct ScriptValue;

constexpr int32_t kBufferAsyncLoad = 0;
constexpr int32_t kBufferAsyncSave = 1;

// One save or load of a request; lists are newest first.
struct BufferAsyncEntry {
  BufferAsyncEntry* next = nullptr;
  int32_t bufferId = -1;  // loads: the buffer to fill, while it is the one of that serial
  uint64_t bufferSerial = 0;
  char* fileName = nullptr;     // own copy
  uint8_t* snapshot = nullptr;  // saves: own copy of the bytes
  int32_t size = 0;             // saves: the snapshot's length; loads: the bytes to take, negative for all
  int32_t offset = 0;           // loads: where in the buffer they go
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT final : HTTP_REQ_CONTEXT {
  // Goes to the head of the request list and takes over the entries.
  ASYNC_SAVE_LOAD_REQ_CONTEXT(int32_t kind, BufferAsyncEntry* entries, const char* groupName, int32_t groupFlag);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

  BufferAsyncEntry* entries;
  char* groupName;
  int32_t kind;        // kBufferAsyncSave or kBufferAsyncLoad
  int32_t status = 1;  // 0 once an entry failed
  int32_t error = 0;
  int32_t groupFlag;  // 1 when it came from a group's end
};

// Makes the request for the entries, puts it on the list and empties both pending lists; its id.
int32_t Buffer_QueueAsyncRequest(int32_t kind, BufferAsyncEntry* entries, const char* groupName, int32_t groupFlag);

// The asynchronous built-ins' work. Misuse of groups (a second begin, an end without a begin, an empty
// group, saves and loads in one group) is a fatal error. The id must name a buffer.
// A save of the clamped range (offset, size): the request id outside a group, -1 inside one.
int32_t Buffer_SaveAsync(int32_t bufferId, const char* fileName, int32_t offset, int32_t size);
// A load of size bytes (negative: the whole file) to the offset: as Buffer_SaveAsync.
int32_t Buffer_LoadAsync(int32_t bufferId, const char* fileName, int32_t offset, int32_t size);
void Buffer_AsyncGroupBegin(const char* name);
// Queues the open group's entries and closes it; the request id.
int32_t Buffer_AsyncGroupEnd();
// Sets the option named by the text from the value args[valueIndex] (read as the option needs: a text for
// "subtitle", "slottitle" and "temprloc", a number otherwise); the result for the game.
int32_t Buffer_AsyncGroupOption(const char* option, const ScriptValue* args, int32_t valueIndex);

// The stored options; they change nothing on this platform but "temprloc".
struct BufferAsyncOptions {
  char* subtitle = nullptr;
  char* slotTitle = nullptr;
  bool showDialog = false;
  int32_t padIndex = 0;
  int32_t slotSize = 0;
};
extern BufferAsyncOptions g_BufferAsyncOptions;

// End of a run: requests still waiting (saves are written first, loads dropped), the open group, the
// pending entries and the options.
void Buffer_AsyncFree();
