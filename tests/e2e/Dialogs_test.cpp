// A game that asks the player everything the dialogs can ask, run by the runner with no display: every
// dialog answers at once as if no choice was made, the asynchronous ones one after another in the order
// they were asked for, and their texts (never a password) go to standard error.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

TEST(DialogGames, EveryDialogAnswersAtOnceWithoutADisplay) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Dialogs";
  Object asker;
  asker.name = "obj_asker";
  asker.events = {
      {kEventCreate, 0, R"(
        events = 0;
        frames = 0;
        show_debug_message("> message " + string(show_message("Hello#there")));
        show_debug_message("> question " + string(show_question("Sure?")));
        show_debug_message("> string [" + get_string("Name?", "bob") + "]");
        show_debug_message("> integer " + string(get_integer("Count?", 7.5)));
        show_debug_message("> integer of text " + string(get_integer("Count?", "3x")));
        show_debug_message("> open [" + get_open_filename("Text|*.txt", "") + "]");
        show_debug_message("> save [" + get_save_filename_ext("Text|*.txt", "a", "", "Keep it") + "]");
        first = get_string_async("First?", "1");
        second = get_integer_async("Second?", 2);
        third = show_question_async("Third?");
        fourth = show_message_async("Fourth");
        fifth = get_login_async("me", "hunter2");
        show_debug_message("> asked " + string(second - first) + string(third - first) + string(fourth - first)
                           + string(fifth - first));
      )"},
      {kEventOther, 63, R"(
        events += 1;
        m = async_load;
        show_debug_message("> event " + string(ds_map_find_value(m, "id") - first) + " "
                           + string(ds_map_find_value(m, "result")) + "|" + string(ds_map_find_value(m, "value"))
                           + "|" + string(ds_map_find_value(m, "status")) + "|"
                           + string(ds_map_find_value(m, "username")) + "|"
                           + string(ds_map_find_value(m, "password")) + " in frame " + string(frames));
      )"},
      {kEventStep, 0, "frames += 1; if (events == 5 || frames > 30) game_end();"},
  };
  int32_t obj = game.AddObject(asker);
  Room room;
  room.name = "rm_ask";
  room.instances.push_back({.x = 0, .y = 0, .object = obj});
  game.AddRoom(room);

  test::TempDir dir;
  std::string path = dir / "dialogs.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  test::ProcessResult r = test::RunRunner({"-game", path}, dir.path());
  ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::Printed(r.out),
            "message 1\n"
            "question 0\n"
            "string []\n"
            "integer 8\n"
            "integer of text 3\n"
            "open []\n"
            "save []\n"
            "asked 1234\n"
            "event 0 |0|0|undefined|undefined in frame 1\n"
            "event 1 |0|0|undefined|undefined in frame 1\n"
            "event 2 |0|0|undefined|undefined in frame 1\n"
            "event 3 undefined|undefined|1|undefined|undefined in frame 1\n"
            "event 4 undefined|undefined|0|| in frame 1\n")
      << r.out;
  for (const char* text : {"Hello\rthere\n", "Sure?\n", "Name?\n", "Count?\n", "Keep it\n", "First?\n", "Second?\n",
                           "Third?\n", "Fourth\n", "Login\n"})
    EXPECT_NE(r.err.find(text), std::string::npos) << text << " in " << r.err;
  EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
}

}  // namespace
