// Resource chunks are checked before their loaders read them; textures and texture pages are handed over;
// the debug information file is read; and no damage to a file makes the walks read outside it.
#include <functional>
#include <random>

#include "gamefile/GameFileFixture.h"

using namespace gamebuilder;

namespace {

// Checks how the loader treats whole games: intact ones must load, damaged chunks must be refused
// with a telling message, and random damage must still end in a verdict. RichGame supplies a game
// with many kinds of resources, and the small offset helpers find the words to overwrite in its
// built form. The tables of Damage rows rebuild the game for every row, so that one edit cannot
// affect the next. Texture slots and the separate debug file are tested through what the loader
// leaves in the image and what its query functions return.
class ResourcesTest : public test::GameFileTest {};

// A game with one of everything the checks look at.
std::unique_ptr<GameBuilder> RichGame(CodeMode mode) {
  // The mode decides both how the game is built and which of the two texts each code call keeps,
  // so one function serves bytecode and text games with the same resources.
  auto game = std::make_unique<GameBuilder>(mode);
  bool text = mode == CodeMode::Text;
  auto code = [&](const char* assembly, const char* source) { return std::string(text ? source : assembly); };
  // Code pieces are given twice, as assembly and as source. They need not do the same thing, since
  // these tests only load them.
  game->AddScript("scr_add", code("push.v -8.argument0\nret.v\n", "return argument0;"));
  Object base;
  base.name = "obj_base";
  base.shapePoints = {{0, 0}, {16, 0}, {16, 16}};
  // The collision event's sub-type is an object number; 1 is obj_child, which is added next.
  base.events = {{kEventCreate, 0, code("push.e 1\npop.v.i self.hp\n", "hp = 1;")},
                 {kEventKeyboard, 65, code("push.e 2\npopz.i\n", "x += 1;")},
                 {kEventCollision, 1, code("push.e 3\npopz.i\n", "y = 2;")}};
  game->AddObject(base);
  Object child;
  child.name = "obj_child";
  // Objects are numbered in the order they are added, so parent 0 is obj_base.
  child.parent = 0;
  game->AddObject(child);
  Room room;
  room.name = "rm_one";
  room.creationCode = code("push.e 4\npopz.i\n", "score = 0;");
  room.backgrounds.resize(2);
  room.views.resize(1);
  room.instances = {{.x = 1, .y = 2, .object = 0, .creationCode = code("push.e 5\npopz.i\n", "hp = 3;")},
                    {.x = 3, .y = 4, .object = 1}};
  room.tiles.resize(2);
  game->AddRoom(room);
  game->AddPath(Path{.name = "pth", .points = {{0, 0, 100}, {10, 10, 50}}});
  game->AddTimeline(Timeline{
      .name = "tl", .moments = {{1, code("push.e 6\npopz.i\n", "x = 6;")}, {5, code("push.e 7\npopz.i\n", "x = 7;")}}});
  // The gap takes object number 2. That makes the object table three long, which is why the
  // collision row below reports "at most 2".
  game->AddGap(GameBuilder::Kind::Object);
  return game;
}

// Resource tables share one form, a count word and then an offset per entry. The result is the
// entry's file offset.
uint32_t Entry(const BuiltGame& g, const char* tag, uint32_t i) { return g.U32At(g.Chunk(tag).data() + 4 + 4 * i); }

struct Damage {
  const char* name;
  std::function<void(BuiltGame&)> damage;
  const char* reason;
};

// Object entry fields (format version 14): points at 0x40, event section after the points.
uint32_t EventSection(const BuiltGame& g, uint32_t object) {
  uint32_t e = Entry(g, "OBJT", object);
  // Each shape point takes 8 bytes. For obj_base with its 3 points the section starts at e + 0x50
  // + 24, or e + 0x68. The point count is read from g, so this must run before a test overwrites
  // that count.
  return e + 0x50 + 8 * g.U32At(e + 0x40);
}
uint32_t EventEntry(const BuiltGame& g, uint32_t object, uint32_t type, uint32_t k) {
  // Two tables are nested here: the event section has a count and one list offset per event type,
  // and each list has a count and one offset per event. The entry found begins with the sub-type
  // word and has the offset of its action record at + 8.
  uint32_t list = g.U32At(EventSection(g, object) + 4 + 4 * type);
  return g.U32At(list + 4 + 4 * k);
}
// Looks only at room 0. The field is the position in the room's entry of a list offset: 40 for
// backgrounds, 48 for instances and 52 for tiles.
uint32_t RoomList(const BuiltGame& g, uint32_t field) { return g.U32At(Entry(g, "ROOM", 0) + field); }

}  // namespace

