// One suite of script programs compiled from text and run both ways: as bytecode on the virtual machine
// and in the tree interpreter ("-oldexec"). Both give the same output except where the two engines differ
// by their own rules; those cases say what the tree interpreter gives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_String.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Variable/Variable_Access.h"
#include "support/TestSupport.h"

namespace test {
namespace {

struct Program {
  const char* name;
  const char* text;
  const char* output;  // one line per test_record call
  const char* tree;    // what the tree interpreter gives where the engines differ by design, else null
};

const Program kPrograms[] = {
    {"arithmetic", "a = 7 b = 2 test_record(a + b, a - b, a * b, a / b, a div b, a mod b, -a mod 3, -a)",
     "9 5 14 3.5 3 1 -1 -7\n", nullptr},
    {"bitwise", "a = 12 b = 10 c = 1.6 test_record(a & b, a | b, a ^ b, ~a, a << 2, -a >> 1, c | 0)",
     "8 14 6 -13 48 -6 1\n", "8 14 6 -13 48 -6 2\n"},  // the machine truncates 1.6 to an integer, the tree rounds
    {"logic", "a = 1 b = 0 test_record(a && b, a || b, a ^^ b, !a, not b, a and 0.6, b or 0.4)", "0 1 1 0 1 1 0\n",
     nullptr},
    {"comparisons", "a = 1 b = 2 test_record(a < b, a <= b, a == b, a != b, a >= b, a > b, a = 1, a <> 1)",
     "1 1 0 1 0 0 1 0\n", nullptr},
    {"epsilon", "a = 1 b = 1.000001 test_record(a == b, a < b)", "1 0\n", "0 1\n"},
    {"strings", "s = 'ab' t = \"cd\" test_record(s + t, 3 * s, 0 * s, s == 'ab', s < t, s + '' == s, 'it' + \"'s\")",
     "\"abcd\" \"ababab\" \"\" 1 1 1 \"it's\"\n", nullptr},
    {"arrays", "a[0] = 1 a[2] = 3 a[1, 1] = 5 b = a b[0] = 9 test_record(a[0], a[2], a[1, 1], a[1], b[0], b[2])",
     "1 3 5 0 9 3\n", nullptr},
    {"scripts", "test_record(scr_add(2, 3), scr_count(), scr_count(1, 2, 3), scr_fact(6), scr_set_arg(1), scr_exit())",
     "5 0 3 720 99 0\n", nullptr},
    {"arguments kept", "test_record(scr_nested(7, 8))", "15\n", nullptr},
    // Arguments and argument_count read after a call that took a text of them; a slot written past the
    // arguments is clear for the next script; arguments read after each call of a recursion 100 deep.
    {"arguments around calls", "test_record(scr_window(3, 'w'), scr_fifth(), scr_deep(100, 1000))",
     "\"w\" 3 2 2\n30 0 105050\n", nullptr},
    {"script value", "test_record(scr_last())", "0\n", "5\n"},  // the tree gives the last statement's value
    {"locals and globals", "var t; t = 5 globalvar gv; gv = t * 2 global.h = 1 test_record(t, gv, global.gv, h)",
     "5 10 10 0\n", nullptr},  // h alone is self's h
    {"instances", "n = 1 other.n = 2 test_record(n, other.n, self.n, (100003).n, (2).n)", "1 2 1 3 3\n", nullptr},
    {"while", "i = 0 s = 0 while (i < 10) { i += 1 if i mod 2 == 0 continue if i > 7 break s += i } test_record(s, i)",
     "16 9\n", nullptr},
    {"do until", "i = 0 do i += 1 until i >= 5 test_record(i)", "5\n", nullptr},
    {"for", "s = 0 for (i = 0; i < 5; i += 1) { if i == 2 continue s += i } test_record(s, i)", "8 5\n", nullptr},
    {"repeat",
     "n = 0 repeat (4) { n += 1 if n == 2 continue } repeat (0) n += 100 repeat 2 { n += 10 break } "
     "test_record(n)",
     "14\n", nullptr},
    {"repeat count", "n = 0 repeat (3.5) n += 1 test_record(n)", "3\n", "4\n"},  // truncated, or rounded to even
    {"switch",
     "x = 2 switch (x) { case 1: test_record('one') break case 2: case 3: test_record('two or three') default: "
     "test_record('default') } switch ('b') { case 'a': r = 1 break case 'b': r = 2 break } test_record(r)",
     "\"two or three\"\n\"default\"\n2\n", nullptr},
    {"switch default first", "switch (5) { default: r = 'd' break case 5: r = 5 } test_record(r)", "\"d\"\n", nullptr},
    {"switch nothing", "r = 0 switch (9) { case 1: r = 1 } test_record(r)", "0\n", nullptr},
    {"switch epsilon", "r = 0 switch (1.000001) { case 1: r = 1 } test_record(r)", "1\n", "0\n"},
    {"continue in a switch",
     "n = 0 repeat 3 { switch (n) { case 1: n += 10 continue } n += 1 } i = 0 while i < 3 { i += 1 switch i { "
     "case 2: continue } test_record(i) } test_record(n)",
     "1\n3\n12\n", nullptr},
    {"with",
     "n = 1 other.n = 2 with (other) test_record(n, other.n) with (noone) test_record(0) with (3) test_record(n)",
     "2 1\n6\n7\n", nullptr},
    {"with order", "with (2) test_record(n)", "5\n4\n3\n", "3\n4\n5\n"},  // the machine visits three or more backwards
    {"with break", "n = 1 with (3) { test_record(n) break } with (self) { test_record(n) continue test_record(0) }",
     "6\n1\n", nullptr},
    {"with all", "global.c = 0 with (all) global.c += 1 test_record(global.c)", "7\n", nullptr},
    {"exit", "test_record(1) if true exit test_record(2)", "1\n", nullptr},
    {"nested blocks", "a = 1 { b = 2; begin c = a + b end } test_record(c)", "3\n", nullptr},
};

// Numbers of any kind as %.17g, texts quoted, one line per call.
std::string Output() {
  std::string out;
  for (const auto& call : g_Recorded) {
    std::string line;
    for (const ScriptValue& v : call) {
      if (!line.empty()) line += " ";
      char buffer[64];
      switch (v.kind & kValueKindMask) {
        case kValueReal:
          std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
          line += buffer;
          break;
        case kValueInt32:
          line += std::to_string(v.i32);
          break;
        case kValueInt64:
          line += std::to_string(v.i64);
          break;
        case kValueString:
          line += std::string("\"") + (v.text != nullptr ? v.text : "") + "\"";
          break;
        default:
          line += Describe(v);
          break;
      }
    }
    out += line + "\n";
  }
  return out;
}

// A source game with a few scripts, and instances: self (n = 1) and other of objects 0 and 1, three of
// object 2 (n = 3, 4, 5), two of object 3 (n = 6, 7).
class ScriptGameTest : public CompilerTest {
 protected:
  void SetUpGame(bool bytecode) {
    m_bytecode = bytecode;
    // The fixture's game is a bytecode game; this suite's scripts are source text.
    game.~GameBuilder();
    new (&game) gamebuilder::GameBuilder(gamebuilder::CodeMode::Text);
    game.AddScript("scr_add", "return argument0 + argument1;");
    game.AddScript("scr_count", "return argument_count");
    game.AddScript("scr_fact", "if argument0 <= 1 return 1; return argument0 * scr_fact(argument0 - 1);");
    game.AddScript("scr_set_arg", "argument0 = 99; return argument0;");
    game.AddScript("scr_exit", "exit; return 5");
    game.AddScript("scr_last", "x = 5");
    game.AddScript("scr_nested", "a = scr_add(argument1, 0) return argument0 + a");
    game.AddScript("scr_forever", "return scr_forever() + 1");
    game.AddScript("scr_window",
                   "c = scr_count(argument1, 0); test_record(argument1, argument0, argument_count, c); "
                   "argument5 = 'late'; return argument0 * 10;");
    game.AddScript("scr_fifth", "return argument5;");
    game.AddScript("scr_same", "return argument0;");
    game.AddScript("scr_deep", "if argument0 <= 0 return 0; return scr_deep(argument0 - 1, argument1) + argument0 + "
                               "argument1;");
    game.AddScript("scr_long", "return test_long();");
    game.AddScript("scr_endless", "while (true) {} return 5;");
    instances.objects.resize(4);
    for (int32_t i = 0; i < 5; ++i) {
      FakeInstance* instance = instances.Add(100003 + i, i < 3 ? 2 : 3);
      instances.objects[static_cast<size_t>(instance->objectIndex)].push_back(As(instance));
      instances.room.push_back(As(instance));
      ScriptValue n;
      ScriptValue_InitReal(&n, 3 + i);
      instance->variables->Set(Code_Variable_FindOrAdd("n"), kArrayNoIndex, &n);
    }
    g_RunOptions.useBytecode = bytecode;
    ASSERT_TRUE(Load()) << LoadError() << Error();
  }

