// Built-ins whose work runs as long as a game's numbers ask, each run as a process and sent SIGTERM once the
// game says it calls one: the process must end soon after, where the whole work would take most of a minute
// or more under the sanitizers. And a replacement whose result would pass the longest text, refused before it is
// made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// The game's one instance runs code in its create event; the game is named "LongBuiltIns", so its save
// area is dir/LongBuiltIns, and its own folder is dir.
std::string WriteGame(const test::TempDir& dir, const std::string& code) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "LongBuiltIns";
  Object object;
  object.name = "obj_long";
  object.events.push_back({kEventCreate, 0, code});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_long", .instances = {{.x = 0, .object = index}}});
  std::string path = dir / "game.win";
  game.WriteFile(path);
  return path;
}

test::ProcessResult Play(const test::TempDir& dir, const std::string& code, const test::SignalOnOutput& signal = {}) {
  std::string game = WriteGame(dir, code);
  return test::RunRunner({"-game", game, "-output", dir / "output.txt"}, dir.path(), {}, 60, signal);
}

// The end must follow the signal within this, on a loaded machine too: about a second here, most of it the
// sanitizers' checks at exit; each whole work takes 45 s or more here.
constexpr double kSecondsAfterSignal = 10;

struct LongBuiltIn {
  const char* id;
  std::string code;  // says "long call" just before the long call; "went on" after it must never show
  // Made in the test's folder before the run (the game's own folder, dir); checked after it.
  std::function<void(const test::TempDir& dir)> prepare;
  std::function<void(const test::TempDir& dir)> check;
};

void PutU16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8 & 0xFF));
}
void PutU32(std::string* out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A zip archive of count stored entries "N/../x.txt" of the one letter "x", written here: libzip takes
// many seconds to write that many under the sanitizers.
std::string ArchiveOfOneLetterEntries(uint32_t count) {
  const uint32_t kCrcOfX = 0x8CDC1683;
  std::string local, central;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i) + "/../x.txt";
    auto offset = static_cast<uint32_t>(local.size());
    // Local header: signature, version 1.0, no flags, stored, time and date (1980-01-01), CRC, sizes, name.
    PutU32(&local, 0x04034B50);
    for (uint32_t field : {10, 0, 0, 0, 0x21}) PutU16(&local, field);
    for (uint32_t field : {kCrcOfX, 1u, 1u}) PutU32(&local, field);
    PutU16(&local, static_cast<uint32_t>(name.size()));
    PutU16(&local, 0);
    local += name + "x";
    // Central record: the same, after "made by 2.0", with no comment, disk 0, no attributes, its offset.
    PutU32(&central, 0x02014B50);
    for (uint32_t field : {20, 10, 0, 0, 0, 0x21}) PutU16(&central, field);
    for (uint32_t field : {kCrcOfX, 1u, 1u}) PutU32(&central, field);
    for (uint32_t field : {static_cast<uint32_t>(name.size()), 0u, 0u, 0u, 0u}) PutU16(&central, field);
    PutU32(&central, 0);
    PutU32(&central, offset);
    central += name;
  }
  std::string archive = local + central;
  PutU32(&archive, 0x06054B50);
  for (uint32_t field : {0u, 0u, count, count}) PutU16(&archive, field);
  PutU32(&archive, static_cast<uint32_t>(central.size()));
  PutU32(&archive, static_cast<uint32_t>(local.size()));
  PutU16(&archive, 0);
  return archive;
}

const char kCall[] = "show_debug_message('long call') ";
const char kAfter[] = " show_debug_message('went on') game_end()";

std::vector<LongBuiltIn> Cases() {
  return {
      // A wrap buffer's range repeats the buffer: 2 GB hashed from 1 MB.
      {.id = "Sha1OfTwoGigabytes",
       .code = std::string("b = buffer_create(1048576, 2, 1) ") + kCall + "s = buffer_sha1(b, 0, 2147483647)" + kAfter},
      {.id = "ShuffleOfAGridOf4000By4000",
       .code = std::string("g = ds_grid_create(4000, 4000) ") + kCall + "ds_grid_shuffle(g)" + kAfter},
      {.id = "ShuffleOfAListOf16Million",
       .code = std::string("l = ds_list_create() ds_list_set(l, 15999999, 1) ") + kCall + "ds_list_shuffle(l)" + kAfter},
      // The most entries an archive without its 64-bit records holds, all naming one file ("0/../x.txt",
      // "1/../x.txt" ...): 65,535 files written one after another, each replacing the last.
      {.id = "UnzipOf65535Entries",
       .code = std::string(kCall) + "n = zip_unzip('pack.zip', 'out')" + kAfter,
       .prepare = [](const test::TempDir& dir) { test::WriteFile(dir / "pack.zip", ArchiveOfOneLetterEntries(65535)); },
       .check =
           [](const test::TempDir& dir) {
             // Nothing of a cut archive is placed, and no temporary file of it stays.
             std::string out = dir / "LongBuiltIns/out";
             if (!std::filesystem::exists(out)) return;
             for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
               EXPECT_FALSE(entry.is_regular_file()) << entry.path();
           }},
  };
}

