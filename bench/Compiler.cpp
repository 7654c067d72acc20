// Compile speed: a generated script of 100,000 lines compiled to bytecode (and, for the tree interpreter,
// only up to the folded tree), in lines per second, beside luac5.4 -p parsing the same program written in
// Lua, measured in the same run; and one long chain of text constants folded into one.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_CommandLine.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"

extern char** environ;

namespace {

const int kLines = bench::Sized(100000, 1000);

struct Programs {
  std::string script;
  std::string lua;
};

// The same program twice: in script text and in Lua. Eight line shapes in turn: assignments with
// arithmetic, if/else, a call with a string, while, for with an array, switch (an if chain in Lua), with
// (a block in Lua) and a comment; names vary so that the variable table grows as a game's does.
const Programs& Generated() {
  static Programs p = [] {
    Programs out;
    char s[256], l[256];
    for (int i = 0; i < kLines; ++i) {
      int v = i % 997;
      switch (i % 8) {
        case 0:
          std::snprintf(s, sizeof s, "a%d = b%d + c * %d - (d / 2);\n", v, (v * 7) % 997, i);
          std::snprintf(l, sizeof l, "a%d = b%d + c * %d - (d / 2)\n", v, (v * 7) % 997, i);
          break;
        case 1:
          std::snprintf(s, sizeof s, "if (a%d > %d) { d = a%d - 1; } else { d = 0; }\n", v, i, v);
          std::snprintf(l, sizeof l, "if a%d > %d then d = a%d - 1 else d = 0 end\n", v, i, v);
          break;
        case 2:
          std::snprintf(s, sizeof s, "s = \"line %d \" + f(d, a%d);\n", i, v);
          std::snprintf(l, sizeof l, "s = \"line %d \" .. f(d, a%d)\n", i, v);
          break;
        case 3:
          std::snprintf(s, sizeof s, "while (n < %d) { n += 1; }\n", v);
          std::snprintf(l, sizeof l, "while n < %d do n = n + 1 end\n", v);
          break;
        case 4:
          // A numeric for in Lua makes locals, of which one function may have only 32767.
          std::snprintf(s, sizeof s, "for (k = 0; k < 3; k += 1) { t[k] = k * %d; }\n", v);
          std::snprintf(l, sizeof l, "k = 0 while k < 3 do t[k] = k * %d k = k + 1 end\n", v);
          break;
        case 5:
          std::snprintf(s, sizeof s, "switch (x) { case %d: y = 2; break; default: y = 3; }\n", v);
          std::snprintf(l, sizeof l, "if x == %d then y = 2 else y = 3 end\n", v);
          break;
        case 6:
          std::snprintf(s, sizeof s, "with (other) { hp -= %d; }\n", v);
          std::snprintf(l, sizeof l, "do other.hp = other.hp - %d end\n", v);
          break;
        default:
          std::snprintf(s, sizeof s, "// comment %d\n", i);
          std::snprintf(l, sizeof l, "-- comment %d\n", i);
          break;
      }
      out.script += s;
      out.lua += l;
    }
    return out;
  }();
  return p;
}

void Returns(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

void SetUpTables() {
  static bool done = false;
  if (done) return;
  done = true;
  Code_Constant_Init();
  Code_Function_Add("f", Returns, -1);
}

// The text compiled once per iteration.
void CompileEachTime(benchmark::State& state, const std::string& text) {
  SetUpTables();
  for (auto _ : state) {
    CCode code(text.c_str(), false);
    if (!code.Compile("bench")) {
      state.SkipWithError("the text does not compile");
      break;
    }
    benchmark::DoNotOptimize(code.bytecode);
  }
}

void Compile(benchmark::State& state, bool bytecode) {
  g_RunOptions.useBytecode = bytecode;
  CompileEachTime(state, Generated().script);
  g_RunOptions.useBytecode = true;
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_CompileToBytecode(benchmark::State& state) { Compile(state, true); }
BENCHMARK(BM_CompileToBytecode)->Unit(benchmark::kMillisecond);

void BM_CompileToTree(benchmark::State& state) { Compile(state, false); }
BENCHMARK(BM_CompileToTree)->Unit(benchmark::kMillisecond);

// One assignment of a million text constants joined by "+" (6 MB of source), folded to one text.
void BM_CompileTextChain(benchmark::State& state) {
  static const std::string text = [] {
    const int terms = bench::Sized(1000000, 1000);
    std::string out = "s = 'a'";
    out.reserve(static_cast<size_t>(terms) * 6 + 8);
    for (int i = 1; i < terms; ++i) {
      char term[] = " + 'a'";
      term[4] = static_cast<char>('a' + i % 26);
      out += term;
    }
    return out;
  }();
  CompileEachTime(state, text);
}
BENCHMARK(BM_CompileTextChain)->Unit(benchmark::kMillisecond)->Iterations(bench::Runs(3));

// luac5.4 -p on the Lua text, started without a shell; the time includes starting the process.
void BM_Luac54Parse(benchmark::State& state) {
  char path[] = "/tmp/bench-compiler-XXXXXX.lua";
  int fd = mkstemps(path, 4);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  const std::string& lua = Generated().lua;
  bool written = write(fd, lua.data(), lua.size()) == static_cast<ssize_t>(lua.size());
  close(fd);
  if (!written) {
    unlink(path);
    state.SkipWithError("the Lua text could not be written");
    return;
  }
  char program[] = "luac5.4";
  char parseOnly[] = "-p";
  char* argv[] = {program, parseOnly, path, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("luac5.4 is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("luac5.4 refused the Lua text");
      break;
    }
  }
  unlink(path);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// Smoke runs leave the peer out.
[[maybe_unused]] benchmark::internal::Benchmark* const g_Luac54Parse =
    bench::Smoke()
        ? nullptr
        : benchmark::RegisterBenchmark("BM_Luac54Parse", BM_Luac54Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::EndRunner();
  return 0;
}
