// The dialog requests, their queue, the stored answers and the event maps; the windows are the platform
// half's (Linux/InputQueryM).
#include "Files/Debug/InputQuery.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Debug/Linux/InputQueryM.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/MemoryManager.h"

// Queues asynchronous dialog requests, shows them one at a time and turns their answers into event
// maps; modal dialogs skip the queue and answer their caller directly. A request made through
// Queue sits in both the asynchronous request list and g_DialogQueue. Its answer is stored by id,
// which marks it complete; its process callback then builds the map and calls InputQuery_Finish,
// which unlinks it and opens the next. When nothing may wait, the same path runs with an answer
// stored at once.
DIALOG_REQ_CONTEXT* g_DialogQueue = nullptr;

namespace {

// Stands in for a display in InputQuery_MayWait; an ending run still refuses dialogs.
bool g_TestScreen = false;

// The copy belongs to the request, whose destructor releases it with MemoryManager_Free.
char* CopyOrNull(const char* text) { return text != nullptr ? StringDuplicate(text) : nullptr; }

// The answer read as the C library reads a number, whatever the process locale; 0 when it holds none.
double NumberOf(const char* text) {
  // Made on the first call and kept for the whole process. With it "1.5" reads as 1.5 even where
  // the process locale writes a decimal comma, and "12abc" reads as 12.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return text != nullptr ? strtod_l(text, nullptr, c) : 0.0;
}

HTTP_REQ_CONTEXT* FindRequest(int32_t requestId) {
  for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r != nullptr; r = r->next)
    if (r->id == requestId) return r;
  return nullptr;
}

// The request's answer becomes a copy of the bytes with a zero after them.
void SetAnswer(HTTP_REQ_CONTEXT* request, const char* text, size_t length) {
  // The old answer is freed before the new one is copied, so text must not point into the
  // request's own buffer.
  MemoryManager_Free(request->responseBuffer);
  request->responseBuffer = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  // A null text comes with length 0, and memcpy must not be given null even then.
  if (length > 0) std::memcpy(request->responseBuffer, text, length);
  request->responseBuffer[length] = 0;
  // The size counts the closing zero: "yes" gives 4, an empty answer 1.
  request->bufferSize = static_cast<int32_t>(length + 1);
}

// The answer's bytes from offset up to its first zero byte, never past its end.
std::string AnswerText(const HTTP_REQ_CONTEXT* request, int32_t offset, int32_t length = -1) {
  // An offset just past the closing zero gives the empty text, which is how a login without a
  // password reads.
  if (request->responseBuffer == nullptr || offset < 0 || offset >= request->bufferSize) return {};
  const char* start = reinterpret_cast<const char*>(request->responseBuffer) + offset;
  size_t room = static_cast<size_t>(request->bufferSize - offset);
  size_t n = strnlen(start, room);
  // A negative length sets no cap; otherwise the text ends at the cap or the first zero, whichever
  // comes first.
  if (length >= 0 && static_cast<size_t>(length) < n) n = static_cast<size_t>(length);
  return std::string(start, n);
}

// A dialog that cannot wait answers as if the player made no choice; its text goes to standard error.
void AnswerWithoutWaiting(const DIALOG_REQ_CONTEXT* request) {
  // Only the answer is stored here. The request stays queued until its event calls
  // InputQuery_Finish, so later requests still get their answers in order.
  switch (request->kind) {
    case kDialogTextInput:
    case kDialogQuestion:
      VCL_WriteToStderr(request->text2);
      InputQuery_StoreValueResult(request->id, 0, "");
      break;
    case kDialogMessage:
      VCL_WriteToStderr(request->text2);
      InputQuery_StoreValueResult(request->id, 1, "OK");
      break;
    default:
      // A fixed word is written because text2 of a login holds the password to show.
      VCL_WriteToStderr("Login");
      InputQuery_StoreTextResult(request->id, 0, "");
      break;
  }
}

