// The builder's assembler encodes instruction words exactly as the virtual machine reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gamebuilder/Assembler.h"

using gamebuilder::Assemble;
using gamebuilder::AssembledCode;

namespace {

std::vector<uint32_t> Words(const std::string& text) {
  std::vector<std::string> strings;
  AssembledCode code = Assemble(text, [&](const std::string& s) {
    strings.push_back(s);
    return static_cast<uint32_t>(strings.size() + 9);  // string indices 10, 11, ...
  });
  return code.words;
}

struct Case {
  const char* text;
  std::vector<uint32_t> words;
};

}  // namespace

TEST(Assembler, EncodesEachInstructionForm) {
  const Case cases[] = {
      // Immediates and operands by type: .e has none, .i/.b/.f four bytes, .d/.l eight (low word first).
      {"push.e -5", {0xC00FFFFB}},
      {"push.e 7", {0xC00F0007}},
      {"push.i 40000", {0xC0020000, 40000}},
      {"push.l 3000000000", {0xC0030000, 0xB2D05E00, 0x00000000}},
      {"push.d 2.5", {0xC0000000, 0x00000000, 0x40040000}},
      {"push.f 1.5", {0xC0010000, 0x3FC00000}},
      {"push.b 1", {0xC0040000, 1}},
      {"push.s \"hello\"", {0xC0060000, 10}},
      // Two types: the first letter in bits 16-19, the second in bits 20-23.
      {"conv.i.v", {0x03520000}},
      {"add.i.v", {0x08520000}},
      {"seq.i.v", {0x13520000}},
      {"sgt.d.d", {0x16000000}},
      {"not.b", {0x0E040000}},
      {"neg.d", {0x0D000000}},
      {"dup.i 0", {0x82020000}},
      {"dup.v 3", {0x82050003}},
      {"popz.v", {0x9F050000}},
      {"ret.v", {0x9D050000}},
      {"exit.i", {0x9E020000}},
      {"break 0xffff", {0xFF0FFFFF}},
      {"popenv break", {0xBCF00000}},
      {"pop.e.v 0x0201", {0x415F0201}},
      // Variable references: instance in the low 16 bits with bit 29, bit 30 for ids, bit 31 without an
      // index. The low 29 bits are left for the fix-up chain.
      {"push.v self.x", {0xC005FFFF, 0xA0000000}},
      {"push.v global.x", {0xC005FFFB, 0xA0000000}},
      {"push.v local.x", {0xC005FFF9, 0xA0000000}},
      {"push.v -6.x", {0xC005FFFA, 0xA0000000}},
      {"push.v 3.x", {0xC0050003, 0xA0000000}},
      {"push.v 100003.x", {0xC0050003, 0xE0000000}},
      {"push.v self.a[]", {0xC005FFFF, 0x20000000}},
      {"push.v stacktop.x", {0xC0050000, 0x80000000}},
      {"push.v stacktop.a[]", {0xC0050000, 0x00000000}},
      {"pop.v.i self.x", {0x4125FFFF, 0xA0000000}},
      {"pop.v.v other.x", {0x4155FFFE, 0xA0000000}},
      {"call.i f 2", {0xDA020002, 0}},
      {".word 0x12345678 -1", {0x12345678, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST(Assembler, BranchOffsetsCountWordsFromTheBranch) {
  EXPECT_EQ(Words("l: b l"), (std::vector<uint32_t>{0xB7000000}));
  EXPECT_EQ(Words("b l\nl:"), (std::vector<uint32_t>{0xB7000001}));
  // push.i takes two words, so the label after it lies three words past bf.
  EXPECT_EQ(Words("bf end\npush.i 1\nend: bt end"), (std::vector<uint32_t>{0xB9000003, 0xC0020000, 1, 0xB8000000}));
  EXPECT_EQ(Words("top:\npush.e 1\npushenv top"), (std::vector<uint32_t>{0xC00F0001, 0xBBFFFFFF}));
}

TEST(Assembler, AnAssignmentAsTheGeneratorWritesIt) {
  // a = b + 1 with simple variables: push.v b, push.e 1, add.i.v, pop.v.v a.
  AssembledCode code =
      Assemble("push.v self.b\npush.e 1\nadd.i.v\npop.v.v self.a\n", [](const std::string&) { return 0u; });
  EXPECT_EQ(code.words,
            (std::vector<uint32_t>{0xC005FFFF, 0xA0000000, 0xC00F0001, 0x08520000, 0x4155FFFF, 0xA0000000}));
  ASSERT_EQ(code.variables.size(), 2u);
  EXPECT_EQ(code.variables[0].name, "b");
  EXPECT_EQ(code.variables[0].word, 0u);
  EXPECT_EQ(code.variables[1].name, "a");
  EXPECT_EQ(code.variables[1].word, 4u);
}

TEST(Assembler, RejectsWhatItCannotEncode) {
  const char* bad[] = {
      "jump x",   "push.x 1",        "push.e 40000", "b nowhere", "call.d f 1",
      "push.v x", "push.v self.a-b", "conv.i",       "l:\nl:",    "push.s \"open",
  };
  for (const char* text : bad)
    EXPECT_THROW(Assemble(text, [](const std::string&) { return 0u; }), gamebuilder::AssemblyError) << text;
}
