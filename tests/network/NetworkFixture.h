// Helpers of the networking tests: the network built-ins registered on empty tables, a stand-in for the
// event module that records every networking event (with the bytes of its buffer, read while the event
// runs), plain POSIX peers on loopback, and the frame's network step run until something has happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "containers/ContainerTestSupport.h"
#include "support/GameFixture.h"
#include "support/WireBytes.h"

namespace nettest {

// What one networking event carried.
struct Event {
  int type = 0;
  int id = -1;
  int socket = -1;  // connect and disconnect
  int port = 0;
  std::string ip;
  int buffer = -1;  // data
  int size = -1;
  std::string bytes;  // the buffer's first size bytes
};

using test::Hello;
using test::Packet;
using test::Reply;
std::string Greeting();

// How long a test waits for something that must happen (bytes, an event, the end of a connection): long
// enough for a loaded machine, and only ever reached when the test fails.
constexpr int kWaitMilliseconds = 60000;

// A port on 127.0.0.1 that was free a moment ago.
int FreePort(int type);

// A plain blocking TCP client of 127.0.0.1, or a UDP socket bound to an ephemeral port of it.
class Peer {
 public:
  explicit Peer(int port);  // TCP, connected (the server accepts it on its next step)
  Peer();                   // UDP
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Send(const std::string& bytes);
  bool SendTo(int port, const std::string& bytes);
  // Up to n bytes, waiting until they are all there, the stream ends or the milliseconds pass (0: only what
  // has arrived).
  std::string Read(size_t n, int milliseconds = kWaitMilliseconds);
  // One datagram, or "" when none came.
  std::string ReceiveDatagram(int milliseconds = kWaitMilliseconds);
  // True when the other side closed (nothing more to read) within the milliseconds.
  bool SeesEnd(int milliseconds = kWaitMilliseconds);
  int LocalPort() const;

  int fd = -1;
};

class NetworkTest : public test::ContainerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the frame's network step until done() holds; false when it has not within kWaitMilliseconds.
  bool Pump(const std::function<bool()>& done);
  // One step more, for what must not happen.
  void Step();
  // One step once what a peer sent has reached the entry's socket.
  void StepWhenArrived(int entry);
  // A TCP server (or UDP with type 1) on a free port; its id.
  int Server(int maxClients = 4, int type = 0);
  // A peer that connected to the server's port, read the greeting, sent the hello and read the reply; the
  // connect event has been seen.
  Peer* LoggedIn();
  // A buffer holding the bytes.
  int Buffer(const std::string& bytes);
  // Events of one type.
  std::vector<Event> Of(int type) const;
  // The diagnostics console's text since the last call.
  std::string Diagnostics();

 public:
  int port = 0;
  int serverId = -1;
  std::vector<Event> events;
  // Runs inside every networking event, after it was recorded (a test's game code).
  std::function<void(const Event&)> duringEvent;
  test::TextConsole diagnostics;
  std::vector<std::unique_ptr<Peer>> peers;

 private:
  test::ConsolesAndOptions m_settings{nullptr, &diagnostics};
};

}  // namespace nettest
