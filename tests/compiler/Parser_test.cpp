// The parser: the tree of every grammar form, operator levels, and every message with its position.
#include <gtest/gtest.h>

#include "CompilerSupport.h"

namespace test {
namespace {

// Parses programs and expressions and compares either the dumped tree or the compile error. Tree
// cases go through Parse, which does not fold, so operators stay visible as written. Error cases
// call Message first and then Error, because the second returns the full text left by that
// compile, with the quoted source and the position. The last two tests build very long texts to
// check how much source an error quotes and how deep a program may nest.
struct TreeCase {
  const char* text;
  const char* tree;
};

using ParserTest = CompilerTest;

TEST_F(ParserTest, ProgramForms) {
  // An else belongs to the nearest if that has none yet. Semicolons after a statement vanish,
  // while one where a statement should start gives (;). The words then and do may be left out, as
  // may the commas between declared names. After if, x = 1 is a comparison, though it dumps like
  // the assignment. A program that is one block is not wrapped a second time, and case labels are
  // accepted outside a switch.
  const TreeCase cases[] = {
      {"", "(program)"},
      {"  // nothing\n", "(program)"},
      {"a = 1 b = 2", "{(= (var a -6) 1) (= (var b -6) 2)}"},
      {"if x = 1 y = 2 else y = 3", "{(if (= (var x -6) 1) (= (var y -6) 2) (= (var y -6) 3))}"},
      {"if (a) then b = 1;;;", "{(if (var a -6) (= (var b -6) 1))}"},
      {"if a then b = 1; else if c b = 2; else if d then { b = 3 } else b = 4; b = 5",
       "{(if (var a -6) (= (var b -6) 1) (if (var c -6) (= (var b -6) 2) (if (var d -6) {(= (var b -6) 3)} "
       "(= (var b -6) 4)))) (= (var b -6) 5)}"},
      {"if a if c b = 1 else if d b = 2 else b = 3",
       "{(if (var a -6) (if (var c -6) (= (var b -6) 1) (if (var d -6) (= (var b -6) 2) (= (var b -6) 3))))}"},
      {"a.b.c = 1", "{(= (var c (var b (var a -6))) 1)}"},
      {"x[1] = y[1, 2]", "{(= (var x -6 1) (var y -6 1 2))}"},
      {"a[i].b[j] = 0", "{(= (var b (var a -6 (var i -6)) (var j -6)) 0)}"},
      {"f1(a); f0() fany(1, 'two', 3)", "{(call f1 (var a -6)) (call f0) (call fany 1 \"two\" 3)}"},
      {"{ a = 1 }", "{(= (var a -6) 1)}"},
      {"begin a = 1; end", "{(= (var a -6) 1)}"},
      {"{}", "{}"},
      {"{ { a = 1 } b = 2 }", "{{(= (var a -6) 1)} (= (var b -6) 2)}"},
      {"while a do b = 1", "{(while (var a -6) (= (var b -6) 1))}"},
      {"do a += 1 until a > 3", "{(do (+= (var a -6) 1) (> (var a -6) 3))}"},
      {"for (i = 0; i < 3; i += 1) s = i",
       "{(for (= (var i -6) 0) (< (var i -6) 3) (+= (var i -6) 1) (= (var s -6) (var i -6)))}"},
      {"for (i = 0 i < 3 i += 1) {}", "{(for (= (var i -6) 0) (< (var i -6) 3) (+= (var i -6) 1) {})}"},
      {"repeat 3 n += 1", "{(repeat 3 (+= (var n -6) 1))}"},
      {"exit; break continue", "{(exit) (break) (continue)}"},
      {"with (other) x = 1", "{(with -2 (= (var x -6) 1))}"},
      {"with obj do x = 1", "{(with (var obj -6) (= (var x -6) 1))}"},
      {"return a + 1", "{(return (+ (var a -6) 1))}"},
      {"switch (a) { case 1: b = 1; break; default: b = 2 }",
       "{(switch (var a -6) (case 1) (= (var b -6) 1) (break) (default) (= (var b -6) 2))}"},
      {"switch a {}", "{(switch (var a -6))}"},
      {"case 2: default:", "{(case 2) (default)}"},
      {"var i, j k; globalvar g", "{(var-decl i j k) (globalvar g)}"},
      {"var x, 5", "error: Variable name expected."},
      {";", "{(;)}"},
      {"; ; a = 1", "{(;) (= (var a -6) 1)}"},
      {"a -= 1 a *= 2 a /= 3 a |= 4 a &= 5 a ^= 6 a := 7",
       "{(-= (var a -6) 1) (*= (var a -6) 2) (/= (var a -6) 3) (|= (var a -6) 4) (&= (var a -6) 5) "
       "(^= (var a -6) 6) (= (var a -6) 7)}"},
      {"(a).b = 1", "{(= (var b (var a -6)) 1)}"},
      {"global.score = other.x", "{(= (var score -5) (var x -2))}"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

TEST_F(ParserTest, ExpressionLevels) {
  // From loosest to tightest the levels are: the logical operators, the comparisons, | & ^, the
  // shifts, + and -, then * / div and mod. Operators of one level group from the left whatever
  // they are, so a xor b and c is (a xor b) and c. One-operand operators bind tighter than * but
  // looser than the point: -a.b negates the b of a. An empty expression is the constant 0.
  const TreeCase cases[] = {
      {"1 + 2 * 3 - 4", "(- (+ 1 (* 2 3)) 4)"},
      {"a && b || c", "(|| (&& (var a -6) (var b -6)) (var c -6))"},
      {"a xor b and c", "(&& (^^ (var a -6) (var b -6)) (var c -6))"},
      {"a < b | c", "(< (var a -6) (| (var b -6) (var c -6)))"},
      {"a = b == c", "(== (= (var a -6) (var b -6)) (var c -6))"},
      {"a <> b >= c", "(>= (!= (var a -6) (var b -6)) (var c -6))"},
      {"a | b & c ^ d", "(^ (& (| (var a -6) (var b -6)) (var c -6)) (var d -6))"},
      {"a | b << c", "(| (var a -6) (<< (var b -6) (var c -6)))"},
      {"a << b + c >> d", "(>> (<< (var a -6) (+ (var b -6) (var c -6))) (var d -6))"},
      {"a + b mod c", "(+ (var a -6) (mod (var b -6) (var c -6)))"},
      {"a div b % c / d", "(/ (mod (div (var a -6) (var b -6)) (var c -6)) (var d -6))"},
      {"(a + b) * c", "(* (+ (var a -6) (var b -6)) (var c -6))"},
      {"-a.b", "(neg (var b (var a -6)))"},
      {"!a == b", "(== (! (var a -6)) (var b -6))"},
      {"not a and ~b", "(&& (! (var a -6)) (~ (var b -6)))"},
      {"+ - 1", "(+ (neg 1))"},
      {"- a * b", "(* (neg (var a -6)) (var b -6))"},
      {"'a' + \"b\"", "(+ \"a\" \"b\")"},
      {"f2(1, f1(2)) [0]", "(call f2 1 (call f1 2))"},  // tokens after the expression are ignored
      {"1 2", "1"},
      {"", "0"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(Parse(c.text, true), c.tree) << c.text;
}

struct MessageCase {
  const char* text;
  const char* message;
  int32_t position;  // 1-based column on the line, as the error text shows it
};

TEST_F(ParserTest, Messages) {
  // Seventeen arguments are too many even for fany, which takes varying numbers of them. The text
  // is built here because its length is also the expected position, that of the closing
  // parenthesis.
  std::string seventeen = "fany(1";
  for (int i = 2; i <= 17; ++i) seventeen.append(",").append(std::to_string(i));
  seventeen += ")";
  // A missing symbol is reported at the token found in its place, or one past the last character
  // when the text ends: if a has 4 characters and fails at 5. Argument counts are checked at the
  // closing parenthesis, so f1(1, 2) fails at 8. The count of indices is reported one token later
  // still, at the = in column 10. After the block that forms a whole program not even a semicolon
  // may follow.
  const MessageCase cases[] = {
      {"{ a = 1 };", "Program ends before end of the code.", 10},
      {"{ a = 1", "Symbol  } expected.", 8},
      {"do a = 1 b = 2", "Keyword until expected.", 10},
      {"for i = 0", "Symbol ( expected.", 5},
      {"for (i = 0; i < 3; i += 1 x = 1", "Symbol ) expected.", 27},
      {"switch (a) b = 1", "Symbol {  expected.", 12},
      {"switch (a) { case 1: ", "Symbol  } expected.", 22},
      {"switch (a) { case 1 b = 1 }", "Symbol : expected.", 21},
      {"switch (a) { default b = 1 }", "Symbol : expected.", 22},
      {"var argument0", "Cannot redeclare a builtin variable.", 5},
      {"if a", "Unexpected end of code reached.", 5},
      {"5 = 3", "Variable name expected.", 1},
      {"x = a. 5", "Variable name expected.", 8},
      {"a b", "Assignment operator expected.", 3},
      {"a + 1", "Assignment operator expected.", 3},
      {"x = )", "Unexpected symbol in expression.", 5},
      {"return;", "Unexpected symbol in expression.", 7},
      {"x = (1", "Symbol ) expected.", 7},
      {"x = (1 2)", "Symbol ) expected.", 8},
      {"x = a[1", "Symbol ] expected.", 8},
      {"x = a[1 2]", "Symbol , or ] expected.", 9},
      {"x[1,2,3] = 0", "Only 1- and 2-dimensional arrays are supported.", 10},
      {"f1(1", "Symbol ) expected.", 5},
      {"f1(1 2)", "Symbol , or ) expected.", 6},
      {"f1(1, 2)", "Wrong number of arguments to function or script.", 8},
      {"f0(1)", "Wrong number of arguments to function or script.", 5},
      {seventeen.c_str(), "Wrong number of arguments to function or script.", static_cast<int32_t>(seventeen.size())},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(Message(c.text), c.message) << c.text;
    EXPECT_NE(Error().find("at position " + std::to_string(c.position) + ": "), std::string::npos) << c.text << "\n"
                                                                                                   << Error();
  }
}

TEST_F(ParserTest, OnlyTheFirstErrorIsKept) {
  // The text has a second error, the ) after y =, which must not replace the first. A program's
  // error names the line and quotes it, while an expression's has no line number.
  EXPECT_EQ(Message("x = (1 y = )"), "Symbol ) expected.");
  EXPECT_EQ(Error(), "Error in code at line 1:\n   x = (1 y = )\n\nat position 8: Symbol ) expected.");
  EXPECT_EQ(Message("1 +", true), "Unexpected symbol in expression.");
  EXPECT_EQ(Error(), "Error in expression: 1 +\n position 4: Unexpected symbol in expression.");
}

TEST_F(ParserTest, ALongSourceLineIsQuotedAroundTheErrorAndTheMessageKept) {
  const std::string terms = [] {
    std::string t;
    for (int i = 0; i < 1500; ++i) t += " + a";
    return t;
  }();  // 6000 bytes
  // Builds a run of 4-byte characters, so that a cut at a fixed byte count can fall inside one.
  auto emoji = [](int count) {
    std::string t;
    for (int i = 0; i < count; ++i) t += "\xF0\x9F\x98\x80";
    return t;
  };
  struct Case {
    std::string text;
    bool expression;
    std::string quoted;  // what the error quotes, whole
    int position;
  };
  // At most 1000 bytes of the line are quoted, from 500 before the error, and the window is moved
  // when it would pass either end of the line. The third case fails at offset 6008 of its second
  // line, so the quote starts at 5508 and the position is 6009, counted from the start of that
  // line. With emoji the closing 7 bytes leave 993, which hold 248 whole characters, 992 bytes.
  // Stray bytes fill the 993 exactly.
  const Case cases[] = {
      {"x = a" + terms + " +", false, "..." + ("x = a" + terms + " +").substr(6007 - 1000), 6008},
      {"x = ) + a" + terms, false, ("x = ) + a" + terms).substr(0, 1000) + "...", 5},
      {"x = 1\nx = a" + terms + " + ) + a" + terms, false,
       "..." + ("x = a" + terms + " + ) + a" + terms).substr(6008 - 500, 1000) + "...", 6009},
      {"a" + terms + " +", true, "..." + ("a" + terms + " +").substr(6003 - 1000), 6004},
      // Failing at the end of a line of 4-byte characters: the whole characters of the last 1000 bytes.
      {"x = \"" + emoji(400) + "\" + 1 )", false, "..." + emoji(248) + "\" + 1 )", 1612},
      // Stray continuation bytes are characters of their own: the window is cut where it falls.
      {"x = \"" + std::string(1600, '\x80') + "\" + 1 )", false, "..." + std::string(993, '\x80') + "\" + 1 )", 1612},
  };
  for (const Case& c : cases) {
    Message(c.text, c.expression);
    std::string error = Error();
    // The line break is part of the search, so the quote has to end just there, with or without
    // its dots.
    EXPECT_NE(error.find(c.quoted + "\n"), std::string::npos) << error.substr(0, 80);
    EXPECT_NE(error.find("position " + std::to_string(c.position) + ": "), std::string::npos) << error.substr(0, 80);
    // Bounds the whole message, not just the quote: about 1000 bytes of source plus the fixed
    // words.
    EXPECT_LT(error.size(), 1200u);
  }
}

TEST_F(ParserTest, NestingIsLimitedWithAMessage) {
  const std::string deep = "Statements or expressions nested too deeply.";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Within the limit everything compiles, in both modes.
  std::string fine = "x = " + repeat("(", 400) + "1" + repeat(")", 400);
  EXPECT_EQ(Message(fine), "");
  // Compiled once more without bytecode, since the tree mode has to cope with the same depth.
  EXPECT_NE(Compile(fine, false, false), nullptr);
  // Past it: parentheses, one-operand operators, nested statements, and chains of points that the parser
  // builds without recursing but that nest in the tree.
  const std::string texts[] = {
      "x = " + repeat("(", 100000) + "1" + repeat(")", 100000),
      "x = " + repeat("-", 100000) + "a",
      repeat("if a ", 5000) + "b = 1",
      repeat("{", 5000),
      "x = a" + repeat(".a", 5000),
      "x = " + repeat("f1(", 3000) + "1" + repeat(")", 3000),
      "x = a" + repeat(" + (a", 1100) + repeat(")", 1100),
  };
  // Some of these texts, such as the 5000 open braces, have other errors too. The nesting message
  // must come first, before the parser gets to the missing end.
  for (const std::string& text : texts) EXPECT_EQ(Message(text), deep) << text.substr(0, 40);
  EXPECT_EQ(Message(repeat("(", 5000) + "a" + repeat(")", 5000), true), deep);
  // Truly nested blocks past the limit are refused, while an else-if chain is one level however long, also
  // where each branch holds a chain of its own.
  EXPECT_EQ(Message(repeat("{", 1001) + "b = 1" + repeat("}", 1001)), deep);
  EXPECT_EQ(Message(repeat("if a {", 1001) + "b = 1" + repeat("}", 1001)), deep);
  // Makes one chain of n branches with different values: for 2 it is "if a b = 0 else if a b = 1".
  auto elseIfs = [](int n) {
    std::string chain = "if a b = 0";
    for (int i = 1; i < n; ++i) chain += " else if a b = " + std::to_string(i);
    return chain;
  };
  EXPECT_EQ(Message(elseIfs(100000) + " else b = -1"), "");
  // A chain inside a branch adds its own level, not its length, so three chains of 3000 still fit.
  EXPECT_EQ(Message(elseIfs(3000) + " else if a { " + elseIfs(3000) + " } else { " + elseIfs(3000) + " }"), "");
  // The 400 nested blocks are within the limit and the chain inside adds little. With 1001 blocks
  // the same chain is refused on account of the blocks.
  EXPECT_EQ(Message(repeat("if a {", 400) + elseIfs(3000) + repeat("}", 400)), "");
  EXPECT_EQ(Message(repeat("if a {", 1001) + elseIfs(3000) + repeat("}", 1001)), deep);
  // A flat chain of operators is one level however long, in programs and in expressions.
  for (const char* op : {" + ", " && "}) {
    std::string chain = "a";
    // Plain names and parenthesised operands take turns, so that the levels opened by each pair of
    // parentheses must be given back before the next. If they added up, 5000 pairs would pass the
    // limit.
    for (int i = 0; i < 10000; ++i) chain += op + std::string(i % 2 == 0 ? "b" : "(c * d - e)");
    EXPECT_EQ(Message("x = " + chain), "") << op;
    EXPECT_EQ(Message(chain, true), "") << op;
  }
}

}  // namespace
}  // namespace test
