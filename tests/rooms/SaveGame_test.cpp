// Saved games in whole games: game_save then a load at the start of the next frame brings back the game
// state, the global and instance variables, the kept rooms and the running room; the load queue's rules;
// and saves that are damaged, foreign or cut short, each refused with the game left exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Variable/Variable_Access.h"
#include "RoomsFixture.h"
#include "support/GreedyArrays.h"
#include "support/TestSupport.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

using Bytes = std::vector<uint8_t>;

std::string Say(const std::string& text) { return "show_debug_message(" + text + ");"; }

class SaveGameTest : public test::RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    Buffer_FreeAll();  // the buffer counts below start from none, whatever ran before in this process
    save = test::RealPath(m_dir.path());
    Run_ReplaceSaveDirectory(save);
  }
  void TearDown() override {
    Run_ForgetQueuedLoad();
    RoomsTest::TearDown();
    Buffer_FreeAll();
    Run_ForgetSaveDirectory();
  }

  // The whole game state as a save would write it now: equal snapshots mean an unchanged game.
  static Bytes Snapshot() {
    Buffer_Standard buffer(1024, kBufferGrow, 1);
    Run_WriteSaveGame(&buffer);
    return {buffer.m_data, buffer.m_data + buffer.m_position};
  }
  // A load straight from bytes, as the frame start applies one.
  static bool LoadBytes(const Bytes& bytes) {
    Buffer_Standard buffer(static_cast<int32_t>(bytes.size()), kBufferFixed, 1);
    if (!bytes.empty()) std::memcpy(buffer.m_data, bytes.data(), bytes.size());
    return Run_LoadFromBuffer(&buffer);
  }
  static int32_t BufferCount() {
    int32_t n = 0;
    for (int32_t id = 0; id < 64; ++id) n += Buffer_Get(id) != nullptr ? 1 : 0;
    return n;
  }
  std::string Diagnostics() {
    std::string text = diagnostics.text;
    diagnostics.text.clear();
    return text;
  }

  // A game of a persistent first room and a plain second room. obj_ctl (persistent) prints the state at
  // every step and walks through the phases in global.t; obj_thing holds a mark.
  void BuildGame(const std::vector<std::string>& phases) {
    std::string step = "global.t += 1;" +
                       Say("string(global.t) + \" room \" + string(room) + \" score \" + string(score) + \" lives \" + "
                           "string(lives) + \" health \" + string(health) + \" \" + global.name + \" hp \" + "
                           "string(hp) + \" things \" + string(instance_number(obj_thing))");
    for (size_t i = 0; i < phases.size(); ++i)
      step += "if (global.t == " + std::to_string(i + 1) + ") { " + phases[i] + " }";
    int32_t ctl = Object("obj_ctl", {{kEventOther, 2, "global.t = 0; global.name = \"start\"; hp = 1;"},
                                     {kEventStep, 0, step}},
                         true);
    int32_t thing = Object("obj_thing", {{kEventCreate, 0, "mark = 0;"}}, false, 10);
    gamebuilder::Room kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {{.object = ctl}, {.object = thing}};
    kept.tiles = {gamebuilder::RoomTile{}};
    Room(kept);
    gamebuilder::Room plain;
    plain.name = "rm_plain";
    plain.instances = {{.object = thing}};
    Room(plain);
    ASSERT_TRUE(Load()) << LoadError();
  }

  std::string save;

 private:
  test::TempDir m_dir;
};

TEST_F(SaveGameTest, ARoundTripBringsBackTheGameAtTheStartOfTheNextFrame) {
  ASSERT_NO_FATAL_FAILURE(BuildGame({"with (obj_thing) mark = 5; room_goto(1);",
             "score = 10; lives = 3; health = 55; global.name = \"kept\"; hp = 7; game_save(\"slot.sav\");",
             "room_goto(0);",
             Say("\"mark \" + string(obj_thing.mark)") +
                 "score = 99; lives = 1; health = 1; global.name = \"changed\"; hp = 0;"
                 "with (obj_thing) mark = 6;"}));
  Start();
  Frames(4);
  std::string played = TakeOutput();
  EXPECT_NE(played.find("4 room 0 score 10 lives 3 health 55 kept hp 7 things 1\n"), std::string::npos) << played;

  // The file holds exactly what was written, beginning with the version.
  std::string file = test::ReadFile(save + "/slot.sav");
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file.substr(0, 4), std::string("\x53\x03\0\0", 4));
  EXPECT_LT(file.size(), 131072u);

  Run_LoadGame("slot.sav");
  EXPECT_EQ(g_GameState.score, 99) << "nothing changes before the next frame starts";
  EXPECT_EQ(g_CurrentRoomIndex, 0);
  EXPECT_EQ(BufferCount(), 1);
  Frames(2);
  // The frame that applied the load steps in the saved room with the saved values (global.t was 2); the
  // next goes back to the persistent room as it was when the game was saved.
  EXPECT_EQ(TakeOutput(),
            "3 room 1 score 10 lives 3 health 55 kept hp 7 things 1\n"
            "4 room 0 score 10 lives 3 health 55 kept hp 7 things 1\nmark 5\n");
  EXPECT_EQ(BufferCount(), 0) << "the buffer made for the load is deleted";
}

