// A game run under a debugger client of our own: the hello, status and batch replies, an unknown command,
// the picked instance before any click, a refused second client, a step into the first line, a breakpoint
// inside a fused sequence that stops before its instruction runs and stays set, the stopped state's code,
// position and globals, and a disconnect while paused that lets the game run to its end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "tools/gamebuilder/Assembler.h"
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

// The number of frames a status reply's profiler figures cover (they follow the console text).
uint32_t ProfiledFrames(const std::string& status) { return U32At(status, 40 + U32At(status, 36)); }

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
  // Clears the breakpoint and lets the game run on to its end.
  void LetGo(uint32_t breakpoint) {
    Request(8, Words({1, breakpoint, 0, 0}));
    Request(4);
    Read(1, 5000);
  }
  // Sends a request (run 4, step 6, pause 3) and waits for the stop that comes after it. Requests are
  // answered in the order they come: run and step clear the paused flag before the next state is read, and
  // only a new stop sets it again, so the first paused state read after the request is the new stop's. That
  // state (with the flags) comes back, empty when none came.
  std::string StopAfter(uint32_t command, const std::string& parameters = "", uint32_t flags = 0) {
    Request(command, parameters);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string state = Ask(10, Words({flags}));
      if (state.size() < 16) return "";  // the game has ended
      if (U32At(state, 12) == 1) return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
  // Asks for the status until its console text holds the text.
  bool WaitForConsole(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string status = Ask(1, Words({0, 0}));
      if (status.size() < 16) return false;
      if (status.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int fd = -1;
};

// The header of a game that starts its debugger's server on port.
void Debugged(GameBuilder& game, const char* name, int port) {
  game.header.name = name;
  game.header.debugDisabled = 0;
  game.header.debuggerPort = port;
}

// Plays the game at path while the debugger's side runs on a thread of its own.
test::ProcessResult PlayDebugged(const std::string& path, const test::TempDir& dir,
                                 const std::function<void()>& debuggerSide) {
  std::thread debugger(debuggerSide);
  test::ProcessResult r = test::RunRunner({"-game", path, "-output", dir / "out.txt"}, dir.path());
  debugger.join();
  return r;
}

// The stopped state (a reply to command 10 with flags 0x08: globals included): the running code's address and position,
// and the first global's value when it is a real.
struct Stopped {
  uint32_t paused = 0;
  uint32_t address = 0;
  uint32_t pc = 0;
  uint32_t globals = 0;
  double firstGlobal = -1;
};
Stopped ParseStopped(const std::string& r) {
  Stopped s;
  s.paused = U32At(r, 12);
  if (s.paused == 0) return s;
  size_t at = 12 + 4 + 4 + 8;
  s.address = U32At(r, at);  // the first word of the frame's reference: its code
  s.pc = U32At(r, at + 8);
  at += 8 + 4 + 4 + 4;
  at += 4;  // locals: count 0 (not asked for)
  at += 4;  // no instance record
  at += 4;  // no call stack
  s.globals = U32At(r, at);
  if (s.globals > 0 && U32At(r, at + 8) == 0) std::memcpy(&s.firstGlobal, r.data() + at + 12, 8);
  return s;
}
Stopped ReadStopped(DebugClient& client) { return ParseStopped(client.Ask(10, Words({0x08}))); }

// Reads a reply from its front, bounded by its bytes; any read past the end marks it damaged.
struct ReplyReader {
  const std::string& r;
  size_t at = 0;
  bool bad = false;
  uint32_t U32() {
    if (at + 4 > r.size()) {
      bad = true;
      return 0;
    }
    at += 4;
    return U32At(r, at - 4);
  }
  std::string Text() {
    uint32_t n = U32();
    if (bad || n == 0 || at + n > r.size() || r[at + n - 1] != '\0') {
      bad = true;
      return "";
    }
    at += n;
    return r.substr(at - n, n - 1);
  }
  std::string Block() {
    uint32_t n = U32();
    if (bad || at + n + (4 - n % 4) % 4 > r.size()) {
      bad = true;
      return "";
    }
    at += n + (4 - n % 4) % 4;
    return r.substr(at - n - (4 - n % 4) % 4, n);
  }
  double Real() {
    double x = 0;
    if (at + 8 > r.size()) {
      bad = true;
      return 0;
    }
    std::memcpy(&x, r.data() + at, 8);
    at += 8;
    return x;
  }
};

// What the game-structure packet says, read whole.
struct Structure {
  bool whole = false;
  std::vector<uint32_t> tags;
  std::map<std::string, std::string> codes;  // name: bytecode
  std::map<std::string, uint32_t> codeAddress;
  std::vector<std::string> objects;
  std::vector<uint32_t> eventLists;  // per object, the number of lists read
  std::map<std::string, uint32_t> scripts;  // name: code index
  std::map<std::string, uint32_t> scriptAddress;
  // Every code's whole reference by the name it is sent with (a handler's or an instance creation code's
  // name, or a script's).
  std::map<std::string, uint64_t> references;
  uint32_t functions = 0, builtInVariables = 0;
  std::vector<std::string> userVariables, strings;
  std::vector<std::string> rooms, instanceNames;
  std::vector<uint32_t> instanceIds;
  uint32_t timelines = 0xFFFFFFFF;
};

Structure ReadStructure(const std::string& r) {
  Structure s;
  ReplyReader in{r};
  if (in.U32() != 0xBE11C0DE || in.U32() != r.size() || in.U32() != 2) return s;
  s.tags.push_back(in.U32());
  if (in.U32() != 4 || in.U32() != 0) return s;
  s.tags.push_back(in.U32());
  for (uint32_t i = 0, n = in.U32(); i < n && !in.bad; ++i) {
    uint32_t index = in.U32();
    std::string name = in.Text();
    s.codes[name] = in.Block();
    s.codeAddress[name] = index;
  }
  s.tags.push_back(in.U32());
  for (uint32_t i = 0, n = in.U32(); i < n && !in.bad; ++i) {
    for (int k = 0; k < 6; ++k) in.U32();
    s.objects.push_back(in.Text());
    uint32_t lists = 0;
    for (; lists < 11 && !in.bad; ++lists)
      for (uint32_t h = 0, handlers = in.U32(); h < handlers && !in.bad; ++h) {
        in.U32();
        uint32_t code = in.U32();
        uint32_t address = in.U32();
        uint32_t high = in.U32();
        std::string name = in.Text();
        if (s.codeAddress.count(name) != 0 && s.codeAddress[name] != code) in.bad = true;
        s.codeAddress[name] = address;
        s.references[name] = address | static_cast<uint64_t>(high) << 32;
      }
    s.eventLists.push_back(lists);
  }
  s.tags.push_back(in.U32());
  for (uint32_t i = 0, n = in.U32(); i < n && !in.bad; ++i) {
    uint32_t code = in.U32();
    uint32_t address = in.U32();
    uint32_t high = in.U32();
    std::string name = in.Text();
    s.scripts[name] = code;
    s.scriptAddress[name] = address;
    s.references[name] = address | static_cast<uint64_t>(high) << 32;
  }
  s.tags.push_back(in.U32());
  s.functions = in.U32();
  for (uint32_t i = 0; i < s.functions && !in.bad; ++i) in.Text();
  s.builtInVariables = in.U32();
  for (uint32_t i = 0; i < s.builtInVariables && !in.bad; ++i) in.Text();
  for (uint32_t i = 0, n = in.U32(); i < n && !in.bad; ++i) {
    in.U32();
    s.userVariables.push_back(in.Text());
  }
  in.U32();
  in.U32();
  for (uint32_t i = 0, n = in.U32(); i < n && !in.bad; ++i) s.strings.push_back(in.Text());
  s.tags.push_back(in.U32());
  for (uint32_t i = 0, n = in.U32(); i < n && !in.bad; ++i) {
    s.rooms.push_back(in.Text());
    if (in.U32() != 0xFFFFFFFF) {
      in.U32();
      in.U32();
    }
    for (uint32_t k = 0, m = in.U32(); k < m && !in.bad; ++k) {
      in.U32();
      uint32_t address = in.U32();
      uint32_t high = in.U32();
      s.instanceNames.push_back(in.Text());
      s.instanceIds.push_back(in.U32());
      s.references[s.instanceNames.back()] = address | static_cast<uint64_t>(high) << 32;
    }
  }
  s.tags.push_back(in.U32());
  s.timelines = in.U32();
  s.whole = !in.bad && in.at == r.size();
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
  Debugged(game, "Debugged", port);
  Object object;
  object.name = "obj_counter";
  object.events.push_back({kEventStep, 0, kStep});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_debugged", .speed = 600, .instances = {{.object = index}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  test::WriteFile(dir / "game.kkdebug", DebugFile());

  std::string firstStatus, batch, picked, bye, profiled, structure;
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
    start = ParseStopped(client.StopAfter(6, Words({0}), 0x08));
    // A breakpoint on the add inside the fused increment.
    client.Request(8, Words({1, static_cast<uint32_t>(start.address) + 12, 0, 1}));
    atBreak = ParseStopped(client.StopAfter(4, "", 0x08));
    // The breakpoint stays: the next step stops there again, one hit later.
    again = ParseStopped(client.StopAfter(4, "", 0x08));
    structure = client.Ask(2);
    // Without the breakpoint, with the profiler on (status bit 0), the frames' samples come in the status.
    client.Request(8, Words({1, static_cast<uint32_t>(start.address) + 12, 0, 0}));
    client.Ask(1, Words({0, 1}));
    client.Request(4);
    // The status carries the frames run since the last one: it is asked until a frame has run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      profiled = client.Ask(1, Words({0, 1}));
    } while (ProfiledFrames(profiled) == 0 && std::chrono::steady_clock::now() < deadline);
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
  EXPECT_EQ(before.address, 0xFFFFFFFFu) << "no code runs yet";
  EXPECT_EQ(start.paused, 1u);
  EXPECT_NE(start.address, 0xFFFFFFFFu);
  EXPECT_EQ(start.pc, 0u) << "stopped before the first line";
  EXPECT_EQ(atBreak.address, start.address);
  EXPECT_EQ(atBreak.pc, 12u) << "stopped inside the fused sequence, before the add";
  EXPECT_EQ(atBreak.globals, 0u) << "the store after the add has not run yet";
  EXPECT_EQ(again.pc, 12u);
  // The code the game ran fused is sent as the file has it: push.v, push.e, add, pop.
  std::string code = ReadStructure(structure).codes["Object_obj_counter_" + std::to_string(kEventStep) + "_0"];
  ASSERT_EQ(code.size(), 56u);
  for (auto [at, opcode] : {std::pair{0, 0xC0}, std::pair{8, 0xC0}, std::pair{12, 0x08}, std::pair{16, 0x41}})
    EXPECT_EQ(static_cast<uint8_t>(code[at + 3]), opcode) << "word at " << at;
  EXPECT_EQ(again.firstGlobal, 1) << "the breakpoint's instruction ran once and the next step stopped again";
  // The profiler's figures: frames, three times, the nodes (the step's among them), then the samples.
  size_t at = 40 + U32At(profiled, 36);
  uint32_t frames = ProfiledFrames(profiled), nodes = U32At(profiled, at + 16);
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

// The step event keeps a local and calls a script that keeps one of its own; the instance's creation code is
// named by the debug file.
constexpr const char* kScript =
    "push.d 5\n"              // 0
    "conv.d.v\n"              // 12
    "pop.v.v local.t\n"       // 16
    "push.v local.t\n"        // 24: the breakpoint
    "ret.v\n";                // 32
constexpr const char* kCaller =
    "push.d 9\n"
    "conv.d.v\n"
    "pop.v.v local.u\n"
    "call.i scr_five 0\n"
    "popz.v\n"
    "call.i game_end 0\n"
    "popz.v\n";

std::string InstanceNamesFile() {
  GameBuilder debug;
  debug.chunkOrder.clear();
  debug.AddChunk("INST", [](ChunkWriter& w) {
    w.U32(2);
    w.Offset("name");
    w.U32(0xFFFFFF00);  // a record outside the file names nothing
    w.Bind("name");
    w.Bytes("inst_named", 11);
    w.Align(4);
  });
  return debug.Build().Text();
}

// The step event: hits += 1, a stop word, and the game ends at 3.
constexpr const char* kStopWord =
    "push.v global.hits\n"
    "push.e 1\n"
    "add.i.v\n"
    "pop.v.v global.hits\n"
    "break 0\n"  // 24
    "push.v global.hits\n"
    "push.e 3\n"
    "sge.i.v\n"
    "bf done\n"
    "call.i game_end 0\n"
    "popz.v\n"
    "done:\n";

TEST(DebuggerLink, AStopWordHoldsTheGameOnlyWhileADebuggerIsConnected) {
  for (bool debugged : {false, true}) {
    SCOPED_TRACE(debugged ? "with a debugger" : "without a debugger");
    int port = FreePort();
    GameBuilder game(CodeMode::Bytecode);
    game.header.name = "Stopping";
    game.header.debugDisabled = debugged ? 0 : 1;
    game.header.debuggerPort = port;
    Object object;
    object.name = "obj_stopping";
    object.events.push_back({kEventStep, 0, kStopWord});
    int32_t index = game.AddObject(object);
    game.AddRoom(Room{.name = "rm_stopping", .instances = {{.object = index}}});
    test::TempDir dir;
    std::string path = dir / "game.win";
    game.WriteFile(path);

    Stopped first, second;
    std::thread debugger([&] {
      if (!debugged) return;
      DebugClient client(port);
      if (client.fd < 0 || !client.LogIn()) return;
      first = ParseStopped(client.StopAfter(4, "", 0x08));
      if (first.paused == 0) return;
      second = ParseStopped(client.StopAfter(4, "", 0x08));
      // Leaving lets the game pass the word from then on.
    });
    test::ProcessResult r = test::RunRunner({"-game", path, "-output", dir / "out.txt"}, dir.path());
    debugger.join();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (!debugged) continue;
    // Each frame stands at the word once, after that frame's increment.
    EXPECT_EQ(first.paused, 1u);
    EXPECT_EQ(first.pc, 24u);
    EXPECT_EQ(first.firstGlobal, 1.0);
    EXPECT_EQ(second.pc, 24u);
    EXPECT_EQ(second.firstGlobal, 2.0);
  }
}

TEST(DebuggerLink, TheStructureFramesInstancesAndWatchesOfAStoppedGame) {
  int port = FreePort();
  GameBuilder game(CodeMode::Bytecode);
  game.header.name = "Inspected";
  game.header.debugDisabled = 0;
  game.header.debuggerPort = port;
  game.AddScript("scr_five", kScript);
  Object object;
  object.name = "obj_caller";
  object.events.push_back({kEventStep, 0, kCaller});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_inspected",
                    .instances = {{.x = 32, .object = index, .creationCode = "push.d 1\nconv.d.v\npop.v.v self.y\n"}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  test::WriteFile(dir / "game.kkdebug", InstanceNamesFile());

  std::string structure, state, stack, frames, instances, watch;
  uint64_t running = 0, caller = 0;
  std::array<uint64_t, 4> asked{};
  test::ProcessResult r = PlayDebugged(path, dir, [&] {
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    structure = client.Ask(2);
    Structure s = ReadStructure(structure);
    uint32_t script = s.scriptAddress["scr_five"];
    client.Request(8, Words({1, script + 24, 0, 1}));
    if (client.StopAfter(4).empty()) return;
    // Locals, the self instance's record and the call stack.
    state = client.Ask(10, Words({0x10 | 0x20 | 0x40}));
    // The code references of the stopped frame and of its caller in the call stack (read where nothing else
    // comes before it).
    stack = client.Ask(10, Words({0x40}));
    running = U32At(stack, 28) | static_cast<uint64_t>(U32At(stack, 32)) << 32;
    caller = U32At(stack, 64) | static_cast<uint64_t>(U32At(stack, 68)) << 32;
    // Frames named by the structure's references: the script's, the step event's (all blocks), a code that
    // runs in no frame (the instance's creation code), and the script's address with a word above it that
    // is no sign extension.
    asked = {s.references["scr_five"], s.references["Object_obj_caller_3_0"], s.references["inst_named"],
             s.scriptAddress["scr_five"] | uint64_t{0x00030000} << 32};
    std::string request = Words({static_cast<uint32_t>(asked.size())});
    for (uint64_t reference : asked)
      request += Words({static_cast<uint32_t>(reference), static_cast<uint32_t>(reference >> 32),
                        reference == asked[1] ? 0xFFFFFFFFu : 0});
    frames = client.Ask(11, request);
    instances = client.Ask(7, Words({2, 100001, 5}));
    // push.v self.x; ret.v, with x's id filled in by the runner.
    AssembledCode code = Assemble("push.v self.x\nret.v\n", [](const std::string&) { return 0u; });
    std::string words(reinterpret_cast<const char*>(code.words.data()), code.words.size() * 4);
    watch = client.Ask(9, Words({1, 77, 3}) + "x+0" + Words({static_cast<uint32_t>(words.size())}) + words +
                              Words({1, 1}) + "x" + Words({1, static_cast<uint32_t>(code.variables[0].word * 4)}) +
                              Words({0, 0, 0}));
    client.LetGo(script + 24);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  Structure s = ReadStructure(structure);
  EXPECT_TRUE(s.whole) << "every section read, to the packet's end";
  EXPECT_EQ(s.tags, (std::vector<uint32_t>{0x5645525F, 0x434F4445, 0x4F424A5F, 0x53435254, 0x46554E43, 0x43434F44,
                                           0x544D4C4E}));
  EXPECT_EQ(structure.substr(12, 4), "_REV");
  EXPECT_EQ(structure.substr(structure.size() - 8), "NLMT" + Words({0})) << "no timelines: the tag and u32 0";
  ASSERT_EQ(s.codes.count("Script_scr_five"), 1u);
  EXPECT_EQ(s.codes["Script_scr_five"].size(), 36u);
  EXPECT_EQ(s.objects, std::vector<std::string>{"obj_caller"});
  EXPECT_EQ(s.eventLists, std::vector<uint32_t>{11});
  EXPECT_EQ(s.scripts.count("scr_five"), 1u);
  EXPECT_GT(s.functions, 100u);
  EXPECT_GT(s.builtInVariables, 50u);
  EXPECT_NE(std::find(s.userVariables.begin(), s.userVariables.end(), "t"), s.userVariables.end());
  EXPECT_EQ(s.rooms, std::vector<std::string>{"rm_inspected"});
  EXPECT_EQ(s.instanceNames, std::vector<std::string>{"inst_named"});
  EXPECT_EQ(s.instanceIds, std::vector<uint32_t>{100001});

  // The stopped state: the script's code at the breakpoint, its local t = 5, the instance record of id
  // 100001, then the call stack with the step event's frame.
  ASSERT_GE(state.size(), 60u);
  EXPECT_EQ(U32At(state, 12), 1u);
  EXPECT_EQ(state.substr(20, 8), std::string(8, '\0')) << "eight zero bytes before the stopped state";
  EXPECT_EQ(U32At(state, 28), s.scriptAddress["scr_five"]);
  EXPECT_EQ(U32At(state, 36), 24u);
  EXPECT_EQ(U32At(state, 40), 100001u);
  EXPECT_EQ(U32At(state, 48), 1u) << "one local";
  double t;
  std::memcpy(&t, state.data() + 60, 8);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(U32At(state, 68), 1u) << "the instance record follows";
  EXPECT_EQ(U32At(state, 72), 100001u);
  float x;
  std::memcpy(&x, state.data() + 80, 4);
  EXPECT_EQ(x, 32);

  // Each frame is named by its code's reference, the one the structure gives that code: the debugger finds
  // the stopped script and the caller's event by them.
  EXPECT_EQ(running, s.references["scr_five"]);
  EXPECT_EQ(caller, s.references["Object_obj_caller_3_0"]);
  EXPECT_EQ(s.references.count("inst_named"), 1u);

  // Frames: the script's (t = 5), the caller's (u = 9), and two references that name no live frame (empty).
  ReplyReader f{frames};
  f.at = 12;
  EXPECT_EQ(f.U32(), 4u);
  struct Frame {
    const char* what;
    uint32_t n, first, sent;
    double value;
  };
  const Frame wanted[] = {{"the script", 1, 0, 1, 5},
                          {"the caller", 1, 0, 1, 9},
                          {"a code in no frame", 0, 0, 0, 0},
                          {"no code reference", 0, 0, 0, 0}};
  for (size_t k = 0; k < asked.size(); ++k) {
    const Frame& want = wanted[k];
    uint64_t echoed = f.U32();
    echoed |= static_cast<uint64_t>(f.U32()) << 32;
    EXPECT_EQ(echoed, asked[k]) << want.what << ": the reference as sent";
    EXPECT_EQ(f.U32(), want.n) << want.what;
    EXPECT_EQ(f.U32(), want.first) << want.what;
    EXPECT_EQ(f.U32(), want.sent) << want.what;
    for (uint32_t i = 0; i < want.sent; ++i) {
      EXPECT_EQ(f.U32(), 1u) << "one value a block";
      EXPECT_EQ(f.U32(), 0u) << "a real";
      EXPECT_EQ(f.Real(), want.value) << want.what;
    }
  }
  EXPECT_FALSE(f.bad);
  EXPECT_EQ(f.at, frames.size());

  EXPECT_EQ(U32At(instances, 12), 2u);
  EXPECT_EQ(U32At(instances, 16), 100001u);
  EXPECT_EQ(U32At(instances, 20), 1u);
  EXPECT_EQ(U32At(instances, 24), 100001u);
  EXPECT_EQ(U32At(instances, 28), 0u) << "object index";
  EXPECT_EQ(instances.substr(instances.size() - 8), Words({5, 0})) << "no instance 5";

  // The watch runs on the stopped frame's self: x = 32.
  ASSERT_GE(watch.size(), 32u) << watch.size();
  EXPECT_EQ(U32At(watch, 12), 1u);
  EXPECT_EQ(U32At(watch, 16), 77u);
  EXPECT_EQ(U32At(watch, 20), 0u);
  double value;
  std::memcpy(&value, watch.data() + 24, 8);
  EXPECT_EQ(value, 32);
}

TEST(DebuggerLink, PixelsAndTheSurfaceListOfAPausedGame) {
  int port = FreePort();
  GameBuilder game(CodeMode::Text);
  game.header.name = "Drawn";
  game.header.debugDisabled = 0;
  game.header.debuggerPort = port;
  Object object;
  object.name = "obj_clock";
  object.events.push_back({kEventStep, 0, "global.n += 1; if (global.n >= 90) game_end();"});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_drawn",
                    .speed = 60,
                    .creationCode = "global.n = 0; global.s = surface_create(4, 2); surface_set_target(global.s);"
                                    "draw_clear(c_red); surface_reset_target(); show_debug_message(\"surface drawn\");",
                    .instances = {{.object = index}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  std::string watch, pixels, state;
  std::thread debugger([&] {
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    // Paused once the room's creation code has drawn the surface.
    client.Request(4);
    if (!client.WaitForConsole("surface drawn") || client.StopAfter(3).empty()) return;
    AssembledCode code = Assemble("push.v global.s\nret.v\n", [](const std::string&) { return 0u; });
    std::string words(reinterpret_cast<const char*>(code.words.data()), code.words.size() * 4);
    watch = client.Ask(9, Words({1, 1, 0, static_cast<uint32_t>(words.size())}) + words + Words({1, 1}) + "s" +
                              Words({1, static_cast<uint32_t>(code.variables[0].word * 4)}) + Words({0, 0, 0}));
    double id = -1;
    if (watch.size() >= 32) std::memcpy(&id, watch.data() + 24, 8);
    pixels = client.Ask(17, Words({2, static_cast<uint32_t>(id), 0, 12345, 1}));
    state = client.Ask(10, Words({0x04}));
    client.Request(4);
    client.Read(1, 10000);
  });
  test::ProcessResult r = test::RunRunner({"-game", path}, dir.path());
  debugger.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_GE(pixels.size(), 12u + 4 + 20 + 32 + 4) << r.out;
  EXPECT_EQ(U32At(pixels, 12), 2u);
  EXPECT_NE(U32At(pixels, 16), 0xFFFFFFFFu) << "the surface's texture";
  EXPECT_EQ(pixels.substr(24, 12), Words({4, 2, 32}));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(pixels.substr(36 + 4 * i, 4), std::string("\x00\x00\xFF\xFF", 4)) << "pixel " << i << ": red (B, G, R, A)";
  EXPECT_EQ(pixels.substr(68), Words({0xFFFFFFFF})) << "no texture 12345";
  // The stopped state with the surfaces (flag 0x04) ends with: s32 count, the application surface's id, u32
  // count, the ids, then the empty pending message.
  double id = -1;
  if (watch.size() >= 32) std::memcpy(&id, watch.data() + 24, 8);
  uint32_t surface = static_cast<uint32_t>(id);
  ASSERT_GE(state.size(), 40u);
  size_t end = state.size() - 5;
  EXPECT_EQ(state.substr(end), Words({1}) + std::string(1, '\0'));
  std::vector<uint32_t> ids;
  uint32_t application = 0;
  for (uint32_t n = 1; n <= 4 && ids.empty(); ++n)
    if (end >= 12 + 4 * n && U32At(state, end - 4 * n - 4) == n && U32At(state, end - 4 * n - 12) == n) {
      application = U32At(state, end - 4 * n - 8);
      for (uint32_t i = 0; i < n; ++i) ids.push_back(U32At(state, end - 4 * n + 4 * i));
    }
  EXPECT_NE(std::find(ids.begin(), ids.end(), surface), ids.end()) << "the game's surface is listed";
  EXPECT_NE(std::find(ids.begin(), ids.end(), application), ids.end()) << "and so is the application surface";
  EXPECT_NE(application, surface);
}

// A request of every kind that ends before its fields do is dropped: no reply, the link stays up, and the
// next request is answered as if nothing had come before it.
TEST(DebuggerLink, ShortRequestsAreDroppedAndTheLinkStaysUp) {
  int port = FreePort();
  GameBuilder game(CodeMode::Text);
  Debugged(game, "Short", port);
  game.AddRoom(Room{.name = "rm_short", .creationCode = "game_end();"});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);

  const std::vector<std::pair<uint32_t, std::string>> shortRequests = {
      {1, Words({7})},         {6, ""},
      {7, Words({2, 100001})}, {8, Words({1, 0, 0})},
      {9, Words({1, 1, 5})},   {10, ""},
      {11, Words({1, 0, 0})},  {12, Words({1, 0})},
      {15, Words({2, 0, 0})},  {16, Words({0, 0, 0, 0, 0})},
      {17, Words({1, 0})},     {18, Words({2, 1, 7, 0, 16})}};
  std::string picked, status;
  test::ProcessResult r = PlayDebugged(path, dir, [&] {
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    for (const auto& [command, parameters] : shortRequests) client.Request(command, parameters);
    picked = client.Ask(14);
    status = client.Ask(1, Words({0xABCD, 0}));
    client.Request(4);
    client.Read(1, 5000);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(picked, Words({0xBE11C0DE, 16, 14, 0xFFFFFFFF})) << "the first reply is the picked instance's";
  EXPECT_EQ(U32At(status, 8), 1u);
  EXPECT_EQ(U32At(status, 16), 0xABCDu) << "the status answers its own echo";
  for (const auto& [command, parameters] : shortRequests)
    EXPECT_NE(r.out.find("Debugger request " + std::to_string(command) + " dropped"), std::string::npos)
        << command << "\n"
        << r.out;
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

  // The kernel stamps each ping as it arrives, so a reader that runs late still sees the gaps they came at.
  int on = 1;
  ASSERT_EQ(setsockopt(listener, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on), 0);
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> before;
  std::vector<double> times;
  int after = 0;
  std::thread debugger([&] {
    // Three pings before the debugger logs in.
    auto until = Clock::now() + std::chrono::seconds(60);
    while (before.size() < 3 && Clock::now() < until) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char b[256];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
      iovec data{b, sizeof b};
      msghdr m{};
      m.msg_iov = &data;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      ssize_t got = recvmsg(listener, &m, 0);
      if (got <= 0) continue;
      before.emplace_back(b, static_cast<size_t>(got));
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMP) continue;
        timeval arrived;
        std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
        times.push_back(static_cast<double>(arrived.tv_sec) + arrived.tv_usec / 1e6);
      }
    }
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    // The hello has been answered: the pings that came meanwhile go. One may still be on its way (sent
    // before the answer, delivered after it); no more may follow.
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
  ASSERT_EQ(before.size(), 3u) << r.out;
  for (const std::string& d : before) EXPECT_EQ(d, test::Packet("VNS:Ping"));
  ASSERT_EQ(times.size(), before.size());
  // Every half second: a ping every frame would come some 17 ms apart.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 0.25) << "about every half second";
  EXPECT_LE(after, 1) << "no ping after the login";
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
    // The state read when the stop is seen is the first one the error's stop gives.
    first = client.StopAfter(4);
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

TEST(DebuggerLink, ARestartEntersTheFirstRoomAtTheEndOfTheFrame) {
  // The debugger's restart command, and game_restart while a debugger is connected.
  for (bool byCommand : {true, false}) {
    SCOPED_TRACE(byCommand ? "command 13" : "game_restart");
    int port = FreePort();
    GameBuilder game(CodeMode::Text);
    Debugged(game, "Restarted", port);
    game.AddRoom(Room{.name = "rm_restarted",
                      .creationCode = std::string("if (file_exists('entered')) { show_debug_message('entered again'); "
                                                  "game_end(); exit; }"
                                                  "file_text_close(file_text_open_write('entered'));"
                                                  "show_debug_message('entered');") +
                                      (byCommand ? "" : "game_restart();")});
    test::TempDir dir;
    std::string path = dir / "game.win";
    game.WriteFile(path);
    test::ProcessResult r = PlayDebugged(path, dir, [&] {
      DebugClient client(port);
      if (client.fd < 0 || !client.LogIn()) return;
      client.Request(4);
      if (byCommand) {
        if (!client.WaitForConsole("entered")) return;
        client.Request(13);
      }
      client.Read(1, 60000);  // until the game ends and the link closes
    });
    EXPECT_TRUE(test::CleanEnd(r));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(test::LinesInOrder(r.out, {"entered", "entered again"})) << r.out;
  }
}

// Code the runner compiles from source text has no entry in the code list: each unit gets an address of its
// own, named by the structure's event lists, the stopped state and the call stack, and a breakpoint set there
// stops the game.
TEST(DebuggerLink, CodeCompiledFromSourceTextIsSteppedNamedAndBroken) {
  int port = FreePort();
  GameBuilder game(CodeMode::Text);
  Debugged(game, "Compiled", port);
  game.AddScript("scr_five", "var t;\nt = 5;\nreturn t;\n");
  Object object;
  object.name = "obj_compiled";
  object.events.push_back({kEventCreate, 0, "global.n = 0;\n"});
  object.events.push_back({kEventStep, 0, "global.n += scr_five();\nif (global.n >= 50) game_end();\n"});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_compiled", .instances = {{.object = index}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);

  std::string structure, inScript;
  Stopped atCreate, atStep, again;
  test::ProcessResult r = PlayDebugged(path, dir, [&] {
    DebugClient client(port);
    if (client.fd < 0 || !client.LogIn()) return;
    structure = client.Ask(2);
    Structure s = ReadStructure(structure);
    // Into the first code that runs: the create event.
    atCreate = ParseStopped(client.StopAfter(6, Words({0}), 0x08));
    if (atCreate.paused == 0) return;
    uint32_t step = 0;
    for (const auto& [name, address] : s.codeAddress)
      if (address != atCreate.address) step = address;
    client.Request(8, Words({1, step, 0, 1}));
    atStep = ParseStopped(client.StopAfter(4, "", 0x08));
    if (atStep.paused == 0) return;
    // Into the script the first line calls; its address comes with the stop.
    inScript = client.StopAfter(6, Words({0}), 0x40);
    if (inScript.empty()) return;
    auto script = static_cast<uint32_t>(U32At(inScript, 28));
    client.Request(8, Words({2, step, 0, 0, script, 0, 1}));
    again = ParseStopped(client.StopAfter(4, "", 0x08));
    client.LetGo(script);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  Structure s = ReadStructure(structure);
  EXPECT_TRUE(s.whole);
  EXPECT_TRUE(s.codes.empty()) << "no code entries in a game of source text";
  ASSERT_EQ(s.codeAddress.size(), 2u) << "the two events' units";
  std::vector<uint32_t> events;
  for (const auto& [name, address] : s.codeAddress) events.push_back(address);
  for (uint32_t address : events) {
    EXPECT_NE(address, 0xFFFFFFFFu);
    EXPECT_EQ(address % 16, 0u) << "a 16-byte-aligned base";
  }
  EXPECT_NE(events[0], events[1]);
  auto named = [&events](uint64_t address) { return std::find(events.begin(), events.end(), address) != events.end(); };

  EXPECT_EQ(atCreate.paused, 1u);
  EXPECT_TRUE(named(atCreate.address)) << atCreate.address;
  EXPECT_EQ(atCreate.pc, 0u);
  EXPECT_TRUE(named(atStep.address)) << atStep.address;
  EXPECT_NE(atStep.address, atCreate.address);
  EXPECT_EQ(atStep.pc, 0u) << "the breakpoint on the step event's first instruction";
  EXPECT_EQ(atStep.firstGlobal, 0);

  // The script's stop: an address of its own, and one frame below it naming the step event's unit.
  ASSERT_GE(inScript.size(), 80u);
  uint32_t script = U32At(inScript, 28);
  EXPECT_LT(script, 0x80000000u);
  EXPECT_FALSE(named(script));
  EXPECT_EQ(U32At(inScript, 36), 0u) << "before the script's first instruction";
  EXPECT_EQ(U32At(inScript, 56), 0u) << "no arguments";
  EXPECT_EQ(U32At(inScript, 60), 1u) << "one frame";
  EXPECT_EQ(U32At(inScript, 64), atStep.address);
  EXPECT_GT(U32At(inScript, 72), 0u) << "the caller's position after its call";

  // The breakpoint on the script's address stops the next frame's call, one call's worth later.
  EXPECT_EQ(again.paused, 1u);
  EXPECT_EQ(again.address, script);
  EXPECT_EQ(again.pc, 0u);
  EXPECT_EQ(again.firstGlobal, 5);
}

// The game played with "-profiledump" and the given period; the report's text (empty when none was written).
struct Profiled {
  test::TempDir dir;
  std::string game = dir / "game.win";
  std::string report = dir / "profile.txt";
  test::ProcessResult process;
  std::string text;

  Profiled(GameBuilder& built, const char* period) {
    built.WriteFile(game);
    process = test::RunRunner({"-game", game, "-profiledump", report, period}, dir.path());
    EXPECT_EQ(process.exitCode, 0) << process.out << process.err;
    EXPECT_TRUE(test::FileExists(report)) << process.out;
    if (test::FileExists(report)) text = test::ReadFile(report);
  }
};

TEST(Profiler, TheReportNamesTheGameStepBuiltInCallsAndEngineSections) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Profiled";
  Object object;
  object.name = "obj_busy";
  object.events.push_back(
      {kEventStep, 0,
       "n = 0; repeat (200) n += 1; n += irandom(3); global.frames += 1; if (global.frames >= 75) game_end();"});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{
      .name = "rm_profiled", .speed = 60, .creationCode = "global.frames = 0;", .instances = {{.object = index}}});
  // 75 frames at 60 a second outlast the report's period of a second once.
  Profiled run(game, "1");
  const std::string& text = run.text;
  EXPECT_EQ(text.find(run.game + " (Win32)\n\n"), 0u) << text;
  for (const char* line :
       {"Frame Count:                   75\n", "Frame total ms:", "Average frame time(ms):", "Average step time(ms):",
        "CALL                                               MS/FRAME     "
        "MS/CALL      CALLS/FRAME\n",
        "[DoAStep]                                          "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // One call of the built-in a frame; the passes the frame runs are engine sections of their own: three
  // step passes (the last frame ends the game in its second), the alarm pass, the frame's work after its
  // wait, and the report written once at its period (the profiler's own work: one call in 75 frames, or
  // two when a loaded machine slows the frames).
  for (const char* row :
       {"irandom +[0-9.]+ +[0-9.]+ +1\\.000", "\\[HandleMouse\\] +[0-9.]+ +[0-9.]+ +1\\.000",
        "\\[UpdateActiveLists\\] +[0-9.]+ +[0-9.]+ +[0-9.]+", "\\[HandleStep\\] +[0-9.]+ +[0-9.]+ +(2\\.9[0-9]{2}|3\\.000)",
        "\\[HandleAlarm\\] +[0-9.]+ +[0-9.]+ +1\\.000", "\\[Mainloop_Process\\] +[0-9.]+ +[0-9.]+ +1\\.000",
        "\\[ProfileCode\\] +[0-9.]+ +[0-9.]+ +0\\.0[1-9][0-9]"})
    EXPECT_TRUE(std::regex_search(text, std::regex(std::string("\n") + row + "\n"))) << row << "\n" << text;
  EXPECT_NE(run.process.out.find("Dumping profile data to " + run.report + "\n"), std::string::npos)
      << run.process.out;
}

// A bare report name goes into the save area, whose folder a game that has written nothing has not made.
TEST(Profiler, ABareReportNameIsWrittenIntoTheSaveAreaOfAGameThatWritesNothing) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "ProfiledQuietly";
  Object object;
  object.name = "obj_quiet";
  object.events.push_back({kEventStep, 0, "game_end();"});
  game.AddRoom(Room{.name = "rm_quiet", .instances = {{.object = game.AddObject(object)}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  test::ProcessResult process = test::RunRunner({"-game", path, "-profiledump", "profile.txt", "0"}, dir.path());
  EXPECT_EQ(process.exitCode, 0) << process.out << process.err;
  std::string report = dir / "ProfiledQuietly/profile.txt";
  EXPECT_NE(process.out.find("Dumping profile data to " + report + "\n"), std::string::npos) << process.out;
  EXPECT_EQ(process.out.find("FAILED"), std::string::npos) << process.out;
  ASSERT_TRUE(test::FileExists(report));
  EXPECT_EQ(test::ReadFile(report).find(path + " (Win32)\n\n"), 0u) << test::ReadFile(report);
}

// A script called inside the machine is timed as its code: two calls a frame, each its own entry.
TEST(Profiler, ScriptCallsInsideTheMachineAreTimedAsTheirCode) {
  GameBuilder game(CodeMode::Bytecode);
  game.header.name = "ProfiledCalls";
  game.AddScript("scr_next",
                 "push.v self.argument0\n"
                 "push.e 1\n"
                 "add.i.v\n"
                 "ret.v\n");
  Object object;
  object.name = "obj_calls";
  object.events.push_back({kEventCreate, 0, "push.e 0\npop.v.i self.frames\n"});
  object.events.push_back({kEventStep, 0,
                           "push.v self.frames\n"
                           "call.i scr_next 1\n"
                           "call.i scr_next 1\n"
                           "pop.v.v self.frames\n"
                           "push.v self.frames\n"
                           "push.e 150\n"
                           "sge.i.v\n"
                           "bf done\n"
                           "call.i game_end 0\n"
                           "popz.v\n"
                           "done:\n"});
  game.AddRoom(Room{.name = "rm_calls", .speed = 60, .instances = {{.object = game.AddObject(object)}}});
  Profiled run(game, "0");
  EXPECT_TRUE(std::regex_search(run.text, std::regex("\nScript_scr_next +[0-9.]+ +[0-9.]+ +2\\.000\n")))
      << run.text;
}

}  // namespace
