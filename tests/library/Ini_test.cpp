// The ini built-ins: one open ini at a time, read from the save area before the game's folder, written
// into the save area when changed (at a close, another open, the flush command or the end of the game),
// and the misuse reports.
#include <filesystem>
#include <string>

#include "Files/Function/Function_File.h"
#include "FilesFixture.h"

namespace library {
namespace {

// Checks the ini built-ins by calling them by name and comparing their results, the output, the
// diagnostics and the files in the sandbox. The built-ins share one open ini, so the order of
// calls within a test matters: reads and writes act on whatever was opened last, and a close
// returns the whole text. The expected texts also pin the saved form, with CRLF line ends and
// values in quotes.
class IniTest : public FilesTest {};

TEST_F(IniTest, ReadsFallBackToTheirDefaults) {
  Call("ini_open_from_string", {"[s]\nname=\"quoted\"\nn=2.5\n"});
  // A real default comes back as text cut toward zero, so 3.9 gives "3" and -3.9 gives "-3". A key
  // that exists but holds no number reads as 0, not as the default 7, and section names are
  // matched by case.
  Expect({
      {"ini_read_string", {"s", "name", "d"}, "quoted"},
      {"ini_read_string", {"s", "missing", 3.9}, "3"},
      {"ini_read_string", {"s", "missing", -3.9}, "-3"},
      {"ini_read_string", {"other", "name", "d"}, "d"},
      {"ini_read_real", {"s", "n", 0}, 2.5},
      {"ini_read_real", {"s", "name", 7}, 0},
      {"ini_read_real", {"s", "missing", 7}, 7},
      {"ini_key_exists", {"s", "n"}, 1},
      {"ini_key_exists", {"S", "n"}, 0},
      {"ini_section_exists", {"s"}, 1},
      {"ini_section_exists", {"t"}, 0},
  });
  EXPECT_EQ(Output(), "");
}

TEST_F(IniTest, WithoutAnOpenIniEachReportsAndGivesItsDefault) {
  struct Misuse {
    const char* name;
    std::vector<Val> args;
    Val result;
    const char* message;
  };
  // With no ini open, ini_read_string gives the real 0 and not its default "d", while
  // ini_read_real does give its default 4. For ini_close no message is expected, just an empty
  // text.
  const Misuse misuses[] = {
      {"ini_read_string", {"s", "k", "d"}, 0, "Trying to read from undefined INI file"},
      {"ini_read_real", {"s", "k", 4}, 4, "Trying to read from undefined INI file"},
      {"ini_write_string", {"s", "k", "v"}, 0, "Trying to read from undefined INI file"},
      {"ini_write_real", {"s", "k", 1}, 0, "Trying to read from undefined INI file"},
      {"ini_key_exists", {"s", "k"}, 0, "Trying to read from undefined INI file"},
      {"ini_section_exists", {"s"}, 0, "Trying to read from undefined INI file"},
      {"ini_key_delete", {"s", "k"}, 0, "Trying to change undefined INI file"},
      {"ini_section_delete", {"s"}, 0, "Trying to change undefined INI file"},
      {"ini_close", {}, "", nullptr},
  };
  for (const Misuse& m : misuses) {
    ClearOutput();
    Val result = Call(m.name, m.args);
    EXPECT_TRUE(SameValue(result, m.result)) << m.name << ": " << result.Describe();
    if (m.message != nullptr) {
      EXPECT_NE(Output().find(m.message), std::string::npos) << m.name << ": " << Output();
    }
  }
}

TEST_F(IniTest, ArgumentsOfTheWrongKindAreReported) {
  // An empty text still counts as an open ini, so the calls get as far as the argument checks.
  Call("ini_open_from_string", {""});
  struct Misuse {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  const Misuse misuses[] = {
      {"ini_read_string", {"s", 1, "d"}, "ini_read_string wrong type of arguments"},
      {"ini_read_string", {"s", "k", Val::Undefined()}, "ini_read_string wrong type of arguments"},
      {"ini_read_real", {"s", "k", "1"}, "ini_read_real wrong type of arguments"},
      {"ini_read_real", {"s", "k"}, "ini_read_real wrong type of arguments"},
      {"ini_write_string", {"s", "k", 1}, "Wrong argument types for ini_write_string"},
      {"ini_write_real", {"s", "k", "1"}, "Wrong argument types for ini_write_real"},
  };
  for (const Misuse& m : misuses) {
    ClearOutput();
    Call(m.name, m.args);
    EXPECT_NE(Output().find(m.message), std::string::npos) << m.name << ": " << Output();
  }
  EXPECT_EQ(Call("ini_close", {}).Text(), "") << "nothing was stored";
}

TEST_F(IniTest, AnIniFromATextIsEditedAndNeverWritten) {
  Call("ini_open_from_string", {"[a]\nx=1\n"});
  Call("ini_write_string", {"b", "y", "two"});
  Call("ini_write_real", {"b", "z", 0.5});
  Call("ini_key_delete", {"a", "x"});
  EXPECT_EQ(Call("ini_read_string", {"b", "y", ""}).Text(), "two") << "read back without the quotes it is saved with";
  // New sections and keys go in front of older ones, so [b] precedes [a] and z precedes y. Reals
  // are stored with six decimals, and [a] stays after losing its only key.
  EXPECT_EQ(Call("ini_close", {}).Text(), "[b]\r\nz=\"0.500000\"\r\ny=\"two\"\r\n[a]\r\n");
  EXPECT_EQ(Listing(), "game/data.win\n");
}

TEST_F(IniTest, FilesAreReadFromTheSaveAreaFirstAndWrittenThereWhenChanged) {
  test::WriteFile(GamePath("both.ini"), "[s]\nk=game\n");
  test::WriteFile(SavePath("both.ini"), "[s]\nk=save\n");
  test::WriteFile(GamePath("shipped.ini"), "[s]\nk=game\n");
  Call("ini_open", {"both.ini"});
  EXPECT_EQ(Call("ini_read_string", {"s", "k", ""}).Text(), "save");
  Call("ini_open", {"shipped.ini"});  // the unchanged one is not written
  EXPECT_FALSE(test::FileExists(SavePath("shipped.ini")));
  Call("ini_write_string", {"s", "k", "mine"});
  // Opening another ini closes the changed one first, which writes it to the save folder and
  // leaves the game's copy as it was.
  Call("ini_open", {"sub/new.ini"});  // the changed one is
  EXPECT_EQ(test::ReadFile(SavePath("shipped.ini")), "[s]\r\nk=\"mine\"\r\n");
  EXPECT_EQ(test::ReadFile(GamePath("shipped.ini")), "[s]\nk=game\n");
  Call("ini_section_delete", {"nothing"});
  Call("ini_write_real", {"t", "n", 3});
  EXPECT_EQ(Call("ini_close", {}).Text(), "[t]\r\nn=\"3.000000\"\r\n");
  EXPECT_EQ(test::ReadFile(SavePath("sub/new.ini")), "[t]\r\nn=\"3.000000\"\r\n");

  Call("ini_open", {"sub/new.ini"});
  EXPECT_EQ(Call("ini_read_real", {"t", "n", 0}).Real(), 3) << "after reopening, also without quotes";
  Call("ini_close", {});
  // Written whole through a temporary file: nothing else is left in the folder.
  EXPECT_EQ(Listing(),
            "game/both.ini\ngame/data.win\ngame/shipped.ini\nsave/both.ini\nsave/shipped.ini\nsave/sub/new.ini\n");
}

TEST_F(IniTest, TheFlushCommandWritesAtOnceAndTheGameEndWritesWhatWasLeftOpen) {
  Call("ini_open", {"flush.ini"});
  Call("ini_write_string", {"s", "k", "v"});
  // This section and key act as a command and are not stored. The ini stays open afterwards, so
  // the next write still lands in it.
  Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
  EXPECT_EQ(test::ReadFile(SavePath("flush.ini")), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(Call("ini_section_exists", {"SYSTEM_COMMAND"}).Real(), 0);
  Call("ini_write_string", {"s", "later", "w"});
  // Plays the end of the game. TearDown calls it again, so a second quit has to work too, and with
  // no ini open any more ini_close gives an empty text.
  Function_File_Quit();
  EXPECT_EQ(test::ReadFile(SavePath("flush.ini")), "[s]\r\nlater=\"w\"\r\nk=\"v\"\r\n") << "settings are not lost";
  EXPECT_TRUE(SameValue(Call("ini_close", {}), Val("")));
}

TEST_F(IniTest, AWriteThatFailsIsSaidAndTheFolderInItsPlaceStays) {
  // A folder at the ini's own path makes the write fail. The close still returns the full text,
  // and the failure is told in the diagnostics.
  std::filesystem::create_directories(SavePath("taken.ini/inside"));
  Call("ini_open", {"taken.ini"});
  Call("ini_write_string", {"s", "k", "v"});
  EXPECT_EQ(Call("ini_close", {}).Text(), "[s]\r\nk=\"v\"\r\n");
  EXPECT_NE(Diagnostics().find("Failed to write file " + SavePath("taken.ini") + ": Is a directory\n"),
            std::string::npos)
      << Diagnostics();
  EXPECT_TRUE(std::filesystem::is_directory(SavePath("taken.ini/inside")));
  // Folders are not listed, so this shows that the failed write left no temporary file behind.
  EXPECT_EQ(Listing(), "game/data.win\n");
}

// A value cannot add lines of its own to the file, and a name the file cannot hold is refused.
TEST_F(IniTest, WritesStayTheOneKeyTheyName) {
  Call("ini_open", {"kept.ini"});
  // Only the v before the line break is kept. In the two writes after it, k=2 and s] would read
  // back as other names, since = ends a key and ] ends a section, so both are refused.
  Call("ini_write_string", {"s", "k", "v\n[evil]\nx=1"});
  Call("ini_write_string", {"s", "k=2", "v"});
  Call("ini_write_real", {"s]", "n", 1});
  EXPECT_EQ(Call("ini_close", {}).Text(), "[s]\r\nk=\"v\"\r\n");
  EXPECT_NE(Output().find("ini_write_string: an ini file cannot hold that section or key name"), std::string::npos)
      << Output();
  EXPECT_NE(Output().find("ini_write_real: an ini file cannot hold that section or key name"), std::string::npos);
  EXPECT_NE(Diagnostics().find("ini_write_string: the value is kept up to its line break\n"), std::string::npos);
  EXPECT_EQ(test::ReadFile(SavePath("kept.ini")), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniTest, OpeningANumberIsFatal) {
  // Unlike the misuses above, which report and carry on, a file name that is not a text ends in a
  // fatal error.
  std::string output = FatalOutput([] { Call("ini_open", {5}); });
  EXPECT_NE(output.find("invalid parameter"), std::string::npos) << output;
}

}  // namespace
}  // namespace library
