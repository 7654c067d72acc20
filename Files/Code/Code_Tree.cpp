// The tree interpreter: statements and expressions of a folded parse tree, run directly.
#include "Files/Code/Code_Tree.h"

#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase3.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_VMCall.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Variable/Variable_Access.h"

namespace {

// Statement results.
enum : int32_t {
  // Block goes on only after kRunNormal and hands any other code up to its caller. Loops absorb
  // kRunBreak and kRunContinue, With absorbs both too, and Switch absorbs only kRunBreak, so a
  // continue inside a switch reaches the loop around it.
  kRunNormal = 0,
  kRunFailed = -1,  // an error was reported
  // Also the answer when the stack budget is used up or the game is ending. Code_ExecuteTree
  // counts it as success.
  kRunExit = -2,    // exit or return
  kRunBreak = -3,
  kRunContinue = -4,
};

struct TreeContext {
  // With swaps self and other for the length of its body and puts them back, so every read, store
  // and call takes the current pair from here.
  CInstance* self;
  CInstance* other;
  // Owned by the run: Code_ExecuteTree deletes it at the end.
  CVariableList* locals;  // made by the first store to a local
  CCode* code;
  // Call compares this with the current count to notice that something was cut short while this
  // run was going on.
  uint32_t cutsAtStart;  // Run_Cuts() when the run began
};

// Script calls nest tree runs inside each other on the machine stack. Past this budget (measured from the
// outermost run) the innermost run reports a stack overflow and every run unwinds as if it had ended.
const char* g_StackStart = nullptr;
// Zero means not measured yet; the first outermost run fills it and later runs reuse it.
size_t g_StackBudget = 0;
// Depth of nested Code_ExecuteTree runs. Going from 0 to 1 sets the stack's starting point, and
// coming back to 0 clears the overflow flag.
int32_t g_Runs = 0;
// Stays set until the outermost run ends, so each nested run sees it at its next statement, call
// or expression and unwinds without a second report.
bool g_Overflowed = false;

// Half of the soft stack limit, at most 4 MB; the other half is left for whatever the handlers
// need. A limit of 8 MB gives 4 MB, one of 1 MB gives 512 KB, and an unlimited or unreadable limit
// gives 4 MB.
size_t StackBudget() {
  rlimit limit{};
  size_t budget = 4u << 20;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur / 2 < budget)
    budget = static_cast<size_t>(limit.rlim_cur / 2);
  return budget;
}

bool IsReal(const ScriptValue* v) { return ScriptValue_Kind(v) == kValueReal; }

// The value must already be initialised, since what it holds is released before it becomes real 0.
void Reset(ScriptValue* v) {
  ScriptValue_Free(v);
  ScriptValue_InitReal(v, 0);
}

// A value that releases itself.
struct Temp {
  // Starting as real 0 lets the destructor run on a valid value even when the evaluation meant to
  // fill it returns early.
  Temp() { ScriptValue_InitReal(&v, 0); }
  ~Temp() { ScriptValue_Free(&v); }
  // A copy would release the same held value a second time.
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  ScriptValue v;
};

// False for null and for an instance that is marked or deactivated. A hook that is not installed
// counts as answering no.
bool Usable(CInstance* instance) {
  const VariableInstanceAccess& a = g_VariableInstanceAccess;
  if (instance == nullptr) return false;
  if (a.marked != nullptr && a.marked(instance)) return false;
  return a.deactivated == nullptr || !a.deactivated(instance);
}

class Tree {
 public:
  explicit Tree(TreeContext* context) : m_c(context) {}

  int32_t Program(const ParseTreeNode* root, ScriptValue* result);
  int32_t Evaluate(const ParseTreeNode* node, ScriptValue* out);