TEST_F(ResourcesTest, WholeGamesPassTheChecksInBothModes) {
  for (CodeMode mode : {CodeMode::Bytecode, CodeMode::Text}) {
    std::vector<uint8_t> bytes = RichGame(mode)->Bytes();
    // Load returns the second walk's result, but a refusal in the first walk shows here too, as
    // the second walk then fails as well.
    EXPECT_TRUE(Load(bytes)) << Error();
    EXPECT_EQ(g_BytecodeMode, mode == CodeMode::Bytecode);
  }
}

TEST_F(ResourcesTest, DamagedResourceChunksAreRefused) {
  // Far beyond the end of these small files, yet still positive as a signed 32-bit number, so a
  // signed comparison does not catch it merely for being negative.
  const uint32_t kFar = 0x7FFFFFF0;
  // Several counts are chosen so that a size computed in 32 bits would wrap: 0x20000000 shape
  // points of 8 bytes and 0x40000000 event offsets of 4 bytes both come to 0, which would seem to
  // fit. 13 event types is one over the limit, and sub-type 256 is one over the largest key.
  const Damage cases[] = {
      {"object count", [](BuiltGame& g) { g.PutU32(g.Chunk("OBJT").data(), 100000000); },
       "the object table does not fit"},
      {"object entry", [&](BuiltGame& g) { g.PutU32(g.Chunk("OBJT").data() + 4, kFar); },
       "object 0: the file does not hold its entry"},
      {"object name", [](BuiltGame& g) { g.PutU32(Entry(g, "OBJT", 1), 2); }, "object 1: its name (offset 2)"},
      {"shape points", [](BuiltGame& g) { g.PutU32(Entry(g, "OBJT", 0) + 0x40, 0x20000000); },
       "object 0 (obj_base): the file does not hold its shape points"},
      {"event types", [](BuiltGame& g) { g.PutU32(EventSection(g, 0), 13); }, "13 event types (at most 12)"},
      {"event list", [](BuiltGame& g) { g.PutU32(EventSection(g, 0) + 4, kFar); },
       "the file does not hold an event list"},
      {"event count", [](BuiltGame& g) { g.PutU32(g.U32At(EventSection(g, 0) + 4), 0x40000000); },
       "the file does not hold an event list"},
      {"key sub-type", [](BuiltGame& g) { g.PutU32(EventEntry(g, 0, 5, 0), 256); },
       "event type 5 has the sub-type 256 (at most 255)"},
      {"collision sub-type", [](BuiltGame& g) { g.PutU32(EventEntry(g, 0, 4, 0), 3); },
       "event type 4 has the sub-type 3 (at most 2)"},
      {"action record", [](BuiltGame& g) { g.PutU32(EventEntry(g, 0, 0, 0) + 8, kFar); },
       "the file does not hold an action record"},
      {"room count", [](BuiltGame& g) { g.PutU32(g.Chunk("ROOM").data(), 0xFFFFFFFF); }, "the room table does not fit"},
      {"room caption", [](BuiltGame& g) { g.PutU32(Entry(g, "ROOM", 0) + 4, kFar); }, "room 0 (rm_one): its caption"},
      {"instance count", [](BuiltGame& g) { g.PutU32(RoomList(g, 48), 0x10000000); },
       "the file does not hold its instance list"},
      {"instance entry", [](BuiltGame& g) { g.PutU32(RoomList(g, 48) + 8, kFar); },
       "the file does not hold its instance list"},
      {"tile entry", [](BuiltGame& g) { g.PutU32(RoomList(g, 52) + 4, kFar); }, "the file does not hold its tile list"},
      {"view list", [](BuiltGame& g) { g.PutU32(Entry(g, "ROOM", 0) + 44, kFar); },
       "the file does not hold its view list"},
      {"script entry", [&](BuiltGame& g) { g.PutU32(g.Chunk("SCPT").data() + 4, kFar); },
       "script 0: the file does not hold its entry"},
      {"path points", [](BuiltGame& g) { g.PutU32(Entry(g, "PATH", 0) + 16, 0x10000000); },
       "path 0 (pth): the file does not hold its points"},
      {"moment count", [](BuiltGame& g) { g.PutU32(Entry(g, "TMLN", 0) + 4, 0x10000000); },
       "timeline 0 (tl): the file does not hold its moments"},
      {"moment action list", [&](BuiltGame& g) { g.PutU32(Entry(g, "TMLN", 0) + 12, kFar); },
       "timeline 0 (tl): the file does not hold an action list"},
  };
  for (const Damage& c : cases) {
    // A fresh build for each row keeps the damage of one row out of the next.
    BuiltGame g = RichGame(CodeMode::Bytecode)->Build();
    c.damage(g);
    EXPECT_FALSE(FirstWalk(g.bytes)) << c.name;  // found before anything is loaded
    EXPECT_FALSE(SecondWalk()) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
  }
}