  // Compiles text in the game's mode and runs it with self and other: what test_record saw, then
  // "run error: <error text>" when the run failed.
  std::string RunProgram(const char* text) {
    CCode* code = Compile(text, false, m_bytecode);
    if (code == nullptr) return "compile error: " + Error();
    return RunCode(code);
  }
  // Runs code compiled in the game's mode, as RunProgram does.
  std::string RunCode(CCode* code) {
    g_Recorded.clear();
    g_RunOptions.useBytecode = m_bytecode;
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    bool ok = Code_Execute(As(self), As(other), code, &result);
    ScriptValue_Free(&result);
    std::string out = Output();
    for (auto& call : g_Recorded)
      for (ScriptValue& v : call) ScriptValue_Free(&v);
    g_Recorded.clear();
    return ok ? out : out + "run error: " + MessageOf(g_ErrorText);
  }

  bool m_bytecode = true;
};

class ProgramsTest : public ScriptGameTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ScriptGameTest::SetUp();
    SetUpGame(GetParam());
  }
};

TEST_P(ProgramsTest, SameOutputBothWays) {
  for (const Program& p : kPrograms) {
    const char* expected = !GetParam() && p.tree != nullptr ? p.tree : p.output;
    EXPECT_EQ(RunProgram(p.text), expected) << p.name << (GetParam() ? " (bytecode)" : " (tree)");
  }
}

