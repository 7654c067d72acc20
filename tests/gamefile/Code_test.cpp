// The code table's checks and the variable and function fix-up chains: a chain may only touch the operand
// words of instructions that name a variable (or call a function), each once, inside the code entries.
#include <functional>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "gamefile/GameFileFixture.h"

using namespace gamebuilder;

namespace {

// Builds small games in memory, damages some of them at known offsets and runs the loader over the
// result, to pin down which code it accepts, which it refuses and what it writes into the
// operands. A test goes from a GameBuilder to a BuiltGame or plain bytes, through FirstWalk and,
// where it matters, SecondWalk, and then compares words of the loaded image or the text of
// Error(). SecondWalk works on the image that FirstWalk set up, so their order counts. EntryOffset
// gives the file offset from which the operand positions are reckoned.
class CodeTest : public test::GameFileTest {
 protected:
  // The code chunk starts with a count word, followed by one offset word per entry, so the offset
  // of entry 1 is read at data + 8. The result counts from the start of the file and therefore
  // fits both g and the loaded image.
  static uint32_t EntryOffset(const BuiltGame& g, uint32_t i) { return g.U32At(g.Chunk("CODE").data() + 4 + 4 * i); }
};

// One row of a refusal table: a game is built from code, damage then edits the finished bytes, and
// reason must occur somewhere in the error text. A null damage means that the assembly is already
// wrong by itself.
struct Damage {
  const char* name;
  const char* code;  // the one code entry
  std::function<void(BuiltGame&)> damage;
  const char* reason;
};

}  // namespace

TEST_F(CodeTest, VariableUsesGetTheirIdAndKeepTheirFlags) {
  GameBuilder game;
  game.AddCode("a", "push.v global.score\npop.v.v self.hp\n");
  game.AddCode("b", "push.e 0\npush.v self.arr[]\npop.v.i global.score\n");
  BuiltGame g = game.Build();
  ASSERT_TRUE(FirstWalk(g.bytes)) << Error();
  // The ids are asked for by name after the walk, so the test does not depend on the order in
  // which the variables received them.
  uint32_t score = static_cast<uint32_t>(Code_Variable_FindOrAdd("score"));
  uint32_t hp = static_cast<uint32_t>(Code_Variable_FindOrAdd("hp"));
  uint32_t arr = static_cast<uint32_t>(Code_Variable_FindOrAdd("arr"));
  // The 8 bytes skipped are the entry's name and length words. A variable push or pop takes two
  // words, instruction and operand, so a's operands lie at a + 4 and a + 12. push.e is a single
  // word, which puts b's operands at b + 8 and b + 16.
  uint32_t a = EntryOffset(g, 0) + 8, b = EntryOffset(g, 1) + 8;
  // 0xA0000000 is bits 31 and 29; they must survive while the id replaces the chain distance in
  // the low bits.
  EXPECT_EQ(ImageU32(a + 4), 0xA0000000u | score);
  EXPECT_EQ(ImageU32(a + 12), 0xA0000000u | hp);
  EXPECT_EQ(ImageU32(b + 8), 0x20000000u | arr);  // indexed: bit 31 clear
  EXPECT_EQ(ImageU32(b + 16), 0xA0000000u | score);
  EXPECT_EQ(ImageU32(a), g.U32At(a));  // instruction words are untouched
}

TEST_F(CodeTest, RecordWithoutUsesPatchesNothing) {
  GameBuilder game;
  game.AddCode("a", "push.e 1\npopz.i\n");
  game.DeclareVariable("lonely");
  BuiltGame g = game.Build();
  ASSERT_TRUE(FirstWalk(g.bytes)) << Error();
  // With no variable use and no call in the code, the image must still equal the built file byte
  // for byte after the walk.
  EXPECT_EQ(std::memcmp(g_GameDataFile, g.bytes.data(), g.bytes.size()), 0);
}

