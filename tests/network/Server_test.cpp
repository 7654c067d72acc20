// A game's TCP server against peers of our own on loopback: the greeting, the hello and the reply, the
// connect and disconnect events, a refused hello, a full server, headers announcing more than comes, and the
// texts of a failed accept.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkServer.h"
#include "NetworkFixture.h"
#include "support/TestSupport.h"

namespace nettest {
namespace {

// The server takes the first entry of the empty table, so the first client it accepts is entry 1.
// The reads use exact sizes followed by a read with a zero wait, so an extra byte sent early would
// show up as well as a missing one.
TEST_F(NetworkTest, APeerIsGreetedLogsInWithTheHelloAndRaisesTheConnectEvent) {
  int server = Server();
  Peer peer(port);
  // The peer's connect completes in the system's backlog, before the server has accepted anything.
  // The entry appears once a network step has run the accept.
  ASSERT_TRUE(Pump([&] { return Network_GetEntry(1)->inUse; }));
  EXPECT_EQ(Diagnostics(), "Client(1) Connected: 127.0.0.1\n");
  EXPECT_EQ(peer.Read(kGreetingSize), Greeting()) << "the 18 bytes, zero byte included";
  EXPECT_EQ(peer.Read(1, 0), "") << "and no more";
  EXPECT_TRUE(events.empty()) << "no event before the hello";

  ASSERT_TRUE(peer.Send(Hello()));
  ASSERT_TRUE(Pump([&] { return !events.empty(); }));
  EXPECT_EQ(peer.Read(kReplySize), Reply());
  EXPECT_EQ(peer.Read(1, 0), "");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  EXPECT_EQ(events[0].id, server);
  EXPECT_EQ(events[0].socket, 1);
  // This is the port the server listens on, not the ephemeral port of the peer's end.
  EXPECT_EQ(events[0].port, port);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
}

TEST_F(NetworkTest, AHelloCutIntoSingleBytesStillLogsIn) {
  Server();
  Peer peer(port);
  ASSERT_EQ(Pump([&] { return Network_GetEntry(1)->inUse; }), true);
  ASSERT_EQ(peer.Read(kGreetingSize), Greeting());
  // Each byte gets a network step of its own once it has arrived. Without that wait the bytes
  // could pile up in the socket and be read together, and the partial reads would go untested.
  for (char c : Hello()) {
    ASSERT_TRUE(peer.Send(std::string(1, c)));
    StepWhenArrived(1);
  }
  ASSERT_TRUE(Pump([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].type, 1);
  EXPECT_EQ(peer.Read(kReplySize), Reply());
}

TEST_F(NetworkTest, AWrongHelloIsRefusedWithoutAnEventAndFreesTheEntry) {
  Server();
  // The last case keeps the hello's first eight bytes and puts 12 in the length that follows, so a
  // check of the leading words alone would let it pass. Its string is built with an explicit size
  // because it contains zero bytes.
  struct Case {
    const char* name;
    std::string hello;
  } cases[] = {
      {"text", "GET / HTTP/1.0\r\n\r\n"},
      {"a packet", Packet("hi")},
      {"hello words with another length", Hello().substr(0, 8) + std::string("\x0c\0\0\0\0\0\0\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(port);
    ASSERT_TRUE(Pump([&] { return Network_GetEntry(1)->inUse; }));
    ASSERT_EQ(peer.Read(kGreetingSize), Greeting());
    // Drops the connect message, so that the comparison below sees the refusal alone.
    Diagnostics();
    ASSERT_TRUE(peer.Send(c.hello));
    // The entry must be free again before the next case, which waits for entry 1 as well.
    ASSERT_TRUE(Pump([&] { return !Network_GetEntry(1)->inUse; }));
    EXPECT_EQ(Diagnostics(), "ERROR: login failed\n");
    EXPECT_TRUE(peer.SeesEnd());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Network_GetEntry(serverId)->server->m_clientCount, 0);
  }
}

TEST_F(NetworkTest, AFullServerSaysByeAndTheFirstClientStays) {
  Server(1);
  Peer* first = LoggedIn();
  Diagnostics();
  Peer second(port);
  ASSERT_TRUE(Pump([&] { return !diagnostics.text.empty(); }));
  EXPECT_EQ(Diagnostics(), "Client Refused: 127.0.0.1\n");
  // Asking for 100 bytes makes the read go on until the stream ends, so the text is proved
  // complete and the end has already been reached when SeesEnd looks without waiting.
  EXPECT_EQ(second.Read(100), "VN:BYE");
  EXPECT_TRUE(second.SeesEnd(0)) << "closed after the refusal";

  ASSERT_TRUE(first->Send(Packet("still here")));
  ASSERT_TRUE(Pump([&] { return !Of(3).empty(); }));
  EXPECT_EQ(Of(3)[0].bytes, "still here");
  // A data event names the client's entry in its id, while a connect event has the server there
  // and the client in socket.
  EXPECT_EQ(Of(3)[0].id, Of(1)[0].socket);
}

TEST_F(NetworkTest, AClientThatLeavesRaisesTheDisconnectEventAndItsIdIsFreeAgain) {
  int server = Server(2);
  Peer* a = LoggedIn();
  LoggedIn();
  ASSERT_EQ(Of(1).size(), 2u);
  int leaving = Of(1)[0].socket;
  Diagnostics();
  // Closes the connection from the peer's side and resets fd to its unopened value, since the
  // system may hand the old number to another descriptor.
  close(a->fd);
  a->fd = -1;
  ASSERT_TRUE(Pump([&] { return !Of(2).empty(); }));
  Event gone = Of(2)[0];
  EXPECT_EQ(gone.id, server);
  EXPECT_EQ(gone.socket, leaving);
  EXPECT_EQ(gone.port, port);
  EXPECT_EQ(gone.ip, "127.0.0.1");
  EXPECT_EQ(Diagnostics(), "Client(" + std::to_string(leaving) + ") Disconnected: 127.0.0.1\n");
  EXPECT_FALSE(Network_GetEntry(leaving)->inUse);
  // The new socket gets the id just given up, although the second client still holds an entry of
  // its own.
  EXPECT_EQ(Real("network_create_socket", {0}), leaving);
  EXPECT_EQ(Network_GetEntry(server)->server->m_clientCount, 1);
}

TEST_F(NetworkTest, AHeaderAnnouncingMoreThanTheLargestPacketEndsTheConnection) {
  Server();
  Peer* peer = LoggedIn();
  int client = Of(1)[0].socket;
  // Keeps the first two header words and replaces the length. The bytes 01 00 00 04 are 0x04000001
  // in little-endian order, that is 67108864 + 1. The three bytes after it are far from a whole
  // packet, so the header alone has to end the connection.
  std::string header = Packet("").substr(0, 8);
  header += std::string("\x01\x00\x00\x04", 4);  // 64 MB + 1
  ASSERT_TRUE(peer->Send(header + "xyz"));
  ASSERT_TRUE(Pump([&] { return !Of(2).empty(); }));
  EXPECT_EQ(Of(2)[0].socket, client);
  EXPECT_TRUE(Of(3).empty());
  EXPECT_TRUE(peer->SeesEnd());
}

TEST_F(NetworkTest, PeersAnnouncingTheLargestPacketMakeTheServerHoldOnlyWhatTheySent) {
  constexpr int kPeers = 8;
  Server(kPeers);
  std::string header = test::Words({kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(kMaxPacketPayload)});
  // Counts the accepted clients whose socket has received exactly this many bytes. acceptedClient
  // is tested before socket is read, which leaves the listening server's entry out.
  auto everyClientHolds = [&](int32_t bytes) {
    int holding = 0;
    for (int id = 0; id < kNetworkEntries; ++id) {
      NetworkEntry* e = Network_GetEntry(id);
      if (e->inUse && e->acceptedClient && e->socket->m_received == bytes) ++holding;
    }
    return holding == kPeers;
  };
  // Taken with the server running but no peer connected, so the difference at the end covers what
  // the connections add.
  int64_t before = test::ResidentBytes();
  // One at a time: the server's backlog holds fewer.
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(peers.back()->Send(header + "x"));
    ASSERT_TRUE(Pump([&] { return Network_GetEntry(serverId)->server->m_clientCount == i + 1; }));
  }
  // The header is three 32-bit words, 12 bytes, and the "x" makes 13. The "y" sent next brings it
  // to 14.
  ASSERT_TRUE(Pump([&] { return everyClientHolds(13); }));
  // More of the packet under way, in a read of its own.
  for (auto& peer : peers) ASSERT_TRUE(peer->Send("y"));
  ASSERT_TRUE(Pump([&] { return everyClientHolds(14); }));
  // Filling a buffer of the announced size for each peer would take eight times this limit.
  EXPECT_LT(test::ResidentBytes() - before, int64_t{kMaxPacketPayload}) << "all of them hold less than one such packet";
}

TEST_F(NetworkTest, TheGameDestroyingItsServerOrClientInsideTheirEventsEndsCleanly) {
  // The client's entry is destroyed in its first data event while a second packet waits in the same read;
  // then the server is destroyed in the connect event of the next client.
  Server();
  Peer* peer = LoggedIn();
  int client = Of(1)[0].socket;
  // The hook runs inside the event, so the entry goes away while the code that raised the event is
  // still working on it.
  duringEvent = [&](const Event& e) {
    if (e.type == 3) Real("network_destroy", {e.id});
  };
  // Both packets go out in one send, so the second can already be in the server's hands when the
  // first one's event destroys the client.
  ASSERT_TRUE(peer->Send(Packet("one") + Packet("two")));
  ASSERT_TRUE(Pump([&] { return !Of(3).empty(); }));
  // One more step gives the second packet a chance to raise an event, which it must not do.
  Step();
  EXPECT_EQ(Of(3).size(), 1u);
  EXPECT_FALSE(Network_GetEntry(client)->inUse);
  EXPECT_TRUE(peer->SeesEnd());

  duringEvent = [&](const Event& e) {
    if (e.type == 1) Real("network_destroy", {e.id});
  };
  // LoggedIn also reads the reply, so the login has to complete for the client even though its
  // server is destroyed in the connect event.
  LoggedIn();
  EXPECT_FALSE(Network_GetEntry(serverId)->inUse);
  EXPECT_TRUE(Network_GetEntry(Of(1).back().socket)->inUse) << "an accepted client outlives its server";
}

TEST_F(NetworkTest, APortInUseIsRefusedAndARestartedServerBindsItsPortAgainAtOnce) {
  int first = Server();
  Diagnostics();
  EXPECT_EQ(Real("network_create_server", {0, port, 1}), -1);
  EXPECT_EQ(Diagnostics(), "Error: Can't bind port\ncannot bind port ");
  EXPECT_FALSE(Network_GetEntry(first + 1)->inUse) << "the failed server's entry is free again";

  // The server ends the connection itself, which leaves the port's old connection waiting in the system.
  LoggedIn();
  // The side that closes first keeps the connection in TIME_WAIT, so the client's entry is
  // destroyed here before the peer closes. On POSIX systems a plain bind to that port can then
  // fail unless the socket allows address reuse.
  Real("network_destroy", {Of(1)[0].socket});
  Real("network_destroy", {first});
  EXPECT_EQ(Real("network_create_server", {0, port, 1}), first);
}

TEST_F(NetworkTest, TheDebuggersServerKeepsItsClientOutOfTheTable) {
  kkServer server;
  int debuggerPort = FreePort(SOCK_STREAM);
  ASSERT_EQ(server.Start(0, debuggerPort, 1, true), 0);
  Peer peer(debuggerPort);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
  // This server has no entry in the table, so the test calls Update itself instead of using Pump,
  // with the same time limit.
  while (server.m_clientCount == 0 && std::chrono::steady_clock::now() < deadline) {
    server.Update();
    usleep(1000);
  }
  ASSERT_EQ(server.m_clientCount, 1);
  EXPECT_EQ(Diagnostics(), "Client(-1) Connected: 127.0.0.1\n");
  EXPECT_EQ(peer.Read(kGreetingSize), Greeting());
  ASSERT_TRUE(peer.Send(Hello()));
  // The 200 milliseconds also give the hello time to arrive, as a single Update has to answer it.
  EXPECT_EQ(peer.Read(kReplySize, 200).size(), 0u) << "nothing before the server's step";
  server.Update();
  EXPECT_EQ(peer.Read(kReplySize), Reply());
  for (int id = 0; id < kNetworkEntries; ++id) EXPECT_FALSE(Network_GetEntry(id)->inUse);
  EXPECT_TRUE(events.empty()) << "a debugger's login is no game's event";
  // The server goes with its client still connected: it frees the client itself.
}

TEST_F(NetworkTest, AFailedAcceptLogsTheSocketLayersText) {
  // In a child process whose descriptor limit is reached, so that the accept fails for want of descriptors.
  Server();
  Peer peer(port);
  // The peer's connection is still waiting in the backlog, as no step has run yet, and the child
  // inherits the listening socket. The lowered limit stays in the child and cannot disturb later
  // tests.
  pid_t child = fork();
  if (child == 0) {
    // The sanitizer's first check of a console call may need a descriptor of its own: it is made here.
    g_Console->Output("%s", "");
    // Finds the highest open descriptor and sets the limit just above it: with 9 as the highest,
    // the limit is 10. The dup loop then fills the gaps below, until no number is left for the
    // accept.
    int highest = peer.fd;
    for (int fd = 0; fd < 4096; ++fd)
      if (fcntl(fd, F_GETFD) >= 0) highest = fd;
    rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (dup(0) >= 0) {
    }
    Pump([&] { return !diagnostics.text.empty(); });
    // A failed expectation in the child would not reach the parent's test result, so the child
    // reports through stderr and its exit status. It leaves with _exit, which skips the exit
    // handlers and buffers copied from the parent.
    if (diagnostics.text != "Error (WSAEMFILE): too many open files\r\n") {
      std::fprintf(stderr, "logged: %s\n", diagnostics.text.c_str());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace nettest