TEST_P(ProgramsTest, LongOperatorChainsRunLeftToRight) {
  auto chain = [](const char* first, const char* op, const char* term, int terms) {
    std::string text = first;
    for (int i = 1; i < terms; ++i) text += std::string(op) + term;
    return text;
  };
  // 1 - 1 - ... taken from the left is 2 - n; from the right it would be 0 or 1.
  std::string text = "a = 1 t = 1 test_record(" + chain("a", " - ", "a", 5000) + ", " + chain("1", " - ", "1", 5000) +
                     ", " + chain("t", " && ", "t", 998) + ", " + chain("t", " && ", "t", 998) + " && 0, " +
                     chain("'x'", " + ", "'y'", 4) + ")";
  EXPECT_EQ(RunProgram(text.c_str()), "-4998 -4998 1 0 \"xyyy\"\n");
}

TEST_P(ProgramsTest, ATextRepeatedPastTheFoldLimitHasTheRoundedCount) {
  std::string out = RunProgram("test_record(524289.5 * 'ab', 2.5 * 'ab')");
  EXPECT_EQ(out.size(), std::string("\"\" \"abab\"\n").size() + 1048580) << out.substr(0, 20);
  EXPECT_EQ(out.substr(out.size() - 13), "abab\" \"abab\"\n");
}

