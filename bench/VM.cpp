// The virtual machine against Lua 5.4 (and LuaJIT with its compiler off, when it is installed) on five
// programs written both as game scripts and as Lua: recursive fib(30), a 50-million-iteration arithmetic
// loop, 10 million calls of a built-in function (abs), building a 200,000-character string one character at
// a time, and summing a 1,000,000-element array 20 times. The game scripts are compiled by the runner's own
// compiler, so the machine runs what the generator writes for them. Each Lua program runs in its own
// process, timing only its work with os.clock; the runner side is timed the same way (processor time). Each
// side runs five times; the table after the runs gives the best time of each and the ratios runner/Lua
// (below 1: the runner is faster). The best of several runs is the figure least disturbed by other work on
// the machine; the sides take turns, one run of each a round, so that such work falls on both alike.
//
// The game language has no integers: its numbers are reals, and an array holds at most 32000 elements a
// row, so the 1,000,000 elements are 1000 rows of 1000.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "bench/Capture.h"
#include "bench/QuietRunner.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

// Each program's size is @N@ in its texts: the figure its name gives, or a small one in a smoke run.
struct Program {
  const char* name;
  int n, smallN;
  const char* script;  // a script of the game; fib is there beside them
  const char* lua;     // sets `result`; runs in Lua 5.4 and in LuaJIT
};

const char kFibScript[] = "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);";

