// Ini files: the scanner's exact rules, edits, the written text, and where files are read and written.
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/IniFile.h"
#include "SandboxFixture.h"

namespace {

// The whole text the ini would save.
std::string Lists(CIniFile& ini) {
  // The caller owns the returned text, so it is copied and then freed. Other tests call WriteFile
  // for its saving and free the result at once.
  char* text = ini.WriteFile();
  std::string copy = text;
  MemoryManager_Free(text);
  return copy;
}

}  // namespace

TEST(IniFile, ParsesTheDocumentedExample) {
  CIniFile ini;
  ini.OpenFromString("a=1\n[s]\nb = 2 ; note\nc=\"x y \" # z\nd=\ne=5");
  // "a" stands before any section and "d" has an empty value, so neither is stored. Comments and
  // quotes are dropped as well, and lines are written with CR LF whatever the source used.
  EXPECT_EQ(Lists(ini), "[s]\r\ne=5\r\nc=x y\r\nb=2\r\n");  // reverse order of the file
  EXPECT_STREQ(ini.ReadString("s", "c", "none"), "x y");
  EXPECT_STREQ(ini.ReadString("s", "a", "none"), "none");  // before any section
  EXPECT_STREQ(ini.ReadString("s", "d", "none"), "none");  // empty value
  EXPECT_EQ(ini.ReadInt("s", "e", -1), 5);
  // A missing key and a missing section both give the caller's default.
  EXPECT_EQ(ini.ReadInt("s", "x", -1), -1);
  EXPECT_EQ(ini.ReadInt("t", "e", -1), -1);
}

TEST(IniFile, ScannerRules) {
  struct Case {
    const char* what;
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // null: the key is absent
  } cases[] = {
      {"byte order mark", "\xEF\xBB\xBF[s]\nk=v", "s", "k", "v"},
      {"comment then key, LF", "[s]\n# note\nk=v\n", "s", "k", "v"},
      {"comment then key, CR LF", "[s]\r\n; note\r\nk=v\r\n", "s", "k", "v"},
      {"comment then key, CR", "[s]\r; note\rk=v\r", "s", "k", "v"},
      {"value ends at CR", "[s]\r\nk=v \t\r\nj=w", "s", "k", "v"},
      {"section with spaces", "[my section]\nk=v", "my section", "k", "v"},
      {"later section wins", "[s]\nk=1\n[s]\nj=2", "s", "k", nullptr},
      {"later key wins", "[s]\nk=1\nk=2", "s", "k", "2"},
      {"single quotes", "[s]\nk='a;b' rest", "s", "k", "a;b"},
      {"open quote ends at the line", "[s]\nk=\"abc\nj=1", "s", "k", "abc"},
      {"spaces inside quotes are cut", "[s]\nk=\"  a  \"", "s", "k", "  a"},
      {"comment only value", "[s]\nk= ; none\nj=1", "s", "k", nullptr},
      {"empty value at the end", "[s]\nk=", "s", "k", ""},
      {"key runs across lines", "[s]\nfirst\nk=v", "s", "first\nk", "v"},
      {"blanks before '=' cut", "[s]\nk \t=v", "s", "k", "v"},
      {"case matters", "[S]\nK=v", "s", "k", nullptr},
      {"keys before the first section ignored", "k=v\n[s]", "s", "k", nullptr},
      {"only '[' without ']'", "[s\nk=v", "s", "k", nullptr},
      {"unmatched '[' keeps what came before", "[s]\nk=v\n[t\nj=w", "s", "k", "v"},
      {"no '=' ends the parse", "[s]\nk=v\njunk", "s", "k", "v"},
  };
  // Some results are easy to break. A repeated section replaces the earlier one and does not merge
  // with it, so its old keys vanish. A key runs on until '=', even over a line break, which gives
  // "first\nk". Quotes protect ';' and leading blanks but not trailing ones. A value that is empty
  // before a line break or comment drops the key, while "k=" at the very end of the text stores an
  // empty value.
  for (const Case& c : cases) {
    CIniFile ini;
    ini.OpenFromString(c.text);
    // The null default tells an absent key from one stored with an empty value.
    const char* got = ini.ReadString(c.section, c.key, nullptr);
    if (c.value == nullptr)
      EXPECT_EQ(got, nullptr) << c.what;
    else
      EXPECT_STREQ(got, c.value) << c.what;
  }
  CIniFile ini;
  ini.OpenFromString("[s\n");
  EXPECT_EQ(ini.FindSection("s"), nullptr);
  // The same object is loaded again here. The unclosed "[b" ends the parse without making a
  // section, but "[a]" before it stays.
  ini.OpenFromString("[a]\n[b\nk=v");
  EXPECT_NE(ini.FindSection("a"), nullptr);
  EXPECT_EQ(ini.FindSection("b"), nullptr);
}

