// A game run under a debugger client of our own: the hello, status and batch replies, an unknown command,
// the picked instance before any click, a refused second client, a step into the first line, a breakpoint
// inside a fused sequence that stops before its instruction runs and stays set, the stopped state's code,
// position and globals, and a disconnect while paused that lets the game run to its end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

int FreePort() { return test::FreeLoopbackPort(SOCK_STREAM); }

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
  return v;
}

std::string Words(std::initializer_list<uint32_t> words) { return test::Words(words); }

// The protocol's client end: a TCP connection to the runner's debugger port.
class DebugClient {
 public:
  explicit DebugClient(int port) : fd(test::ConnectWhenListening(port)) {}
  ~DebugClient() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void Send(const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  std::string Read(size_t n, int milliseconds = 10000) {
    std::string out;
    while (out.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, milliseconds) <= 0) break;
      char b[65536];
      ssize_t got = recv(fd, b, std::min(sizeof b, n - out.size()), 0);
      if (got <= 0) break;
      out.append(b, static_cast<size_t>(got));
    }
    return out;
  }
  bool LogIn() {
    if (Read(18) != std::string("VN:Bretta-Connect\0", 18)) return false;
    Send(test::Hello());
    return Read(12) == test::Reply();
  }
  // A request: magic, 44, length, command, parameters.
  void Request(uint32_t command, const std::string& parameters = "") {
    Send(Words({0xBE11C0DE, 44, static_cast<uint32_t>(16 + parameters.size()), command}) + parameters);
  }
  // One whole reply (magic, length, command, answer).
  std::string Reply() {
    std::string head = Read(8);
    if (head.size() < 8 || U32At(head, 0) != 0xBE11C0DE) return head;
    return head + Read(U32At(head, 4) - 8);
  }
  std::string Ask(uint32_t command, const std::string& parameters = "") {
    Request(command, parameters);
    return Reply();
  }
  // The status reply's paused word, asking until it is the wanted one.
  bool WaitPaused(uint32_t wanted) {
    for (int i = 0; i < 500; ++i) {
      if (U32At(Ask(1, Words({7, 0})), 12) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int fd = -1;
};

// The stopped state (command 10, flags 0x08: globals included): the running code's address and position,
// and the first global's value when it is a real.
struct Stopped {
  uint32_t paused = 0;
  uint64_t address = 0;
  uint32_t pc = 0;
  uint32_t globals = 0;
  double firstGlobal = -1;
};
Stopped ReadStopped(DebugClient& client) {
  std::string r = client.Ask(10, Words({0x08}));
  Stopped s;
  s.paused = U32At(r, 12);
  if (s.paused == 0) return s;
  size_t at = 12 + 4 + 4 + 8;
  s.address = U32At(r, at) | static_cast<uint64_t>(U32At(r, at + 4)) << 32;
  s.pc = U32At(r, at + 8);
  at += 8 + 4 + 4 + 4;
  at += 4;  // locals: count 0 (not asked for)
  at += 4;  // no instance record
  at += 4;  // no call stack
  s.globals = U32At(r, at);
  if (s.globals > 0 && U32At(r, at + 8) == 0) std::memcpy(&s.firstGlobal, r.data() + at + 12, 8);
  return s;
}

// The step event: hits += 1 (a fused increment), and the game ends at 300.
constexpr const char* kStep =
    "push.v global.hits\n"   // 0
    "push.e 1\n"             // 8
    "add.i.v\n"              // 12: inside the fused sequence
    "pop.v.v global.hits\n"  // 16
    "push.v global.hits\n"   // 24
    "push.e 300\n"           // 32
    "sge.i.v\n"              // 36
    "bf done\n"              // 40
    "call.i game_end 0\n"    // 44
    "popz.v\n"               // 52
    "done:\n";               // 56

// The debug file of code 0: two source lines, the second from offset 24.
std::string DebugFile() {
  const std::string source = "global.hits += 1;\nif (global.hits >= 300) game_end();\n";
  GameBuilder debug;
  debug.chunkOrder.clear();
  debug.AddChunk("DBGI", [](ChunkWriter& w) {
    w.U32(1);
    w.Offset("lines");
    w.Bind("lines");
    w.U32(4);
    w.U32(0);
    w.U32(0);
    w.U32(24);
    w.U32(18);
  });
  debug.AddChunk("SCPT", [&source](ChunkWriter& w) {
    w.U32(1);
    w.Offset("holder");
    w.Bind("holder");
    w.Offset("text");
    w.Bind("text");
    w.Bytes(source.c_str(), source.size() + 1);
    w.Align(4);
  });
  return debug.Build().Text();
}

TEST(DebuggerLink, AClientOfOurOwnPausesStepsBreaksReadsAndLetsGo) {
  int port = FreePort();
  GameBuilder game(CodeMode::Bytecode);
  game.header.name = "Debugged";
  game.header.debugDisabled = 0;
  game.header.debuggerPort = port;
  Object object;
  object.name = "obj_counter";
  object.events.push_back({kEventStep, 0, kStep});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_debugged", .speed = 600, .instances = {{.object = index}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  test::WriteFile(dir / "game.kkdebug", DebugFile());

  std::string firstStatus, batch, picked, bye, profiled;
  Stopped start, atBreak, again, before;
  std::thread debugger([&] {
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    firstStatus = client.Ask(1, Words({0x12345678, 0}));
    batch = client.Ask(18, Words({2, 1, 5, 0, 1, 6, 0}));
    // Nothing answers the unknown command: the next reply is the picked instance's.
    client.Request(99);
    picked = client.Ask(14);
    {
      DebugClient second(port);
      bye = second.Read(6);
    }
    before = ReadStopped(client);
    // Step into: the game enters its room and stops before the first line of its step event.
    client.Request(6, Words({0}));
    client.WaitPaused(1);
    start = ReadStopped(client);
    // A breakpoint on the add inside the fused increment.
    client.Request(8, Words({1, static_cast<uint32_t>(start.address) + 12, 0, 1}));
    client.Request(4);
    client.WaitPaused(1);
    atBreak = ReadStopped(client);
    client.Request(4);
    // The breakpoint stays: the next step stops there again, one hit later.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.WaitPaused(1);
    again = ReadStopped(client);
    // Without the breakpoint, with the profiler on (status bit 0), the frames' samples come in the status.
    client.Request(8, Words({1, static_cast<uint32_t>(start.address) + 12, 0, 0}));
    client.Ask(1, Words({0, 1}));
    client.Request(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    profiled = client.Ask(1, Words({0, 1}));
    // Leaving while paused lets the game go on without breakpoints to its end.
    client.Close();
  });
  test::ProcessResult r = test::RunRunner({"-game", path, "-output", dir / "out.txt"}, dir.path());
  debugger.join();
  std::string output = test::FileExists(dir / "out.txt") ? test::ReadFile(dir / "out.txt") : "";

  EXPECT_EQ(r.exitCode, 0) << output << r.err;
  EXPECT_FALSE(r.timedOut);
  ASSERT_GE(firstStatus.size(), 36u);
  EXPECT_EQ(U32At(firstStatus, 0), 0xBE11C0DEu);
  EXPECT_EQ(U32At(firstStatus, 4), firstStatus.size());
  EXPECT_EQ(U32At(firstStatus, 8), 1u);
  EXPECT_EQ(U32At(firstStatus, 12), 1u) << "waiting for the run command";
  EXPECT_EQ(U32At(firstStatus, 16), 0x12345678u) << "the echo word";
  EXPECT_EQ(U32At(firstStatus, 40 + U32At(firstStatus, 36)), 0u) << "no profiler data before bit 0";
  EXPECT_EQ(U32At(batch, 8), 18u);
  EXPECT_EQ(U32At(batch, 12), 2u);
  EXPECT_EQ(U32At(batch, 16), 1u) << "each entry starts with its command";
  EXPECT_EQ(U32At(batch, 24), 5u) << "the first entry's echo word";
  EXPECT_EQ(picked, Words({0xBE11C0DE, 16, 14, 0xFFFFFFFF}));
  EXPECT_EQ(bye, "VN:BYE");
  EXPECT_EQ(before.paused, 1u);
  EXPECT_EQ(before.address, 0xFFFFFFFFFFFFFFFFull) << "no code runs yet";
  EXPECT_EQ(start.paused, 1u);
  EXPECT_NE(start.address, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(start.pc, 0u) << "stopped before the first line";
  EXPECT_EQ(atBreak.address, start.address);
  EXPECT_EQ(atBreak.pc, 12u) << "stopped inside the fused sequence, before the add";
  EXPECT_EQ(atBreak.globals, 0u) << "the store after the add has not run yet";
  EXPECT_EQ(again.pc, 12u);
  EXPECT_EQ(again.firstGlobal, 1) << "the breakpoint's instruction ran once and the next step stopped again";
  // The profiler's figures: frames, three times, the nodes (the step's among them), then the samples.
  size_t at = 40 + U32At(profiled, 36);
  uint32_t frames = U32At(profiled, at), nodes = U32At(profiled, at + 16);
  EXPECT_GT(frames, 0u);
  ASSERT_GT(nodes, 1u);
  bool step = false;
  for (uint32_t i = 0; i < nodes; ++i) step = step || U32At(profiled, at + 20 + 20 * i) == 6 * 100000 + 21;
  EXPECT_TRUE(step) << "the game step's section";
  size_t samples = at + 20 + 20 * nodes;
  EXPECT_EQ(U32At(profiled, samples), 1u) << "stream samples follow";
  EXPECT_GE(profiled.size(), samples + 4 + 12 * frames) << "each frame's time, step time and node count at least";
  for (const char* line : {"Start debug server\n", "...Waiting for debugger to connect...\n", "Debugger connected\n",
                           "ProcessDebugPacket called with unknown command 99\n", "Debugger disconnected\n"})
    EXPECT_NE((output + r.out).find(line), std::string::npos) << line << output << r.out;
}

TEST(DebuggerLink, TheDiscoveryPingRepeatsUntilTheDebuggerLogsIn) {
  int port = FreePort();
  int listener = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = test::LoopbackAddress(0);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  int pingPort = ntohs(a.sin_port);

  GameBuilder game(CodeMode::Text);
  game.header.name = "Pinged";
  game.header.debugDisabled = 0;
  game.header.debuggerPort = port;
  game.AddRoom(Room{.name = "rm_pinged", .creationCode = "game_end();"});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  test::WriteFile(dir / "options.ini", "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(pingPort) + "\n");

  using Clock = std::chrono::steady_clock;
  std::vector<std::string> before;
  std::vector<double> times;
  int after = 0;
  std::thread debugger([&] {
    // The first ping comes once the runner has started; the next ones are counted for 1.2 s after it.
    auto start = Clock::now();
    auto until = start + std::chrono::seconds(30);
    while (Clock::now() < until) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (before.empty()) until = Clock::now() + std::chrono::milliseconds(1200);
      char b[256];
      ssize_t got = recv(listener, b, sizeof b, 0);
      if (got <= 0) continue;
      before.emplace_back(b, static_cast<size_t>(got));
      times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    // A ping already on its way when the hello was answered may still come; none may follow it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (recv(listener, nullptr, 0, MSG_DONTWAIT) >= 0) {
    }
    auto loggedIn = Clock::now();
    while (Clock::now() - loggedIn < std::chrono::milliseconds(1200)) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 100) > 0 && recv(listener, nullptr, 0, MSG_DONTWAIT) >= 0) ++after;
    }
    client.Request(4);
    client.Read(1, 5000);
  });
  test::ProcessResult r = test::RunRunner({"-game", path, "-output", dir / "out.txt"}, dir.path());
  debugger.join();
  close(listener);

  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_GE(before.size(), 2u) << r.out;
  for (const std::string& d : before) EXPECT_EQ(d, test::Packet("VNS:Ping"));
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 0.35) << "about every half second";
  EXPECT_EQ(after, 0) << "no ping after the login";
  std::string output = test::FileExists(dir / "out.txt") ? test::ReadFile(dir / "out.txt") : "";
  for (const char* line : {"DebuggerCreateIPSocket\n", "DebuggerDestroyIPSocket 0\n"})
    EXPECT_NE((output + r.out).find(line), std::string::npos) << line << output << r.out;
}

