// The test game builder lays out what the reader expects: record offsets by version, fix-up chains that
// cross code entries, the string table, text mode, and its text description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// The tests build small games in memory and follow their bytes as a reader would: from a chunk to
// its table of offsets, to a record, to its texts. Text offsets count from the start of the file
// and point at the first character, with the length in the four bytes before it. An absent text is
// stored as 0, which has no length in front, so tests compare it as a plain number.
std::string StringAt(const BuiltGame& g, uint32_t offset) {
  uint32_t length = g.U32At(offset - 4);
  return std::string(reinterpret_cast<const char*>(g.bytes.data()) + offset, length);
}

}  // namespace

TEST(Builder, ContainerLengthsAddUp) {
  GameBuilder game;
  BuiltGame g = game.Build();
  EXPECT_EQ(std::memcmp(g.bytes.data(), "FORM", 4), 0);
  // The outer length leaves out its own tag and length word, eight bytes together.
  EXPECT_EQ(g.U32At(4), g.bytes.size() - 8);
  uint32_t at = 8;
  for (const auto& [tag, span] : g.chunks) {
    // Each chunk must begin exactly where the one before it ended, with no gap; 8 covers the tag
    // and length.
    EXPECT_EQ(span.offset, at) << tag;
    at += 8 + span.length;
  }
  EXPECT_EQ(at, g.bytes.size());
}

TEST(Builder, RoomOrderSitsWhereEachVersionPutsIt) {
  const struct {
    uint8_t version;
    uint32_t offset;
  } cases[] = {{8, 0x64}, {9, 0x64}, {10, 0x68}, {11, 0x70}, {12, 0x78}, {13, 0x7C}, {14, 0x80}};
  for (const auto& c : cases) {
    GameBuilder game;
    game.header.version = c.version;
    for (int i = 0; i < 3; ++i) game.AddRoom(Room{.name = std::string("r").append(std::to_string(i))});
    // The order starts with 2, so a builder that ignored it and wrote the rooms as added would
    // fail.
    game.header.roomOrder = std::vector<int32_t>{2, 0, 1};
    BuiltGame g = game.Build();
    uint32_t data = g.Chunk("GEN8").data();
    EXPECT_EQ(RoomOrderOffset(c.version), c.offset);
    EXPECT_EQ(g.U32At(data + c.offset), 3u) << int(c.version);
    EXPECT_EQ(g.U32At(data + c.offset + 4), 2u) << int(c.version);
    // The order ends the chunk: a count and three room indices take 16 bytes, so version 14 gives
    // 0x80 + 16 = 144.
    EXPECT_EQ(g.Chunk("GEN8").length, c.offset + 16) << int(c.version);
  }
}

TEST(Builder, FixUpChainsLinkEveryUseAcrossCodeEntries) {
  GameBuilder game;
  // score and f are used in both entries, so their chains have to cross from one to the other; hp
  // has a single use.
  game.AddCode("first", "push.v global.score\npop.v.v self.hp\ncall.i f 0\n");
  game.AddCode("second", "push.e 1\npop.v.i global.score\ncall.i f 0\n");
  game.DeclareVariable("unused");
  BuiltGame g = game.Build();

  // VARI: score (2 uses), hp (1 use), unused (none), in order of first use.
  const ChunkSpan& vari = g.Chunk("VARI");
  // Three records of 12 bytes: name, number of uses and the place of the first use.
  ASSERT_EQ(vari.length, 36u);
  EXPECT_EQ(StringAt(g, g.U32At(vari.data())), "score");
  EXPECT_EQ(g.U32At(vari.data() + 4), 2u);
  // The place is that of the instruction word; the operand carrying the link is the word after it.
  uint32_t first = g.U32At(vari.data() + 8);
  EXPECT_EQ(g.U32At(first), 0xC005FFFBu);  // push.v global
  uint32_t operand = g.U32At(first + 4);
  EXPECT_EQ(operand & 0xE0000000u, 0xA0000000u);  // the flags stay
  // The low 29 bits hold the distance in bytes from this instruction to the next one using the
  // variable, so the flags must be masked off first.
  uint32_t second = first + (operand & 0x1FFFFFFFu);
  EXPECT_EQ(g.U32At(second), 0x4125FFFBu);      // pop.v.i global, in the other entry
  // Nothing follows the last use, so its low bits stay 0 and only the flags remain.
  EXPECT_EQ(g.U32At(second + 4), 0xA0000000u);  // the last use
  EXPECT_EQ(StringAt(g, g.U32At(vari.data() + 24)), "unused");
  // A declared variable gets a record even when no code uses it.
  EXPECT_EQ(g.U32At(vari.data() + 28), 0u);

  // FUNC: the whole operand word is the distance.
  const ChunkSpan& func = g.Chunk("FUNC");
  ASSERT_EQ(func.length, 12u);
  uint32_t call = g.U32At(func.data() + 8);
  EXPECT_EQ(g.U32At(call), 0xDA020000u);
  // A call operand has no flag bits, so it is added without a mask.
  uint32_t next = call + g.U32At(call + 4);
  EXPECT_EQ(g.U32At(next), 0xDA020000u);
  // A distance of 0 would lead back to the same call and pass the check above; this rules that
  // out.
  EXPECT_GT(next, call);
}