TEST(IniFile, WrittenValuesReadBackAsWrittenAndAreSavedQuoted) {
  CIniFile ini;
  ini.OpenFromString("[s]\nold=1\n");
  // Parsing alone does not mark the ini as changed; only edits do.
  EXPECT_FALSE(ini.IsDirty());
  EXPECT_TRUE(ini.WriteString("s", "k", "v"));
  EXPECT_TRUE(ini.WriteString("n", "real", "12.5"));
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "v");
  // A number is read as an integer by dropping its fraction: 12.5 gives 12.
  EXPECT_EQ(ini.ReadInt("n", "real", -1), 12);
  // A null value does not delete the key; it stores an empty string.
  EXPECT_TRUE(ini.WriteString("s", "old", nullptr));
  EXPECT_STREQ(ini.ReadString("s", "old", nullptr), "");
  // A new section goes in front of the existing ones and a new key in front of its section's keys,
  // while a rewritten key keeps its place. Parsed values are saved bare, as "kept=1" shows in the
  // next test, and written ones in quotes.
  EXPECT_EQ(Lists(ini), "[n]\r\nreal=\"12.5\"\r\n[s]\r\nk=\"v\"\r\nold=\"\"\r\n");

  EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
  EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
}

// Whatever a game writes reads back, after the text is saved and parsed again, as the one key it wrote:
// no section or key is made by a value, and none vanishes. Names the text cannot hold are refused; a value
// keeps what comes before its first line break.
TEST(IniFile, WritesReadBackAsTheOneKeyWritten) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* stored;  // null: refused, nothing stored
  } cases[] = {
      {"s", "k", "v\r\n[evil]\r\nx=\"1\"", "v"},
      {"s", "k", "one\ntwo", "one"},
      {"s", "k", "\rlater", ""},
      {"s", "k", "a=b]c[d;e#f", "a=b]c[d;e#f"},
      {"s[1]", "k", "v", nullptr},
      {"s]x", "k", "v", nullptr},
      {"s\nx", "k", "v", nullptr},
      {"s", "k=2", "v", nullptr},
      {"s", "k\nx", "v", nullptr},
      {"s", "[k]", "v", nullptr},
      {"s", "#k", "v", nullptr},
      {"s", ";k", "v", nullptr},
      {"s", " k", "v", nullptr},
      {"s", "k\t", "v", nullptr},
      {"[s", "k]", "v", "v"},
      {"s", "k;#[", "v", "v"},
      {"", "", "v", "v"},
      {" s ", "a b", "v", "v"},
  };
  // Refused names are those the parser would read differently: "k=2" would split at its '=', "[k]"
  // would open a section, "#k" and ";k" would be comments, and outer blanks of a key would be
  // trimmed. A ']' or line break would end a section name early. The same characters are accepted
  // where they do no harm, such as ']' at the end of a key or ';' after its first character.
  for (const Case& c : cases) {
    std::string what = std::string("[") + c.section + "] " + c.key + " = " + c.value;
    CIniFile ini;
    ini.OpenFromString("[s]\nkept=1\n");
    // The return value must agree with whether anything was stored; a value that is merely
    // shortened still counts as written.
    EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), c.stored != nullptr) << what;
    // One line for the key written, in its section, and nothing else.
    std::string entry = c.stored != nullptr ? std::string(c.key) + "=\"" + c.stored + "\"\r\n" : "";
    // A new section is expected ahead of [s], a new key in [s] ahead of "kept", and a refused
    // write leaves the starting text as it was.
    std::string expected = c.stored != nullptr && std::string(c.section) != "s"
                               ? std::string("[").append(c.section) + "]\r\n" + entry + "[s]\r\nkept=1\r\n"
                               : "[s]\r\n" + entry + "kept=1\r\n";
    std::string text = Lists(ini);
    EXPECT_EQ(text, expected) << what;
    // A fresh object parses the saved text, so the check covers the round trip and not just what
    // the first object holds in memory.
    CIniFile again;
    again.OpenFromString(text.c_str());
    EXPECT_STREQ(again.ReadString("s", "kept", nullptr), "1") << what;
    EXPECT_STREQ(again.ReadString(c.section, c.key, nullptr), c.stored) << what;
  }
}

