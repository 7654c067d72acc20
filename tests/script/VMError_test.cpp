// Errors: positioned compile errors, the run-time report (header, line, call stack), showing it with and
// without dialogs, the fatal paths, errors during a debugger watch, and source lines of bytecode.
#include <gtest/gtest.h>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "VMFixture.h"

namespace {

// The report's separator lines. Their length matters, since most reports here are compared as
// whole strings.
const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// Gives Error_Compile a source offset and compares the message, which counts lines and positions
// from 1. Expressions get a position but no line.
TEST(ErrorCompile, NamesTheLineAndPositionOfTheFirstError) {
  struct Row {
    const char* source;
    bool expression;
    // A zero-based offset into the whole source, which may lie outside it.
    int32_t position;
    const char* expected;
  };
  const Row rows[] = {
      {"a = 1;\nb = 2 +;\n", false, 12, "Error in code at line 2:\n   b = 2 +;\n\nat position 6: bad"},
      {"a\r\nbc", false, 4, "Error in code at line 2:\n   bc\n\nat position 2: bad"},
      {"abc", false, 99, "Error in code at line 1:\n   abc\n\nat position 4: bad"},
      {"abc", false, -5, "Error in code at line 1:\n   abc\n\nat position 1: bad"},
      {"1 +", true, 3, "Error in expression: 1 +\n position 4: bad"},
  };
  for (const Row& r : rows) {
    CCode code(r.source, r.expression);
    // Error_Compile keeps only the first error while this is set, so each row has to clear it to
    // get its own message.
    g_ErrorRaised = 0;
    Error_Compile(&code, r.position, "bad");
    ASSERT_NE(g_ErrorText, nullptr);
    EXPECT_EQ(std::string(g_ErrorText), r.expected) << r.source;
  }
  // Here g_ErrorRaised is deliberately not cleared, so the text of the last row has to survive the
  // second error.
  CCode code("x", false);
  Error_Compile(&code, 0, "second");
  EXPECT_EQ(std::string(g_ErrorText), "Error in expression: 1 +\n position 4: bad") << "only the first error counts";
  Error_Free();
}

// The text goes below a line of underscores, and its line ends become CR LF. A CR LF already there
// is not doubled, and a line feed at the very end is dropped.
TEST(ErrorDialog, FormatsTheTextForTheDialog) {
  const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
  EXPECT_EQ(ErrorDialog_FormatText("one\ntwo"), rule + "one\r\ntwo");
  EXPECT_EQ(ErrorDialog_FormatText("one\r\ntwo\n"), rule + "one\r\ntwo");
  EXPECT_EQ(ErrorDialog_FormatText("a\n\nb"), rule + "a\r\nb") << "a blank line between two line feeds goes";
  EXPECT_EQ(ErrorDialog_FormatText("\tx"), rule + "       x");
}

TEST(DebugLines, MapCodeOffsetsToSourceLines) {
  // Pairs of code offset and text offset, in rising order of code offset: code from 8 up to 16
  // comes from text offset 2, the "b".
  uint32_t words[] = {0, 0, 8, 2, 16, 4};
  VMBuffer lines(reinterpret_cast<uint8_t*>(words), sizeof words, false);
  const char* text = "a\nb\nc\nd";
  // A lookup takes the last entry at or before the code offset. Nothing lies before -1, so there
  // is no entry; 10 gives the entry at 8, and 100 gives the last one.
  EXPECT_EQ(VM_FindDebugEntry(&lines, -1), nullptr);
  EXPECT_EQ(VM_GetSourceLine(VM_FindDebugEntry(&lines, 10), text, nullptr), 2);
  EXPECT_EQ(VM_GetSourceLine(VM_FindDebugEntry(&lines, 100), text, nullptr), 3);
  EXPECT_STREQ(VM_GetSourceLineText(VM_FindDebugEntry(&lines, 100), text), "c");
  // A missing entry is allowed in both calls and gives -1 or a placeholder text, so callers may
  // pass on a failed lookup unchecked.
  EXPECT_EQ(VM_GetSourceLine(nullptr, text, nullptr), -1);
  EXPECT_STREQ(VM_GetSourceLineText(nullptr, text), "<unknown source line>");

  // Marker lines name the merged text a line came from and renumber the lines after them.
  const char* merged = "x\n#line vnl_Object_3 10\ny\nz";
  uint32_t at[] = {0, 26};
  VMBuffer markerLines(reinterpret_cast<uint8_t*>(at), sizeof at, false);
  char* name = nullptr;
  EXPECT_EQ(VM_GetSourceLine(VM_FindDebugEntry(&markerLines, 0), merged, &name), 11);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "vnl_Object_3");
  // The name is handed out as a separate allocation that the caller has to free.
  MemoryManager_Free(name);
  EXPECT_STREQ(VM_GetSourceLineText(VM_FindDebugEntry(&markerLines, 0), merged), "z");

