// The game's own sockets: a client connecting to a server of the same runner, failed connects, datagrams
// both ways, name resolution, the table's limit, the built-ins' argument checks and a broadcast inside a
// network namespace of the test's own.
#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkSocket.h"
#include "NetworkFixture.h"

namespace nettest {
namespace {

// The ids follow from the order of creation: the server's entry is 0, the client's 1, and the
// accepted connection takes the next free one, 2. The events pile up in one list for the whole
// test, so each later step waits for one more data event (type 3) and reads it by its index.
TEST_F(NetworkTest, AClientConnectsToItsOwnRunnersServerAndPacketsGoBothWays) {
  int server = Server();
  int client = static_cast<int>(Real("network_create_socket", {0}));
  ASSERT_EQ(client, 1);
  EXPECT_EQ(Real("network_connect", {client, "127.0.0.1", port}), 0) << diagnostics.text;
  ASSERT_EQ(Of(1).size(), 1u) << "the connect event comes while network_connect waits";
  int accepted = Of(1)[0].socket;
  EXPECT_EQ(accepted, 2);
  EXPECT_EQ(Of(1)[0].id, server);
  EXPECT_EQ(Diagnostics(), "Client(2) Connected: 127.0.0.1\nSocket Connected.\n");

  // A send over TCP answers the bytes that went out, header included: 12 + 4 = 16 here, 17 for
  // "pong!" and 20 for "over tcp".
  EXPECT_EQ(Real("network_send_packet", {client, Buffer("ping"), 4}), 16);
  ASSERT_TRUE(Pump([&] { return !Of(3).empty(); }));
  EXPECT_EQ(Of(3)[0].id, accepted);
  EXPECT_EQ(Of(3)[0].bytes, "ping");

  EXPECT_EQ(Real("network_send_packet", {accepted, Buffer("pong!"), 5}), 17);
  ASSERT_TRUE(Pump([&] { return Of(3).size() == 2; }));
  EXPECT_EQ(Of(3)[1].id, client);
  EXPECT_EQ(Of(3)[1].bytes, "pong!");
  EXPECT_EQ(Of(3)[1].ip, "127.0.0.1");
  EXPECT_EQ(Of(3)[1].port, port);

  // A socket made for datagrams that connects is a TCP connection from then on.
  int made_for_udp = static_cast<int>(Real("network_create_socket", {1}));
  ASSERT_EQ(Real("network_connect", {made_for_udp, "127.0.0.1", port}), 0);
  // The last connect event names the entry accepted for this second connection; Of(1)[0] would
  // still name the first client's. Sending from the accepted end shows that made_for_udp receives
  // over TCP.
  EXPECT_EQ(Real("network_send_packet", {Of(1).back().socket, Buffer("over tcp"), 8}), 20);
  ASSERT_TRUE(Pump([&] { return Of(3).size() == 3; }));
  EXPECT_EQ(Of(3)[2].id, made_for_udp);
  EXPECT_EQ(Of(3)[2].bytes, "over tcp");
}

// The rows share one client socket on purpose: each failure has to leave its entry in use and its
// handle closed, or the next row would start from a different state.
TEST_F(NetworkTest, FailedConnectsAnswerTheirCodesPromptly) {
  // Room for one client only, which LoggedIn takes, so the "a full server" row gets as far as
  // connecting and is then turned away.
  Server(1);
  LoggedIn();  // the server is full from now on
  int full = port;
  int closed = FreePort(SOCK_STREAM);
  int client = static_cast<int>(Real("network_create_socket", {0}));
  // A listener that is not a runner: it greets with other text and closes.
  int other = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0 from the initialiser, so bind lets the system choose a free one. getsockname
  // writes the choice back into a, where the last row reads it.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(other, 1), 0);
  getsockname(other, reinterpret_cast<sockaddr*>(&a), &length);
  // The thread accepts exactly one connection, so one row and no more may aim at this port.
  // Without such a row accept would never return and the join below would hang.
  std::thread stranger([other] {
    int c = accept(other, nullptr, nullptr);
    // MSG_NOSIGNAL matters if the client has already closed its end: a plain send could then raise
    // SIGPIPE and end the whole test program.
    send(c, "SSH-2.0-x\r\n", 11, MSG_NOSIGNAL);
    close(c);
  });
  struct Case {
    const char* name;
    const char* function;
    int socket;
    const char* address;
    int port;
    // 10061 goes with a refused connection and 11001 with a name that does not resolve; the
    // remaining refusals share -1.
    double result;
  } cases[] = {
      {"a closed port", "network_connect", client, "127.0.0.1", closed, 10061},
      {"a closed port, raw", "network_connect_raw", client, "127.0.0.1", closed, 10061},
      {"a name that cannot be resolved", "network_connect", client, "no such host", 80, 11001},
      {"a name that cannot be resolved, raw", "network_connect_raw", client, "no such host", 80, 11001},
      {"a server's entry", "network_connect", serverId, "127.0.0.1", full, -1},
      {"a server's entry, raw", "network_connect_raw", serverId, "127.0.0.1", full, -1},
      {"a free entry", "network_connect", 40, "127.0.0.1", full, -1},
      {"an id outside the table", "network_connect_raw", 99, "127.0.0.1", full, -1},
      {"a full server", "network_connect", client, "127.0.0.1", full, -1},
      {"a listener of another program", "network_connect", client, "127.0.0.1", ntohs(a.sin_port), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Real(c.function, {c.socket, c.address, c.port}), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kHandshakeTimeout))
        << "a refusal is seen at once, not by waiting out the handshake";
    // Checked on the client in every row, also in those that pass another id: these must not have
    // opened a handle in the client's entry.
    EXPECT_EQ(Network_GetEntry(client)->socket->m_handle, -1) << "the handle is closed";
  }
  // Joined before the listener is closed, because the thread uses that descriptor in accept.
  stranger.join();
  close(other);
  EXPECT_TRUE(Network_GetEntry(client)->inUse) << "a failed connect leaves the socket in its entry";
}

// The handler runs inside the connect event, that is while network_connect is still on the stack.
// The call must notice that its own socket has gone, answer -1 and leave the entry free.
TEST_F(NetworkTest, TheGameMayDestroyTheConnectingSocketWhileItWaitsForTheReply) {
  Server();
  int client = static_cast<int>(Real("network_create_socket", {0}));
  duringEvent = [&](const Event& e) {
    if (e.type == 1) Real("network_destroy", {client});
  };
  EXPECT_EQ(Real("network_connect", {client, "127.0.0.1", port}), -1);
  EXPECT_FALSE(Network_GetEntry(client)->inUse);
}

TEST_F(NetworkTest, DatagramsCarryTheHeaderAndReportTheSender) {
  Peer peer;  // UDP
  int game = static_cast<int>(Real("network_create_socket", {1}));
  // Success is 0 here, not a byte count as with network_send_packet.
  EXPECT_EQ(Real("network_send_udp", {game, "127.0.0.1", peer.LocalPort(), Buffer("datagram"), 8}), 0);
  EXPECT_EQ(peer.ReceiveDatagram(), Packet("datagram")) << "one datagram of 12 + n bytes";

  // The game's socket took an ephemeral port with its first send: the peer answers there.
  sockaddr_in from{};
  socklen_t length = sizeof from;
  getsockname(Network_GetEntry(game)->socket->m_handle, reinterpret_cast<sockaddr*>(&from), &length);
  ASSERT_TRUE(peer.SendTo(ntohs(from.sin_port), Packet("answer")));
  ASSERT_TRUE(Pump([&] { return !Of(3).empty(); }));
  EXPECT_EQ(Of(3)[0].id, game);
  EXPECT_EQ(Of(3)[0].bytes, "answer");
  EXPECT_EQ(Of(3)[0].port, peer.LocalPort());

  // Cleared so that the indices 0 to 2 below count only what the new server receives; the "answer"
  // event would otherwise come first.
  events.clear();
  int server = Server(1, 1);
  // Four datagrams give three events. The framed one arrives without its header, the one that has
  // no header arrives unchanged, and the empty one raises nothing.
  ASSERT_TRUE(peer.SendTo(port, Packet("framed")));
  ASSERT_TRUE(peer.SendTo(port, ""));  // an empty datagram must not stop the ones behind it
  ASSERT_TRUE(peer.SendTo(port, "raw!"));
  EXPECT_EQ(Real("network_send_udp", {game, "localhost", port, Buffer("own"), 3}), 0);
  ASSERT_TRUE(Pump([&] { return events.size() >= 3; }));
  // One more step after the third event gives a surplus event the chance to show up before the
  // count is compared exactly.
  Step();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].bytes, "framed");
  EXPECT_EQ(events[1].bytes, "raw!");
  EXPECT_EQ(events[2].bytes, "own");
  for (const Event& e : events) {
    EXPECT_EQ(e.id, server);
    EXPECT_EQ(e.ip, "127.0.0.1");
  }
  EXPECT_EQ(events[0].port, peer.LocalPort());
  // The game's socket keeps the port it got with its first send, even though this datagram went to
  // another destination.
  EXPECT_EQ(events[2].port, ntohs(from.sin_port));

  EXPECT_EQ(Real("network_send_udp", {game, "no such host", port, Buffer("x"), 1}), 11001);
  EXPECT_EQ(Real("network_send_udp", {game, "127.0.0.1", port, Buffer("x"), -1}), -1);
}

