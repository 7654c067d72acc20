// The portable half of the HTTP transfers: request records, the table of transfer threads, waiting requests,
// the per-frame poll, and the reading of a response into its record.
#include "Files/IO/LoadSave_Http.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_Thread.h"
#include "Platform/MemoryManager.h"

// Runs HTTP requests on a limited table of threads and gathers each response in its request
// record. The entry points make a record and start its thread, or leave it in a waiting state when
// the table is full. A record takes header lines through AddHeaderLine until EndHeaders closes
// them, and body bytes through AppendBody. LoadSave_HttpPoll joins finished threads, marks their
// records complete and gives freed slots to waiting requests. The thread table has no lock, so the
// functions that use it belong on one thread; the worker touches only its own record.
const char* const kHttpUserAgent = "Vornel HTTP";

namespace {

// Pairs a thread with the record it fills; the record must live until the thread has been joined.
// Slots below g_HttpThreadCount are in use, and their order means nothing, since removal moves the
// last slot into the gap.
struct HttpThreadSlot {
  CThread* thread;
  HTTP_REQ_CONTEXT_WIN32* request;
};

HttpThreadSlot g_HttpThreads[kHttpMaxThreads];
int32_t g_HttpThreadCount = 0;
// Set only once the platform part has started, so after a failure the next request tries again.
bool g_HttpReady = false;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NameIs(const char* line, size_t nameLength, const char* name) {
  // The name is not terminated inside the line, so its length is compared first: "Content-Length"
  // must be exactly 14 characters before the colon, in upper or lower case.
  return nameLength == std::strlen(name) && strncasecmp(line, name, nameLength) == 0;
}

// The digits of a Content-Length value; -1 when it is not one number (a length the server garbled sizes
// nothing).
int64_t ParseLength(const char* value, size_t length) {
  size_t i = 0;
  while (i < length && IsBlank(value[i])) ++i;
  if (i == length) return -1;
  // The cap at INT64_MAX / 16 leaves room for one more multiplication by 10, so a long row of
  // digits cannot overflow.
  int64_t n = 0;
  for (; i < length && value[i] >= '0' && value[i] <= '9'; ++i)
    n = std::min<int64_t>(n * 10 + (value[i] - '0'), INT64_MAX / 16);
  while (i < length && IsBlank(value[i])) ++i;
  // Only blanks may follow the digits: " 1234 " gives 1234, while "12, 12" stops at the comma and
  // gives -1, as does "-5".
  return i == length ? n : -1;
}

// The number after the status line's first space.
int32_t ParseStatus(const char* line, size_t length) {
  const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
  if (space == nullptr) return 0;
  // "HTTP/1.1 404 Not Found" gives 404. The bound stops the loop after a sixth significant digit,
  // far below an int32_t overflow; a line with no digit right after the space gives 0.
  int32_t status = 0;
  for (const char* p = space + 1; p < line + length && *p >= '0' && *p <= '9' && status < 100000; ++p)
    status = status * 10 + (*p - '0');
  return status;
}

// A method is one HTTP token: letters, digits and !#$%&'*+-.^_`|~. Anything else (a space, CR or LF) would
// reach the request line as it is and could make it another request.
bool IsMethodToken(const char* method) {
  if (method == nullptr || *method == '\0') return false;
  for (const char* p = method; *p != '\0'; ++p) {
    char c = *p;
    bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // strchr would also match a terminating null, but the loop ends before c can be one.
    if (!alphanumeric && std::strchr("!#$%&'*+-.^_`|~", c) == nullptr) return false;
  }
  return true;
}

// Runs on the worker thread. The poll does not read the returned number; a failure reaches the
// main thread through the record's errorText and status.
int32_t HttpThread(CThread* thread) {
  auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->UserData());
  // The routine tells the record's real type: HTTP_REQ_CONTEXT_FULL passes HttpRoutine::Request to
  // its base, which is what makes the downcast valid.
  const char* method =
      request->routine == HttpRoutine::Request ? static_cast<HTTP_REQ_CONTEXT_FULL*>(request)->method : nullptr;
  int32_t result = -1;
  if (method != nullptr && !IsMethodToken(method)) {
    // Never sent: the request fails as one that could not be opened.
    request->SetError("HttpOpenRequest", "the method is not an HTTP token");
  } else {
    // The request counts as opened from here: GET and POST as 5, a general POST as 6; other methods keep 1.
    if (method == nullptr || std::strcmp(method, "GET") == 0) request->state = kRequestOpenedGet;
    // The comparison minds case, so a method given as "post" is sent with the state still at 1.
    if (method != nullptr && std::strcmp(method, "POST") == 0) request->state = kRequestOpenedPost;
    result = LoadSave_HttpTransfer(request, thread);
  }
  // No response at all reads as status 0, never as the 200 a record starts with.
  request->httpStatus = request->ResponseStatus();
  return result;
}

