// Room switching in whole games: room_goto and its kin, persistent instances carried from room to room,
// persistent rooms kept as they were left, game_restart, a room change asked for while a room is being
// entered, and room indexes that name no room.
#include <gtest/gtest.h>

#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "RoomsFixture.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

std::string Say(const std::string& text) { return "show_debug_message(" + text + ");"; }

class SwitchTest : public test::RoomsTest {
 protected:
  // A room holding one instance of each object, with a creation code that names the room.
  int32_t AddRoom(const std::string& name, std::vector<int32_t> objects, bool persistent = false) {
    gamebuilder::Room room;
    room.name = name;
    room.persistent = persistent;
    for (int32_t object : objects) room.instances.push_back({.object = object});
    room.creationCode = Say("\"creation \" + string(room)");
    return Room(room);
  }
  // An object whose step runs the moves one per frame (global.moves counts them; set at game start).
  int32_t Mover(const std::vector<std::string>& moves) {
    std::string step = "global.moves += 1;";
    for (size_t i = 0; i < moves.size(); ++i)
      step += "if (global.moves == " + std::to_string(i + 1) + ") { " + moves[i] + " }";
    return Object("obj_mover", {{kEventOther, 2, "global.moves = 0;"},
                                {kEventOther, 4, Say("\"room start \" + string(room)")},
                                {kEventOther, 5, Say("\"room end \" + string(room)")},
                                {kEventStep, 0, step}});
  }
};

TEST_F(SwitchTest, GotoNextRestartAndPreviousAtTheEndOfTheFrame) {
  int32_t mover = Mover({"room_goto_next(); " + Say("\"still in \" + string(room)"), "room_goto(2);", "room_restart();",
                         "room_goto_previous();", "game_end();"});
  for (const char* name : {"rm_a", "rm_b", "rm_c"}) AddRoom(name, {mover});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(10);
  End();
  EXPECT_EQ(TakeOutput(),
            "creation 0\nroom start 0\n"
            "still in 0\nroom end 0\ncreation 1\nroom start 1\n"
            "room end 1\ncreation 2\nroom start 2\n"
            "room end 2\ncreation 2\nroom start 2\n"
            "room end 2\ncreation 1\nroom start 1\n"
            "room end 1\n");
}

TEST_F(SwitchTest, PersistentInstancesKeepTheirIdAndVariablesWithoutASecondCreate) {
  int32_t keeper = Object("obj_keeper",
                          {{kEventCreate, 0, "hp = 10;" + Say("\"keeper create \" + string(id)")},
                           {kEventOther, 4, "hp += 1;" + Say("\"keeper \" + string(id) + \" hp \" + string(hp)")}},
                          true);
  int32_t mover = Mover({"room_goto_next();", "room_goto_previous();", "game_end();"});
  AddRoom("rm_a", {keeper, mover});
  AddRoom("rm_b", {mover});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(10);
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->m_Active.count, 2);
  End();
  // The carried keeper comes after rm_b's own instance. Back in rm_a, whose entry makes an instance with
  // the keeper's id, that instance takes the carried keeper's fields: no second instance is made.
  EXPECT_EQ(TakeOutput(),
            "keeper create 100001\ncreation 0\nkeeper 100001 hp 11\nroom start 0\n"
            "room end 0\ncreation 1\nroom start 1\nkeeper 100001 hp 12\n"
            "room end 1\ncreation 0\nkeeper 100001 hp 13\nroom start 0\n"
            "room end 0\n");
}

TEST_F(SwitchTest, APersistentRoomIsKeptAsItWasLeft) {
  int32_t counter = Object("obj_counter", {{kEventCreate, 0, "n = 0;" + Say("\"counter create\"")},
                                           {kEventStep, 0, "n += 1;"},
                                           {kEventOther, 4, Say("\"counter at \" + string(n)")}});
  int32_t mover = Mover({"", "room_goto(1);", "room_goto(0);", "game_end();"});
  AddRoom("rm_kept", {counter, mover}, true);
  AddRoom("rm_other", {mover});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(10);
  EXPECT_EQ(g_InstanceIdTable.Count(), 2) << "the kept room's instances are back in the id table, once";
  End();
  EXPECT_EQ(TakeOutput(),
            "counter create\ncreation 0\ncounter at 0\nroom start 0\n"
            "room end 0\ncreation 1\nroom start 1\n"
            "room end 1\ncounter at 2\nroom start 0\n"  // no create, no creation code; its step count kept
            "room end 0\n");
}

TEST_F(SwitchTest, RestartEndsTheGameAndStartsAgainFresh) {
  int32_t counter = Object("obj_counter", {{kEventCreate, 0, Say("\"create\"")},
                                           {kEventOther, 2, Say("\"game start\"")},
                                           {kEventOther, 3, Say("\"game end\"")}},
                           true);
  int32_t mover = Mover({"room_goto(1);", "game_restart();", "room_goto(1);"});
  AddRoom("rm_kept", {counter, mover}, true);
  AddRoom("rm_next", {mover});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(1);
  EXPECT_EQ(TakeOutput(), "create\ngame start\ncreation 0\nroom start 0\nroom end 0\ncreation 1\nroom start 1\n");
  Frames(1);
  // The persistent instance ends with the game; the persistent room starts afresh.
  EXPECT_EQ(TakeOutput(), "room end 1\ngame end\ncreate\ngame start\ncreation 0\nroom start 0\n");
  EXPECT_EQ(g_InstanceIdTable.Count(), 2);
}