TEST_F(NetworkTest, NamesResolveToDottedAddresses) {
  // A dotted address comes back as it is; a name that fails to resolve and an empty name both give
  // an empty text, not an error code.
  const std::pair<const char*, const char*> cases[] = {
      {"localhost", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"},
      {"no such host", ""},
      {"", ""},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(Text("network_resolve", {name}), text) << name;
}

TEST_F(NetworkTest, The65thSocketIsRefusedAndFreedIdsAreReusedLowestFirst) {
  // Both kinds of socket draw on the same table, so alternating between them still gives ids that
  // equal the loop's counter.
  for (int i = 0; i < kNetworkEntries; ++i) ASSERT_EQ(Real("network_create_socket", {i % 2}), i);
  EXPECT_EQ(Real("network_create_socket", {0}), -1);
  EXPECT_EQ(Real("network_create_server", {0, FreePort(SOCK_STREAM), 1}), -1);
  // network_destroy answers -1 for these live ids just as it does for an id outside the table, so
  // its result proves nothing. The reuse below does: 40 was freed first, yet 10 is handed out
  // first.
  EXPECT_EQ(Real("network_destroy", {40}), -1);
  EXPECT_EQ(Real("network_destroy", {10}), -1);
  EXPECT_EQ(Real("network_create_socket", {0}), 10);
  EXPECT_EQ(Real("network_create_socket", {0}), 40);
}

TEST_F(NetworkTest, BuiltInsCheckTheirArgumentsAndKeepTheirDefaults) {
  int socket = static_cast<int>(Real("network_create_socket", {0}));
  int b = Buffer("abc");
  // A result of 0 is also the value the result variable starts with, so those rows accept a
  // built-in that leaves its result untouched. The client count is tried at both ends: 0 and 1015
  // are refused.
  struct Case {
    const char* name;
    std::vector<test::Arg> args;
    double result;
    const char* message;  // "" for none
  } cases[] = {
      {"network_create_socket", {}, -1, "Illegal argument count"},
      {"network_create_socket", {"0"}, -1, "Illegal argument type"},
      {"network_create_server", {0, 6000, 0}, -1, "Illegal number of clients for server"},
      {"network_create_server", {0, 6000, 1015}, -1, "Illegal number of clients for server"},
      {"network_create_server", {2, 6000, 1}, -1, "Error: Bluetooth not yet implemented"},
      {"network_create_server", {0, "6000", 1}, -1, "Illegal argument type"},
      {"network_connect", {socket, 127, 80}, 0, "Illegal argument type"},
      {"network_connect_raw", {socket, "127.0.0.1"}, 0, "Illegal argument count"},
      {"network_send_packet", {socket, b}, -1, "Illegal argument count"},
      {"network_send_udp", {socket, 1, 2, b, 3}, -1, "Illegal argument type"},
      {"network_send_broadcast", {socket, 6000, 99, 1}, 0, "Illegal Buffer ID"},
      {"network_send_broadcast", {63, 6000, b, 1}, 0, ""},
      {"network_receive_packet", {socket, 99, 1}, 0, "Illegal Buffer ID"},
      {"network_receive_packet", {socket, b, 3}, 0, ""},
      {"network_destroy", {99}, -1, ""},
      {"network_destroy", {-1}, -1, ""},
      {"network_set_timeout", {50, 10, 10}, 0, ""},
      {"network_set_timeout", {socket, 10}, 0, "Illegal argument count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, so a message left by an earlier one can neither satisfy the search nor
    // spoil the check for no output.
    output.text.clear();
    std::vector<ScriptValue> values;
    for (const test::Arg& a : c.args) values.push_back(a.v);
    test::Arg result(0.0);
    ASSERT_TRUE(test::CallBuiltIn(c.name, &result.v, values));
    EXPECT_EQ(result.v.real, c.result);
    if (*c.message != '\0')
      EXPECT_NE(output.text.find(c.message), std::string::npos) << output.text;
    else
      EXPECT_EQ(output.text, "");
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(b)->m_data), 3), "abc")
      << "network_receive_packet changes nothing";
  output.text.clear();
  int bluetooth = static_cast<int>(Real("network_create_socket", {2}));
  EXPECT_GE(bluetooth, 0) << "a Bluetooth socket is still made, without an endpoint";
  EXPECT_NE(output.text.find("Error: Bluetooth not yet implemented"), std::string::npos);
  // The entry exists but holds no system socket, so code that takes a socket from the table must
  // expect a handle of -1.
  EXPECT_EQ(Network_GetEntry(bluetooth)->socket->m_handle, -1);
  EXPECT_EQ(Text("network_resolve", {5}), "");
}

TEST_F(NetworkTest, TimeOutsAreAppliedToTheSocket) {
  Server();
  int client = static_cast<int>(Real("network_create_socket", {0}));
  ASSERT_EQ(Real("network_connect", {client, "127.0.0.1", port}), 0);
  // The last argument is the send time-out, in milliseconds; the one before it is a different
  // limit. Using 250 and 1500 makes a swap of the two visible.
  EXPECT_EQ(Real("network_set_timeout", {client, 250, 1500}), 0);
  timeval sent{};
  socklen_t length = sizeof sent;
  getsockopt(Network_GetEntry(client)->socket->m_handle, SOL_SOCKET, SO_SNDTIMEO, &sent, &length);
  // The system keeps seconds and microseconds: 1 s and 500000 us give 1000 + 500 = 1500.
  EXPECT_EQ(sent.tv_sec * 1000 + sent.tv_usec / 1000, 1500);
  EXPECT_EQ(Real("network_set_timeout", {client, -5, 10}), -1) << "the system refuses a negative time-out";
  EXPECT_EQ(Real("network_set_timeout", {serverId, 100, 100}), 0) << "a server's id sets its listening socket's";
}

// Brings up the loopback interface of a fresh network namespace and sends the limited broadcast address
// through it; false when the namespace cannot be made here.
bool EnterNetworkNamespace() {
  // A new network namespace alone needs privileges. The second try adds a user namespace, in which
  // an ordinary user gains them, but the system allows that only to a process with a single
  // thread, which a freshly forked child is.
  if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  // A new namespace starts with its loopback interface down. The flags are read first so that the
  // two added bits leave the others as they were.
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  if (ioctl(s, SIOCGIFFLAGS, &lo) != 0) return false;
  lo.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (ioctl(s, SIOCSIFFLAGS, &lo) != 0) return false;
  rtentry route{};
  auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  destination->sin_family = AF_INET;
  destination->sin_addr.s_addr = INADDR_BROADCAST;
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  mask->sin_addr.s_addr = INADDR_BROADCAST;
  route.rt_flags = RTF_UP | RTF_HOST;
  // rt_dev is a pointer to non-const char, hence a local array in place of a literal; it has to
  // live until the ioctl has run.
  char device[] = "lo";
  route.rt_dev = device;
  bool routed = ioctl(s, SIOCADDRT, &route) == 0;
  close(s);
  return routed;
}

TEST_F(NetworkTest, ABroadcastReachesAUdpServerOnThePortAsRawData) {
  constexpr int kSkipped = 77;
  // The change of namespace happens in a child process, so the tests that run afterwards keep the
  // normal network.
  pid_t child = fork();
  if (child == 0) {
    // The child reports through its exit code alone, as a failed expectation there would not reach
    // the parent. _exit also keeps it from running the exit handlers copied from the test program.
    if (!EnterNetworkNamespace()) _exit(kSkipped);
    // Created only after the namespace is entered, since a socket stays in the namespace it was
    // made in.
    int server = Server(1, 1);
    int game = static_cast<int>(Real("network_create_socket", {1}));
    bool sent = Real("network_send_broadcast", {game, port, Buffer("to everyone"), 11}) == 0;
    bool heard = Pump([&] { return !events.empty(); });
    _exit(sent && heard && events[0].bytes == "to everyone" && events[0].id == server ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code to read, so that case fails here first.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace nettest
