// Whole games run in process: a game is built with the test game builder (its code given as source text
// unless a test asks for bytecode), loaded through both walks, prepared, started, and turned frame by
// frame without the frame wait. Events print through show_debug_message; the tests read the game's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "support/GameFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace test {

using KeptConsole = TextConsole;

class RoomsTest : public testing::Test {
 protected:
  explicit RoomsTest(gamebuilder::CodeMode mode = gamebuilder::CodeMode::Text) : m_mode(mode), game(mode) {}
  void SetUp() override;
  void TearDown() override;
  // Everything freed and made anew, with an empty game: for tables of cases that each build a game.
  void Renew();

  // An object with events given as (type, sub-type, code); returns its index.
  int32_t Object(const std::string& name, std::vector<gamebuilder::Event> events, bool persistent = false,
                 int32_t depth = 0);
  int32_t Room(const gamebuilder::Room& room) { return game.AddRoom(room); }
  // Builds and loads the game and prepares it as the runner does; false when it does not load or prepare.
  bool Load();
  std::string LoadError() const;
  // The game starts (its first room entered) and the main loop is entered; frames then never wait.
  void Start();
  // Turns up to n frames; stops early when the game ends. Returns the frames turned.
  int32_t Frames(int32_t n);
  // The end of the run: the game ends (room end and game end) unless it never started.
  void End();
  // The game's output since the last call.
  std::string TakeOutput();

  gamebuilder::CodeMode m_mode;
  gamebuilder::GameBuilder game;
  KeptConsole output;
  KeptConsole diagnostics;

 private:
  std::optional<ConsolesAndOptions> m_settings;  // made anew by Renew
  bool m_started = false;
};

}  // namespace test
