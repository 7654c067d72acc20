// The compile pipeline of a code unit: its name, recompiling, what each mode keeps, and where string
// literals of code compiled at run time go.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"

namespace test {
namespace {

using CompileTest = CompilerTest;

TEST_F(CompileTest, NameAndRecompiling) {
  CCode code("x = 1", false);
  ASSERT_TRUE(code.Compile("my event\tone"));
  // The space and the tab of the given name both turn into underscores, so "my event\tone" is kept
  // as "my_event_one".
  EXPECT_STREQ(code.name, "my_event_one");
  // A code object compiles once. The second call fails, yet it has already replaced the name, as
  // the last check shows, so the name cannot tell whether a compile succeeded.
  EXPECT_FALSE(code.Compile("again"));
  EXPECT_EQ(Error(), "Error in code at line 1:\n   x = 1\n\nat position 1: Internal Error: Recompiling compiled code.");
  EXPECT_STREQ(code.name, "again");
}

// Once the shut-down signal came, a compile gives up with nothing reported: the run is ending. In a child
// process, as the signal stays for good.
TEST_F(CompileTest, TheShutDownSignalEndsACompileWithNothingReported) {
  // The child exits with 0 only if the compile returned false, left the code uncompiled and raised
  // no error. The error flag is cleared just before, so an earlier error cannot spoil the result.
  EXPECT_EXIT(
      {
        Run_WatchTerminationSignals();
        std::raise(SIGTERM);
        g_ErrorRaised = 0;
        CCode code("x = 1", false);
        bool compiled = code.Compile("cut");
        std::_Exit(!compiled && code.compiled == 0 && g_ErrorRaised == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(CompileTest, WhatEachModeKeeps) {
  CCode* bytecode = Compile("x = 1", false, true);
  ASSERT_NE(bytecode, nullptr);
  EXPECT_EQ(bytecode->compiled, 1);
  EXPECT_NE(bytecode->parseTree, nullptr);
  ASSERT_NE(bytecode->sourceCopy, nullptr);
  EXPECT_STREQ(bytecode->sourceCopy, "x = 1");
  EXPECT_NE(bytecode->sourceCopy, bytecode->text) << "a copy of its own";
  ASSERT_NE(bytecode->debugLines, nullptr);
  // The debug line buffer exists even when it has no entries, so null and empty mean different
  // things here.
  EXPECT_EQ(bytecode->debugLines->m_size, 0) << "code compiled from text maps to no line";

  CCode* tree = Compile("x = 1", false, false);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->bytecode, nullptr);
  EXPECT_EQ(tree->sourceCopy, nullptr);
  EXPECT_NE(tree->parseTree, nullptr);

  // Success and a null bytecode go together here, so a user of a compiled code has to test the
  // bytecode pointer separately.
  CCode* empty = Compile("// nothing", false, true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->bytecode, nullptr) << "an empty program has no bytecode";

  // Built directly because the fixture's Compile returns null on failure, which would leave no
  // object to look at.
  CCode failed("x = (", false);
  EXPECT_FALSE(failed.Compile("broken"));
  EXPECT_EQ(failed.compiled, 0);
  EXPECT_EQ(failed.parseTree, nullptr);
}

TEST_F(CompileTest, StringLiteralsJoinTheStringTableBehindTheFilesEntries) {
  game.AddCode("uses_strings", "push.s \"from the file\"\npopz.s\npush.s \"another\"\npopz.s\n");
  ASSERT_TRUE(Load()) << LoadError();
  // Taken after loading and before compiling, so this count is the border: file entries lie below
  // it and texts added by the compile start at it or above.
  int32_t fileStrings = Runner_GetStringCount();
  ASSERT_GT(fileStrings, 0);
  CCode* code = Compile("x = 'compiled' y = 'compiled' z = 'from the file'");
  ASSERT_NE(code, nullptr);
  std::vector<int32_t> indices;
  const uint8_t* words = code->bytecode->m_data;
  // Walks instruction by instruction. Operand words must be stepped over, or an index or number
  // could be taken for an opcode. A string push takes 8 bytes: 4 added in the branch and 4 by the
  // loop.
  for (int32_t at = 0; at < code->bytecode->m_size; at += 4) {
    uint32_t word = VM_Get32(words + at);
    if (word >> 24 == kVMOpPush && ((word >> 16) & 0xF) == kVMTypeString) {
      indices.push_back(static_cast<int32_t>(VM_Get32(words + at + 4)));
      at += 4;
    } else if ((word >> 24 & 0x40) != 0) {
      at += static_cast<int32_t>(VM_OperandSize((word >> 16) & 0xF));
    }
  }
  // The repeated literal still gives a push of its own, so three are expected. The assertion also
  // guards the indexing below.
  ASSERT_EQ(indices.size(), 3u);
  EXPECT_GE(indices[0], fileStrings);
  EXPECT_EQ(indices[1], indices[0]) << "the same text added twice has one index";
  EXPECT_GE(indices[2], fileStrings) << "texts of compiled code never take a file entry's index";
  const char* text = VM_StringTableText(indices[0]);
  EXPECT_STREQ(text, "compiled");
  ScriptText_Release(text);
}

}  // namespace
}  // namespace test
