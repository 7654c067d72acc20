// The container and the two chunk walks: what each walk reads, logs and refuses.
#include "gamefile/GameFileFixture.h"

using namespace gamebuilder;

namespace {

// The tests build a game file in memory, sometimes damage its bytes, and pass it to the loader,
// then check the return value, Error() and the collected console log. FirstWalk takes the bytes
// and fills the state that the Runner_ and Options_ getters read. SecondWalk takes no bytes and
// works on what the first walk left, so it has to come after it, and it fails when the first walk
// refused the file.
class WalkTest : public test::GameFileTest {};

// A game whose whole file is exactly `size` bytes, padded with a DAFL chunk (which the walks pass over).
std::vector<uint8_t> GameOfSize(uint32_t size) {
  GameBuilder game;
  uint32_t plain = static_cast<uint32_t>(game.Build().bytes.size());
  // The 8 bytes are the added chunk's own tag and length word. The subtraction is unsigned, so
  // size must be at least plain + 8 or the padding wraps to a huge count.
  uint32_t padding = size - plain - 8;
  game.AddChunk("DAFL", [padding](ChunkWriter& w) {
    for (uint32_t i = 0; i < padding; ++i) w.U8(0);
  });
  return game.Build().bytes;
}

}  // namespace

TEST_F(WalkTest, FirstWalkReadsSettingsCodeStringsAndVariables) {
  GameBuilder game;
  game.header.name = "Walked";
  game.AddCode("c", "push.v self.x\npopz.v\n");
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  EXPECT_TRUE(
      test::LinesInOrder(console.diagnostics.text, {"Get Header Information\n", "InitVNLFunctions\n", "HighScore..",
                                                    "Fini\n", "Code_Load()\n", "VARI_Load()\n", "ID_STRG\n"}));
  EXPECT_TRUE(g_BytecodeMode);
  EXPECT_EQ(g_FormatLevel, 800);
  EXPECT_STREQ(Options_GetGameName(), "Walked");
  EXPECT_EQ(Runner_GetCodeCount(), 1);
  CodeEntryView code;
  ASSERT_TRUE(Runner_GetCodeEntry(0, &code));
  EXPECT_STREQ(code.name, "c");
  // The push takes 8 bytes, an instruction word and a variable reference, and popz.v takes 4.
  EXPECT_EQ(code.length, 12u);
  EXPECT_FALSE(Runner_GetCodeEntry(1, &code));
}

TEST_F(WalkTest, SecondWalkLogsEveryChunkInFileOrder) {
  GameBuilder game;
  game.AddCode("c", "push.e 1\npopz.i\n");
  ASSERT_TRUE(Load(game.Bytes())) << Error();
  EXPECT_TRUE(test::LinesInOrder(console.diagnostics.text,
                                 {"initialise everything!\n", "Process Chunk: GEN8   ", "Process Chunk: OPTN   ",
                                  "Process Chunk: PATH   4\n", "Process Chunk: SCPT   4\n", "Process Chunk: TMLN   4\n",
                                  "Process Chunk: OBJT   4\n", "Process Chunk: ROOM   4\n", "Process Chunk: CODE   ",
                                  "Process Chunk: VARI   0\n", "Process Chunk: FUNC   0\n", "Process Chunk: STRG   "}));
}

TEST_F(WalkTest, FormLengthMustMatchTheFileSize) {
  // A 1000-byte file is walked when its length word says 992, and refused when it says 991.
  std::vector<uint8_t> bytes = GameOfSize(1000);
  ASSERT_EQ(bytes.size(), 1000u);
  EXPECT_TRUE(Load(bytes)) << Error();
  // The length word is little-endian at offset 4. 992 is stored as E0 03 and 991 as DF 03, so only
  // the low byte really changes.
  bytes[4] = 991 & 0xFF;
  bytes[5] = 991 >> 8;
  // Without this the lines logged by the successful load above would satisfy the searches below.
  console.diagnostics.text.clear();
  EXPECT_FALSE(FirstWalk(bytes));
  EXPECT_EQ(Error(), "the FORM length 991 does not match the file size 1000 less 8");
  EXPECT_EQ(console.diagnostics.text.find("Get Header Information"), std::string::npos);  // nothing read
  EXPECT_FALSE(SecondWalk());
  EXPECT_EQ(console.diagnostics.text.find("Process Chunk"), std::string::npos);
}

TEST_F(WalkTest, AnEmptyChunkIsPassedOver) {
  GameBuilder game;
  game.AddChunk("DAFL", [](ChunkWriter&) {});
  // The empty chunk goes first so that the chunks logged after it prove the walk still found the
  // next header.
  game.chunkOrder = {"DAFL", "GEN8", "STRG"};
  ASSERT_TRUE(Load(game.Bytes())) << Error();
  EXPECT_TRUE(test::LinesInOrder(console.diagnostics.text,
                                 {"Process Chunk: DAFL   0\n", "Process Chunk: GEN8   ", "Process Chunk: STRG   "}));
}

