// The bytecode generator: parse tree nodes into instruction words with their operand types.
#include "Files/Code/Code_CodeGen.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase3.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_VMOperator.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Variable/Variable_Access.h"

namespace {

// Branch offsets are signed 24-bit word counts.
constexpr int32_t kBranchReach = 1 << 23;

uint32_t Word(uint32_t op, uint32_t low, uint32_t high, uint32_t immediate) {
  return op << 24 | (high & 0xF) << 20 | (low & 0xF) << 16 | (immediate & 0xFFFF);
}

// Bytes an item of the type occupies on the operand stack, as the widening of two-operand results sees it.
int32_t TypeSize(uint32_t type) {
  switch (type) {
    case kVMTypeDouble:
    case kVMTypeLong:
      return 8;
    case kVMTypeVariable:
      return 16;
    case kVMTypeFloat:
    case kVMTypeInt:
    case kVMTypeBool:
    case kVMTypeString:
      return 4;
    default:
      return 0;
  }
}

bool FitsInt16(int64_t v) { return v >= -32768 && v <= 32767; }

// The type of what an arithmetic or bitwise instruction leaves: the wider operand's type, except where the
// machine's own rules give another (an integer times a string is a string; a real with a 64-bit integer
// is a real). A pair the machine refuses keeps the wider type: that path ends at run time anyway.
uint32_t ResultType(uint32_t opcode, uint32_t left, uint32_t right) {
  if (left != kVMTypeVariable && right != kVMTypeVariable) {
    int32_t type = VM_BinaryResultType(opcode, left, right);
    if (type >= 0) return static_cast<uint32_t>(type);
  }
  return TypeSize(right) > TypeSize(left) ? right : left;
}

class Writer {
 public:
  explicit Writer(CodeGenerator* g) : m_g(g) {}

  void Statement(const ParseTreeNode* node);
  void Expression(const ParseTreeNode* node);
  void ConvertTop(uint32_t to);

 private:
  // The type stack.
  void PushType(uint32_t type) { m_g->types.push_back(static_cast<uint8_t>(type)); }
  uint32_t PopType() {
    if (m_g->types.empty()) return kVMTypeImmediate;
    uint32_t type = m_g->types.back();
    m_g->types.pop_back();
    return type;
  }
  uint32_t PeekType() const { return m_g->types.empty() ? uint32_t{kVMTypeImmediate} : m_g->types.back(); }

  void Emit(uint32_t word) { m_g->code->WriteWord(word); }
  void Emit(uint32_t op, uint32_t low, uint32_t high = 0, uint32_t immediate = 0) {
    m_g->code->WriteWord(Word(op, low, high, immediate));
  }
  void PushInt(int32_t value) {
    Emit(kVMOpPush, kVMTypeInt);
    m_g->code->WriteWord(static_cast<uint32_t>(value));
  }

  // Labels and branches.
  void Branch(uint32_t op, CodeLabel* label);
  void Place(CodeLabel* label);
  void Patch(int32_t at, int32_t target);

  void Constant(const ScriptValue& value);
  // A variable's instance and indices as a read or a store needs them on the operand stack; returns the
  // variable operand (the id and its flags) and the 16-bit immediate for the instruction word.
  uint32_t VariableReference(const ParseTreeNode* node, uint32_t* immediate);
  void Call(const ParseTreeNode* node);
  void Unary(const ParseTreeNode* node);
  void Binary(const ParseTreeNode* node);
  // A binary node whose left operand is already on the stack.
  void Operate(const ParseTreeNode* node);
  void Store(const ParseTreeNode* target, uint32_t valueType);
  void Assignment(const ParseTreeNode* node);
  void Condition(const ParseTreeNode* node);
  void Body(const ParseTreeNode* body, CodeLabel* breakTo, CodeLabel* continueTo, bool itemOnStack);
  void Loop(const ParseTreeNode* node);
  void Repeat(const ParseTreeNode* node);
  void With(const ParseTreeNode* node);
  void Switch(const ParseTreeNode* node);
  void IfChain(const ParseTreeNode* node);

