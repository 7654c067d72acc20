// The highscore table: insertion rules, the exact bytes of "hiscore.dat", reading it back in the next run,
// damaged files, and writes that never leave half a file and are skipped when nothing changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"
#include "support/Sandbox.h"
#include "support/TestSupport.h"

namespace {

std::string Record(const std::string& name, int32_t score) {
  std::string r;
  auto put = [&r](uint32_t v) {
    for (int i = 0; i < 4; ++i) r += static_cast<char>(v >> (8 * i));
  };
  put(static_cast<uint32_t>(name.size()));
  r += name;
  r += std::string((4 - name.size() % 4) % 4, '\xF0');
  put(static_cast<uint32_t>(score));
  return r;
}

std::string File(const std::vector<std::pair<std::string, int32_t>>& places, int32_t storedSize = -1) {
  std::string body;
  for (const auto& [name, score] : places) body += Record(name, score);
  uint32_t size = storedSize >= 0 ? static_cast<uint32_t>(storedSize) : static_cast<uint32_t>(8 + body.size());
  std::string head = "HISC";
  for (int i = 0; i < 4; ++i) head += static_cast<char>(size >> (8 * i));
  return head + body;
}

// The first n bytes of a file, its stored size made to fit them.
std::string Cut(std::string bytes, size_t n) {
  bytes.resize(n);
  for (int i = 0; i < 4; ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
  return bytes;
}

std::vector<std::pair<std::string, int32_t>> Nobodies(int n) { return {static_cast<size_t>(n), {"<nobody>", 0}}; }

class Highscores : public testing::Test {
 protected:
  void SetUp() override {
    save = test::RealPath(m_dir.path());
    Run_ReplaceSaveDirectory(save);
    path = save + "/hiscore.dat";
    NewRun();
  }
  void TearDown() override {
    Score_Quit();
    Run_ForgetSaveDirectory();
  }
  // What a run does at its start: the reset of the per-run initialisation, then the load.
  static void NewRun() {
    Score_Reset();
    Score_Init();
  }
  // What the run does at its end; gives what the diagnostics console said.
  static std::string EndRun() {
    testing::internal::CaptureStdout();
    Score_Quit();
    return testing::internal::GetCapturedStdout();
  }
  std::vector<std::pair<std::string, int32_t>> Table() const {
    std::vector<std::pair<std::string, int32_t>> table;
    for (int32_t place = 1; place <= kHighscorePlaces; ++place) {
      const char* name = Score_GetName(place);
      table.emplace_back(name != nullptr ? name : "(none)", Score_GetValue(place));
    }
    return table;
  }

  std::string save, path;

 private:
  test::TempDir m_dir;
};

}  // namespace

TEST_F(Highscores, FreshRunAddWritesThePartsBytesAndTheNextRunReadsThemBack) {
  EXPECT_EQ(Table(), Nobodies(10));
  Score_Add("A", 5);
  EXPECT_TRUE(Score_Changed());
  EndRun();
  std::string bytes = test::ReadFile(path);
  std::vector<std::pair<std::string, int32_t>> expected = {{"A", 5}};
  for (const auto& p : Nobodies(9)) expected.push_back(p);
  EXPECT_EQ(bytes.size(), 164u);
  EXPECT_EQ(bytes, File(expected));
  EXPECT_EQ(bytes.substr(0, 24), std::string("HISC\xA4\0\0\0\x01\0\0\0A\xF0\xF0\xF0\x05\0\0\0\x08\0\0\0", 24));

  NewRun();
  EXPECT_EQ(Table(), expected);
  EXPECT_FALSE(Score_Changed());
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(save)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(Highscores, InsertionRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> before;
    std::pair<std::string, int32_t> added;
    int32_t place;  // where it lands, 0 for nowhere
  };
  std::vector<std::pair<std::string, int32_t>> tens;
  for (int i = 10; i >= 1; --i) tens.emplace_back(std::string("p").append(std::to_string(i)), i * 10);
  const Case cases[] = {
      {"an equal score goes below", tens, {"eq", 80}, 4},
      {"the best goes first", tens, {"top", 1000}, 1},
      {"lower than every place", tens, {"low", 5}, 0},
      {"equal to the last", tens, {"last", 10}, 0},
      {"zero into zeros", Nobodies(10), {"zero", 0}, 0},
      {"negative into zeros", Nobodies(10), {"neg", -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, File(c.before));
    NewRun();
    Score_Add(c.added.first.c_str(), c.added.second);
    std::vector<std::pair<std::string, int32_t>> expected = c.before;
    if (c.place > 0) {
      expected.insert(expected.begin() + c.place - 1, c.added);
      expected.pop_back();
    }
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(Score_Changed(), c.place > 0);
  }
}

TEST_F(Highscores, NamesAreFilledToFourBytes) {
  Score_Add("five5", 3);
  Score_Add("four", 2);
  Score_Add(nullptr, 1);
  EndRun();
  std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes.substr(8, 16), std::string("\x05\0\0\0five5\xF0\xF0\xF0\x03\0\0\0", 16));
  EXPECT_EQ(bytes.substr(24, 12), std::string("\x04\0\0\0four\x02\0\0\0", 12));
  EXPECT_EQ(bytes.substr(36, 8), std::string("\0\0\0\0\x01\0\0\0", 8));  // no name: length 0, no bytes
  NewRun();
  EXPECT_EQ(Score_GetName(3), nullptr);
  EXPECT_EQ(Score_GetValue(3), 1);
}

TEST_F(Highscores, LongNamesAreCutOnACharacterBoundarySoEveryPlaceReadsBack) {
  // 256 bytes is the longest name the file gives back; a longer one would end the reading at its place.
  const std::string a256(256, 'a');
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct Case {
    std::string name, kept;
  };
  const Case cases[] = {
      {std::string(1 << 20, 'x'), std::string(256, 'x')},
      {a256, a256},
      {a256 + "b", a256},
      {std::string(255, 'a') + e, std::string(255, 'a')},  // the character that would be split goes whole
      {std::string(254, 'a') + e + "z", std::string(254, 'a') + e},
  };
  int32_t score = 100;
  std::vector<std::pair<std::string, int32_t>> expected;
  for (const Case& c : cases) {
    Score_Add(c.name.c_str(), score);
    expected.emplace_back(c.kept, score--);
  }
  Score_SetEntry(6, std::string(300, 's').c_str(), 7);
  expected.emplace_back(std::string(256, 's'), 7);
  for (const auto& p : Nobodies(4)) expected.push_back(p);
  EXPECT_EQ(Table(), expected);
  EndRun();
  NewRun();
  EXPECT_EQ(Table(), expected);
}

TEST_F(Highscores, AnUnchangedTableIsNotRewritten) {
  std::string original = File({{"kept", 99}});  // a valid file with one record: the other places stay
  test::WriteFile(path, original);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  NewRun();
  EXPECT_EQ(Score_GetName(1), std::string("kept"));
  EXPECT_EQ(Score_GetName(2), std::string("<nobody>"));
  Score_Clear();  // clearing does not mark the table changed
  EXPECT_FALSE(Score_Changed());
  EndRun();
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test::ReadFile(path), original);
  NewRun();
  EXPECT_EQ(Score_GetValue(1), 99);  // the old scores come back
}

