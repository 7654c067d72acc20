// What the HTTP tests share: the loopback server's common routes, a TLS server with a certificate nobody
// trusts, a port where nothing listens, and an in-process fixture that runs frames of the asynchronous pass
// and keeps what each completed request carried.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "support/GameFixture.h"
#include "support/TestSupport.h"
#include "tools/httpserver/HttpServer.h"

struct HTTP_REQ_CONTEXT;
struct ScriptValue;

namespace test {

// The bytes of the large test body: not periodic at any small length, so that a misplaced chunk shows.
std::string PatternBody(size_t size);

// Routes many tests use:
//   /text      200 "hello" with "X-Test: yes"
//   /missing   404 "no such page"
//   /echo      200, the body "<method> <target>\n" then each header line and the body received
//   /redirect  302 to /text;  /loop  302 to itself;  /to-ftp and /to-file  302 to ftp:// and file:// URLs
//   /garbage   a line that is no status line, then the connection closes
//   /cut       announces 1000 bytes, sends 10 and closes
//   /slow      the head at once (5 bytes announced), the body once `ReleaseSlow` was called
void AddCommonRoutes(httpserver::Server& server);
void ReleaseSlow();
void ResetSlow();

// openssl s_server on a free loopback port with a self-signed certificate made for the test.
class TlsServer {
 public:
  explicit TlsServer(const std::string& folder);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  bool Ready() const { return m_ready; }
  int Port() const { return m_port; }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_ready = false;
};

// A loopback port that is bound, so no one else takes it, but not listening: connections are refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  int m_socket = -1;
  int m_port = 0;
};

// What a completed request carried when the asynchronous pass handed it over.
struct Outcome {
  int32_t id = -1;
  int32_t httpStatus = -1;
  std::string body;                            // the received bytes
  std::string error;                           // the error text, empty when none
  std::map<std::string, std::string> headers;  // the response-header map
  int32_t contentLength = -1;
};

// An event map as the game reads it: reals printed plainly, texts as they are.
using EventMap = std::map<std::string, std::string>;
std::string Plain(const ScriptValue& v);

// One object with one instance receives the asynchronous events of the sub-type and keeps each map in
// *events, progress reports ("status" 1) aside. RemoveEventReceiver puts the pass back as it was.
void InstallEventReceiver(int32_t subType, std::vector<EventMap>* events);
void RemoveEventReceiver();

// The transport in-process: consoles captured, requests delivered by Run_AsyncEvents, every thread joined
// and every record freed afterwards.
class HttpFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Callbacks for LoadSave_Http*: the user data is the fixture.
  static int32_t Record(HTTP_REQ_CONTEXT* record, void* fixture, int32_t* mapId);
  // One frame of the asynchronous pass.
  void Frame();
  // Frames until n outcomes have arrived (1 ms apart); false after the time-out.
  bool RunUntil(size_t n, double seconds = 30);
  // Frames until the list holds n events; false after the time-out.
  bool RunUntilEvents(const std::vector<EventMap>& events, size_t n, double seconds = 30);

  TextConsole console;
  std::vector<Outcome> outcomes;

 private:
  ConsolesAndOptions m_settings{&console, &console};

  template <typename List>
  bool RunUntilCount(const List& list, size_t n, double seconds);
};

}  // namespace test