 private:
  // A binary node whose left operand is already in out.
  int32_t Operate(const ParseTreeNode* node, ScriptValue* out);
  // Returns kRunFailed so that a caller can report and leave in one statement. A null node is
  // reported at position 0.
  int32_t Fail(const ParseTreeNode* node, const char* message) {
    Error_Compile(m_c->code, node != nullptr ? node->position : 0, message);
    return kRunFailed;
  }
  // True when the machine stack is nearly used up; the first time, the overflow is reported.
  bool Exhausted() {
    if (g_Overflowed) return true;
    auto* frame = static_cast<const char*>(__builtin_frame_address(0));
    // The stack grows downwards, so the start minus this frame is the depth used so far. The
    // result is unsigned: a frame above the start would come out huge and count as used up.
    if (static_cast<size_t>(g_StackStart - frame) < g_StackBudget) return false;
    g_Overflowed = true;
    VM_ReportStackOverflow(m_c->code->name);
    return true;
  }

  int32_t Statement(const ParseTreeNode* node, ScriptValue* result);
  int32_t Block(const ParseTreeNode* node, ScriptValue* result);
  int32_t Assignment(const ParseTreeNode* node, ScriptValue* result);
  int32_t Loop(const ParseTreeNode* node, ScriptValue* result);
  int32_t Repeat(const ParseTreeNode* node, ScriptValue* result);
  int32_t With(const ParseTreeNode* node, ScriptValue* result);
  int32_t Switch(const ParseTreeNode* node, ScriptValue* result);
  int32_t Call(const ParseTreeNode* node, ScriptValue* out);
  // The instance code and array index of a variable node (the index is kArrayNoIndex without one).
  int32_t Reference(const ParseTreeNode* node, int32_t* instance, int32_t* index);
  bool Read(int32_t id, int32_t instance, int32_t index, ScriptValue* out);
  int32_t ReadVariable(const ParseTreeNode* node, ScriptValue* out);
  int32_t UnknownVariable(const ParseTreeNode* node, int32_t index);
  int32_t Store(const ParseTreeNode* node, int32_t instance, int32_t index, const ScriptValue* value);
  // A real condition, or the message at the condition; d receives its value.
  int32_t Real(const ParseTreeNode* node, const char* message, double* d);

  TreeContext* m_c;
};

int32_t Tree::Program(const ParseTreeNode* root, ScriptValue* result) {
  // An empty program succeeds and leaves result as the caller set it, which is real 0 from
  // Code_ExecuteTree.
  if (root != nullptr && root->kind == kNodeEmptyProgram) return kRunNormal;
  if (root == nullptr || root->kind != kNodeBlock) return Fail(root, "This is not a program.");
  return Block(root, result);
}

int32_t Tree::Block(const ParseTreeNode* node, ScriptValue* result) {
  for (int32_t i = 0; i < node->childCount; ++i) {
    // Clearing before each statement makes the block's value that of its last statement alone: "x
    // = 5; var y;" ends with 0, not 5. An early return skips the next clearing, so the value of a
    // return statement survives on its way up.
    Reset(result);
    int32_t r = Statement(&node->children[i], result);
    if (r != kRunNormal) return r;
  }
  return kRunNormal;
}

// d is written only when the answer is kRunNormal, so callers must test the result before using
// it. A failure or an exit inside the expression is passed on unchanged, without adding the
// message.
int32_t Tree::Real(const ParseTreeNode* node, const char* message, double* d) {
  Temp value;
  int32_t r = Evaluate(node, &value.v);
  if (r != kRunNormal) return r;
  if (!IsReal(&value.v)) return Fail(node, message);
  *d = value.v.real;
  return kRunNormal;
}