TEST_F(Highscores, DamagedAndForeignFiles) {
  std::string ten = File({{"a", 10}, {"b", 9}, {"c", 8}});
  std::string longName = File({{"a", 10}}) + Record(std::string(257, 'x'), 7) + Record("c", 6);
  longName = Cut(longName, longName.size());
  std::string pastEnd = Cut(File({}) + std::string("\xFF\0\0\0ab", 6), 14);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, int32_t>> firstThree;
  };
  const Case cases[] = {
      {"stored size larger than the file", File({{"a", 10}}, 1000), Nobodies(3)},
      {"another magic", "HISX" + File({{"a", 10}}).substr(4), Nobodies(3)},
      {"shorter than a header", "HISC", Nobodies(3)},
      {"empty", "", Nobodies(3)},
      {"a name above 256 bytes stops the reading", longName, {{"a", 10}, {"<nobody>", 0}, {"<nobody>", 0}}},
      {"a record cut short keeps its place", Cut(ten, ten.size() - 2), {{"a", 10}, {"b", 9}, {"<nobody>", 0}}},
      {"a length word cut short", Cut(ten, 8 + 12 + 2), {{"a", 10}, {"<nobody>", 0}, {"<nobody>", 0}}},
      {"a name running past the end", pastEnd, Nobodies(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, c.bytes);
    NewRun();
    std::vector<std::pair<std::string, int32_t>> table = Table();
    EXPECT_EQ(std::vector(table.begin(), table.begin() + 3), c.firstThree);
    EXPECT_FALSE(Score_Changed());
  }
}