bool HttpReady() {
  if (g_HttpReady) return true;
  std::string message;
  if (!LoadSave_HttpPlatformInit(&message)) {
    LoadSave_ReportError("InternetOpen", message.c_str());
    return false;
  }
  g_HttpReady = true;
  return true;
}

bool StartOrWait(HTTP_REQ_CONTEXT_WIN32* request, int32_t waitingState) {
  // True does not promise that the request still exists: when its thread could not be made it has
  // been deleted, so nothing may use the pointer after this.
  if (LoadSave_HttpStartThread(request)) return true;
  request->state = waitingState;
  return false;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* requestUrl, HttpRoutine requestRoutine,
                                               const void* requestBody, int32_t requestBodyLength,
                                               AsyncProcessCallback processCallback,
                                               AsyncCleanupCallback cleanupCallback, void* data)
    : HTTP_REQ_CONTEXT(requestUrl, kHttpStartBufferSize, processCallback, cleanupCallback, data),
      routine(requestRoutine) {
  // The body is copied because the transfer may start long after the caller's bytes are gone.
  if (requestBody != nullptr && requestBodyLength > 0) {
    body = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(requestBodyLength), false));
    std::memcpy(body, requestBody, static_cast<size_t>(requestBodyLength));
    bodyLength = requestBodyLength;
  }
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  // A file still open here was never finished, so it is given up. This comes before bodyPath is
  // freed, since FinishBodyFile needs the path.
  if (m_bodyFile != nullptr) FinishBodyFile(false);
  MemoryManager_Free(body);
  MemoryManager_Free(errorText);
  MemoryManager_Free(bodyPath);
}

void HTTP_REQ_CONTEXT_WIN32::SetError(const char* operation, const char* message) {
  // The first error is kept, so a failure that follows from it cannot hide the cause.
  if (errorText != nullptr) return;
  errorText = static_cast<char*>(MEM_ALLOC(kHttpErrorTextSize, true));
  std::snprintf(errorText, kHttpErrorTextSize, "%s: %s", operation, message != nullptr ? message : "");
}

HttpHeaderLine HTTP_REQ_CONTEXT_WIN32::AddHeaderLine(const char* line, size_t length) {
  if (m_headersEnded) return HttpHeaderLine::Ignored;
  while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
  if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
    // Each status line starts over. After "HTTP/1.1 302" with a Location, a following "HTTP/1.1
    // 200" clears that location, the announced length and any body bytes, so only the last
    // response remains.
    m_inResponse = true;
    m_headerText.assign(line, length);
    m_headerText += "\r\n";
    m_location.clear();
    m_announcedLength = -1;
    m_responseStatus = ParseStatus(line, length);
    DropBody();
    contentLength = -1;
    return HttpHeaderLine::Status;
  }
  if (!m_inResponse) return HttpHeaderLine::Ignored;
  // An empty line is only reported; the block stays open until EndHeaders is called, so another
  // status line may still follow.
  if (length == 0) return HttpHeaderLine::End;
  m_headerText.append(line, length);
  // The line end was cut off above and is put back in one form, because ParseHeaders splits the
  // text there.
  m_headerText += "\r\n";
  const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
  if (colon != nullptr) {
    size_t nameLength = static_cast<size_t>(colon - line);
    const char* value = colon + 1;
    // For "Location: /a" the length is 12 and the name 8, which leaves 3 characters, " /a";
    // trimming makes it "/a".
    size_t valueLength = length - nameLength - 1;
    if (NameIs(line, nameLength, "Content-Length")) {
      m_announcedLength = ParseLength(value, valueLength);
    } else if (NameIs(line, nameLength, "Location")) {
      while (valueLength > 0 && IsBlank(*value)) ++value, --valueLength;
      while (valueLength > 0 && IsBlank(value[valueLength - 1])) --valueLength;
      m_location.assign(value, valueLength);
    }
  }
  return HttpHeaderLine::Field;
}

// Only the first call has an effect. The state is stored last, so a thread that reads it as
// receiving also finds the headers, status and length in place.
void HTTP_REQ_CONTEXT_WIN32::EndHeaders() {
  if (m_headersEnded) return;
  m_headersEnded = true;
  ParseHeaders(m_headerText.c_str());
  httpStatus = m_responseStatus;
  // contentLength has 32 bits, so an announced 3000000000 is shown as 2147483647;
  // m_announcedLength keeps the full number for the limit test.
  if (m_announcedLength >= 0) contentLength = static_cast<int32_t>(std::min<int64_t>(m_announcedLength, INT32_MAX));
  state = kRequestReceiving;
}