  CodeGenerator* m_g;
};

void Writer::Patch(int32_t at, int32_t target) {
  int32_t offset = (target - at) / 4;
  if (offset < -kBranchReach || offset >= kBranchReach) m_g->branchOutOfRange = true;
  uint32_t word;
  std::memcpy(&word, m_g->code->m_data + at, 4);
  word = (word & 0xFF000000u) | (static_cast<uint32_t>(offset) & 0x00FFFFFFu);
  std::memcpy(m_g->code->m_data + at, &word, 4);
}

void Writer::Branch(uint32_t op, CodeLabel* label) {
  int32_t at = m_g->code->Position();
  Emit(op << 24);
  if (label->placed)
    Patch(at, label->position);
  else
    label->waiting.push_back(at);
}

void Writer::Place(CodeLabel* label) {
  label->position = m_g->code->Position();
  label->placed = true;
  for (int32_t at : label->waiting) Patch(at, label->position);
  label->waiting.clear();
}

void Writer::ConvertTop(uint32_t to) {
  uint32_t from = PopType();
  if (from != to) Emit(kVMOpConv, from, to);
  PushType(to);
}

void Writer::Constant(const ScriptValue& value) {
  switch (ScriptValue_Kind(&value)) {
    case kValueReal: {
      double x = value.real;
      int64_t n = Real_TruncInt64(x);
      // An integer is a real that survives the trip to a 64-bit integer and back (-0.0 does, as 0).
      if (static_cast<double>(n) == x) {
        if (FitsInt16(n)) {
          Emit(kVMOpPush, kVMTypeImmediate, 0, static_cast<uint32_t>(n));
          PushType(kVMTypeInt);
        } else if (n >= INT32_MIN && n <= INT32_MAX) {
          PushInt(static_cast<int32_t>(n));
          PushType(kVMTypeInt);
        } else {
          Emit(kVMOpPush, kVMTypeLong);
          m_g->code->WriteWords(static_cast<uint32_t>(n), static_cast<uint32_t>(static_cast<uint64_t>(n) >> 32));
          PushType(kVMTypeLong);
        }
      } else {
        Emit(kVMOpPush, kVMTypeDouble);
        m_g->code->WriteDouble(x);
        PushType(kVMTypeDouble);
      }
      break;
    }
    case kValueString:
      Emit(kVMOpPush, kVMTypeString);
      m_g->code->WriteWord(static_cast<uint32_t>(VM_AddStringTableText(value.text, ScriptText_Length(value.text))));
      PushType(kVMTypeString);
      break;
    case kValueInt32:
      PushInt(value.i32);
      PushType(kVMTypeInt);
      break;
    case kValueInt64:
      Emit(kVMOpPush, kVMTypeLong);
      m_g->code->WriteWords(static_cast<uint32_t>(value.i64),
                            static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32));
      PushType(kVMTypeLong);
      break;
    default:
      // A named constant of a kind bytecode cannot carry (an array, a pointer, undefined): something must
      // stand in its place, or every later instruction would misread the operand stack.
      Emit(kVMOpPush, kVMTypeImmediate, 0, 0);
      PushType(kVMTypeInt);
      break;
  }
}

uint32_t Writer::VariableReference(const ParseTreeNode* node, uint32_t* immediate) {
  uint32_t operand = static_cast<uint32_t>(node->index) & kVMVarIdMask;
  *immediate = 0;
  if (node->kind == kNodeSimpleVariable) {
    int64_t instance = node->instance;
    if (FitsInt16(instance)) {
      *immediate = static_cast<uint32_t>(instance) & 0xFFFF;
      return operand | kVMVarInstanceInWord | kVMVarNoIndex;
    }
    if (FitsInt16(instance - kUserVariableBase)) {
      *immediate = static_cast<uint32_t>(instance - kUserVariableBase) & 0xFFFF;
      return operand | kVMVarInstanceInWord | kVMVarInstanceIdBias | kVMVarNoIndex;
    }
    // An object index or instance id the sign-extended 16-bit immediate cannot carry goes on the stack.
    PushInt(static_cast<int32_t>(instance));
    return operand | kVMVarNoIndex;
  }
  Expression(&node->children[0]);
  ConvertTop(kVMTypeInt);
  if (node->childCount >= 2) {
    Expression(&node->children[1]);
    ConvertTop(kVMTypeInt);
    if (node->childCount >= 3) {
      PushInt(kArrayRowSize);
      Emit(kVMOpMul, kVMTypeInt, kVMTypeInt);
      Expression(&node->children[2]);
      ConvertTop(kVMTypeInt);
      Emit(kVMOpAdd, kVMTypeInt, kVMTypeInt);
      PopType();
    }
    PopType();
  } else {
    operand |= kVMVarNoIndex;
  }
  PopType();
  return operand;
}

