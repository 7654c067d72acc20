// The virtual machine against Lua 5.4 on four programs written both as game bytecode and as Lua scripts:
// recursive fib(30), a 50-million-iteration arithmetic loop, building a 200,000-character string one
// character at a time, and summing a 1,000,000-element array 20 times. The bytecode is what the
// generator writes for the source in each comment. The Lua side runs in Debian's lua5.4, timing only
// its work with os.clock; the runner side is timed the same way (processor time). Each side runs five
// times; the table after the runs gives the best time of each and the ratio runner/Lua (below 1: the
// runner is faster). The best of several runs is the figure least disturbed by other work on the machine.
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
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

class SilentConsole : public tagIConsole {
 public:
  void OutputV(const char*, va_list) override {}
};
SilentConsole g_Silent;

struct Program {
  const char* name;
  const char* bytecode;  // a code unit; scripts it calls are in kScripts
  const char* lua;       // sets `result`
};

// script fib: if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);
const char kFibScript[] =
    "push.v self.argument0\npush.e 2\nslt.i.v\nbf recurse\npush.v self.argument0\nret.v\n"
    "recurse:\npush.v self.argument0\npush.e 1\nsub.i.v\ncall.i fib 1\n"
    "push.v self.argument0\npush.e 2\nsub.i.v\ncall.i fib 1\nadd.v.v\nret.v\n";

const Program kPrograms[] = {
    {"fib30",
     // return fib(30);
     "push.e 30\nconv.i.v\ncall.i fib 1\nret.v\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "result = fib(30)\n"},
    {"loop50M",
     // var s, i; s = 0; for (i = 0; i < 50000000; i += 1) s = s + (i mod 7) * 2; return s;
     "push.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.i\n"
     "start:\npush.v local.i\npush.i 50000000\nslt.i.v\nbf end\n"
     "push.v local.s\npush.v local.i\npush.e 7\nmod.i.v\npush.e 2\nmul.i.v\nadd.v.v\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb start\n"
     "end:\npush.v local.s\nret.v\n",
     "local s = 0\nfor i = 0, 50000000 - 1 do s = s + (i % 7) * 2 end\nresult = s\n"},
    {"string200k",
     // var s, i; s = ""; for (i = 0; i < 200000; i += 1) s += "x"; return s;
     "push.s \"\"\npop.v.s local.s\npush.e 0\npop.v.i local.i\n"
     "start:\npush.v local.i\npush.i 200000\nslt.i.v\nbf end\n"
     "push.v local.s\npush.s \"x\"\nadd.s.v\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb start\n"
     "end:\npush.v local.s\nret.v\n",
     "local s = \"\"\nfor i = 1, 200000 do s = s .. \"x\" end\nresult = #s\n"},
    {"array1M_x20",
     // var a, j, k, r, s;
     // for (j = 0; j < 1000; j += 1) for (k = 0; k < 1000; k += 1) a[j, k] = j + k;
     // s = 0; for (r = 0; r < 20; r += 1) for (j = 0; j < 1000; j += 1) for (k = 0; k < 1000; k += 1)
     //   s += a[j, k];
     // return s;
     "push.e 0\npop.v.i local.j\n"
     "fillRows:\npush.v local.j\npush.i 1000\nslt.i.v\nbf filled\n"
     "push.e 0\npop.v.i local.k\n"
     "fillCols:\npush.v local.k\npush.i 1000\nslt.i.v\nbf nextRow\n"
     "push.v local.j\npush.v local.k\nadd.v.v\n"
     "push.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\npush.v local.k\nconv.v.i\nadd.i.i\npop.v.v local.a[]\n"
     "push.v local.k\npush.e 1\nadd.i.v\npop.v.v local.k\nb fillCols\n"
     "nextRow:\npush.v local.j\npush.e 1\nadd.i.v\npop.v.v local.j\nb fillRows\n"
     "filled:\npush.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.r\n"
     "rounds:\npush.v local.r\npush.e 20\nslt.i.v\nbf done\n"
     "push.e 0\npop.v.i local.j\n"
     "rows:\npush.v local.j\npush.i 1000\nslt.i.v\nbf nextRound\n"
     "push.e 0\npop.v.i local.k\n"
     "cols:\npush.v local.k\npush.i 1000\nslt.i.v\nbf rowDone\n"
     "push.v local.s\n"
     "push.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\npush.v local.k\nconv.v.i\nadd.i.i\npush.v local.a[]\n"
     "add.v.v\npop.v.v local.s\n"
     "push.v local.k\npush.e 1\nadd.i.v\npop.v.v local.k\nb cols\n"
     "rowDone:\npush.v local.j\npush.e 1\nadd.i.v\npop.v.v local.j\nb rows\n"
     "nextRound:\npush.v local.r\npush.e 1\nadd.i.v\npop.v.v local.r\nb rounds\n"
     "done:\npush.v local.s\nret.v\n",
     "local a = {}\nfor i = 1, 1000000 do a[i] = (i - 1) // 1000 + (i - 1) % 1000 end\n"
     "local s = 0\nfor r = 1, 20 do for i = 1, 1000000 do s = s + a[i] end end\nresult = s\n"},
};

bool GetArgument0(CInstance*, int32_t, ScriptValue* out) {
  ScriptValue_CopyFresh(out, &g_Arguments[0]);
  return true;
}

// The game holding the four programs, loaded once as the runner loads it.
struct LoadedGame {
  std::map<std::string, CCode*> codes;
  bool ok = false;
};

LoadedGame& Game() {
  static LoadedGame loaded = [] {
    LoadedGame g;
    g_Console = &g_Silent;
    g_OutputConsole = &g_Silent;
    Variable_InitBuiltIns();
    Variable_AddBuiltIn("argument0", GetArgument0, nullptr);
    Variable_PrepareGlobals();
    gamebuilder::GameBuilder game;
    game.header.name = "VMBench";
    game.AddScript("fib", kFibScript);
    for (const Program& p : kPrograms) game.AddCode(p.name, p.bytecode);
    std::vector<uint8_t> bytes = game.Bytes();
    Runner_AdoptFileCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
    g.ok = Runner_GetLoadError() == nullptr && Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize) &&
           Code_CheckAll() && Script_Prepare();
    for (int32_t i = 0; g.ok && i < Runner_GetCodeCount(); ++i) {
      CodeEntryView entry{};
      if (Runner_GetCodeEntry(i, &entry)) g.codes[entry.name] = CCode::CCodeFromIndex(i, false);
    }
    if (!g.ok) std::fprintf(stderr, "VM bench: the game did not load: %s\n", Runner_GetLoadError());
    return g;
  }();
  return loaded;
}

double ProcessSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::map<std::string, double> g_RunnerSeconds;
std::map<std::string, double> g_LuaSeconds;
std::map<std::string, std::string> g_RunnerResults;
std::map<std::string, std::string> g_LuaResults;

std::string Text(const ScriptValue& v) {
  char buffer[64];
  if ((v.kind & kValueKindMask) == kValueString) return "length " + std::to_string(ScriptText_Length(v.text));
  std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
  return buffer;
}

void RunnerProgram(benchmark::State& state, const Program& program) {
  LoadedGame& game = Game();
  if (!game.ok) {
    state.SkipWithError("the game did not load");
    return;
  }
  CCode* code = game.codes[program.name];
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
  }
  g_RunnerSeconds[program.name] = best;
}

// Runs the script in lua5.4; the script prints the processor time of its work and its result.
void LuaProgram(benchmark::State& state, const Program& program) {
  std::string folder = (std::filesystem::temp_directory_path() / "runner-bench-vm").string();
  std::filesystem::create_directories(folder);
  std::string path = folder + "/" + program.name + ".lua";
  std::string script = std::string("local t0 = os.clock()\n") + program.lua;
  script +=
      "io.write(string.format('%.9f ', os.clock() - t0), type(result) == 'number' and "
      "string.format('%.17g', result) or tostring(result), '\\n')\n";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  double best = 1e30;
  for (auto _ : state) {
    std::string command = "lua5.4 " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("lua5.4 did not start");
      return;
    }
    char line[256] = {};
    bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    int status = pclose(pipe);
    double seconds = 0;
    char value[128] = {};
    if (!got || status != 0 || std::sscanf(line, "%lf %127s", &seconds, value) != 2) {
      state.SkipWithError("lua5.4 failed (is it installed?)");
      return;
    }
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
    g_LuaResults[program.name] = value;
  }
  g_LuaSeconds[program.name] = best;
}

void Register() {
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("runner/") + p.name).c_str(),
                                 [&p](benchmark::State& s) { RunnerProgram(s, p); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark((std::string("lua5.4/") + p.name).c_str(),
                                 [&p](benchmark::State& s) { LuaProgram(s, p); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-14s %12s %12s %10s   %s\n", "program", "runner ms", "lua5.4 ms", "ratio", "results (runner / lua)");
  for (const Program& p : kPrograms) {
    if (g_RunnerSeconds.count(p.name) == 0 || g_LuaSeconds.count(p.name) == 0) continue;
    double runner = g_RunnerSeconds[p.name], lua = g_LuaSeconds[p.name];
    std::printf("%-14s %12.1f %12.1f %10.2f   %s / %s\n", p.name, runner * 1000, lua * 1000, runner / lua,
                g_RunnerResults[p.name].c_str(), g_LuaResults[p.name].c_str());
  }
  benchmark::Shutdown();
  return 0;
}
