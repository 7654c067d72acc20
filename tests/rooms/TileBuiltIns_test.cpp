// The tile built-ins' argument checks, called through the built-in table as compiled code calls them: the
// counts and kinds a game's source cannot get past the compiler, but bytecode can.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "support/GameFixture.h"

namespace {

// Runs tile built-ins by name against a bare room, with no game loaded. SetUp fills the built-in
// table and makes the fixture's own room the running one, which the tests then fill with tiles as
// they need.
class TileBuiltIns : public testing::Test {
 protected:
  void SetUp() override {
    Function_GraphicsTile_Init();
    g_RunRoom = &room;
  }
  void TearDown() override {
    // The room is a member of the fixture and dies with it, so the global pointer must be cleared
    // before then or it would dangle into the next test.
    g_RunRoom = nullptr;
    Code_Function_Free();
  }
  // The result's kind and real, and what was reported.
  struct Called {
    uint32_t kind;
    double real;
    std::string reported;
  };
  static Called Call(const char* name, std::vector<ScriptValue> args) {
    test::ConsoleCapture capture;
    ScriptValue result;
    test::CallBuiltIn(name, &result, args);
    // The result is copied out before it is freed. A result that is not a real gives -1, which
    // cannot be confused with the 0 the tests expect.
    Called called{result.kind, result.kind == kValueReal ? result.real : -1,
                  capture.diagnostics.text + capture.output.text};
    ScriptValue_Free(&result);
    return called;
  }
  static ScriptValue Real(double x) {
    ScriptValue v;
    ScriptValue_InitReal(&v, x);
    return v;
  }
  static ScriptValue Undefined() {
    ScriptValue v;
    v.kind = kValueUndefined;
    v.i64 = 0;
    return v;
  }
  CRoom room;
  test::ConsolesAndOptions m_settings{nullptr, nullptr};  // each call catches the consoles itself
};

TEST_F(TileBuiltIns, WrongCountsAndKindsAreReportedOnlyWhileTheRoomHasTiles) {
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"tile_get_id", {Undefined()}, "Incorrect argument type"},
      {"tile_get_id", {}, "Incorrect argument type"},
      {"tile_get_ids", {Real(1)}, "Incorrect argument count"},
      {"tile_get_ids_at_depth", {Undefined()}, "Incorrect arguments"},
      {"tile_get_ids_at_depth", {Real(1), Real(2)}, "Incorrect arguments"},
  };
  // The first pass runs with an empty room: wrong arguments go unreported because the lack of
  // tiles is noticed first. tile_get_id is called too, but nothing is required of it here.
  for (const Case& c : cases) {
    Called none = Call(c.name, c.args);
    if (std::string(c.name) != "tile_get_id") {
      EXPECT_EQ(none.reported, "") << c.name << ": a room without tiles answers 0 at once";
      EXPECT_EQ(none.real, 0) << c.name;
    }
  }
  // One default tile is enough to get the same calls as far as their argument checks.
  RoomTile tile;
  room.AddTile(tile);
  for (const Case& c : cases) {
    Called called = Call(c.name, c.args);
    EXPECT_EQ(called.kind, kValueReal) << c.name;
    // A reported mistake still hands back a real 0, so the message is what separates it from the
    // empty room's answer.
    EXPECT_EQ(called.real, 0) << c.name;
    EXPECT_NE(called.reported.find(c.message), std::string::npos) << c.name << ": " << called.reported;
  }
}

}  // namespace
