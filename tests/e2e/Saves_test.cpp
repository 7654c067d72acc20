// Saved games and highscores across runs of the runner: what one run saves, the next reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// The file of that name somewhere under the folder; empty when there is none.
std::string FindFile(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() == name) return entry.path().string();
  return "";
}

TEST(Saves, TheNextRunReadsTheHighscoresAndTheSavedGameBack) {
  // The first run (no highscore yet) adds one, saves with score 10 and goes on with 3; the next run loads
  // the save, which takes effect at the start of its first frame.
  GameBuilder game(CodeMode::Text);
  game.header.name = "Saves";
  Object reporter;
  reporter.name = "obj_reporter";
  reporter.events = {{kEventStep, 0,
                      "show_debug_message(\"score \" + string(score) + \" \" + highscore_name(1) + \" \" + "
                      "string(highscore_value(1)) + \" \" + highscore_name(2)); game_end();"}};
  game.AddObject(reporter);
  Room room;
  room.name = "rm_only";
  room.instances = {{.object = 0}};
  room.creationCode =
      "if (highscore_value(1) == 0) { highscore_add(\"A\", 5); score = 10; game_save(\"slot.sav\"); score = 3; }"
      "else game_load(\"slot.sav\");";
  game.AddRoom(room);
  test::TempDir dir;
  std::string path = dir / "saves.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  auto run = [&, n = 0]() mutable {
    std::string out = dir / ("out" + std::to_string(++n) + ".txt");
    test::ProcessResult r = test::RunRunner({"-game", path, "-output", out, "-noerrors"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    return test::ReadFile(out);
  };

  EXPECT_EQ(run(), "score 3 A 5 <nobody>\n");
  std::string scores = FindFile(dir.path(), "hiscore.dat");
  ASSERT_FALSE(scores.empty());
  std::string table = test::ReadFile(scores);
  EXPECT_EQ(table.size(), 164u);
  EXPECT_EQ(table.substr(0, 20), std::string("HISC\xA4\0\0\0\x01\0\0\0A\xF0\xF0\xF0\x05\0\0\0", 20));
  std::string save = test::ReadFile(FindFile(dir.path(), "slot.sav"));
  ASSERT_GE(save.size(), 4u);
  EXPECT_EQ(save.substr(0, 4), std::string("\x53\x03\0\0", 4));
  struct stat before {};
  ASSERT_EQ(stat(scores.c_str(), &before), 0);

  EXPECT_EQ(run(), "score 10 A 5 <nobody>\n");
  struct stat after {};
  ASSERT_EQ(stat(scores.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged table is not written again";
  EXPECT_EQ(test::ReadFile(scores), table);
}

}  // namespace