int32_t Queue(uint32_t kind, const char* text1, const char* text2, const char* text3, AsyncProcessCallback process) {
  if (InputQuery_MayWait()) GR_D3D_LeaveFullscreen();
  auto* request = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3, process, nullptr, nullptr);
  bool wasEmpty = g_DialogQueue == nullptr;
  // New requests go in at the head: after A, B and C the links run C, B, A, and A is the one on
  // screen.
  request->nextDialog = g_DialogQueue;
  g_DialogQueue = request;
  int32_t id = request->id;
  // With older requests waiting, nothing opens now; InputQuery_Finish reaches this one in its
  // turn.
  if (wasEmpty) InputQuery_ShowNext();
  return id;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(uint32_t dialogKind, const char* t1, const char* t2, const char* t3,
                                       AsyncProcessCallback processCallback, AsyncCleanupCallback cleanupCallback,
                                       void* data)
    : HTTP_REQ_CONTEXT(nullptr, 0, processCallback, cleanupCallback, data),
      text1(CopyOrNull(t1)),
      text2(CopyOrNull(t2)),
      text3(CopyOrNull(t3)),
      kind(dialogKind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  // Covers a request destroyed while still queued; after InputQuery_Finish the search finds
  // nothing. Walking the links by address lets the head be removed like any other entry.
  for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link != nullptr; link = &(*link)->nextDialog) {
    if (*link == this) {
      *link = nextDialog;
      break;
    }
  }
  if (InputQueryM_OpenRequestId() == id) InputQueryM_CloseAsync();
  MemoryManager_Free(text1);
  MemoryManager_Free(text2);
  MemoryManager_Free(text3);
}

bool InputQuery_MayWait() { return (VCL_HasDisplay() || g_TestScreen) && !Run_Ending(); }

void InputQuery_SetTestScreen(bool on) {
  g_TestScreen = on;
  InputQueryM_SetTestScreen(on);
}

std::string InputQuery_CutText(const char* text, size_t limit) {
  if (text == nullptr) return {};
  // A limit that falls inside a multi-byte character drops that whole character.
  return std::string(text, Utf8_CutLength(text, std::strlen(text), limit));
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  if (!InputQuery_MayWait()) {
    VCL_WriteToStderr(prompt);
    return false;
  }
  GR_D3D_LeaveFullscreen();
  return InputQueryM_RunTextInput(caption, prompt, InputQuery_CutText(defaultText).c_str(), answer);
}

bool InputQuery_ShowQuestion(const char* caption, const char* question) {
  if (!InputQuery_MayWait()) {
    VCL_WriteToStderr(question);
    return false;
  }
  GR_D3D_LeaveFullscreen();
  return InputQueryM_RunQuestion(caption, question);
}

bool InputQuery_ShowMessage(const char* caption, const char* text) {
  // Unlike the other modal dialogs, this writes nothing to standard error, since false leaves the
  // message to the caller.
  if (!InputQuery_MayWait()) return false;
  GR_D3D_LeaveFullscreen();
  return InputQueryM_RunMessage(caption, text);
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(kDialogTextInput, caption, prompt, defaultText, InputQuery_TextAnswerEvent);
}

int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question) {
  return Queue(kDialogQuestion, caption, question, nullptr, InputQuery_TextAnswerEvent);
}

int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message) {
  return Queue(kDialogMessage, caption, message, nullptr, InputQuery_StatusEvent);
}

int32_t InputQuery_GetLoginAsync(const char* userName, const char* password) {
  return Queue(kDialogLogin, userName, password, nullptr, InputQuery_LoginEvent);
}

void InputQuery_ShowNext() {
  DIALOG_REQ_CONTEXT* oldest = g_DialogQueue;
  if (oldest == nullptr) return;
  while (oldest->nextDialog != nullptr) oldest = oldest->nextDialog;
  // The oldest request may already be on screen, as when a different one was finished; it must not
  // be opened twice.
  if (InputQueryM_OpenRequestId() == oldest->id) return;
  if (!InputQuery_MayWait() || !InputQueryM_OpenAsync(oldest)) AnswerWithoutWaiting(oldest);
}