TEST_F(SaveGameTest, TheLoadQueue) {
  ASSERT_NO_FATAL_FAILURE(BuildGame({"game_save(\"a.sav\");"}));
  Start();
  Frames(1);
  TakeOutput();
  Diagnostics();

  // A name found nowhere: the warning, and nothing queued.
  Run_LoadGame("missing.sav");
  EXPECT_EQ(Diagnostics(), "WARNING: Game load failed, missing.sav not found\n");
  EXPECT_FALSE(Run_ApplyQueuedLoad());

  // A second game_load in the same frame is refused and its buffer deleted; the first is applied.
  Run_LoadGame("a.sav");
  Run_LoadGame("a.sav");
  EXPECT_EQ(Diagnostics(), "WARNING: Load game being ignored due to load game already queued\n");
  EXPECT_EQ(BufferCount(), 1);
  // game_load_buffer is refused too while game_load's buffer waits.
  int32_t mine = Buffer_Create(16, kBufferGrow, 1);
  EXPECT_FALSE(Run_QueueLoadBuffer(mine));
  EXPECT_EQ(Diagnostics(), "WARNING: Load game being ignored due to load game already queued\n");
  EXPECT_TRUE(Run_ApplyQueuedLoad());
  EXPECT_EQ(BufferCount(), 1) << "only the game's own buffer is left";
  EXPECT_FALSE(Run_ApplyQueuedLoad()) << "the queue is empty again";

  // game_load_buffer twice: the second replaces the first, and neither buffer is deleted.
  EXPECT_FALSE(Run_QueueLoadBuffer(40));
  EXPECT_EQ(Diagnostics(), "WARNING: No buffer available for 40\n");
  int32_t first = Buffer_Create(16, kBufferGrow, 1);  // holds no save: applying it would fail
  int32_t second = Buffer_Create(16, kBufferGrow, 1);
  ASSERT_TRUE(Run_SaveToBuffer(second));
  Buffer_Get(second)->Seek(0, 0);
  EXPECT_TRUE(Run_QueueLoadBuffer(first));
  EXPECT_TRUE(Run_QueueLoadBuffer(second));
  EXPECT_TRUE(Run_ApplyQueuedLoad());
  EXPECT_NE(Buffer_Get(first), nullptr);
  EXPECT_NE(Buffer_Get(second), nullptr);

  // A buffer the game deletes while its load waits is simply not loaded.
  Buffer_Get(second)->Seek(0, 0);
  EXPECT_TRUE(Run_QueueLoadBuffer(second));
  Buffer_Delete(second);
  EXPECT_FALSE(Run_ApplyQueuedLoad());
  EXPECT_FALSE(Run_SaveToBuffer(second));
}

TEST_F(SaveGameTest, AnotherVersionChangesNothingAndItsBufferIsDeleted) {
  ASSERT_NO_FATAL_FAILURE(BuildGame({}));
  Start();
  Frames(1);
  Bytes bytes = Snapshot();
  Bytes foreign = bytes;
  foreign[0] = 0x52;  // 850
  test::WriteFile(save + "/old.sav", std::string(foreign.begin(), foreign.end()));
  Run_LoadGame("old.sav");
  EXPECT_EQ(BufferCount(), 1);
  EXPECT_FALSE(Run_ApplyQueuedLoad());
  EXPECT_EQ(BufferCount(), 0);
  EXPECT_EQ(Snapshot(), bytes);
}