TEST(Builder, StringsAreLengthCharactersAndNul) {
  GameBuilder game;
  int32_t index = game.AddString("hello");
  // The first text is already in the table and must reuse its entry.
  game.AddCode("c", "push.s \"hello\"\npush.s \"other\"\n");
  BuiltGame g = game.Build();
  const ChunkSpan& strg = g.Chunk("STRG");
  // The first word of the chunk is the count, so the offset of entry index lies 4 + 4 * index
  // bytes in.
  uint32_t entry = g.U32At(strg.data() + 4 + 4 * index);
  EXPECT_EQ(g.U32At(entry), 5u);
  EXPECT_EQ(StringAt(g, entry + 4), "hello");
  // The closing NUL comes after the five characters and is not part of the stored length.
  EXPECT_EQ(g.bytes[entry + 4 + 5], 0);
  uint32_t code = g.U32At(g.Chunk("CODE").data() + 4);
  // Two words precede the first instruction in a code entry, and the operand follows the
  // instruction word. It holds the index in the string table, not a file offset.
  EXPECT_EQ(g.U32At(code + 8 + 4), static_cast<uint32_t>(index));  // push.s operand: the same entry
}

TEST(Builder, TextModeStoresSourceAndNoCode) {
  GameBuilder game(CodeMode::Text);
  game.AddScript("scr", "return 1;");
  BuiltGame g = game.Build();
  for (const auto& [tag, span] : g.chunks) EXPECT_TRUE(tag != "CODE" && tag != "VARI" && tag != "FUNC") << tag;
  const ChunkSpan& scpt = g.Chunk("SCPT");
  uint32_t entry = g.U32At(scpt.data() + 4);
  EXPECT_EQ(StringAt(g, g.U32At(entry)), "scr");
  // In text mode the script's second word leads to its source text.
  EXPECT_EQ(StringAt(g, g.U32At(entry + 4)), "return 1;");
}

TEST(Builder, DescriptionResolvesNamesAndBuilds) {
  // obj_child names its parent, and the header its rooms, before either is described, so names
  // have to be resolved after the whole text is read.
  std::unique_ptr<GameBuilder> game = ParseDescription(R"(
# a small game
header name="Desc" version=12 order=rm_b,rm_a
object obj_child parent=obj_base depth=-3
event collision obj_base <<
  push.e 1
  popz.i
>>
object obj_base
room rm_a
instance obj_child 10 20 id=100050
room rm_b speed=60
)");
  BuiltGame g = game->Build();
  uint32_t gen8 = g.Chunk("GEN8").data();
  EXPECT_EQ(StringAt(g, g.U32At(gen8 + 0x28)), "Desc");
  EXPECT_EQ(g.U32At(gen8 + 0x0C), 100050u);  // the last instance id
  // The count comes first, then rm_b as 1 and rm_a as 0: indices follow the order of description,
  // not the order of play.
  EXPECT_EQ(g.U32At(gen8 + 0x78), 2u);       // version 12: the order at 0x78
  EXPECT_EQ(g.U32At(gen8 + 0x7C), 1u);
  EXPECT_EQ(g.U32At(gen8 + 0x80), 0u);
  uint32_t child = g.U32At(g.Chunk("OBJT").data() + 4);
  // obj_child is object 0 and obj_base object 1.
  EXPECT_EQ(g.U32At(child + 0x18), 1u);  // parent: obj_base
  EXPECT_EQ(static_cast<int32_t>(g.U32At(child + 0x10)), -3);
}