TEST_F(Highscores, AFailedWriteLeavesTheOldFileAndIsReported) {
  // A folder where the file should be: nothing can replace it.
  std::filesystem::create_directory(path);
  Score_Add("A", 5);
  std::string console = EndRun();
  EXPECT_NE(console.find("WARNING: Highscores not saved, " + path + " could not be written"), std::string::npos)
      << console;
  EXPECT_TRUE(std::filesystem::is_directory(path));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(save)) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file left
  EXPECT_FALSE(Score_Changed());
}

TEST_F(Highscores, PlacesOutsideTheTableAndSetEntry) {
  for (int32_t place : {0, 11, -1, INT32_MIN}) {
    EXPECT_EQ(Score_GetName(place), nullptr);
    EXPECT_EQ(Score_GetValue(place), 0);
    Score_SetEntry(place, "x", 1);
  }
  Score_SetEntry(2, nullptr, 42);
  EXPECT_EQ(Score_GetName(2), std::string(""));
  EXPECT_EQ(Score_GetValue(2), 42);
  EXPECT_FALSE(Score_Changed());
}

TEST(ReplaceFile, ReplacesWholeAndCleansUpOnFailure) {
  test::TempDir dir;
  std::string target = dir / "file.bin";
  test::WriteFile(target, "old contents");
  ASSERT_TRUE(LoadSave_ReplaceFile(target.c_str(), "new", 3));
  EXPECT_EQ(test::ReadFile(target), "new");
  ASSERT_TRUE(LoadSave_ReplaceFile(target.c_str(), nullptr, 0));
  EXPECT_EQ(test::ReadFile(target), "");
  std::string missingFolder = dir / "none/file.bin";
  EXPECT_FALSE(LoadSave_ReplaceFile(missingFolder.c_str(), "x", 1));
  std::string folder = dir / "folder";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(LoadSave_ReplaceFile(folder.c_str(), "x", 1));
  EXPECT_EQ(errno, EISDIR);
  // A file written bit by bit is refused a folder's name before it is begun.
  std::string temporary;
  errno = 0;
  EXPECT_EQ(LoadSave_OpenBeside(folder.c_str(), &temporary), nullptr);
  EXPECT_EQ(errno, EISDIR);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);  // file.bin and folder
}

namespace {

// Ends the process as a kill does, where the kernel refuses a write past the size a process may write.
void KillAtSizeLimit(int) { raise(SIGKILL); }

}  // namespace

// Where the file system has files without a name, a run killed while it writes leaves nothing of what it
// wrote: neither the file it was writing nor an archive's entries written before it was killed (the archive
// is placed only once all are); elsewhere what it leaves bears the mark of the runner's temporary files,
// which no listing shows.
TEST(ReplaceFile, ARunKilledWhileItWritesLeavesNoFileOfTheGamesBehind) {
  constexpr rlim_t kMostBytes = 1 << 20;
  struct Case {
    const char* name;
    void (*write)(const std::string& save, const std::string& archive);  // in the child, which is killed
  };
  const Case cases[] = {
      {"a file written bit by bit",
       [](const std::string& save, const std::string&) {
         std::string temporary;
         if (std::FILE* file = LoadSave_OpenBeside((save + "/save.dat").c_str(), &temporary)) {
           std::fputs("half of the new", file);
           std::fflush(file);
         }
         raise(SIGKILL);
       }},
      {"an archive unzipped, killed at its last entry",
       [](const std::string& save, const std::string& archive) {
         // The last entry is larger than the child may write: the write that passes the limit kills it, once
         // the entries before are written and kept.
         struct rlimit limit = {kMostBytes, kMostBytes};
         setrlimit(RLIMIT_FSIZE, &limit);
         std::signal(SIGXFSZ, KillAtSizeLimit);
         Run_ReplaceSaveDirectory(save);
         Command_Unzip(archive.c_str(), "unpacked");
       }},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::string save = dir / "save", archive = dir / "pack.zip";
    std::filesystem::create_directory(save);
    test::WriteFile(save + "/save.dat", "older");
    ASSERT_TRUE(test::MakeZipArchive(archive, {{"one.txt", "one"},
                                               {"sub/two.txt", "two"},
                                               {"save.dat", "three"},
                                               {"big.bin", std::string(2 * kMostBytes, 'x')}}));
    int unnamed = open(save.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) close(unnamed);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      c.write(save, archive);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
    EXPECT_EQ(test::ReadFile(save + "/save.dat"), "older") << c.name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(save)) {
      if (entry.is_directory()) continue;
      std::string name = entry.path().filename().string();
      if (unnamed >= 0)
        EXPECT_EQ(entry.path(), save + "/save.dat") << c.name;
      else
        EXPECT_TRUE(entry.path() == save + "/save.dat" || LoadSave_IsBesideName(name)) << c.name << ": " << name;
    }
  }
}