  // Whatever number a marker holds, the line stays inside 32 bits.
  const std::pair<const char*, int32_t> numbers[] = {
      {"2147483647", INT32_MAX},
      {"2147483646", INT32_MAX},
      {"-2147483648", INT32_MIN + 1},
      {"99999999999999999999", INT32_MAX},
      {"-99999999999999999999", INT32_MIN + 1},
  };
  // The line after the marker takes its number and "z" is one further: 2147483646 gives INT32_MAX,
  // and 2147483647 stays there instead of wrapping. Numbers too long for 32 bits are clamped
  // first, so the large negative one gives INT32_MIN + 1.
  for (const auto& [number, line] : numbers) {
    std::string marked = std::string("x\n#line m ") + number + "\ny\nz";
    // "z" is the last character of the text, so its offset is the size minus one.
    uint32_t entry[] = {0, static_cast<uint32_t>(marked.size() - 1)};
    VMBuffer table(reinterpret_cast<uint8_t*>(entry), sizeof entry, false);
    EXPECT_EQ(VM_GetSourceLine(VM_FindDebugEntry(&table, 0), marked.c_str(), nullptr), line) << number;
  }
}

// Many of these tests change process-wide error state such as g_CatchErrors, g_ErrorRaised or
// g_ProcessExitCode. SetUp and TearDown do not assign those, so a test that sets one puts it back
// itself.
class VMErrorTest : public test::VMTest {};

// A recursion 400 deep outgrows the operand stack's first block (about 90 bytes a call against 16 KB), so
// the block moves under the frames; at the bottom the report still walks every frame to the entry code,
// and every return still finds its caller: 400 ones added on the way back.
TEST_F(VMErrorTest, TheCallStackAndTheReturnsFollowTheFramesAfterTheStackMoves) {
  // The script calls itself with argument0 - 1 and adds 1 to the result. At 0 it takes the report
  // and returns 0, so the result equals the depth.
  game.AddScript("scr_down",
                 "push.v self.argument0\npush.e 0\nsgt.i.v\nbf bottom\npush.v self.argument0\npush.e 1\nsub.i.v\n"
                 "call.i scr_down 1\npush.e 1\nadd.i.v\nret.v\nbottom:\ncall.i test_report 0\npopz.v\n"
                 "push.d 0\nconv.d.v\nret.v");
  Code("deep", "push.d 400\nconv.d.v\ncall.i scr_down 1\nret.v");
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(RunReal("deep"), 400);
  std::string frames = "\nstack frame is\nScript_scr_down (line -1)\n";
  // Arguments 400 down to 0 make 401 frames of the script. The innermost is already in the text
  // with its line number, which leaves 400 to add.
  for (int32_t i = 0; i < 400; ++i) frames += "Script_scr_down\n";
  frames += "deep\n";
  size_t at = test::g_LastReport.find("\nstack frame is\n");
  ASSERT_NE(at, std::string::npos) << test::g_LastReport;
  // Compares everything from the heading to the end of the report, so a missing or extra frame
  // fails the test.
  EXPECT_EQ(test::g_LastReport.substr(at), frames);
}

// The frames are listed from the innermost outwards, and only the innermost carries a line, -1
// here because no debug lines say where it is. A unit that runs without callers gets no stack
// section at all.
TEST_F(VMErrorTest, TheReportNamesTheEventTheCodeAndTheCallStack) {
  game.AddScript("scr_b", "call.i test_report 0\npopz.v");
  game.AddScript("scr_a", "call.i scr_b 0\npopz.v");
  Code("evt", "call.i scr_a 0\npopz.v");
  Code("flat", "call.i test_report 0\npopz.v");
  ASSERT_TRUE(Load()) << LoadError();
  Run("evt");
  EXPECT_EQ(test::g_LastReport,
            kHashes + "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nprobe\n" +
                "at Script_scr_b\n" + kHashes + "\n" + kDashes +
                "\nstack frame is\nScript_scr_b (line -1)\nScript_scr_a\nevt\n");
  // The event globals choose the header. This type gives the time line wording, with the event
  // number as the step.
  g_EventType = 100000;
  g_EventNumber = 5;
  Run("flat");
  EXPECT_EQ(test::g_LastReport,
            kHashes + "\nERROR in\naction number 1\nat time step5\nof time line <undefined>:\n\n\nprobe\n" +
                "at flat\n" + kHashes + "\n");
  g_EventType = -1;
  g_ErrorShaderFragment = true;
  g_ErrorShaderName = "sh_blur";
  Run("flat");
  // The expected position is just after the first separator and its line feed, so the shader text
  // must replace the usual header. It says FATAL although test_report asks for a non-fatal report.
  EXPECT_EQ(test::g_LastReport.substr(0, 200).find(
                "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nprobe\n"),
            kHashes.size() + 1)
      << test::g_LastReport;
  // Other tests expect "Create Event" in their reports, which is what type 0 and number 0 give,
  // and a shader flag left set would replace their headers.
  g_EventType = 0;
  g_EventNumber = 0;
  g_ErrorShaderFragment = false;
  g_ErrorShaderName = nullptr;
}