// Packages are tables of records: package (folder, name, third text, files), file (name, final, init,
// kind, functions), function (name, id, kind, return type, external name, argument kinds).
TEST(Builder, DescriptionWritesExtensionPackages) {
  std::unique_ptr<GameBuilder> game = ParseDescription(R"(
gap extension
extension pkg folder=KestGames
file "lib.so" kind=1 init=pkg_init
ext-function ext_add id=3 external=add return=2 args=2,1
)");
  BuiltGame g = game->Build();
  uint32_t extn = g.Chunk("EXTN").data();
  // The gap takes up an entry, with the offset 0, so the package after it keeps its position.
  EXPECT_EQ(g.U32At(extn), 2u);
  EXPECT_EQ(g.U32At(extn + 4), 0u);  // the gap
  uint32_t package = g.U32At(extn + 8);
  EXPECT_EQ(StringAt(g, g.U32At(package)), "KestGames");
  EXPECT_EQ(StringAt(g, g.U32At(package + 4)), "pkg");
  EXPECT_EQ(g.U32At(package + 8), 0u);  // no third text
  EXPECT_EQ(g.U32At(package + 12), 1u);
  uint32_t file = g.U32At(package + 16);
  EXPECT_EQ(StringAt(g, g.U32At(file)), "lib.so");
  EXPECT_EQ(g.U32At(file + 4), 0u);  // no final function
  EXPECT_EQ(StringAt(g, g.U32At(file + 8)), "pkg_init");
  EXPECT_EQ(g.U32At(file + 12), 1u);
  // One function; the offsets of the functions start in the next word.
  EXPECT_EQ(g.U32At(file + 16), 1u);
  uint32_t function = g.U32At(file + 20);
  EXPECT_EQ(StringAt(g, g.U32At(function)), "ext_add");
  // The id, the kind and the return type. The description gives no kind, so 12 is the builder's
  // default.
  const uint32_t words[] = {3, 12, 2};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(g.U32At(function + 4 + 4 * i), words[i]) << i;
  EXPECT_EQ(StringAt(g, g.U32At(function + 16)), "add");
  // The count of argument kinds, then the kinds in the order written: 2, then 1.
  EXPECT_EQ(g.U32At(function + 20), 2u);
  EXPECT_EQ(g.U32At(function + 24), 2u);
  EXPECT_EQ(g.U32At(function + 28), 1u);
}

TEST(Builder, DescriptionWritesTexturePagesAndEntries) {
  test::TempDir dir;
  std::vector<uint8_t> png = EncodePng(2, 1, {0xFF0000FF, 0x80FFFFFF});
  test::WriteFile(dir / "page.png", std::string(png.begin(), png.end()));
  std::unique_ptr<GameBuilder> game = ParseDescription(R"(
texture page.png flag=1
texture width=4 height=2 colour=0xFF00FF00
page x=1 y=2 width=3 height=4 target-x=5 texture=1
)",
                                                       dir.path());
  BuiltGame g = game->Build();
  uint32_t txtr = g.Chunk("TXTR").data();
  ASSERT_EQ(g.U32At(txtr), 2u);
  uint32_t first = g.U32At(txtr + 4);
  EXPECT_EQ(g.U32At(first), 1u);  // the flag
  // The image is stored byte for byte, not encoded again.
  EXPECT_EQ(
      std::vector<uint8_t>(g.bytes.begin() + g.U32At(first + 4), g.bytes.begin() + g.U32At(first + 4) + png.size()),
      png);
  // Target size defaults to the stored size, the untrimmed size to the target size.
  uint32_t entry = g.U32At(g.Chunk("TPAG").data() + 4);
  // The label recorded during the build must name the same place as the chunk's own table.
  EXPECT_EQ(entry, g.labels.at(PageEntryLabel(0)));
  std::vector<uint16_t> words;
  for (uint32_t i = 0; i < 11; ++i)
    words.push_back(static_cast<uint16_t>(g.bytes[entry + 2 * i] | g.bytes[entry + 2 * i + 1] << 8));
  // In order: x and y, the stored size 3 by 4, target x 5 and target y defaulting to 0, the two
  // sizes filled in by default, and texture 1.
  EXPECT_EQ(words, (std::vector<uint16_t>{1, 2, 3, 4, 5, 0, 3, 4, 3, 4, 1}));
}