void PrintTo(const LongBuiltIn& c, std::ostream* os) { *os << c.id; }

class LongBuiltIns : public testing::TestWithParam<LongBuiltIn> {};

TEST_P(LongBuiltIns, EndSoonAfterTheSignal) {
  const LongBuiltIn& c = GetParam();
  test::TempDir dir;
  if (c.prepare) c.prepare(dir);
  if (HasFatalFailure()) return;
  test::ProcessResult r = Play(dir, c.code, {.text = "long call", .signal = SIGTERM});
  std::string output = test::ReadFile(dir / "output.txt");
  EXPECT_TRUE(test::CleanEnd(r)) << output;
  EXPECT_EQ(r.exitCode, 0) << output << r.err;
  EXPECT_NE(output.find("long call"), std::string::npos) << output << r.out << r.err;
  EXPECT_EQ(output.find("went on"), std::string::npos) << "code ends at the return of a call the signal cut";
  EXPECT_GE(r.secondsAfterSignal, 0);
  EXPECT_LT(r.secondsAfterSignal, kSecondsAfterSignal);
  if (c.check) c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongBuiltIns, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LongBuiltIn>& info) { return std::string(info.param.id); });

// execute_program waiting for a program that does not end (cat on a pipe the test holds open, its output on
// /dev/null so that it keeps none of the runner's) stops waiting at the signal, and the program runs on.
TEST(LongBuiltInWaits, ExecuteProgramStopsWaitingAtTheSignalAndTheProgramRunsOn) {
  test::TempDir dir;
  std::string pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  int writer = -1;
  // The signal goes once cat has opened the pipe: it then waits for the test's end of it.
  auto catIsReading = [&] {
    writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  };
  test::ProcessResult r = Play(dir,
                               "n = execute_program('/bin/sh', '-c \"exec cat " + pipe +
                                   " >/dev/null 2>&1\"', true)" + kAfter,
                               {.signal = SIGTERM, .ready = catIsReading});
  std::string output = test::ReadFile(dir / "output.txt");
  ASSERT_GE(writer, 0) << "cat never read the pipe\n" << output << r.err;
  EXPECT_TRUE(test::CleanEnd(r)) << output;
  EXPECT_EQ(r.exitCode, 0) << output << r.err;
  EXPECT_EQ(output.find("went on"), std::string::npos) << "code ends at the return of a call the signal cut";
  EXPECT_LT(r.secondsAfterSignal, kSecondsAfterSignal);
  // A pipe whose reader is gone reports an error to its writer.
  pollfd end{writer, POLLOUT, 0};
  ASSERT_EQ(poll(&end, 1, 0), 1);
  EXPECT_EQ(end.revents & POLLERR, 0) << "the program was stopped";
  close(writer);  // cat reads the end of its input and ends
}

// A result of 3 GB (a million letters each replaced by 3,000) is refused as a request past the longest text
// before it is made: the process never holds more than a fraction of it, and the game ends as for any
// request of more than 2 GB, keeping its highscores.
TEST(LongBuiltInResults, AReplacementPastTheLongestTextIsRefusedBeforeItIsMade) {
  test::TempDir dir;
  test::ProcessResult r = Play(dir,
                               "highscore_add('kept', 5) s = string_repeat('a', 1000000) "
                               "t = string_replace_all(s, 'a', string_repeat('b', 3000))" +
                                   std::string(kAfter));
  std::string output = test::ReadFile(dir / "output.txt");
  EXPECT_EQ(r.exitCode, 1) << output << r.err;
  EXPECT_FALSE(r.timedOut);
  EXPECT_NE(output.find("Out of Memory!"), std::string::npos) << output;
  EXPECT_EQ(output.find("went on"), std::string::npos);
  EXPECT_NE(test::ReadFile(dir / "LongBuiltIns/hiscore.dat").find("kept"), std::string::npos);
  EXPECT_LT(r.peakKilobytes, 1024 * 1024) << "kilobytes resident at the peak";
}

}  // namespace
