// Fused instruction sequences give exactly what the instructions give one by one: each program runs
// fused and plain and the results (and what it hands to test_record) must agree, for plain operands and
// for the operands that make a fused handler fall back to the first instruction.
#include <gtest/gtest.h>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Runner/Runner_GameFile.h"
#include "VMFixture.h"

namespace {

struct Program {
  const char* name;
  const char* code;
};

// Every fused shape with reals, then with the operands that are not plain reals.
const Program kPrograms[] = {
    {"loop",
     "push.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.i\n"
     "start:\npush.v local.i\npush.i 100\nslt.i.v\nbf end\n"
     "push.v local.s\npush.v local.i\npush.e 7\nmod.i.v\npush.e 2\nmul.i.v\nadd.v.v\npop.v.v local.s\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb start\nend:\npush.v local.s\nret.v"},
    {"varConst",
     "push.d 17.5\npop.v.d self.x\n"
     "push.v self.x\npush.e 3\nmul.i.v\npush.v self.x\npush.e 4\ndiv.i.v\npush.v self.x\npush.e 4\nrem.i.v\n"
     "push.v self.x\npush.i 4\nmod.i.v\npush.v self.x\npush.e 1\nadd.i.v\npush.v self.x\npush.i -1\nsub.i.v\n"
     "push.v self.x\npush.e 18\nslt.i.v\nconv.b.v\ncall.i test_record 7\nret.v"},
    {"varVar",
     "push.e 7\npop.v.i global.a\npush.e -2\npop.v.i local.b\n"
     "push.v global.a\npush.v local.b\nadd.v.v\npush.v global.a\npush.v local.b\nsub.v.v\n"
     "push.v global.a\npush.v local.b\nmul.v.v\npush.v global.a\npush.v local.b\ndiv.v.v\n"
     "push.v global.a\npush.v local.b\nrem.v.v\npush.v global.a\npush.v local.b\nmod.v.v\n"
     "push.v global.a\npush.v local.b\nsge.v.v\nconv.b.v\ncall.i test_record 7\nret.v"},
    {"constOnTop",
     "push.d 2.5\nconv.d.v\npush.e 4\nmul.i.v\npush.e 3\nsub.i.v\npush.e 2\ndiv.i.v\npush.e 5\nadd.i.v\n"
     "push.e 3\nmod.i.v\npush.e 2\nrem.i.v\nret.v"},
    {"storeOps",
     "push.d 1.5\nconv.d.v\npush.d 2\nconv.d.v\nadd.v.v\npop.v.v local.p\n"
     "push.v local.p\npush.d 3\nconv.d.v\nmul.v.v\npop.v.v self.q\npush.v self.q\npush.v local.p\nsub.v.v\n"
     "pop.v.v global.r\npush.v global.r\nret.v"},
    {"elements",
     "push.e 5\npush.i 32001\npop.v.i local.a[]\npush.e 6\npush.e 2\npop.v.i local.a[]\n"
     "push.e 1\npop.v.i local.j\npush.e 1\npop.v.i local.k\npush.e 2\npop.v.i local.n\n"
     "push.v local.j\nconv.v.i\npush.i 32000\nmul.i.i\npush.v local.k\nconv.v.i\nadd.i.i\npush.v local.a[]\n"
     "push.v local.n\nconv.v.i\npush.v local.a[]\nadd.v.v\nret.v"},
    // The same shapes over operands that are not plain reals: the general path decides.
    {"int32Operands",
     "push.e 9\nconv.i.v\ncall.i test_int32 1\npop.v.v local.x\n"
     "push.v local.x\npush.e 2\nadd.i.v\npush.v local.x\npush.v local.x\nmul.v.v\n"
     "push.v local.x\npush.e 1\nadd.i.v\npop.v.v local.x\npush.v local.x\n"
     "push.v local.x\npush.e 3\nsgt.i.v\nconv.b.v\ncall.i test_record 4\nret.v"},
    {"unsetAndText",
     "push.v local.missing\npush.e 2\nadd.i.v\n"
     "push.s \"t\"\npop.v.s local.s\npush.e 1\nconv.i.v\npush.e 2\nconv.i.v\nadd.v.v\npop.v.v local.s\npush.v local.s\n"
     "call.i test_record 2\nret.v"},
    {"elementFallbacks",
     "push.e 7\npush.e 3\npop.v.i local.a[]\npush.e 3\nconv.i.v\ncall.i test_int32 1\npop.v.v local.i\n"
     "push.v local.i\nconv.v.i\npush.v local.a[]\nret.v"},
    {"countDown",
     "push.e 10\npop.v.i local.n\npush.e 0\npop.v.i local.t\nagain:\n"
     "push.v local.t\npush.v local.n\nadd.v.v\npop.v.v local.t\npush.v local.n\npush.e 1\nsub.i.v\npop.v.v local.n\n"
     "push.v local.n\npush.e 0\nsgt.i.v\nbt again\npush.v local.t\nret.v"},
    // A branch into the middle of a fused sequence runs the rest of it one instruction at a time.
    {"branchInside",
     "push.e 4\npop.v.i local.x\npush.e 40\npop.v.i local.y\npush.v self.flag\nconv.v.b\nbf other\n"
     "push.v local.x\ninside:\npush.e 3\nadd.i.v\nret.v\nother:\npush.v local.y\nb inside"},
};

class VMFuseTest : public test::VMTest {
 protected:
  std::string RunRecorded(const std::string& name) {
    test::g_Recorded.clear();
    ScriptValue v = Run(name);
    std::string out = test::Describe(v);
    ScriptValue_Free(&v);
    for (const auto& call : test::g_Recorded)
      for (const ScriptValue& a : call) out += " | " + test::Describe(a);
    return out;
  }
};

TEST_F(VMFuseTest, FusedAndPlainRunsAgree) {
  for (const Program& p : kPrograms) Code(p.name, p.code);
  ASSERT_TRUE(Load()) << LoadError();
  for (double flag : {0.0, 1.0}) {
    ScriptValue f;
    ScriptValue_InitReal(&f, flag);
    self->variables->Set(Code_Variable_Find("flag"), kArrayNoIndex, &f);
    for (const Program& p : kPrograms) {
      g_VMFuse = false;
      std::string plain = RunRecorded(p.name);
      g_VMFuse = true;
      std::string fused = RunRecorded(p.name);
      EXPECT_EQ(fused, plain) << p.name << " (flag " << flag << ")";
      g_VMDebugChecks = 1;  // every instruction through the debugger's checks
      std::string checked = RunRecorded(p.name);
      g_VMDebugChecks = 0;
      EXPECT_EQ(checked, plain) << p.name << " with the debugger's checks";
    }
  }
  g_VMFuse = true;
  EXPECT_EQ(RunRecorded("loop"), "real 590");
  EXPECT_EQ(RunRecorded("elements"), "real 11");
  EXPECT_EQ(RunRecorded("countDown"), "real 55");
}

TEST_F(VMFuseTest, TheFusedWordsAreTheFirstOfEachSequenceAndTheOthersStay) {
  int32_t index = Code("loop", kPrograms[0].code);
  ASSERT_TRUE(Load()) << LoadError();
  CCode* code = CCode::CCodeFromIndex(index, false);
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  Code_Execute(As(self), As(other), code, &result);
  VMBuffer* buffer = code->bytecode;
  ASSERT_TRUE(buffer->m_fused);
  ASSERT_NE(buffer->m_pristine, nullptr);
  int fused = 0, changedWords = 0;
  std::vector<uint32_t> opcodes;
  for (int32_t at = 0; at < buffer->m_size; at += 4) {
    uint32_t now = VM_Get32(buffer->m_data + at), before = VM_Get32(buffer->m_pristine + at);
    if (now == before) continue;
    ++changedWords;
    uint32_t op = now >> 24;
    // An expression or a loop kernel carries its program's number in the immediate; the other sequences
    // change only the opcode (and the constant's form).
    if (op != kVMFuseExpression && op != kVMFuseLoopKernel)
      EXPECT_EQ(now & 0x000FFFFFu, before & 0x000FFFFFu) << "only the opcode (and the constant's form) change";
    fused += op < 0x40 ? 1 : 0;
    opcodes.push_back(op);
  }
  EXPECT_EQ(changedWords, fused);
  EXPECT_EQ(opcodes, (std::vector<uint32_t>{kVMFuseCompareBranch, kVMFuseExpression, kVMFuseLoopKernel}))
      << "the test and its branch; the statement; the increment, the branch back and the test again";
  EXPECT_EQ(VM_Get32(buffer->m_data + buffer->m_size) >> 24, kVMOpCodeEnd) << "the end word behind the code";
  delete code;
}

}  // namespace
