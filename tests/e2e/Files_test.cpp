// Games that keep their own files, run by the runner: text and binary slots, the search over the save
// area and the game's folder, programs started with split arguments, an ini left open at the game's end,
// the registry across a game restart, and a fatal ini_open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

struct GameRun {
  test::ProcessResult process;
  std::string output;  // the game's output
};

// A game whose one instance runs `code` when it is created, played from its own folder under dir with
// the save area under dir too.
GameRun Play(const test::TempDir& dir, const std::string& name, const std::string& code) {
  GameBuilder game(CodeMode::Text);
  game.header.name = name;
  Object runner;
  runner.name = "obj_runner";
  runner.events = {{kEventCreate, 0, code}};
  game.AddObject(runner);
  Room room;
  room.name = "rm_only";
  room.instances = {{.object = 0}};
  game.AddRoom(room);
  std::filesystem::create_directories(dir / "game");
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "game/game.win", std::string(bytes.begin(), bytes.end()));
  std::string output = dir / "output.log";
  std::remove(output.c_str());
  GameRun run;
  run.process = test::RunRunner({"-game", dir / "game/game.win", "-output", output, "-noerrors"}, dir / "data");
  EXPECT_EQ(run.process.err.find("Sanitizer"), std::string::npos) << run.process.err;
  run.output = test::FileExists(output) ? test::ReadFile(output) : "";
  return run;
}

TEST(Files, AGameKeepsItsFilesInItsSaveArea) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "game");
  test::WriteFile(dir / "game/crlf.txt", "a\r\nb");
  test::WriteFile(dir / "game/log.txt", "one\r\n");
  GameRun run = Play(dir, "Keeper",
                     "var f, i, b;"
                     "f = file_text_open_write('out.txt');"
                     "file_text_write_string(f, 'a'); file_text_writeln(f); file_text_write_real(f, 1.5);"
                     "file_text_close(f);"
                     "for (i = 0; i < 31; i += 1) file_text_open_from_string('x');"
                     "show_debug_message('32nd ' + string(file_text_open_from_string('x')));"
                     "for (i = 1; i <= 31; i += 1) file_text_close(i);"
                     "f = file_text_open_read('crlf.txt');"
                     "show_debug_message('read ' + file_text_read_string(f) + string(file_text_eoln(f))"
                     "  + string(file_text_readln(f) == chr(13) + chr(10)) + file_text_read_string(f));"
                     "file_text_close(f);"
                     "f = file_text_open_append('log.txt'); file_text_write_string(f, 'two'); file_text_close(f);"
                     "b = file_bin_open('b.bin', 1); file_bin_write_byte(b, 300); file_bin_close(b);"
                     "show_debug_message('found ' + file_find_first('*.txt', 0) + ',' + file_find_next() + ','"
                     "  + file_find_next() + ',' + file_find_next());"
                     "file_find_close();"
                     "execute_program('/bin/echo', 'a;b \"c d\"', 1);"
                     "execute_program('printf', '[%s] a;b \"c d\"', 1);"
                     "show_debug_message('missing ' + string(execute_program('/no/such/program', '', 1)));"
                     "ini_open('settings.ini'); ini_write_real('volume', 'music', 0.5);"
                     "game_end();");
  EXPECT_EQ(run.process.exitCode, 0) << run.process.out << run.process.err;
  EXPECT_NE(run.output.find("Cannot open another file (maximum exceeded).\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n32nd -1\nread a11b\nfound log.txt,out.txt,crlf.txt,\nmissing -1\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.process.out.find("a;b c d\n"), std::string::npos) << run.process.out;
  EXPECT_NE(run.process.out.find("[a;b][c d]"), std::string::npos) << "two arguments, quotes removed";
  EXPECT_NE(run.process.out.find("Cannot execute /no/such/program\n"), std::string::npos);

  std::string save = dir / "data/Keeper";
  EXPECT_EQ(test::ReadFile(save + "/out.txt"), "a\r\n1.5 ");
  EXPECT_EQ(test::ReadFile(save + "/log.txt"), "one\r\ntwo");
  EXPECT_EQ(test::ReadFile(dir / "game/log.txt"), "one\r\n");
  EXPECT_EQ(test::ReadFile(save + "/b.bin"), ",");
  EXPECT_EQ(test::ReadFile(save + "/settings.ini"), "[volume]\r\nmusic=\"0.500000\"\r\n") << "written at the end";
}

// The registry lives in the process: it outlasts a game restart and is written nowhere.
TEST(Files, TheRegistryOutlastsAGameRestart) {
  test::TempDir dir;
  GameRun run = Play(dir, "Registry",
                     "if (registry_exists('runs')) { show_debug_message('again ' + registry_read_string('RUNS'));"
                     "  game_end(); }"
                     "else { show_debug_message('first'); registry_write_real('runs', 1); game_restart(); }");
  EXPECT_EQ(run.process.exitCode, 0) << run.process.out << run.process.err;
  EXPECT_EQ(run.output, "first\nagain 1.000000\n");
  // Only the achievement cache every run writes: the registry keeps nothing in files.
  if (std::filesystem::exists(dir / "data")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "data")) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(entry.path().filename(), "playerachievementcache.dat");
      }
    }
  }
}