int32_t Tree::Statement(const ParseTreeNode* node, ScriptValue* result) {
  // Nested statements recurse through here, so this bounds their depth. The overflow has already
  // been reported, hence kRunExit and not a second failure.
  if (Exhausted()) return kRunExit;
  switch (node->kind) {
    case kNodeCall:
      return Call(node, result);
    case kNodeAssign:
      return Assignment(node, result);
    case kNodeBlock:
      return Block(node, result);
    case kNodeIf:
      // An else-if chain is taken along the chain, not down it: it may be as long as the text.
      for (;;) {
        double d;
        int32_t r = Real(&node->children[0], "Expression expected", &d);
        if (r != kRunNormal) return r;
        // An if needs more than 0.5, compared in double precision, while a loop goes on from 0.5
        // upwards (see Below): "if (0.5)" skips its body but "while (0.5)" runs.
        if (d > 0.5) return Statement(&node->children[1], result);
        // Two children mean there is no else part; the third child is the else branch.
        if (node->childCount < 3) return kRunNormal;
        if (node->children[2].kind != kNodeIf) return Statement(&node->children[2], result);
        node = &node->children[2];
      }
    case kNodeWhile:
    case kNodeDo:
    case kNodeFor:
      return Loop(node, result);
    case kNodeRepeat:
      return Repeat(node, result);
    case kNodeWith:
      return With(node, result);
    case kNodeSwitch:
      return Switch(node, result);
    case kNodeExit:
      return kRunExit;
    case kNodeReturn: {
      // The value goes straight into the run's result, and kRunExit then carries control out
      // through every enclosing block, loop and with.
      int32_t r = Evaluate(&node->children[0], result);
      return r != kRunNormal ? r : kRunExit;
    }
    case kNodeBreak:
      return kRunBreak;
    case kNodeContinue:
      return kRunContinue;
    // Nothing to do at run time: Store makes the locals list when a local is first written.
    case kNodeVar:
      return kRunNormal;
    case kNodeGlobalVar:
      // From here on, references with kInstanceGlobalOrSelf to these names resolve to the globals
      // instead of self, in Read and in Store.
      for (int32_t i = 0; i < node->childCount; ++i) Variable_DeclareGlobal(node->children[i].index);
      return kRunNormal;
    case kNodeCase:
      // Switch steps over the labels among its own children, so a case arrives here only when it
      // is not a direct child of a switch.
      return Fail(node, "Case statement only allowed inside switch statement.");
    case kNodeDefault:
      return Fail(node, "Default statement only allowed inside switch statement.");
    default:
      return Fail(node, "Statement expected.");
  }
}

// Conditions of loops are compared in single precision.
bool Below(double d) { return static_cast<float>(d) < 0.5f; }

int32_t Tree::Loop(const ParseTreeNode* node, ScriptValue* result) {
  double d;
  int32_t r;
  switch (node->kind) {
    case kNodeWhile:
      for (;;) {
        // Asked on each pass so that a script loop with no end of its own still stops when the
        // game is ending.
        if (Run_StopForTermination()) return kRunExit;
        if ((r = Real(&node->children[0], "bool expression expected", &d)) != kRunNormal) return r;
        if (Below(d)) return kRunNormal;
        Reset(result);
        r = Statement(&node->children[1], result);
        if (r == kRunBreak) return kRunNormal;
        // A continue falls through to the next test of the condition, just like a body that ended
        // normally.
        if (r != kRunNormal && r != kRunContinue) return r;
      }
    case kNodeDo:
      for (;;) {
        if (Run_StopForTermination()) return kRunExit;
        r = Statement(&node->children[0], result);
        if (r == kRunBreak) return kRunNormal;
        if (r != kRunNormal && r != kRunContinue) return r;
        if ((r = Real(&node->children[1], "bool expression expected", &d)) != kRunNormal) return r;
        // This loop runs until its condition holds, the opposite sense of while, and its body has
        // run once before the first test.
        if (!Below(d)) return kRunNormal;
      }
    default:  // for
      // Children of a for: 0 is the start statement, 1 the condition, 2 the step and 3 the body.
      if ((r = Statement(&node->children[0], result)) != kRunNormal) return r;
      for (;;) {
        if (Run_StopForTermination()) return kRunExit;
        if ((r = Real(&node->children[1], "Expression expected", &d)) != kRunNormal) return r;
        if (Below(d)) return kRunNormal;
        r = Statement(&node->children[3], result);
        if (r == kRunBreak) return kRunNormal;
        // A continue must not return here: the step below still has to run, or the loop's variable
        // would never advance.
        if (r != kRunNormal && r != kRunContinue) return r;
        if ((r = Statement(&node->children[2], result)) != kRunNormal) return r;
      }
  }
}