TEST(DebuggerLink, ARunTimeErrorArrivesAsThePendingMessageOnce) {
  int port = FreePort();
  GameBuilder game(CodeMode::Text);
  game.header.name = "Failing";
  game.header.debugDisabled = 0;
  game.header.debuggerPort = port;
  game.AddRoom(Room{.name = "rm_failing", .creationCode = "a[0] = 1; b = a[5]; game_end();"});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  std::string first, second;
  std::thread debugger([&] {
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    client.Request(4);
    if (!client.WaitPaused(1)) return;
    first = client.Ask(10, Words({0}));
    second = client.Ask(10, Words({0}));
    client.Request(4);
    client.Read(1, 5000);
  });
  test::ProcessResult r = test::RunRunner({"-game", path, "-output", dir / "out.txt"}, dir.path());
  debugger.join();
  EXPECT_EQ(r.exitCode, 1) << "the error is fatal once the debugger lets the game go on";
  EXPECT_NE(first.find("rm_failing"), std::string::npos) << first;
  EXPECT_EQ(second.find("rm_failing"), std::string::npos) << "the message comes once";
  EXPECT_EQ(second.substr(second.size() - 5), Words({1}) + std::string(1, '\0')) << "then an empty text";
}

TEST(Profiler, TheReportNamesTheGameStepAndItsFigures) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Profiled";
  Object object;
  object.name = "obj_busy";
  object.events.push_back(
      {kEventStep, 0, "n = 0; repeat (200) n += 1; global.frames += 1; if (global.frames >= 20) game_end();"});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{
      .name = "rm_profiled", .speed = 600, .creationCode = "global.frames = 0;", .instances = {{.object = index}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  std::string report = dir / "profile.txt";
  test::ProcessResult r = test::RunRunner({"-game", path, "-profiledump", report, "0"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(test::FileExists(report)) << r.out;
  std::string text = test::ReadFile(report);
  EXPECT_EQ(text.find(path + " (Win32)\n\n"), 0u) << text;
  for (const char* line :
       {"Frame Count:                   20\n", "Frame total ms:", "Average frame time(ms):", "Average step time(ms):",
        "CALL                                               MS/FRAME     "
        "MS/CALL      CALLS/FRAME\n",
        "[DoAStep]                                          "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(r.out.find("Dumping profile data to " + report + "\n"), std::string::npos) << r.out;
}

}  // namespace