TEST(Builder, DescriptionWritesSkeletalSprites) {
  test::TempDir dir;
  test::WriteFile(dir / "hero.json", "{}");
  test::WriteFile(dir / "hero.atlas", "abc");
  test::WriteFile(dir / "hero.png", "PNG!!");
  std::unique_ptr<GameBuilder> game = ParseDescription(R"(
sprite spr_hero width=16 height=16
  skeleton json=hero.json atlas=hero.atlas page=hero.png page-width=64 page-height=32
)",
                                                       dir.path());
  BuiltGame g = game->Build();
  uint32_t entry = g.U32At(g.Chunk("SPRT").data() + 4);
  // The extended form: frame count -1, kind 2 at 64, then the five words and the three blocks.
  EXPECT_EQ(g.U32At(entry + 56), 0xFFFFFFFFu);
  EXPECT_EQ(g.U32At(entry + 64), 2u);
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 5; ++i) words.push_back(g.U32At(entry + 72 + 4 * i));
  // The lengths of the two texts and the image, 2, 3 and 5, then the page size. These 20 bytes put
  // the blocks at 72 + 20 = 92.
  EXPECT_EQ(words, (std::vector<uint32_t>{2, 3, 5, 64, 32}));
  // The texts are scrambled with the running key from 42 (42, then 42 x 43 mod 256 = 14, then 210): "{}"
  // and "abc"; the page image is kept as it is.
  const uint8_t* block = g.bytes.data() + entry + 92;
  // The key restarts for each text, so 'a' again gets 42. 'c' + 210 is 309 and wraps to 53, hence
  // the cast. The ten bytes are 2 + 3 + 5, with no padding between blocks.
  EXPECT_EQ((std::vector<uint8_t>(block, block + 10)),
            (std::vector<uint8_t>{'{' + 42, '}' + 14, 'a' + 42, 'b' + 14, static_cast<uint8_t>('c' + 210), 'P', 'N',
                                  'G', '!', '!'}));
}

TEST(Builder, DescriptionMistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"object a\nevent create <<\npush.e 1\n", "line 2"},
      {"room r\ninstance nobody 0 0\n", "unknown name: nobody"},
      {"header sizes=3\n", "unknown key: sizes"},
      {"event create <<\n>>\n", "event outside an object"},
      {"frobnicate\n", "unknown directive"},
      {"file lib.so\n", "file outside an extension"},
      {"extension pkg\next-function f\n", "ext-function outside an extension file"},
      {"texture missing.png\n", "cannot read missing.png"},
      {"texture width=0\n", "texture size out of range"},
  };
  for (const auto& c : cases) {
    try {
      ParseDescription(c.text);
      // Reached only if nothing was thrown; it records a failure and lets the remaining cases run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The example at the top of GameBuilder.h, as written there.
TEST(Builder, TheHeaderExampleBuilds) {
  test::TempDir dir;
  gamebuilder::GameBuilder game;  // bytecode mode: code is assembly text
  game.header.name = "Demo";
  gamebuilder::Object player;
  player.name = "obj_player";
  player.events.push_back({gamebuilder::kEventCreate, 0,
                           "push.e 5\n"
                           "pop.v.i self.hp\n"});
  int obj = game.AddObject(player);
  gamebuilder::Room room;
  room.name = "rm_first";
  // The instance refers to its object by the index AddObject returned, so the object is added
  // before the room is filled in.
  room.instances.push_back({.x = 32, .y = 48, .object = obj});
  room.creationCode = "push.s \"hello\"\ncall.i show_debug_message 1\npopz.v\n";
  game.AddRoom(room);  // the room order defaults to every room
  game.WriteFile(dir / "demo.win");
  // Only the container's tag is checked, which shows that the file was written and starts as a
  // game file does.
  EXPECT_EQ(test::ReadFile(dir / "demo.win").substr(0, 4), "FORM");
}
