// Files written to a full disk: the game's text files, the input recording, the profiler's report and the
// console log. Each failure is said once on the diagnostics console, and a complete file that was there
// before stays as it was. The disk is a small memory file system filled to the last byte (mounting one
// needs the right to; without it those cases are skipped) or /dev/full.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

struct FullWrite {
  const char* id;
  std::string code;               // the create event; the game ends after three frames
  std::vector<std::string> args;  // runner options; "DISK" stands for the full disk's folder
  const char* kept;               // a file on the full disk (relative to it) that holds "complete" before
  const char* said;               // the line on the diagnostics console, once
  bool needsMount = true;
};

void PrintTo(const FullWrite& c, std::ostream* os) { *os << c.id; }

std::vector<FullWrite> Cases() {
  return {
      {.id = "TextFile",
       .code = "var f; f = file_text_open_write('kept.txt'); file_text_write_string(f, string_repeat('x', 100000));"
               "file_text_writeln(f); file_text_write_string(f, 'more'); file_text_close(f);",
       .kept = "Full/kept.txt",
       .said = "Failed to write file DISK/Full/kept.txt: No space left on device\n"},
      {.id = "OlderTextFile",
       .code = "file_open_write('kept.txt'); file_write_string(string_repeat('x', 100000)); file_writeln(); "
               "file_close();",
       .kept = "Full/kept.txt",
       .said = "Failed to write file DISK/Full/kept.txt: No space left on device\n"},
      {.id = "Recording",
       .code = "",
       .args = {"-record", "DISK/input.rec"},
       .kept = "input.rec",
       .said = "-record: cannot write DISK/input.rec: No space left on device\n"},
      {.id = "ProfilerReport",
       .code = "",
       .args = {"-profiledump", "DISK/profile.txt", "0"},
       .kept = "profile.txt",
       .said = "...FAILED to write file: No space left on device\n"},
      {.id = "ConsoleLog",
       .code = "show_debug_message('one'); show_debug_message('two');",
       .args = {"-output", "/dev/full"},
       .said = "Failed to write the log file /dev/full: No space left on device\n",
       .needsMount = false},
  };
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WriteToAFullDisk : public testing::TestWithParam<FullWrite> {};

TEST_P(WriteToAFullDisk, IsSaidOnceAndKeepsTheFileThatWasThere) {
  const FullWrite& c = GetParam();
  test::TempDir diskDir;
  test::SmallDisk disk(diskDir / "disk");
  if (c.needsMount && !disk.Mounted()) GTEST_SKIP() << "no memory file system could be mounted here";

  GameBuilder game(CodeMode::Text);
  game.header.name = "Full";
  Object object;
  object.name = "obj_full";
  object.events = {{kEventCreate, 0, c.code + " alarm[0] = 3;"}, {kEventAlarm, 0, "game_end();"}};
  game.AddRoom(Room{.name = "rm_full", .instances = {{.object = game.AddObject(object)}}});
  test::TempDir dir;
  game.WriteFile(dir / "game.win");

  std::string kept = c.kept != nullptr ? disk.Path() + "/" + c.kept : "";
  if (!kept.empty()) {
    std::filesystem::create_directories(std::filesystem::path(kept).parent_path());
    test::WriteFile(kept, "complete");
  }
  if (disk.Mounted()) disk.Fill();

  std::vector<std::string> args = {"-game", dir / "game.win", "-noerrors"};
  for (const std::string& arg : c.args) args.push_back(Replace(arg, "DISK", disk.Path()));
  test::ProcessResult r = test::RunRunner(args, disk.Mounted() ? disk.Path() : dir / "data");
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.out, Replace(c.said, "DISK", disk.Path())), 1u) << r.out;
  if (!kept.empty()) {
    EXPECT_EQ(test::ReadFile(kept), "complete");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disk.Path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteToAFullDisk, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FullWrite>& info) { return std::string(info.param.id); });

}  // namespace
