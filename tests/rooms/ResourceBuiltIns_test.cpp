// The script, timeline, object, room and asset built-ins in running games: running scripts by index, name
// lookups over every kind of resource, parent chains, and edits of objects, rooms and timelines, including
// a timeline moment that clears, replaces or deletes the code it is running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "RoomsFixture.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;

// Prints the value on a line of its own, marked so that it stands apart from error reports.
std::string Show(const std::string& expression) { return "show_debug_message(\"= \" + string(" + expression + "));\n"; }

class ResourceBuiltIns : public test::RoomsTest {
 protected:
  void TearDown() override {
    // The running game is torn down first; the background and sound tables are emptied after it,
    // so that indices from one test do not carry over into the next.
    RoomsTest::TearDown();
    Background_Free();
    Sound_FreeAll();
  }
  // A room holding one instance of the object, first in the room order; returns the room's index.
  int32_t RoomWith(int32_t object, const std::string& name = "rm_test") {
    gamebuilder::Room room;
    room.name = name;
    // The x of 7 is what the script tests read back as the caller's own position, so changing it
    // changes their expected output.
    room.instances.push_back({.x = 7, .y = 0, .object = object});
    return Room(room);
  }
  // An object whose parent is given (it may be added later).
  int32_t Child(const std::string& name, int32_t parent, std::vector<gamebuilder::Event> events = {}) {
    gamebuilder::Object object;
    object.name = name;
    // The parent is kept as a plain index, so it may name an object that gets that index only
    // later. The looping parent chain is built this way.
    object.parent = parent;
    object.events = std::move(events);
    return game.AddObject(object);
  }
  // Loads, starts and turns the frames; the game's output.
  std::string Run(int32_t frames = 0) {
    // A fatal ASSERT only works in a function that returns void, so a failed load is recorded here
    // and the run goes on to Start regardless.
    EXPECT_TRUE(Load()) << LoadError() << output.text;
    Start();
    Frames(frames);
    // With no frames turned, the text comes from starting the game alone, which is enough for
    // tests whose code sits in a create event.
    return TakeOutput();
  }
};

// The values the game showed, one a line, without the error reports between them.
std::string Shown(const std::string& output) {
  // Characters gather in line until a newline ends it, so trailing text without a newline is
  // dropped. For example "= 7\nsome report\n= 2\n" gives "7\n2\n".
  std::string lines, line;
  for (char c : output) {
    if (c != '\n') {
      line += c;
      continue;
    }
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix. A shown text that itself holds a newline keeps only its first line, as just that one
    // carries the mark.
    if (line.rfind("= ", 0) == 0) lines += line.substr(2) + "\n";
    line.clear();
  }
  return lines;
}

// The caller stands at x 7 and the helper at x 30. The first two values count the arguments after
// the script index, the third is the caller's own x, and the last must be 7 again: 30 would mean
// that other still pointed at the helper.
TEST_F(ResourceBuiltIns, ScriptExecuteRunsTheScriptWithSelfAndOther) {
  game.AddScript("scr_count", "return argument_count;");
  game.AddScript("scr_x", "return x;");
  game.AddScript("scr_other_x", "return other.x;");
  int32_t helper = Object("obj_helper", {});
  int32_t o = Object(
      "obj_caller",
      {{kEventCreate, 0,
        Show("script_execute(scr_count)") + Show("script_execute(scr_count, 1, 2)") + Show("script_execute(scr_x)") +
            "var h; h = instance_create(30, 0, obj_helper); with (h) " + Show("script_execute(scr_other_x)")}});
  (void)helper;
  RoomWith(o);
  EXPECT_EQ(Shown(Run()), "0\n2\n7\n7\n") << "inside with, other is the instance that ran it";
}