TEST(IniFile, DeletingKeysAndSections) {
  CIniFile ini;
  ini.OpenFromString("[a]\nx=1\ny=2\n[b]\nz=3\n");
  EXPECT_FALSE(ini.DeleteKey("a", "missing"));
  EXPECT_FALSE(ini.DeleteKey("missing", "x"));
  // Deletions that find nothing return false and leave the ini unchanged, so they cause no
  // needless save.
  EXPECT_FALSE(ini.IsDirty());
  EXPECT_TRUE(ini.DeleteKey("a", "x"));
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_TRUE(ini.DeleteSection("b"));
  EXPECT_FALSE(ini.DeleteSection("b"));
  EXPECT_EQ(Lists(ini), "[a]\r\ny=2\r\n");
}

TEST_F(SandboxTest, IniReadsFallBackToTheGameFolderAndWritesGoToTheSaveArea) {
  test::WriteFile(game + "/config.ini", "[s]\nk=shipped\nn=1\n");
  {
    CIniFile ini;
    EXPECT_TRUE(ini.Open("config.ini", false));
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "shipped");
    ini.WriteString("s", "k", "saved");
    // Called for its side effect: it saves to the save area and clears the dirty state. The
    // returned text still has to be freed.
    MemoryManager_Free(ini.WriteFile());
    EXPECT_FALSE(ini.IsDirty());
  }
  EXPECT_EQ(test::ReadFile(game + "/config.ini"), "[s]\nk=shipped\nn=1\n");
  EXPECT_EQ(test::ReadFile(save + "/config.ini"), "[s]\r\nn=1\r\nk=\"saved\"\r\n");  // parsed keys in reverse

  CIniFile again;  // the saved copy now shadows the shipped one
  again.Open("config.ini", false);
  EXPECT_STREQ(again.ReadString("s", "k", nullptr), "saved");

  CIniFile missing;
  // A failed Open leaves a usable, empty ini whose reads give the caller's defaults.
  EXPECT_FALSE(missing.Open("missing.ini", false));
  EXPECT_EQ(missing.ReadInt("s", "k", 42), 42);
}

TEST_F(SandboxTest, IniOpenWithLogPrintsTheText) {
  test::WriteFile(game + "/options.ini", "[DEFAULT]\nDebug=1\n");
  CIniFile ini;
  testing::internal::CaptureStdout();
  ini.Open((game + "/options.ini").c_str(), true);
  // The text is printed as read, followed by one more line break, hence the two at the end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            game + "/options.ini file contents: [DEFAULT]\nDebug=1\n\n");
  EXPECT_EQ(ini.ReadInt("DEFAULT", "Debug", 0), 1);
}

TEST_F(SandboxTest, IniFlushCommandWritesAtOnceAndIsNeverSaved) {
  CIniFile ini;
  // The file does not exist yet, but the name is kept and is where the flush below writes.
  ini.Open("flush.ini", false);
  ini.WriteString("s", "k", "v");
  // Another key in this section is accepted with true but triggers no save. Neither it nor the
  // flush command remains as data, as the last check shows.
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
  EXPECT_FALSE(test::FileExists(save + "/flush.ini"));
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(test::ReadFile(save + "/flush.ini"), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

TEST_F(SandboxTest, IniWriteThatFailsStaysDirtyAndIsRetried) {
  CIniFile ini;
  ini.Open("sub/retry.ini", false);
  ini.WriteString("s", "k", "v");
  // A regular file now occupies the folder's name, so the folder can't be made and the save fails.
  test::WriteFile(save + "/sub", "a file where the folder should be");
  MemoryManager_Free(ini.WriteFile());
  // The dirty state must survive a failed save, since it is what makes the next WriteFile try
  // again. Once the blocking file is gone, that call makes the folder and saves.
  EXPECT_TRUE(ini.IsDirty());
  std::filesystem::remove(save + "/sub");
  MemoryManager_Free(ini.WriteFile());
  EXPECT_FALSE(ini.IsDirty());
  EXPECT_EQ(test::ReadFile(save + "/sub/retry.ini"), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(SandboxTest, IniNamesOutsideTheSaveAreaMakeNoFolders) {
  CIniFile ini;
  // Keeps anything the refused save prints out of the test's own output.
  testing::internal::CaptureStdout();
  ini.Open("../made/up.ini", false);
  ini.WriteString("s", "k", "v");
  MemoryManager_Free(ini.WriteFile());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_FALSE(test::FileExists(root + "/made"));
}

TEST_F(SandboxTest, ParsedFilesAreSavedInReverseOrder) {
  test::WriteFile(game + "/order.ini", "[a]\nx=1\ny=2\n[b]\nz=3\n");
  CIniFile ini;
  ini.Open("order.ini", false);
  // Saves at once without changing a value, so the order in the file comes from parsing alone.
  // Both the sections and the keys inside them are reversed.
  ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
  EXPECT_EQ(test::ReadFile(save + "/order.ini"), "[b]\r\nz=3\r\n[a]\r\ny=2\r\nx=1\r\n");
}