TEST_F(SaveGameTest, APendingRoomChangeComesBackAndHappensAtTheEndOfTheLoadingFrame) {
  ASSERT_NO_FATAL_FAILURE(BuildGame({"room_goto(1); game_save(\"pending.sav\");", "", "", ""}));
  Start();
  Frames(3);
  EXPECT_EQ(g_CurrentRoomIndex, 1);
  Run_LoadGame("pending.sav");
  TakeOutput();
  Frames(1);
  // The loaded frame stops after its first pass, as the frame that asked for the change did.
  EXPECT_EQ(TakeOutput(), "");
  EXPECT_EQ(g_CurrentRoomIndex, 1);
  EXPECT_EQ(g_NewRoom, kNewRoomNone);
  Frames(1);
  EXPECT_EQ(TakeOutput().substr(0, 9), "2 room 1 ");
}

TEST_F(SaveGameTest, ADeactivatedInstanceComesBackDeactivatedInTheIdTableAndOutsideItsObjectsLists) {
  ASSERT_NO_FATAL_FAILURE(BuildGame({}));
  Start();
  CInstance* thing = g_RunRoom->m_Active.last;
  ASSERT_NE(thing, nullptr);
  ASSERT_EQ(thing->i_objindex, 1);
  int32_t id = thing->i_id;
  thing->i_deactivated = 1;
  g_RunRoom->ApplyActivation();
  ASSERT_EQ(Object_Get(1)->instances.count, 0);
  Bytes bytes = Snapshot();

  ASSERT_TRUE(LoadBytes(bytes));
  ASSERT_EQ(g_RunRoom->m_Deactivated.count, 1);
  CInstance* back = g_RunRoom->m_Deactivated.first;
  EXPECT_NE(back, thing) << "a new instance";
  EXPECT_EQ(back->i_id, id);
  EXPECT_EQ(back->i_deactivated, 1);
  EXPECT_EQ(Instance_Get(id), back);
  EXPECT_EQ(Object_Get(1)->instances.count, 0);
  EXPECT_EQ(Object_Get(0)->instances.count, 1) << "the active one joined its object's list";
  EXPECT_EQ(Snapshot(), bytes);
}

// A save taken in the step that deactivated, activated, destroyed or created instances, or changed their
// depths, loads back as the saving game went on: the frames after the load read the counts, the with
// walks, the finds, the ids and the order of the things' steps the saving game read in its next steps, in
// both engines. The changes of the step are applied only after its pass, so the save sees them pending.
TEST_F(SaveGameTest, ASaveTakenInTheStepOfItsChangesLoadsBackAsTheGameWentOn) {
  struct Case {
    const char* what;
    std::string before;  // step 1, after the 120 things were made
    std::string change;  // step 2, just before the save
  };
  const std::string everyThird = "with (obj_thing) if (n mod 3 == 0) ";
  const Case cases[] = {
      {"deactivated in the saving step", "", everyThird + "instance_deactivate_object(id);"},
      {"activated in the saving step", everyThird + "instance_deactivate_object(id);",
       "instance_activate_object(obj_thing);"},
      {"destroyed in the saving step", "", everyThird + "instance_destroy();"},
      {"created in the saving step, some deactivated at once", "",
       "for (global.k = 120; global.k < 126; global.k += 1) with (instance_create(0, 0, obj_thing)) {"
       " n = global.k; if (n mod 2 == 0) instance_deactivate_object(id); }"},
      {"deactivated a step before the save", everyThird + "instance_deactivate_object(id);", ""},
      // The activated join their object's list after the others, in the order they were deactivated,
      // whatever depth puts them first in the room.
      {"activated in the saving step at other depths",
       everyThird + "{ depth = 5 - (n mod 2) * 10; instance_deactivate_object(id); }",
       "instance_activate_object(obj_thing);"},
      // A new depth moves the instance in the room, not in its object's list. Each gets a depth of its own:
      // among equal new depths the room's order is the order of the changes, which the save does not hold.
      {"depth changed in the saving step", "", everyThird + "depth = 50 + n;"},
  };
  // Each step first tells what it finds, then makes the step's changes.
  const std::string report =
      "var s, k, f; s = string(global.t) + \" count \" + string(instance_count) + \" number \" + "
      "string(instance_number(obj_thing)); k = 0; with (all) k += 1; s += \" with \" + string(k) + \" things\";"
      "with (obj_thing) s += \" \" + string(n); s += \" find\";"
      "for (k = 0; k < 130; k += 1) { f = instance_find(obj_thing, k); if (f != noone) s += \" \" + string(f.n); }"
      "s += \" ids\"; for (k = 0; k < instance_count; k += 1) s += \" \" + string(instance_id[k]);"
      "show_debug_message(s);";
  struct RestoreEngine {
    ~RestoreEngine() { g_RunOptions.useBytecode = true; }
  } restore;
  for (bool bytecode : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bytecode ? ", bytecode" : ", tree"));
      Renew();
      g_RunOptions.useBytecode = bytecode;
      int32_t ctl =
          Object("obj_ctl", {{kEventOther, 2, "global.t = 0; global.steps = \"\";"},
                             {kEventStep, 2, Say("\"steps\" + global.steps") + "global.steps = \"\";"},
                             {kEventStep, 0,
                              "global.t += 1;" + report +
                                  "if (global.t == 1) { for (global.k = 0; global.k < 120; global.k += 1)"
                                  " with (instance_create(0, 0, obj_thing)) n = global.k;" +
                                  c.before + " } if (global.t == 2) { " + c.change + " game_save(\"step.sav\"); }"}});
      Object("obj_thing", {{kEventStep, 0, "global.steps += \" \" + string(n);"}}, false, 10);
      gamebuilder::Room room;
      room.name = "rm_only";
      room.instances = {{.object = ctl}};
      Room(room);
      ASSERT_TRUE(Load()) << LoadError();
      Start();
      Frames(4);
      std::string played = TakeOutput();
      size_t third = played.find("\n3 count ");
      ASSERT_NE(third, std::string::npos) << played;
      Run_LoadGame("step.sav");
      Frames(2);
      EXPECT_EQ(TakeOutput(), played.substr(third + 1));
    }
  }
}

