// The room table and the room order: the order's neighbours, lookups by index and name, rooms added and
// copied at run time, and what a room holds once loaded from its ROOM entry.
#include <gtest/gtest.h>

#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "RoomsFixture.h"

namespace {

class TableTest : public test::RoomsTest {};

// The order is written straight into g_RoomOrder with no game loaded, so the answers come from the
// order alone and -1 stands for no neighbour.
TEST_F(TableTest, NeighboursInTheRoomOrder) {
  struct Case {
    std::vector<int32_t> order;
    int32_t room, next, previous;
  };
  // Each row is order, room, expected next, expected previous. In {2, 0, 1} room 0 sits in the
  // middle, so next is 1 and previous is 2; room 5 is not listed and gets -1 both ways. In {1, 2,
  // 1, 3} room 1 is matched at its second place for both questions, giving 3 after it and 2 before
  // it.
  const Case cases[] = {
      {{2, 0, 1}, 0, 1, 2},  {{2, 0, 1}, 1, -1, 0}, {{2, 0, 1}, 2, 0, -1}, {{2, 0, 1}, 5, -1, -1},
      {{3}, 3, -1, -1},      {{}, 0, -1, -1},
      // A room twice in the order: next finds its last place before the end, previous its first after the start.
      {{1, 2, 1, 3}, 1, 3, 2}, {{1, 2, 1, 3}, 2, 1, 1},
  };
  for (const Case& c : cases) {
    g_RoomOrder = c.order;
    EXPECT_EQ(Room_Next(c.room), c.next) << "room " << c.room << " of " << testing::PrintToString(c.order);
    EXPECT_EQ(Room_Previous(c.room), c.previous) << "room " << c.room << " of " << testing::PrintToString(c.order);
  }
  g_RoomOrder = {};
  EXPECT_EQ(Room_First(), -1);
  EXPECT_EQ(Room_Last(), -1);
}

TEST_F(TableTest, LookupsAddDuplicateAndAssign) {
  // Both rooms name object 0 before any object has been added; obj_thing, the first one added
  // below, takes that index by the time the game loads.
  for (const char* name : {"rm_a", "rm_b"}) {
    gamebuilder::Room room;
    room.name = name;
    room.instances.push_back({.x = 4, .y = 8, .object = 0});
    Room(room);
  }
  // The gap uses up index 2, which makes rm_d room 3 and gives the lookups below a slot inside the
  // table that holds no room.
  game.AddGap(gamebuilder::GameBuilder::Kind::Room);
  gamebuilder::Room last;
  last.name = "rm_d";
  last.speed = 12;
  Room(last);
  Object("obj_thing", {});
  ASSERT_TRUE(Load()) << LoadError();

  // The count is of slots, not of rooms: rm_a, rm_b, the gap and rm_d. An index below it can
  // therefore still give nullptr.
  EXPECT_EQ(Room_GetCount(), 4);
  EXPECT_FALSE(Room_Exists(2));
  EXPECT_EQ(Room_Get(2), nullptr);
  EXPECT_EQ(Room_Get(-1), nullptr);
  EXPECT_STREQ(Room_GetName(1), "rm_b");
  EXPECT_STREQ(Room_GetName(2), "<undefined>");
  EXPECT_EQ(Room_FindByName("rm_d"), 3);
  EXPECT_EQ(Room_FindByName(""), -1) << "the empty slot's name finds nothing";
  EXPECT_EQ(Room_FindByName("RM_D"), -1);
  EXPECT_EQ(Room_First(), 0);
  EXPECT_EQ(Room_Last(), 3);

  // A new room goes at the end, so its index is the old count, 4, and its generated name carries
  // that index.
  EXPECT_EQ(Room_Add(), 4);
  EXPECT_STREQ(Room_GetName(4), "__newroom4");
  EXPECT_EQ(Room_Get(4)->m_entry->speed, 30);
  // A copy also goes at the end and gets a generated name instead of repeating rm_a, while its
  // instance entries come along.
  EXPECT_EQ(Room_Duplicate(0), 5);
  EXPECT_STREQ(Room_GetName(5), "__newroom5");
  EXPECT_EQ(Room_Duplicate(2), -1);
  // The copy has its own entries: adding to it leaves the original alone.
  Room_Get(5)->AddInstanceEntry(1, 1, 0);
  EXPECT_EQ(Room_Get(5)->m_entry->instances.size(), 2u);
  EXPECT_EQ(Room_Get(0)->m_entry->instances.size(), 1u);

  // The destination comes first and the source second: room 1 takes the speed of 12 from rm_d.
  EXPECT_TRUE(Room_Assign(1, 3));
  EXPECT_STREQ(Room_GetName(1), "rm_b") << "the slot keeps its name";
  EXPECT_EQ(Room_Get(1)->m_speed, 12);
  EXPECT_EQ(Room_Get(1)->m_Active.count, 0) << "its instances are made when it is entered";
  // Either side can make it fail: here the source is the gap, and in the next call the destination
  // 9 lies beyond the last slot, 5.
  EXPECT_FALSE(Room_Assign(1, 2));
  EXPECT_FALSE(Room_Assign(9, 0));
}

TEST_F(TableTest, ARoomAsLoadedFromItsEntry) {
  int32_t thing = Object("obj_thing", {});
  gamebuilder::Room r;
  r.name = "rm_full";
  r.caption = "Full";
  r.width = 800;
  r.height = 600;
  r.speed = 50;
  r.persistent = true;
  r.colour = 0x123456;
  r.showColour = false;
  r.viewsEnabled = true;
  r.clearViewBackground = true;
  r.clearDisplay = false;
  r.physics = true;
  // The fractions tell truncation from other conversions: -2.7 becomes -2 where rounding down
  // would give -3, and 9.8 becomes 9 where rounding to nearest would give 10.
  r.gravityX = -2.7f;
  r.gravityY = 9.8f;
  r.pixelsToMetres = 0.25f;
  r.backgrounds.resize(10);
  r.backgrounds[1] = {.visible = true, .foreground = true, .index = 3, .x = 5, .y = 6, .htiled = false,
                      .vtiled = true, .hspeed = 2, .vspeed = -1};
  r.backgrounds[9].visible = true;  // past the eighth: ignored
  r.views.resize(9);
  r.views[2] = {.visible = true, .viewX = 10, .viewY = 20, .viewWidth = 300, .viewHeight = 200, .portX = 1,
                .portY = 2, .portWidth = 600, .portHeight = 400, .hborder = 50, .vborder = 60, .hspeed = 3,
                .vspeed = 4, .follow = thing};
  r.views[8].visible = true;
  // The colour packs alpha in its top byte and the blend in the lower three, so 0x80FF0000 should
  // come out as alpha 128/255 and blend 0xFF0000.
  r.instances.push_back({.x = 30, .y = 40, .object = thing, .id = 100050, .xscale = 2, .yscale = 0.5f,
                         .colour = 0x80FF0000, .angle = 45});
  r.instances.push_back({.x = 1, .y = 1, .object = -1});  // makes no instance
  // Packed the same way as the instance's colour: the top byte 0xFF gives alpha 1 and the rest
  // gives blend 0x00FF00.
  r.tiles.push_back({.x = 7, .y = 8, .background = 2, .left = 16, .top = 32, .width = 8, .height = 4, .depth = 50,
                     .id = 10000005, .xscale = 2, .yscale = 3, .colour = 0xFF00FF00});
  Room(r);
  ASSERT_TRUE(Load()) << LoadError();

  const CRoom* room = Room_Get(0);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room->m_name, "rm_full");
  EXPECT_STREQ(room->m_caption, "Full");
  EXPECT_EQ(room->m_width, 800);
  EXPECT_EQ(room->m_height, 600);
  EXPECT_EQ(room->m_speed, 50);
  EXPECT_EQ(room->m_persistent, 1);
  EXPECT_EQ(room->m_colour, 0x123456);
  EXPECT_EQ(room->m_showColour, 0);
  EXPECT_EQ(room->m_enableViews, 1);
  EXPECT_EQ(room->m_clearViewBackground, 1);
  EXPECT_EQ(room->m_clearDisplay, 0);
  EXPECT_EQ(room->m_physics, 1);
  EXPECT_EQ(room->m_gravityX, -2) << "gravity is truncated toward zero";
  EXPECT_EQ(room->m_gravityY, 9);
  EXPECT_FLOAT_EQ(room->m_pixelsToMetres, 0.25f);
  const RoomBackground& layer = room->m_backgrounds[1];
  EXPECT_EQ(layer.visible, 1);
  EXPECT_EQ(layer.foreground, 1);
  EXPECT_EQ(layer.index, 3);
  EXPECT_EQ(layer.x, 5);
  EXPECT_EQ(layer.y, 6);
  EXPECT_EQ(layer.htiled, 0);
  EXPECT_EQ(layer.vspeed, -1);
  // The background set up above gives no blend, so this is the default.
  EXPECT_EQ(layer.blend, 0xFFFFFF);
  EXPECT_EQ(room->m_backgrounds[0].index, -1) << "an entry without settings keeps the defaults";
  const RoomView& view = room->m_views[2];
  EXPECT_EQ(view.visible, 1);
  EXPECT_EQ(view.viewWidth, 300);
  EXPECT_EQ(view.portHeight, 400);
  EXPECT_EQ(view.hborder, 50);
  EXPECT_EQ(view.vspeed, 4);
  EXPECT_EQ(view.objectFollowed, thing);
  EXPECT_EQ(view.surfaceId, -1);
  // The entry with object -1 is still kept in the list; it is only passed over when the room is
  // entered, which is why one instance is active further down.
  ASSERT_EQ(room->m_entry->instances.size(), 2u);
  EXPECT_EQ(room->m_entry->instances[0].id, 100050);
  EXPECT_EQ(room->m_entry->instances[0].creationCode, -1);
  ASSERT_EQ(room->m_entry->tiles.size(), 1u);
  EXPECT_EQ(room->m_entry->tiles[0].depth, 50);

