// The parser: statements and expressions of script text into a parse tree, and the tree's release.
//
// Every parse routine takes the index of the token it starts at and returns the index of the first token
// it did not consume. The node it fills is always a whole tree, also after an error, so that the caller
// can attach or release it without knowing how far the routine got. After the first reported error
// (g_ErrorRaised) every routine returns at once.
#include "Files/Code/Code_Phase3.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase2.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxArguments = 16;
const char kNestedTooDeeply[] = "Statements or expressions nested too deeply.";

ParseTreeNode* AllocChildren(int32_t count) {
  return static_cast<ParseTreeNode*>(
      MEM_ALLOC(static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(ParseTreeNode)), false));
}

// Moves the nodes into a new child array of node (the nodes' contents now belong to it).
void SetChildren(ParseTreeNode* node, const ParseTreeNode* nodes, int32_t count) {
  node->childCount = count;
  node->children = nullptr;
  if (count == 0) return;
  node->children = AllocChildren(count);
  std::memcpy(static_cast<void*>(node->children), nodes, static_cast<size_t>(count) * sizeof(ParseTreeNode));
}

class Parser {
 public:
  Parser(CCode* code, const ResolvedTokenList* list) : m_code(code), m_tokens(list->tokens) {}

  int32_t Program(ParseTreeNode* root);
  int32_t Expression(int32_t at, ParseTreeNode* out);

 private:
  const ResolvedToken& T(int32_t at) const { return m_tokens[at]; }
  int32_t Kind(int32_t at) const { return m_tokens[at].kind; }
  static bool Failed() { return g_ErrorRaised != 0; }
  void Error(int32_t at, const char* message) { Error_Compile(m_code, m_tokens[at].position, message); }
  // Counts one level of the parser's own recursion; false (with the error reported) past the limit.
  bool Enter(int32_t at) {
    if (++m_nesting <= kParseNestingLimit) return true;
    Error(at, kNestedTooDeeply);
    return false;
  }
  void Leave() { --m_nesting; }

  int32_t Statement(int32_t at, ParseTreeNode* out);
  int32_t StatementBody(int32_t at, ParseTreeNode* out);
  int32_t IfChain(int32_t at, ParseTreeNode* out);
  int32_t Block(int32_t at, ParseTreeNode* out);
  int32_t StatementsUntilClose(int32_t at, ParseTreeNode* out);
  int32_t VarList(int32_t at, ParseTreeNode* out);
  int32_t Assignment(int32_t at, ParseTreeNode* out);
  int32_t Binary(int32_t minLevel, int32_t at, ParseTreeNode* out);
  int32_t Postfix(int32_t at, ParseTreeNode* out);
  int32_t Primary(int32_t at, ParseTreeNode* out);
  int32_t Variable(int32_t at, ParseTreeNode* out);
  int32_t Call(int32_t at, ParseTreeNode* out);

  // Every list under construction (a block's statements, a call's arguments, a variable's indices) is
  // collected here, nested lists above the lists they belong to, and moved into its own array when done.
  size_t Mark() const { return m_scratch.size(); }
  void Add(const ParseTreeNode& node) { m_scratch.push_back(node); }
  void TakeList(ParseTreeNode* node, size_t mark) {
    SetChildren(node, m_scratch.data() + mark, static_cast<int32_t>(m_scratch.size() - mark));
    m_scratch.resize(mark);
  }

  CCode* m_code;
  const ResolvedToken* m_tokens;
  int32_t m_nesting = 0;
  std::vector<ParseTreeNode> m_scratch;
};

// The level of a two-operand operator, from the loosest (1) to the tightest (6); 0 for any other token.
int32_t OperatorLevel(int32_t kind) {
  switch (kind) {
    case kTokenAnd:
    case kTokenOr:
    case kTokenXor:
      return 1;
    case kTokenAssign:
    case kTokenLess:
    case kTokenLessEqual:
    case kTokenEqual:
    case kTokenNotEqual:
    case kTokenGreaterEqual:
    case kTokenGreater:
      return 2;
    case kTokenBitOr:
    case kTokenBitAnd:
    case kTokenBitXor:
      return 3;
    case kTokenShiftLeft:
    case kTokenShiftRight:
      return 4;
    case kTokenPlus:
    case kTokenMinus:
      return 5;
    case kTokenTimes:
    case kTokenDivide:
    case kTokenDiv:
    case kTokenMod:
      return 6;
    default:
      return 0;
  }
}

