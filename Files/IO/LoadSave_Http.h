// HTTP transfers: every request runs on a worker thread of its own (at most eight at once; later ones wait
// in the request list and start as threads end) and fills the response buffer of its request record; the
// main thread polls the threads once per frame and marks a finished request complete, so that the
// asynchronous pass hands it to the game through the callbacks of whoever started it.
//
// The portable half (LoadSave_Http.cpp) keeps the records, the thread table, the waiting requests and the
// reading of a response: header lines, the status code, the announced length and the growing body. The
// platform half (Linux/LoadSave_HttpM.cpp) moves the bytes.
//
// Threads: a worker writes only into its own record (state, status, received bytes, buffer, parsed headers,
// error text); the main thread reads them after it has seen the thread end, except for the atomic counters
// that the progress event of state 3 reads while the body arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Files/IO/LoadSave_Async.h"

class CThread;

constexpr int32_t kHttpMaxThreads = 8;
// The response buffer a request starts with.
constexpr int32_t kHttpStartBufferSize = 131072;
// The largest body a request keeps in memory: a longer one ends the request as a failure, so a server never
// holds more than eight times this of the player's memory. The buffer grows as the body arrives, whatever
// length the server announced.
constexpr int64_t kHttpBodyLimit = 64 * 1024 * 1024;
// The largest body a request writes to its file as it arrives: its byte count must fit the record's 32-bit
// counters.
constexpr int64_t kHttpFileBodyLimit = INT32_MAX;
constexpr int32_t kHttpErrorTextSize = 512;
constexpr int32_t kHttpConnectTimeoutSeconds = 30;
constexpr int32_t kHttpMaxRedirects = 10;
extern const char* const kHttpUserAgent;  // "Vornel HTTP"

// What a worker does with its request.
enum class HttpRoutine : uint8_t { Get, Post, Request };

// What a header line was to the response being read.
enum class HttpHeaderLine : uint8_t {
  Status,   // a status line: a new response begins (after a redirect or an interim answer)
  Field,    // a header field
  End,      // the empty line after the fields
  Ignored,  // after the final response's headers (trailers), or before any status line
};

// A transfer's request record (the name is the system's own, whatever carries the bytes underneath).
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
  // A record with the starting response buffer and a copy of the body (none when length is 0).
  HTTP_REQ_CONTEXT_WIN32(const char* url, HttpRoutine routine, const void* body, int32_t bodyLength,
                         AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData);
  ~HTTP_REQ_CONTEXT_WIN32() override;

  // Keeps the first error only, as "<operation>: <message>" cut to 511 characters.
  void SetError(const char* operation, const char* message);

  // Reading a response, on the worker thread.
  // Takes one header line as the transport hands it (with or without its line end). A status line starts
  // a new response: the lines, the status, the announced length and the received body of an earlier one
  // (a redirect, an interim 1xx) are dropped.
  HttpHeaderLine AddHeaderLine(const char* line, size_t length);
  // The status of the response being read: the number after the status line's first space; 0 when it has
  // none.
  int32_t ResponseStatus() const { return m_responseStatus; }
  // The Location field of the response being read; empty when it has none.
  const std::string& Location() const { return m_location; }
  // The headers of the final response are all in: parses them into the header map, stores the status and
  // the announced length and sets state 3. Later header lines are ignored.
  void EndHeaders();
  bool HeadersEnded() const { return m_headersEnded; }
  // Appends body bytes: to the body file when the request has one, else to the buffer, which doubles when
  // they do not fit (to what they need at least), never past the announced length while the body keeps
  // within it, nor past kHttpBodyLimit. False, with the error text set, when the body would pass its limit
  // (kHttpFileBodyLimit, kHttpBodyLimit) or the file cannot take the bytes; nothing is appended then.
  bool AppendBody(const void* bytes, size_t length);
  // Main thread, after the transfer, for a request with a body file: with keep, the body written (an empty
  // file when none came) takes the place of the file at bodyPath; otherwise, or when that fails (false),
  // it is dropped and the file stays as it was.
  bool FinishBodyFile(bool keep);

  HttpRoutine routine;
  uint8_t* body = nullptr;  // the request body, sent whole
  int32_t bodyLength = 0;
  char* errorText = nullptr;  // kHttpErrorTextSize bytes, made on the first error
  // Where the response body goes when it goes to a file (written beside it as it arrives); null otherwise.
  char* bodyPath = nullptr;

 private:
  void DropBody();

  std::FILE* m_bodyFile = nullptr;
  std::string m_bodyTemporary;
  std::string m_headerText;  // the lines of the response being read, CR LF after each
  std::string m_location;
  int64_t m_announcedLength = -1;
  int32_t m_responseStatus = 0;
  bool m_inResponse = false;
  bool m_headersEnded = false;
};

