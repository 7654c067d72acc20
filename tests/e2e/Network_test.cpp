// Games that use the network, run by the runner: a server game against peers of our own on loopback (the
// greeting, a refused hello, the hello and reply, data both ways, a full server, a peer that leaves, the
// "-networkdebug" dumps), one game that holds a server, a client of it and datagram sockets at once, the
// shut-down signal while a game waits for a peer that stays silent, and names looked up through a resolver
// of the test's own: answered at once, or never.
#include <arpa/inet.h>
#include <link.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Files/Networking/kkSocket.h"
#include "support/Loopback.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

int FreePort(int type) { return test::FreeLoopbackPort(type); }

// A TCP peer of 127.0.0.1 that waits (while the runner starts) for the port to listen.
class Peer {
 public:
  explicit Peer(int port) : m_fd(test::ConnectWhenListening(port)) {}
  ~Peer() { Close(); }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  bool Connected() const { return m_fd >= 0; }
  void Send(const std::string& bytes) { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Up to n bytes; fewer when the stream ends or 10 seconds pass.
  std::string Read(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char b[4096];
      ssize_t got = recv(m_fd, b, std::min(sizeof b, n - out.size()), 0);
      if (got <= 0) break;
      out.append(b, static_cast<size_t>(got));
    }
    return out;
  }
  bool SeesEnd() { return Read(1).empty(); }

 private:
  int m_fd = -1;
};

std::string Say(const std::string& expression) { return "show_debug_message(\"> \" + " + expression + ");"; }
std::string Key(const char* key) { return std::string("ds_map_find_value(async_load, \"") + key + "\")"; }

struct NetworkGame {
  test::TempDir dir;
  test::ProcessResult process;
  std::string output;

  void Run(GameBuilder& game, const std::vector<std::string>& options = {}, const test::SignalOnOutput& signal = {},
           const std::map<std::string, std::string>& env = {}) {
    std::string path = dir / "network.win";
    std::vector<uint8_t> bytes = game.Bytes();
    test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> args = {"-game", path, "-output", dir / "out.txt", "-noerrors"};
    args.insert(args.end(), options.begin(), options.end());
    process = test::RunRunner(args, dir.path(), env, 60, signal);
    if (test::FileExists(dir / "out.txt")) output = test::ReadFile(dir / "out.txt");
  }
};

std::unique_ptr<GameBuilder> OneObjectGame(const char* name, const std::vector<Event>& events) {
  auto game = std::make_unique<GameBuilder>(CodeMode::Text);
  game->header.name = name;
  Object o;
  o.name = "obj_net";
  o.events = events;
  o.events.push_back({kEventAlarm, 0, Say("\"timed out\"") + "game_end();"});
  game->AddObject(o);
  Room room;
  room.name = "rm_net";
  room.speed = 60;
  room.instances = {{.object = 0}};
  game->AddRoom(room);
  return game;
}

