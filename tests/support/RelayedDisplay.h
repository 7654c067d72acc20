// An X display that goes away at a chosen request of its client's: a relay in front of a test's own server that
// passes each connection's bytes both ways until a client sends that request, then closes every connection and
// takes no new one, as a server that ended would. The loss so comes at the same point of a program's talk with
// the server on every run, however loaded the machine is.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// The nth request (counted over all connections, or those of the connection made connection-th when that is
// not 0) with this major opcode (any, when it is -1) and, unless it is -1, minor opcode; or, with after, the
// request that many after that one on its connection. With nth 0 the display is gone from the start: it takes
// no connection.
struct XRequest {
  int major = 0;
  int minor = -1;
  int nth = 1;
  int after = 0;
  int connection = 0;
};

// The major opcode of the extension on the display, -1 when it has none or the display does not open.
int XExtensionOpcode(const std::string& display, const char* extension);

class RelayedDisplay {
 public:
  // server: the DISPLAY value of a local server (":N") the connections are relayed to.
  RelayedDisplay(const std::string& server, XRequest goesAt);
  ~RelayedDisplay();
  RelayedDisplay(const RelayedDisplay&) = delete;
  RelayedDisplay& operator=(const RelayedDisplay&) = delete;

  // The DISPLAY value (":N"); empty when the relay could not be set up (error() says why).
  const std::string& name() const { return m_name; }
  const std::string& error() const { return m_error; }
  // Whether the request came, so that the display went.
  bool Gone();

 private:
  struct Connection;
  void Accept();
  void Relay(Connection* connection, bool fromClient);
  // Closes every connection and takes no new one; gone tells that the chosen request came.
  void Close(bool gone);

  std::string m_serverPath;
  XRequest m_goesAt;
  int m_listener = -1;
  std::string m_lockFile;
  std::string m_name;
  std::string m_error;
  std::mutex m_mutex;
  bool m_closed = false;
  bool m_gone = false;
  int m_seen = 0;  // requests that matched so far
  int m_made = 0;  // connections taken so far
  std::vector<Connection*> m_connections;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};

}  // namespace test