int32_t Tree::Repeat(const ParseTreeNode* node, ScriptValue* result) {
  double d;
  int32_t r = Real(&node->children[0], "Repeat count must be a number", &d);
  if (r != kRunNormal) return r;
  // The count is taken once, before the first pass, and rounds half to even: 2.5 gives 2 passes
  // and 3.5 gives 4. Zero or a negative count runs none.
  int32_t count = Real_RoundInt32(d);
  for (int32_t i = 0; i < count; ++i) {
    if (Run_StopForTermination()) return kRunExit;
    r = Statement(&node->children[1], result);
    if (r == kRunBreak) return kRunNormal;
    if (r != kRunNormal && r != kRunContinue) return r;
  }
  return kRunNormal;
}

int32_t Tree::With(const ParseTreeNode* node, ScriptValue* result) {
  double d;
  int32_t r = Real(&node->children[0], "Object id expected", &d);
  if (r != kRunNormal) return r;
  int32_t target = Real_RoundInt32(d);
  const VariableInstanceAccess& a = g_VariableInstanceAccess;
  // The candidates are taken before the body runs: the body may create or destroy instances.
  std::vector<CInstance*> candidates;
  // Targets from this base up name one instance, looked up by id; smaller non-negative ones name
  // an object and select its instances.
  if (target >= kUserVariableBase) {
    CInstance* instance = a.find != nullptr ? a.find(target) : nullptr;
    if (Usable(instance)) candidates.push_back(instance);
  } else if (target >= 0 || target == kInstanceAll) {
    InstanceSpan span;
    bool found = target == kInstanceAll ? a.roomInstances != nullptr && a.roomInstances(&span)
                                        : a.objectInstances != nullptr && a.objectInstances(target, &span);
    // The pointers are copied out of the span, so changes to the underlying list during the body
    // do not disturb the loop. The span is read only when the hook said it filled it.
    if (found) candidates.assign(span.items, span.items + span.count);
  } else if (target == kInstanceLocal) {
    return Fail(&node->children[0], "Cannot use local in with statement.");
  } else if (target == kInstanceGlobal) {
    return Fail(&node->children[0], "Cannot use global in with statement.");
  } else if (target == kInstanceOther) {
    candidates.push_back(m_c->other);
  } else if (target != kInstanceNoone) {
    // Negative codes not handled above all mean the current self. With kInstanceNoone the list
    // stays empty and the body never runs.
    candidates.push_back(m_c->self);
  }
  CInstance* savedSelf = m_c->self;
  CInstance* savedOther = m_c->other;
  r = kRunNormal;
  for (CInstance* instance : candidates) {
    // An earlier pass may have destroyed or deactivated this instance since the list was taken, so
    // it is tested again. Targets that stand for the current self or other are run without this
    // test.
    if ((target >= 0 || target == kInstanceAll) && !Usable(instance)) continue;
    m_c->self = instance;
    // In the body, other is the instance that was self when the with began: when A runs a with
    // over B, the body sees self B and other A.
    m_c->other = savedSelf;
    r = Statement(&node->children[1], result);
    if (r == kRunContinue) r = kRunNormal;
    // Leaves the loop instead of returning, so that self and other below are restored on a failure
    // or exit too.
    if (r != kRunNormal) break;
  }
  m_c->self = savedSelf;
  m_c->other = savedOther;
  return r == kRunBreak ? kRunNormal : r;
}