void Writer::Call(const ParseTreeNode* node) {
  for (int32_t i = node->childCount - 1; i >= 0; --i) {
    Expression(&node->children[i]);
    ConvertTop(kVMTypeVariable);
    PopType();
  }
  Emit(kVMOpCall, kVMTypeInt, 0, static_cast<uint32_t>(node->childCount));
  m_g->code->WriteWord(static_cast<uint32_t>(node->index));
  PushType(kVMTypeVariable);
}

void Writer::Unary(const ParseTreeNode* node) {
  Expression(&node->children[0]);
  uint32_t t = PeekType();
  switch (node->index) {
    case kTokenNot:
      if (t == kVMTypeDouble || t == kVMTypeFloat || t == kVMTypeInt || t == kVMTypeLong || t == kVMTypeVariable) {
        ConvertTop(kVMTypeBool);
        t = kVMTypeBool;
      }
      Emit(kVMOpNot, t);
      break;
    case kTokenMinus:
      Emit(kVMOpNeg, t);
      break;
    case kTokenBitNot:
      // The bitwise and the logical not share the opcode; the type chooses.
      if (t == kVMTypeDouble || t == kVMTypeFloat || t == kVMTypeVariable) {
        ConvertTop(kVMTypeInt);
        t = kVMTypeInt;
      }
      Emit(kVMOpNot, t);
      break;
    default:
      break;
  }
}

void Writer::Binary(const ParseTreeNode* node) {
  if (node->children[0].kind != kNodeBinary) {
    Expression(&node->children[0]);
    Operate(node);
    return;
  }
  // A left-leaning run (a + b + c ...) is compiled along the run, not down it: it may be as long as the text.
  std::vector<const ParseTreeNode*> run;
  ParseTree_BinaryRun(node, &run);
  Expression(&run.back()->children[0]);
  for (auto it = run.rbegin(); it != run.rend(); ++it) Operate(*it);
}

void Writer::Operate(const ParseTreeNode* node) {
  int32_t op = node->index;
  auto adjust = [this, op]() {
    uint32_t t = PeekType();
    switch (op) {
      case kTokenAnd:
      case kTokenOr:
      case kTokenXor:
        if (t != kVMTypeBool) ConvertTop(kVMTypeBool);
        break;
      case kTokenPlus:
      case kTokenMinus:
      case kTokenTimes:
      case kTokenDivide:
      case kTokenDiv:
      case kTokenMod:
        if (t == kVMTypeBool) ConvertTop(kVMTypeInt);
        break;
      case kTokenBitOr:
      case kTokenBitAnd:
      case kTokenBitXor:
      case kTokenShiftLeft:
      case kTokenShiftRight:
        if (t != kVMTypeInt) ConvertTop(kVMTypeInt);
        break;
      default:
        break;
    }
  };
  adjust();
  Expression(&node->children[1]);
  adjust();
  uint32_t right = PopType();
  uint32_t left = PopType();
  uint32_t opcode;
  bool comparison = false;
  switch (op) {
    case kTokenAssign:
    case kTokenEqual:
      opcode = kVMOpSeq;
      comparison = true;
      break;
    case kTokenLess:
      opcode = kVMOpSlt;
      comparison = true;
      break;
    case kTokenLessEqual:
      opcode = kVMOpSle;
      comparison = true;
      break;
    case kTokenNotEqual:
      opcode = kVMOpSne;
      comparison = true;
      break;
    case kTokenGreaterEqual:
      opcode = kVMOpSge;
      comparison = true;
      break;
    case kTokenGreater:
      opcode = kVMOpSgt;
      comparison = true;
      break;
    case kTokenPlus:
      opcode = kVMOpAdd;
      break;
    case kTokenMinus:
      opcode = kVMOpSub;
      break;
    case kTokenTimes:
      opcode = kVMOpMul;
      break;
    case kTokenDivide:
      opcode = kVMOpDiv;
      break;
    case kTokenDiv:
      opcode = kVMOpRem;
      break;
    case kTokenMod:
      opcode = kVMOpMod;
      break;
    case kTokenAnd:
    case kTokenBitAnd:
      opcode = kVMOpAnd;
      break;
    case kTokenOr:
    case kTokenBitOr:
      opcode = kVMOpOr;
      break;
    case kTokenXor:
    case kTokenBitXor:
      opcode = kVMOpXor;
      break;
    case kTokenShiftLeft:
      opcode = kVMOpShl;
      break;
    default:
      opcode = kVMOpShr;
      break;
  }
  Emit(opcode, right, left);
  PushType(comparison ? kVMTypeBool : ResultType(opcode, left, right));
}

