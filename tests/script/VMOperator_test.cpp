// The virtual machine's operators on operand-stack items of every type pair: results and their kinds,
// conversions, string repeat, epsilon comparisons, the signs of div/rem/mod, and the fatal messages.
#include <gtest/gtest.h>

#include "Files/Code/Code_Value.h"
#include "VMFixture.h"

namespace {

// Runs short pieces of stack-machine code through the VM and checks the value they return or the
// fatal text they end with. Both tests take the same path: a table row becomes a numbered code
// unit through Code, one Load takes in the whole table, and Run executes the units by name in
// table order. The left operand is pushed first, while the type letters of an operator name the
// top item first, so div.d.i is an integer divided by a real. The fatal rows have their own table
// and test, because a run that fails there hands back no value to compare.
struct Case {
  // Pushes run in reading order, so the last one is the right operand. String repetition needs the
  // count below and the text on top: 3 then "ab" with mul.s.i gives "ababab". Shift counts wrap at
  // the width: 1 shifted left by 33 moves one place and gives 2.
  const char* code;      // leaves one value on the stack; "ret.v" is appended
  // The kind is part of the check. Converting a plain integer to a value gives a real, so 7 div 2
  // reads "real 3"; an int32 or int64 result appears where a value operand already had that kind,
  // as int32 5 plus 3 gives "int32 8".
  const char* expected;  // test::Describe of the result
};

// Each row is one code unit; the values are what the stack holds after the operator (converted to a
// value where the operator's result is a raw item).
const Case kCases[] = {
    // div, rem and mod: integer or real by the operands, signs follow the left operand.
    {"push.e 7\npush.e 2\ndiv.i.i\nconv.i.v", "real 3"},
    {"push.d 7\npush.d 2\ndiv.d.d\nconv.d.v", "real 3.5"},
    {"push.e 7\npush.d 2\ndiv.d.i\nconv.d.v", "real 3.5"},
    {"push.d 7\npush.d 2\nrem.d.d\nconv.d.v", "real 3"},
    {"push.d 7.9\npush.d 2.5\nrem.d.d\nconv.d.v", "real 3"},
    {"push.e -7\npush.e 2\nrem.i.i\nconv.i.v", "real -3"},
    {"push.e -7\npush.e 3\nmod.i.i\nconv.i.v", "real -1"},
    {"push.e 7\npush.e -3\nmod.i.i\nconv.i.v", "real 1"},
    {"push.d -7.5\npush.d 2\nmod.d.d\nconv.d.v", "real -1.5"},
    // The lowest integer divided by -1: the wrapped quotient, remainder 0 (no processor trap).
    {"push.i -2147483648\npush.e -1\ndiv.i.i\nconv.i.v", "real -2147483648"},
    {"push.i -2147483648\npush.e -1\nrem.i.i\nconv.i.v", "real -2147483648"},
    {"push.i -2147483648\npush.e -1\nmod.i.i\nconv.i.v", "real 0"},
    {"push.l -9223372036854775808\npush.e -1\ndiv.i.l\nconv.l.v", "real -9.2233720368547758e+18"},
    {"push.l -9223372036854775808\npush.e -1\nmod.i.l\nconv.l.v", "real 0"},
    // int32 arithmetic wraps.
    {"push.i 2147483647\npush.e 1\nadd.i.i\nconv.i.v", "real -2147483648"},
    {"push.e 6\npush.e 7\nmul.i.i\nconv.i.v", "real 42"},
    {"push.d 1.5\npush.e 2\nsub.i.d\nconv.d.v", "real -0.5"},
    // A value operand makes a value result of the result type's kind.
    {"push.e 5\nconv.i.v\ncall.i test_int32 1\npush.d 2.5\nadd.d.v", "real 7.5"},
    {"push.e 5\nconv.i.v\ncall.i test_int32 1\npush.e 3\nadd.i.v", "int32 8"},
    {"push.e 5\nconv.i.v\ncall.i test_int64 1\npush.e 3\nmul.i.v", "int64 15"},
    {"push.e 5\nconv.i.v\npush.e 5\nconv.i.v\nsub.v.v", "real 0"},
    // Strings: concatenation and repetition.
    {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v", "string \"abcd\""},
    {"push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nconv.s.v\nadd.v.v", "string \"abcd\""},
    {"push.e 3\npush.s \"ab\"\nmul.s.i\nconv.s.v", "string \"ababab\""},
    {"push.d 2.9\npush.s \"ab\"\nmul.s.d\nconv.s.v", "string \"abab\""},
    {"push.e 0\npush.s \"ab\"\nmul.s.i\nconv.s.v", "string \"\""},
    {"push.e -2\npush.s \"ab\"\nmul.s.i\nconv.s.v", "string \"\""},
    {"push.e 2\nconv.i.v\npush.s \"xy\"\nconv.s.v\nmul.v.v", "string \"xyxy\""},
    // Bitwise operators and shifts.
    {"push.e 12\npush.e 10\nand.i.i\nconv.i.v", "real 8"},
    {"push.e 12\npush.e 10\nor.i.i\nconv.i.v", "real 14"},
    {"push.e 12\npush.e 10\nxor.i.i\nconv.i.v", "real 6"},
    {"push.d 12.9\npush.d 10.2\nand.d.d\nconv.d.v", "real 8"},
    {"push.b 1\npush.b 1\nand.b.b\nconv.b.v", "real 1"},
    {"push.b 2\npush.b 1\nand.b.b\nconv.b.v", "real 0"},
    {"push.b 2\npush.b 0\nor.b.b\nconv.b.v", "real 0"},
    {"push.b 1\npush.b 2\nand.b.b\nconv.b.v", "real 0"},
    {"push.b 0\npush.b 1\nor.b.b\nconv.b.v", "real 1"},
    {"push.e 7\nconv.i.v\npush.b 1\npush.b 0\nor.b.b\nconv.b.v\nadd.v.v", "real 8"},
    {"push.b 2\npush.b 1\nxor.b.b\nconv.b.v", "real 0"},
    {"push.b 2\npush.b 0\nxor.b.b\nconv.b.v", "real 1"},
    {"push.e 1\npush.e 4\nshl.i.i\nconv.i.v", "real 16"},
    {"push.e -16\npush.e 2\nshr.i.i\nconv.i.v", "real -4"},
    {"push.e 1\npush.e 33\nshl.i.i\nconv.i.v", "real 2"},
    {"push.d 3.7\npush.e 1\nshl.i.d\nconv.d.v", "real 6"},
    // One-operand operators.
    {"push.e 5\nneg.i\nconv.i.v", "real -5"},
    {"push.d 2.5\nconv.d.v\nneg.v", "real -2.5"},
    {"push.e 5\nnot.i\nconv.i.v", "real -6"},
    {"push.d 5.7\nnot.d\nconv.d.v", "real -6"},
    {"push.b 0\nnot.b\nconv.b.v", "real 1"},
    {"push.e 9\nconv.i.v\ncall.i test_int32 1\nnot.v", "int32 -10"},
    // Comparisons: reals within epsilon, integers exactly, texts by bytes.
    {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nseq.d.d\nconv.b.v", "real 1"},
    {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nsne.d.d\nconv.b.v", "real 0"},
    {"push.d 1\npush.d 1.000001\nslt.d.d\nconv.b.v", "real 0"},
    {"push.d 1\npush.d 1.0001\nslt.d.d\nconv.b.v", "real 1"},
    {"push.d 1.000001\npush.d 1\nsle.d.d\nconv.b.v", "real 1"},
    {"push.i -2000000000\npush.i 2000000000\nslt.i.i\nconv.b.v", "real 1"},
    {"push.e 3\npush.d 3.000001\nsge.d.i\nconv.b.v", "real 1"},
    {"push.e 4\npush.e 3\nsgt.i.i\nconv.b.v", "real 1"},
    {"push.s \"ab\"\npush.s \"b\"\nslt.s.s\nconv.b.v", "real 1"},
    {"push.s \"b\"\npush.s \"ab\"\nsgt.s.s\nconv.b.v", "real 1"},
    {"push.s \"\xc3\xa9\"\npush.s \"z\"\nsgt.s.s\nconv.b.v", "real 1"},
    {"push.s \"ab\"\nconv.s.v\npush.s \"ab\"\nseq.s.v\nconv.b.v", "real 1"},
    {"push.b 1\npush.d 0.5\nseq.d.b\nconv.b.v", "real 1"},
    {"push.s \"x\"\npush.b 1\nseq.b.s\nconv.b.v", "real 1"},
    {"call.i test_undefined 0\npush.b 0\nseq.b.v\nconv.b.v", "real 1"},
    {"push.e 2\nconv.i.v\npush.e 2\nseq.i.v\nconv.b.v", "real 1"},
    // Conversions.
    {"push.d 2.5\nconv.d.s\nconv.s.v", "string \"2.5\""},
    {"push.d 1234567\nconv.d.s\nconv.s.v", "string \"1.23457e+06\""},
    {"push.e -3\nconv.i.s\nconv.s.v", "string \"-3\""},
    {"push.l 3000000000\nconv.l.s\nconv.s.v", "string \"3000000000\""},
    {"push.b 1\nconv.b.s\nconv.s.v", "string \"true\""},
    {"push.b 0\nconv.b.s\nconv.s.v", "string \"false\""},
    {"push.f 2.75\nconv.f.s\nconv.s.v", "string \"2.75\""},
    {"push.s \"3.25\"\nconv.s.d\nconv.d.v", "real 3.25"},
    {"push.s \"42abc\"\nconv.s.i\nconv.i.v", "real 42"},
    {"push.s \"99999999999\"\nconv.s.i\nconv.i.v", "real 2147483647"},
    {"push.s \"true\"\nconv.s.b\nconv.b.v", "real 1"},
    {"push.s \"True\"\nconv.s.b\nconv.b.v", "real 0"},
    {"push.f 2.75\nconv.f.d\nconv.d.v", "real 2"},
    {"push.f 2.75\nconv.f.v", "real 2.75"},
    {"push.d 0.6\nconv.d.b\nconv.b.v", "real 1"},
    {"push.d -1\nconv.d.b\nconv.b.v", "real 0"},
    {"push.d -1\nconv.d.v\nconv.v.b\nconv.b.v", "real 1"},
    {"push.d -0.4\nconv.d.v\nconv.v.b\nconv.b.v", "real 0"},
    {"push.e 2\nconv.i.b\nconv.b.v", "real 1"},
    {"push.d -2.9\nconv.d.i\nconv.i.v", "real -2"},
    {"push.d 1e300\nconv.d.i\nconv.i.v", "real -2147483648"},
    {"push.l 4294967297\nconv.l.i\nconv.i.v", "real 1"},
    {"push.e -1\nconv.i.l\nconv.l.v", "real -1"},
    {"push.e 7\nconv.i.v\ncall.i test_int32 1\nconv.v.i\nconv.i.v", "real 7"},
    {"push.s \"kept\"\nconv.s.v\nconv.v.s\nconv.s.v", "string \"kept\""},
    {"push.e 4\nconv.i.v\nconv.v.s\nconv.s.v", "string \"4\""},
    {"call.i test_undefined 0\nconv.v.b\nconv.b.v", "real 0"},
};

class VMOperatorTest : public test::VMTest {};

// Several rows pin pairs that look alike but differ. With and/or on booleans the lowest bit
// counts, so 2 or 0 gives 0, while xor goes by truth, so 2 xor 0 gives 1 and 2 xor 1 gives 0. A
// real -1 converts straight to false, but to true when it passes through a value first. Texts
// compare as unsigned bytes: 0xC3 sorts after "z", which is 0x7A.
TEST_F(VMOperatorTest, EveryRowGivesItsValue) {
  int i = 0;
  // The name is the row's position, so the tables need no names of their own. The newline before
  // ret.v ends the row's last instruction, which the rows leave open.
  for (const Case& c : kCases) Code("case" + std::to_string(i++), std::string(c.code) + "\nret.v\n");
  ASSERT_TRUE(Load()) << LoadError();
  // Counting starts again from 0 so that the names built below match the units registered above.
  i = 0;
  for (const Case& c : kCases) {
    // The caller holds the returned value. A string result keeps its text until the free below, so
    // it has to be described before that.
    ScriptValue v = Run("case" + std::to_string(i++));
    EXPECT_EQ(test::Describe(v), c.expected) << "code:\n" << c.code;
    ScriptValue_Free(&v);
  }
}

// Each row ends the process with its message in the report.
struct FatalCase {
  // Nothing is appended here, unlike in the value table: the row ends with its own pop, whose type
  // letter matches the result the operator would have left.
  const char* code;
  // Matched as the start of the message body, so a row may give just its opening words, such as
  // "undefined value".
  const char* message;
};

// A divisor need not be exactly zero to be refused: div rejects the real 1e-11, and rem rejects
// 0.5, although div accepts fractions. Operand order matters as well: a text below a number fails
// in mul.i.s, whereas the value table repeats the text when it is on top. Arrays fail with
// different words in add and mul, so the messages belong to the operator and not just to the
// operand.
const FatalCase kFatal[] = {
    {"push.e 1\npush.e 0\ndiv.i.i\npopz.i", "DoDiv :: Divide by zero"},
    {"push.d 1\npush.d 1e-11\ndiv.d.d\npopz.d", "DoDiv :: Divide by zero"},
    {"push.e 5\npush.d 0.5\nrem.d.i\npopz.d", "DoRem :: Divide by zero"},
    {"push.e 5\npush.e 0\nmod.i.i\npopz.i", "DoMod :: Divide by zero"},
    {"push.s \"a\"\npush.e 1\nsub.i.s\npopz.s", "DoSub :: Execution Engine - Cannot operate on string type"},
    {"push.f 1\npush.f 1\nsub.f.f\npopz.f", "DoSub:: Execution Error"},
    {"push.s \"a\"\npush.e 1\nadd.i.s\npopz.s", "DoAdd :: Execution Error"},
    {"push.s \"a\"\npush.e 2\nmul.i.s\npopz.s", "DoMul :: Execution Error"},
    {"call.i test_undefined 0\npush.e 1\nadd.i.v\npopz.v", "undefined value"},
    {"call.i test_pointer 0\npush.e 1\nadd.i.v\npopz.v", "illegal pointer use"},
    {"push.e 1\nconv.i.v\ncall.i test_array 1\npush.e 1\nadd.i.v\npopz.v", "illegal array use"},
    {"push.e 1\nconv.i.v\ncall.i test_array 1\npush.e 2\nmul.i.v\npopz.v", "Variable is malformed"},
    {"push.s \"a\"\nneg.s\npopz.s", "DoNeg :: Execution Engine - Cannot operate on string type"},
    {"push.e 1\nconv.i.v\ncall.i test_array 1\nconv.v.d\npopz.d", "illegal array use"},
    {"push.f 1\npush.f 1\nseq.f.f\npopz.b", "DoSet :: Invalid comparison type"},
    {"push.s \"a\"\npush.e 1\nseq.i.s\npopz.b", "DoSet :: Invalid comparison type"},
};

// All units load without complaint; the errors appear when a unit runs, which is why Load is still
// asserted to succeed.
TEST_F(VMOperatorTest, ErrorsAreFatalWithTheHandlersMessage) {
  int i = 0;
  for (const FatalCase& c : kFatal) Code("fatal" + std::to_string(i++), c.code);
  ASSERT_TRUE(Load()) << LoadError();
  UseProcessConsoles();
  i = 0;
  for (const FatalCase& c : kFatal) {
    std::string name = "fatal" + std::to_string(i++);
    // The loop goes on after a fatal error, so the process that ends cannot be the one running the
    // test; only its text comes back here.
    std::string text = test::FatalMessage([&] { Run(name); });
    // The report has to name the place of the error before the message, with the action number
    // counted from 1.
    EXPECT_NE(text.find(std::string("FATAL ERROR in\naction number 1\n")), std::string::npos) << text;
    // The colon and three newlines close the report's heading. Searching for them together with
    // the message proves that the message opens the body and does not merely occur somewhere in
    // the text.
    EXPECT_NE(text.find(std::string(":\n\n\n") + c.message), std::string::npos) << "code:\n" << c.code << "\n" << text;
  }
}

}  // namespace