TEST_F(ResourcesTest, TextModeSourcesMustBeStrings) {
  // Offset 5 lies inside the file, within the length word of its header, so a plain range check
  // would let it pass. The offsets must be refused because no string starts there.
  const Damage cases[] = {
      {"event source", [](BuiltGame& g) { g.PutU32(g.U32At(EventEntry(g, 0, 0, 0) + 8) + 0x3C, 5); },
       "its action's source text (offset 5)"},
      {"script source", [](BuiltGame& g) { g.PutU32(Entry(g, "SCPT", 0) + 4, 5); },
       "script 0 (scr_add): its source text"},
      {"room creation code", [](BuiltGame& g) { g.PutU32(Entry(g, "ROOM", 0) + 32, 5); }, "its creation code"},
      {"instance creation code", [](BuiltGame& g) { g.PutU32(g.U32At(RoomList(g, 48) + 4) + 16, 5); },
       "its instance creation code"},
  };
  for (const Damage& c : cases) {
    // The game has to be built in text mode, as the messages expected here concern source text.
    BuiltGame g = RichGame(CodeMode::Text)->Build();
    c.damage(g);
    EXPECT_FALSE(FirstWalk(g.bytes)) << c.name;  // found before anything is loaded
    EXPECT_FALSE(SecondWalk()) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
  }
}

TEST_F(ResourcesTest, OnlyEightBackgroundsAndViewsAreRead) {
  GameBuilder game;
  Room room;
  room.name = "wide";
  room.backgrounds.resize(9);
  game.AddRoom(room);
  BuiltGame g = game.Build();
  uint32_t list = RoomList(g, 40);
  // Slot 8 counted from 0 is the ninth background. Its offset points far outside the file, so the
  // load can succeed only if neither the checks nor the loader follow it.
  g.PutU32(list + 4 + 4 * 8, 0x7FFFFFF0);  // the ninth entry is never read
  EXPECT_TRUE(Load(g.bytes)) << Error();
}

TEST_F(ResourcesTest, TexturePagesGetTheirTextureSlots) {
  GameBuilder game;
  for (int i = 0; i < 3; ++i) game.AddTexture({'P', 'N', 'G', static_cast<uint8_t>('0' + i)}, i == 1);
  // With three textures, 0 and 2 are valid numbers while 3 and -1 are not, one on each side of the
  // range.
  int16_t numbers[] = {0, 2, 3, -1};
  for (int16_t n : numbers) game.AddTexturePageEntry(TexturePageEntry{.texture = n});
  BuiltGame g = game.Build();
  ASSERT_TRUE(Load(g.bytes)) << Error();
  // The texture number is the low 16 bits of the word at + 20 of a page entry. The cast to a
  // signed type is what makes 0xFFFF compare equal to -1.
  auto word = [&](uint32_t i) { return static_cast<int16_t>(ImageU32(Entry(g, "TPAG", i) + 20) & 0xFFFF); };
  // Only the difference is compared, so the test does not care which slot the first texture
  // received.
  EXPECT_EQ(word(1) - word(0), 2);  // slots made in TXTR order
  EXPECT_EQ(word(2), 3);            // 3 is not below the TXTR count: unchanged
  EXPECT_EQ(word(3), -1);
  size_t first = console.diagnostics.text.find("what!!!!\n");
  ASSERT_NE(first, std::string::npos);
  // Searching again from first + 1 proves a second message, as there are two entries with a number
  // out of range.
  EXPECT_NE(console.diagnostics.text.find("what!!!!\n", first + 1), std::string::npos);
}

