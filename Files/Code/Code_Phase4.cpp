// Folding and marking: locals, simple variables, constant operations and constant cases.
#include "Files/Code/Code_Phase4.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

namespace {

// The ids declared with "var" so far in this pass: one flag per user variable, and the ids set, so that
// the next pass clears only those. Every id declared lies at 100000 or above (the parser refuses
// built-in names).
std::vector<uint8_t> g_Declared;
std::vector<int32_t> g_DeclaredIds;

void Declare(int32_t id) {
  if (id < kUserVariableBase) return;
  size_t slot = static_cast<size_t>(id - kUserVariableBase);
  if (slot >= g_Declared.size()) g_Declared.resize(slot + 1024, 0);
  if (g_Declared[slot] == 0) {
    g_Declared[slot] = 1;
    g_DeclaredIds.push_back(id);
  }
}

bool IsDeclared(int32_t id) {
  size_t slot = static_cast<size_t>(id - kUserVariableBase);
  return id >= kUserVariableBase && slot < g_Declared.size() && g_Declared[slot] != 0;
}

void ResetDeclared() {
  for (int32_t id : g_DeclaredIds) g_Declared[static_cast<size_t>(id - kUserVariableBase)] = 0;
  g_DeclaredIds.clear();
}

// A text repeated into more than this many bytes is left for the run to build: the folded constant would
// sit in the code (and the string table) for the whole run, and a hostile count would end the compile.
constexpr int64_t kFoldedTextLimit = 1 << 20;

bool IsLongRepetition(int32_t op, const ScriptValue* left, const ScriptValue* right) {
  if (op != kTokenTimes || ScriptValue_Kind(left) != kValueReal || ScriptValue_Kind(right) != kValueString)
    return false;
  int64_t count = Real_RoundInt64(left->real);
  int64_t length = ScriptText_Length(right->text);
  return count > 0 && length > 0 && count > kFoldedTextLimit / length;
}

// The node becomes the constant value (moved in); its children are released.
void BecomeConstant(ParseTreeNode* node, ScriptValue* value) {
  ParseTreeNode* children = node->children;
  int32_t count = node->childCount;
  node->children = nullptr;
  node->childCount = 0;
  ScriptValue_Free(&node->value);
  ScriptValue_Move(&node->value, value);
  node->kind = kNodeConstant;
  ParseTree_FreeArray(children, count);
}

void FoldBinary(CCode* code, ParseTreeNode* node) {
  ParseTreeNode* left = &node->children[0];
  ParseTreeNode* right = &node->children[1];
  if (left->kind != kNodeConstant || right->kind != kNodeConstant) return;
  if (IsLongRepetition(node->index, &left->value, &right->value)) {
    // The count is rounded here as the fold rounds it: the machine's repetition would cut its fraction off.
    left->value.real = static_cast<double>(Real_RoundInt64(left->value.real));
    return;
  }
  if (!Code_ApplyOperator(code, right->position, node->index, &left->value, &right->value)) return;
  ScriptValue value;
  ScriptValue_Move(&value, &left->value);
  BecomeConstant(node, &value);
}

void Fold(CCode* code, ParseTreeNode* node);

bool IsText(const ParseTreeNode* node) {
  return node->kind == kNodeConstant && ScriptValue_Kind(&node->value) == kValueString;
}

// Texts joined by "+" along a run, gathered in one buffer: folded one step at a time, each step would copy
// the whole text so far, and a run of n texts would take n squared time. `top` is the highest node of the
// run whose text the buffer holds; it becomes that constant when the joining stops.
struct TextJoin {
  ParseTreeNode* top = nullptr;
  std::string text;

