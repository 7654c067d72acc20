// The two consoles: whole texts on standard output, log files per selector, the 4095-byte cut.
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/VCL.h"
#include "support/TestSupport.h"

namespace {

// Checks what the two consoles send to standard output and to the log file set for their selector.
// The fixture tests name files under their own temporary folder, capture standard output around
// the Output calls and then compare the captured text, the file's content or both. The log file
// settings are global and outlive a test, so TearDown resets both selectors while the folder
// member still exists; otherwise a later test would go on writing to an old path. The message box
// test needs none of this and uses no fixture.
class ConsoleTest : public testing::Test {
 protected:
  void TearDown() override {
    Console_SetLogFile(kConsoleDiagnostics, "");
    Console_SetLogFile(kConsoleGameOutput, "");
  }
  test::TempDir dir;
};

}  // namespace

TEST_F(ConsoleTest, PercentFormatReachesStdoutAndFileOnce) {
  std::string log = dir / "game.txt";
  Console_SetLogFile(kConsoleGameOutput, log);
  testing::internal::CaptureStdout();
  // The format call turns "%d%%" into "50%". If that result were used as a format again, its lone
  // percent sign would start a new conversion.
  g_OutputConsole->Output("%d%%\n", 50);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50%\n");
  EXPECT_EQ(test::ReadFile(log), "50%\n");  // the formatted text is not formatted twice
}

TEST_F(ConsoleTest, LogFileIsAppended) {
  std::string log = dir / "diag.txt";
  // The line already in the file must survive, which shows that logging adds to an existing file
  // and does not empty it.
  test::WriteFile(log, "before\n");
  Console_SetLogFile(kConsoleDiagnostics, log);
  testing::internal::CaptureStdout();
  g_Console->Output("one\n");
  g_Console->Output("two\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadFile(log), "before\none\ntwo\n");
}

TEST_F(ConsoleTest, LongTextIsWholeOnStdoutAndCutInTheFile) {
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct Case {
    std::string text, kept;
  };
  // The limit counts bytes. 5000 x plus a line break is cut to 4094 + 1 = 4095. With 4094 x the
  // two-byte character would end at byte 4096, so it goes as a whole. With 4093 x it ends exactly
  // at 4095 and stays, unless a final line break also needs one of those bytes.
  const Case cases[] = {
      {std::string(5000, 'x'), std::string(4095, 'x')},
      {std::string(4095, 'x'), std::string(4095, 'x')},
      {std::string(5000, 'x') + "\n", std::string(4094, 'x') + "\n"},  // the line still ends
      {std::string(4094, 'x') + e, std::string(4094, 'x')},            // no half character
      {std::string(4093, 'x') + e + "\n", std::string(4093, 'x') + "\n"},
      {std::string(4093, 'x') + e + "yz", std::string(4093, 'x') + e},
  };
  for (const Case& c : cases) {
    std::string log = dir / "long.txt";
    // All cases share one file name and logging appends, so the file is emptied before the next
    // case.
    test::WriteFile(log, "");
    Console_SetLogFile(kConsoleGameOutput, log);
    testing::internal::CaptureStdout();
    g_OutputConsole->Output("%s", c.text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_EQ(test::ReadFile(log), c.kept) << c.text.size() << " bytes";
  }
}

TEST_F(ConsoleTest, EachConsoleWritesOnlyItsOwnFile) {
  std::string game = dir / "game.txt";
  std::string diag = dir / "diag.txt";
  Console_SetLogFile(kConsoleGameOutput, game);
  Console_SetLogFile(kConsoleDiagnostics, diag);
  testing::internal::CaptureStdout();
  g_OutputConsole->Output("from the game\n");
  g_Console->Output("from the runner\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadFile(game), "from the game\n");
  EXPECT_EQ(test::ReadFile(diag), "from the runner\n");
}

TEST_F(ConsoleTest, NoLogFileMeansNoFile) {
  testing::internal::CaptureStdout();
  g_Console->Output("x\n");
  g_OutputConsole->Output("y\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "x\ny\n");
  EXPECT_FALSE(test::FileExists(dir / "game.txt"));
}

// The text still reaches standard output; the diagnostics console says once that the file did not take it.
TEST_F(ConsoleTest, UnwritableLogFileIsSkippedAndSaidOnce) {
  std::string log = dir / "missing-folder/out.txt";
  Console_SetLogFile(kConsoleGameOutput, log);
  testing::internal::CaptureStdout();
  g_OutputConsole->Output("still printed\n");
  g_OutputConsole->Output("and again\n");
  // The complaint comes after the first text and is absent after the second.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "still printed\nFailed to write the log file " + log + ": No such file or directory\nand again\n");
}

TEST(MessageBox, WithoutADisplayItOnlyWritesToStderr) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(VCL_MessageBox("Unable to find game!!: x"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to find game!!: x\n");
  EXPECT_FALSE(VCL_ErrorDialogsAllowed());  // the tests run with the offscreen video driver
}