void Writer::Expression(const ParseTreeNode* node) {
  switch (node->kind) {
    case kNodeConstant:
      Constant(node->value);
      break;
    case kNodeVariable:
    case kNodeSimpleVariable: {
      uint32_t immediate;
      uint32_t operand = VariableReference(node, &immediate);
      Emit(kVMOpPush, kVMTypeVariable, 0, immediate);
      m_g->code->WriteWord(operand);
      PushType(kVMTypeVariable);
      break;
    }
    case kNodeCall:
      Call(node);
      break;
    case kNodeUnary:
      Unary(node);
      break;
    case kNodeBinary:
      Binary(node);
      break;
    default:
      break;
  }
}

void Writer::Store(const ParseTreeNode* target, uint32_t valueType) {
  uint32_t immediate;
  uint32_t operand = VariableReference(target, &immediate);
  Emit(kVMOpPop, kVMTypeVariable, valueType, immediate);
  m_g->code->WriteWord(operand);
}

void Writer::Assignment(const ParseTreeNode* node) {
  const ParseTreeNode* target = &node->children[0];
  const ParseTreeNode* value = &node->children[1];
  if (node->index == kTokenAssign) {
    // The value is evaluated before the target's instance and indices.
    Expression(value);
    Store(target, PopType());
    return;
  }
  // The target's instance and index expressions are compiled, and run, twice: once to read, once to store.
  Expression(target);
  PopType();
  Expression(value);
  uint32_t t = PeekType();
  uint32_t opcode;
  switch (node->index) {
    case kTokenAddAssign:
      opcode = kVMOpAdd;
      break;
    case kTokenSubAssign:
      opcode = kVMOpSub;
      break;
    case kTokenMulAssign:
      opcode = kVMOpMul;
      break;
    case kTokenDivAssign:
      opcode = kVMOpDiv;
      break;
    case kTokenOrAssign:
      opcode = kVMOpOr;
      break;
    case kTokenAndAssign:
      opcode = kVMOpAnd;
      break;
    default:
      opcode = kVMOpXor;
      break;
  }
  bool bitwise = opcode == kVMOpOr || opcode == kVMOpAnd || opcode == kVMOpXor;
  if (bitwise ? t != kVMTypeInt && t != kVMTypeLong : t == kVMTypeBool) ConvertTop(kVMTypeInt);
  t = PopType();
  Emit(opcode, t, kVMTypeVariable);
  Store(target, kVMTypeVariable);
}

void Writer::Condition(const ParseTreeNode* node) {
  Expression(node);
  if (PeekType() != kVMTypeBool) ConvertTop(kVMTypeBool);
  PopType();
}

// The body of a loop or a with, with its break and continue targets, each linked to the enclosing target it
// stands in for until the body ends. itemOnStack: the construct keeps an item on the operand stack meanwhile.
void Writer::Body(const ParseTreeNode* body, CodeLabel* breakTo, CodeLabel* continueTo, bool itemOnStack) {
  breakTo->link = m_g->breakTarget;
  continueTo->link = m_g->continueTarget;
  m_g->breakTarget = breakTo;
  m_g->continueTarget = continueTo;
  if (itemOnStack) ++m_g->stackItems;
  Statement(body);
  if (itemOnStack) --m_g->stackItems;
  m_g->breakTarget = breakTo->link;
  m_g->continueTarget = continueTo->link;
}

// while, do ... until and for: each sets a break and a continue target for its body.
void Writer::Loop(const ParseTreeNode* node) {
  CodeLabel start, next, end;
  start.name = "Start";
  end.name = "End";
  next.name = "Continue";
  next.switchDepth = static_cast<int32_t>(m_g->switchTypes.size());
  switch (node->kind) {
    case kNodeWhile:
      Place(&next);
      Condition(&node->children[0]);
      Branch(kVMOpBf, &end);
      Body(&node->children[1], &end, &next, false);
      Branch(kVMOpB, &next);
      break;
    case kNodeDo:
      Place(&start);
      Body(&node->children[0], &end, &next, false);
      Place(&next);
      Condition(&node->children[1]);
      Branch(kVMOpBf, &start);
      break;
    default:  // for
      Statement(&node->children[0]);
      Place(&start);
      Condition(&node->children[1]);
      Branch(kVMOpBf, &end);
      Body(&node->children[3], &end, &next, false);
      Place(&next);
      Statement(&node->children[2]);
      Branch(kVMOpB, &start);
      break;
  }
  Place(&end);
}