  // Takes the step when it joins two texts: its left operand is the node joined last, or a text.
  bool Take(ParseTreeNode* node) {
    const ParseTreeNode* left = &node->children[0];
    const ParseTreeNode* right = &node->children[1];
    if (node->index != kTokenPlus || !IsText(right) || (left != top && !IsText(left))) return false;
    if (left != top) {
      text.clear();
      Append(left->value.text);
    }
    Append(right->value.text);
    top = node;
    return true;
  }
  // As the step-by-step fold, a text past the longest a value holds runs out of memory.
  void Append(const char* part) {
    uint32_t length = ScriptText_Length(part);
    if (length == 0) return;
    if (text.size() + length > kScriptTextLongest) MemoryManager_OutOfMemory();
    text.append(part, length);
  }
  void Finish() {
    if (top == nullptr) return;
    char* joined = ScriptText_Alloc(static_cast<uint32_t>(text.size()));
    std::memcpy(joined, text.data(), text.size());
    ScriptValue value;
    ScriptValue_InitText(&value, joined);
    BecomeConstant(top, &value);
    top = nullptr;
  }
};

// A left-leaning run of binary nodes (a + b + c ...) in the order a recursive walk would take it, but
// along the run instead of down it: the run may be as long as the text.
void FoldRun(CCode* code, ParseTreeNode* node) {
  std::vector<ParseTreeNode*> run;
  for (; node->kind == kNodeBinary; node = &node->children[0]) run.push_back(node);
  Fold(code, node);
  TextJoin join;
  for (auto it = run.rbegin(); it != run.rend() && g_ErrorRaised == 0; ++it) {
    Fold(code, &(*it)->children[1]);
    if (g_ErrorRaised != 0 || join.Take(*it)) continue;
    join.Finish();
    FoldBinary(code, *it);
  }
  join.Finish();
}

// An else-if chain, along the chain: its condition and then-statement, then the next "if" in its place.
void FoldIfChain(CCode* code, ParseTreeNode* node) {
  for (;;) {
    for (int32_t i = 0; i < node->childCount && i < 2; ++i) {
      Fold(code, &node->children[i]);
      if (g_ErrorRaised != 0) return;
    }
    if (node->childCount < 3) return;
    if (node->children[2].kind != kNodeIf) {
      Fold(code, &node->children[2]);
      return;
    }
    node = &node->children[2];
  }
}

void Fold(CCode* code, ParseTreeNode* node) {
  if (node->kind == kNodeBinary && node->children[0].kind == kNodeBinary) {
    FoldRun(code, node);
    return;
  }
  if (node->kind == kNodeIf) {
    FoldIfChain(code, node);
    return;
  }
  for (int32_t i = 0; i < node->childCount; ++i) {
    Fold(code, &node->children[i]);
    if (g_ErrorRaised != 0) return;
  }
  switch (node->kind) {
    case kNodeVar:
      for (int32_t i = 0; i < node->childCount; ++i) Declare(node->children[i].index);
      break;
    case kNodeVariable: {
      ParseTreeNode* instance = &node->children[0];
      if (instance->kind != kNodeConstant) break;
      // Only uses after the declaration in the walk are marked: a use before it stays unspecified.
      if (ScriptValue_Kind(&instance->value) == kValueReal && instance->value.real == kInstanceNotSpecified &&
          IsDeclared(node->index))
        instance->value.real = kInstanceLocal;
      if (node->childCount != 1) break;  // with array indices the instance is computed at run time
      if (ScriptValue_Kind(&instance->value) != kValueReal) {
        Error_Compile(code, instance->position, "Left hand side must be a real value.");
        return;
      }
      node->kind = kNodeSimpleVariable;
      node->instance = Real_RoundInt32(instance->value.real);
      break;
    }
    case kNodeUnary: {
      ParseTreeNode* operand = &node->children[0];
      if (operand->kind != kNodeConstant) break;
      ScriptValue value;
      ScriptValue_Move(&value, &operand->value);
      Code_ApplyUnaryOperator(code, operand->position, node->index, &value);
      BecomeConstant(node, &value);
      break;
    }
    case kNodeBinary:
      FoldBinary(code, node);
      break;
    case kNodeCase:
      if (node->childCount > 0 && node->children[0].kind == kNodeConstant) node->kind = kNodeConstantCase;
      break;
    default:
      break;
  }
}

}  // namespace

bool Code_Phase4_Fold(CCode* code, ParseTreeNode* root) {
  ResetDeclared();
  g_ErrorRaised = 0;
  Fold(code, root);
  return g_ErrorRaised == 0;
}

void Code_Phase4_Free() {
  ResetDeclared();
  g_Declared.clear();
  g_Declared.shrink_to_fit();
  g_DeclaredIds.clear();
  g_DeclaredIds.shrink_to_fit();
}