// Every writer and directory_destroy, given a name that stands for the save area itself, on a fresh
// install: each is refused, and the area stays a folder that takes the saves that follow (and the
// highscores written at the end).
TEST(Files, NamesOfTheSaveAreaItselfNeitherReplaceNorRemoveIt) {
  test::TempDir dir;
  std::string current = std::filesystem::current_path().string();
  std::string names =
      "names[0] = ''; names[1] = '.'; names[2] = './'; names[3] = 'sub/..'; names[4] = 'sub\\..\\';"
      "names[5] = working_directory; names[6] = '" +
      current + "';";
  GameRun run = Play(
      dir, "Area",
      "var names, n, i, b, f, m;" + names +
          "n = array_length_1d(names);"
          "b = buffer_create(16, buffer_fixed, 1); m = ds_map_create(); ds_map_add(m, 'k', 1);"
          "for (i = 0; i < n; i += 1) {"
          "  buffer_save(b, names[i]); buffer_save_ext(b, names[i], 0, 16);"
          "  f = file_text_open_write(names[i]); if (f >= 0) { file_text_write_string(f, 'x'); file_text_close(f); }"
          "  f = file_bin_open(names[i], 1); if (f >= 0) { file_bin_write_byte(f, 1); file_bin_close(f); }"
          "  ini_open(names[i]); ini_write_string('s', 'k', 'v'); ini_close();"
          "  game_save(names[i]); ds_map_secure_save(m, names[i]);"
          "}"
          "f = file_text_open_write('after.txt'); file_text_write_string(f, 'kept'); file_text_close(f);"
          "for (i = 0; i < n; i += 1) directory_destroy(names[i]);"
          "highscore_add('kept', 5);"
          "game_end();");
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.out << run.process.err;
  std::string save = dir / "data/Area";
  ASSERT_TRUE(std::filesystem::is_directory(save)) << run.process.out;
  EXPECT_EQ(test::ReadFile(save + "/after.txt"), "kept");
  EXPECT_NE(test::ReadFile(save + "/hiscore.dat").find("kept"), std::string::npos);
  EXPECT_NE(run.process.out.find("Error! not allowing save with filename"), std::string::npos) << run.process.out;
}

// A folder where a buffer, a secure map or the achievement cache is to be saved: each write fails, says
// so on the diagnostics console, and leaves the folder as it was; a secure map saved over an older file
// replaces it through a new file, so a link to the old one keeps the old bytes whole.
TEST(Files, SavesThatCannotBeWrittenAreToldAndSecureMapsAreReplacedWhole) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "data/Told/taken.bin");
  std::filesystem::create_directories(dir / "data/Told/playerachievementcache.dat");
  test::WriteFile(dir / "data/Told/map.dat", "old bytes");
  std::filesystem::create_hard_link(dir / "data/Told/map.dat", dir / "data/Told/old-map.dat");
  GameRun run = Play(dir, "Told",
                     "var b, m; b = buffer_create(4, buffer_fixed, 1); m = ds_map_create(); ds_map_add(m, 'k', 1);"
                     "buffer_save(b, 'taken.bin'); ds_map_secure_save(m, 'taken.bin');"
                     "ds_map_secure_save(m, 'map.dat');"
                     "show_debug_message('loaded ' + string(ds_map_find_value(ds_map_secure_load('map.dat'), 'k')));"
                     "game_end();");
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.out << run.process.err;
  std::string save = dir / "data/Told";
  for (const char* name : {"taken.bin", "playerachievementcache.dat"}) {
    std::string told = std::string("Failed to write file ") + save + "/" + name + ": Is a directory";
    EXPECT_NE(run.process.out.find(told), std::string::npos) << told << "\n" << run.process.out;
    EXPECT_TRUE(std::filesystem::is_directory(save + "/" + name)) << name;
  }
  EXPECT_EQ(test::ReadFile(save + "/old-map.dat"), "old bytes");
  EXPECT_NE(run.output.find("loaded 1\n"), std::string::npos) << run.output;
}

// A file a killed run of the game left under a temporary name (its process gone) is removed when the game
// next runs; the game's own files stay.
TEST(Files, WhatAKilledRunLeftInTheSaveAreaGoesWhenTheGameNextRuns) {
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  test::TempDir dir;
  std::string save = dir / "data/Left";
  std::filesystem::create_directories(save + "/levels");
  std::string left = save + "/levels/.\\pack.bin." + std::to_string(ended) + ".0.tmp";
  test::WriteFile(left, "part of an archive");
  test::WriteFile(save + "/levels/one.txt", "kept");
  GameRun run = Play(dir, "Left", "game_end();");
  EXPECT_EQ(run.process.exitCode, 0) << run.process.out << run.process.err;
  EXPECT_FALSE(test::FileExists(left));
  EXPECT_EQ(test::ReadFile(save + "/levels/one.txt"), "kept");
}

TEST(Files, OpeningAnIniByANumberEndsTheRun) {
  test::TempDir dir;
  // The report quotes the line: the text shown after it is made at run time.
  GameRun run = Play(dir, "BadIni", "ini_open(5); show_debug_message('went' + ' on');");
  EXPECT_EQ(run.process.exitCode, 1);
  EXPECT_NE(run.output.find("invalid parameter"), std::string::npos) << run.output << run.process.out;
  EXPECT_EQ(run.output.find("went on"), std::string::npos);
}

}  // namespace
