// Name resolution: calls, assets and constants before variables, built-in variable ids, and the values of
// number and string literals.
#include <gtest/gtest.h>

#include <cstring>

#include "CompilerSupport.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase2.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_Access.h"

namespace test {
namespace {

// Stands in for the game's object list. -1 means that no object has the name, which leaves it free
// to resolve as something else.
int32_t FindObject(const char* name) {
  if (std::strcmp(name, "obj_player") == 0) return 3;
  if (std::strcmp(name, "argument1") == 0) return 7;  // an object named like a built-in variable
  return -1;
}

int32_t FindScript(const char* name) { return std::strcmp(name, "scr_move") == 0 ? 2 : -1; }

// Resolves small texts against the two lookups above, so the asset indexes the tests expect are 3
// and 7 for objects and 2 for the script.
class ResolveTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    // The lookups are global, so a test that left its own in place would change how names resolve
    // in later tests. The copy is taken after the base set-up and put back before the base
    // tear-down, so the base class finds what it left.
    m_saved = g_CodeLookups;
    g_CodeLookups.assetFind[kAssetObject] = FindObject;
    g_CodeLookups.assetFind[kAssetScript] = FindScript;
  }
  void TearDown() override {
    g_CodeLookups = m_saved;
    CompilerTest::TearDown();
  }

  // "kind index value@position" per resolved token, or the error message last.
  std::vector<std::string> Resolve(const std::string& text) {
    CCode code(text.c_str(), false);
    TokenList tokens;
    ResolvedTokenList resolved;
    std::vector<std::string> out;
    // Resolving is skipped when tokenizing fails. The loop below runs either way, so the tokens
    // resolved before an error are still listed ahead of its message.
    bool ok = Code_Phase1_Tokenize(&code, &tokens) && Code_Phase2_Resolve(&code, &tokens, &resolved);
    for (int32_t i = 0; i < resolved.count; ++i) {
      const ResolvedToken& r = resolved.tokens[i];
      std::string s = std::to_string(r.kind) + " " + std::to_string(r.index);
      if (r.kind == 5) s.append(" ").append(Describe(r.value));
      out.push_back(s + "@" + std::to_string(r.position));
    }
    if (!ok) out.push_back(MessageOf(g_ErrorText));
    Code_Phase2_FreeResolved(&resolved);
    Code_Phase1_FreeTokens(&tokens);
    return out;
  }

  CodeLookups m_saved{};
};

TEST_F(ResolveTest, NamesResolveInOrder) {
  int32_t argument0 = Variable_FindBuiltIn("argument0");
  ASSERT_GE(argument0, 0);
  int32_t users = Code_Variable_Count();
  // The closing -2 token stands three past the end of the text: 9 characters give 12 here, and the
  // 11 of the next text give 14.
  EXPECT_EQ(Resolve("argument0"), (std::vector<std::string>{"7 " + std::to_string(argument0) + "@0", "-2 0@12"}));
  EXPECT_EQ(Code_Variable_Count(), users) << "a built-in variable adds nothing to the user table";

  int32_t f1 = -1;
  ASSERT_TRUE(Code_Function_Find("f1", &f1));
  // The constant arrives as its number, 16777215 or $FFFFFF, in the same kind 5 token as a
  // literal.
  EXPECT_EQ(Resolve("f1(c_white)"), (std::vector<std::string>{"6 " + std::to_string(f1) + "@0", "106 0@2",
                                                              "5 0 real 16777215@3", "107 0@10", "-2 0@14"}));
  // Assets before constants before variables; a name is a call only when "(" follows.
  EXPECT_EQ(Resolve("obj_player argument1 scr_move scr_move()"),
            (std::vector<std::string>{"5 0 real 3@0", "5 0 real 7@11", "5 0 real 2@21", "6 100002@30", "106 0@38",
                                      "107 0@39", "-2 0@43"}));
  // Constants match case-sensitively: another case is a new variable.
  std::vector<std::string> upper = Resolve("C_WHITE");
  ASSERT_EQ(upper.size(), 2u);
  // Resolving adds the name to the user table, so its index can be looked up only afterwards.
  EXPECT_EQ(upper[0], "7 " + std::to_string(Code_Variable_Find("C_WHITE")) + "@0");
  EXPECT_GE(Code_Variable_Find("C_WHITE"), kUserVariableBase);
}

TEST_F(ResolveTest, LiteralValues) {
  // A lone $ reads as 0 and "5." as 5. The string's position is that of its first character, 10,
  // not of the quote at 9.
  EXPECT_EQ(Resolve("$ff $ 5. 'ab'"), (std::vector<std::string>{"5 0 real 255@0", "5 0 real 0@4", "5 0 real 5@6",
                                                                "5 0 string \"ab\"@10", "-2 0@16"}));
  // Digits after the point add digit * scale one by one: 0.3 is 3 * 0.1, not the double nearest 0.3.
  EXPECT_EQ(Code_Phase2_NumberValue("0.1"), 0.1);
  // In doubles 3 * 0.1 is 0.30000000000000004, so an exact comparison tells the two apart.
  EXPECT_EQ(Code_Phase2_NumberValue("0.3"), 3 * 0.1);
  EXPECT_NE(Code_Phase2_NumberValue("0.3"), 0.3);
  // Eight hex digits stay positive and do not wrap to -1 as a signed 32-bit integer would.
  EXPECT_EQ(Code_Phase2_NumberValue("$FFFFFFFF"), 4294967295.0);
  EXPECT_EQ(Code_Phase2_NumberValue(".5"), 0.5);
}

TEST_F(ResolveTest, UnknownCallStops) {
  std::vector<std::string> resolved = Resolve("x = nosuch(1)");
  // The failed name leaves a token of kind -1, and nothing after it is resolved: neither the
  // parentheses nor the 1 appear.
  EXPECT_EQ(resolved, (std::vector<std::string>{"7 " + std::to_string(Code_Variable_Find("x")) + "@0", "101 0@2",
                                                "-1 0@4", "Unknown function or script: nosuch"}));
  // The report counts positions from 1, so the token at offset 4 is at position 5.
  EXPECT_NE(Error().find("at position 5: Unknown function or script: nosuch"), std::string::npos) << Error();
}

}  // namespace
}  // namespace test
