// The cost of one built-in call through the function table, as compiled code makes it, for a cheap built-in
// of each family: the containers, the instances, the rooms, the by-name variables, the drawing state, the
// overlay switch and, for reference, a math built-in. What a call costs beyond the work it does is the
// binding's share, so a change to how built-ins are bound shows here first. Under callgrind, collect only
// inside CallOnce (--toggle-collect='*CallOnce*') and divide by the iterations for instructions per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "bench/QuietRunner.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

// Loading a game registers every built-in; the room holds one instance (id 100001) of object 0.
struct Game {
  bool ok = false;
  CRoom room;
};

Game& Loaded() {
  static Game* game = [] {
    auto* g = new Game;
    bench::QuietRunner();
    gamebuilder::GameBuilder builder;
    builder.header.name = "BuiltInsBench";
    gamebuilder::Object object;
    object.name = "obj_one";
    builder.AddObject(object);
    g->ok = bench::LoadGame(builder.Bytes(), "built-ins bench");
    if (g->ok) {
      g_RunRoom = &g->room;
      g->room.AddInstance(0, 0, 0);
    }
    return g;
  }();
  return *game;
}

BuiltInHandler Handler(const char* name) {
  int32_t index = -1;
  return Code_Function_Find(name, &index) && index < kCallableScriptBase ? g_BuiltInFunctions[index].handler
                                                                           : nullptr;
}

// One call as the machine makes it: a result set to real 0, the arguments lent, the result freed after.
[[gnu::noinline]] void CallOnce(BuiltInHandler handler, ScriptValue* args, int32_t argc) {
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  handler(&result, nullptr, nullptr, argc, args);
  benchmark::DoNotOptimize(result.real);
  ScriptValue_Free(&result);
}

// A number argument, or a text one.
struct Argument {
  double real;
  const char* text;
};

void CallBench(benchmark::State& state, const char* name, std::vector<Argument> arguments) {
  if (!Loaded().ok) return state.SkipWithError("the game did not load");
  BuiltInHandler handler = Handler(name);
  if (handler == nullptr) return state.SkipWithError("no such built-in");
  std::vector<ScriptValue> args(arguments.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (arguments[i].text != nullptr)
      ScriptValue_InitString(&args[i], arguments[i].text);
    else
      ScriptValue_InitReal(&args[i], arguments[i].real);
  }
  int32_t argc = static_cast<int32_t>(args.size());
  for (auto _ : state) CallOnce(handler, args.data(), argc);
  for (ScriptValue& v : args) ScriptValue_Free(&v);
}

// Containers made once, before any benchmark runs: a list, a map with the key "k", a 4 x 4 grid.
struct Containers {
  double list = 0, map = 0, grid = 0;
};

Containers MakeContainers() {
  Containers c;
  auto call = [](const char* name, std::vector<ScriptValue> args) {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Handler(name)(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (ScriptValue& v : args) ScriptValue_Free(&v);
    return result.real;
  };
  auto real = [](double x) {
    ScriptValue v;
    ScriptValue_InitReal(&v, x);
    return v;
  };
  auto text = [](const char* t) {
    ScriptValue v;
    ScriptValue_InitString(&v, t);
    return v;
  };
  c.list = call("ds_list_create", {});
  call("ds_list_add", {real(c.list), real(1)});
  c.map = call("ds_map_create", {});
  call("ds_map_add", {real(c.map), text("k"), real(1)});
  c.grid = call("ds_grid_create", {real(4), real(4)});
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Loaded().ok) return 1;
  Containers c = MakeContainers();
  const struct {
    const char* name;
    std::vector<Argument> arguments;
  } kCalls[] = {
      {"ds_list_size", {{c.list, nullptr}}},
      {"ds_list_find_value", {{c.list, nullptr}, {0, nullptr}}},
      {"ds_map_find_value", {{c.map, nullptr}, {0, "k"}}},
      {"ds_grid_get", {{c.grid, nullptr}, {1, nullptr}, {2, nullptr}}},
      {"instance_exists", {{100001, nullptr}}},
      {"instance_number", {{0, nullptr}}},
      {"room_next", {{0, nullptr}}},
      {"variable_global_exists", {{0, "bench"}}},
      {"draw_get_colour", {}},
      {"colour_get_red", {{255, nullptr}}},
      {"draw_set_alpha", {{1, nullptr}}},
      {"show_debug_overlay", {{0, nullptr}}},
      {"abs", {{-1, nullptr}}},
  };
  for (const auto& call : kCalls)
    benchmark::RegisterBenchmark(call.name, CallBench, call.name, call.arguments)->Unit(benchmark::kNanosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