TEST_F(WalkTest, UnknownChunkFailsTheLoadButTheWalkGoesOn) {
  GameBuilder game;
  game.AddChunk("ABCD", [](ChunkWriter& w) { w.U32(7); });
  game.chunkOrder = {"GEN8", "ABCD", "STRG"};
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  EXPECT_FALSE(SecondWalk());
  // The tag read as a little-endian word, first letter in the low byte: 0x44434241, logged as
  // 1145258561.
  int32_t word = 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24;
  EXPECT_TRUE(test::LinesInOrder(console.diagnostics.text,
                                 {"unknown Chunk ABCD:" + std::to_string(word) + "\n", "Process Chunk: STRG   "}));
}

TEST_F(WalkTest, DamagedContainersAreRefusedWithTheirReason) {
  GameBuilder game;
  std::vector<uint8_t> good = game.Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "the file is 0 bytes long, too short for a game file"});
  cases.push_back({"only FORM", {'F', 'O', 'R', 'M'}, "too short"});
  {
    std::vector<uint8_t> b = good;
    b.resize(b.size() - 3);
    // The FORM length is rewritten to match the shortened file; otherwise the length check would
    // refuse it before the last chunk's bounds were looked at.
    uint32_t n = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &n, 4);
    cases.push_back({"last chunk cut short", b, "runs past the end of the file"});
  }
  {
    std::vector<uint8_t> b = good;
    // Three bytes are fewer than the 8 of a chunk header.
    b.insert(b.end(), {'X', 'Y', 'Z'});
    uint32_t n = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &n, 4);
    cases.push_back({"chunk header cut off", b, "is cut off by the end of the file"});
  }
  {
    GameBuilder twice;
    // Added under a tag of its own and renamed in the bytes afterwards. Both tags have four
    // characters, so every length stays valid and the duplicate is the only damage.
    twice.AddChunk("OBJ2", [](ChunkWriter&) {});
    std::vector<uint8_t> b = twice.Bytes();
    size_t at = std::search(b.begin(), b.end(), std::begin("OBJ2"), std::begin("OBJ2") + 4) - b.begin();
    std::memcpy(b.data() + at, "OBJT", 4);
    cases.push_back({"a chunk twice", b, "chunk OBJT appears twice"});
  }
  {
    GameBuilder headerless;
    // Leaving GEN8 out of the order gives a well-formed container that lacks only that chunk.
    headerless.chunkOrder = {"OPTN", "STRG"};
    cases.push_back({"no general settings", headerless.Bytes(), "no general settings chunk"});
  }
  for (const Case& c : cases) {
    EXPECT_FALSE(FirstWalk(c.bytes)) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
    // The log is not cleared between cases, so the search uses the full current error text.
    EXPECT_NE(console.diagnostics.text.find(std::string("Bad game file: ") + Error() + "\n"), std::string::npos);
    EXPECT_FALSE(SecondWalk()) << c.name;
  }
}

TEST_F(WalkTest, StringTableEntriesAreReadByIndex) {
  GameBuilder game;
  int32_t a = game.AddString("alpha");
  int32_t b = game.AddString("");
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  EXPECT_STREQ(Runner_GetString(a), "alpha");
  // An empty entry gives an empty string, while an index outside the table gives null; the count
  // is the first index past the end.
  EXPECT_STREQ(Runner_GetString(b), "");
  EXPECT_EQ(Runner_GetString(-1), nullptr);
  EXPECT_EQ(Runner_GetString(Runner_GetStringCount()), nullptr);
}

TEST_F(WalkTest, StringEntryOutsideTheFileIsRefused) {
  GameBuilder game;
  game.AddString("alpha");
  BuiltGame g = game.Build();
  // The table starts with its count, so offset 4 holds the position of entry 0. Pointing it 2
  // bytes before the end leaves no room for the entry's 4-byte length.
  g.PutU32(g.Chunk("STRG").data() + 4, static_cast<uint32_t>(g.bytes.size() - 2));
  EXPECT_FALSE(FirstWalk(g.bytes));
  EXPECT_NE(Error().find("string 0"), std::string::npos) << Error();
}

TEST_F(WalkTest, ChunkTagsAreShownPrintable) {
  GameBuilder game;
  // The literal is split because a hex escape takes every hex digit that follows, and B would
  // become part of \x7f. Both control characters are logged as question marks.
  game.AddChunk(
      "A\x01\x7f"
      "B",
      [](ChunkWriter& w) { w.U32(0); });
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  EXPECT_FALSE(SecondWalk());
  EXPECT_NE(console.diagnostics.text.find("unknown Chunk A??B:"), std::string::npos);
}
