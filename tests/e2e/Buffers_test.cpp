// Games that use buffers, run by the runner: typed writes saved to a file and loaded back, the buffer table
// and its messages, saves and loads in the background with their event 72, and the places a game may not
// write to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// A game folder two levels down (so that a name climbing out of it still lands in the test's folder, where it
// shows), the runner standing in it, and a save area under data/.
struct BufferGame {
  // Declared first because game and save are built from it in the constructor's initialiser list,
  // and members are initialised in declaration order.
  test::TempDir dir;
  std::string game;    // the game's folder
  std::string save;    // the game's save area
  std::string output;  // what -output received
  test::ProcessResult process;

  // The name has to equal the game's header name: the runner keeps a game's saves in a folder of
  // that name under data/, and the tests look for the results in save. Creating both folders here
  // lets a test put its own files in them before Run.
  explicit BufferGame(const std::string& name) : game(dir / "a/b"), save(dir / ("data/" + name)) {
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(save);
  }

  // Writes the built game into its folder and runs it to the end there. The results stay in
  // process and output, so files a test needs in place must be written before this call.
  void Run(GameBuilder& built) {
    std::string path = game + "/buffers.win";
    std::vector<uint8_t> bytes = built.Bytes();
    test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    // Both XDG variables point into the temporary folder, so what the runner saves lands where
    // FilesUnder can list it and not in the user's own home.
    process = test::RunProcess(test::RunnerExecutable(),
                               {test::RunnerExecutable(), "-game", path, "-output", dir / "out.txt", "-noerrors"},
                               {{"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "data"}}, game);
    // A runner that stopped before opening its output file leaves output empty, so the test then
    // fails on its own expectations, not on reading a missing file.
    if (test::FileExists(dir / "out.txt")) output = test::ReadFile(dir / "out.txt");
  }
};

// Every regular file under the folder, as paths relative to it.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  // Folders are not listed, so an empty one left behind by a refused save would go unnoticed; only
  // files count.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
  // Directory iteration has no fixed order; sorting lets the tests compare the whole list with a
  // literal one.
  std::sort(files.begin(), files.end());
  return files;
}

// A game of one room whose creation code is the whole test. The call to game_end is appended
// directly, so the code passed in must end with a finished statement.
std::unique_ptr<GameBuilder> RoomGame(const std::string& name, const std::string& creationCode) {
  auto game = std::make_unique<GameBuilder>(CodeMode::Text);
  game->header.name = name;
  Room room;
  room.name = "rm_only";
  room.creationCode = creationCode + "game_end();";
  game->AddRoom(room);
  return game;
}

// An unfinished call: the code after it must supply a string expression and the closing
// parenthesis. The "> " marks the test's own lines, which are compared without it and apart from
// the runner's messages.
const char* kSay = "show_debug_message(\"> \" + ";

TEST(BufferGames, TypedWritesSavedLoadedBackAndTheTable) {
  std::string code = std::string(R"(
    // The 33rd buffer grows the table; ids stay those handed out.
    for (i = 0; i < 33; i += 1) ids[i] = buffer_create(1, 0, 1);
    )") + kSay + R"("last " + string(ids[32]) + " " + string(buffer_get_size(ids[32])));
    buffer_delete(0);
    )" + kSay + R"("again " + string(buffer_create(8, 0, 1)));
    for (i = 0; i < 33; i += 1) buffer_delete(i);

    b = buffer_create(1, 1, 1);
    buffer_write(b, 1, 200); buffer_write(b, 2, -2); buffer_write(b, 3, 258); buffer_write(b, 4, -2);
    buffer_write(b, 5, -1); buffer_write(b, 6, -2); buffer_write(b, 8, 1.5); buffer_write(b, 9, 0.25);
    buffer_write(b, 10, 0.7); buffer_write(b, 11, "hi"); buffer_write(b, 12, 1);
    buffer_save_ext(b, "types.bin", 0, buffer_tell(b));
    c = buffer_load("types.bin");
    line = string(buffer_get_size(c));
    types[0] = 1; types[1] = 2; types[2] = 3; types[3] = 4; types[4] = 5; types[5] = 6; types[6] = 8;
    types[7] = 9; types[8] = 10; types[9] = 11; types[10] = 12;
    for (i = 0; i < 11; i += 1) line += " " + string(buffer_read(c, types[i]));
    )" + kSay + R"(line);