// Source text cannot pass more than sixteen arguments; compiled code can. The first 15 after the script
// index reach the script, and the caller's argument count comes back afterwards.
TEST_F(ResourceBuiltIns, ScriptExecutePassesAtMostFifteenArguments) {
  // The scripts are called straight from the test, so the game is loaded but never started and
  // needs no room.
  int32_t count = game.AddScript("scr_count", "return argument_count;");
  // Adding up the arguments checks which values arrive, where the other script only checks how
  // many.
  int32_t sum =
      game.AddScript("scr_sum", "var s, i; s = 0; for (i = 0; i < argument_count; i += 1) s += argument[i]; return s;");
  ASSERT_TRUE(Load()) << LoadError() << output.text;
  for (auto [script, expected] : {std::pair{count, 15.0}, std::pair{sum, 120.0}}) {
    // Slot 0 holds the script index and slots 1 to 20 hold the numbers 1 to 20. If the first
    // fifteen pass, the sum is 1 + 2 + ... + 15 = 120; if all twenty did, it would be 210.
    std::vector<ScriptValue> args(21);
    for (size_t i = 0; i < args.size(); ++i) ScriptValue_InitReal(&args[i], i == 0 ? script : static_cast<double>(i));
    ScriptValue result;
    // A count of 2 plays the part of a calling script. It differs from both 0 and 15, so a count
    // left over from the inner call or reset to nothing would show.
    g_ArgumentCounts.count = 2;
    ASSERT_TRUE(test::CallBuiltIn("script_execute", &result, args));
    EXPECT_EQ(result.kind, kValueReal);
    EXPECT_EQ(result.real, expected) << script;
    EXPECT_EQ(g_ArgumentCounts.count, 2) << "the caller's count is restored";
    // The count is global, so it goes back to zero before the next round and before the teardown.
    g_ArgumentCounts.count = 0;
  }
}

// Three wrong ways to name a script are tried: its name as text, an index past the only script,
// and a negative index. Each gives 0, and the final "done" shows that the create code carries on
// after the reports.
TEST_F(ResourceBuiltIns, ScriptExecuteOfNoScriptReportsAndGivesZero) {
  game.AddScript("scr_one", "return 1;");
  int32_t o = Object("obj_caller", {{kEventCreate, 0,
                                     Show("script_execute(\"scr_one\")") + Show("script_execute(5)") +
                                         Show("script_execute(-1)") + Show("\"done\"")}});
  RoomWith(o);
  // The whole output is kept because the reports are unmarked lines, which Shown leaves out.
  std::string output = Run();
  EXPECT_EQ(Shown(output), "0\n0\n0\ndone\n");
  size_t reports = 0;
  // Each search starts one character past the last hit, so every report is counted once, and one
  // report per bad call is expected.
  for (size_t at = output.find("Trying to execute non-existing script."); at != std::string::npos;
       at = output.find("Trying to execute non-existing script.", at + 1))
    ++reports;
  EXPECT_EQ(reports, 3u) << output;
}

// Calling itself through script_execute ends at the machine's nesting limit, as a direct call does.
TEST_F(ResourceBuiltIns, AScriptExecutingItselfStopsAtTheStackLimit) {
  // The script has no way out of its recursion, so only the limit can end it.
  game.AddScript("scr_forever", "return script_execute(scr_forever);");
  int32_t o = Object("obj_caller", {{kEventCreate, 0, "script_execute(scr_forever);\n" + Show("\"after\"")}});
  RoomWith(o);
  std::string output = Run();
  // The overflow is looked for in the diagnostics, while the text shown by the event that made the
  // call is looked for in the game's output.
  EXPECT_NE(diagnostics.text.find("Stack overflow"), std::string::npos) << diagnostics.text;
  EXPECT_NE(output.find("after"), std::string::npos) << output;
}