void InputQuery_Finish(DIALOG_REQ_CONTEXT* request) {
  for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link != nullptr; link = &(*link)->nextDialog) {
    if ((*link)->id == request->id) {
      *link = (*link)->nextDialog;
      break;
    }
  }
  // Cleared only after the unlinking above has used it, so the finished request no longer points
  // into the queue.
  request->nextDialog = nullptr;
  InputQuery_ShowNext();
}

void InputQuery_StoreValueResult(int32_t requestId, int32_t status, const char* text) {
  HTTP_REQ_CONTEXT* request = FindRequest(requestId);
  if (request == nullptr) return;
  request->httpStatus = status;
  size_t length = text != nullptr ? std::strlen(text) : 0;
  SetAnswer(request, text, length);
  // Counts the closing zero, so "12" stores 3. For a login the same field holds the user name's
  // length instead.
  request->received = static_cast<int32_t>(length + 1);
  // Set last, once the status and answer are in place, because it marks the request as complete.
  request->state = kRequestComplete;
}

void InputQuery_StoreTextResult(int32_t requestId, int32_t length, const char* text) {
  HTTP_REQ_CONTEXT* request = FindRequest(requestId);
  if (request == nullptr) return;
  size_t size = text != nullptr ? std::strlen(text) : 0;
  SetAnswer(request, text, size);
  // The user name's length can only name a place inside the answer.
  if (length < 0 || static_cast<size_t>(length) > size) length = 0;
  request->received = length;
  request->httpStatus = length;
  if (length != 0) {
    // For "ann", a separator and "pw" with length 3, byte 3 becomes zero, received is 3 and the
    // status is 4. InputQuery_LoginEvent then reads "ann" from 0 and "pw" from 4.
    request->responseBuffer[length] = 0;  // the separator
    request->httpStatus = length + 1;
  }
  request->state = kRequestComplete;
}

int32_t InputQuery_TextAnswerEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  // The answer goes into the map twice, as text and as the number it starts with. An entry with a
  // null text is numeric.
  std::string result = AnswerText(record, 0);
  *mapId = DsMap_CreateFromPairs(4, "id", static_cast<double>(record->id), nullptr, "result", 0.0, result.c_str(),
                                 "value", NumberOf(result.c_str()), nullptr, "status",
                                 static_cast<double>(record->httpStatus.load()), nullptr);
  InputQuery_Finish(static_cast<DIALOG_REQ_CONTEXT*>(record));
  return kAsyncDialog;
}

int32_t InputQuery_StatusEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  *mapId = DsMap_CreateFromPairs(2, "id", static_cast<double>(record->id), nullptr, "status",
                                 static_cast<double>(record->httpStatus.load()), nullptr);
  // The cast relies on this callback being given only to requests made by Queue, which are all
  // DIALOG_REQ_CONTEXT.
  InputQuery_Finish(static_cast<DIALOG_REQ_CONTEXT*>(record));
  return kAsyncDialog;
}

// The user name is the answer's first (stored length) bytes, the password what follows the separator, so
// either may hold the separator character.
int32_t InputQuery_LoginEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  int32_t length = record->received.load();
  std::string userName = AnswerText(record, 0, length);
  std::string password = AnswerText(record, length + 1);
  *mapId = DsMap_CreateFromPairs(4, "id", static_cast<double>(record->id), nullptr, "username", 0.0, userName.c_str(),
                                 "password", 0.0, password.c_str(), "status",
                                 static_cast<double>(record->httpStatus.load()), nullptr);
  InputQuery_Finish(static_cast<DIALOG_REQ_CONTEXT*>(record));
  return kAsyncDialog;
}

void InputQuery_Quit() {
  // The queue is left as it is; entries leave it through InputQuery_Finish or their destructor.
  InputQueryM_CloseAsync();
  InputQueryM_Shutdown();
}
