// The two consoles: whole texts on standard output, log files per selector, the 4095-byte cut.
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/VCL.h"
#include "support/TestSupport.h"

namespace {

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
  g_OutputConsole->Output("%d%%\n", 50);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50%\n");
  EXPECT_EQ(test::ReadFile(log), "50%\n");  // the formatted text is not formatted twice
}

TEST_F(ConsoleTest, LogFileIsAppended) {
  std::string log = dir / "diag.txt";
  test::WriteFile(log, "before\n");
  Console_SetLogFile(kConsoleDiagnostics, log);
  testing::internal::CaptureStdout();
  g_Console->Output("one\n");
  g_Console->Output("two\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadFile(log), "before\none\ntwo\n");
}

TEST_F(ConsoleTest, LongTextIsWholeOnStdoutAndCutInTheFile) {
  std::string log = dir / "long.txt";
  Console_SetLogFile(kConsoleGameOutput, log);
  std::string text(5000, 'x');
  testing::internal::CaptureStdout();
  g_OutputConsole->Output("%s", text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
  EXPECT_EQ(test::ReadFile(log), std::string(4095, 'x'));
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

TEST_F(ConsoleTest, UnwritableLogFileIsSkipped) {
  Console_SetLogFile(kConsoleGameOutput, dir / "missing-folder/out.txt");
  testing::internal::CaptureStdout();
  g_OutputConsole->Output("still printed\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST(MessageBox, WithoutADisplayItOnlyWritesToStderr) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(VCL_MessageBox("Unable to find game!!: x"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to find game!!: x\n");
  EXPECT_FALSE(VCL_DialogsAllowed());  // the tests run with the offscreen video driver
}