TEST_F(ResourceBuiltIns, AssetsAreFoundByNameOverEveryKind) {
  int32_t object = Object("obj_both", {});
  game.AddScript("obj_both", "return 0;");  // an object and a script share the name: the object wins
  int32_t script = game.AddScript("scr_only", "return 0;");
  int32_t sprite = game.AddSprite({.name = "spr_thing"});
  int32_t sound = game.AddSound({.name = "snd_thing", .fileName = "thing.wav"});
  int32_t background = game.AddBackground({.name = "bg_thing"});
  int32_t path = game.AddPath({.name = "pth_thing"});
  int32_t timeline = game.AddTimeline({.name = "tl_thing"});
  std::string code;
  // Each name yields one line, its index and its kind separated by a space. The room name is the
  // default one from RoomWith; the room is added only after this text is built, which works
  // because the lookup happens when the game runs.
  for (const char* name : {"obj_both", "scr_only", "spr_thing", "snd_thing", "bg_thing", "pth_thing", "tl_thing",
                           "rm_test", "c_red", "nothing", "OBJ_BOTH"})
    code += Show(std::string("string(asset_get_index(\"") + name + "\")) + \" \" + string(asset_get_type(\"" + name +
                 "\"))");
  code += Show("string(asset_get_index(3)) + \" \" + string(asset_get_type(3))");
  int32_t o = Object("obj_ask", {{kEventCreate, 0, code}});
  int32_t room = RoomWith(o);
  // The kind number matters as much as the index here: an object and a script can have the same
  // index, and only kind 0 against kind 6 tells which of the two was found.
  auto line = [](int32_t index, int32_t type) { return std::to_string(index) + " " + std::to_string(type) + "\n"; };
  // The lines must stay in the order of the name list above, with the lookup by number last.
  EXPECT_EQ(Shown(Run()), line(object, 0) + line(script, 6) + line(sprite, 1) + line(sound, 2) + line(background, 4) +
                              line(path, 5) + line(timeline, 8) + line(room, 3) +
                              "255 -1\n"        // a constant has a value but no kind
                              "-1 -1\n-1 -1\n"  // names are exact
                              "-1 -1\n");       // a name must be a text
}

TEST_F(ResourceBuiltIns, AncestorsAreFoundUpTheParentChainEvenWhenItLoops) {
  int32_t grand = Object("obj_grand", {});
  int32_t parent = Child("obj_parent", grand);
  int32_t child = Child("obj_child", parent);
  // This relies on indices being handed out in order: obj_loop_a takes child + 1, so child + 2 is
  // the index obj_loop_b gets on the next line. Adding an object between them would break the
  // loop.
  int32_t loopA = Child("obj_loop_a", child + 2);  // obj_loop_a <- obj_loop_b <- obj_loop_a
  int32_t loopB = Child("obj_loop_b", loopA);
  int32_t lone = Object("obj_lone", {});
  struct Case {
    int32_t object, ancestor;
    int32_t expected;
  };
  // An object is not its own ancestor, and -1 counts as an ancestor of an object whose chain ends.
  // Looking for obj_lone from obj_loop_a never meets it, so the walk has to notice the loop to
  // finish at all. A missing object gives -1 rather than 0.
  const Case cases[] = {
      {child, grand, 1}, {child, parent, 1}, {child, child, 0}, {parent, child, 0}, {lone, -1, 1},
      {child, -1, 1},    {loopA, loopB, 1},  {loopA, lone, 0},  {99, grand, -1},
  };
  std::string code;
  for (const Case& c : cases)
    code += Show("object_is_ancestor(" + std::to_string(c.object) + ", " + std::to_string(c.ancestor) + ")");
  int32_t o = Object("obj_ask", {{kEventCreate, 0, code}});
  RoomWith(o);
  std::string expected;
  // The expected text is built from the same table as the code, so a case added there is checked
  // without further edits.
  for (const Case& c : cases) expected += std::to_string(c.expected) + "\n";
  EXPECT_EQ(Shown(Run()), expected);
}