bool IsAssignmentOperator(int32_t kind) {
  return (kind >= kTokenAssign && kind <= kTokenDivAssign) || (kind >= kTokenOrAssign && kind <= kTokenXorAssign);
}

int32_t Parser::Program(ParseTreeNode* root) {
  if (Kind(0) == kTokenEnd) {
    ParseTree_Init(root, kNodeEmptyProgram, T(0).position);
    return 0;
  }
  if (Kind(0) == kTokenBegin) {
    int32_t at = Block(0, root);
    // A semicolon after the closing brace is such a token too.
    if (!Failed() && Kind(at) != kTokenEnd) Error(at, "Program ends before end of the code.");
    return at;
  }
  ParseTree_Init(root, kNodeBlock, T(0).position);
  size_t mark = Mark();
  int32_t at = 0;
  while (!Failed() && Kind(at) != kTokenEnd) {
    ParseTreeNode statement;
    at = Statement(at, &statement);
    Add(statement);
  }
  TakeList(root, mark);
  return at;
}

// At the opening "{" or "begin": the statements up to the closing "}" or "end", which is consumed.
int32_t Parser::Block(int32_t at, ParseTreeNode* out) {
  ParseTree_Init(out, kNodeBlock, T(at).position);
  return StatementsUntilClose(at + 1, out);
}

int32_t Parser::StatementsUntilClose(int32_t at, ParseTreeNode* out) {
  size_t mark = Mark();
  while (!Failed()) {
    if (Kind(at) == kTokenFinish) {
      ++at;
      break;
    }
    if (Kind(at) == kTokenEnd) {
      Error(at, "Symbol  } expected.");
      break;
    }
    ParseTreeNode statement;
    at = Statement(at, &statement);
    Add(statement);
  }
  TakeList(out, mark);
  return at;
}

int32_t Parser::Statement(int32_t at, ParseTreeNode* out) {
  if (!Enter(at)) {
    ParseTree_Init(out, kNodeEmpty, T(at).position);
    Leave();
    return at;
  }
  at = StatementBody(at, out);
  if (!Failed())
    while (Kind(at) == kTokenSemicolon) ++at;
  Leave();
  return at;
}

int32_t Parser::StatementBody(int32_t at, ParseTreeNode* out) {
  int32_t kind = Kind(at);
  int32_t position = T(at).position;
  ParseTreeNode parts[4];
  int32_t count = 0;
  switch (kind) {
    case kResolvedCall:
      return Call(at, out);
    case kTokenBegin:
      return Block(at, out);
    case kTokenIf:
      return IfChain(at, out);
    case kTokenWhile:
    case kTokenWith:
      at = Expression(at + 1, &parts[count++]);
      if (!Failed() && Kind(at) == kTokenDo) ++at;
      if (!Failed()) at = Statement(at, &parts[count++]);
      break;
    case kTokenDo:
      at = Statement(at + 1, &parts[count++]);
      if (Failed()) break;
      if (Kind(at) != kTokenUntil) {
        Error(at, "Keyword until expected.");
        break;
      }
      at = Expression(at + 1, &parts[count++]);
      break;
    case kTokenFor:
      ++at;
      if (Kind(at) != kTokenOpen) {
        Error(at, "Symbol ( expected.");
        break;
      }
      at = Statement(at + 1, &parts[count++]);
      if (Failed()) break;
      if (Kind(at) == kTokenSemicolon) ++at;
      at = Expression(at, &parts[count++]);
      if (Failed()) break;
      if (Kind(at) == kTokenSemicolon) ++at;
      at = Statement(at, &parts[count++]);
      if (Failed()) break;
      if (Kind(at) != kTokenClose) {
        Error(at, "Symbol ) expected.");
        break;
      }
      at = Statement(at + 1, &parts[count++]);
      break;
    case kTokenRepeat:
      at = Expression(at + 1, &parts[count++]);
      if (!Failed()) at = Statement(at, &parts[count++]);
      break;
    case kTokenExit:
    case kTokenBreak:
    case kTokenContinue:
      ++at;
      break;
    case kTokenReturn:
      at = Expression(at + 1, &parts[count++]);
      break;
    case kTokenSwitch: {
      ParseTreeNode expression;
      at = Expression(at + 1, &expression);
      ParseTree_Init(out, kNodeSwitch, position);
      ParseTreeNode body;
      ParseTree_Init(&body, kNodeBlock, position);
      if (!Failed()) {
        if (Kind(at) != kTokenBegin)
          Error(at, "Symbol {  expected.");
        else
          at = StatementsUntilClose(at + 1, &body);
      }
      // The switch's children: the expression, then the statements of the braces.
      out->childCount = body.childCount + 1;
      out->children = AllocChildren(out->childCount);
      out->children[0] = expression;
      if (body.childCount > 0)
        std::memcpy(static_cast<void*>(out->children + 1), body.children,
                    static_cast<size_t>(body.childCount) * sizeof(ParseTreeNode));
      MemoryManager_Free(body.children);
      return at;
    }
    case kTokenCase:
      at = Expression(at + 1, &parts[count++]);
      if (!Failed()) {
        if (Kind(at) != kTokenColon)
          Error(at, "Symbol : expected.");
        else
          ++at;
      }
      break;
    case kTokenDefault:
      ++at;
      if (Kind(at) != kTokenColon)
        Error(at, "Symbol : expected.");
      else
        ++at;
      break;
    case kTokenVar:
    case kTokenGlobalVar:
      return VarList(at, out);
    case kTokenSemicolon:
      ParseTree_Init(out, kNodeEmpty, position);
      return at + 1;
    case kTokenEnd:
      ParseTree_Init(out, kNodeEmpty, position);
      Error(at, "Unexpected end of code reached.");
      return at;
    default:
      return Assignment(at, out);
  }
  ParseTree_Init(out, kind, position);
  SetChildren(out, parts, count);
  return at;
}