// The counter stays on the operand stack for the whole loop and is dropped at the end label, so a break
// needs no clean-up; a continue goes to the decrement.
void Writer::Repeat(const ParseTreeNode* node) {
  CodeLabel loop, next, end;
  loop.name = "Repeat";
  next.name = "Continue";
  end.name = "End";
  next.switchDepth = static_cast<int32_t>(m_g->switchTypes.size());
  Expression(&node->children[0]);
  ConvertTop(kVMTypeInt);
  PopType();
  Emit(kVMOpDup, kVMTypeInt);
  PushInt(0);
  Emit(kVMOpSle, kVMTypeInt, kVMTypeInt);
  Branch(kVMOpBt, &end);
  Place(&loop);
  Body(&node->children[1], &end, &next, true);
  Place(&next);
  PushInt(1);
  Emit(kVMOpSub, kVMTypeInt, kVMTypeInt);
  Emit(kVMOpDup, kVMTypeInt);
  Emit(kVMOpConv, kVMTypeInt, kVMTypeBool);
  Branch(kVMOpBt, &loop);
  Place(&end);
  Emit(kVMOpPopz, kVMTypeInt);
}

void Writer::With(const ParseTreeNode* node) {
  CodeLabel start, popEnv, breakOut, cleanUpEnd;
  start.name = "Start";
  popEnv.name = "PopEnv";
  breakOut.name = "Break";
  cleanUpEnd.name = "CleanUpEnd";
  popEnv.switchDepth = static_cast<int32_t>(m_g->switchTypes.size());
  Expression(&node->children[0]);
  ConvertTop(kVMTypeInt);
  PopType();
  Branch(kVMOpPushEnv, &popEnv);
  Place(&start);
  Body(&node->children[1], &breakOut, &popEnv, true);
  Place(&popEnv);
  Branch(kVMOpPopEnv, &start);
  if (breakOut.uses > 0) {
    Branch(kVMOpB, &cleanUpEnd);
    Place(&breakOut);
    Emit(kVMOpPopEnv << 24 | kVMPopEnvBreakOut << 16);
    Place(&cleanUpEnd);
  } else {
    Place(&breakOut);
  }
}

// An else-if chain is compiled along the chain, not down it: it may be as long as the text. Every branch
// leaves for the one end label, where the nested form would place one end label per "if" at that spot.
void Writer::IfChain(const ParseTreeNode* node) {
  CodeLabel end;
  end.name = "End";
  for (;;) {
    CodeLabel otherwise;
    otherwise.name = "Else";
    Condition(&node->children[0]);
    Branch(kVMOpBf, &otherwise);
    Statement(&node->children[1]);
    if (node->childCount < 3) {
      Place(&otherwise);
      break;
    }
    Branch(kVMOpB, &end);
    Place(&otherwise);
    const ParseTreeNode* next = &node->children[2];
    if (next->kind != kNodeIf) {
      Statement(next);
      break;
    }
    node = next;
  }
  Place(&end);
}