const Program kPrograms[] = {
    {"fib30", 30, 10, "return fib(@N@);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "result = fib(@N@)\n"},
    {"loop50M", 50000000, 1000, "var s, i; s = 0; for (i = 0; i < @N@; i += 1) s = s + (i mod 7) * 2; return s;",
     "local s = 0\nfor i = 0, @N@ - 1 do s = s + (i % 7) * 2 end\nresult = s\n"},
    {"abs10M", 10000000, 1000, "var s, i; s = 0; for (i = 0; i < @N@; i += 1) s += abs(i - 5); return s;",
     "local s = 0\nfor i = 0, @N@ - 1 do s = s + math.abs(i - 5) end\nresult = s\n"},
    {"string200k", 200000, 100, "var s, i; s = \"\"; for (i = 0; i < @N@; i += 1) s += \"x\"; return s;",
     "local s = \"\"\nfor i = 1, @N@ do s = s .. \"x\" end\nresult = #s\n"},
    {"array1M_x20", 1000, 10,
     "var a, j, k, r, s;\n"
     "for (j = 0; j < @N@; j += 1) for (k = 0; k < @N@; k += 1) a[j, k] = j + k;\n"
     "s = 0;\n"
     "for (r = 0; r < 20; r += 1) for (j = 0; j < @N@; j += 1) for (k = 0; k < @N@; k += 1) s += a[j, k];\n"
     "return s;",
     "local a = {}\nfor i = 1, @N@ * @N@ do a[i] = math.floor((i - 1) / @N@) + (i - 1) % @N@ end\n"
     "local s = 0\nfor r = 1, 20 do for i = 1, @N@ * @N@ do s = s + a[i] end end\nresult = s\n"},
};

// A program's text with its size in place of @N@.
std::string WithSize(const char* text, const Program& p) {
  return Bench_Fill(text, "@N@", std::to_string(bench::Sized(p.n, p.smallN)));
}

// The game holding the programs as scripts, loaded and compiled once as the runner prepares a game.
struct LoadedGame {
  std::map<std::string, CCode*> codes;
  bool ok = false;
};

LoadedGame& Game() {
  static LoadedGame loaded = [] {
    LoadedGame g;
    bench::QuietRunner();
    gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
    game.header.name = "VMBench";
    game.AddScript("fib", kFibScript);
    for (const Program& p : kPrograms) game.AddScript(p.name, WithSize(p.script, p));
    g.ok = bench::LoadGameFile(game.Bytes()) && Script_Prepare();
    for (const Program& p : kPrograms) {
      CScript* script = g.ok ? Script_Get(Script_Find(p.name)) : nullptr;
      if (script == nullptr || script->code == nullptr) g.ok = false;
      if (g.ok) g.codes[p.name] = script->code;
    }
    if (!g.ok) std::fprintf(stderr, "VM bench: the game did not load: %s\n", Runner_GetLoadError());
    return g;
  }();
  return loaded;
}

double ProcessSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Peer {
  const char* name;     // column title
  const char* program;  // started from PATH
  const char* option;   // an option before the script, or null
};
const Peer kPeers[] = {{"lua5.4", "lua5.4", nullptr}, {"luajit-joff", "luajit", "-joff"}};

std::map<std::string, double> g_RunnerSeconds;
std::map<std::string, std::string> g_RunnerResults;
std::map<std::string, std::map<std::string, double>> g_PeerSeconds;  // by peer, then program
std::map<std::string, std::map<std::string, std::string>> g_PeerResults;

std::string Text(const ScriptValue& v) {
  char buffer[64];
  if ((v.kind & kValueKindMask) == kValueString) return std::to_string(ScriptText_Length(v.text));
  std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
  return buffer;
}

// The Lua program's file for the peers; the script prints the processor time of its work and its result.
std::string PeerScript(const Program& program) {
  std::string folder = (std::filesystem::temp_directory_path() / "runner-bench-vm").string();
  std::filesystem::create_directories(folder);
  std::string path = folder + "/" + program.name + ".lua";
  std::string script = "local t0 = os.clock()\n" + WithSize(program.lua, program);
  script +=
      "io.write(string.format('%.9f ', os.clock() - t0), type(result) == 'number' and "
      "string.format('%.17g', result) or tostring(result), '\\n')\n";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  return path;
}

// Runs the Lua program at path once in the peer; false when it did not run or said nothing readable.
bool PeerRun(const Peer& peer, const std::string& path, double* seconds, std::string* result) {
  std::vector<std::string> arguments = {peer.program};
  if (peer.option != nullptr) arguments.push_back(peer.option);
  arguments.push_back(path);
  std::string line;
  char value[128] = {};
  if (!bench::Capture(arguments, {}, &line) || std::sscanf(line.c_str(), "%lf %127s", seconds, value) != 2)
    return false;
  *result = value;
  return true;
}

bool Installed(const char* program) {
  std::string out;
  return bench::Capture({program, "-v"}, {}, &out);
}

// The peers that take part: Lua 5.4 always (a failing run says it is missing), LuaJIT when it is installed;
// smoke runs leave them out.
std::vector<const Peer*> TakingPart() {
  std::vector<const Peer*> peers;
  if (bench::Smoke()) return peers;
  for (const Peer& peer : kPeers)
    if (std::strcmp(peer.program, "lua5.4") == 0 || Installed(peer.program)) peers.push_back(&peer);
  return peers;
}

// Each round runs the program once in the runner and then once in each peer, so that both sides' best
// times come from the same stretches of time: the runner's five runs back to back would lie within a
// fraction of a second, which one burst of other work on a shared machine covers whole, while the peers'
// are spread over their processes' starts. The benchmark's own time is the runner's.
void ProgramRounds(benchmark::State& state, const Program& program, const std::vector<const Peer*>& peers) {
  LoadedGame& game = Game();
  if (!game.ok) {
    state.SkipWithError("the game did not load");
    return;
  }
  CCode* code = game.codes[program.name];
  std::string path = peers.empty() ? std::string() : PeerScript(program);
  std::map<const Peer*, double> peerBest;
  std::vector<const Peer*> running = peers;
  double best = 1e30;
  for (auto _ : state) {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    double start = ProcessSeconds();
    Code_Execute(nullptr, nullptr, code, &result);
    double seconds = ProcessSeconds() - start;
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
    g_RunnerResults[program.name] = Text(result);
    ScriptValue_Free(&result);
    for (auto peer = running.begin(); peer != running.end();) {
      double peerSeconds = 0;
      std::string value;
      if (!PeerRun(**peer, path, &peerSeconds, &value)) {
        std::fprintf(stderr, "VM bench: %s failed (is it installed?)\n", (*peer)->program);
        peerBest.erase(*peer);
        peer = running.erase(peer);
        continue;
      }
      auto [at, fresh] = peerBest.emplace(*peer, peerSeconds);
      if (!fresh) at->second = std::min(at->second, peerSeconds);
      g_PeerResults[(*peer)->name][program.name] = value;
      ++peer;
    }
  }
  g_RunnerSeconds[program.name] = best;
  for (auto [peer, seconds] : peerBest) g_PeerSeconds[peer->name][program.name] = seconds;
}

void Register() {
  static const std::vector<const Peer*> peers = TakingPart();
  for (const Program& p : kPrograms)
    benchmark::RegisterBenchmark((std::string("runner/") + p.name).c_str(),
                                 [&p](benchmark::State& s) { ProgramRounds(s, p, peers); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::Runs(5));
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-12s %10s", "program", "runner ms");
  for (const Peer& peer : kPeers)
    if (g_PeerSeconds.count(peer.name) != 0) std::printf(" %12s ms %8s", peer.name, "ratio");
  std::printf("   results (runner / peers)\n");
  for (const Program& p : kPrograms) {
    if (g_RunnerSeconds.count(p.name) == 0) continue;
    double runner = g_RunnerSeconds[p.name];
    std::printf("%-12s %10.1f", p.name, runner * 1000);
    std::string results = g_RunnerResults[p.name];
    for (const Peer& peer : kPeers) {
      if (g_PeerSeconds.count(peer.name) == 0) continue;
      auto found = g_PeerSeconds[peer.name].find(p.name);
      if (found == g_PeerSeconds[peer.name].end()) {
        std::printf(" %15s %8s", "-", "-");
        continue;
      }
      std::printf(" %15.1f %8.2f", found->second * 1000, runner / found->second);
      results += " / " + g_PeerResults[peer.name][p.name];
    }
    std::printf("   %s\n", results.c_str());
  }
  benchmark::Shutdown();
  bench::EndRunner();
  return 0;
}