TEST(NetworkGames, AServerGameGreetsLogsInExchangesDataRefusesAndSeesItsPeerLeave) {
  int port = FreePort(SOCK_STREAM);
  auto game = OneObjectGame(
      "NetServer", {{kEventCreate, 0,
                     "alarm[0] = 1200; server = network_create_server(0, " + std::to_string(port) + ", 1);" +
                         Say("\"server \" + string(server)")},
                    {kEventOther, 68,
                     "t = " + Key("type") + ";" + "if (t == 1) " +
                         Say("\"connect \" + string(" + Key("id") + ") + \" \" + string(" + Key("socket") +
                             ") + \" \" + string(" + Key("port") + ") + \" \" + " + Key("ip")) +
                         "if (t == 2) {" + Say("\"disconnect \" + string(" + Key("socket") + ")") + "game_end(); }" +
                         "if (t == 3) {" +
                         Say("\"data \" + string(" + Key("id") + ") + \" \" + string(" + Key("size") +
                             ") + \" \" + buffer_read(" + Key("buffer") + ", 11)") +
                         "  r = buffer_create(16, 1, 1); buffer_write(r, 11, \"hi peer\");"
                         "  network_send_packet(" +
                         Key("id") + ", r, buffer_tell(r)); buffer_delete(r); }"}});

  std::string greeting(18, '\0'), refusedHello, reply, answer, bye;
  bool wrongEnded = false, byeEnded = false;
  std::thread peers([&] {
    Peer wrong(port);
    if (!wrong.Connected()) return;
    greeting = wrong.Read(18);
    wrong.Send("not the hello");
    wrongEnded = wrong.SeesEnd();

    Peer good(port);
    good.Read(18);
    good.Send(test::Hello());
    reply = good.Read(12);
    good.Send(test::Packet(std::string("hello game\0", 11)));
    answer = good.Read(20);

    Peer third(port);
    bye = third.Read(100);
    byeEnded = bye.size() == 6;
    good.Close();
  });
  NetworkGame run;
  run.Run(*game, {"-networkdebug"});
  peers.join();

  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  EXPECT_EQ(greeting, std::string("VN:Bretta-Connect\0", 18));
  EXPECT_TRUE(wrongEnded);
  EXPECT_EQ(reply, test::Reply());
  EXPECT_EQ(answer, test::Packet(std::string("hi peer\0", 8)));
  EXPECT_EQ(bye, "VN:BYE");
  EXPECT_TRUE(byeEnded);
  EXPECT_EQ(test::Printed(run.output),
            "server 0\n"
            "connect 0 1 " +
                std::to_string(port) +
                " 127.0.0.1\n"
                "data 1 11 hello game\n"
                "disconnect 1\n");
  const std::string& console = run.process.out;
  for (const char* line :
       {"Client(1) Connected: 127.0.0.1\n", "ERROR: login failed\n", "Client Refused: 127.0.0.1\n",
        "Client(1) Disconnected: 127.0.0.1\n",
        "RCV : 00000000 ::  de c0 ad de 0c 00 00 00 0b 00 00 00 68 65 6c 6c\t . . . . . . . . . . . . h e l l\n"
        "00000010 ::  6f 20 67 61 6d 65 00\t o . g a m e .\n",
        "WRI : 00000000 ::  68 69 20 70 65 65 72 00\t h i . p e e r .\n"})
    EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
}

TEST(NetworkGames, OneGameHoldsAServerAClientOfItAndDatagramSockets) {
  int port = FreePort(SOCK_STREAM);
  int udpPort = FreePort(SOCK_DGRAM);
  std::string p = std::to_string(port), u = std::to_string(udpPort);
  auto game = OneObjectGame(
      "NetOneRunner",
      {{kEventCreate, 0,
        "alarm[0] = 600; tcp_done = false; udp_done = false;"
        "srv = network_create_server(0, " +
            p + ", 4); cli = network_create_socket(0);" +
            Say("\"connect \" + string(network_connect(cli, \"127.0.0.1\", " + p + "))") +
            "b = buffer_create(16, 1, 1); buffer_write(b, 11, \"ping\");" +
            Say("\"sent \" + string(network_send_packet(cli, b, buffer_tell(b)))") +
            "udp = network_create_socket(1); userv = network_create_server(1, " + u + ", 1);" +
            Say("\"udp \" + string(network_send_udp(udp, \"localhost\", " + u + ", b, buffer_tell(b)))") +
            Say("\"resolve \" + network_resolve(\"localhost\") + \" [\" + network_resolve(\"no such host\") + \"]\"")},
       {kEventOther, 68,
        "t = " + Key("type") + ";" + "if (t == 1) " + Say("\"connected \" + string(" + Key("socket") + ")") +
            "if (t == 3) { from = " + Key("id") + "; text = buffer_read(" + Key("buffer") + ", 11);" +
            Say("\"data \" + string(from) + \" \" + text") +
            "  if (from == 2) network_send_packet(2, b, buffer_tell(b));"
            "  if (from == cli) tcp_done = true;"
            "  if (from == userv) { udp_done = true;" +
            Say("\"from \" + " + Key("ip") + " + \" \" + string(" + Key("port") + " > 0)") + "}" +
            "  if (tcp_done && udp_done) { n = 0; while (network_create_socket(0) >= 0) n += 1;" +
            Say("\"more sockets \" + string(n)") + "game_end(); } }"}});
  NetworkGame run;
  run.Run(*game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  EXPECT_EQ(test::Printed(run.output),
            "connected 2\n"  // raised while network_connect waits for the reply
            "connect 0\n"
            "sent 17\n"  // "ping" and its zero byte after the header
            "udp 0\n"
            "resolve 127.0.0.1 []\n"
            "data 2 ping\n"
            "data 1 ping\n"
            "data 4 ping\n"
            "from 127.0.0.1 1\n"
            "more sockets 59\n");
  EXPECT_NE(run.process.out.find("Socket Connected.\n"), std::string::npos);
}

// A listener of 127.0.0.1 that never greets nor reads: the system completes connections into its backlog
// and takes what they send until the buffers are full. A full listener holds the one connection a backlog
// of none takes, and no later connection is ever answered.
class Listener {
 public:
  explicit Listener(bool full) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a = test::LoopbackAddress(0);
    socklen_t length = sizeof a;
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(m_fd, full ? 0 : 4), 0);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    if (full) {
      m_filler = socket(AF_INET, SOCK_STREAM, 0);
      EXPECT_EQ(connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
  }
  ~Listener() {
    for (int fd : {m_accepted, m_filler, m_fd})
      if (fd >= 0) close(fd);
  }
  // Whether a connection was accepted, taking the next waiting one if none was.
  bool Accepted() {
    if (m_accepted < 0) m_accepted = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK);
    return m_accepted >= 0;
  }
  int port = 0;

 private:
  int m_fd;
  int m_filler = -1;
  int m_accepted = -1;
};