TEST_F(SaveGameTest, ArraysNestedFarDeeperThanTheStackAllowsComeBackWhole) {
  // A linked list made of arrays, 200,000 deep, saved and cleared; its load applies at the next frame, which
  // steps again with the saved global.t and walks the list to its end.
  ASSERT_NO_FATAL_FAILURE(BuildGame({
      "var a, b, i; a = \"end\"; for (i = 0; i < 200000; i += 1) { b = 0; b[0] = a; a = b; }"
      "global.chain = a; game_save(\"deep.sav\"); global.chain = 0; game_load(\"deep.sav\");",
      "var c, n; c = global.chain; n = 0; while (is_array(c)) { c = c[0]; n += 1; }" +
          Say("\"depth \" + string(n) + \" \" + string(c)")}));
  Start();
  Frames(2);
  std::string played = TakeOutput();
  EXPECT_NE(played.find("depth 200000 end\n"), std::string::npos) << played;
  EXPECT_EQ(Diagnostics().find("WARNING"), std::string::npos);
}

// A real save of a game with a kept room, tiles, several instances and variables, cut and bent in every way
// a damaged or hostile file could be: each one is refused and the game stays exactly as it was.
TEST_F(SaveGameTest, DamagedSavesAreRefusedWithTheGameUnchanged) {
  ASSERT_NO_FATAL_FAILURE(BuildGame({"with (obj_thing) mark = \"text\"; room_goto(1);",
                                     "global.list = 7;"}));
  Start();
  Frames(3);
  const Bytes good = Snapshot();
  // What a load would have to touch to change the game, cheap enough to compare after every attempt; the
  // whole state is compared once after each series.
  auto fingerprint = [] {
    std::vector<intptr_t> f = {reinterpret_cast<intptr_t>(g_RunRoom), reinterpret_cast<intptr_t>(g_GlobalVariables),
                               g_InstanceIdTable.Count(), g_CurrentRoomIndex, g_NewRoom, g_NextInstanceId, g_NextTileId,
                               g_GameState.score, g_GameState.lives, g_GameState.frameCounter};
    for (CRoom* room : g_StoredRooms) f.push_back(reinterpret_cast<intptr_t>(room));
    for (int32_t i = 0; i < 2; ++i) f.push_back(Object_Get(i)->instances.count);
    return f;
  };
  auto before = fingerprint();
  auto unchanged = [&](const char* what, size_t at) {
    ASSERT_EQ(fingerprint(), before) << what << " at " << at;
  };
  auto wholeStateUnchanged = [&](const char* what) { EXPECT_EQ(Snapshot(), good) << what; };

  // The global variables' 10000 declaration flags are one long run of alike words, and the virtual keys 128
  // records of one shape: inside those, away from their edges, every 97th byte stands for the rest (each try
  // reads the whole flag run, which takes time).
  size_t flagsFrom = 0, flagsTo = 0;
  for (size_t at = 0; at + 4 + 40000 <= good.size() && flagsTo == 0; ++at) {
    int32_t word = 0;
    std::memcpy(&word, good.data() + at, 4);
    if (word == 10000) flagsFrom = at + 4, flagsTo = at + 4 + 40000;
  }
  ASSERT_NE(flagsTo, 0u);
  const size_t keysAt = good.size() - (8 + 128 * 44);
  auto tried = [&](size_t at) {
    bool inFlags = at >= flagsFrom + 64 && at < flagsTo - 64;
    bool inKeys = at >= keysAt + 8 + 2 * 44 && at < good.size() - 44;
    return (!inFlags && !inKeys) || at % 97 == 0;
  };

  for (size_t length = 0; length < good.size(); ++length) {
    if (!tried(length)) continue;
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_FALSE(LoadBytes(cut)) << "cut at " << length;
    ASSERT_NO_FATAL_FAILURE(unchanged("cut", length));
  }
  wholeStateUnchanged("cut");

  // The stored-room count is followed by the two id counters.
  Bytes pattern(12);
  int32_t words[3] = {static_cast<int32_t>(g_StoredRooms.size()), g_NextInstanceId, g_NextTileId};
  std::memcpy(pattern.data(), words, sizeof words);
  auto roomsAt = std::search(good.begin(), good.end(), pattern.begin(), pattern.end());
  ASSERT_NE(roomsAt, good.end());
  const size_t roomCount = static_cast<size_t>(roomsAt - good.begin());
  struct Bent {
    const char* what;
    size_t at;
    int32_t value;
  };
  const Bent bent[] = {
      {"room index past the rooms", 8, 2},
      {"negative room index", 8, -1},
      {"new-room code naming no room", 12, 42},
      {"new-room code of no meaning", 12, -7},
      {"huge room count", roomCount, 0x7FFFFFFF},
      {"negative room count", roomCount, -3},
      {"more rooms than the game has", roomCount, 3},
      {"the kept room's flag cleared", roomCount + 12, 0},  // its form is then read as what follows
  };
  for (const Bent& b : bent) {
    Bytes bad = good;
    std::memcpy(bad.data() + b.at, &b.value, 4);
    EXPECT_FALSE(LoadBytes(bad)) << b.what;
    ASSERT_NO_FATAL_FAILURE(unchanged(b.what, b.at));
  }
  wholeStateUnchanged("bent");

  // global.list's value made arrays each claiming every byte left of a 128 KB save: claimed again at every
  // level, the blocks would take gigabytes and half a minute before the save was refused.
  Bytes listValue = {'l', 'i', 's', 't', 0};
  test::AppendWord(&listValue, kValueReal);
  double seven = 7;
  listValue.resize(listValue.size() + 8);
  std::memcpy(listValue.data() + listValue.size() - 8, &seven, 8);
  auto listAt = std::search(good.begin(), good.end(), listValue.begin(), listValue.end());
  ASSERT_NE(listAt, good.end());
  Bytes greedy(good.begin(), listAt + 5);
  test::AppendGreedyArrays(&greedy, 128 * 1024);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LoadBytes(greedy));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_NO_FATAL_FAILURE(unchanged("greedy arrays", static_cast<size_t>(listAt - good.begin())));

  // At every byte up to the virtual keys a word made huge or negative (in turn): whatever is refused leaves
  // the game as it was, and what is accepted (a free number such as the score) is put right by loading the
  // good save again.
  for (size_t at = 0; at + 4 <= keysAt + 8; ++at) {
    if (!tried(at)) continue;
    Bytes bad = good;
    int32_t value = at % 2 == 0 ? 0x7FFFFFFF : -1;
    std::memcpy(bad.data() + at, &value, 4);
    if (LoadBytes(bad)) {
      ASSERT_TRUE(LoadBytes(good));
      before = fingerprint();
    }
    ASSERT_NO_FATAL_FAILURE(unchanged("word", at));
  }
  wholeStateUnchanged("word");
}

}  // namespace