// A new parent takes effect at once for inherited events; a cycle or a missing parent is refused.
TEST_F(ResourceBuiltIns, ParentsChangeAndCyclesAreRefused) {
  // Event 10 of the "other" group is the one that event_user(0) runs.
  int32_t base = Object("obj_base", {{kEventOther, 10, Show("\"base user event\"")}});
  int32_t a = Object("obj_a", {});
  Child("obj_b", a);
  // The instance is created before any parent is set, so the later calls show that existing
  // instances follow the change too. Any output from the first event_user call would appear ahead
  // of the first parent index.
  int32_t o = Object("obj_ask", {{kEventCreate, 0,
                                  "var i; i = instance_create(0, 0, obj_a);\n"
                                  "with (i) event_user(0);\n"  // nothing yet
                                  "object_set_parent(obj_a, obj_base);\n" +
                                      Show("object_get_parent(obj_a)") + "with (i) event_user(0);\n" +
                                      "object_set_parent(obj_a, obj_a);\n"  // itself
                                      "object_set_parent(obj_a, obj_b);\n"  // its own child
                                      "object_set_parent(obj_a, 99);\n" +   // no such object
                                      Show("object_get_parent(obj_a)") +
                                      "object_set_parent(obj_a, -5);\n" + Show("object_get_parent(obj_a)") +
                                      "with (i) event_user(0);\n"}});
  RoomWith(o);
  std::string output = Run();
  // The second parent index equals the first, so the three refused calls left the parent alone.
  // Setting -5 is no error but removes the parent, read back as -1, after which event_user shows
  // nothing.
  EXPECT_EQ(Shown(output), std::to_string(base) + "\nbase user event\n" + std::to_string(base) + "\n-1\n");
  EXPECT_NE(output.find("Creating a cycle in the parent relation."), std::string::npos) << output;
  EXPECT_NE(output.find("Setting a non-existing parent."), std::string::npos) << output;
}

TEST_F(ResourceBuiltIns, ObjectSettingsAreReadAndChanged) {
  Object("obj_target", {});
  // Fractions are treated by type: a depth of -7.9 becomes -7, cut towards zero, and a mask of 2.5
  // becomes 2. For the yes-or-no settings 0.5 counts as true and 0.4 as false.
  int32_t o = Object("obj_ask",
                     {{kEventCreate, 0,
                       "object_set_depth(obj_target, -7.9);\n"
                       "object_set_solid(obj_target, 0.5);\n"
                       "object_set_visible(obj_target, 0.4);\n"
                       "object_set_sprite(obj_target, 3);\n"
                       "object_set_mask(obj_target, 2.5);\n" +
                           Show("object_get_depth(obj_target)") + Show("object_get_solid(obj_target)") +
                           Show("object_get_visible(obj_target)") + Show("object_get_sprite(obj_target)") +
                           Show("object_get_mask(obj_target)") + Show("object_get_physics(obj_target)") +
                           Show("object_get_depth(77)") + Show("object_get_name(77)") + "var n; n = object_add();\n" +
                           Show("object_get_name(n)") + Show("object_delete(77)") + Show("object_delete(n)") +
                           Show("object_exists(n)") + "object_event_add(obj_target, 0, 0, \"x = 1\");\n"}});
  RoomWith(o);
  std::string output = Run();
  // The added object is named after its index: obj_target and obj_ask take 0 and 1, so it is
  // number 2. For the missing object 77 the depth is -1, the name is "<undefined>" and the
  // deletion gives 0.
  EXPECT_EQ(Shown(output), "-7\n1\n0\n3\n2\n0\n-1\n<undefined>\n__newobject2\n0\n1\n0\n");
  EXPECT_NE(output.find("Trying to delete non-existing object."), std::string::npos) << output;
  EXPECT_NE(diagnostics.text.find("object_event_add :: deprecated function\n"), std::string::npos);
}