void HTTP_REQ_CONTEXT_WIN32::DropBody() {
  // The memory buffer keeps its size and is simply overwritten from the start. A file is flushed
  // before it is cut, so that buffered bytes do not arrive afterwards, and rewound so that the
  // next write leaves no hole.
  received = 0;
  if (m_bodyFile != nullptr && (std::fflush(m_bodyFile) != 0 || ftruncate(fileno(m_bodyFile), 0) != 0 ||
                                std::fseek(m_bodyFile, 0, SEEK_SET) != 0))
    SetError("InternetReadFile", std::strerror(errno));
}

bool HTTP_REQ_CONTEXT_WIN32::FinishBodyFile(bool keep) {
  if (bodyPath == nullptr) return false;
  // No file is open yet when no body bytes came, so an empty response still produces an empty
  // file.
  if (keep && m_bodyFile == nullptr) m_bodyFile = LoadSave_OpenBeside(bodyPath, &m_bodyTemporary);
  if (m_bodyFile == nullptr) return false;
  bool done = LoadSave_FinishBeside(m_bodyFile, m_bodyTemporary, bodyPath, keep);
  // Cleared whether or not the finish succeeded, so the destructor does not finish the same stream
  // again.
  m_bodyFile = nullptr;
  return done;
}

bool HTTP_REQ_CONTEXT_WIN32::AppendBody(const void* bytes, size_t length) {
  int64_t have = received.load(std::memory_order_relaxed);
  // Accepted bytes never exceed the limit, so limit - have cannot be negative, and comparing
  // length with that rest avoids a sum that could overflow.
  int64_t limit = bodyPath != nullptr ? kHttpFileBodyLimit : kHttpBodyLimit;
  // A body announced longer than kept is refused at its first bytes, not after taking them in.
  if (length > static_cast<size_t>(limit - have) || m_announcedLength > limit) {
    std::string message = "the response body is longer than " + std::to_string(limit) + " bytes";
    SetError("InternetReadFile", message.c_str());
    return false;
  }
  int64_t need = have + static_cast<int64_t>(length);
  if (bodyPath != nullptr) {
    if (m_bodyFile == nullptr) m_bodyFile = LoadSave_OpenBeside(bodyPath, &m_bodyTemporary);
    if (m_bodyFile == nullptr || (length > 0 && std::fwrite(bytes, 1, length, m_bodyFile) != length)) {
      SetError("InternetReadFile", std::strerror(errno));
      return false;
    }
    received.store(static_cast<int32_t>(need), std::memory_order_relaxed);
    return true;
  }
  if (need > bufferSize) {
    // The buffer follows the bytes that came, not the length the server announced: a full one doubles,
    // never past the announced length while the body keeps within it, nor past the limit.
    int64_t most = m_announcedLength >= need && m_announcedLength <= limit ? m_announcedLength : limit;
    // With a buffer of 1000 and a need of 1200, an announced 1500 gives 1500 and no announced
    // length gives 2000, if the limit allows it. A need of 5000 gives 5000, because doubling would
    // not be enough.
    int64_t size = std::max(need, std::min(int64_t{bufferSize} * 2, most));
    responseBuffer = static_cast<uint8_t*>(MEM_REALLOC(responseBuffer, static_cast<uint32_t>(size)));
    bufferSize = static_cast<int32_t>(size);
  }
  if (length > 0) std::memcpy(responseBuffer + have, bytes, length);
  received.store(static_cast<int32_t>(need), std::memory_order_relaxed);
  return true;
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* requestUrl, const char* requestMethod,
                                             const char* requestHeaders, const void* requestBody,
                                             int32_t requestBodyLength, AsyncProcessCallback processCallback,
                                             AsyncCleanupCallback cleanupCallback, void* data)
    : HTTP_REQ_CONTEXT_WIN32(requestUrl, HttpRoutine::Request, requestBody, requestBodyLength, processCallback,
                             cleanupCallback, data),
      method(StringDuplicate(requestMethod != nullptr ? requestMethod : "GET")) {
  if (requestHeaders != nullptr && requestHeaders[0] != '\0') headerText = StringDuplicate(requestHeaders);
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
  MemoryManager_Free(method);
  MemoryManager_Free(headerText);
}

bool LoadSave_IsHttpUrl(const char* name) {
  return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// False means that no thread has taken the request: either the platform part did not start and no
// record was made, or the record waits in the list and runs later.
bool LoadSave_HttpGet(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData) {
  if (!HttpReady()) return false;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, HttpRoutine::Get, nullptr, 0, process, cleanup, userData);
  return StartOrWait(request, kRequestWaitingGet);
}