TEST_F(VMErrorTest, TheReportTakesTheLineAndActionFromTheDebugLines) {
  ASSERT_TRUE(Load()) << LoadError();
  uint32_t at[] = {0, 26};
  VMBuffer lines(reinterpret_cast<uint8_t*>(at), sizeof at, false);
  // No code runs here: the context is filled by hand with just what the report reads.
  VMContext context{};
  context.entryDebugLines = &lines;
  context.entrySourceText = "x\n#line vnl_Object_3 10\ny\nz";
  context.entryName = "code";
  g_VMContext = &context;
  std::string report = Error_BuildReport("probe", true);
  // The context is a local of this test, so the global must not point to it after the test
  // returns.
  g_VMContext = nullptr;
  // The action number 3 comes from the end of the marker's name, vnl_Object_3; reports without
  // debug lines show 1. The line is 11 because "y" after the marker is 10.
  EXPECT_EQ(report, kHashes +
                        "\nFATAL ERROR in\naction number 3\nof Create Event\nfor object <undefined>:\n\n\nprobe\n" +
                        " at vnl_Object_3 (line 11) - z\n" + kHashes + "\n");
}

// Calls Error_Show three times in a row: a non-fatal error leaves the room request alone, a fatal
// one asks to quit and sets status 1, and one after that prints nothing.
TEST_F(VMErrorTest, WithoutDialogsAnErrorIsPrintedAndOnlyAFatalOneEndsTheGame) {
  ASSERT_TRUE(Load()) << LoadError();
  g_ProcessExitCode = 0;
  Error_Show("first", false);
  EXPECT_EQ(output.text, "ERROR!!! :: first\n");
  EXPECT_STREQ(g_LastError, "first");
  EXPECT_EQ(g_ErrorOccurred, 1);
  EXPECT_EQ(g_NewRoom, kNewRoomNone);
  Error_Show("second", true);
  EXPECT_EQ(g_NewRoom, kNewRoomQuit);
  EXPECT_EQ(g_EndingAfterError, 1);
  EXPECT_EQ(g_ProcessExitCode, 1);
  // Cleared so that the next check sees only what the third error prints.
  output.text.clear();
  Error_Show("third", false);
  EXPECT_EQ(output.text, "") << "errors after the game ends are not shown";
  g_ProcessExitCode = 0;
}

TEST_F(VMErrorTest, TheAbortOnAllErrorsOptionMakesEveryErrorFatal) {
  ASSERT_TRUE(Load()) << LoadError();
  g_ProcessExitCode = 0;
  uint32_t flags = g_GameOptions.flags;
  // With this option a call that passes false for fatal has to act like one that passes true. The
  // saved flags go back before the checks, so a failing check cannot leave the option on.
  g_GameOptions.flags |= kOptionErrorsFatal;
  Error_Show("any", false);
  g_GameOptions.flags = flags;
  EXPECT_EQ(g_NewRoom, kNewRoomQuit);
  EXPECT_EQ(g_ProcessExitCode, 1);
  g_ProcessExitCode = 0;
}