struct SilentPeer {
  const char* id;
  bool full;         // the listener's backlog is full
  bool accepts;      // the signal comes once the listener accepted the game's connection, else once the game
                     // printed "waiting"
  std::string code;  // the game's wait; PORT stands for the listener's port
};

void PrintTo(const SilentPeer& c, std::ostream* os) { *os << c.id; }

class SilentPeers : public testing::TestWithParam<SilentPeer> {};

TEST_P(SilentPeers, TheShutDownSignalEndsTheWaitAndTheGame) {
  const SilentPeer& c = GetParam();
  Listener listener(c.full);
  std::string code = c.code;
  code.replace(code.find("PORT"), 4, std::to_string(listener.port));
  auto game = OneObjectGame("NetSilent", {{kEventCreate, 0, "s = network_create_socket(0);" + code}});
  test::SignalOnOutput signal{"waiting", SIGTERM, nullptr};
  if (c.accepts) signal.ready = [&listener] { return listener.Accepted(); };
  NetworkGame run;
  run.Run(*game, {}, signal);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  ASSERT_GE(run.process.secondsAfterSignal, 0) << "the game never began to wait\n" << run.output;
  // The sanitizers' checks at exit take most of it; the wait gives up at once, before the handshake's own
  // time-out, the shortest of these waits, would have ended it.
  EXPECT_LT(run.process.secondsAfterSignal, kHandshakeTimeout / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentPeers,
    testing::Values(SilentPeer{"AConnectNoListenerAnswers", true, false,
                               "show_debug_message('waiting'); network_connect_raw(s, '127.0.0.1', PORT);"},
                    // More than the system's buffers on both sides take, and a send time-out of 0: no limit.
                    SilentPeer{"ASendToAPeerThatNeverReads", false, false,
                               "network_connect_raw(s, '127.0.0.1', PORT); network_set_timeout(s, 0, 0);"
                               "b = buffer_create(16777216, 0, 1); show_debug_message('waiting');"
                               "network_send_raw(s, b, 16777216);"},
                    SilentPeer{"AHandshakeWithAServerThatNeverGreets", false, true,
                               "network_connect(s, '127.0.0.1', PORT);"}),
    [](const testing::TestParamInfo<SilentPeer>& info) { return std::string(info.param.id); });

// The address sanitizer's runtime library this program was linked with; empty when it has none of its own
// (no sanitizers, or a runtime linked in).
std::string SanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("/libasan.so") == std::string::npos) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &found);
  return found;
}

