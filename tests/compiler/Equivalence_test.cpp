// Source text compiled at run time gives, through the execution entry, the same results as the same
// program assembled by hand into a game file's code: the same result value, the same recorded calls and the
// same variables left on the instances and in the globals.
#include <gtest/gtest.h>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Variable/Variable_Access.h"

namespace test {
namespace {

// Runs a program twice, from source text and from hand-written assembly, and compares what the two
// runs leave behind. The assembly of the pairs goes into the game as code before Load, while the
// source is compiled afterwards, one pair at a time. State turns the result, the recorded calls
// and the variables into one text, and Reset empties those stores before each run so that nothing
// carries over from one to the next.
struct Pair {
  const char* name;
  const char* source;
  const char* assembly;
};

// The assembly spells out what the source implies. Two array indices are pushed as one number,
// a[1, 2] as 1 * 32000 + 2 = 32002. In the switch, dup.i keeps the value for the next comparison,
// so the paths meet at end, where popz.i drops it.
const Pair kPairs[] = {
    {"arithmetic", "a = 5 b = a * 2 + 1 test_record(a, b)",
     "push.e 5\npop.v.i self.a\npush.v self.a\npush.e 2\nmul.i.v\npush.e 1\nadd.i.v\npop.v.v self.b\n"
     "push.v self.b\npush.v self.a\ncall.i test_record 2\npopz.v\n"},
    {"script call", "return scr_twice(4) + 1", "push.e 4\nconv.i.v\ncall.i scr_twice 1\npush.e 1\nadd.i.v\nret.v\n"},
    {"loop", "s = 0 i = 0 while (i < 5) { s += i i += 1 } return s",
     "push.e 0\npop.v.i self.s\npush.e 0\npop.v.i self.i\ntop:\npush.v self.i\npush.e 5\nslt.i.v\nbf done\n"
     "push.v self.s\npush.v self.i\nadd.v.v\npop.v.v self.s\npush.v self.i\npush.e 1\nadd.i.v\npop.v.v self.i\n"
     "b top\ndone:\npush.v self.s\nret.v\n"},
    {"strings", "s = 'ab' global.t = s + 'cd' test_record(global.t, 2 * s)",
     "push.s \"ab\"\npop.v.s self.s\npush.v self.s\npush.s \"cd\"\nadd.s.v\npop.v.v global.t\n"
     "push.e 2\npush.v self.s\nmul.v.i\npush.v global.t\ncall.i test_record 2\npopz.v\n"},
    {"with", "with (other) n = 5 with (all) m += 1",
     "push.e -2\npushenv a\nb0:\npush.e 5\npop.v.i self.n\na:\npopenv b0\n"
     "push.e -3\npushenv c\nb1:\npush.v self.m\npush.e 1\nadd.i.v\npop.v.v self.m\nc:\npopenv b1\n"},
    {"arrays", "a[3] = 7 a[1, 2] = a[3] * 2 return a[1, 2]",
     "push.e 7\npush.e -1\npush.e 3\npop.v.i stacktop.a[]\npush.e -1\npush.e 3\npush.v stacktop.a[]\n"
     "push.e 2\nmul.i.v\npush.e -1\npush.i 32002\npop.v.v stacktop.a[]\npush.e -1\npush.i 32002\n"
     "push.v stacktop.a[]\nret.v\n"},
    {"switch", "switch (3) { case 1: r = 'one' break case 3: r = 'three' break default: r = 'other' } return r",
     "push.e 3\ndup.i\npush.e 1\nseq.i.i\nbt one\ndup.i\npush.e 3\nseq.i.i\nbt three\nb other\none:\n"
     "push.s \"one\"\npop.v.s self.r\nb end\nthree:\npush.s \"three\"\npop.v.s self.r\nb end\nother:\n"
     "push.s \"other\"\npop.v.s self.r\nend:\npopz.i\npush.v self.r\nret.v\n"},
};

class EquivalenceTest : public CompilerTest {
 protected:
  // What a run left: its result, the recorded calls and every variable of self, other and the globals.
  std::string State(const ScriptValue& result) {
    // The result line comes first, so a run without calls or variables whose result is 0 gives
    // just "result real 0\n", the text the test refuses as an expectation.
    std::string out = "result " + Describe(result) + "\n";
    for (const auto& call : g_Recorded) {
      out += "record";
      for (const ScriptValue& v : call) out.append(" ").append(Describe(v));
      out += "\n";
    }
    auto list = [&out](const char* owner, const CVariableList* variables) {
      variables->ForEachInOrder([&out, owner](const VariableNode* node) {
        // This copy is not freed, as the node still owns the value. The kind is masked before the
        // comparison because it can carry other bits as well.
        ScriptValue whole = node->value;
        if ((whole.kind & kValueKindMask) == kValueArray) {
          // Only the presence of an array is noted, not its elements. The arrays pair therefore
          // returns a[1, 2], 7 * 2 = 14, to bring an element into the comparison.
          out += std::string(owner) + "." + std::to_string(node->id) + " array\n";
          return;
        }
        out += std::string(owner) + "." + std::to_string(node->id) + " " + Describe(whole) + "\n";
      });
    };
    list("self", self->variables);
    list("other", other->variables);
    list("global", g_GlobalVariables);
    return out;
  }

  void Reset() {
    // The recorded values are freed one by one, since clearing the vectors alone would not release
    // the texts they hold.
    for (auto& call : g_Recorded)
      for (ScriptValue& v : call) ScriptValue_Free(&v);
    g_Recorded.clear();
    self->variables->Clear();
    other->variables->Clear();
    g_GlobalVariables->Clear();
  }
};

TEST_F(EquivalenceTest, SourceRunsLikeItsHandAssembledCode) {
  // Doubles its argument by adding it to its own copy, so the script call pair gives 8 + 1 = 9.
  game.AddScript("scr_twice", "push.v self.argument0\ndup.v 0\nadd.v.v\nret.v\n");
  for (const Pair& p : kPairs) game.AddCode(p.name, p.assembly);
  ASSERT_TRUE(Load()) << LoadError();
  for (const Pair& p : kPairs) {
    Reset();
    ScriptValue assembled = Run(p.name);
    // The state is kept as text, which lets the value be freed and the variables cleared before
    // the compiled run.
    std::string expected = State(assembled);
    ScriptValue_Free(&assembled);
    Reset();

    CCode* code = Compile(p.source);
    ASSERT_NE(code, nullptr) << p.name << ": " << Error();
    ScriptValue compiled;
    // Starting from real 0 gives a program without a return statement a defined result to
    // describe.
    ScriptValue_InitReal(&compiled, 0);
    EXPECT_TRUE(Code_Execute(As(self), As(other), code, &compiled));
    EXPECT_NE(expected, "result real 0\n") << p.name << ": the hand-assembled code left nothing to compare";
    EXPECT_EQ(State(compiled), expected) << p.name << "\n" << Disassemble(code->bytecode);
    ScriptValue_Free(&compiled);
  }
  Reset();
}

}  // namespace
}  // namespace test