// At "if": the statement, and every "else if" that follows it, taken as a run rather than by recursion, so
// a chain of any length is one level of nesting. Each further "if" is the else-statement of the one before,
// as the plain grammar makes it.
int32_t Parser::IfChain(int32_t at, ParseTreeNode* out) {
  ParseTreeNode* node = out;
  for (;;) {
    ParseTreeNode parts[3];
    int32_t count = 0;
    int32_t position = T(at).position;
    at = Expression(at + 1, &parts[count++]);
    if (!Failed() && Kind(at) == kTokenThen) ++at;
    if (!Failed()) at = Statement(at, &parts[count++]);
    bool chained = !Failed() && Kind(at) == kTokenElse && Kind(at + 1) == kTokenIf;
    if (!chained && !Failed() && Kind(at) == kTokenElse) at = Statement(at + 1, &parts[count++]);
    if (chained) ParseTree_Init(&parts[count++], kNodeEmpty, T(at + 1).position);
    ParseTree_Init(node, kNodeIf, position);
    SetChildren(node, parts, count);
    if (!chained) return at;
    // The next "if" fills the empty else-statement left for it.
    node = &node->children[2];
    ++at;
  }
}

int32_t Parser::VarList(int32_t at, ParseTreeNode* out) {
  ParseTree_Init(out, Kind(at), T(at).position);
  ++at;
  size_t mark = Mark();
  // Names may be separated by one comma or simply follow each other; the first token that is not a
  // variable (a constant or asset name among them) ends the list.
  while (Kind(at) == kResolvedVariable) {
    if (T(at).index < kUserVariableBase) {
      Error(at, "Cannot redeclare a builtin variable.");
      break;
    }
    ParseTreeNode name;
    ParseTree_Init(&name, kNodeConstant, T(at).position);
    name.index = T(at).index;
    Add(name);
    ++at;
    if (Kind(at) == kTokenComma) ++at;
  }
  TakeList(out, mark);
  return at;
}

int32_t Parser::Assignment(int32_t at, ParseTreeNode* out) {
  int32_t start = at;
  ParseTreeNode parts[2];
  at = Postfix(at, &parts[0]);
  int32_t count = 1;
  if (!Failed()) {
    if (parts[0].kind != kNodeVariable) {
      Error(start, "Variable name expected.");
    } else if (!IsAssignmentOperator(Kind(at))) {
      Error(at, "Assignment operator expected.");
    } else {
      int32_t op = Kind(at);
      at = Expression(at + 1, &parts[count++]);
      ParseTree_Init(out, kNodeAssign, T(start).position);
      out->index = op;
      SetChildren(out, parts, count);
      return at;
    }
  }
  ParseTree_Init(out, kNodeAssign, T(start).position);
  SetChildren(out, parts, count);
  return at;
}

int32_t Parser::Expression(int32_t at, ParseTreeNode* out) {
  if (!Enter(at)) {
    ParseTree_Init(out, kNodeEmpty, T(at).position);
    Leave();
    return at;
  }
  at = Binary(1, at, out);
  Leave();
  return at;
}