TEST_F(CodeTest, DamagedVariableChainsAreRefused) {
  auto vari = [](const BuiltGame& g) { return g.Chunk("VARI").data(); };
  // A VARI record holds a name offset, a use count and the offset of the first use. A use's
  // operand holds the distance to the next use below its flags, so 0xA0000000 means distance 0 and
  // the second use lands on the first again. 0x1FFFFF00 is -256 as a signed 29-bit number. Moving
  // the first use by +4 hits an operand; moving it by -4 hits push.e 3, a whole instruction that
  // names no variable.
  const Damage cases[] = {
      {"more uses than the chain holds", "push.v self.x\npush.v self.x\n",
       [&](BuiltGame& g) { g.PutU32(vari(g) + 4, 3); }, "variable x: use 3 of 3"},
      {"a chain that loops", "push.v self.x\npush.v self.x\n",
       [&](BuiltGame& g) { g.PutU32(g.U32At(vari(g) + 8) + 4, 0xA0000000u); }, "variable x: use 2 of 2"},
      {"a first use inside an operand", "push.v self.x\n",
       [&](BuiltGame& g) { g.PutU32(vari(g) + 8, g.U32At(vari(g) + 8) + 4); }, "is not an unpatched instruction"},
      {"a first use outside the file", "push.v self.x\n", [&](BuiltGame& g) { g.PutU32(vari(g) + 8, 0xFFFFFFF0u); },
       "at 4294967280"},
      {"a chain that jumps backwards out of the code", "push.v self.x\npush.v self.x\n",
       [&](BuiltGame& g) { g.PutU32(g.U32At(vari(g) + 8) + 4, 0xA0000000u | 0x1FFFFF00u); }, "use 2 of 2"},
      {"a use that names no variable", "push.e 3\npush.v self.x\n",
       [&](BuiltGame& g) { g.PutU32(vari(g) + 8, g.U32At(vari(g) + 8) - 4); }, "names a variable"},
      {"a name outside the file", "push.v self.x\n", [&](BuiltGame& g) { g.PutU32(vari(g), 0x7FFFFFFF); },
       "record 0: its name (offset 2147483647)"},
  };
  for (const Damage& c : cases) {
    GameBuilder game;
    game.AddCode("c", c.code);
    BuiltGame g = game.Build();
    c.damage(g);
    EXPECT_FALSE(FirstWalk(g.bytes)) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
    // The second walk must also refuse an image that the first one found wrong.
    EXPECT_FALSE(SecondWalk()) << c.name;
  }
}

TEST_F(CodeTest, VariableRecordsNeedWholeRecords) {
  GameBuilder game;
  game.AddChunk("VARI", [](ChunkWriter& w) {
    // Five words are 20 bytes: one whole record of 12 and 8 bytes left over.
    for (int i = 0; i < 5; ++i) w.U32(0);
  });
  EXPECT_FALSE(FirstWalk(game.Bytes()));
  EXPECT_EQ(Error(), "the variable references (VARI) are 20 bytes long, not a multiple of 12");
}

TEST_F(CodeTest, TextModeHasNoCodeForVariableUses) {
  GameBuilder game(CodeMode::Text);
  // The record itself is well formed, with one use at offset 8, but a text game has no code
  // entries in which a use could lie.
  game.AddChunk("VARI", [](ChunkWriter& w) {
    w.String("x");
    w.U32(1);
    w.U32(8);
  });
  EXPECT_FALSE(FirstWalk(game.Bytes()));
  EXPECT_NE(Error().find("variable x: use 1 of 1 (at 8)"), std::string::npos) << Error();
  EXPECT_FALSE(g_BytecodeMode);
}

TEST_F(CodeTest, UnresolvedFunctionEndsTheLoadWithTheErrorText) {
  GameBuilder game;
  game.AddCode("c", "call.i no_such_function 0\npopz.v\n");
  // An unknown function name passes the first walk; names are matched against the registered
  // functions only in the second.
  ASSERT_TRUE(FirstWalk(game.Bytes())) << Error();
  EXPECT_FALSE(SecondWalk());
  EXPECT_NE(console.output.text.find("ERROR!!! :: Error on load\nUnable to find function no_such_function\n"),
            std::string::npos)
      << console.output.text;
  EXPECT_EQ(Error(), "Error on load\nUnable to find function no_such_function\n");
}

