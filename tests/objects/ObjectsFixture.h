// Objects loaded from built game files and their instances in a running room, in process: a game is
// assembled with the test game builder, loaded through both walks, prepared as the runner prepares it,
// and its instances are made in a room of the tests' own, without entering rooms. Events print through
// show_debug_message; the test reads the game's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace test {

// Assembly that prints a text, or the value of a variable (such as "self.x"), on its own line.
std::string Say(const std::string& text);
std::string SayValue(const std::string& variable);
// Assembly that calls a built-in with real arguments (argument 0 first) and drops its result.
std::string Call(const std::string& function, const std::vector<double>& arguments = {});

class ObjectsTest : public testing::Test {
 protected:
  explicit ObjectsTest(gamebuilder::CodeMode mode = gamebuilder::CodeMode::Bytecode) : game(mode) {}
  void SetUp() override;
  void TearDown() override;

  // An object with events given as (type, sub-type, assembly); returns its index.
  int32_t Object(const std::string& name, std::vector<gamebuilder::Event> events, int32_t parent = -1);
  // Assembles and loads the game, prepares its scripts and objects and builds the per-event lists.
  bool Load();
  std::string LoadError() const;

  // A new instance in the room, with (Create) or without (Add) its create event.
  CInstance* Create(int32_t object, float x = 0, float y = 0);
  CInstance* Add(int32_t object, float x = 0, float y = 0);
  // The game's output since the last call, and the ids of the room's active list in order.
  std::string TakeOutput();
  std::vector<int32_t> ActiveIds() const;

  gamebuilder::GameBuilder game;
  CRoom room;
  TextConsole output;
  TextConsole diagnostics;

 private:
  ConsolesAndOptions m_settings{&output, &diagnostics};
};

}  // namespace test