// Where a name could not be avoided (the moment between naming a finished file and moving it over the old
// one, or a file system without files that have no name), what a killed run left is removed when the game
// next runs: only marked files, only of runs no longer running, never through a link.
TEST(ReplaceFile, WhatKilledRunsLeftGoesWhenTheGameNextRuns) {
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  std::string gone = std::to_string(ended), running = std::to_string(getpid());

  test::TempDir dir;
  std::string save = dir / "save", outside = dir / "outside";
  std::filesystem::create_directories(save + "/sub");
  std::filesystem::create_directory(outside);
  std::filesystem::create_directory_symlink(outside, save + "/link");
  struct Case {
    std::string path;
    bool stays;
  } cases[] = {
      {save + "/.\\save.dat." + gone + ".0.tmp", false},
      {save + "/sub/.\\two.txt." + gone + ".12.tmp", false},
      {save + "/.\\save.dat." + running + ".1.tmp", true},  // a run still writing it
      {save + "/.\\save.dat.1.0.tmp", true},                // process 1 always runs
      {save + "/.save.dat." + gone + ".0.tmp", true},       // no mark: a name a game may give
      {save + "/.\\save.dat." + gone + ".tmp", true},       // not the whole shape
      {save + "/save.dat", true},
      {outside + "/.\\save.dat." + gone + ".0.tmp", true},  // outside, through the link
  };
  for (const Case& c : cases) test::WriteFile(c.path, "x");
  LoadSave_RemoveLeftBeside(save.c_str());
  for (const Case& c : cases) EXPECT_EQ(test::FileExists(c.path), c.stays) << c.path;
  LoadSave_RemoveLeftBeside(nullptr);
  LoadSave_RemoveLeftBeside((dir / "missing").c_str());
}

// A file without a name gets one only when it is placed: it takes the file's own name when that is free, and
// otherwise a temporary name first; a name that a killed run left there then is passed over and stays as it
// was.
TEST(ReplaceFile, ANameAKilledRunLeftIsPassedOver) {
  test::TempDir dir;
  std::string one = dir / "one.dat", two = dir / "two.dat";
  test::WriteFile(one, "older one");
  test::WriteFile(two, "older two");
  std::string finished, kept;
  std::FILE* first = LoadSave_OpenBeside(one.c_str(), &finished);
  std::FILE* second = LoadSave_OpenBeside(two.c_str(), &kept);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  if (test::FileExists(finished) || test::FileExists(kept)) {
    LoadSave_FinishBeside(first, finished, one.c_str(), false);
    std::vector<LoadSaveKept> none;
    LoadSave_KeepBeside(second, {kept, two}, false, &none);
    GTEST_SKIP() << "this file system has no files without a name";
  }
  const std::string left[] = {finished, kept};
  for (const std::string& name : left) test::WriteFile(name, "left");
  std::fputs("first", first);
  std::fputs("second", second);
  EXPECT_TRUE(LoadSave_FinishBeside(first, finished, one.c_str(), true));
  std::vector<LoadSaveKept> entries;
  ASSERT_TRUE(LoadSave_KeepBeside(second, {kept, two}, true, &entries));
  EXPECT_EQ(test::ReadFile(two), "older two");
  EXPECT_EQ(LoadSave_PlaceBeside(entries), std::vector<bool>{true});
  EXPECT_EQ(test::ReadFile(one), "first");
  EXPECT_EQ(test::ReadFile(two), "second");
  for (const std::string& name : left) EXPECT_EQ(test::ReadFile(name), "left");
  int entriesLeft = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entriesLeft;
  EXPECT_EQ(entriesLeft, 4);  // one.dat, two.dat and what the killed run left
}