TEST_F(CodeTest, FunctionUsesGetTheirCallableIndex) {
  GameBuilder game;
  game.AddCode("c", "call.i fn_b 1\npopz.v\ncall.i fn_a 0\npopz.v\n");
  game.AddCode("d", "call.i fn_b 0\npopz.v\n");
  BuiltGame g = game.Build();
  // Two built-ins registered beside the families the first walk registers.
  auto walk = [&] {
    // FirstWalk empties the function table, so the two functions can only be added after it, and
    // they must be there before SecondWalk looks them up.
    if (!FirstWalk(g.bytes)) return false;
    auto none = [](ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {};
    Code_Function_Add("fn_a", none, 0);
    Code_Function_Add("fn_b", none, -1);
    return SecondWalk();
  };
  ASSERT_TRUE(walk()) << Error();
  int32_t a, b;
  ASSERT_TRUE(Code_Function_Find("fn_a", &a));
  ASSERT_TRUE(Code_Function_Find("fn_b", &b));
  // In c the calls start at 0 and 12, as each call takes two words and popz one, so their operands
  // are at 4 and 16. fn_b is used in c and again in d, which makes its chain cross from one entry
  // to the next.
  uint32_t c = EntryOffset(g, 0) + 8, d = EntryOffset(g, 1) + 8;
  EXPECT_EQ(ImageU32(c + 4), static_cast<uint32_t>(b));
  EXPECT_EQ(ImageU32(c + 16), static_cast<uint32_t>(a));
  EXPECT_EQ(ImageU32(d + 4), static_cast<uint32_t>(b));
  EXPECT_EQ(ImageU32(c), 0xDA020001u);  // the argument count stays

  // A chain that loops is refused like a variable chain.
  g.PutU32(c + 4, 0);
  EXPECT_FALSE(walk());
  EXPECT_NE(Error().find("function fn_b: use 2 of 2"), std::string::npos) << Error();
}

TEST_F(CodeTest, InstructionsAreCheckedBeforeAnyFixUp) {
  // Branch distances count words from the branch itself. 0xB7000005 at byte 8 aims at 28 in 12
  // bytes of code, 0xB7FFFFFE at byte 4 aims at -4, and 0xB7000002 at byte 0 aims at 8, the
  // operand of push.i. The entry offset 0xFFFFFFF9 plus the 8 header bytes would wrap round to 1
  // in 32 bits.
  const Damage cases[] = {
      {"an unknown instruction", ".word 0x01000000\n", nullptr, "unknown instruction at 0 (word 0x01000000)"},
      {"an operand past the end", "push.e 1\n.word 0xC0000000 0\n", nullptr, "runs past the end of its code at 4"},
      {"a push of type 7", ".word 0xC0070000 0\n", nullptr, "push of an unknown type"},
      {"a branch past the end", "b end\npush.e 1\nend:\n.word 0xB7000005\n", nullptr, "a branch that leaves its code"},
      {"a branch before the start", "push.e 1\n.word 0xB7FFFFFE\n", nullptr, "a branch that leaves its code"},
      {"a branch into an operand", ".word 0xB7000002\npush.i 5\n", nullptr, "lands inside an instruction"},
      {"a length that is not whole words", "push.e 1\n",
       [](BuiltGame& g) { g.PutU32(g.U32At(g.Chunk("CODE").data() + 4) + 4, 3); }, "its 3 bytes of code"},
      {"a length past the file", "push.e 1\n",
       [](BuiltGame& g) { g.PutU32(g.U32At(g.Chunk("CODE").data() + 4) + 4, 0x7FFFFFF0); }, "do not lie whole"},
      {"a length past the chunk", "push.e 1\n",
       [](BuiltGame& g) { g.PutU32(g.U32At(g.Chunk("CODE").data() + 4) + 4, 12); }, "inside the code chunk"},
      {"an entry in another chunk", "push.e 1\n",
       [](BuiltGame& g) { g.PutU32(g.Chunk("CODE").data() + 4, g.Chunk("STRG").data()); }, "outside the code chunk"},
      {"an entry on the code table", "push.e 1\n",
       [](BuiltGame& g) { g.PutU32(g.Chunk("CODE").data() + 4, g.Chunk("CODE").data()); }, "outside the code chunk"},
      {"an entry outside the file", "push.e 1\n",
       [](BuiltGame& g) { g.PutU32(g.Chunk("CODE").data() + 4, 0xFFFFFFF9u); },
       "code entry 0 (offset 4294967289) lies outside the code chunk"},
      {"a name outside the file", "push.e 1\n", [](BuiltGame& g) { g.PutU32(g.U32At(g.Chunk("CODE").data() + 4), 1); },
       "code entry 0: its name (offset 1)"},
      {"a count past the chunk", "push.e 1\n", [](BuiltGame& g) { g.PutU32(g.Chunk("CODE").data(), 1000); },
       "the code table (CODE) does not fit"},
  };
  for (const Damage& c : cases) {
    GameBuilder game;
    game.AddCode("c", c.code);
    BuiltGame g = game.Build();
    // Calling an empty std::function throws, so the rows without damage must skip the call.
    if (c.damage) c.damage(g);
    EXPECT_FALSE(FirstWalk(g.bytes)) << c.name;
    EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
  }
}

TEST_F(CodeTest, ValidBranchesAndTheWithBreakOutPass) {
  GameBuilder game;
  // The label end stands behind the last instruction, so a branch to exactly the end of the code
  // has to pass, as does popenv break, which names no label.
  game.AddCode("c",
               "push.e 3\n"
               "top: pushenv done\n"
               "push.e 1\n"
               "bt out\n"
               "done: popenv top\n"
               "b end\n"
               "out: popenv break\n"
               "end:\n");
  EXPECT_TRUE(FirstWalk(game.Bytes())) << Error();
}

TEST_F(CodeTest, EntriesMayShareCodeButNotOverlapIt) {
  GameBuilder game;
  game.AddCode("a", "push.e 1\npopz.i\n");
  game.AddCode("b", "push.e 2\npopz.i\n");
  BuiltGame g = game.Build();
  uint32_t table = g.Chunk("CODE").data() + 4;
  BuiltGame shared = g;
  // Both table slots now hold a's offset; two numbers for the same entry are allowed.
  shared.PutU32(table + 4, g.U32At(table));
  EXPECT_TRUE(FirstWalk(shared.bytes)) << Error();
  BuiltGame overlapping = g;
  // 24 bytes are a's own 8 bytes of code, b's name and length words and b's 8 bytes of code. The
  // error must name the overlap, not b's header words read as instructions.
  overlapping.PutU32(g.U32At(table) + 4, 24);  // a's code runs on over b's entry
  EXPECT_FALSE(FirstWalk(overlapping.bytes));
  EXPECT_EQ(Error(), "code entries 0 and 1 overlap");
}