TEST_F(ResourcesTest, DamagedTexturesAreRefused) {
  // Texture data at exactly the file's size starts one byte behind the last one. A page entry 10
  // bytes before the end starts inside the file but cannot hold its texture word at + 20.
  const Damage cases[] = {
      {"texture count", [](BuiltGame& g) { g.PutU32(g.Chunk("TXTR").data(), 5000); }, "the texture table (TXTR)"},
      {"texture data", [](BuiltGame& g) { g.PutU32(Entry(g, "TXTR", 0) + 4, static_cast<uint32_t>(g.bytes.size())); },
       "texture 0"},
      {"page entry",
       [](BuiltGame& g) { g.PutU32(g.Chunk("TPAG").data() + 4, static_cast<uint32_t>(g.bytes.size() - 10)); },
       "texture page entry 0"},
      // The texture word of an entry is rewritten in place: an entry laid over the page table (or over
      // another chunk) would rewrite checked offsets. A fuzzed file once did this.
      {"page entry over its table",
       [](BuiltGame& g) { g.PutU32(g.Chunk("TPAG").data() + 4, g.Chunk("TPAG").data() + 4); },
       "texture page entry 0 (offset"},
      {"page entry in another chunk", [](BuiltGame& g) { g.PutU32(g.Chunk("TPAG").data() + 4, 0); },
       "lies outside the texture page chunk"},
  };
  for (const Damage& c : cases) {
    GameBuilder game;
    game.AddTexture({1, 2, 3});
    game.AddTexturePageEntry({});
    BuiltGame g = game.Build();
    c.damage(g);
    EXPECT_FALSE(FirstWalk(g.bytes)) << c.name;  // found before anything is loaded
    EXPECT_FALSE(SecondWalk()) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
  }
}

TEST_F(ResourcesTest, DebugFileGivesLinesAndSources) {
  GameBuilder debug;
  // Without the builder's usual chunk order, the debug file consists of just the three chunks
  // added below.
  debug.chunkOrder.clear();
  debug.AddChunk("DBGI", [](ChunkWriter& w) {
    w.U32(2);
    w.Offset("lines0");
    w.Offset("lines1");
    w.Bind("lines0");
    // The count of line words comes first and the words follow it, so the third one, 8, is read
    // back at words + 8.
    w.U32(4);
    for (uint32_t v : {0u, 0u, 8u, 12u}) w.U32(v);
    w.Bind("lines1");
    w.U32(0x10000000);  // a line table longer than the file
  });
  debug.AddChunk("SCPT", [](ChunkWriter& w) {
    w.U32(1);
    w.Offset("holder");
    w.Bind("holder");
    w.Offset("text");
    w.Bind("text");
    // The length 8 covers the seven characters and the closing zero, which the string comparison
    // further down needs.
    w.Bytes("x = 1;\n", 8);
  });
  debug.AddChunk("INST", [](ChunkWriter& w) {
    w.U32(3);
    w.U32(0);
  });
  std::vector<uint8_t> bytes = debug.Bytes();
  auto read = [&](const std::vector<uint8_t>& b) {
    // The block comes from the memory manager and is not freed here after the call: the test
    // leaves it to the debug file reader.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(b.size()), false));
    std::memcpy(block, b.data(), b.size());
    Runner_ReadDebugFile(block, static_cast<uint32_t>(b.size()));
  };
  read(bytes);
  EXPECT_TRUE(test::LinesInOrder(console.diagnostics.text,
                                 {"Process Chunk: DBGI   ", "Process Chunk: SCPT   ", "Process Chunk: INST   8\n"}));
  const uint8_t* words;
  uint32_t count;
  ASSERT_TRUE(Runner_GetDebugLines(0, &words, &count));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(GameFile_Get32(words + 8), 8u);
  // Table 1 exists but claims more words than the file has, and table 2 is past the count of 2.
  // Both must answer false, while table 0 stays usable.
  EXPECT_FALSE(Runner_GetDebugLines(1, &words, &count));
  EXPECT_FALSE(Runner_GetDebugLines(2, &words, &count));
  EXPECT_STREQ(Runner_GetDebugSource(0), "x = 1;\n");
  EXPECT_EQ(Runner_GetDebugSource(1), nullptr);
  uint32_t bytesOfInstances;
  ASSERT_NE(Runner_GetDebugInstances(&count, &bytesOfInstances), nullptr);
  EXPECT_EQ(count, 3u);

  // This flips the lowest bit of the length word behind the file's tag. The tables of the earlier,
  // good read must be gone too, not just the new ones left out.
  bytes[4] ^= 1;  // a wrong length word: the file is ignored
  read(bytes);
  EXPECT_FALSE(Runner_GetDebugLines(0, &words, &count));
  EXPECT_EQ(Runner_GetDebugSource(0), nullptr);
}

