// Calls: built-ins with their arguments, scripts with frames (arguments, argument_count, locals, the ways
// back), recursion, missing scripts, and a recursion too deep for the operand stack.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "VMFixture.h"

namespace {

class VMCallTest : public test::VMTest {};

std::string Recorded(size_t call) {
  std::string out;
  if (call >= test::g_Recorded.size()) return "<no call>";
  for (const ScriptValue& v : test::g_Recorded[call]) out += (out.empty() ? "" : ", ") + test::Describe(v);
  return out;
}

TEST_F(VMCallTest, BuiltInsGetTheirArgumentsInOrderAlignedOrNot) {
  const char* args = "push.d 2.5\nconv.d.v\npush.s \"a\"\nconv.s.v\npush.e 1\nconv.i.v\ncall.i test_record 3\npopz.v\n";
  Code("aligned", args);
  Code("unaligned", std::string("push.e 0\n") + args + "popz.i\n");
  Code("result", "push.e 4\nconv.i.v\ncall.i test_int32 1\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  Run("aligned");
  Run("unaligned");
  EXPECT_EQ(Recorded(0), "real 1, string \"a\", real 2.5");
  EXPECT_EQ(Recorded(1), "real 1, string \"a\", real 2.5");
  ScriptValue v = Run("result");
  EXPECT_EQ(test::Describe(v), "int32 4");
}

TEST_F(VMCallTest, ScriptsSeeTheirArgumentsAndLeaveTheCallersIntact) {
  game.AddScript("scr_sub", "push.v self.argument0\npush.v self.argument1\nsub.v.v\nret.v");
  game.AddScript("scr_probe",
                 "push.v self.argument15\npush.v self.argument2\npush.v self.argument_count\n"
                 "call.i test_record 3\npopz.v\n"
                 "push.e 99\npop.v.i self.argument0\n");
  game.AddScript("scr_outer",
                 "push.e 1\nconv.i.v\npush.e 2\nconv.i.v\ncall.i scr_probe 2\npopz.v\n"
                 "push.v self.argument1\npush.v self.argument0\npush.v self.argument_count\n"
                 "call.i test_record 3\npopz.v\n");
  Code("callSub", "push.e 4\nconv.i.v\npush.e 3\nconv.i.v\ncall.i scr_sub 2\nret.v");
  Code("callOuter",
       "push.e 20\nconv.i.v\npush.e 10\nconv.i.v\ncall.i scr_outer 2\npopz.v\npush.v self.argument_count\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("callSub"), -1) << "argument0 is the argument pushed last";
  EXPECT_EQ(RunReal("callOuter"), 0) << "the entry code's own argument count";
  EXPECT_EQ(Recorded(0), "real 2, real 0, real 0") << "argument_count, argument2, argument15 of the inner call";
  EXPECT_EQ(Recorded(1), "real 2, real 10, real 20") << "the outer script's count and arguments after the call";
}

// Reads the stopped-state record the debugger sends, from a position on.
struct StateReader {
  const std::string& state;
  size_t at;
  uint32_t U32() {
    uint32_t v = 0;
    if (at + 4 <= state.size()) std::memcpy(&v, state.data() + at, 4);
    at += 4;
    return v;
  }
  std::string Value() {
    uint32_t kind = U32();
    if (kind == kValueReal) {
      double d = 0;
      if (at + 8 <= state.size()) std::memcpy(&d, state.data() + at, 8);
      at += 8;
      return "real " + std::to_string(static_cast<int>(d));
    }
    if (kind != kValueString) return "kind " + std::to_string(kind);
    uint32_t length = U32();
    std::string text = at + length <= state.size() ? state.substr(at, length - 1) : "";
    at += length;
    return "string " + text;
  }
};

// Makes a run with the debugger's checks on and gives the stopped-state record (the running code's locals
// and the call stack) the first time the run is depth calls deep.
std::string StoppedStateAtDepth(int32_t depth, const std::function<void()>& run) {
  static std::string s_state;
  static int32_t s_depth;
  s_state.clear();
  s_depth = depth;
  g_VMDebugHook = [](VMContext* context) {
    if (context->callDepth == s_depth && s_state.empty()) {
      Buffer_Standard b(64, kBufferGrow, 1);
      VM_DebugWriteStoppedState(&b, 0x50);
      s_state.assign(reinterpret_cast<const char*>(b.m_data), static_cast<size_t>(b.m_position));
    }
    return true;
  };
  g_VMDebugChecks = 1;
  run();
  g_VMDebugChecks = 0;
  g_VMDebugHook = nullptr;
  return s_state;
}

// The debugger's call stack, stopped in a script two calls deep: the running script's arguments, then each
// frame with its caller's arguments (a real and a text for the outer script, none for the entry code).
TEST_F(VMCallTest, TheDebuggersCallStackShowsEachCallersArguments) {
  game.AddScript("scr_inner", "push.e 1\npop.v.i self.reached\n");
  game.AddScript("scr_outer", "push.d 5\nconv.d.v\ncall.i scr_inner 1\npopz.v\n");
  Code("entry", "push.s \"o\"\nconv.s.v\npush.d 7\nconv.d.v\ncall.i scr_outer 2\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  std::string state = StoppedStateAtDepth(2, [this] { Run("entry"); });
  EXPECT_EQ(InstanceReal(self, "reached"), 1);

  // address, pc, self, other, no locals, no instance record
  StateReader r{state, 8 + 4 + 4 + 4 + 4 + 4};
  ASSERT_FALSE(state.empty()) << "the hook saw the inner script";
  EXPECT_EQ(r.U32(), 1u) << "the inner script's argument count";
  EXPECT_EQ(r.Value(), "real 5");
  EXPECT_EQ(r.U32(), 2u) << "two frames";
  r.at += 8 + 4 + 4 + 4;  // the outer script's code, pc, self and other
  EXPECT_EQ(r.U32(), 2u) << "the outer script's argument count";
  EXPECT_EQ(r.Value(), "real 7");
  EXPECT_EQ(r.Value(), "string o");
  EXPECT_EQ(r.U32(), 0u) << "the outer script's locals";
  r.at += 8 + 4 + 4 + 4;
  EXPECT_EQ(r.U32(), 0u) << "the entry code's argument count";
  EXPECT_EQ(r.U32(), 0u) << "the entry code's locals";
  EXPECT_LE(r.at, state.size()) << "the globals and the rest follow";
}

// Self, other and the locals of each caller on the debugger's call stack, where the frames alternate
// between callees that cannot change or use them (their frames leave them out) and one with a with
// statement and a local: the entry code (local a = 7) runs scr_outer inside a with over 100003, which runs
// scr_inner (local b = 8), which runs scr_leaf inside a with over 100004.
TEST_F(VMCallTest, TheDebuggersCallStackShowsEachCallersSelfOtherAndLocals) {
  instances.Add(100003, 2);
  instances.Add(100004, 2);
  game.AddScript("scr_leaf", "push.e 1\npop.v.i self.reached\n");
  game.AddScript("scr_inner",
                 "push.e 8\npop.v.i local.b\npush.i 100004\npushenv end\nstart:\ncall.i scr_leaf 0\n"
                 "popz.v\nend:\npopenv start\n");
  game.AddScript("scr_outer", "call.i scr_inner 0\npopz.v\n");
  Code("entry",
       "push.e 7\npop.v.i local.a\npush.i 100003\npushenv end\nstart:\ncall.i scr_outer 0\npopz.v\n"
       "end:\npopenv start\n");
  ASSERT_TRUE(Load()) << LoadError();
  std::string state = StoppedStateAtDepth(3, [this] { Run("entry"); });
  ASSERT_FALSE(state.empty()) << "the hook saw the innermost script";

  StateReader r{state, 8 + 4};
  auto selfAndOther = [&r] {
    uint32_t s = r.U32();
    return std::to_string(s) + "/" + std::to_string(r.U32());
  };
  auto locals = [&r] {
    std::string out;
    for (uint32_t count = r.U32(); count > 0; --count) {
      std::string name = Code_Variable_GetName(static_cast<int32_t>(r.U32()));
      out += (out.empty() ? "" : ", ") + name + " " + r.Value();
    }
    return out;
  };
  EXPECT_EQ(selfAndOther(), "100004/100003") << "the running script";
  EXPECT_EQ(locals(), "") << "the running script";
  EXPECT_EQ(r.U32(), 0u) << "no instance record";
  EXPECT_EQ(r.U32(), 0u) << "no arguments";
  EXPECT_EQ(r.U32(), 3u) << "three frames";
  struct Caller {
    const char* selfAndOther;
    const char* locals;
  };
  const Caller callers[] = {{"100004/100003", "b real 8"}, {"100003/100001", ""}, {"100003/100001", "a real 7"}};
  for (const Caller& expected : callers) {  // scr_inner, scr_outer, the entry code
    r.at += 8 + 4;                          // the caller's code and pc
    EXPECT_EQ(selfAndOther(), expected.selfAndOther);
    EXPECT_EQ(r.U32(), 0u) << "no arguments";
    EXPECT_EQ(locals(), expected.locals);
  }
  EXPECT_LE(r.at, state.size()) << "the globals and the rest follow";
}

TEST_F(VMCallTest, TheWaysBackFromAScript) {
  game.AddScript("scr_exit", "push.e 1\npop.v.i self.before\nexit.i\npush.e 1\npop.v.i self.after");
  game.AddScript("scr_end", "push.e 5\npopz.i");
  game.AddScript("scr_ret", "push.s \"back\"\nconv.s.v\nret.v");
  game.AddScript("scr_empty", "");
  Code("calls",
       "call.i scr_exit 0\ncall.i scr_end 0\nadd.v.v\ncall.i scr_empty 0\nadd.v.v\n"
       "push.e 7\nconv.i.v\nadd.v.v\npop.v.v self.sum\ncall.i scr_ret 0\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunText("calls"), "back");
  EXPECT_EQ(InstanceReal(self, "before"), 1);
  EXPECT_FALSE(self->variables->Has(Code_Variable_Find("after")));
  EXPECT_EQ(InstanceReal(self, "sum"), 7) << "exit, the end of the code and an empty script give real 0";
}

TEST_F(VMCallTest, RecursionKeepsEachCallsLocalsAndSelf) {
  game.AddScript("scr_fib",
                 "push.v self.argument0\npush.e 2\nslt.i.v\nbf recurse\npush.v self.argument0\nret.v\n"
                 "recurse:\npush.v self.argument0\npush.e 2\nsub.i.v\ncall.i scr_fib 1\n"
                 "push.v self.argument0\npush.e 1\nsub.i.v\ncall.i scr_fib 1\nadd.v.v\nret.v");
  game.AddScript("scr_local",
                 "push.v self.argument0\npop.v.v local.t\n"
                 "push.v local.t\npush.e 0\nsgt.i.v\nbf done\n"
                 "push.v local.t\npush.e 1\nsub.i.v\ncall.i scr_local 1\npopz.v\n"
                 "done:\npush.v local.t\nret.v");
  game.AddScript("scr_plain", "push.e 1\nconv.i.v\nret.v");  // no locals: runs on its caller's slots
  Code("fib", "push.e 15\nconv.i.v\ncall.i scr_fib 1\nret.v");
  Code("locals",
       "push.e 9\nconv.i.v\npop.v.v local.t\npush.e 6\nconv.i.v\ncall.i scr_local 1\npush.v local.t\nadd.v.v\nret.v");
  Code("localsAfterAPlainCall", "push.e 9\nconv.i.v\npop.v.v local.t\ncall.i scr_plain 0\npopz.v\n"
                                "push.e 6\nconv.i.v\ncall.i scr_local 1\npush.v local.t\nadd.v.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("fib"), 610);
  EXPECT_EQ(RunReal("locals"), 15) << "6 from the script, 9 from the caller's own local";
  EXPECT_EQ(RunReal("localsAfterAPlainCall"), 15) << "the plain call left the caller's slots to it";
}

TEST_F(VMCallTest, MissingAndCodelessScripts) {
  int32_t gap = game.AddGap(gamebuilder::GameBuilder::Kind::Script);
  // A call word written by hand: the function references never name an empty script slot.
  Code("missing", "push.e 1\nconv.i.v\n.word 0xDA020001\n.word " + std::to_string(100000 + gap) + "\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  UseProcessConsoles();
  std::string text = test::FatalMessage([&] { Run("missing"); });
  EXPECT_NE(text.find(":\n\n\ncall to non-existent script\n"), std::string::npos) << text;
}

TEST_F(VMCallTest, RecursionPastTheStackLimitReportsStackOverflowAndTheGameGoesOn) {
  game.AddScript("scr_deep", "push.v self.argument0\npush.e 1\nadd.i.v\ncall.i scr_deep 1\nret.v");
  Code("deep", "push.e 0\nconv.i.v\ncall.i scr_deep 1\npop.v.v self.never\npush.e 1\npop.v.i self.after");
  Code("afterwards", "push.e 5\nconv.i.v\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  g_ArgumentCounts.count = 3;
  ScriptValue marker;
  ScriptValue_InitString(&marker, "mine");
  ScriptValue_Copy(&g_Arguments[0], &marker);
  ScriptValue_Free(&marker);
  ScriptValue v = Run("deep");
  EXPECT_EQ(test::Describe(v), "real 0");
  EXPECT_NE(diagnostics.text.find("Stack overflow... Script_scr_deep"), std::string::npos) << diagnostics.text;
  EXPECT_FALSE(self->variables->Has(Code_Variable_Find("never")));
  EXPECT_FALSE(self->variables->Has(Code_Variable_Find("after"))) << "the run ends where the overflow happened";
  EXPECT_EQ(g_ArgumentCounts.count, 3);
  EXPECT_EQ(test::Describe(g_Arguments[0]), "string \"mine\"") << "every frame was unwound";
  EXPECT_EQ(RunReal("afterwards"), 5);
}

// A run that ends early (an error during a watch, a stack overflow, the debugger ending it before any of
// its instructions) releases the texts and values its codes still had on the operand stack: the shared text
// held by self.t is back to the variable's one reference after each way of ending, and nothing leaks.
TEST_F(VMCallTest, ARunThatEndsEarlyReleasesWhatItsStackHeld) {
  Code("init", "push.s \"sha\"\nconv.s.v\npush.s \"red\"\nconv.s.v\nadd.v.v\npop.v.v self.t");
  game.AddScript("scr_pair",
                 "push.v self.t\npush.v self.argument0\npush.v self.t\nadd.v.v\npush.s \"lit\"\n"
                 "push.e 1\npush.e 1\ndiv.i.i\npopz.i\npopz.s\nadd.v.v\nret.v");
  game.AddScript("scr_fail", "push.v self.t\npush.s \"lit\"\npush.e 1\npush.e 0\ndiv.i.i\npopz.i\npopz.s\nret.v");
  game.AddScript("scr_deep",
                 "push.v self.t\npush.v self.argument0\npush.e 1\nadd.i.v\ncall.i scr_deep 1\nadd.v.v\nret.v");
  Code("pair",
       "push.v self.t\npush.s \"lit\"\npush.v self.t\ncall.i scr_pair 1\npush.v self.t\nadd.v.v\npop.v.v self.u\n"
       "popz.s\npopz.v");
  Code("failInScript", "push.v self.t\npush.s \"lit\"\npush.v self.t\ncall.i scr_fail 1\npopz.v\npopz.s\npopz.v");
  Code("failHere", "push.v self.t\npush.v self.t\npush.s \"lit\"\npush.e 1\npush.e 0\ndiv.i.i\npopz.i\npopz.s\n"
                   "popz.v\npopz.v");
  Code("deep", "push.v self.t\npush.e 0\nconv.i.v\ncall.i scr_deep 1\npopz.v\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  Run("init");
  const char* shared = self->variables->Find(Code_Variable_Find("t"))->value.text;
  ASSERT_STREQ(shared, "shared");
  ASSERT_EQ(ScriptText_RefCount(shared), 1);

  for (const char* name : {"failHere", "failInScript"}) {
    g_CatchErrors = 1;  // the error ends only the run, as during a watch
    Run(name);
    g_CatchErrors = 0;
    EXPECT_EQ(g_ErrorRaised, 1) << name;
    g_ErrorRaised = 0;
    EXPECT_EQ(ScriptText_RefCount(shared), 1) << name;
  }
  Run("deep");
  EXPECT_NE(diagnostics.text.find("Stack overflow... Script_scr_deep"), std::string::npos) << diagnostics.text;
  EXPECT_EQ(ScriptText_RefCount(shared), 1) << "deep";

  // The debugger ends the run before each instruction in turn, at both depths, until the run finishes.
  static int32_t s_stopAt, s_seen;
  g_VMDebugHook = [](VMContext*) { return ++s_seen < s_stopAt; };
  g_VMDebugChecks = 1;
  bool finished = false;
  for (s_stopAt = 1; !finished && s_stopAt < 100; ++s_stopAt) {
    s_seen = 0;
    ScriptValue v = Run("pair");
    ScriptValue_Free(&v);
    finished = s_seen < s_stopAt;
    EXPECT_EQ(ScriptText_RefCount(shared), 1) << "ended before instruction " << s_stopAt;
  }
  g_VMDebugChecks = 0;
  g_VMDebugHook = nullptr;
  EXPECT_TRUE(finished);
  EXPECT_EQ(test::Describe(self->variables->Find(Code_Variable_Find("u"))->value),
            "string \"sharedsharedsharedshared\"") << "the whole run, once nothing stopped it";
}

// A script that makes a local only through an instance it takes from the stack (-7 pushed as a value) gives
// its locals back on return like any other: the shared text it kept in one is back to one reference.
TEST_F(VMCallTest, LocalsMadeThroughTheStackAreGivenBackOnReturn) {
  Code("init", "push.s \"sha\"\nconv.s.v\npush.s \"red\"\nconv.s.v\nadd.v.v\npop.v.v self.t");
  game.AddScript("scr_keep", "push.v self.t\npush.e -7\npop.v.v stacktop.u\npush.e 1\nconv.i.v\nret.v");
  Code("call", "call.i scr_keep 0\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  Run("init");
  const char* shared = self->variables->Find(Code_Variable_Find("t"))->value.text;
  ASSERT_EQ(ScriptText_RefCount(shared), 1);
  EXPECT_EQ(RunReal("call"), 1);
  EXPECT_EQ(ScriptText_RefCount(shared), 1);
}

// Also a call between scripts that earlier, untraced runs made through a link of its own.
TEST_F(VMCallTest, TraceNamesEachRunScriptCallAndBuiltInCall) {
  game.AddScript("scr_t", "push.e 1\nconv.i.v\ncall.i test_record 1\npopz.v");
  game.AddScript("scr_outer", "call.i scr_t 0\npopz.v");
  int32_t index = Code("traced", "call.i scr_outer 0\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  // One code unit for every run (freeing one would forget the links): translated, linked, the link followed.
  CCode* code = CCode::CCodeFromIndex(index, false);
  auto run = [&] {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Code_Execute(As(self), As(other), code, &result);
    ScriptValue_Free(&result);
  };
  for (int untraced = 0; untraced < 3; ++untraced) run();
  g_RunOptions.trace = true;
  run();
  g_RunOptions.trace = false;
  delete code;
  EXPECT_NE(diagnostics.text.find(
                "script = traced\nscript call = scr_outer\nscript call = scr_t\nfunc call = test_record\n"),
            std::string::npos)
      << diagnostics.text;
}

TEST_F(VMCallTest, RunsNestedTooDeeplyAreRefusedAsAStackOverflow) {
  Code("nest",
       "push.e 1\npop.v.i self.depth_seen\npush.s \"nest\"\nconv.s.v\ncall.i test_nested 1\npopz.v\n"
       "push.e 1\npop.v.i self.unwound");
  ASSERT_TRUE(Load()) << LoadError();
  Run("nest");
  EXPECT_NE(diagnostics.text.find("Stack overflow... nest"), std::string::npos);
  EXPECT_EQ(InstanceReal(self, "unwound"), 1) << "every run that was let in finished";
}

TEST_F(VMCallTest, GameEndAndRestartSetTheNewRoomCode) {
  Code("end", "call.i game_end 0\npopz.v");
  Code("restart", "call.i game_restart 0\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  Run("restart");
  EXPECT_EQ(g_NewRoom, kNewRoomRestart);
  Run("end");
  EXPECT_EQ(g_NewRoom, kNewRoomEndGame);
}

TEST_F(VMCallTest, ShowDebugMessagePrintsTheValuesText) {
  struct Row {
    const char* push;
    const char* line;
  };
  const Row rows[] = {
      {"push.e 3\nconv.i.v", "3\n"},
      {"push.d 2.5\nconv.d.v", "2.50\n"},
      {"push.d -2.25\nconv.d.v", "-2.25\n"},
      {"push.s \"hello world\"\nconv.s.v", "hello world\n"},
      {"push.e 7\nconv.i.v\ncall.i test_int32 1", "7\n"},
      {"call.i test_undefined 0", "undefined\n"},
      {"push.s \"b\"\nconv.s.v\npush.e 1\nconv.i.v\ncall.i test_array 2", "{ 1,b }\n"},
  };
  int i = 0;
  for (const Row& r : rows)
    Code("show" + std::to_string(i++), std::string(r.push) + "\ncall.i show_debug_message 1\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  i = 0;
  for (const Row& r : rows) {
    output.text.clear();
    Run("show" + std::to_string(i++));
    EXPECT_EQ(output.text, r.line) << r.push;
  }
}

}  // namespace