TEST_P(ProgramsTest, LongElseIfChainsReachEachBranch) {
  auto chain = [](int branches) {
    std::string text = "if x == 0 r = 0";
    for (int i = 1; i < branches; ++i) text += "\nelse if x == " + std::to_string(i) + " r = " + std::to_string(i);
    return text + "\nelse r = -1";
  };
  // Every branch of 1,200 in turn, then the first, some inner ones, the last and the else of 100,000.
  std::string text =
      "wrong = 0 for (x = 0; x < 1200; x += 1) { " + chain(1200) + "\nif r != x wrong += 1 } test_record(wrong)";
  EXPECT_EQ(RunProgram(text.c_str()), "0\n");
  text = "p[0] = 0 p[1] = 1 p[2] = 2 p[3] = 50000 p[4] = 99998 p[5] = 99999 p[6] = 100000\n"
         "n = 0 repeat 7 { x = p[n] n += 1 " + chain(100000) + "\ntest_record(r) }";
  EXPECT_EQ(RunProgram(text.c_str()), "0\n1\n2\n50000\n99998\n99999\n-1\n");
}

// A list's value handed back with its map mark names that map wherever it is copied to: a variable, an array
// element, a script's argument and return value, or straight into a call. Stored in a map, the value encodes
// as the map; stored in a list, destroying the list destroys the map, but never a map that took its id since.
TEST_P(ProgramsTest, AMarkedValueNamesItsMapThroughEveryCopy) {
  Ds_FreeAll();
  Function_Data_Structures_Init();
  Function_FileJson_Register();
  std::string out = RunProgram(
      "a = ds_list_create() repeat 4 { ds_list_add(a, ds_map_create()) ds_list_mark_as_map(a, ds_list_size(a) - 1) } "
      "v = ds_list_set_post(a, 0, 0) w[1] = ds_list_set_post(a, 1, 0) "
      "held = ds_map_create() ds_map_add(held, 'k', v) test_record(json_encode(held)) "
      "b = ds_list_create() ds_list_add(b, v, w[1], scr_same(ds_list_set_post(a, 2, 0)), ds_list_set_post(a, 3, 0)) "
      "ds_list_destroy(b) test_record(ds_exists(0, 1), ds_exists(1, 1), ds_exists(2, 1), ds_exists(3, 1)) "
      "n = ds_map_create() c = ds_list_create() ds_list_add(c, v) ds_list_destroy(c) test_record(n, ds_exists(n, 1))");
  Ds_FreeAll();
  EXPECT_EQ(out, "\"{ \"k\": { } }\"\n0 0 0 0\n0 1\n");
}