// Labels match when both values have the same kind and are equal: reals exactly, texts byte for byte.
bool Matches(const ScriptValue* a, const ScriptValue* b) {
  uint32_t kind = ScriptValue_Kind(a);
  if (kind != ScriptValue_Kind(b)) return false;
  if (kind == kValueReal) return a->real == b->real;
  // A missing text is compared as an empty one. Values of other kinds never match, not even with
  // themselves.
  if (kind == kValueString)
    return std::strcmp(a->text != nullptr ? a->text : "", b->text != nullptr ? b->text : "") == 0;
  return false;
}

bool IsLabel(int32_t kind) { return kind == kNodeCase || kind == kNodeConstantCase || kind == kNodeDefault; }

int32_t Tree::Switch(const ParseTreeNode* node, ScriptValue* result) {
  Temp value;
  int32_t r = Evaluate(&node->children[0], &value.v);
  if (r != kRunNormal) return r;
  int32_t matched = -1;
  // Labels are tried in text order and a default matches as soon as it is reached, so cases
  // written after it are not compared. For value 2, "default: a; case 2: b;" starts at a and then
  // falls into b.
  for (int32_t i = 1; i < node->childCount && matched < 0; ++i) {
    const ParseTreeNode* child = &node->children[i];
    if (child->kind == kNodeDefault) {
      matched = i;
    } else if (child->kind == kNodeConstantCase) {
      if (Matches(&value.v, &child->children[0].value)) matched = i;
    } else if (child->kind == kNodeCase) {
      // A label whose expression fails is reported and passed over; one that ends the run ends it.
      Temp label;
      r = Evaluate(&child->children[0], &label.v);
      if (r == kRunExit) return r;
      if (r == kRunNormal && Matches(&value.v, &label.v)) matched = i;
    }
  }
  if (matched < 0) return kRunNormal;
  // Execution falls through from the matched label to the end of the switch or to a break; labels
  // met on the way are skipped.
  for (int32_t i = matched + 1; i < node->childCount; ++i) {
    if (IsLabel(node->children[i].kind)) continue;
    r = Statement(&node->children[i], result);
    if (r == kRunBreak) return kRunNormal;
    // A continue is passed up from here to the enclosing loop or with.
    if (r != kRunNormal) return r;
  }
  return kRunNormal;
}

// Evaluates the target's instance and index expressions once. Assignment uses the pair for both
// its read and its store, so a call inside an index is not repeated by "+=".
int32_t Tree::Reference(const ParseTreeNode* node, int32_t* instance, int32_t* index) {
  *index = kArrayNoIndex;
  // The simple form carries its instance code in the node and has no index. Otherwise child 0
  // gives the instance and the children after it the array indices.
  if (node->kind == kNodeSimpleVariable) {
    *instance = node->instance;
    return kRunNormal;
  }
  Temp value;
  const ParseTreeNode* part = &node->children[0];
  int32_t r = Evaluate(part, &value.v);
  if (r != kRunNormal) return r;
  if (!IsReal(&value.v)) return Fail(part, "Wrong type of variable index");
  *instance = Real_RoundInt32(value.v.real);
  // Two indices are packed into one number, row times kArrayRowSize plus column: with rows of
  // 32000, [2, 5] becomes 2 * 32000 + 5 = 64005, and a single [7] stays 7. Keeping each index
  // below the row size makes the pair unambiguous.
  for (int32_t i = 1; i < node->childCount; ++i) {
    part = &node->children[i];
    if ((r = Evaluate(part, &value.v)) != kRunNormal) return r;
    if (!IsReal(&value.v)) return Fail(part, "Wrong type of array index");
    // Rounding comes before the range tests, so -0.4 becomes 0 and is accepted, while -1 is
    // refused.
    int32_t k = Real_RoundInt32(value.v.real);
    if (k < 0) return Fail(part, "Negative array index");
    if (k >= kArrayRowSize) return Fail(part, "Array index >= 32000");
    *index = i == 1 ? k : *index * kArrayRowSize + k;
  }
  return kRunNormal;
}