// Random damage to whole games: the walks must end with a verdict, never read outside the image (the
// sanitizers watch), and a refused file always says why.
TEST_F(ResourcesTest, RandomDamageNeverEscapesTheImage) {
  constexpr size_t kAppIdAt = 16 + 0x78;  // in the settings chunk, the first after the file's header
  // The seed is fixed and the raw generator output is used with %, so every run makes the same
  // edits. A failing round depends on all the rounds before it, so it has to be reached from round
  // 0.
  std::mt19937 random(20240601);
  const std::vector<uint8_t> games[] = {RichGame(CodeMode::Bytecode)->Bytes(), RichGame(CodeMode::Text)->Bytes()};
  // Edge values for counts, offsets and signs. 0xA0000000 is also a variable operand with distance
  // 0, a chain that loops.
  const uint32_t interesting[] = {0, 1, 4, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x10000, 12, 0xA0000000u};
  for (int round = 0; round < 3000; ++round) {
    // Even rounds damage the bytecode game and odd rounds the text game, each from a clean copy
    // with one to four edits.
    std::vector<uint8_t> bytes = games[round % 2];
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The size cannot be 0 here, since the cut below leaves at least 8 bytes.
      size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
        case 1: {
          // Rounds down to a whole word, for example 10 to 8. After a cut the size need not be a
          // multiple of 4: with 11 bytes, a word at 8 would end at 12, so that edit is dropped.
          // The break leaves the switch, not the loop.
          at &= ~size_t{3};
          if (at + 4 > bytes.size()) break;
          uint32_t v = random() % 2 ? interesting[random() % std::size(interesting)]
                                    : static_cast<uint32_t>(random() % bytes.size());
          std::memcpy(bytes.data() + at, &v, 4);
          break;
        }
        default: {
          // Cutting keeps the 8 header bytes and writes a matching length, 92 for a file cut to
          // 100 bytes. Otherwise the wrong length could end the load before the chunks are looked
          // at.
          if (at < 8) break;
          bytes.resize(at);
          uint32_t n = static_cast<uint32_t>(bytes.size() - 8);
          std::memcpy(bytes.data() + 4, &n, 4);
          break;
        }
      }
    }
    // A positive application id would have the first walk write its id file beside this test program.
    if (bytes.size() >= kAppIdAt + 4) std::memset(bytes.data() + kAppIdAt, 0, 4);
    // The message looked for below has to come from this round and not from an earlier one.
    console.diagnostics.text.clear();
    bool loaded = Load(bytes);
    // A refusal without an error text is accepted only if the diagnostics tell of an unknown
    // chunk; anything else stops the test with its round.
    if (!loaded && Runner_GetLoadError() == nullptr) {
      ASSERT_NE(console.diagnostics.text.find("unknown Chunk"), std::string::npos) << "round " << round;
    }
  }
}