void RaiseShutDownSignal(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { std::raise(SIGTERM); }

// What a call hands back once the shut-down signal cut it short (a long built-in gave up on it, a dialog
// closed without an answer) reaches no statement: the run ends at the call's return, the caller of a script
// too. Code that merely runs after the signal, or calls that the signal came during without cutting them
// short, go on up to such a call or a loop. In a child process, as the signal stays for good.
TEST_P(ProgramsTest, ARunEndsAtTheReturnOfACallTheShutDownSignalCut) {
  Function_String_Register();
  Code_Function_Add("test_signal", RaiseShutDownSignal, 0);
  const std::pair<const char*, const char*> cases[] = {
      {"test_record(1) x = test_signal() test_record(2)", "1\n2\n"},  // the signal comes during the call
      {"test_record(1) test_record(2)", "1\n2\n"},
      {"test_record(1) s = string_repeat('ab', 50000000) test_record(string_length(s))", "1\n"},
      {"test_record(1) with (other) { s = 'x' + string_repeat('ab', 50000000) test_record(s) } test_record(2)", "1\n"},
      {"test_record(1) switch (2) { case string_length(string_repeat('ab', 50000000)): case 2: test_record(2) }",
       "1\n"},
      {"test_record(1) x = scr_long() test_record(x)", "1\n"},
      {"test_record(1) x = scr_endless() test_record(x)", "1\n"},
  };
  // Compiled first: a compile gives up once the signal came.
  std::vector<std::pair<CCode*, const char*>> runs;
  for (const auto& [text, output] : cases) {
    runs.emplace_back(Compile(text, false, GetParam()), output);
    ASSERT_NE(runs.back().first, nullptr) << text << "\n" << Error();
  }
  EXPECT_EXIT(
      {
        Run_WatchTerminationSignals();
        std::string wrong;
        for (const auto& [code, output] : runs)
          if (std::string out = RunCode(code); out != output) wrong += std::string(code->text) + " gave " + out + "\n";
        std::fputs(wrong.c_str(), stderr);
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramsTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Bytecode" : "Tree"; });

}  // namespace
}  // namespace test

namespace test {
namespace {

class TreeTest : public ScriptGameTest {
 protected:
  void SetUp() override {
    ScriptGameTest::SetUp();
    SetUpGame(false);
  }
};

TEST_F(TreeTest, RunTimeErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {";", "Statement expected."},
      {"case y: x = 1", "Case statement only allowed inside switch statement."},
      {"case 1: x = 1", "Statement expected."},  // a constant case
      {"default: x = 1", "Default statement only allowed inside switch statement."},
      {"if 'a' x = 1", "Expression expected"},
      {"while 'a' {}", "bool expression expected"},
      {"do {} until 'a'", "bool expression expected"},
      {"for (i = 0; 'a'; i += 1) {}", "Expression expected"},
      {"repeat 'a' {}", "Repeat count must be a number"},
      {"with ('a') {}", "Object id expected"},
      {"with (local) {}", "Cannot use local in with statement."},
      {"with (global) {}", "Cannot use global in with statement."},
      {"var t; x = t", "Unknown variable t"},
      {"x = a[-1]", "Negative array index"},
      {"x = a[32000]", "Array index >= 32000"},
      {"x = a['s']", "Wrong type of array index"},
      {"x = ('s').y[0]", "Wrong type of variable index"},
      {"a[0] = 1 x = a[5]", "Unknown variable a or array index out of bounds"},
      {"noone.x = 1", "Cannot assign to the variable"},
      {"x = 1 + scr_add('a', 1)", "Wrong type of arguments to +."},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(RunProgram(text), std::string("run error: ") + message) << text;
}

TEST_F(TreeTest, AnOperatorErrorInACompoundAssignmentIsReportedAndTheRunGoesOn) {
  EXPECT_EQ(RunProgram("x = 'a' x -= 1 test_record(x)"), "\"a\"\n");
  EXPECT_EQ(MessageOf(g_ErrorText), "Wrong type of arguments to -.");
}

TEST_F(TreeTest, ConditionsAtTheHalf) {
  EXPECT_EQ(RunProgram("if 0.5 test_record(1) else test_record(2)"), "2\n");
  EXPECT_EQ(RunProgram("i = 0.5 while i { i = 0 test_record(1) }"), "1\n");
  EXPECT_EQ(RunProgram("i = 0 do i += 1 until 0.5 test_record(i)"), "1\n");
  EXPECT_EQ(RunProgram("n = 0 repeat 2.5 n += 1 test_record(n)"), "2\n");
  EXPECT_EQ(RunProgram("break test_record(1)"), "");
  EXPECT_EQ(RunProgram("continue test_record(1)"), "");
}

TEST_F(TreeTest, WithSkipsDeactivatedAndMarkedInstances) {
  instances.all[3]->deactivated = true;  // 100004 of object 2
  instances.all[6]->marked = true;       // 100007 of object 3
  EXPECT_EQ(RunProgram("with (2) test_record(n) with (3) test_record(n) with (100004) test_record(n)"), "3\n5\n6\n");
  EXPECT_EQ(RunProgram("global.c = 0 with (all) global.c += 1 test_record(global.c)"), "5\n");
}

TEST_F(TreeTest, UnsetVariablesUnderTheGamesOption) {
  g_UnsetVariableIsError = true;
  EXPECT_EQ(RunProgram("var t; test_record(t, nothing_here)"), "0 0\n");
  EXPECT_EQ(RunProgram("nothing_there += 1 test_record(nothing_there)"), "0\n") << "no store after a failed read";
  g_UnsetVariableIsError = false;
}

TEST_F(TreeTest, CodeWithoutATreeOrInstance) {
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  g_RunOptions.useBytecode = false;
  CCode* fromFile = CCode::CCodeFromIndex(-1, false);
  EXPECT_FALSE(Code_Execute(As(self), As(other), fromFile, &result));
  EXPECT_EQ(MessageOf(g_ErrorText), "This is not a program.");
  delete fromFile;
  CCode* code = Compile("x = 1", false, false);
  ASSERT_NE(code, nullptr);
  g_RunOptions.useBytecode = false;
  EXPECT_FALSE(Code_Execute(nullptr, As(other), code, &result));
  EXPECT_EQ(MessageOf(g_ErrorText), "Internal Error: Executing code for nil instance.");
  CCode uncompiled("x = 1", false);
  EXPECT_FALSE(Code_Execute(As(self), As(other), &uncompiled, &result));
  EXPECT_EQ(MessageOf(g_ErrorText), "Internal Error: Executing non-compiled code->");
  ScriptValue_Free(&result);
}

class BytecodeLinesTest : public ScriptGameTest {
 protected:
  void SetUp() override {
    ScriptGameTest::SetUp();
    SetUpGame(true);
  }
};

// Code compiled from text has an empty line table: a run-time error in it names no line, in the
// statement that failed and in the frames that called it.
TEST_F(BytecodeLinesTest, ARunTimeErrorInCodeCompiledFromTextNamesNoLine) {
  const char* texts[] = {
      "a = 1\nb = 0\n\nc = a div b",
      "a[0] = 1\na[-1] = 2\nb = 3",
      "i = 0\nwhile (i < 3)\n{\n  i += 1\n}\nd = i div 0",
      "x = scr_add('a', 1)",
  };
  UseProcessConsoles();
  for (const char* text : texts) {
    std::string report = FatalMessage([&] { RunProgram(text); });
    EXPECT_NE(report.find("(line -1) - <unknown source line>"), std::string::npos) << text << "\n" << report;
  }
}

// The profiler times code compiled from text under the code index -1, which its report names "<?>": the
// run itself and the script it calls, each once.
TEST_F(BytecodeLinesTest, CodeCompiledFromTextIsProfiledUnknown) {
  CCode* code = Compile("x = scr_add(1, 2)", false, true);
  ASSERT_NE(code, nullptr) << Error();
  test::TempDir dir;
  std::string report = dir / "profile.txt";
  Profiler_Init(report.c_str(), 0);
  Profiler_StartFrame();
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  Code_Execute(As(self), As(other), code, &result);
  ScriptValue_Free(&result);
  Profiler_EndFrame();
  Profiler_Finish();
  Profiler_Free();
  std::string text = test::ReadFile(report);
  EXPECT_TRUE(std::regex_search(text, std::regex("\n<\\?> +[0-9.]+ +[0-9.]+ +2\\.000\n"))) << text;
}

TEST_F(TreeTest, RunawayRecursionReportsAStackOverflow) {
  std::string out = RunProgram("test_record(1) x = scr_forever() test_record(2)");
  EXPECT_EQ(out.substr(0, 2), "1\n") << out;
  EXPECT_NE(diagnostics.text.find("Stack overflow... Script.scr_forever"), std::string::npos) << diagnostics.text;
}

}  // namespace
}  // namespace test