bool Tree::Read(int32_t id, int32_t instance, int32_t index, ScriptValue* out) {
  // Whatever out held is released first, so it must be initialised on entry, and the branches that
  // find nothing set it to real 0 again because the caller will still free it.
  ScriptValue_Free(out);
  switch (instance) {
    case kInstanceLocal:
      if (m_c->locals == nullptr) {
        ScriptValue_InitReal(out, 0);
        return false;
      }
      return m_c->locals->Get(id, index, out);
    case kInstanceGlobalOrSelf:
      // Decided at each read, not when the code was compiled: a name declared with globalvar is
      // global, any other belongs to self. Store follows the same rule, so both reach the same
      // variable.
      if (Variable_IsDeclaredGlobal(id)) return Variable_GetGlobal(id, index, out);
      return Variable_GetValue(m_c->self, id, index, out);
    case kInstanceGlobal:
      return Variable_GetGlobal(id, index, out);
    case kInstanceOther:
      return Variable_GetValue(m_c->other, id, index, out);
    case kInstanceSelf:
      return Variable_GetValue(m_c->self, id, index, out);
    default:
      if (instance == kInstanceAll || instance >= 0) return Variable_GetOnTarget(instance, id, index, out);
      ScriptValue_InitReal(out, 0);
      return false;
  }
}

int32_t Tree::UnknownVariable(const ParseTreeNode* node, int32_t index) {
  std::string message = std::string("Unknown variable ") + Code_Variable_GetName(node->index);
  // The index is mentioned only when one was written, since a plain read cannot be out of bounds.
  if (index != kArrayNoIndex) message += " or array index out of bounds";
  return Fail(node, message.c_str());
}

int32_t Tree::ReadVariable(const ParseTreeNode* node, ScriptValue* out) {
  int32_t instance, index;
  int32_t r = Reference(node, &instance, &index);
  if (r != kRunNormal) return r;
  if (Read(node->index, instance, index, out)) return kRunNormal;
  // With the game's option that makes unset variables errors, a failed read gives 0 here.
  if (g_UnsetVariableIsError) {
    Reset(out);
    return kRunNormal;
  }
  return UnknownVariable(node, index);
}

int32_t Tree::Store(const ParseTreeNode* node, int32_t instance, int32_t index, const ScriptValue* value) {
  int32_t id = node->index;
  bool stored = true;
  switch (instance) {
    case kInstanceLocal:
      if (m_c->locals == nullptr) m_c->locals = new CVariableList();
      m_c->locals->Set(id, index, value);
      break;
    case kInstanceGlobalOrSelf:
      if (Variable_IsDeclaredGlobal(id))
        Variable_SetGlobal(id, index, value);
      else
        stored = Variable_SetValue(m_c->self, id, index, value);
      break;
    case kInstanceGlobal:
      Variable_SetGlobal(id, index, value);
      break;
    case kInstanceOther:
      stored = Variable_SetValue(m_c->other, id, index, value);
      break;
    case kInstanceSelf:
      stored = Variable_SetValue(m_c->self, id, index, value);
      break;
    default:
      if (instance == kInstanceAll || instance >= 0)
        stored = Variable_SetOnTarget(instance, id, index, value);
      else
        stored = false;  // noone, and codes that name nothing
      break;
  }
  // Only stores to an instance or target can fail here; local and global stores give no result and
  // leave stored true.
  return stored ? kRunNormal : Fail(node, "Cannot assign to the variable");
}