    // The messages: the game goes on after each.
    buffer_copy(b, 0, 1, b, 0);
    buffer_copy(77, 0, 1, b, 0);
    )" + kSay + R"("write " + string(buffer_write(b, 11, 5)));
    buffer_load("missing.bin");
    )" + kSay + R"("end");
  )";
  BufferGame run("BufferTypes");
  run.Run(*RoomGame("BufferTypes", code));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  // Id 32 is the 33rd buffer, and "again 0" shows that a deleted slot is handed out anew. In the
  // long line, 38 is the file's size, -1 written as type 5 reads back unsigned as 4294967295, and
  // 0.7 written as type 10 reads back as 1.
  EXPECT_EQ(test::Printed(run.output),
            "last 32 1\n"
            "again 0\n"
            "38 200 -2 258 -2 4294967295 -2 1.50 0.25 1 hi 1\n"
            "write -1\n"
            "end\n");
  // The length is given because the bytes hold zeros, at which a plain C string would end. With
  // alignment 1 there is no padding: the eleven values take 1+1+2+2+4+4+4+8+1+3+8 = 38 bytes, low
  // byte first. The text takes its two letters and a zero, and type 12 stores 1 as an eight-byte
  // real.
  const std::string expected(
      "\xC8\xFE\x02\x01\xFE\xFF\xFF\xFF\xFF\xFF\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F"
      "\x00\x00\x00\x00\x00\x00\xD0\x3F\x01hi\x00\x00\x00\x00\x00\x00\x00\xF0\x3F",
      38);
  EXPECT_EQ(test::ReadFile(run.save + "/types.bin"), expected);
  for (const char* message : {"Source and Destination buffers can't be the same", "Illegal Source Buffer Index",
                              "Wrong vnl type for buffer type", "Cannot load buffer file"})
    EXPECT_NE(run.output.find(message), std::string::npos) << message << "\n" << run.output;
}

TEST(BufferGames, SavesAndLoadsInTheBackground) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "BufferAsync";
  Object o;
  o.name = "obj_async";
  // A std::string, since kSay and a literal are both plain character pointers and could not be
  // joined with +.
  std::string say = kSay;
  // The step event makes the requests and event 72 reports each result. Both print or use frame,
  // so the output shows in which frame a request was answered. Ids count up over single requests
  // and groups alike, a group taking one id however many files it holds.
  o.events = {
      {kEventCreate, 0, "frame = 0;"},
      {kEventOther, 72,
       say + "\"72 frame \" + string(frame) + \" id \" + string(ds_map_find_value(async_load, \"id\")) + "
             "\" status \" + string(ds_map_find_value(async_load, \"status\")) + \" error \" + "
             "string(ds_map_find_value(async_load, \"error\")));"},
      {kEventStep, 0, R"(
        frame += 1;
        if (frame == 1) {
          b = buffer_create(4, 0, 1);
          buffer_fill(b, 0, 1, 65, 4);
          )" + say + R"("save " + string(buffer_save_async(b, "a.bin", 0, 4)));
          buffer_async_group_begin("grp");
          buffer_save_async(b, "one.bin", 0, 2);
          buffer_save_async(b, "blocked/two.bin", 0, 4);
          buffer_save_async(b, "three.bin", 1, 100);
          )" + say + R"("group " + string(buffer_async_group_end()));
          )" + say + R"("outside " + string(buffer_save_async(b, "../../x", 0, 4)));
          buffer_async_group_begin("../../x");
          buffer_save_async(b, "a.bin", 0, 4);
          )" + say + R"("outside group " + string(buffer_async_group_end()));
          buffer_fill(b, 0, 1, 66, 4);  // the saves took their bytes at the call
        }
        if (frame == 2) {
          l = buffer_create(2, 0, 1);
          )" + say + R"("load " + string(buffer_load_async(l, "a.bin", 1, -1)));
          g = buffer_create(1, 1, 1);
          buffer_async_group_begin("grp");
          buffer_load_async(g, "one.bin", 0, -1);
          buffer_load_async(g, "missing.bin", 0, -1);
          )" + say + R"("load group " + string(buffer_async_group_end()));
          h = buffer_create(1, 1, 1);
          )" + say + R"("bundled " + string(buffer_load_async(h, "bundled.bin", 0, -1)));
          d = buffer_create(1, 1, 1);
          )" + say + R"("deleted " + string(buffer_load_async(d, "a.bin", 0, -1)));
          buffer_delete(d);
          e = buffer_create(1, 1, 1);
        }
        if (frame == 3) {
          )" + say + R"(buffer_base64_encode(l, 0, -1) + " " + buffer_base64_encode(g, 0, -1) + " " +
                        buffer_base64_encode(h, 0, -1) + " " + string(e == d) + " " + string(buffer_get_size(e)));
          buffer_save_async(l, "late.bin", 0, -1);  // the game ends before the pass: written at the end
          game_end();
        }
      )"},
  };
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_async";
  room.instances.push_back({.object = obj});
  game.AddRoom(room);

  BufferGame run("BufferAsync");
  std::filesystem::create_directories(run.save + "/grp");
  // A plain file named like the folder that "blocked/two.bin" needs makes that one save fail.
  // Group 1 then reports status 0, though one.bin and three.bin are still written.
  test::WriteFile(run.save + "/grp/blocked", "a file where a folder would be");
  // Requests made outside a group use the folder "default". The save area has no bundled.bin, so
  // the load finds this one in the game's folder.
  std::filesystem::create_directories(run.game + "/default");
  test::WriteFile(run.game + "/default/bundled.bin", "game");
  run.Run(game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  // Each request is done and delivered in the pass of the frame that made it, newest first.
  EXPECT_EQ(test::Printed(run.output),
            "save 0\n"
            "group 1\n"
            "outside 2\n"
            "outside group 3\n"
            "72 frame 1 id 3 status 0 error 0\n"
            "72 frame 1 id 2 status 0 error 0\n"
            "72 frame 1 id 1 status 0 error 0\n"
            "72 frame 1 id 0 status 1 error 0\n"
            "load 4\n"
            "load group 5\n"
            "bundled 6\n"
            "deleted 7\n"
            "72 frame 2 id 7 status 0 error 0\n"
            "72 frame 2 id 6 status 1 error 0\n"
            "72 frame 2 id 5 status 0 error 0\n"
            "72 frame 2 id 4 status 1 error 0\n"
            "AEFBQUE= QUE= Z2FtZQ== 1 1\n");
  // Still A's, although the buffer was filled with B's (66) right after the requests.
  EXPECT_EQ(test::ReadFile(run.save + "/default/a.bin"), "AAAA");
  EXPECT_EQ(test::ReadFile(run.save + "/grp/one.bin"), "AA");
  // The save asked for 100 bytes from offset 1 of a four-byte buffer and got the three that were
  // there.
  EXPECT_EQ(test::ReadFile(run.save + "/grp/three.bin"), "AAA");
  EXPECT_EQ(test::ReadFile(run.save + "/default/late.bin"), std::string("\0AAAA", 5));
  // Nothing went anywhere but those: no "x" outside the save area or inside it.
  EXPECT_EQ(FilesUnder(run.dir.path()),
            (std::vector<std::string>{"a/b/buffers.win", "a/b/default/bundled.bin", "data/BufferAsync/default/a.bin",
                                      "data/BufferAsync/default/late.bin", "data/BufferAsync/grp/blocked",
                                      "data/BufferAsync/grp/one.bin", "data/BufferAsync/grp/three.bin",
                                      "data/BufferAsync/playerachievementcache.dat", "out.txt"}));
}

