// The compiler's third phase: the recursive-descent parser that turns resolved tokens into a parse tree
// (a whole program, or one expression), and the parse tree itself with its copy and release.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Code_Value.h"

class CCode;
struct ResolvedTokenList;

// Node kinds. The statement kinds 13 to 30 equal the token kinds of their keywords.
enum : int32_t {
  kNodeEmptyProgram = -2,
  kNodeEmpty = -1,  // an empty statement, and a node being built
  kNodeConstant = 5,
  kNodeCall = 6,            // index: the callable index; children: the arguments
  kNodeVariable = 7,        // index: the variable id; children: instance, then 0 to 2 indices
  kNodeSimpleVariable = 8,  // made by folding: a variable whose instance is the constant in `instance`
  kNodeIf = 13,             // condition, then-statement, optional else-statement
  kNodeWhile = 16,          // condition, body
  kNodeDo = 17,             // body, condition
  kNodeFor = 18,            // initial statement, condition, step statement, body
  kNodeRepeat = 20,         // count, body
  kNodeExit = 21,
  kNodeBreak = 22,
  kNodeContinue = 23,
  kNodeWith = 24,    // instance expression, body
  kNodeReturn = 25,  // value
  kNodeSwitch = 26,  // the expression, then every statement of the braces, labels included
  kNodeCase = 27,    // the case expression
  kNodeDefault = 28,
  kNodeVar = 29,  // one constant node per name, its index holding the variable id
  kNodeGlobalVar = 30,
  kNodeConstantCase = 31,  // made by folding: a case whose expression is a constant
  kNodeAssign = 101,       // target, value; index: the assignment token kind
  kNodeBlock = 1000,       // the statements
  kNodeUnary = 1010,       // the operand; index: the operator token kind
  kNodeBinary = 1011,      // left, right; index: the operator token kind
};

// The instance a variable names when the code does not say (self, or global for a globalvar name).
constexpr int32_t kInstanceNotSpecified = -6;

struct ParseTreeNode {
  int32_t kind;
  int32_t index;     // operator token kind, callable index or variable id
  int32_t instance;  // kind 8 only
  int32_t position;  // in the source text, for messages
  ScriptValue value;  // a constant node's value (owned); real 0 otherwise
  int32_t childCount;
  ParseTreeNode* children;  // owned, contiguous, in source order
};
static_assert(sizeof(ParseTreeNode) == 48, "parse tree nodes stay small: large programs make millions of them");

// How deep statements and expressions may nest, in the parser's own recursion and in the finished tree:
// deeper text is refused with a compile error, so no later walk of the tree can run out of machine stack.
// A flat chain of operators (a + b + c ..., a && b && c ...) is one level however long: the parser builds
// it as a left-leaning run of binary nodes, and every walk goes along such a run without recursing. An
// else-if chain is one level in the same way: each further "if" is the else-statement of the one before,
// and every walk goes along the chain.
constexpr int32_t kParseNestingLimit = 1000;

// Clear g_ErrorRaised first; true when no error was reported. The root is raw storage and always comes
// back as a whole tree (the caller releases it with ParseTree_Clear, also after a failure).
bool Code_Phase3_ParseProgram(CCode* code, const ResolvedTokenList* tokens, ParseTreeNode* root);
// One expression; an empty text gives the constant real 0 and tokens after the expression are ignored.
bool Code_Phase3_ParseExpression(CCode* code, const ResolvedTokenList* tokens, ParseTreeNode* root);
// A deep copy of source into destination (raw storage): values duplicated, children copied.
void Code_Phase3_CopyNode(ParseTreeNode* destination, const ParseTreeNode* source);

// An empty node (kind -1, no children, real 0) at position, in raw storage.
void ParseTree_Init(ParseTreeNode* node, int32_t kind, int32_t position);
// Releases a tree: every value and child array below node, node's own value, and node itself (a block of
// its own) when deleteNode is set.
void ParseTree_Free(ParseTreeNode* node, bool deleteNode);
// Releases count trees stored in one array, and the array.
void ParseTree_FreeArray(ParseTreeNode* nodes, int32_t count);
// Releases node's tree and leaves node an empty node (kind -1) at the same position.
void ParseTree_Clear(ParseTreeNode* node);
// Releases node's tree and leaves an empty node at position.
void ParseTree_Reset(ParseTreeNode* node, int32_t position);
// The depth of the tree (a leaf is 1) and the position of a node that lies deepest, without recursion. The
// left operand of a binary node that is itself a binary node, and the else-statement of an "if" that is
// itself an "if", lie at their parent's depth (see above).
int32_t ParseTree_Depth(const ParseTreeNode* root, int32_t* deepestPosition);
// The left-leaning run of binary nodes from node down (node first; empty when node is not binary), whose
// last node's left operand is the run's first operand.
void ParseTree_BinaryRun(const ParseTreeNode* node, std::vector<const ParseTreeNode*>* run);