// Room edits change the stored room: they show the next time it is entered, not in the running copy.
TEST_F(ResourceBuiltIns, RoomEditsTakeEffectWhenTheRoomIsNextEntered) {
  // The marker reports its position when created, so its line appears only once the room it was
  // added to is entered.
  int32_t marker = Object("obj_marker", {{kEventCreate, 0, Show("\"marker \" + string(x) + \" \" + string(y)")}});
  int32_t shower = Object("obj_shower", {{kEventCreate, 0, Show("\"width \" + string(room_width)")}});
  (void)marker;
  int32_t o =
      Object("obj_editor",
             {{kEventCreate, 0,
               "room_set_width(rm_a, 123);\n"
               "room_set_width(rm_b, 300);\n"
               "room_set_caption(rm_b, \"second\");\n"
               "room_set_persistent(rm_b, 1);\n"
               "room_set_view(rm_b, 8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);\n"
               "room_set_view(rm_b, 1, 1, 10.4, 20.6, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8, obj_marker);\n"
               "room_set_background(rm_b, 2, 1, 0, 5, 10, 20, 0, 1, 1.5, 2.5, 0.5);\n" +
                   Show("\"width \" + string(room_width)") + Show("room_instance_add(rm_b, 10.7, 20.2, obj_marker)") +
                   Show("room_instance_add(99, 0, 0, obj_marker)") + Show("room_duplicate(99)") +
                   Show("room_tile_add(rm_b, 42, 0, 0, 8, 8, 0, 0, 0)") + "room_goto(rm_b);\n"}});
  // This room is added before rm_b and is therefore the one the game starts in, which makes the
  // edits to rm_a edits of the running room.
  int32_t a = RoomWith(o, "rm_a");
  gamebuilder::Room second;
  second.name = "rm_b";
  // The explicit id sets the highest one in use, so the instance added by the script gets 100501.
  second.instances.push_back({.x = 0, .y = 0, .object = shower, .id = 100500});
  int32_t b = Room(second);
  (void)a;
  // Run is not used because the output is needed in two parts, before and after the change of
  // room.
  ASSERT_TRUE(Load()) << LoadError() << output.text;
  Start();
  std::string output = TakeOutput();
  // The running room still shows 640 although its stored width was just set to 123. After the new
  // id come the results for a missing room, -1 from adding an instance and 0 from duplicating, and
  // -1 for a tile with a missing background.
  EXPECT_EQ(Shown(output), "width 640\n100501\n-1\n0\n-1\n") << "the next id after the highest given so far";
  EXPECT_NE(output.find("Trying to duplicate non-existing room."), std::string::npos) << output;
  EXPECT_NE(output.find("Background does not exist."), std::string::npos) << output;
  // room_goto does not switch rooms on the spot; the move comes with the next frame, so the lines
  // of rm_b belong to the second part.
  Frames(1);
  // The instance position 10.7, 20.2 is cut to 10 20, whereas the view position below is rounded.
  EXPECT_EQ(Shown(TakeOutput()), "width 300\nmarker 10 20\n");
  const CRoom* stored = Room_Get(b);
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored->m_caption, "second");
  EXPECT_EQ(stored->m_persistent, 1);
  // The call gave 10.4, 20.6 as the position, which round to 10 and 21, and then 1 to 8 for the
  // port, borders and speeds. Using a different number for each makes a swapped field show up.
  const RoomView& view = stored->m_views[1];
  EXPECT_EQ(view.viewX, 10);
  EXPECT_EQ(view.viewY, 21);
  EXPECT_EQ(view.portWidth, 3);
  EXPECT_EQ(view.vspeed, 8);
  EXPECT_EQ(view.objectFollowed, marker);
  const RoomBackground& layer = stored->m_backgrounds[2];
  EXPECT_EQ(layer.visible, 1);
  EXPECT_EQ(layer.index, 5);
  EXPECT_EQ(layer.htiled, 0);
  // Speeds and alpha of a background layer keep their fractions, unlike the view's whole-number
  // position.
  EXPECT_FLOAT_EQ(layer.vspeed, 2.5f);
  EXPECT_FLOAT_EQ(layer.alpha, 0.5f);
  EXPECT_EQ(Room_Get(a)->m_width, 123);
}

