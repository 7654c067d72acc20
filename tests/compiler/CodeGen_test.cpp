// The bytecode generator: golden listings of small programs, laid out as the generator's rules give them,
// and the check the virtual machine makes of game code passed by every listing.
#include <gtest/gtest.h>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_VM.h"

namespace test {
namespace {

struct ListingCase {
  const char* text;
  const char* listing;
};

using CodeGenTest = CompilerTest;

// Every generated code keeps the operand stack's types straight on every path, as the check of game code
// sees it, and says whether its result may be taken from the top as the check does.
void ExpectChecked(CCode* code, const std::string& text) {
  if (code == nullptr || code->bytecode == nullptr) return;
  VMCodeCheck check = VM_CheckCode(code->bytecode->m_data, static_cast<uint32_t>(code->bytecode->m_size), -1);
  EXPECT_TRUE(check.ok) << text << "\n" << check.message << "\n" << Disassemble(code->bytecode);
  EXPECT_EQ(code->bytecode->m_resultOnTop, check.resultOnTop) << text;
}

TEST_F(CodeGenTest, Constants) {
  const ListingCase cases[] = {
      {"x = 7", "push.e 7\npop.v.i -6.x\n"},
      {"x = -32768 y = 32768", "push.e -32768\npop.v.i -6.x\npush.i 32768\npop.v.i -6.y\n"},
      {"x = 40000", "push.i 40000\npop.v.i -6.x\n"},
      {"x = 3000000000", "push.l 3000000000\npop.v.l -6.x\n"},
      {"x = 2.5", "push.d 2.5\npop.v.d -6.x\n"},
      {"x = -0", "push.e 0\npop.v.i -6.x\n"},
      {"x = 'text'", "push.s \"text\"\npop.v.s -6.x\n"},
  };
  for (const ListingCase& c : cases) {
    EXPECT_EQ(Listing(c.text), c.listing) << c.text;
    ExpectChecked(m_codes.back(), c.text);
  }
}

TEST_F(CodeGenTest, ExpressionsAndAssignments) {
  const ListingCase cases[] = {
      {"a = b + 1", "push.v -6.b\npush.e 1\nadd.i.v\npop.v.v -6.a\n"},
      {"x = !y", "push.v -6.y\nconv.v.b\nnot.b\npop.v.b -6.x\n"},
      {"x = -y + ~z", "push.v -6.y\nneg.v\npush.v -6.z\nconv.v.i\nnot.i\nadd.i.v\npop.v.v -6.x\n"},
      {"x = 1.5 * a", "push.d 1.5\npush.v -6.a\nmul.v.d\npop.v.v -6.x\n"},
      {"x = a div 2 mod 3 / 4", "push.v -6.a\npush.e 2\nrem.i.v\npush.e 3\nmod.i.v\npush.e 4\ndiv.i.v\npop.v.v -6.x\n"},
      {"x = a && b", "push.v -6.a\nconv.v.b\npush.v -6.b\nconv.v.b\nand.b.b\npop.v.b -6.x\n"},
      {"x = a || b ^^ c",
       "push.v -6.a\nconv.v.b\npush.v -6.b\nconv.v.b\nor.b.b\npush.v -6.c\nconv.v.b\nxor.b.b\n"
       "pop.v.b -6.x\n"},
      {"x = a = 1", "push.v -6.a\npush.e 1\nseq.i.v\npop.v.b -6.x\n"},
      {"x = a <> b", "push.v -6.a\npush.v -6.b\nsne.v.v\npop.v.b -6.x\n"},
      {"x = a < b x = a <= b x = a >= b x = a > b",
       "push.v -6.a\npush.v -6.b\nslt.v.v\npop.v.b -6.x\npush.v -6.a\npush.v -6.b\nsle.v.v\npop.v.b -6.x\n"
       "push.v -6.a\npush.v -6.b\nsge.v.v\npop.v.b -6.x\npush.v -6.a\npush.v -6.b\nsgt.v.v\npop.v.b -6.x\n"},
      {"x = (a < b) + 1", "push.v -6.a\npush.v -6.b\nslt.v.v\nconv.b.i\npush.e 1\nadd.i.i\npop.v.i -6.x\n"},
      {"x = (a < b) | 1.5",
       "push.v -6.a\npush.v -6.b\nslt.v.v\nconv.b.i\npush.d 1.5\nconv.d.i\nor.i.i\n"
       "pop.v.i -6.x\n"},
      {"x = a << 2 >> b", "push.v -6.a\nconv.v.i\npush.e 2\nshl.i.i\npush.v -6.b\nconv.v.i\nshr.i.i\npop.v.i -6.x\n"},
      {"x = 'a' + b", "push.s \"a\"\npush.v -6.b\nadd.v.s\npop.v.v -6.x\n"},
      // An integer times a string leaves a string, as the machine computes it.
      {"x = ~a * 'ab'", "push.v -6.a\nconv.v.i\nnot.i\npush.s \"ab\"\nmul.s.i\npop.v.s -6.x\n"},
      {"global.g = other.o + self.s", "push.v other.o\npush.v self.s\nadd.v.v\npop.v.v global.g\n"},
      {"a |= b", "push.v -6.a\npush.v -6.b\nconv.v.i\nor.i.v\npop.v.v -6.a\n"},
      {"a += b < c", "push.v -6.a\npush.v -6.b\npush.v -6.c\nslt.v.v\nconv.b.i\nadd.i.v\npop.v.v -6.a\n"},
      {"a *= 2 a /= 2 a &= 3 a ^= 3",
       "push.v -6.a\npush.e 2\nmul.i.v\npop.v.v -6.a\npush.v -6.a\npush.e 2\ndiv.i.v\npop.v.v -6.a\n"
       "push.v -6.a\npush.e 3\nand.i.v\npop.v.v -6.a\npush.v -6.a\npush.e 3\nxor.i.v\npop.v.v -6.a\n"},
      // The target's instance and index are computed twice: for the read and for the store.
      {"a[1] -= 2",
       "push.e -6\npush.e 1\npush.v stacktop.a[]\npush.e 2\nsub.i.v\npush.e -6\npush.e 1\n"
       "pop.v.v stacktop.a[]\n"},
      // Two indices become one: first * 32000 + second. The value is computed before the target.
      {"a[i, j] = 0",
       "push.e 0\npush.e -6\npush.v -6.i\nconv.v.i\npush.i 32000\nmul.i.i\npush.v -6.j\nconv.v.i\n"
       "add.i.i\npop.v.i stacktop.a[]\n"},
      {"x = a[i, 2]",
       "push.e -6\npush.v -6.i\nconv.v.i\npush.i 32000\nmul.i.i\npush.e 2\nadd.i.i\n"
       "push.v stacktop.a[]\npop.v.v -6.x\n"},
      {"x = a.b", "push.v -6.a\nconv.v.i\npush.v stacktop.b\npop.v.v -6.x\n"},
      {"f2(1, 'a') x = f1(f0())",
       "push.s \"a\"\nconv.s.v\npush.e 1\nconv.i.v\ncall.i f2 2\npopz.v\ncall.i f0 0\n"
       "call.i f1 1\npop.v.v -6.x\n"},
      // Instances the 16-bit immediate cannot carry go on the stack.
      {"(40000).x = 1 (100005).y = 2 (140000).z = 3",
       "push.e 1\npush.i 40000\npop.v.i stacktop.x\npush.e 2\npop.v.i 100005.y\npush.e 3\npush.i 140000\n"
       "pop.v.i stacktop.z\n"},
      {"var i; i = 1 return i", "push.e 1\npop.v.i local.i\npush.v local.i\nret.v\n"},
      {"exit", "exit.i\n"},
      {"continue; break; var v; globalvar g; ;", ""},
      {"", ""},
  };
  for (const ListingCase& c : cases) {
    EXPECT_EQ(Listing(c.text), c.listing) << c.text;
    ExpectChecked(m_codes.back(), c.text);
  }
}

TEST_F(CodeGenTest, ExpressionCodes) {
  EXPECT_EQ(Listing("a + 1", true), "push.v -6.a\npush.e 1\nadd.i.v\n");
  EXPECT_EQ(Listing("a < 1", true), "push.v -6.a\npush.e 1\nslt.i.v\nconv.b.v\n");
  EXPECT_EQ(Listing("f0()", true), "call.i f0 0\n");
  ExpectChecked(m_codes.back(), "f0()");
  EXPECT_EQ(Listing("1 + 2", true), "") << "a constant code has no bytecode";
}

TEST_F(CodeGenTest, Statements) {
  const ListingCase cases[] = {
      {"if a b = 1 else b = 2",
       "push.v -6.a\nconv.v.b\nbf L0\npush.e 1\npop.v.i -6.b\nb L1\nL0:\npush.e 2\npop.v.i -6.b\nL1:\n"},
      {"if a < 1 b = 1", "push.v -6.a\npush.e 1\nslt.i.v\nbf L0\npush.e 1\npop.v.i -6.b\nL0:\n"},
      {"while a b += 1",
       "L0:\npush.v -6.a\nconv.v.b\nbf L1\npush.v -6.b\npush.e 1\nadd.i.v\npop.v.v -6.b\nb L0\nL1:\n"},
      {"do { b += 1 if b continue } until b > 3",
       "L0:\npush.v -6.b\npush.e 1\nadd.i.v\npop.v.v -6.b\npush.v -6.b\nconv.v.b\nbf L1\nb L1\nL1:\n"
       "push.v -6.b\npush.e 3\nsgt.i.v\nbf L0\n"},
      {"for (i = 0; i < 3; i += 1) { if i break s += i }",
       "push.e 0\npop.v.i -6.i\nL0:\npush.v -6.i\npush.e 3\nslt.i.v\nbf L2\npush.v -6.i\nconv.v.b\nbf L1\nb L2\nL1:\n"
       "push.v -6.s\npush.v -6.i\nadd.v.v\npop.v.v -6.s\npush.v -6.i\npush.e 1\nadd.i.v\npop.v.v -6.i\nb L0\nL2:\n"},
      // The counter lives on the operand stack; continue goes to the decrement, break to the clean-up.
      {"repeat (3) { if n continue n += 1 }",
       "push.e 3\ndup.i\npush.i 0\nsle.i.i\nbt L3\nL0:\npush.v -6.n\nconv.v.b\nbf L1\nb L2\nL1:\npush.v -6.n\n"
       "push.e 1\nadd.i.v\npop.v.v -6.n\nL2:\npush.i 1\nsub.i.i\ndup.i\nconv.i.b\nbt L0\nL3:\npopz.i\n"},
      {"with (other) x = 1", "push.e -2\npushenv L1\nL0:\npush.e 1\npop.v.i -6.x\nL1:\npopenv L0\n"},
      {"with (all) { if x break x = 1 }",
       "push.e -3\npushenv L2\nL0:\npush.v -6.x\nconv.v.b\nbf L1\nb L3\nL1:\npush.e 1\npop.v.i -6.x\nL2:\n"
       "popenv L0\nb L4\nL3:\npopenv break\nL4:\n"},
      {"with (obj) continue", "push.v -6.obj\nconv.v.i\npushenv L1\nL0:\nb L1\nL1:\npopenv L0\n"},
      // Every case is tested first; a default jumps at once.
      {"switch (a) { case 1: b = 1; break; case 'x': default: b = 2 }",
       "push.v -6.a\ndup.v\npush.e 1\nseq.i.v\nbt L0\ndup.v\npush.s \"x\"\nseq.s.v\nbt L1\nb L1\nb L2\nL0:\n"
       "push.e 1\npop.v.i -6.b\nb L2\nL1:\npush.e 2\npop.v.i -6.b\nL2:\npopz.v\n"},
      {"switch (a + 1) { default: b = 1 case c: b = 2 }",
       "push.v -6.a\npush.e 1\nadd.i.v\nb L0\ndup.v\npush.v -6.c\nseq.v.v\nbt L1\nb L2\nL0:\npush.e 1\n"
       "pop.v.i -6.b\nL1:\npush.e 2\npop.v.i -6.b\nL2:\npopz.v\n"},
      // A last label with no statement after it leads to the end.
      {"switch (2) { case 1: b = 1 case 2: }",
       "push.e 2\ndup.i\npush.e 1\nseq.i.i\nbt L0\ndup.i\npush.e 2\nseq.i.i\nbt L1\nb L1\nL0:\npush.e 1\n"
       "pop.v.i -6.b\nL1:\npopz.i\n"},
      // A continue leaving a switch drops the switch's value first.
      {"repeat 2 switch (a) { case 1: continue }",
       "push.e 2\ndup.i\npush.i 0\nsle.i.i\nbt L4\nL0:\npush.v -6.a\ndup.v\npush.e 1\nseq.i.v\nbt L1\nb L2\nL1:\n"
       "popz.v\nb L3\nL2:\npopz.v\nL3:\npush.i 1\nsub.i.i\ndup.i\nconv.i.b\nbt L0\nL4:\npopz.i\n"},
  };
  for (const ListingCase& c : cases) {
    EXPECT_EQ(Listing(c.text), c.listing) << c.text;
    ExpectChecked(m_codes.back(), c.text);
  }
}

TEST_F(CodeGenTest, AnExitAmongLoopItemsLeavesNoResultOnTop) {
  CCode* code = Compile("repeat 3 exit");
  ASSERT_NE(code, nullptr);
  EXPECT_FALSE(code->bytecode->m_resultOnTop);
  ExpectChecked(code, "repeat 3 exit");
  // The counter left on the stack is not taken for a result.
  ScriptValue result;
  ScriptValue_InitReal(&result, 7);
  EXPECT_TRUE(Code_Execute(As(self), As(other), code, &result));
  EXPECT_EQ(Describe(result), "real 7");
  code = Compile("switch (1) { case 1: return 'r' }");
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(Code_Execute(As(self), As(other), code, &result));
  EXPECT_EQ(Describe(result), "string \"r\"");
  ScriptValue_Free(&result);
  code = Compile("if a exit x = 1");
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(code->bytecode->m_resultOnTop);
}

}  // namespace
}  // namespace test
