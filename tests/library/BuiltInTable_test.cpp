// The built-in function table once every family has registered, held against the list of every built-in a
// game may name (BuiltIns.txt: registrar, name and argument count, in registration order). A game whose
// code names a built-in the table lacks, or calls one with another argument count, does not load.
//
// Families still being built are listed in the same file as pending: their names must not be registered
// yet, and the check of the rest leaves them out. A family that lands takes its pending block out.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"
#include "support/GameFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

struct Listed {
  std::string registrar;
  std::string name;
  int32_t argumentCount;
};

struct BuiltInList {
  std::vector<Listed> entries;    // every built-in, pending ones included, in registration order
  std::set<std::string> pending;  // names of the families not built yet
};

BuiltInList ReadList() {
  BuiltInList list;
  std::ifstream file(RUNNER_SOURCE_DIR "/tests/library/BuiltIns.txt");
  EXPECT_TRUE(file.good()) << "tests/library/BuiltIns.txt";
  std::string line;
  for (int32_t number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    if (first == "pending") {
      list.pending.insert(second);
      continue;
    }
    Listed entry{first, second, 0};
    if (!(fields >> entry.argumentCount)) ADD_FAILURE() << "BuiltIns.txt line " << number << ": " << line;
    list.entries.push_back(entry);
  }
  return list;
}

// Every family registered as a run registers them; the table is freed afterwards.
class BuiltInTable : public testing::Test {
 protected:
  void SetUp() override {
    list = ReadList();
    RegisterBuiltinFamilies();
    for (int32_t i = 0; i < g_BuiltInFunctionCount; ++i)
      registered.push_back({g_BuiltInFunctions[i].name, g_BuiltInFunctions[i].argumentCount});
  }
  void TearDown() override {
    Kest_Functions_Quit();
    Score_Quit();
    Code_Function_Free();
  }

  test::ConsoleCapture consoles;
  test::TempDir saveArea;
  BuiltInList list;
  std::vector<std::pair<std::string, int32_t>> registered;
};

TEST_F(BuiltInTable, PendingFamiliesAreNotRegisteredYet) {
  for (const auto& [name, count] : registered)
    EXPECT_EQ(list.pending.count(name), 0u)
        << name << " is registered: take its family's pending block out of BuiltIns.txt";
  for (const std::string& name : list.pending) {
    bool listed = false;
    for (const Listed& entry : list.entries) listed = listed || entry.name == name;
    EXPECT_TRUE(listed) << "pending " << name << " is not among the listed built-ins";
  }
}

// The registered names, in order, are exactly the listed ones that are not pending, each with its count. A
// name may be registered twice; the n-th registration is matched with the n-th listing.
TEST_F(BuiltInTable, HoldsEveryListedBuiltInInOrderWithItsCount) {
  std::vector<const Listed*> expected;
  for (const Listed& entry : list.entries)
    if (list.pending.count(entry.name) == 0) expected.push_back(&entry);

  using Key = std::pair<std::string, int32_t>;  // name, occurrence
  std::map<Key, size_t> registeredAt;
  std::map<std::string, int32_t> seen;
  for (size_t i = 0; i < registered.size(); ++i) registeredAt[{registered[i].first, seen[registered[i].first]++}] = i;

  seen.clear();
  std::set<Key> matched;
  std::map<std::string, size_t> lastPosition;  // per registrar: where its previous listed name was registered
  for (const Listed* entry : expected) {
    Key key{entry->name, seen[entry->name]++};
    auto at = registeredAt.find(key);
    if (at == registeredAt.end()) {
      ADD_FAILURE() << entry->registrar << ": " << entry->name << " is missing";
      continue;
    }
    matched.insert(key);
    EXPECT_EQ(registered[at->second].second, entry->argumentCount) << entry->registrar << ": " << entry->name;
    auto last = lastPosition.find(entry->registrar);
    if (last != lastPosition.end()) {
      EXPECT_GT(at->second, last->second)
          << entry->registrar << ": " << entry->name << " is registered before " << registered[last->second].first;
    }
    lastPosition[entry->registrar] = at->second;
  }
  for (const auto& [key, at] : registeredAt)
    EXPECT_EQ(matched.count(key), 1u) << key.first << " (entry " << at << ") is registered but not listed";
  // The families themselves come in the listed order.
  for (size_t i = 1; i < expected.size(); ++i) {
    if (expected[i]->registrar == expected[i - 1]->registrar) continue;
    auto a = registeredAt.find({expected[i - 1]->name, 0}), b = registeredAt.find({expected[i]->name, 0});
    if (a != registeredAt.end() && b != registeredAt.end()) {
      EXPECT_LT(a->second, b->second) << expected[i - 1]->registrar << " before " << expected[i]->registrar;
    }
  }
}

// A game names every built-in with its argument count in code that never runs; it loads, starts and ends.
// Both the bytecode check and the compiler of source text hold a call to the registered count.
TEST(BuiltInTableGame, AGameNamingEveryBuiltInLoadsAndRuns) {
  BuiltInList list = ReadList();
  for (gamebuilder::CodeMode mode : {gamebuilder::CodeMode::Bytecode, gamebuilder::CodeMode::Text}) {
    bool text = mode == gamebuilder::CodeMode::Text;
    std::set<std::string> named;
    std::string calls;
    for (const Listed& entry : list.entries) {
      if (list.pending.count(entry.name) != 0 || !named.insert(entry.name).second) continue;
      int32_t count = entry.argumentCount < 0 ? 2 : entry.argumentCount;
      if (text) {
        calls += entry.name + "(";
        for (int32_t i = 0; i < count; ++i) calls += i == 0 ? "0" : ", 0";
        calls += ");\n";
      } else {
        for (int32_t i = 0; i < count; ++i) calls += "push.d 0\nconv.d.v\n";
        calls += "call.i " + entry.name + " " + std::to_string(count) + "\npopz.v\n";
      }
    }
    gamebuilder::GameBuilder game(mode);
    game.header.name = "EveryBuiltIn";
    game.AddScript("scr_every_builtin", calls);
    gamebuilder::Object object;
    object.name = "obj_start";
    object.events.push_back({gamebuilder::kEventCreate, 0,
                             text ? "show_debug_message(\"started\"); game_end();"
                                  : "push.s \"started\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n"
                                    "call.i game_end 0\npopz.v\n"});
    gamebuilder::Room room;
    room.name = "rm_start";
    room.instances.push_back({.x = 0, .y = 0, .object = game.AddObject(object)});
    game.AddRoom(room);

    test::TempDir dir;
    test::Played played = test::PlayGameFile(dir, game.Bytes(), dir.path());
    EXPECT_TRUE(test::CleanEnd(played.run)) << (text ? "source text" : "bytecode");
    EXPECT_EQ(played.run.exitCode, 0) << played.run.out << played.run.err;
    EXPECT_NE(played.out.find("started"), std::string::npos) << played.run.out;
  }
}

}  // namespace
