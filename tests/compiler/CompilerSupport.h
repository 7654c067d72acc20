// Helpers of the compiler tests: a fixture with the tables the compiler reads (built-in functions and
// variables, constants, globals), readable forms of token lists, parse trees and bytecode, and the compile
// of a text in either mode.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "script/ScriptTestSupport.h"
#include "script/VMFixture.h"

class CCode;
class VMBuffer;
struct ParseTreeNode;

namespace test {

// One token as "kind:text@position" ("-2@7" for the end token).
std::vector<std::string> TokenStrings(const std::string& text);

// The message of a compile error text: what follows its last "position N: ".
std::string MessageOf(const char* errorText);

// A parse tree as an S-expression: constants as 5 or "ab", (var x -6 ...) for a variable with its
// instance and indices, x@-6 for a simple variable, (call f ...), (+ a b), (neg a), {a b} for a block,
// (if c t e), (= x 1) for an assignment and so on.
std::string DumpTree(const ParseTreeNode* node);

// Bytecode in the assembler's syntax, one instruction per line, "L<n>:" before branch targets; an
// unknown word shows as ".word 0x...".
std::string Disassemble(const VMBuffer* code);

// The tables the compiler reads, and the consoles kept: built-in variables (x, y, the argument slots),
// the constants, the globals, and the test built-ins
//   f0() f1(a) f2(a, b) fany(...)   give real 0 (f1 gives its argument back)
// plus those of the virtual machine fixture (test_record ...), installed by Load().
class CompilerTest : public VMTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Compiles text as a program (or an expression) in the current mode; the code, or null after an error
  // (the error text is then in Error()).
  CCode* Compile(const std::string& text, bool expression = false, bool bytecode = true);
  std::string Error() const;
  // Phases 1 to 3 only (no folding), or 1 to 4: the tree's dump, or "error: <message>" (the compile error
  // text's last line, after "position N: ").
  std::string Parse(const std::string& text, bool expression = false);
  std::string Fold(const std::string& text, bool expression = false);
  // The compile error message alone ("Symbol ) expected."), or "" when the text compiles.
  std::string Message(const std::string& text, bool expression = false);
  // The listing of a program compiled to bytecode, or "error: <message>".
  std::string Listing(const std::string& text, bool expression = false);

  std::vector<CCode*> m_codes;
  std::vector<std::unique_ptr<std::string>> m_texts;
  std::string m_source;  // the text of the last Parse (its code keeps a pointer to it)
};

}  // namespace test
