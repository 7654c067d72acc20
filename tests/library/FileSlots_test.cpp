// The file-slot built-ins over the sandbox: text slots written as Windows text mode writes them and read
// byte for byte, the older single text file, binary slots, and the file-name search over the save area
// and the game's folder.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "Files/Function/Function_File.h"
#include "Files/IO/LoadSave_Slots.h"
#include "Files/Support/Support_File.h"
#include "FilesFixture.h"
#include "support/SmallDisk.h"

namespace library {
namespace {

// Calls the built-ins by name, as a game would, and checks the value they answer, the bytes left
// on disk, and the text in Output (misuse messages) or Diagnostics (failed opens and writes,
// paths). An open hands back a slot number, which the later reads, writes and the close take as
// their first argument; a failed slot open gives -1. Many checks depend on exact slot numbers, so
// an open added or left unclosed in a test shifts the numbers after it. Search turns the
// first/next pair of the name search into one text that a test can compare whole.
class FileSlotsTest : public FilesTest {
 protected:
  // Every name of a search, joined by commas.
  std::string Search(const char* mask, int attributes) {
    std::string names = Call("file_find_first", {mask, attributes}).Text();
    // An empty answer ends a search, so when the first name is already empty the loop body does
    // not run and file_find_next is not called. file_find_next takes no argument: it carries on
    // the search that file_find_first started.
    for (std::string next = names; !next.empty();) {
      next = Call("file_find_next", {}).Text();
      if (!next.empty()) names += "," + next;
    }
    return names;
  }
};

TEST_F(FileSlotsTest, TextWrittenThroughASlotGetsCrLfLineEndsAndRealsAFollowingSpace) {
  Val slot = Call("file_text_open_write", {"sub/out.txt"});
  ASSERT_EQ(slot.Real(), 1);
  // The path reported is the full one in the save area. No step of the test makes the folder
  // "sub", so the write has to create it.
  EXPECT_NE(Diagnostics().find("Output file is " + SavePath("sub/out.txt") + "\n"), std::string::npos);
  Call("file_text_write_string", {slot, "a"});
  Call("file_text_writeln", {slot});
  Call("file_text_write_real", {slot, 1.5});
  Call("file_text_write_string", {slot, "x\ny"});
  Call("file_text_close", {slot});
  // Piece by piece: "a", then CR LF from writeln, then "1.5 " with the space that the real adds,
  // then "x\ny" with its line feed widened to CR LF.
  EXPECT_EQ(test::ReadFile(SavePath("sub/out.txt")), "a\r\n1.5 x\r\ny");
  EXPECT_EQ(Output(), "");
}

TEST_F(FileSlotsTest, ThirtyOneSlotsOfEachKindAndTheThirtySecondOpenReportsTheMaximum) {
  // Slots count from 1, and each open takes the next number because none is closed in between.
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(Call("file_text_open_from_string", {"t"}).Real(), i);
  EXPECT_EQ(Call("file_text_open_from_string", {"t"}).Real(), -1);
  EXPECT_NE(Output().find("Cannot open another file (maximum exceeded)."), std::string::npos) << Output();
  // With 30 other slots still open, 5 is the one free number, so the next open has to answer 5 and
  // not fail or count on.
  Call("file_text_close", {5});
  EXPECT_EQ(Call("file_text_open_from_string", {"t"}).Real(), 5) << "the lowest free slot";

  // The binary table is apart from the text table.
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(Call("file_bin_open", {std::string("b").append(std::to_string(i)), 1}).Real(), i);
  // The text table has already put the same message into Output; without this the check below
  // would find that older message.
  ClearOutput();
  EXPECT_EQ(Call("file_bin_open", {"b32", 1}).Real(), -1);
  EXPECT_NE(Output().find("Cannot open another file (maximum exceeded)."), std::string::npos) << Output();
}

TEST_F(FileSlotsTest, ALineEndIsLeftForReadlnAndReadsAtTheEndGiveNothing) {
  test::WriteFile(GamePath("crlf.txt"), "a\r\nb");
  Val slot = Call("file_text_open_read", {"crlf.txt"});
  ASSERT_EQ(slot.Real(), 1);
  // The read stops before CR LF and leaves it unread, so the slot is at a line end (eoln 1) but
  // not at the end of the file (eof 0).
  EXPECT_EQ(Call("file_text_read_string", {slot}).Text(), "a");
  EXPECT_EQ(Call("file_text_eoln", {slot}).Real(), 1);
  EXPECT_EQ(Call("file_text_eof", {slot}).Real(), 0);
  // readln gives what is left of the line together with its line end. Here only the line end is
  // left, and both of its bytes come back, not a single line feed.
  EXPECT_EQ(Call("file_text_readln", {slot}).Text(), "\r\n");
  EXPECT_EQ(Call("file_text_read_string", {slot}).Text(), "b");
  EXPECT_EQ(Call("file_text_eof", {slot}).Real(), 1);
  // The end of the file counts as a line end too, so a loop that reads until eoln also stops on a
  // last line without CR LF.
  EXPECT_EQ(Call("file_text_eoln", {slot}).Real(), 1);
  EXPECT_TRUE(SameValue(Call("file_text_read_string", {slot}), Val("")));
  EXPECT_TRUE(SameValue(Call("file_text_readln", {slot}), Val("")));
  EXPECT_EQ(Output(), "");
}

TEST_F(FileSlotsTest, ReadsSkipAByteOrderMarkAndParseNumbers) {
  // In C++ a hex escape takes in every hex digit that follows it. The space after \xBF ends the
  // escape; a digit or a letter from a to f there would become part of it.
  test::WriteFile(GamePath("numbers.txt"), "\xEF\xBB\xBF  3.25 -1e2 x");
  Val slot = Call("file_text_open_read", {"numbers.txt"});
  EXPECT_EQ(Call("file_text_read_real", {slot}).Real(), 3.25);
  EXPECT_EQ(Call("file_text_read_real", {slot}).Real(), -100);
  // A read that finds no number answers 0 and moves nothing: the next read still gets " x", with
  // its leading space.
  EXPECT_EQ(Call("file_text_read_real", {slot}).Real(), 0) << "no number";
  EXPECT_EQ(Call("file_text_read_string", {slot}).Text(), " x");

  // The same three bytes are dropped from a file but kept in a text handed over directly, and the
  // lone line feed stays as it is.
  Val text = Call("file_text_open_from_string", {"\xEF\xBB\xBFline\nnext"});
  EXPECT_EQ(Call("file_text_readln", {text}).Text(), "\xEF\xBB\xBFline\n") << "a text is taken as it is";
}

TEST_F(FileSlotsTest, ReadingPrefersTheSaveAreaAndReportsWhatItCannotOpen) {
  test::WriteFile(GamePath("both.txt"), "game");
  test::WriteFile(SavePath("both.txt"), "save");
  // This slot is not closed and holds number 1 to the end of the test, which is why the last check
  // expects 2.
  EXPECT_EQ(Call("file_text_read_string", {Call("file_text_open_read", {"both.txt"})}).Text(), "save");

  EXPECT_EQ(Call("file_text_open_read", {"missing.txt"}).Real(), -1);
  EXPECT_NE(Diagnostics().find("ERROR!!! :: Failed to open file: missing.txt\n"), std::string::npos) << Diagnostics();
  // Each open gets the number 7 where a file name belongs.
  for (const char* name : {"file_text_open_read", "file_text_open_write", "file_text_open_append",
                           "file_text_open_from_string", "file_open_read", "file_open_write", "file_open_append"}) {
    // The prefix tells the two families apart: "file_text_open_read" does not start with
    // "file_open_", "file_open_read" does.
    const bool older = std::string(name).starts_with("file_open_");
    EXPECT_EQ(Call(name, {7}).Real(), older ? 0 : -1) << name << ": the older opens answer 0 even when they fail";
    EXPECT_NE(Diagnostics().find("ERROR!!! :: wrong type for filename\n"), std::string::npos) << name;
  }
  // Failed opens leave their slot free.
  EXPECT_EQ(Call("file_text_open_from_string", {"t"}).Real(), 2);
}

TEST_F(FileSlotsTest, AppendCarriesOnFromASaveAreaCopyOfTheGameFoldersFile) {
  test::WriteFile(GamePath("log.txt"), "one\r\n");
  Val slot = Call("file_text_open_append", {"log.txt"});
  Call("file_text_write_string", {slot, "two"});
  Call("file_text_close", {slot});
  // The copied part keeps its CR LF byte for byte; only newly written text goes through the
  // line-end change.
  EXPECT_EQ(test::ReadFile(SavePath("log.txt")), "one\r\ntwo");
  EXPECT_EQ(test::ReadFile(GamePath("log.txt")), "one\r\n") << "the game's own file is never written";
}

TEST_F(FileSlotsTest, SlotsInTheWrongStateReportAndDoNothing) {
  // This becomes slot 1, open for reading only, and the next one slot 2, open for writing only;
  // the table below uses each in the wrong direction.
  Val reading = Call("file_text_open_from_string", {"abc"});
  Val writing = Call("file_text_open_write", {"w.txt"});
  struct Misuse {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  // Besides the wrong direction, the cases cover a number in range that was not opened (9) and the
  // numbers just outside the range 1 to 31 (0 and 32).
  const Misuse misuses[] = {
      {"file_text_read_string", {writing}, "File is not opened for reading."},
      {"file_text_eof", {9}, "File is not opened for reading."},
      {"file_text_readln", {0}, "File is not opened for reading."},
      {"file_text_write_string", {reading, "x"}, "File not opened for writing."},
      {"file_text_writeln", {32}, "File not opened for writing."},
      {"file_text_close", {32}, "Trying to close unexisting text file."},
      {"file_text_close", {0}, "Trying to close unexisting text file."},
  };
  for (const Misuse& m : misuses) {
    // Several cases share one message, so Output is emptied before each; otherwise an earlier case
    // could satisfy a later one.
    ClearOutput();
    Call(m.name, m.args);
    EXPECT_NE(Output().find(m.message), std::string::npos) << m.name << ": " << Output();
  }
  // The refused calls have not moved the reading slot: its text still comes whole from the start.
  EXPECT_EQ(Call("file_text_read_string", {reading}).Text(), "abc");
  Call("file_text_close", {writing});
  EXPECT_EQ(test::ReadFile(SavePath("w.txt")), "");
}

// A folder of the name, or a file where a folder of its path should be: the open fails at once, as a name
// that cannot be read does, and nothing is written in the save area.
TEST_F(FileSlotsTest, ANameThatCannotBeWrittenIsRefusedWhenOpened) {
  // "taken" is a folder that is not empty, and "plain" is a file, so "plain/x.txt" has no folder
  // it could be put in.
  std::filesystem::create_directories(SavePath("taken/inside"));
  test::WriteFile(SavePath("plain"), "kept");
  for (const char* name : {"file_text_open_write", "file_text_open_append"}) {
    for (const char* file : {"taken", "plain/x.txt"}) {
      EXPECT_EQ(Call(name, {file}).Real(), -1) << name << " " << file;
      // An open takes the lowest free number, so an answer of 1 shows that the refused open holds
      // none. The close after it frees 1 for the next round.
      EXPECT_EQ(Call("file_text_open_from_string", {"t"}).Real(), 1) << name << " " << file << ": no slot was taken";
      Call("file_text_close", {1});
    }
  }
  // The older open answers 0 whether or not it worked, so the refusal can only be seen from the
  // write that follows.
  Call("file_open_write", {"taken"});
  ClearOutput();
  Call("file_write_string", {"x"});
  EXPECT_NE(Output().find("File not opened for writing."), std::string::npos) << Output();
  Call("file_close", {});
  EXPECT_TRUE(std::filesystem::is_directory(SavePath("taken/inside")));
  // Listing names files only, each under game/ or save/; the folders "taken" and "taken/inside"
  // are therefore checked on their own above.
  EXPECT_EQ(Listing(), "game/data.win\nsave/plain\n");
  EXPECT_EQ(Diagnostics().find("Failed to write"), std::string::npos) << Diagnostics();
}

TEST_F(FileSlotsTest, TheOlderFileWritesAndReadsInTextMode) {
  ASSERT_EQ(Call("file_open_write", {"old.txt"}).Real(), 0);
  Call("file_write_string", {"a\nb"});
  Call("file_writeln", {});
  Call("file_write_real", {1.5});
  Call("file_close", {});
  // The older real is padded to ten characters with four decimals, "    1.5000", where a text slot
  // writes "1.5 ". No line end follows it, so the append below starts with one.
  EXPECT_EQ(test::ReadFile(SavePath("old.txt")), "a\r\nb\r\n    1.5000");

  Call("file_open_append", {"old.txt"});
  Call("file_writeln", {});
  // 1500 is more than one read takes: the reads further down get 1023 bytes and then the remaining
  // 477.
  Call("file_write_string", {std::string(1500, 'x')});
  Call("file_close", {});

  ASSERT_EQ(Call("file_open_read", {"old.txt"}).Real(), 0);
  // Unlike a text slot, the older read_string takes the line end with it, so the next call starts
  // at "b". The older readln hands the line end back as "\n".
  EXPECT_EQ(Call("file_read_string", {}).Text(), "a") << "the line end is read and dropped";
  EXPECT_EQ(Call("file_readln", {}).Text(), "b\n") << "CR LF reads as a line feed";
  // The number's leading spaces are skipped and the line end after it is left, so the readln that
  // follows gives just "\n".
  EXPECT_EQ(Call("file_read_real", {}).Real(), 1.5);
  EXPECT_EQ(Call("file_readln", {}).Text(), "\n");
  EXPECT_EQ(Call("file_read_string", {}).Text(), std::string(1023, 'x')) << "lines are read 1023 bytes at a time";
  EXPECT_EQ(Call("file_eof", {}).Real(), 0);
  EXPECT_EQ(Call("file_readln", {}).Text(), std::string(477, 'x'));
  EXPECT_EQ(Call("file_eof", {}).Real(), 1);
  EXPECT_EQ(Output(), "");

  Call("file_write_string", {"x"});
  EXPECT_NE(Output().find("File not opened for writing."), std::string::npos) << Output();
  // old.txt is still open for reading here. The failed open leaves nothing open in its place, as
  // the refused file_read_string below shows.
  EXPECT_EQ(Call("file_open_read", {"missing.txt"}).Real(), 0) << "a failed open answers 0 all the same";
  ClearOutput();
  Call("file_read_string", {});
  EXPECT_NE(Output().find("File not opened for reading."), std::string::npos) << Output();
  // The older read and the older eof word their messages differently, "File not opened" against
  // "File is not opened", and neither text contains the other.
  ClearOutput();
  Call("file_eof", {});
  EXPECT_NE(Output().find("File is not opened for reading."), std::string::npos) << Output();

  // Nothing can be written below a file.
  test::WriteFile(SavePath("plain"), "");
  for (const char* name : {"file_open_write", "file_open_append"}) {
    EXPECT_EQ(Call(name, {"plain/x.txt"}).Real(), 0) << name;
    ClearOutput();
    Call("file_write_string", {"x"});
    EXPECT_NE(Output().find("File not opened for writing."), std::string::npos) << name << ": " << Output();
  }
}

TEST_F(FileSlotsTest, BinarySlotsReadAndWriteBytes) {
  // The second argument is the mode: 0 reads, 1 writes a new file, 2 reads and writes the existing
  // one.
  Val out = Call("file_bin_open", {"b.bin", 1});
  // Only the low eight bits are kept: 300 - 256 = 44, which is 0x2C, and -1 becomes 0xFF. The
  // fraction of 2.5 is dropped, giving 2.
  Call("file_bin_write_byte", {out, 300});
  Call("file_bin_write_byte", {out, -1});
  Call("file_bin_write_byte", {out, 2.5});
  EXPECT_EQ(Call("file_bin_read_byte", {out}).Real(), 0) << "a write-only slot";
  EXPECT_NE(Output().find("Error reading byte."), std::string::npos) << Output();
  EXPECT_EQ(Call("file_bin_size", {out}).Real(), 3);
  Call("file_bin_close", {out});
  EXPECT_EQ(test::ReadFile(SavePath("b.bin")), std::string("\x2C\xFF\x02", 3));

  ClearOutput();
  Val in = Call("file_bin_open", {"b.bin", 0});
  EXPECT_EQ(Call("file_bin_read_byte", {in}).Real(), 44);
  EXPECT_EQ(Call("file_bin_position", {in}).Real(), 1);
  // Positions count from 0 at the start of the file, so 2 is the third and last byte.
  Call("file_bin_seek", {in, 2});
  EXPECT_EQ(Call("file_bin_read_byte", {in}).Real(), 2);
  EXPECT_EQ(Output(), "");
  // 0 is also a byte a file can hold, so the answer alone does not tell the end of the file; the
  // message does.
  EXPECT_EQ(Call("file_bin_read_byte", {in}).Real(), 0);
  EXPECT_NE(Output().find("Error reading byte."), std::string::npos) << "past the end";
  Call("file_bin_write_byte", {in, 9});
  EXPECT_EQ(Call("file_bin_size", {in}).Real(), 3) << "a reading slot writes nothing";
  Call("file_bin_close", {in});

  // Reading and writing on one stream: each turn between the two repositions it.
  Val both = Call("file_bin_open", {"b.bin", 2});
  // From 2C FF 02: the read takes position 0, the write puts 7 over FF at position 1, and the read
  // after it gets 2 from position 2. The seek to 3 is the end of the file, so writing 8 there
  // makes it four bytes long.
  EXPECT_EQ(Call("file_bin_read_byte", {both}).Real(), 44);
  Call("file_bin_write_byte", {both, 7});
  EXPECT_EQ(Call("file_bin_read_byte", {both}).Real(), 2);
  Call("file_bin_seek", {both, 3});
  Call("file_bin_write_byte", {both, 8});
  EXPECT_EQ(Call("file_bin_position", {both}).Real(), 4);
  EXPECT_EQ(Call("file_bin_size", {both}).Real(), 4);
  Call("file_bin_close", {both});
  EXPECT_EQ(test::ReadFile(SavePath("b.bin")), std::string("\x2C\x07\x02\x08", 4));
}

TEST_F(FileSlotsTest, RewriteEmptiesTheFileAndMakesAReadingSlotWrite) {
  test::WriteFile(SavePath("r.bin"), "abc");
  Val slot = Call("file_bin_open", {"r.bin", 0});
  // The slot was opened with mode 0, where writes do nothing. The rewrite both empties the file
  // and lets the next write through.
  Call("file_bin_rewrite", {slot});
  EXPECT_EQ(Call("file_bin_size", {slot}).Real(), 0);
  Call("file_bin_write_byte", {slot, 'z'});
  Call("file_bin_close", {slot});
  EXPECT_EQ(test::ReadFile(SavePath("r.bin")), "z");
  EXPECT_EQ(Output(), "");

  struct Misuse {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  // slot still holds the number of the file closed above, so these cases use a number that was
  // valid once; 0 and 32 lie outside the table.
  const Misuse misuses[] = {
      {"file_bin_rewrite", {slot}, "Trying to rewrite unopened file."},
      {"file_bin_close", {slot}, "Trying to close unopened file."},
      {"file_bin_close", {0}, "Trying to close unopened file."},
      {"file_bin_position", {32}, "File is not opened."},
      {"file_bin_size", {slot}, "File is not opened."},
      {"file_bin_seek", {slot, 0}, "File is not opened."},
      {"file_bin_read_byte", {slot}, "File is not opened."},
      {"file_bin_write_byte", {slot, 1}, "File is not opened."},
  };
  for (const Misuse& m : misuses) {
    ClearOutput();
    Call(m.name, m.args);
    EXPECT_NE(Output().find(m.message), std::string::npos) << m.name << ": " << Output();
  }
  EXPECT_EQ(Call("file_bin_open", {"missing.bin", 0}).Real(), -1);
  EXPECT_NE(Diagnostics().find("Error opening binary file missing.bin\n"), std::string::npos) << Diagnostics();
}

// A file of the game's folder is read in place but written only as its copy in the save area.
TEST_F(FileSlotsTest, BinaryWritesToAGameFolderFileGoToTheSaveArea) {
  test::WriteFile(GamePath("g.bin"), "ab");
  Val reading = Call("file_bin_open", {"g.bin", 0});
  EXPECT_EQ(Call("file_bin_read_byte", {reading}).Real(), 'a');
  Call("file_bin_close", {reading});

  // Mode 2 needs the old content, so the game's file is copied to the save area first; the "a"
  // kept in "aX" comes from that copy.
  Val both = Call("file_bin_open", {"g.bin", 2});
  Call("file_bin_seek", {both, 1});
  Call("file_bin_write_byte", {both, 'X'});
  Call("file_bin_close", {both});
  EXPECT_EQ(test::ReadFile(SavePath("g.bin")), "aX");

  // Mode 1 starts from an empty file, so opening and closing without a write leaves the save-area
  // file with no bytes.
  Val fresh = Call("file_bin_open", {"g.bin", 1});
  Call("file_bin_close", {fresh});
  EXPECT_EQ(test::ReadFile(SavePath("g.bin")), "");
  EXPECT_EQ(test::ReadFile(GamePath("g.bin")), "ab");
}

// A binary file opened to write is written beside the older one, which stays whole until the close.
TEST_F(FileSlotsTest, ABinaryFileWrittenAnewTakesThePlaceOfTheOlderOneAtItsClose) {
  test::WriteFile(SavePath("b.bin"), "older");
  Val slot = Call("file_bin_open", {"b.bin", 1});
  Call("file_bin_write_byte", {slot, 'n'});
  // One byte is written so far. Seeking to 3 and writing there leaves a gap at positions 1 and 2,
  // which reads as zero bytes.
  Call("file_bin_seek", {slot, 3});
  Call("file_bin_write_byte", {slot, 'w'});
  EXPECT_EQ(Call("file_bin_position", {slot}).Real(), 4);
  EXPECT_EQ(Call("file_bin_size", {slot}).Real(), 4);
  EXPECT_EQ(test::ReadFile(SavePath("b.bin")), "older");
  Call("file_bin_close", {slot});
  // The length is given because the text contains zero bytes; without it the string would end
  // after "n".
  EXPECT_EQ(test::ReadFile(SavePath("b.bin")), std::string("n\0\0w", 4));
  EXPECT_EQ(Listing(), "game/data.win\nsave/b.bin\n");
}

// What code a cut ended opened anew (a text file, a binary file written anew or rewritten, an ini file) is
// dropped, whether the game closes it or the end does; what was opened before the count is kept with every
// write made after it, and a file changed in place keeps its change. No temporary file is left.
TEST_F(FileSlotsTest, ADropLeavesTheOlderFileOfEachFileOpenedSinceTheCount) {
  for (const char* name : {"kept.txt", "kept.bin", "rewritten.bin", "cut.txt", "cut.bin", "left.txt", "left.bin"})
    test::WriteFile(SavePath(name), "older");
  test::WriteFile(SavePath("inplace.bin"), "abc");
  test::WriteFile(SavePath("cut.ini"), "[s]\r\nv=old\r\n");
  Val keptText = Call("file_text_open_write", {"kept.txt"});
  Val keptBinary = Call("file_bin_open", {"kept.bin", 1});
  // Opened before the count but rewritten after it. The rewrite counts as opening the file anew,
  // so the drop takes the earlier 'x' as well and "older" remains.
  Val rewritten = Call("file_bin_open", {"rewritten.bin", 1});
  Call("file_bin_write_byte", {rewritten, 'x'});

  // Marks the point the drop goes back to: files opened anew after it lose their new content,
  // those opened before it do not.
  uint64_t count = FileSlots_OpenCount();
  Call("file_text_write_string", {keptText, "new"});
  Call("file_bin_write_byte", {keptBinary, 'n'});
  Call("file_bin_rewrite", {rewritten});
  Val cutText = Call("file_text_open_write", {"cut.txt"});
  Val cutBinary = Call("file_bin_open", {"cut.bin", 1});
  Val inPlace = Call("file_bin_open", {"inplace.bin", 2});
  Call("file_bin_write_byte", {inPlace, 'Z'});
  Call("ini_open", {"cut.ini"});
  Call("ini_write_string", {"s", "v", "new"});
  Val leftText = Call("file_text_open_write", {"left.txt"});
  Val leftBinary = Call("file_bin_open", {"left.bin", 1});
  FileSlots_DropOpenedSince(count);

  // Dropped slots stay open and still take writes and a close, but what is written to them does
  // not reach the file.
  for (Val slot : {keptText, cutText, leftText}) Call("file_text_write_string", {slot, "more"});
  for (Val slot : {keptBinary, cutBinary, leftBinary, rewritten}) Call("file_bin_write_byte", {slot, 'm'});
  for (Val slot : {keptText, cutText}) Call("file_text_close", {slot});
  for (Val slot : {keptBinary, cutBinary, rewritten, inPlace}) Call("file_bin_close", {slot});
  Call("ini_close", {});
  // left.txt and left.bin are still open here, so this covers the end of the run closing a dropped
  // file. It has to come before the files are read.
  Function_File_Quit();  // the end closes the files left open

  // kept.txt has "new" from before the drop and "more" from after it, and kept.bin likewise 'n'
  // and 'm'. In inplace.bin the 'Z' stays because mode 2 changed the file directly.
  const std::pair<const char*, const char*> files[] = {
      {"kept.txt", "newmore"}, {"kept.bin", "nm"},     {"rewritten.bin", "older"},
      {"cut.txt", "older"},    {"cut.bin", "older"},   {"left.txt", "older"},
      {"left.bin", "older"},   {"inplace.bin", "Zbc"}, {"cut.ini", "[s]\r\nv=old\r\n"}};
  for (const auto& [name, bytes] : files) EXPECT_EQ(test::ReadFile(SavePath(name)), bytes) << name;
  EXPECT_EQ(Listing(),
            "game/data.win\nsave/cut.bin\nsave/cut.ini\nsave/cut.txt\nsave/inplace.bin\nsave/kept.bin\n"
            "save/kept.txt\nsave/left.bin\nsave/left.txt\nsave/rewritten.bin\n");
  for (const char* name : {"cut.txt", "cut.bin", "cut.ini", "left.txt", "left.bin"})
    EXPECT_NE(Diagnostics().find(name + std::string(": the code that opened it was cut short")), std::string::npos)
        << name << " in " << Diagnostics();
}

TEST_F(FileSlotsTest, SearchListsTheSaveAreaThenNewNamesOfTheGameFolder) {
  for (const char* name : {"a.txt", "b.TXT", ".hidden.txt", "skip.dat"}) test::WriteFile(SavePath(name), "");
  for (const char* name : {"a.txt", "c.txt", "readme"}) test::WriteFile(GamePath(name), "");
  std::filesystem::create_directory(SavePath("folder.txt"));

  auto search = [&](const char* mask, int attributes) { return Search(mask, attributes); };
  // Names come sorted within each place, save area first. The mask ignores case, so "*.txt" finds
  // b.TXT, and folder.txt is left out because folders were not asked for.
  EXPECT_EQ(search("*.txt", 0), ".hidden.txt,a.txt,b.TXT,c.txt") << "a name in both places once";
  // 16 adds folders to the files and does not narrow the search to folders.
  EXPECT_EQ(search("*.TXT", 16), ".hidden.txt,a.txt,b.TXT,folder.txt,c.txt");
  EXPECT_EQ(search("*.*", 0), ".hidden.txt,a.txt,b.TXT,skip.dat,c.txt,data.win,readme") << "*.* matches every name";
  // "?" stands for exactly one character, so .hidden.txt does not match.
  EXPECT_EQ(search("?.txt", 0), "a.txt,b.TXT,c.txt");
  EXPECT_EQ(search("*.txt", 2), ".hidden.txt") << "hidden files only";
  EXPECT_EQ(search("nothing*", 0), "");
  EXPECT_EQ(Call("file_find_next", {}).Text(), "");
  // Several names are still to come when the search is closed, so the empty answer below comes
  // from the close and not from a list run out.
  Call("file_find_first", {"*.txt", 0});
  Call("file_find_close", {});
  EXPECT_EQ(Call("file_find_next", {}).Text(), "") << "no search after the close";
}

// A file written anew has no name beside its own until it is closed, or one with the runner's mark, which no
// game name reaches. The search lists the game's name exactly when file_exists finds it: the older file while
// there is one, the new one once it is closed; a marked file a killed run left is never listed.
TEST_F(FileSlotsTest, SearchListsNoTemporaryFileOfTheRunner) {
  for (const char* name : {"older.txt", "older.bin", "inplace.bin", "notes.tmp"})
    test::WriteFile(SavePath(name), "older");
  // On Linux a backslash is an ordinary character in a file name, so this makes one file directly
  // in the save area whose name begins with a dot and a backslash.
  test::WriteFile(SavePath(".\\slot2.sav.4194304.0.tmp"), "left by a killed run");
  const Val texts[] = {Call("file_text_open_write", {"new.txt"}), Call("file_text_open_write", {"older.txt"})};
  const Val binaries[] = {Call("file_bin_open", {"new.bin", 1}), Call("file_bin_open", {"older.bin", 1}),
                          Call("file_bin_open", {"inplace.bin", 2})};
  // The rewrite turns a file changed in place into one written anew, so inplace.bin joins the
  // cases where the older file must stay listed until the close.
  Call("file_bin_rewrite", {binaries[2]});
  for (Val slot : texts) ASSERT_GE(slot.Real(), 1);
  for (Val slot : binaries) ASSERT_GE(slot.Real(), 1);

  EXPECT_EQ(Search("*", 0), "inplace.bin,notes.tmp,older.bin,older.txt,data.win");
  // Commas at both ends let each name be looked for with a comma on either side, so a name cannot
  // match as part of a longer one.
  const std::string listed = "," + Search("*.*", 0) + ",";
  for (const char* name : {"new.txt", "older.txt", "new.bin", "older.bin", "inplace.bin"}) {
    bool found = listed.find("," + std::string(name) + ",") != std::string::npos;
    EXPECT_EQ(found, Call("file_exists", {name}).Real() == 1) << name << " in " << listed;
  }
  EXPECT_EQ(Call("file_exists", {".\\slot2.sav.4194304.0.tmp"}).Real(), 0);

  for (Val slot : texts) Call("file_text_close", {slot});
  for (Val slot : binaries) Call("file_bin_close", {slot});
  // new.bin and new.txt appear only now that their slots are closed; the marked file is still left
  // out.
  EXPECT_EQ(Search("*", 0), "inplace.bin,new.bin,new.txt,notes.tmp,older.bin,older.txt,data.win");
}

// Names of the game's own that look like temporary files (a dot, a name, numbers, ".tmp") are files as any
// other: written by the game, found by file_exists, listed under every mask that matches them.
TEST_F(FileSlotsTest, SearchListsTheGamesOwnNamesThatLookLikeTemporaryFiles) {
  // The inner call's answer, the slot number, goes straight to the close, which puts the file
  // under its own name.
  Call("file_text_close", {Call("file_text_open_write", {".x.123.1.tmp"})});
  Call("file_bin_close", {Call("file_bin_open", {".save.99.4.tmp", 1})});
  Call("file_copy", {"data.win", "c.1.2.tmp"});
  // Near misses of the pattern: one number in place of two, no number at all, and a further ending
  // after ".tmp".
  for (const char* name : {".a.1.tmp", ".cache.tmp", ".d.1.2.tmp.bak"}) test::WriteFile(SavePath(name), "");
  for (const char* name : {".x.123.1.tmp", ".save.99.4.tmp", "c.1.2.tmp"})
    EXPECT_EQ(Call("file_exists", {name}).Real(), 1) << name;

  const struct {
    const char* mask;
    const char* listed;
  } searches[] = {
      {"*", ".a.1.tmp,.cache.tmp,.d.1.2.tmp.bak,.save.99.4.tmp,.x.123.1.tmp,c.1.2.tmp,data.win"},
      {".*", ".a.1.tmp,.cache.tmp,.d.1.2.tmp.bak,.save.99.4.tmp,.x.123.1.tmp"},
      {"*.tmp", ".a.1.tmp,.cache.tmp,.save.99.4.tmp,.x.123.1.tmp,c.1.2.tmp"},
  };
  for (const auto& search : searches) EXPECT_EQ(Search(search.mask, 0), search.listed) << search.mask;
}

// Writes that fail for want of space, the save area a small file system filled to the last byte: a copy or a
// first copy from the game's folder is there whole or not at all, an older file stays as it was, a file
// changed in place keeps what reached it, and the diagnostics name the file that failed, once.
TEST_F(FileSlotsTest, AFullDiskLeavesNoCutFileAndIsSaid) {
  test::WriteFile(GamePath("big.txt"), std::string(40000, 'g'));
  // kWhatReachedIt leaves the content unchecked, since how many bytes arrive before the disk is
  // full is not fixed; the file's name and the message are still checked.
  enum Left { kOlder, kNothing, kWhatReachedIt };
  const struct {
    const char* what;
    std::function<Val()> run;
    double result;
    const char* name;  // the save-area file written
    Left left;         // what that file holds afterwards: kOlder when it held "complete" before
  } cases[] = {
      {"file_copy onto an older file", [] { return Call("file_copy", {"big.txt", "dst.txt"}); }, -1, "dst.txt", kOlder},
      {"file_copy to a new name", [] { return Call("file_copy", {"big.txt", "new.txt"}); }, -1, "new.txt", kNothing},
      {"file_text_open_append of a file of the game's folder",
       [] { return Call("file_text_open_append", {"big.txt"}); }, -1, "big.txt", kNothing},
      {"file_bin_open to read and write a file of the game's folder",
       [] { return Call("file_bin_open", {"big.txt", 2}); }, -1, "big.txt", kNothing},
      {"the close of a binary file read and written",
       [] {
         // rw.bin already exists, so the open needs no copy and succeeds with slot 1, the expected
         // result. The failure comes from the writes or the close, and must be reported once, not
         // once for each of the 10000 bytes.
         Val slot = Call("file_bin_open", {"rw.bin", 2});
         for (int i = 0; i < 10000; ++i) Call("file_bin_write_byte", {slot, 'w'});
         Call("file_bin_close", {slot});
         return slot;
       },
       1, "rw.bin", kWhatReachedIt},
  };
  for (const auto& c : cases) {
    test::SmallDisk disk(world->save);
    if (!disk.Mounted()) GTEST_SKIP() << "no memory file system could be mounted here";
    // This has to come before Fill, while there is still room for the older file.
    if (c.left != kNothing) test::WriteFile(SavePath(c.name), "complete");
    disk.Fill();
    // Diagnostics keeps growing through the cases, so its length is noted and only the text added
    // by this case is examined.
    size_t said = Diagnostics().size();
    EXPECT_EQ(c.run().Real(), c.result) << c.what;

    std::string failed = "Failed to write file " + SavePath(c.name) + ": No space left on device\n";
    std::string lines = Diagnostics().substr(said);
    size_t first = lines.find(failed);
    // The second search starts one character after the first hit, so the check holds only when the
    // line is there exactly once.
    EXPECT_TRUE(first != std::string::npos && lines.find(failed, first + 1) == std::string::npos)
        << c.what << ": " << lines;
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(world->save))
      if (entry.path().filename() != "filler") names += entry.path().filename().string() + ",";
    // Any temporary file left behind would show up as an extra name; "filler" is the file that
    // uses up the space and is passed over.
    EXPECT_EQ(names, c.left == kNothing ? "" : c.name + std::string(",")) << c.what << ": nothing else is left";
    if (c.left == kOlder) {
      EXPECT_EQ(test::ReadFile(SavePath(c.name)), "complete") << c.what;
    }
  }
}

TEST(FileAttributes, TheFilterOfTheSearch) {
  struct Filter {
    int32_t attributes, requested;
    bool taken;
  };
  // A plain file has 32, and the other bits are added to it: 33 is 32 + 1 (read-only), 34 is 32 +
  // 2 (hidden). A request for 1 or 2 takes only files with that bit, so 32 fails for 1. A folder
  // needs 16 in the request, so 48, which is 32 + 16, fails for 32, while a request for 16 still
  // takes plain files.
  const Filter filters[] = {
      {32, 0, true},  {16, 0, false}, {16, 16, true},  {32, 16, true},  {33, 1, true},
      {32, 1, false}, {34, 2, true},  {48, 32, false}, {32, 64, false},
  };
  for (const Filter& f : filters)
    EXPECT_EQ(FileM_AttributeMatch(f.attributes, f.requested), f.taken) << f.attributes << " for " << f.requested;
}

}  // namespace
}  // namespace library