// An assigned room is a copy: entries added to it later stay its own.
TEST_F(ResourceBuiltIns, AnAssignedRoomKeepsItsOwnEntries) {
  // The instance is added only after the first assignment, so it must land in rm_c alone. The last
  // assignment names a missing room and has to leave rm_c as it was.
  int32_t o = Object("obj_editor", {{kEventCreate, 0,
                                     "room_assign(rm_c, rm_b);\n"
                                     "room_instance_add(rm_c, 1, 1, obj_editor);\n"
                                     "room_assign(rm_c, 99);\n"}});
  RoomWith(o, "rm_a");
  gamebuilder::Room second;
  second.name = "rm_b";
  second.caption = "copied";
  int32_t b = Room(second);
  gamebuilder::Room third;
  third.name = "rm_c";
  int32_t c = Room(third);
  std::string output = Run();
  EXPECT_NE(output.find("Error assigning a room."), std::string::npos) << output;
  ASSERT_NE(Room_Get(c), nullptr);
  // The caption shows two things at once: the first assignment copied it, and the failed one did
  // not wipe it.
  EXPECT_STREQ(Room_Get(c)->m_caption, "copied");
  ASSERT_NE(Room_Get(c)->m_entry, nullptr);
  EXPECT_EQ(Room_Get(c)->m_entry->instances.size(), 1u);
  // A room without added entries may have no entry record at all, so a null pointer counts as
  // empty here.
  const RoomEntry* source = Room_Get(b)->m_entry;
  EXPECT_TRUE(source == nullptr || source->instances.empty());
}

TEST_F(ResourceBuiltIns, TileEntriesCarryTheirAlphaInTheColour) {
  // Tiles need an existing background; a tile that names a missing one is refused, as the room
  // edit test shows.
  game.AddBackground({.name = "bg_tiles"});
  int32_t o =
      Object("obj_editor", {{kEventCreate, 0,
                             "room_tile_add_ext(rm_b, bg_tiles, 1, 2, 3, 4, 5.5, 6, 7, 2, 3, 2);\n"
                             "room_tile_add_ext(rm_b, bg_tiles, 0, 0, 8, 8, 0, 0, 0, 1, 1, 0.5);\n"
                             "room_tile_add_ext(rm_b, bg_tiles, 0, 0, 8, 8, 0, 0, 0, 1, 1, -1);\n"
                             "room_tile_add_ext(rm_b, bg_tiles, 0, 0, 8, 8, 0, 0, 0, 1, 1, power(-1, 0.5));\n"}});
  RoomWith(o, "rm_a");
  gamebuilder::Room second;
  second.name = "rm_b";
  int32_t b = Room(second);
  Run();
  const CRoom* stored = Room_Get(b);
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored->m_entry, nullptr);
  ASSERT_EQ(stored->m_entry->tiles.size(), 4u);
  const RoomTileEntry& first = stored->m_entry->tiles[0];
  // The top byte holds the alpha and the lower three bytes are white. The alpha of 2 is limited to
  // 1, which gives 255 in the top byte.
  EXPECT_EQ(first.colour, 0xFFFFFFFFu);
  EXPECT_EQ(first.x, 6) << "rounded, halves to even";
  EXPECT_FLOAT_EQ(first.xscale, 2);
  // Half of 255 is 127.5, and the fraction is dropped rather than rounded up to 128.
  EXPECT_EQ(stored->m_entry->tiles[1].colour >> 24, 127u);
  EXPECT_EQ(stored->m_entry->tiles[2].colour, 0x00FFFFFFu);
  EXPECT_EQ(stored->m_entry->tiles[3].colour, 0x00FFFFFFu) << "an alpha that is no number";
}