TEST_F(SwitchTest, ARoomChangeAskedForWhileEnteringStopsTheRest) {
  // A create event that leaves the room: later instances get their create event only when persistent,
  // and neither game start nor room start is raised; the room's creation code still runs.
  int32_t jumper = Object("obj_jumper", {{kEventCreate, 0, Say("\"jumper create\"") + "room_goto(1);"},
                                         {kEventOther, 4, Say("\"jumper room start\"")}});
  int32_t plain = Object("obj_plain", {{kEventCreate, 0, Say("\"plain create\"")},
                                       {kEventOther, 2, Say("\"plain game start\"")}});
  int32_t keeper = Object("obj_keeper", {{kEventCreate, 0, Say("\"keeper create\"")}}, true);
  gamebuilder::Room first;
  first.name = "rm_first";
  first.instances = {{.object = jumper}, {.object = plain}, {.object = keeper}};
  first.creationCode = Say("\"creation 0\"");
  Room(first);
  gamebuilder::Room second;
  second.name = "rm_second";
  second.creationCode = Say("\"creation 1\"");
  Room(second);
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  EXPECT_EQ(TakeOutput(), "jumper create\nkeeper create\ncreation 0\n");
  Frames(1);
  EXPECT_EQ(TakeOutput(), "creation 1\n");
  EXPECT_EQ(g_CurrentRoomIndex, 1);
}

TEST_F(SwitchTest, RoomsThatDoNotExistEndTheGameWithAnError) {
  struct Case {
    const char* first;  // the first frame's move, then the second frame's
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"", "room_goto(99);", "Unexisting room number: 99"},
      {"", "room = -5;", "Unexisting room number: -5"},
      {"", "room_goto_previous();", "Moving to previous room before the first room."},
      {"room_goto(1);", "room_goto_next();", "Moving to next room after the last room."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Renew();
    int32_t mover = Mover({c.first, c.code, Say("\"a later\" + \" move\"")});  // the report quotes the source
    AddRoom("rm_a", {mover});
    AddRoom("rm_b", {mover});
    ASSERT_TRUE(Load()) << LoadError();
    Start();
    Frames(5);
    EXPECT_EQ(g_Running, 0);
    std::string out = TakeOutput();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("a later move"), std::string::npos) << "the game quits after the frame";
    EXPECT_EQ(g_ProcessExitCode, 1);
  }
}

// A game that cannot be started ends at once, as a failure.
TEST_F(SwitchTest, AGameWithoutRoomsEndsAtOnce) {
  Object("obj_unused", {});
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  EXPECT_EQ(Frames(5), 1);
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_ProcessExitCode, 1);
  EXPECT_NE(diagnostics.text.find("No room to start: the room order is empty\n"), std::string::npos);
}

// The error comes before any event ran: it is told alone, not as the report of an event (preparing the
// objects' events leaves the last one prepared behind) and object.
TEST_F(SwitchTest, AnOrderNamingAMissingRoomIsAnError) {
  int32_t mover = Mover({});
  Object("obj_last", {{kEventOther, 5, Say("\"room end\"")}});
  AddRoom("rm_a", {mover});
  game.header.roomOrder = std::vector<int32_t>{7, 0};
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(5);
  EXPECT_EQ(g_Running, 0);
  std::string out = TakeOutput();
  EXPECT_NE(out.find("ERROR!!! :: Unexisting room number: 7\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("for object"), std::string::npos) << out;
  EXPECT_EQ(g_ProcessExitCode, 1);
}

// The order's neighbours as game code reads them (-1 at either end, for a room outside the order and for
// one that does not exist), and the save and load built-ins, which return -1 whatever they are given.
TEST_F(SwitchTest, NeighbourAndSaveBuiltInsFromGameCode) {
  int32_t idle = Object("obj_idle", {});
  AddRoom("rm_a", {idle});
  AddRoom("rm_b", {idle});
  gamebuilder::Room first;
  first.name = "rm_c";
  first.creationCode =
      "var s, r; s = \"\";"
      "for (r = -1; r <= 4; r += 1) s += string(room_previous(r)) + \"/\" + string(room_next(r)) + \" \";" +
      Say("s") + Say("string(game_save(5)) + string(game_load(\"none\")) + string(game_save_buffer(\"b\"))") +
      "game_end();";
  Room(first);
  AddRoom("rm_out", {idle});
  game.header.roomOrder = std::vector<int32_t>{2, 0, 1};
  ASSERT_TRUE(Load()) << LoadError();
  Start();
  Frames(2);
  End();
  EXPECT_EQ(TakeOutput(), "-1/-1 2/1 0/-1 -1/0 -1/-1 -1/-1 \n-1-1-1\n");
}

}  // namespace
