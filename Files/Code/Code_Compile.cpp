// The compile pipeline of a code unit given as source text: lexer, name resolution, parser, folding, then
// the bytecode generator (unless the tree interpreter runs the code).
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_CodeGen.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase2.h"
#include "Files/Code/Code_Phase3.h"
#include "Files/Code/Code_Phase4.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The name is kept with every white-space character turned into "_"; an existing block is reused when
// the name fits.
void SetName(char** field, const char* codeName) {
  if (codeName == nullptr) codeName = "";
  size_t length = std::strlen(codeName);
  if (*field == nullptr || MemoryManager_GetSize(*field) < length + 1) {
    MemoryManager_Free(*field);
    *field = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  }
  char* name = *field;
  for (size_t i = 0; i < length; ++i) {
    char c = codeName[i];
    name[i] = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ? '_' : c;
  }
  name[length] = '\0';
}

// The tree, or null after a failed phase (which has reported through Error_Compile) or when the shut-down
// signal came: each phase of a unit of megabytes takes a while, and the compile gives up between two.
ParseTreeNode* Parse(CCode* code) {
  TokenList tokens;
  if (!Code_Phase1_Tokenize(code, &tokens) || Run_TerminationRequested()) {
    Code_Phase1_FreeTokens(&tokens);
    return nullptr;
  }
  ResolvedTokenList resolved;
  bool ok = Code_Phase2_Resolve(code, &tokens, &resolved);
  Code_Phase1_FreeTokens(&tokens);
  if (!ok || Run_TerminationRequested()) {
    Code_Phase2_FreeResolved(&resolved);
    return nullptr;
  }
  ParseTreeNode root;
  ok = code->kind == kCodeExpression ? Code_Phase3_ParseExpression(code, &resolved, &root)
                                     : Code_Phase3_ParseProgram(code, &resolved, &root);
  Code_Phase2_FreeResolved(&resolved);
  if (ok && !Run_TerminationRequested()) ok = Code_Phase4_Fold(code, &root);
  if (!ok || Run_TerminationRequested()) {
    ParseTree_Clear(&root);
    return nullptr;
  }
  // The root moves into a block of its own; its children stay where they are.
  auto* tree = static_cast<ParseTreeNode*>(MEM_ALLOC(sizeof(ParseTreeNode), false));
  *tree = root;
  return tree;
}

}  // namespace

bool CCode::Compile(const char* codeName) {
  SetName(&name, codeName);
  if (compiled) {
    Error_Compile(this, 0, "Internal Error: Recompiling compiled code.");
    return false;
  }
  if (Run_TerminationRequested()) return false;
  ParseTreeNode* root = Parse(this);
  if (root == nullptr) return false;
  ParseTree_Free(parseTree, true);
  parseTree = root;
  if (kind == kCodeExpression && root->kind == kNodeConstant) {
    ScriptValue_Free(&constant);
    ScriptValue_CopyFresh(&constant, &root->value);
    kind = kCodeConstant;
  }
  compiled = 1;
  if (!g_RunOptions.useBytecode) return true;

  if (m_ownsSource) MemoryManager_Free(sourceCopy);
  sourceCopy = StringDuplicate(text != nullptr ? text : "");
  m_ownsSource = true;
  if (kind == kCodeConstant) return true;
  if (Run_TerminationRequested()) {
    compiled = 0;
    return false;
  }
  CodeGenerator generator;
  if (kind == kCodeProgram)
    CodeGen_CompileProgram(&generator, root);
  else
    CodeGen_CompileExpressionCode(&generator, root);
  if (generator.branchOutOfRange) {
    // Only a code unit of tens of megabytes gets here: its branches cannot reach their labels.
    Error_Compile(this, 0, "Code too large to compile.");
    compiled = 0;
    return false;
  }
  delete bytecode;
  delete debugLines;
  CodeGen_Finish(&generator, &bytecode, &debugLines);
  if (bytecode->m_size == 0) {
    delete bytecode;
    bytecode = nullptr;
  }
  return true;
}