TEST_F(ResourceBuiltIns, TimelineMomentsAreAddedReplacedAndCleared) {
  game.AddScript("scr_a", "return 0;");
  game.AddScript("scr_b", "return 0;");
  // The moments are added out of order, at 10, 50 and 30, so the largest must be found by position
  // and not by taking the last one added.
  int32_t o = Object(
      "obj_editor",
      {{kEventCreate, 0,
        "var t; t = timeline_add();\n" + Show("timeline_get_name(t)") + Show("timeline_max_moment(t)") +
            "timeline_moment_add_script(t, 10, scr_a);\n"
            "timeline_moment_add_script(t, 50, scr_a);\n"
            "timeline_moment_add_script(t, 30, scr_a);\n" +
            Show("timeline_size(t)") + Show("timeline_max_moment(t)") + "timeline_moment_add_script(t, 30, scr_b);\n" +
            Show("timeline_size(t)") + "timeline_moment_clear(t, 50);\n" + Show("timeline_max_moment(t)") +
            "timeline_moment_add(t, 70, \"x = 1\");\n" + Show("timeline_size(t)") + "timeline_clear(t);\n" +
            Show("timeline_size(t)") + Show("timeline_size(t + 1)") + Show("timeline_delete(t + 1)") +
            Show("timeline_delete(t)") + Show("timeline_exists(t)")}});
  RoomWith(o);
  std::string output = Run();
  // Setting a script at 30 again replaces the old one, so the size stays 3. Clearing 50 leaves 30
  // as the largest and two moments, and the deprecated call adds none at 70, so the size is still
  // 2. An empty timeline gives 0 as its largest moment, and a missing one has size 0.
  EXPECT_EQ(Shown(output), "__newtimeline0\n0\n3\n50\n3\n30\n2\n0\n0\n0\n1\n0\n");
  EXPECT_NE(output.find("Trying to delete non-existing timeline."), std::string::npos) << output;
  EXPECT_NE(diagnostics.text.find("timeline_moment_add :: deprecated function\n"), std::string::npos);
  const CTimeLine* timeline = TimeLine_Get(0);
  EXPECT_EQ(timeline, nullptr) << "deleted";
}

// A moment's code may clear, replace or delete the moments of its own timeline: it runs to its end, and
// the sanitizers see no use of freed code.
TEST_F(ResourceBuiltIns, AMomentMayChangeItsOwnTimelineWhileItRuns) {
  struct Case {
    const char* change;
    // Tells whether moment 1 is still there to run after the change made during moment 0.
    bool laterMomentStays;
  };
  const Case cases[] = {{"timeline_clear(tl_self);", false},
                        {"timeline_moment_add_script(tl_self, 0, scr_new);", true},
                        {"timeline_moment_clear(tl_self, 0);", true},
                        {"timeline_delete(tl_self);", false}};
  for (auto [change, laterMomentStays] : cases) {
    // Every case starts from a new game, so the names and indices of one case cannot clash with
    // those of the next.
    Renew();
    // This text is never expected in the output: the replacement is put at moment 0 while that
    // moment is already running, and it does not run in the same pass.
    game.AddScript("scr_new", Show("\"new moment\""));
    gamebuilder::Timeline timeline;
    timeline.name = "tl_self";
    // The change stands in the middle of the code. The statements after it still set and read a
    // local variable, so they depend on the running code and its texts outliving their removal
    // from the timeline.
    timeline.moments.push_back({0, Show("\"before\"") + change + "\nvar s; s = \"after\";\n" + Show("s")});
    timeline.moments.push_back({1, Show("\"moment 1\"")});
    game.AddTimeline(timeline);
    int32_t o = Object(
        "obj_runner", {{kEventCreate, 0, "timeline_index = tl_self; timeline_position = 0; timeline_running = true;"}});
    RoomWith(o);
    // Three frames are enough to run moment 0 and then reach moment 1 where it still exists.
    std::string output = Shown(Run(3));
    EXPECT_EQ(output, laterMomentStays ? "before\nafter\nmoment 1\n" : "before\nafter\n") << change;
  }
}

TEST_F(ResourceBuiltIns, ScriptsAreNamedAndTheirTextsRead) {
  game.AddScript("scr_text", "return 1;");
  // The brackets make the empty text of a missing script visible, since it shows as "[]". A
  // missing script's name, by contrast, reads "<undefined>".
  int32_t o = Object("obj_ask", {{kEventCreate, 0,
                                  Show("script_exists(scr_text)") + Show("script_exists(9)") +
                                      Show("script_get_name(scr_text)") + Show("script_name(9)") +
                                      Show("script_get_text(scr_text)") + Show("\"[\" + script_get_text(9) + \"]\"")}});
  RoomWith(o);
  EXPECT_EQ(Shown(Run()), "1\n0\nscr_text\n<undefined>\nreturn 1;\n[]\n");
}

}  // namespace