// A general request: its own method and header lines ("name: value" and CR LF each).
struct HTTP_REQ_CONTEXT_FULL final : HTTP_REQ_CONTEXT_WIN32 {
  HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headerText, const void* body,
                        int32_t bodyLength, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData);
  ~HTTP_REQ_CONTEXT_FULL() override;

  char* method;
  char* headerText = nullptr;
};

// Whether a name is an address the transfers take: it begins "http://" or "https://" (case-sensitively).
bool LoadSave_IsHttpUrl(const char* name);

// Starting requests (main thread). Each makes a record, which takes the next request id, and starts its
// thread, or leaves it waiting (state 9 for GET and general requests, 8 for POST) while eight threads run.
// True when a thread started. When the transport cannot be set up no record is made ("InternetOpen" on the
// diagnostics console) and the result is false.
bool LoadSave_HttpGet(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData);
// A GET whose body is written to a new file beside path as it arrives; the result callback puts it in place
// (FinishBodyFile).
bool LoadSave_HttpGetFile(const char* url, const char* path, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                          void* userData);
// A POST of the body as a form ("Content-Type: application/x-www-form-urlencoded").
bool LoadSave_HttpPost(const char* url, const void* body, int32_t bodyLength, AsyncProcessCallback process,
                       AsyncCleanupCallback cleanup, void* userData);
// A request with the method (null for GET), the header text (null for none) and the body (null or length 0
// for none). A method that is not one HTTP token sends nothing: the request fails with the error
// "HttpOpenRequest".
bool LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                          int32_t bodyLength, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                          void* userData);

// The per-frame poll, first in the asynchronous pass: each thread that has ended is joined, its error text
// goes to the diagnostics console as "HttpError:%s\n", its request becomes complete (state 7) and, when
// that frees the eighth slot, the oldest waiting request starts.
void LoadSave_HttpPoll();
// False when eight threads run. Otherwise the request's thread starts and joins the table; when it cannot
// be made, "Create Http Thread" goes to the console and the request is deleted without an event.
bool LoadSave_HttpStartThread(HTTP_REQ_CONTEXT_WIN32* request);
// Starts the oldest active request waiting in state 8 or 9 when there is one and a thread is free; true
// when one was taken.
bool LoadSave_HttpStartWaiting();
// Unlinks the request and deletes it (its cleanup callback runs), without an event.
void LoadSave_HttpDelete(HTTP_REQ_CONTEXT* request);
// The number of transfer threads running or not yet joined.
int32_t LoadSave_HttpThreadCount();
// End of a run: every running transfer is asked to stop and its thread joined; the records stay in the
// request list for whoever frees it.
void LoadSave_HttpQuit();
// "<operation>: <message>\n" on the diagnostics console.
void LoadSave_ReportError(const char* operation, const char* message);

// The platform half.
// Sets the transport up once, on the main thread; false with a message when it cannot be.
bool LoadSave_HttpPlatformInit(std::string* message);
// Runs the whole transfer of the request on its worker thread; the thread's stop request ends it early.
// 0, or -1 after an error (the request's error text is then set).
int32_t LoadSave_HttpTransfer(HTTP_REQ_CONTEXT_WIN32* request, CThread* thread);
// The address a transfer goes to: the url with its characters encoded as a browser would, and an http
// address on port 443 taken as https. Empty, with the reason in *message, when it is not an http or https
// address.
std::string LoadSave_HttpTransferUrl(const char* url, std::string* message);
// Whether a redirect from the address to the location (absolute or relative to it) may be followed: only
// to http or https, and never from https to http.
bool LoadSave_HttpRedirectAllowed(const char* from, const char* location);