TEST_F(VMErrorTest, ADialogThatCannotWaitLetsANonFatalErrorContinueAndDumpsTheVariables) {
  // The store to self.after comes behind the error, so its value shows that the run went on after
  // the report.
  Code("err",
       "push.e 1\npop.v.i local.loc\npush.e 2\npop.v.i self.mine\ncall.i test_error 0\npopz.v\n"
       "push.e 3\npop.v.i self.after");
  // The error in a script without locals, called by code with one: the script's locals (none) are dumped.
  game.AddScript("scr_err", "call.i test_error 0\npopz.v\n");
  Code("errInScript",
       "push.e 1\npop.v.i local.loc\npush.e 2\npop.v.i self.mine\ncall.i scr_err 0\npopz.v\n"
       "push.e 3\npop.v.i self.after");
  ASSERT_TRUE(Load()) << LoadError();
  g_RunOptions.errorDialogs = true;  // no display in the tests: the dialog cannot wait
  for (const char* name : {"err", "errInScript"}) {
    bool ownLocals = std::string(name) == "err";
    output.text.clear();
    Run(name);
    EXPECT_EQ(InstanceReal(self, "after"), 3) << name;
    EXPECT_NE(output.text.find("ERROR!!! :: " + kHashes + "\nERROR in\n"), std::string::npos) << output.text;
    // The heading for locals must appear exactly when the code that raised the error has locals of
    // its own: for "err", but not for the script that "errInScript" calls.
    EXPECT_EQ(output.text.find(kDashes + "\nLocal Variables : \n") != std::string::npos, ownLocals) << output.text;
    EXPECT_NE(output.text.find(kDashes + "\nSelf Variables : \n"), std::string::npos) << output.text;
    // The saved error text is the report itself, which begins with the separator of 92 characters.
    EXPECT_STREQ(g_LastError == nullptr ? "" : std::string(g_LastError).substr(0, 92).c_str(), kHashes.c_str());
  }
}

// The error happens inside a called script. It has to end both the script and its caller, so
// neither notReached nor late may exist afterwards.
TEST_F(VMErrorTest, DuringAWatchAnErrorEndsOnlyTheRun) {
  game.AddScript("scr_fail", "push.e 1\npush.e 0\ndiv.i.i\npopz.i\npush.e 1\npop.v.i self.notReached");
  Code("watch",
       "push.e 1\npop.v.i self.before\npush.e 5\nconv.i.v\ncall.i scr_fail 1\npopz.v\npush.e 1\npop.v.i self.late");
  ASSERT_TRUE(Load()) << LoadError();
  // These stand for the arguments of code that the watch interrupts. The script is called with one
  // argument, 5, so the count 4 and the 42 are there afterwards only if its frame was undone.
  g_ArgumentCounts.count = 4;
  ScriptValue_InitReal(&g_Arguments[0], 42);
  g_CatchErrors = 1;
  Run("watch");
  g_CatchErrors = 0;
  EXPECT_EQ(g_ErrorRaised, 1);
  EXPECT_EQ(InstanceReal(self, "before"), 1);
  EXPECT_FALSE(self->variables->Has(Code_Variable_Find("notReached")));
  EXPECT_FALSE(self->variables->Has(Code_Variable_Find("late")));
  EXPECT_EQ(g_ArgumentCounts.count, 4);
  EXPECT_EQ(test::Describe(g_Arguments[0]), "real 42") << "the script's frame was unwound";
  EXPECT_EQ(output.text, "") << "nothing is shown";
  g_ErrorRaised = 0;
}

TEST_F(VMErrorTest, DividingByZeroShowsTheFatalReportAndEndsWithStatusOne) {
  Code("div", "push.e 1\npush.e 0\ndiv.i.i\npopz.i");
  ASSERT_TRUE(Load()) << LoadError();
  // The fatal error ends a child process, and text kept by a recording console would be lost with
  // it.
  UseProcessConsoles();
  std::string text = test::FatalMessage([&] { Run("div"); });
  EXPECT_EQ(text, "ERROR!!! :: " + kHashes +
                      "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n" +
                      "DoDiv :: Divide by zero\nat div\n" + kHashes + "\n\n");
  // EXPECT_EXIT runs the unit in a child process of its own, so the fatal error ends that child
  // and the test goes on to check its status.
  EXPECT_EXIT(Run("div"), testing::ExitedWithCode(1), "");
}

TEST_F(VMErrorTest, TheFatalPathsEndTheProcessWithStatusOne) {
  ASSERT_TRUE(Load()) << LoadError();
  UseProcessConsoles();
  EXPECT_EXIT(VM_Error("reader said %d", 5), testing::ExitedWithCode(1), "");
  g_CatchErrors = 1;
  // This call is made in the test process itself. With g_CatchErrors set, VM_Error has to record
  // the error and return; otherwise it would end the whole test run.
  VM_Error("caught");
  EXPECT_EQ(g_ErrorRaised, 1);
  g_CatchErrors = 0;
  g_ErrorRaised = 0;
}

}  // namespace
