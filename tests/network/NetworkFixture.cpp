// Helpers of the networking tests.
#include "NetworkFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Support/Support_DsMap.h"
#include "support/OneReceiver.h"

namespace nettest {
namespace {

// The fixture plays both ends of a connection: Peer is a plain system socket on the loopback
// address, while the network code under test runs whenever Pump, Step or StepWhenArrived calls its
// update. Events raised there reach Record, which copies them into the running test's events list.
// Record is a free function and finds that test through g_Test, which is set only between SetUp
// and TearDown. Server must come before LoggedIn, since it chooses the port the peers connect to.
NetworkTest* g_Test = nullptr;
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Copies everything out of the event's map and buffer at once, because neither can be relied on
// after the event.
void Record(CInstance*, CInstance*, int32_t, int32_t type, int32_t subType) {
  EXPECT_EQ(type, kEventOther);
  EXPECT_EQ(subType, kAsyncNetworking);
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  ASSERT_NE(map, nullptr);
  Event e;
  auto number = [map](const char* key) { return static_cast<int>(test::MapReal(map, key)); };
  e.type = number("type");
  e.id = number("id");
  e.port = number("port");
  const ScriptValue* ip = test::MapValue(map, "ip");
  if (ip != nullptr && ScriptValue_Kind(ip) == kValueString && ip->text != nullptr) e.ip = ip->text;
  // Type 3 is the data event, which has a buffer and a size; the other types are read for a socket
  // instead.
  if (e.type == 3) {
    e.buffer = number("buffer");
    e.size = number("size");
    IBuffer* buffer = Buffer_Get(e.buffer);
    EXPECT_NE(buffer, nullptr);
    // A size outside the buffer leaves bytes empty instead of reading past its end.
    if (buffer != nullptr && e.size >= 0 && e.size <= buffer->m_size)
      e.bytes.assign(reinterpret_cast<const char*>(buffer->m_data), static_cast<size_t>(e.size));
  } else {
    e.socket = number("socket");
  }
  // The record is stored before the handler runs, so the handler may delete the buffer or the map
  // without changing it.
  g_Test->events.push_back(e);
  if (g_Test->duringEvent) g_Test->duringEvent(e);
}

}  // namespace

std::string Greeting() { return std::string(kGreeting, kGreetingSize); }

// Binding to port 0 lets the system pick a free port of this socket type, and getsockname tells
// which. The result is 0 if either call fails.
int FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a = Loopback(0);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// The system completes the connection for a listening socket by itself, so this returns before the
// server has run an update.
Peer::Peer(int port) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in a = Loopback(port);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
}

// Binding at once gives the socket a port that LocalPort can report before anything is sent.
Peer::Peer() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
  sockaddr_in a = Loopback(0);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
}

Peer::~Peer() {
  if (fd >= 0) close(fd);
}

bool Peer::Send(const std::string& bytes) {
  // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
  // end the whole test program.
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool Peer::SendTo(int port, const std::string& bytes) {
  sockaddr_in a = Loopback(port);
  return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(bytes.size());
}

// Returns at most n bytes and leaves the rest in the socket for the next call. It returns fewer
// when the time runs out, the stream ends or an error occurs; the time limit covers the whole
// call, not each piece.
std::string Peer::Read(size_t n, int milliseconds) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (out.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a passed deadline becomes 0, which still
    // collects what is already there.
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
    char b[65536];
    ssize_t got = recv(fd, b, std::min(sizeof b, n - out.size()), 0);
    if (got <= 0) break;
    out.append(b, static_cast<size_t>(got));
  }
  return out;
}

std::string Peer::ReceiveDatagram(int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, milliseconds) <= 0) return "";
  // Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is never cut short.
  std::string b(70000, '\0');
  ssize_t got = recv(fd, b.data(), b.size(), 0);
  b.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return b;
}

// A closed or reset connection becomes readable but gives no byte. If data is waiting instead, one
// byte of it is consumed and the answer is false.
bool Peer::SeesEnd(int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, milliseconds) <= 0) return false;
  char b;
  return recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

int Peer::LocalPort() const {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

void NetworkTest::SetUp() {
  ContainerTest::SetUp();
  g_Test = this;
  Network_Init();
  test::InstallOneReceiver(Record);
}

void NetworkTest::TearDown() {
  // Goes first, while g_Test is still set, because Record uses it without a check.
  Network_Shutdown();
  peers.clear();
  g_AsyncEventAccess = AsyncEventAccess{};
  Buffer_FreeAll();
  Error_Free();
  g_Test = nullptr;
  ContainerTest::TearDown();
}

// Tests the condition before the first update, so one already met costs none; the result is false
// once the wait runs out.
bool NetworkTest::Pump(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Network_Update();
    if (!done()) usleep(200);
  }
  return true;
}

void NetworkTest::Step() { Network_Update(); }

void NetworkTest::StepWhenArrived(int entry) {
  NetworkEntry* e = Network_GetEntry(entry);
  ASSERT_TRUE(e != nullptr && e->inUse && e->socket != nullptr);
  // Polls the server's own end of the connection, since a finished send at the peer does not show
  // that the bytes can be read here.
  pollfd p{e->socket->m_handle, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, kWaitMilliseconds), 1) << "nothing arrived";
  Network_Update();
}

int NetworkTest::Server(int maxClients, int type) {
  port = FreePort(type == 1 ? SOCK_DGRAM : SOCK_STREAM);
  serverId = static_cast<int>(Real("network_create_server", {type, port, maxClients}));
  EXPECT_GE(serverId, 0) << output.text << diagnostics.text;
  return serverId;
}

Peer* NetworkTest::LoggedIn() {
  peers.push_back(std::make_unique<Peer>(port));
  Peer* peer = peers.back().get();
  // Counted beforehand, so that a second peer waits for its own connect event and not for the
  // first one's.
  size_t connects = Of(1).size();
  // The poll does not wait, so updates go on running until the server has accepted the peer and
  // its greeting arrives.
  EXPECT_TRUE(Pump([&] {
    pollfd p{peer->fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }));
  EXPECT_EQ(peer->Read(kGreetingSize), Greeting());
  EXPECT_TRUE(peer->Send(Hello()));
  EXPECT_TRUE(Pump([&] { return Of(1).size() > connects; }));
  EXPECT_EQ(peer->Read(kReplySize), Reply());
  return peer;
}

int NetworkTest::Buffer(const std::string& bytes) {
  // An empty string still gets a buffer of 1 byte.
  int32_t id = Buffer_Create(static_cast<int32_t>(std::max<size_t>(bytes.size(), 1)), kBufferFixed, 1);
  std::memcpy(Buffer_Get(id)->m_data, bytes.data(), bytes.size());
  return id;
}

std::vector<Event> NetworkTest::Of(int type) const {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.type == type) out.push_back(e);
  return out;
}

std::string NetworkTest::Diagnostics() {
  std::string text = diagnostics.text;
  diagnostics.text.clear();
  return text;
}

}  // namespace nettest