  // Entering it: the entry's instance with its scale, angle, blend and alpha; the tile.
  Start();
  ASSERT_NE(g_RunRoom, nullptr);
  ASSERT_EQ(g_RunRoom->m_Active.count, 1);
  const CInstance* instance = g_RunRoom->m_Active.first;
  EXPECT_EQ(instance->i_id, 100050);
  EXPECT_EQ(instance->i_x, 30);
  EXPECT_EQ(instance->i_imagescalex, 2);
  EXPECT_EQ(instance->i_imagescaley, 0.5f);
  EXPECT_EQ(instance->i_imageangle, 45);
  EXPECT_EQ(instance->i_imageblend, 0xFF0000);
  EXPECT_FLOAT_EQ(instance->i_imagealpha, 128.0f / 255.0f);
  ASSERT_EQ(g_RunRoom->m_tiles.size(), 1u);
  const RoomTile& tile = g_RunRoom->m_tiles[0];
  EXPECT_EQ(tile.id, 10000005);
  EXPECT_EQ(tile.depth, 50);
  EXPECT_EQ(tile.yscale, 3);
  EXPECT_EQ(tile.blend, 0x00FF00);
  EXPECT_EQ(tile.alpha, 1);
  EXPECT_EQ(tile.visible, 1);
}

// The id counter starts at 100010, so the two added entries get 100011 and 100012, clear of the
// 100001 already used in rm_a.
TEST_F(TableTest, InstanceEntriesAddedToARoomAppearWhenItIsEntered) {
  int32_t thing = Object("obj_thing", {{gamebuilder::kEventCreate, 0, "show_debug_message(string(id));"}});
  gamebuilder::Room a;
  a.name = "rm_a";
  a.instances.push_back({.object = thing});
  // The change to room 1 waits for the end of a frame, so Start prints only rm_a's instance and
  // the added ones are created during Frames(1).
  a.creationCode = "room_goto(1);";
  Room(a);
  gamebuilder::Room b;
  b.name = "rm_b";
  Room(b);
  game.header.lastInstanceId = 100010;
  ASSERT_TRUE(Load()) << LoadError();
  // Adding an entry hands out its id at once, though no instance exists yet; the create events
  // later print these same ids.
  EXPECT_EQ(Room_Get(1)->AddInstanceEntry(3.9f, -2.5f, thing), 100011);
  EXPECT_EQ(Room_Get(1)->AddInstanceEntry(0, 0, thing), 100012);
  EXPECT_EQ(Room_Get(1)->m_entry->instances[0].x, 3) << "truncated";
  // Toward zero again: -2.5 is stored as -2, not -3.
  EXPECT_EQ(Room_Get(1)->m_entry->instances[0].y, -2);
  Start();
  EXPECT_EQ(TakeOutput(), "100001\n");
  Frames(1);
  EXPECT_EQ(TakeOutput(), "100011\n100012\n");
}

}  // namespace