bool LoadSave_HttpGetFile(const char* url, const char* path, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                          void* userData) {
  if (!HttpReady()) return false;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, HttpRoutine::Get, nullptr, 0, process, cleanup, userData);
  // Set before the thread starts, because the worker picks file or memory by it. A null path
  // becomes an empty string, which still selects the file.
  request->bodyPath = StringDuplicate(path != nullptr ? path : "");
  return StartOrWait(request, kRequestWaitingGet);
}

bool LoadSave_HttpPost(const char* url, const void* body, int32_t bodyLength, AsyncProcessCallback process,
                       AsyncCleanupCallback cleanup, void* userData) {
  if (!HttpReady()) return false;
  auto* request = new HTTP_REQ_CONTEXT_WIN32(url, HttpRoutine::Post, body, bodyLength, process, cleanup, userData);
  return StartOrWait(request, kRequestWaitingPost);
}

bool LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                          int32_t bodyLength, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                          void* userData) {
  if (!HttpReady()) return false;
  auto* request = new HTTP_REQ_CONTEXT_FULL(url, method, headerText, body, bodyLength, process, cleanup, userData);
  // A general request waits in this state whatever its method; LoadSave_HttpStartWaiting treats
  // both waiting states alike.
  return StartOrWait(request, kRequestWaitingGet);
}

// False means only that the table is full. If the thread cannot be made, the request is cleaned up
// and deleted and the answer is still true, so the caller does not put a deleted record into a
// waiting state.
bool LoadSave_HttpStartThread(HTTP_REQ_CONTEXT_WIN32* request) {
  if (g_HttpThreadCount >= kHttpMaxThreads) return false;
  auto* thread = new CThread();
  if (!thread->Start(HttpThread, request)) {
    LoadSave_ReportError("Create Http Thread", std::strerror(thread->LastError()));
    delete thread;
    LoadSave_HttpDelete(request);
    return true;
  }
  g_HttpThreads[g_HttpThreadCount++] = {thread, request};
  return true;
}

// Each call that returns true takes one request out of the waiting states, so the poll's loop ends
// when none is left or the table is full.
bool LoadSave_HttpStartWaiting() {
  if (g_HttpThreadCount >= kHttpMaxThreads) return false;
  HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
  for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r != nullptr; r = r->next) {
    int32_t state = r->state.load();
    if (!r->active || (state != kRequestWaitingPost && state != kRequestWaitingGet)) continue;
    // The last match wins: with requests 7, 6 and 5 in the list and 7 and 5 waiting, 5 is started.
    if (auto* http = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(r)) oldest = http;  // the list is newest first
  }
  if (oldest == nullptr) return false;
  // Reset before the start, since the new worker may set its own state at once and a later store
  // would overwrite it.
  oldest->state = kRequestStarted;
  LoadSave_HttpStartThread(oldest);
  return true;
}

void LoadSave_HttpPoll() {
  int32_t i = 0;
  while (i < g_HttpThreadCount) {
    HttpThreadSlot slot = g_HttpThreads[i];
    if (slot.thread->IsRunning()) {
      ++i;
      continue;
    }
    // Joining first makes everything the worker wrote visible here, including the plain errorText
    // pointer. Only then may the state become complete, because a delivered record can be deleted.
    slot.thread->WaitForExit();
    delete slot.thread;
    if (slot.request->errorText != nullptr) g_Console->Output("HttpError:%s\n", slot.request->errorText);
    slot.request->state = kRequestComplete;
    // The last slot moves into the gap and i stays put, so the moved thread is checked next: with
    // three threads and the first one done, slot 2 moves to slot 0 and two remain.
    g_HttpThreads[i] = g_HttpThreads[--g_HttpThreadCount];
  }
  // Every freed slot takes a waiting request in this same frame (one whose thread could not be made gives
  // its slot on to the next).
  while (LoadSave_HttpStartWaiting()) {
  }
}

// Meant for a request without a running thread, as the worker would go on writing into the deleted
// record.
void LoadSave_HttpDelete(HTTP_REQ_CONTEXT* request) {
  Async_Unlink(request);
  if (request->cleanup != nullptr) request->cleanup(request);
  delete request;
}

int32_t LoadSave_HttpThreadCount() { return g_HttpThreadCount; }

void LoadSave_HttpQuit() {
  // All threads are asked to stop before any is waited for, so they wind down together. The
  // records stay in the list, and freeing them has to come after this.
  for (int32_t i = 0; i < g_HttpThreadCount; ++i) g_HttpThreads[i].thread->RequestStop();
  for (int32_t i = 0; i < g_HttpThreadCount; ++i) {
    g_HttpThreads[i].thread->WaitForExit();
    delete g_HttpThreads[i].thread;
  }
  g_HttpThreadCount = 0;
}

// Needs no record, so it also serves failures that happen before one exists.
void LoadSave_ReportError(const char* operation, const char* message) {
  g_Console->Output("%s: %s\n", operation, message != nullptr ? message : "");
}