// Operators of minLevel and tighter, each level left-associative: a loop over the operators of one level,
// recursion only for the tighter levels of a right operand.
int32_t Parser::Binary(int32_t minLevel, int32_t at, ParseTreeNode* out) {
  at = Postfix(at, out);
  while (!Failed()) {
    int32_t level = OperatorLevel(Kind(at));
    if (level == 0 || level < minLevel) break;
    int32_t op = Kind(at);
    int32_t position = T(at).position;
    ParseTreeNode pair[2];
    pair[0] = *out;
    at = Binary(level + 1, at + 1, &pair[1]);
    ParseTree_Init(out, kNodeBinary, position);
    out->index = op;
    SetChildren(out, pair, 2);
  }
  return at;
}

int32_t Parser::Postfix(int32_t at, ParseTreeNode* out) {
  at = Primary(at, out);
  while (!Failed() && Kind(at) == kTokenDot) {
    ++at;
    if (Kind(at) != kResolvedVariable) {
      Error(at, "Variable name expected.");
      break;
    }
    // Everything parsed so far becomes the instance of the variable after the point.
    ParseTreeNode variable;
    at = Variable(at, &variable);
    variable.children[0] = *out;
    *out = variable;
  }
  return at;
}

int32_t Parser::Primary(int32_t at, ParseTreeNode* out) {
  switch (Kind(at)) {
    case kResolvedValue:
      ParseTree_Init(out, kNodeConstant, T(at).position);
      ScriptValue_CopyFresh(&out->value, &T(at).value);
      return at + 1;
    case kResolvedCall:
      return Call(at, out);
    case kResolvedVariable:
      return Variable(at, out);
    case kTokenOpen:
      at = Expression(at + 1, out);
      if (Failed()) return at;
      if (Kind(at) != kTokenClose) {
        Error(at, "Symbol ) expected.");
        return at;
      }
      return at + 1;
    case kTokenNot:
    case kTokenPlus:
    case kTokenMinus:
    case kTokenBitNot: {
      // The operand is a postfix expression: one-operand operators bind tighter than any two-operand one.
      ParseTree_Init(out, kNodeUnary, T(at).position);
      out->index = Kind(at);
      ParseTreeNode operand;
      if (!Enter(at)) {
        Leave();
        return at;
      }
      at = Postfix(at + 1, &operand);
      Leave();
      SetChildren(out, &operand, 1);
      return at;
    }
    default:
      ParseTree_Init(out, kNodeEmpty, T(at).position);
      Error(at, "Unexpected symbol in expression.");
      return at;
  }
}

int32_t Parser::Variable(int32_t at, ParseTreeNode* out) {
  ParseTree_Init(out, kNodeVariable, T(at).position);
  out->index = T(at).index;
  size_t mark = Mark();
  ParseTreeNode instance;
  ParseTree_Init(&instance, kNodeConstant, T(at).position);
  instance.value.real = kInstanceNotSpecified;
  Add(instance);
  ++at;
  if (Kind(at) == kTokenOpenBracket) {
    ++at;
    while (!Failed()) {
      ParseTreeNode index;
      at = Expression(at, &index);
      Add(index);
      if (Failed()) break;
      if (Kind(at) == kTokenComma) {
        ++at;
        continue;
      }
      if (Kind(at) == kTokenCloseBracket) {
        ++at;
        if (Mark() - mark > 3) Error(at, "Only 1- and 2-dimensional arrays are supported.");
        break;
      }
      Error(at, Kind(at) == kTokenEnd ? "Symbol ] expected." : "Symbol , or ] expected.");
    }
  }
  TakeList(out, mark);
  return at;
}

int32_t Parser::Call(int32_t at, ParseTreeNode* out) {
  ParseTree_Init(out, kNodeCall, T(at).position);
  out->index = T(at).index;
  ++at;
  if (Kind(at) != kTokenOpen) {
    Error(at, "Symbol ( expected.");
    return at;
  }
  ++at;
  size_t mark = Mark();
  if (Kind(at) == kTokenClose) {
    ++at;
  } else {
    while (!Failed()) {
      ParseTreeNode argument;
      at = Expression(at, &argument);
      Add(argument);
      if (Failed()) break;
      if (Kind(at) == kTokenComma) {
        ++at;
        continue;
      }
      if (Kind(at) == kTokenClose) {
        ++at;
        break;
      }
      Error(at, Kind(at) == kTokenEnd ? "Symbol ) expected." : "Symbol , or ) expected.");
    }
  }
  TakeList(out, mark);
  if (!Failed()) {
    int32_t count = out->childCount;
    int32_t expected = Code_Function_GetArgCount(out->index);
    if (count > kMaxArguments || (expected >= 0 && expected != count))
      Error(at - 1, "Wrong number of arguments to function or script.");
  }
  return at;
}