TEST(BufferGames, PlacesAGameMayNotWriteTo) {
  // A folder apart from the run's own, so an absolute path into it lies outside the game's folder
  // and its save area.
  test::TempDir elsewhere;
  std::string outside = elsewhere / "outside.bin";
  // Setting "temprloc" to "/" must not open the whole disk to the game, so the save to the
  // absolute path that follows is refused. From both the game's folder and the save area,
  // "../../x" would land in the test's folder, where the file list would show it. The temporary
  // folder is accepted, and its two bytes are read back.
  std::string code = std::string(R"(
    b = buffer_create(2, 0, 1);
    buffer_fill(b, 0, 1, 67, 2);
    buffer_async_group_option("temprloc", "/");
    buffer_save(b, ")") + outside + R"(");
    buffer_save(b, "../../x");
    buffer_async_group_option("temprloc", temp_directory);
    buffer_save(b, temp_directory + "/t.bin");
    t = buffer_load(temp_directory + "/t.bin");
    )" + kSay + R"("temporary " + string(buffer_get_size(t)));
  )";
  BufferGame run("BufferPlaces");
  run.Run(*RoomGame("BufferPlaces", code));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  EXPECT_EQ(test::Printed(run.output), "temporary 2\n");
  EXPECT_FALSE(test::FileExists(outside));
  // The achievement cache every run writes is the only file in the save area.
  EXPECT_EQ(FilesUnder(run.dir.path()),
            (std::vector<std::string>{"a/b/buffers.win", "data/BufferPlaces/playerachievementcache.dat", "out.txt"}));
  // This message goes to the process's standard output, not to the file given with -output.
  EXPECT_NE(run.process.out.find("outside the save area and the temporary folder, ignored"), std::string::npos)
      << run.process.out;
}

TEST(BufferGames, EndingAGroupThatWasNeverBegunIsFatal) {
  BufferGame run("BufferFatal");
  run.Run(*RoomGame("BufferFatal",
                    std::string(kSay) + "\"before\"); buffer_async_group_end(); " + kSay + "\"after\");"));
  EXPECT_TRUE(test::CleanEnd(run.process));
  // The appended game_end would have ended the game with 0; exit code 1 and the absent "after"
  // show that the error stopped it at the call.
  EXPECT_EQ(run.process.exitCode, 1);
  EXPECT_EQ(test::Printed(run.output), "before\n");
  EXPECT_NE(run.output.find("no matching buffer_group_begin"), std::string::npos) << run.output;
}

}  // namespace