void Writer::Switch(const ParseTreeNode* node) {
  Expression(&node->children[0]);
  uint32_t a = PopType();
  CodeLabel end;
  end.name = "End";
  int32_t labelCount = 0;
  for (int32_t i = 1; i < node->childCount; ++i) {
    int32_t kind = node->children[i].kind;
    if (kind == kNodeCase || kind == kNodeConstantCase || kind == kNodeDefault) ++labelCount;
  }
  std::vector<CodeLabel> labels(static_cast<size_t>(labelCount));
  // First pass: the tests, in order; a default jumps at once, so cases after it are never tested.
  int32_t n = 0;
  for (int32_t i = 1; i < node->childCount; ++i) {
    const ParseTreeNode* child = &node->children[i];
    if (child->kind == kNodeCase || child->kind == kNodeConstantCase) {
      CodeLabel* label = &labels[static_cast<size_t>(n++)];
      label->name = "Switch Clause";
      Emit(kVMOpDup, a);
      if (child->kind == kNodeCase)
        Expression(&child->children[0]);
      else
        Constant(child->children[0].value);
      uint32_t c = PopType();
      Emit(kVMOpSeq, c, a);
      Branch(kVMOpBt, label);
    } else if (child->kind == kNodeDefault) {
      CodeLabel* label = &labels[static_cast<size_t>(n++)];
      label->name = "Switch Default";
      Branch(kVMOpB, label);
    }
  }
  Branch(kVMOpB, &end);
  // Second pass: the statements, each placing the labels met since the previous statement.
  end.link = m_g->breakTarget;
  m_g->breakTarget = &end;
  m_g->switchTypes.push_back(static_cast<uint8_t>(a));
  ++m_g->stackItems;
  int32_t firstUnplaced = 0;
  n = 0;
  for (int32_t i = 1; i < node->childCount; ++i) {
    const ParseTreeNode* child = &node->children[i];
    if (child->kind == kNodeCase || child->kind == kNodeConstantCase || child->kind == kNodeDefault) {
      ++n;
      continue;
    }
    for (; firstUnplaced < n; ++firstUnplaced) Place(&labels[static_cast<size_t>(firstUnplaced)]);
    Statement(child);
  }
  --m_g->stackItems;
  m_g->switchTypes.pop_back();
  m_g->breakTarget = end.link;
  // Labels that no statement follows lead to the end.
  Place(&end);
  for (; firstUnplaced < n; ++firstUnplaced) Place(&labels[static_cast<size_t>(firstUnplaced)]);
  Emit(kVMOpPopz, a);
}

void Writer::Statement(const ParseTreeNode* node) {
  switch (node->kind) {
    case kNodeCall:
      Call(node);
      Emit(kVMOpPopz, PopType());
      break;
    case kNodeAssign:
      Assignment(node);
      break;
    case kNodeBlock:
      for (int32_t i = 0; i < node->childCount; ++i) Statement(&node->children[i]);
      break;
    case kNodeIf:
      IfChain(node);
      break;
    case kNodeWhile:
    case kNodeDo:
    case kNodeFor:
      Loop(node);
      break;
    case kNodeRepeat:
      Repeat(node);
      break;
    case kNodeWith:
      With(node);
      break;
    case kNodeSwitch:
      Switch(node);
      break;
    case kNodeExit:
      if (m_g->stackItems > 0) m_g->exitWithItems = true;
      Emit(kVMOpExit, kVMTypeInt);
      break;
    case kNodeReturn:
      Expression(&node->children[0]);
      ConvertTop(kVMTypeVariable);
      PopType();
      Emit(kVMOpRet, kVMTypeVariable);
      break;
    case kNodeBreak:
      if (m_g->breakTarget != nullptr) {
        ++m_g->breakTarget->uses;
        Branch(kVMOpB, m_g->breakTarget);
      }
      break;
    case kNodeContinue:
      if (m_g->continueTarget != nullptr) {
        // Leaving switches on the way: their values must not stay on the operand stack.
        for (int32_t i = static_cast<int32_t>(m_g->switchTypes.size()) - 1; i >= m_g->continueTarget->switchDepth; --i)
          Emit(kVMOpPopz, m_g->switchTypes[static_cast<size_t>(i)]);
        Branch(kVMOpB, m_g->continueTarget);
      }
      break;
    case kNodeGlobalVar:
      for (int32_t i = 0; i < node->childCount; ++i) Variable_DeclareGlobal(node->children[i].index);
      break;
    default:
      // var, labels outside a switch and empty statements write nothing.
      break;
  }
}

}  // namespace

CodeGenerator::CodeGenerator() : code(new VMWriteBuffer(16)), debugLines(new VMWriteBuffer(16)) {}

CodeGenerator::~CodeGenerator() {
  delete code;
  delete debugLines;
}

void CodeGen_CompileProgram(CodeGenerator* generator, const ParseTreeNode* root) {
  if (root->kind != kNodeBlock) return;
  Writer writer(generator);
  for (int32_t i = 0; i < root->childCount; ++i) writer.Statement(&root->children[i]);
}

void CodeGen_CompileExpressionCode(CodeGenerator* generator, const ParseTreeNode* root) {
  Writer writer(generator);
  writer.Expression(root);
  writer.ConvertTop(kVMTypeVariable);
}

void CodeGen_Finish(CodeGenerator* generator, VMBuffer** code, VMBuffer** debugLines) {
  generator->code->Finish();
  generator->debugLines->Finish();
  generator->code->m_resultOnTop = !generator->exitWithItems;
  *code = generator->code;
  *debugLines = generator->debugLines;
  generator->code = nullptr;
  generator->debugLines = nullptr;
}