int32_t Tree::Assignment(const ParseTreeNode* node, ScriptValue* result) {
  const ParseTreeNode* target = &node->children[0];
  int32_t instance, index;
  int32_t r = Reference(target, &instance, &index);
  if (r != kRunNormal) return r;
  Temp value;
  // The right side runs before the old value is read. If x is 1 and f sets x to 10 and returns 2,
  // then "x += f()" stores 12, not 3.
  if ((r = Evaluate(&node->children[1], &value.v)) != kRunNormal) return r;
  Temp stored;
  if (node->index == kTokenAssign) {
    ScriptValue_Copy(&stored.v, &value.v);
  } else {
    if (!Read(target->index, instance, index, &stored.v)) {
      if (g_UnsetVariableIsError) return kRunNormal;
      return UnknownVariable(target, index);
    }
    int32_t op;
    // Turns the compound token into its plain operator, which then works in place on stored. Any
    // token not listed is taken as exclusive or.
    switch (node->index) {
      case kTokenAddAssign:
        op = kTokenPlus;
        break;
      case kTokenSubAssign:
        op = kTokenMinus;
        break;
      case kTokenMulAssign:
        op = kTokenTimes;
        break;
      case kTokenDivAssign:
        op = kTokenDivide;
        break;
      case kTokenOrAssign:
        op = kTokenBitOr;
        break;
      case kTokenAndAssign:
        op = kTokenBitAnd;
        break;
      default:
        op = kTokenBitXor;
        break;
    }
    // An operator error is reported, and the statement goes on with the value it had.
    Code_ApplyOperator(m_c->code, node->children[1].position, op, &stored.v, &value.v);
  }
  if ((r = Store(target, instance, index, &stored.v)) != kRunNormal) return r;
  // Hands the assigned value up as the statement's value, which a program ending in an assignment
  // returns.
  ScriptValue_Copy(result, &stored.v);
  return kRunNormal;
}

int32_t Tree::Call(const ParseTreeNode* node, ScriptValue* out) {
  if (Exhausted()) return kRunExit;
  ScriptValue args[kArgumentSlots];
  // Arguments beyond kArgumentSlots are neither evaluated nor passed.
  int32_t count = node->childCount < kArgumentSlots ? node->childCount : kArgumentSlots;
  // All slots are set before any is evaluated, because evaluation may stop halfway and the loop at
  // the end frees every one of them.
  for (int32_t i = 0; i < count; ++i) ScriptValue_InitReal(&args[i], 0);
  int32_t r = kRunNormal;
  for (int32_t i = 0; i < count && r == kRunNormal; ++i) r = Evaluate(&node->children[i], &args[i]);
  if (r == kRunNormal) {
    int32_t index = node->index;
    Reset(out);
    // One index space covers three kinds of callee: built-ins first, then scripts from
    // kCallableScriptBase, then extension functions from kCallableExtensionBase, each offset by
    // its base. A built-in's handler returns no status, so only the other two can set kRunFailed
    // here.
    if (index < kCallableScriptBase) {
      BuiltInFunction* function = &g_BuiltInFunctions[index];
      g_CurrentFunction = function;
      ++function->callCount;
      function->handler(out, m_c->self, m_c->other, count, args);
    } else if (index < kCallableExtensionBase) {
      if (!Script_Execute(index - kCallableScriptBase, m_c->self, m_c->other, count, out, args)) r = kRunFailed;
    } else if (!Extension_CallInterpreted(index - kCallableExtensionBase, m_c->self, m_c->other, count, args, out)) {
      r = kRunFailed;
    }
    // A run cut short by a stack overflow ends the caller too; so does a call that returns once a cut was
    // counted in this run: what it handed back may be cut short, and no statement may use it.
    if (r == kRunNormal && (g_Overflowed || Run_Cuts() != m_c->cutsAtStart)) r = kRunExit;
  }
  for (int32_t i = 0; i < count; ++i) ScriptValue_Free(&args[i]);
  return r;
}

int32_t Tree::Operate(const ParseTreeNode* node, ScriptValue* out) {
  Temp right;
  int32_t r = Evaluate(&node->children[1], &right.v);
  if (r != kRunNormal) return r;
  // Both operands are always evaluated: "&&" and "||" do not stop early.
  return Code_ApplyOperator(m_c->code, node->children[1].position, node->index, out, &right.v) ? kRunNormal
                                                                                               : kRunFailed;
}