// Refuses a tree deeper than the nesting limit (long chains of operators or points nest without the
// parser recursing).
bool CheckDepth(CCode* code, const ParseTreeNode* root) {
  int32_t position = 0;
  if (ParseTree_Depth(root, &position) <= kParseNestingLimit) return true;
  Error_Compile(code, position, kNestedTooDeeply);
  return false;
}

}  // namespace

bool Code_Phase3_ParseProgram(CCode* code, const ResolvedTokenList* tokens, ParseTreeNode* root) {
  g_ErrorRaised = 0;
  Parser parser(code, tokens);
  parser.Program(root);
  return g_ErrorRaised == 0 && CheckDepth(code, root);
}

bool Code_Phase3_ParseExpression(CCode* code, const ResolvedTokenList* tokens, ParseTreeNode* root) {
  g_ErrorRaised = 0;
  if (tokens->tokens[0].kind == kTokenEnd) {
    ParseTree_Init(root, kNodeConstant, tokens->tokens[0].position);
    return true;
  }
  Parser parser(code, tokens);
  parser.Expression(0, root);
  return g_ErrorRaised == 0 && CheckDepth(code, root);
}

void Code_Phase3_CopyNode(ParseTreeNode* destination, const ParseTreeNode* source) {
  *destination = *source;
  ScriptValue_CopyFresh(&destination->value, &source->value);
  destination->children = nullptr;
  if (source->childCount > 0) {
    destination->children = AllocChildren(source->childCount);
    for (int32_t i = 0; i < source->childCount; ++i)
      Code_Phase3_CopyNode(&destination->children[i], &source->children[i]);
  }
}

void ParseTree_Init(ParseTreeNode* node, int32_t kind, int32_t position) {
  std::memset(static_cast<void*>(node), 0, sizeof *node);
  node->kind = kind;
  ScriptValue_InitReal(&node->value, 0);
  node->position = position;
}

void ParseTree_Free(ParseTreeNode* node, bool deleteNode) {
  if (node == nullptr) return;
  // Without recursion: a rejected tree may be deeper than the machine stack allows.
  std::vector<std::pair<ParseTreeNode*, int32_t>> arrays;
  if (node->children != nullptr) arrays.emplace_back(node->children, node->childCount);
  while (!arrays.empty()) {
    auto [nodes, count] = arrays.back();
    arrays.pop_back();
    for (int32_t i = 0; i < count; ++i) {
      ScriptValue_Free(&nodes[i].value);
      if (nodes[i].children != nullptr) arrays.emplace_back(nodes[i].children, nodes[i].childCount);
    }
    MemoryManager_Free(nodes);
  }
  ScriptValue_Free(&node->value);
  node->children = nullptr;
  node->childCount = 0;
  if (deleteNode) MemoryManager_Free(node);
}

void ParseTree_FreeArray(ParseTreeNode* nodes, int32_t count) {
  if (nodes == nullptr) return;
  for (int32_t i = 0; i < count; ++i) ParseTree_Free(&nodes[i], false);
  MemoryManager_Free(nodes);
}

void ParseTree_Clear(ParseTreeNode* node) { ParseTree_Reset(node, node->position); }

void ParseTree_Reset(ParseTreeNode* node, int32_t position) {
  ParseTree_Free(node, false);
  ParseTree_Init(node, kNodeEmpty, position);
}

int32_t ParseTree_Depth(const ParseTreeNode* root, int32_t* deepestPosition) {
  std::vector<std::pair<const ParseTreeNode*, int32_t>> work;
  work.emplace_back(root, 1);
  int32_t deepest = 0;
  *deepestPosition = root->position;
  while (!work.empty()) {
    auto [node, depth] = work.back();
    work.pop_back();
    if (depth > deepest) {
      deepest = depth;
      *deepestPosition = node->position;
    }
    for (int32_t i = 0; i < node->childCount; ++i) {
      const ParseTreeNode* child = &node->children[i];
      bool run = (i == 0 && node->kind == kNodeBinary && child->kind == kNodeBinary) ||
                 (i == 2 && node->kind == kNodeIf && child->kind == kNodeIf);
      work.emplace_back(child, run ? depth : depth + 1);
    }
  }
  return deepest;
}

void ParseTree_BinaryRun(const ParseTreeNode* node, std::vector<const ParseTreeNode*>* run) {
  run->clear();
  for (; node->kind == kNodeBinary; node = &node->children[0]) run->push_back(node);
}
