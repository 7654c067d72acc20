// The runner with game files whose code the virtual machine checks before the game starts: good code in
// both code forms starts, a code unit that would misread the operand stack is refused with exit status 1,
// and a built-in may be called with more arguments than a script has slots.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// scr_twice is script 0; the scripts given follow it in order.
std::unique_ptr<GameBuilder> GameWithCode(CodeMode mode, const std::string& event,
                                          const std::vector<std::pair<std::string, std::string>>& scripts = {}) {
  auto game = std::make_unique<GameBuilder>(mode);
  game->header.name = "Checked";
  game->AddScript("scr_twice", mode == CodeMode::Bytecode ? "push.v self.argument0\ndup.v 0\nadd.v.v\nret.v\n"
                                                          : "return argument0 * 2;");
  for (const auto& [name, code] : scripts) game->AddScript(name, code);
  Object o;
  o.name = "obj_main";
  o.events.push_back({kEventCreate, 0, event});
  int32_t obj = game->AddObject(o);
  Room room;
  room.name = "rm_main";
  room.instances.push_back({.x = 0, .y = 0, .object = obj});
  room.creationCode = mode == CodeMode::Bytecode ? "call.i game_end 0\npopz.v\n" : "game_end();";
  game->AddRoom(room);
  return game;
}

test::ProcessResult RunGame(GameBuilder& game) {
  test::TempDir dir;
  std::string path = dir / "game.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  return test::RunRunner({"-game", path, "-noerrors"}, dir.path());
}

TEST(VMCheckedGame, GoodCodeStartsInBothCodeForms) {
  auto bytecode =
      GameWithCode(CodeMode::Bytecode, "push.e 4\nconv.i.v\ncall.i scr_twice 1\ncall.i show_debug_message 1\npopz.v\n");
  test::ProcessResult r = RunGame(*bytecode);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Bad game file"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;

  auto text = GameWithCode(CodeMode::Text, "show_debug_message(scr_twice(4));");
  r = RunGame(*text);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// Loaded code may call a built-in with more arguments than the compiler writes: script_execute with 20 runs
// the script with the first 15 after the script's index.
TEST(VMCheckedGame, ScriptExecuteWithTwentyArgumentsRunsTheScriptWithFifteen) {
  std::string event;
  for (int i = 19; i >= 1; --i) event += "push.e " + std::to_string(i) + "\nconv.i.v\n";
  event += "push.e 1\nconv.i.v\ncall.i script_execute 20\npopz.v\n";  // scr_show, script 1
  auto game = GameWithCode(CodeMode::Bytecode, event,
                           {{"scr_show",
                             "push.v self.argument14\ncall.i show_debug_message 1\npopz.v\n"
                             "push.v self.argument_count\ncall.i show_debug_message 1\npopz.v\n"}});
  test::ProcessResult r = RunGame(*game);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("15\n15\n"), std::string::npos) << "argument14 and argument_count\n" << r.out;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST(VMCheckedGame, CodeThatWouldMisreadTheStackIsRefused) {
  auto game = GameWithCode(CodeMode::Bytecode, "push.e 1\npopz.v\n");
  test::ProcessResult r = RunGame(*game);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Bad game file: code entry 1 (Object_obj_main_0_0): an instruction that expects a value and "
                       "finds an int32 at 4 (word 0x9F050000)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Failed to load the game\n"), std::string::npos) << r.out;
}

}  // namespace
