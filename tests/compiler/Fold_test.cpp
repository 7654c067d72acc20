// Folding and marking, and the source operators it computes constants with.
#include <gtest/gtest.h>

#include <cmath>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Phase1.h"

namespace test {
namespace {

// Checks folding on whole texts and on the operators alone. The text cases go through Fold,
// Compile or Message and compare the dumped tree, the resulting code or the error with its
// position. The operator cases call Code_ApplyOperator and Code_ApplyUnaryOperator directly on
// values built by R and S, and compare the value left in the operand or the message left in the
// error text.
struct TreeCase {
  const char* text;
  const char* tree;
};

using FoldTest = CompilerTest;

// The number after @ tells where a variable lives: -7 once it is declared with var, -6 undeclared,
// -5 after global, -2 after other and -1 after self. A declaration counts from its place in the
// text onwards, so i = 0 before var i keeps -6, while a var inside an if block still holds after
// that block.
TEST_F(FoldTest, LocalsSimpleVariablesAndConstants) {
  // An instance number is rounded half to even, so 2.5 gives 2 and 3.5 gives 4. A number below 0.5
  // is false: !0 + !0.4 * 10 + !0.5 * 100 is 1 + 10 + 0 = 11. In 1 + y + 2 nothing folds, because
  // the tree is (1 + y) + 2 and neither step has two constants. A case label that folds becomes
  // ccase, one with a variable stays case.
  const TreeCase cases[] = {
      {"var i; i = 0", "{(var-decl i) (= i@-7 0)}"},
      {"i = 0; var i;", "{(= i@-6 0) (var-decl i)}"},
      {"if 1 { var i } i = 1", "{(if 1 {(var-decl i)}) (= i@-7 1)}"},
      {"var a; a[1] = a", "{(var-decl a) (= (var a -7 1) a@-7)}"},
      {"global.score = other.x", "{(= score@-5 x@-2)}"},
      {"(3).hp = self.hp", "{(= hp@3 hp@-1)}"},
      {"(2.5).x = (3.5).x", "{(= x@2 x@4)}"},
      {"(1 + 2).x = 0", "{(= x@3 0)}"},
      {"x[2] = 1", "{(= (var x -6 2) 1)}"},
      {"a.b = 1", "{(= (var b a@-6) 1)}"},
      {"x = (1 + 2) * 3 - -(5)", "{(= x@-6 14)}"},
      {"x = 'a' + \"b\"", "{(= x@-6 \"ab\")}"},
      {"x = !0 + !0.4 * 10 + !0.5 * 100", "{(= x@-6 11)}"},
      {"x = 1 + y + 2", "{(= x@-6 (+ (+ 1 y@-6) 2))}"},
      {"switch (x) { case 1 + 1: case y: }", "{(switch x@-6 (ccase 2) (case y@-6))}"},
      {"x = 1 == 1.000001", "{(= x@-6 0)}"},
      {"x = 3 * 'ab'", "{(= x@-6 \"ababab\")}"},
      {"x = 3000000000 * 'ab'", "{(= x@-6 (* 3000000000 \"ab\"))}"},  // too long to fold: built by the run
      {"x = 524289.5 * 'ab'", "{(= x@-6 (* 524290 \"ab\"))}"},  // the count rounded as a fold rounds it
  };
  for (const TreeCase& c : cases) EXPECT_EQ(Fold(c.text), c.tree) << c.text;
}

// Texts joined by "+" fold along their run into one text, as step by step; the joining stops where a step
// is anything else, and goes on from there.
TEST_F(FoldTest, RunsOfTextsJoinAsTheStepsWould) {
  // Grouping runs from the left, so after y has entered the sum its left side is no longer
  // constant, and "c" and "d" stay separate steps although they stand next to each other. 'a' +
  // ('b' + 'c') + 2 * 'd' + 'e' goes "abc", "abcdd", "abcdde". In 1 + 2 + 'a' the numbers fold to
  // 3 first, and 3 + "a" is the error.
  const TreeCase cases[] = {
      {"x = 'a' + 'b' + 'c' + 'd'", "{(= x@-6 \"abcd\")}"},
      {"x = '' + 'a' + '' + '\xE2\x82\xAC'", "{(= x@-6 \"a\xE2\x82\xAC\")}"},
      {"x = 'a' + ('b' + 'c') + 2 * 'd' + 'e'", "{(= x@-6 \"abcdde\")}"},
      {"x = 'a' + 'b' + y + 'c' + 'd'", "{(= x@-6 (+ (+ (+ \"ab\" y@-6) \"c\") \"d\"))}"},
      {"x = y + 'a' + 'b'", "{(= x@-6 (+ (+ y@-6 \"a\") \"b\"))}"},
      {"x = 'a' + 'b' + 3000000000 * 'c' + 'd'", "{(= x@-6 (+ (+ \"ab\" (* 3000000000 \"c\")) \"d\"))}"},
      {"x = 'a' + 'b' == 'ab'", "{(= x@-6 1)}"},
      {"x = 2 * 'a' + 'b' + 'c' < 'b'", "{(= x@-6 1)}"},
      {"x = 1 + 2 + 'a' + 'b'", "error: Wrong type of arguments to +."},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(Fold(c.text), c.tree) << c.text;
}

// A run of 300,000 texts: folded a step at a time, each step would copy the text so far.
TEST_F(FoldTest, ALongRunOfTextsFoldsIntoOneText) {
  std::string text = "x = 'a'";
  std::string joined = "a";
  // Starts at 1 because the first 'a' is already in both strings. The letters run through the
  // alphabet and begin again at 26, so a lost or swapped piece would show in the result.
  for (int i = 1; i < 300000; ++i) {
    char letter = static_cast<char>('a' + i % 26);
    text += std::string(" + '") + letter + "'";
    joined += letter;
  }
  EXPECT_EQ(Fold(text), "{(= x@-6 \"" + joined + "\")}");
}

TEST_F(FoldTest, AnExpressionThatFoldsIsAConstantCode) {
  // With nothing left to run, the value is stored in the code itself and no bytecode is made. The
  // variable in a + 1 below is enough to keep it an expression with bytecode.
  CCode* code = Compile("2 + 3", true);
  ASSERT_NE(code, nullptr) << Error();
  EXPECT_EQ(code->kind, kCodeConstant);
  EXPECT_EQ(Describe(code->constant), "real 5");
  EXPECT_EQ(code->bytecode, nullptr);
  code = Compile("'a' + 'b'", true);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Describe(code->constant), "string \"ab\"");
  code = Compile("a + 1", true);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->kind, kCodeExpression);
  EXPECT_NE(code->bytecode, nullptr);
}

TEST_F(FoldTest, ErrorsAtTheirPositions) {
  struct ErrorCase {
    const char* text;
    const char* message;
    int32_t position;
  };
  // For a binary operator the position is the column of the right operand: in x = 1 / 0 the 0
  // stands in column 9. A text counts from the character after its quote, so -'a' is reported at 7
  // and not at 6. The divisor 0.5 of div counts as 0.
  const ErrorCase cases[] = {
      {"x = 1 / 0", "Division by 0.", 9},
      {"x = 5 mod 0", "Modulo by 0.", 11},
      {"x = 1 div 0.5", "Division by 0.", 11},
      {"x = 'a' - 1", "Wrong type of arguments to -.", 11},
      {"x = 'a' + 'b' + 'c' - 1", "Wrong type of arguments to -.", 23},
      {"x = 'a' + 'b' + 1 + 'c'", "Wrong type of arguments to +.", 17},
      {"x = -'a'", "Wrong type of arguments to unary operator.", 7},
      {"x = 'a' == 1", "Cannot compare arguments.", 12},
      {"('a').x = 1", "Left hand side must be a real value.", 3},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(Message(c.text), c.message) << c.text;
    // The colon after the number keeps position 1 from matching 11 or 17.
    EXPECT_NE(Error().find("at position " + std::to_string(c.position) + ": "), std::string::npos) << c.text << "\n"
                                                                                                   << Error();
  }
}

// The source operators on their own: each case is left op right, giving a value or a message.
struct OperatorCase {
  // A token kind. Assign and equal both compare here, since an expression may use either for
  // equality.
  int32_t op;
  ScriptValue left;
  // Left empty for the one-operand operators, whose test does not read it.
  ScriptValue right;
  const char* result;  // Describe() of the result, or the message
};

ScriptValue R(double x) {
  ScriptValue v;
  ScriptValue_InitReal(&v, x);
  return v;
}
// A null pointer makes a text value without a text, which has to compare equal to the empty one.
ScriptValue S(const char* s) {
  ScriptValue v;
  ScriptValue_InitText(&v, s != nullptr ? ScriptText_Create(s) : nullptr);
  return v;
}

TEST_F(FoldTest, SourceOperators) {
  // div drops the fraction towards zero, -7 div 2 giving -3, and does not round its operands
  // first: 7.9 div 2.5 is 3, where 8 div 2 would be 4. Its result may pass the 32-bit range, as
  // 2147483648 does. mod takes the sign of its left side and keeps fractions. Bit operators round
  // to whole numbers, so 2.5 | 1 is 2 | 1 = 3. A shift by -1 is one by 31, which reaches the sign
  // bit, and a right shift keeps the sign.
  const OperatorCase cases[] = {
      {kTokenEqual, R(1), R(1), "real 1"},
      {kTokenAssign, R(1), R(1.000001), "real 0"},  // exact: no epsilon
      {kTokenEqual, S("ab"), S("ab"), "real 1"},
      {kTokenEqual, S(nullptr), S(""), "real 1"},
      {kTokenEqual, S("1"), R(1), "Cannot compare arguments."},
      {kTokenLess, S("abc"), S("abd"), "real 1"},
      {kTokenGreater, S("\xE9"), S("z"), "real 1"},  // bytes compare unsigned
      {kTokenLessEqual, R(2), R(2), "real 1"},
      {kTokenNotEqual, R(0.1 + 0.2), R(0.3), "real 1"},
      {kTokenGreaterEqual, R(1), R(2), "real 0"},
      {kTokenGreater, R(1), S("a"), "Cannot compare arguments."},
      {kTokenAnd, R(0.5), R(0.5), "real 1"},
      {kTokenAnd, R(0.49), R(1), "real 0"},
      {kTokenOr, R(0), R(0.5), "real 1"},
      {kTokenXor, R(1), R(1), "real 0"},
      {kTokenAnd, S("a"), R(1), "Wrong type of arguments for &&."},
      {kTokenOr, R(1), S("a"), "Wrong type of arguments for ||."},
      {kTokenXor, S("a"), S("b"), "Wrong type of arguments for ^^."},
      {kTokenPlus, R(1.5), R(2), "real 3.5"},
      {kTokenPlus, S("ab"), S("cd"), "string \"abcd\""},
      {kTokenPlus, S("a"), R(1), "Wrong type of arguments to +."},
      {kTokenMinus, R(1), R(3), "real -2"},
      {kTokenMinus, S("a"), S("b"), "Wrong type of arguments to -."},
      {kTokenTimes, R(3), R(2.5), "real 7.5"},
      {kTokenTimes, R(3), S("ab"), "string \"ababab\""},
      {kTokenTimes, R(2.5), S("ab"), "string \"abab\""},  // the count rounds half to even
      {kTokenTimes, R(3.5), S("a"), "string \"aaaa\""},
      {kTokenTimes, R(0), S("ab"), "string \"\""},
      {kTokenTimes, R(-2), S("ab"), "string \"\""},
      {kTokenTimes, S("ab"), R(3), "Wrong type of arguments to *."},
      {kTokenDivide, R(7), R(2), "real 3.5"},
      {kTokenDivide, R(1), R(0), "Division by 0."},
      {kTokenDivide, S("a"), R(1), "Wrong type of arguments to /."},
      {kTokenDiv, R(7), R(2), "real 3"},
      {kTokenDiv, R(-7), R(2), "real -3"},
      {kTokenDiv, R(7.9), R(2.5), "real 3"},
      {kTokenDiv, R(1), R(0.5), "Division by 0."},
      {kTokenDiv, R(-2147483648.0), R(-1), "real 2147483648"},
      {kTokenDiv, S("a"), R(1), "Wrong type of arguments to div."},
      {kTokenMod, R(-7), R(3), "real -1"},
      {kTokenMod, R(7.5), R(2), "real 1.5"},
      {kTokenMod, R(1), R(0), "Modulo by 0."},
      {kTokenMod, R(1), S("a"), "Wrong type of arguments to mod."},
      {kTokenBitOr, R(2.5), R(1), "real 3"},
      {kTokenBitAnd, R(5), R(3), "real 1"},
      {kTokenBitXor, R(6), R(3), "real 5"},
      {kTokenBitOr, S("a"), R(1), "Wrong type of arguments for |."},
      {kTokenBitAnd, S("a"), R(1), "Wrong type of arguments for &."},
      {kTokenBitXor, S("a"), R(1), "Wrong type of arguments for ^."},
      {kTokenShiftLeft, R(1), R(3), "real 8"},
      {kTokenShiftRight, R(-8), R(1), "real -4"},
      {kTokenShiftLeft, R(1), R(33), "real 2"},  // the count is taken modulo 32
      {kTokenShiftLeft, R(1), R(-1), "real -2147483648"},
      {kTokenShiftLeft, S("a"), R(1), "Wrong type of arguments for <<."},
      {kTokenShiftRight, S("a"), R(1), "Wrong type of arguments for >>."},
      {kTokenComma, R(1), R(1), "Internal error: unknown binary operator."},
  };
  for (const OperatorCase& c : cases) {
    ScriptValue left = c.left, right = c.right;
    // Cleared before each case so that a failing operation records its own message instead of
    // meeting the mark of an earlier failure.
    g_ErrorRaised = 0;
    // The result replaces the left operand. On failure the operand keeps its value, which is
    // checked below.
    bool ok = Code_ApplyOperator(nullptr, 0, c.op, &left, &right);
    std::string got = ok ? Describe(left) : MessageOf(g_ErrorText);
    EXPECT_EQ(got, c.result) << Describe(c.left) << " " << c.op << " " << Describe(c.right);
    if (!ok) {
      EXPECT_EQ(Describe(left), Describe(c.left)) << "a failed operation leaves its operands";
    }
    ScriptValue_Free(&left);
    ScriptValue_Free(&right);
  }
}

TEST_F(FoldTest, SourceUnaryOperators) {
  // The bit operator rounds first, so ~2.5 is ~2 = -3. For !, 0.5 already counts as true and 0.49
  // as false.
  const OperatorCase cases[] = {
      {kTokenNot, R(0.5), {}, "real 0"},
      {kTokenNot, R(0.49), {}, "real 1"},
      {kTokenMinus, R(3), {}, "real -3"},
      {kTokenPlus, R(3), {}, "real 3"},
      {kTokenBitNot, R(0), {}, "real -1"},
      {kTokenBitNot, R(2.5), {}, "real -3"},
      {kTokenNot, S("a"), {}, "Wrong type of arguments to unary operator."},
      {kTokenTimes, R(1), {}, "Internal error: unknown unary operator."},
  };
  for (const OperatorCase& c : cases) {
    ScriptValue value = c.left;
    g_ErrorRaised = 0;
    bool ok = Code_ApplyUnaryOperator(nullptr, 0, c.op, &value);
    EXPECT_EQ(ok ? Describe(value) : MessageOf(g_ErrorText), c.result) << c.op << " " << Describe(c.left);
    ScriptValue_Free(&value);
  }
}

}  // namespace
}  // namespace test
