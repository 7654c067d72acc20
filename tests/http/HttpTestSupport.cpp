// The HTTP tests' servers and in-process fixture.
#include "HttpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"

namespace test {

namespace {

// One flag for the whole process: setting it lets go of every /slow body at once, and it stays set
// until ResetSlow.
std::atomic<bool> g_SlowReleased{false};

// Borrowed from the caller of InstallEventReceiver, so the list must live until
// RemoveEventReceiver. The callbacks capture nothing and reach the list and the sub-type through
// these two variables.
std::vector<EventMap>* g_ReceivedEvents = nullptr;
int32_t g_ReceivedSubType = -1;

// A free loopback port: bound to port 0 and read back. With keep set the socket stays bound.
int LoopbackPort(int* keep) {
  // Close-on-exec keeps programs started by the tests from inheriting the socket and holding the
  // port open.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // sin_port is still zero from the initialisation, so the kernel picks the port; getsockname then
  // writes the choice into the same address.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  // With keep the caller owns the descriptor and must close it. Without it the socket is closed
  // here, so that another process can bind the number.
  if (keep != nullptr)
    *keep = s;
  else
    close(s);
  return ntohs(address.sin_port);
}

// True only when a complete TCP connection succeeds, which needs a listener; the connection is
// dropped at once without sending anything.
bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return connected;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The last folder has no colon after it, so end becomes the size and start passes it. With
  // "/usr/bin:/bin" (13 characters) start runs 0, 9, 14, and 14 ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

std::string PatternBody(size_t size) {
  std::string body(size, '\0');
  // The start value is fixed, so equal sizes give equal bytes and a short body is a prefix of a
  // longer one. It must not be zero: shifts and xors would then yield zero for ever.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    body[i] = static_cast<char>(x & 0xFF);
  }
  return body;
}

void ReleaseSlow() { g_SlowReleased = true; }
void ResetSlow() { g_SlowReleased = false; }

void AddCommonRoutes(httpserver::Server& server) {
  using httpserver::Connection;
  using httpserver::Request;
  ResetSlow();  // a test before this one in the same process may have let its slow body go
  server.Route("/text", [](const Request&, Connection& c) { c.Respond(200, "hello", {{"X-Test", "yes"}}); });
  server.Route("/missing", [](const Request&, Connection& c) { c.Respond(404, "no such page"); });
  server.Route("/echo", [](const Request& r, Connection& c) {
    std::string text = r.method + " " + r.target + "\n";
    for (const auto& [name, value] : r.headers) text += name + ": " + value + "\n";
    c.Respond(200, text + r.body);
  });
  server.Route("/redirect", [](const Request&, Connection& c) { c.Respond(302, "moved", {{"Location", "/text"}}); });
  server.Route("/loop", [](const Request&, Connection& c) { c.Respond(302, "", {{"Location", "/loop"}}); });
  server.Route("/to-ftp", [](const Request&, Connection& c) {
    c.Respond(302, "", {{"Location", "ftp://127.0.0.1/x"}});
  });
  server.Route("/to-file", [](const Request&, Connection& c) {
    c.Respond(302, "", {{"Location", "file:///etc/passwd"}});
  });
  server.Route("/garbage", [](const Request&, Connection& c) { c.Send("this is no status line\r\n\r\n"); });
  server.Route("/cut", [](const Request&, Connection& c) {
    // The handler returns after 10 of the 1000 announced bytes, so the client can tell from the
    // length that the body is incomplete.
    c.SendHead(200, 1000);
    c.Send("0123456789");
  });
  server.Route("/slow", [&server](const Request&, Connection& c) {
    c.SendHead(200, 5);
    // The wait's result is ignored: "later", exactly the five bytes announced, is sent whichever
    // way the wait ends.
    server.WaitUntil([] { return g_SlowReleased.load(); }, 60);
    c.Send("later");
  });
}

// Failures are not thrown or reported here; they leave m_ready false, so a test must ask Ready()
// before it uses the URL.
TlsServer::TlsServer(const std::string& folder) {
  std::string openssl = FindProgram("openssl");
  if (openssl.empty()) return;
  std::string key = folder + "/key.pem";
  std::string cert = folder + "/cert.pem";
  // -nodes leaves the key without a passphrase and -subj supplies the name, so openssl has no
  // reason to stop and prompt.
  ProcessResult made =
      RunProcess(openssl, {openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
  if (made.exitCode != 0) return;
  m_port = LoopbackPort(nullptr);
  m_pid = StartInBackground({openssl, "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(m_port),
                              "-cert", cert, "-key", key});
  // The process exists before its socket listens, so connections are tried until one succeeds: at
  // most 500 tries 20 ms apart, about ten seconds. A failed start (m_pid not positive) skips the
  // wait.
  for (int i = 0; m_pid > 0 && i < 500 && !m_ready; ++i) {
    m_ready = Accepts(m_port);
    if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TlsServer::~TlsServer() { StopBackground(m_pid); }

ClosedPort::ClosedPort() { m_port = LoopbackPort(&m_socket); }
ClosedPort::~ClosedPort() { close(m_socket); }

// Any kind but a string is printed from its real: 200.0 gives "200" and -1.0 gives "-1". %g keeps
// six significant digits, so 1000000 would read "1e+06". A string without text becomes "".
std::string Plain(const ScriptValue& v) {
  if (ScriptValue_Kind(&v) == kValueString) return v.text != nullptr ? v.text : "";
  char text[64];
  std::snprintf(text, sizeof text, "%g", v.real);
  return text;
}

void InstallEventReceiver(int32_t subType, std::vector<EventMap>* events) {
  g_ReceivedEvents = events;
  g_ReceivedSubType = subType;
  AsyncEventAccess& a = g_AsyncEventAccess;
  // The object index is static because the pass gets a pointer to it, which must stay valid after
  // the return.
  a.objectList = [](int32_t, int32_t sub, const int32_t** objects, int32_t* count) {
    static const int32_t object = 0;
    *objects = &object;
    *count = 1;
    return sub == g_ReceivedSubType;
  };
  a.objectInstances = [](int32_t, InstanceSpan* out) {
    // A made-up address that must never be followed; performEvent below ignores its instance
    // arguments.
    static CInstance* const instance = reinterpret_cast<CInstance*>(0x1000);
    out->items = &instance;
    out->count = 1;
    return true;
  };
  a.performEvent = [](CInstance*, CInstance*, int32_t, int32_t, int32_t) {
    // Copied out as text, so the test can compare the event after the pass has finished with the
    // map.
    EventMap event;
    if (CDS_Map* map = DsMap_Get(g_AsyncLoad)) {
      MapHashIterator entries(map);
      while (MapEntry* e = entries.Next()) event[e->key.text] = Plain(e->value);
    }
    // Indexing adds an empty "status" when the map has none, so such an event is still kept, with
    // that extra entry.
    if (event["status"] != "1") g_ReceivedEvents->push_back(event);
  };
}

void RemoveEventReceiver() {
  g_AsyncEventAccess = AsyncEventAccess{};
  g_ReceivedEvents = nullptr;
  g_ReceivedSubType = -1;
}

void HttpFixture::SetUp() {
  Ds_FreeAll();
  ResetSlow();
  setenv("no_proxy", "127.0.0.1", 1);  // a proxy of the machine's never stands between a test and its server
}

// The order matters: slow handlers are let go first so none keeps a transfer waiting, then the
// transport stops, then the records go, and last the maps they refer to by id.
void HttpFixture::TearDown() {
  ReleaseSlow();
  LoadSave_HttpQuit();
  Async_FreeAll();
  Ds_FreeAll();
}

int32_t HttpFixture::Record(HTTP_REQ_CONTEXT* record, void* fixture, int32_t*) {
  // The error text is a member of the derived record, so this callback may only be given to
  // requests whose records are of that type.
  auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(record);
  Outcome o;
  o.id = record->id;
  o.httpStatus = record->httpStatus;
  // The length is the count received, not the length announced, so a cut body keeps just what came
  // and zero bytes survive.
  o.body.assign(reinterpret_cast<const char*>(record->responseBuffer), static_cast<size_t>(record->received.load()));
  if (request->errorText != nullptr) o.error = request->errorText;
  o.contentLength = record->contentLength;
  if (CDS_Map* map = DsMap_Get(record->headerMap)) {
    MapHashIterator entries(map);
    while (MapEntry* e = entries.Next()) o.headers[e->key.text] = e->value.text;
  }
  static_cast<HttpFixture*>(fixture)->outcomes.push_back(std::move(o));
  return 0;  // below 60: no event
}

void HttpFixture::Frame() { Run_AsyncEvents(); }

bool HttpFixture::RunUntil(size_t n, double seconds) { return RunUntilCount(outcomes, n, seconds); }

// The list is taken by reference and its size read anew each round, because the callbacks run
// inside Frame append to it. Both uses are in this file, so the header need only declare the
// template.
template <typename List>
bool HttpFixture::RunUntilCount(const List& list, size_t n, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The size is tested before the deadline, so a list that is already full succeeds even with no
  // time left. More than n entries may be there on return.
  while (list.size() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool HttpFixture::RunUntilEvents(const std::vector<EventMap>& events, size_t n, double seconds) {
  return RunUntilCount(events, n, seconds);
}

}  // namespace test