// The runner's environment with the test's resolver (tests/e2e/library/UnansweredResolver.c) preloaded, after
// the sanitizers' runtime, which must come first: "answered.test" is 127.0.0.2, other ".test" names do not
// exist, and a name ending in ".unanswered.test" is never answered (the file mark appears as its lookup
// begins). No proxy of the machine's stands between a transfer and its lookup.
std::map<std::string, std::string> ResolverEnvironment(const std::string& mark) {
  std::string preload = TEST_UNANSWERED_RESOLVER;
  if (std::string runtime = SanitizerRuntime(); !runtime.empty()) preload = runtime + ":" + preload;
  return {{"LD_PRELOAD", preload}, {"UNANSWERED_LOOKUP_MARK", mark}, {"http_proxy", ""},
          {"https_proxy", ""},     {"all_proxy", ""},                {"ALL_PROXY", ""}};
}

TEST(NameLookups, NamesAnsweredGiveTheirAddressAndNamesThatDoNotExistTheirError) {
  int closed = FreePort(SOCK_STREAM);
  int udpPort = FreePort(SOCK_DGRAM);
  auto game = OneObjectGame(
      "NetNames", {{kEventCreate, 0,
                    "s = network_create_socket(0); u = network_create_socket(1); b = buffer_create(4, 1, 1);"
                    "buffer_write(b, buffer_u8, 7);" +
                        Say("\"resolve \" + network_resolve(\"answered.test\") + \" [\" + "
                            "network_resolve(\"missing.test\") + \"]\"") +
                        // Refused by 127.0.0.2: the lookup's address is the one connected to.
                        Say("\"connect \" + string(network_connect_raw(s, \"answered.test\", " +
                            std::to_string(closed) + "))") +
                        Say("\"missing \" + string(network_connect_raw(s, \"missing.test\", " +
                            std::to_string(closed) + "))") +
                        Say("\"udp \" + string(network_send_udp(u, \"answered.test\", " + std::to_string(udpPort) +
                            ", b, 1))") +
                        "game_end();"}});
  NetworkGame run;
  run.Run(*game, {}, {}, ResolverEnvironment(run.dir / "mark"));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  EXPECT_EQ(test::Printed(run.output),
            "resolve 127.0.0.2 []\n"
            "connect 10061\n"
            "missing 11001\n"
            "udp 0\n");
}

struct UnansweredLookup {
  const char* id;
  std::string code;  // the game's lookup of a name never answered
};

void PrintTo(const UnansweredLookup& c, std::ostream* os) { *os << c.id; }

class UnansweredLookups : public testing::TestWithParam<UnansweredLookup> {};

// Without the signal none of these runs would end: the name server is waited for as long as it takes.
TEST_P(UnansweredLookups, TheShutDownSignalEndsTheWaitAndTheGame) {
  NetworkGame run;
  std::string mark = run.dir / "lookup-begun";
  auto game = OneObjectGame("NetUnanswered", {{kEventCreate, 0, GetParam().code}});
  test::SignalOnOutput signal{"", SIGTERM, [&mark] { return test::FileExists(mark); }};
  run.Run(*game, {}, signal, ResolverEnvironment(mark));
  ASSERT_GE(run.process.secondsAfterSignal, 0) << "the lookup never began\n" << run.output << run.process.err;
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredLookups,
    testing::Values(
        UnansweredLookup{"Resolve", "network_resolve('a.unanswered.test');"},
        UnansweredLookup{"Connect", "s = network_create_socket(0); network_connect(s, 'a.unanswered.test', 9);"},
        UnansweredLookup{"ConnectRaw",
                         "s = network_create_socket(0); network_connect_raw(s, 'a.unanswered.test', 9);"},
        UnansweredLookup{"SendUdp",
                         "u = network_create_socket(1); b = buffer_create(4, 1, 1); buffer_write(b, buffer_u8, 7);"
                         "network_send_udp(u, 'a.unanswered.test', 9, b, 1);"},
        // The lookup runs on the transfer's thread, which the end of the run stops and waits for.
        UnansweredLookup{"HttpGet", "http_get('http://a.unanswered.test/');"}),
    [](const testing::TestParamInfo<UnansweredLookup>& info) { return std::string(info.param.id); });

}  // namespace
