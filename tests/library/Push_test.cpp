// Local push notifications and the Windows 8 features, which this platform does not have: the built-ins
// answer with their fixed results and say so on the diagnostics console, every time they are called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Push.h"
#include "support/GameFixture.h"

namespace {

class PushAndWin8 : public testing::Test {
 protected:
  void SetUp() override {
    InitPushFunctions();
    Function_Win8_Init();
  }
  void TearDown() override { Code_Function_Free(); }

  // The real result of a call with real arguments, and what the call printed on the diagnostics console.
  std::pair<double, std::string> Call(const char* name, std::vector<double> arguments) {
    std::vector<ScriptValue> args(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) ScriptValue_InitReal(&args[i], arguments[i]);
    ScriptValue result;
    test::CallBuiltIn(name, &result, args);
    EXPECT_EQ(result.kind, kValueReal) << name;
    std::string printed = consoles.diagnostics.text;
    consoles.diagnostics.text.clear();
    return {result.real, printed};
  }

  test::ConsoleCapture consoles;
};

TEST_F(PushAndWin8, AnswerWithTheirFixedResultsAndNotices) {
  EXPECT_EQ(consoles.diagnostics.text, "InitPushFunctions...");
  consoles.diagnostics.text.clear();
  const std::string push = "Push notification functionality not supported on this platform\n";
  const std::string win8 = "Windows8 functionality not supported\n";
  struct Case {
    const char* name;
    std::vector<double> arguments;
    double result;
    std::string printed;
  };
  const Case cases[] = {
      {"push_local_notification", {0, 10, 0, 0}, 0, push},
      {"push_get_first_local_notification", {3}, -1, ""},
      {"push_get_first_local_notification", {-7}, -1, ""},
      {"push_get_next_local_notification", {3}, -1, ""},
      {"push_cancel_local_notification", {1}, -1, ""},
      {"win8_device_touchscreen_available", {}, 0, win8},
      {"win8_device_touchscreen_available", {}, 0, win8},
      {"win8_livetile_tile_notification", {1, 2, 3, 4}, 0, win8},
      {"win8_secondarytile_pin", {1, 2, 3, 4, 5, 6, 7, 8}, 0, win8},
      {"win8_livetile_notification_end", {}, 0, win8},
  };
  for (const Case& c : cases) {
    auto [result, printed] = Call(c.name, c.arguments);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

}  // namespace