int32_t Tree::Evaluate(const ParseTreeNode* node, ScriptValue* out) {
  // Guards nesting that goes down the tree, such as deep parentheses or calls within arguments.
  if (Exhausted()) return kRunExit;
  switch (node->kind) {
    case kNodeConstant:
      ScriptValue_Copy(out, &node->value);
      return kRunNormal;
    case kNodeCall:
      return Call(node, out);
    case kNodeVariable:
    case kNodeSimpleVariable:
      return ReadVariable(node, out);
    case kNodeUnary: {
      const ParseTreeNode* operand = &node->children[0];
      // The operand is evaluated into out and the operator then works on it in place.
      int32_t r = Evaluate(operand, out);
      if (r != kRunNormal) return r;
      return Code_ApplyUnaryOperator(m_c->code, operand->position, node->index, out) ? kRunNormal : kRunFailed;
    }
    case kNodeBinary: {
      // The usual short case, handled without building a list.
      if (node->children[0].kind != kNodeBinary) {
        int32_t r = Evaluate(&node->children[0], out);
        return r != kRunNormal ? r : Operate(node, out);
      }
      // A left-leaning run (a + b + c ...) is taken along the run, not down it: it may be as long as the text.
      std::vector<const ParseTreeNode*> run;
      ParseTree_BinaryRun(node, &run);
      int32_t r = Evaluate(&run.back()->children[0], out);
      // Goes from the innermost node outwards, with out as the running left operand. For a - b -
      // c, a is loaded first, then b is subtracted, then c, which keeps the left-to-right order.
      for (auto it = run.rbegin(); it != run.rend() && r == kRunNormal; ++it) r = Operate(*it, out);
      return r;
    }
    default:
      return Fail(node, "(Sub-)expression expected.");
  }
}

}  // namespace

bool Code_ExecuteTree(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  // No code is a success with nothing done; result is not touched.
  if (code == nullptr) return true;
  if (!code->compiled) {
    Error_Compile(code, 0, "Internal Error: Executing non-compiled code->");
    return false;
  }
  // A constant needs neither an instance nor a run, so it is answered before self and other are
  // checked.
  if (code->kind == kCodeConstant) {
    if (result != nullptr) ScriptValue_Copy(result, &code->constant);
    return true;
  }
  if (self == nullptr || other == nullptr) {
    Error_Compile(code, 0, "Internal Error: Executing code for nil instance.");
    return false;
  }
  // Only the outermost run sets the starting point, so nested scripts share one budget. No path
  // between here and the matching decrement returns early; one that did would leave the count
  // raised, and later runs would measure from a stale point.
  if (g_Runs++ == 0) {
    g_StackStart = static_cast<const char*>(__builtin_frame_address(0));
    if (g_StackBudget == 0) g_StackBudget = StackBudget();
    g_Overflowed = false;
  }
  TreeContext context{self, other, nullptr, code, Run_Cuts()};
  Tree tree(&context);
  // Stands in for result when the caller wants no value, so the tree always has somewhere to
  // write.
  Temp own;
  ScriptValue* value = result != nullptr ? result : &own.v;
  Reset(value);
  int32_t r;
  // Any kind other than an expression is run as a program; an expression is evaluated directly and
  // its value is the result.
  if (code->kind != kCodeExpression) {
    r = tree.Program(code->parseTree, value);
  } else if (code->parseTree != nullptr) {
    r = tree.Evaluate(code->parseTree, value);
  } else {
    Error_Compile(code, 0, "(Sub-)expression expected.");
    r = kRunFailed;
  }
  // Null when the run never stored to a local, which delete accepts.
  delete context.locals;
  if (--g_Runs == 0) g_Overflowed = false;
  // Only a reported failure gives false. An exit, a return, a stray break or continue at the top
  // level, and an unwinding after stack overflow all count as success.
  return r != kRunFailed;
}
