// Translating a code unit before it first runs: a copy of its words with an end word behind them, slots
// for the local variables its instructions name, and the first word of each common instruction sequence
// made one of the machine's private opcodes (Code_VM.h); the loop's handler for it does the sequence at
// once. Only the opcode byte of that word changes (and, for a sequence that starts with a variable push,
// its unused second type field records the form of the constant and which of the first argument slots it
// reads, if one; a compare-and-branch's first type field names its comparison and branch; a push of an
// argument slot carries the slot's number in its immediate), so every
// instruction stays where it was: a branch into the middle of a sequence runs its instructions one by one.
// A script call keeps its operand too: its opcode says the loop may make the frame itself, and its
// immediate where the call's link to its callee is (VMCallLink).
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_VMExpression.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

bool g_VMFuse = true;
uint64_t g_VMCodeGeneration = 1;

namespace {

class Words {
 public:
  Words(const uint8_t* code, uint32_t length) : m_code(code), m_count(length / 4) {}
  uint32_t At(uint32_t i) const { return i < m_count ? VM_Get32(m_code + 4 * i) : 0; }
  uint32_t Count() const { return m_count; }

 private:
  const uint8_t* m_code;
  uint32_t m_count;
};

uint32_t Op(uint32_t word) { return word >> 24; }
uint32_t Types(uint32_t word) { return (word >> 16) & 0xFF; }

// The instruction shapes the sequences are made of. Each returns its length in words, 0 when it does not
// match.
struct Shapes {
  const Words& w;

  // push.v of a simple variable: instance in the word, no index, no id bias, second type field unused.
  uint32_t VarPush(uint32_t i) const {
    uint32_t word = w.At(i);
    if (Op(word) != kVMOpPush || Types(word) != kVMTypeVariable) return 0;
    return (w.At(i + 1) & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex) ? 2 : 0;
  }
  // push.v of an element: instance in the word, the index from the stack.
  uint32_t ElementPush(uint32_t i) const {
    uint32_t word = w.At(i);
    if (Op(word) != kVMOpPush || Types(word) != kVMTypeVariable) return 0;
    return (w.At(i + 1) & 0xE0000000u) == kVMVarInstanceInWord ? 2 : 0;
  }
  uint32_t VarPop(uint32_t i) const {
    uint32_t word = w.At(i);
    if (Op(word) != kVMOpPop || Types(word) != (kVMTypeVariable << 4 | kVMTypeVariable)) return 0;
    return (w.At(i + 1) & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex) ? 2 : 0;
  }
  // push.v of an element of the instance on the stack below the index.
  uint32_t StackElementPush(uint32_t i) const {
    uint32_t word = w.At(i);
    if (Op(word) != kVMOpPush || Types(word) != kVMTypeVariable) return 0;
    return (w.At(i + 1) & 0xE0000000u) == 0 ? 2 : 0;
  }
  // pop.v.v, pop.v.i or pop.v.d of an element of the instance on the stack below the index.
  uint32_t StackElementPop(uint32_t i) const {
    uint32_t word = w.At(i);
    uint32_t value = (word >> 20) & 0xF;
    if (Op(word) != kVMOpPop || ((word >> 16) & 0xF) != kVMTypeVariable ||
        (value != kVMTypeVariable && value != kVMTypeInt && value != kVMTypeDouble))
      return 0;
    return (w.At(i + 1) & 0xE0000000u) == 0 ? 2 : 0;
  }
  // push.e (1 word) or push.i (2 words) of a constant.
  uint32_t Constant(uint32_t i) const {
    uint32_t word = w.At(i);
    if (Op(word) != kVMOpPush) return 0;
    if (Types(word) == kVMTypeImmediate) return 1;
    return Types(word) == kVMTypeInt ? 2 : 0;
  }
  bool Arithmetic(uint32_t word, uint32_t types) const {
    uint32_t op = Op(word);
    return op >= kVMOpMul && op <= kVMOpSub && Types(word) == types;
  }
  bool Comparison(uint32_t word, uint32_t types) const {
    uint32_t op = Op(word);
    return op >= kVMOpSlt && op <= kVMOpSgt && Types(word) == types;
  }
  bool Is(uint32_t i, uint32_t op, uint32_t types) const { return Op(w.At(i)) == op && Types(w.At(i)) == types; }
};

constexpr uint32_t kValueInt = kVMTypeVariable << 4 | kVMTypeInt;  // left a value, right an int32
constexpr uint32_t kValueValue = kVMTypeVariable << 4 | kVMTypeVariable;
constexpr uint32_t kConvValueToInt = kVMTypeInt << 4 | kVMTypeVariable;
constexpr uint32_t kIntInt = kVMTypeInt << 4 | kVMTypeInt;

// The length in words of an element read in the generator's form starting at word i (push.e instance, the
// index from simple variables, push.v stacktop.a[]): 13 for two indices, 6 for one; 0 for none.
// With store, the same form ending in the element's pop (the value below the instance).
uint32_t StackElementRead(const Words& w, uint32_t i, bool store = false) {
  Shapes s{w};
  uint32_t word = w.At(i);
  if (Op(word) != kVMOpPush || Types(word) != kVMTypeImmediate || !s.VarPush(i + 1) ||
      !s.Is(i + 3, kVMOpConv, kConvValueToInt))
    return 0;
  auto access = [&s, store](uint32_t at) { return store ? s.StackElementPop(at) : s.StackElementPush(at); };
  if (s.Is(i + 4, kVMOpPush, kVMTypeInt) && w.At(i + 5) == static_cast<uint32_t>(kArrayRowSize) &&
      s.Is(i + 6, kVMOpMul, kIntInt) && s.VarPush(i + 7) && s.Is(i + 9, kVMOpConv, kConvValueToInt) &&
      s.Is(i + 10, kVMOpAdd, kIntInt) && access(i + 11))
    return 13;
  return access(i + 4) ? 6 : 0;
}

// The fused opcode for the sequence at word i, with its length in words; 0 when none starts there.
uint32_t Match(const Words& w, uint32_t i, uint32_t* length, bool* intConstant) {
  Shapes s{w};
  *intConstant = false;
  if (uint32_t var = s.VarPush(i)) {
    if ((w.At(i) & 0x00F00000u) != 0) return 0;  // the second type field carries the constant's form
    if (uint32_t c = s.Constant(i + var)) {
      uint32_t at = i + var + c;
      uint32_t op = w.At(at);
      *intConstant = c == 2;
      if (s.Comparison(op, kValueInt) && (Op(w.At(at + 1)) == kVMOpBt || Op(w.At(at + 1)) == kVMOpBf)) {
        *length = at + 2 - i;
        return kVMFuseCompareBranch;
      }
      if ((Op(op) == kVMOpAdd || Op(op) == kVMOpSub) && Types(op) == kValueInt && s.VarPop(at + 1) &&
          w.At(at + 2) == w.At(i + 1) && (w.At(at + 1) & 0xFFFF) == (w.At(i) & 0xFFFF)) {
        // Then a branch back to the loop's test of the same variable against a constant.
        uint32_t b = at + 3, branch = w.At(b);
        int64_t test = static_cast<int64_t>(b) + (static_cast<int32_t>(branch << 8) >> 8);
        if (Op(branch) == kVMOpB && test >= 0 && test + 4 < w.Count()) {
          auto t = static_cast<uint32_t>(test);
          uint32_t c2 = w.At(t) == w.At(i) && w.At(t + 1) == w.At(i + 1) ? s.Constant(t + 2) : 0;
          if (c2 != 0 && s.Comparison(w.At(t + 2 + c2), kValueInt) &&
              (Op(w.At(t + 3 + c2)) == kVMOpBt || Op(w.At(t + 3 + c2)) == kVMOpBf)) {
            *length = at + 4 - i;
            return kVMFuseIncrementLoop;
          }
        }
        *length = at + 3 - i;
        return kVMFuseIncrement;
      }
      if (s.Arithmetic(op, kValueInt) || s.Comparison(op, kValueInt)) {
        *length = at + 1 - i;
        return kVMFuseVarConstOp + VM_FuseOperator(Op(op));
      }
      return 0;
    }
    if (s.Is(i + 2, kVMOpConv, kConvValueToInt)) {
      // push.v j; conv.v.i; push.i 32000; mul.i.i; push.v k; conv.v.i; add.i.i; push.v a[]
      if (s.Is(i + 3, kVMOpPush, kVMTypeInt) && w.At(i + 4) == static_cast<uint32_t>(kArrayRowSize) &&
          s.Is(i + 5, kVMOpMul, kIntInt) && s.VarPush(i + 6) && s.Is(i + 8, kVMOpConv, kConvValueToInt) &&
          s.Is(i + 9, kVMOpAdd, kIntInt) && s.ElementPush(i + 10)) {
        *length = 12;
        return kVMFuseIndex2;
      }
      if (s.ElementPush(i + 3)) {
        *length = 5;
        return kVMFuseIndex1;
      }
      return 0;
    }
    if (s.VarPush(i + var)) {
      uint32_t op = w.At(i + 4);
      if (s.Arithmetic(op, kValueValue) || s.Comparison(op, kValueValue)) {
        *length = 5;
        return kVMFuseVarVarOp + VM_FuseOperator(Op(op));
      }
    }
    return 0;
  }
  uint32_t word = w.At(i);
  if (uint32_t element = StackElementRead(w, i)) {
    *length = element;
    return element == 13 ? kVMFuseStackIndex2 : kVMFuseStackIndex1;
  }
  if (uint32_t element = StackElementRead(w, i, true)) {
    *length = element;
    return element == 13 ? kVMFuseStackStore2 : kVMFuseStackStore1;
  }
  if (Op(word) == kVMOpAdd && Types(word) == kValueValue && Op(w.At(i + 1)) == kVMOpRet &&
      Types(w.At(i + 1)) == kVMTypeVariable) {
    *length = 2;
    return kVMFuseAddReturn;
  }
  if ((Op(word) == kVMOpAdd || Op(word) == kVMOpSub || Op(word) == kVMOpMul) && Types(word) == kValueValue &&
      s.VarPop(i + 1)) {
    *length = 3;
    return kVMFuseOpStore + VM_FuseOperator(Op(word));
  }
  if (Op(word) == kVMOpPush && Types(word) == kVMTypeImmediate && s.Arithmetic(w.At(i + 1), kValueInt)) {
    *length = 2;
    return kVMFuseConstOp + VM_FuseOperator(Op(w.At(i + 1)));
  }
  return 0;
}

}  // namespace

namespace {

uint32_t InstructionWords(uint32_t word) {
  return (4 + ((word >> 24 & 0x40) != 0 ? VM_OperandSize((word >> 16) & 0xF) : 0)) / 4;
}

// A code no variable's instance has: the instance comes from the stack or is biased.
constexpr int32_t kInstanceNotInWord = kInstanceAll - 100;

// The instance a push.v or pop.v word names in its immediate, or kInstanceNotInWord.
int32_t InstanceInWord(uint32_t word, uint32_t operand) {
  if ((operand & (kVMVarInstanceInWord | kVMVarInstanceIdBias)) != kVMVarInstanceInWord) return kInstanceNotInWord;
  return static_cast<int16_t>(word & 0xFFFF);
}

// Slots for the local variables: one per id, for each push.v and pop.v naming a local list variable in its
// word, and for the element read of a fused sequence whose instance (pushed before it) is the locals.
class LocalSlots {
 public:
  explicit LocalSlots(VMBuffer* buffer) : m_buffer(buffer) {}
  void Assign(uint32_t wordIndex, uint32_t operand) {
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
    if (id < kVariableListIds) return;
    auto [found, added] = m_slots.try_emplace(id, static_cast<int32_t>(m_ids.size()));
    if (added) {
      if (m_ids.size() >= 32767) {
        m_slots.erase(found);
        return;
      }
      m_ids.push_back(id);
    }
    Set(wordIndex, found->second);
  }
  // A push of argumentN.
  void AssignArgument(uint32_t wordIndex, int32_t argument) { Set(wordIndex, -2 - argument); }
  void Finish() {
    m_buffer->m_localCount = static_cast<int32_t>(m_ids.size());
    if (m_ids.empty()) return;
    m_buffer->m_localIds = static_cast<int32_t*>(MEM_ALLOC(static_cast<uint32_t>(m_ids.size() * 4), false));
    std::memcpy(m_buffer->m_localIds, m_ids.data(), m_ids.size() * 4);
  }

 private:
  void Set(uint32_t wordIndex, int32_t value) {
    if (m_buffer->m_slotAt == nullptr) {
      size_t words = static_cast<size_t>(m_buffer->m_size) / 4 + 1;
      m_buffer->m_slotAt = static_cast<int16_t*>(MEM_ALLOC(static_cast<uint32_t>(words * 2), false));
      std::memset(m_buffer->m_slotAt, 0xFF, words * 2);  // -1 everywhere
    }
    m_buffer->m_slotAt[wordIndex] = static_cast<int16_t>(value);
  }

  VMBuffer* m_buffer;
  std::unordered_map<int32_t, int32_t> m_slots;
  std::vector<int32_t> m_ids;
};

// The longest expression starting at word i (see Code_VMExpression.h), at least two instructions with an
// operator among them; its length in words, 0 when none starts there. Variables are read the way the
// loop's simple reads do: list variables of the locals (by their slots), self, the globals and -6, the
// argument slots, and self's built-in variables through their getters.
class ExpressionParser {
 public:
  ExpressionParser(const Words& w, const VMBuffer* buffer) : m_w(w), m_buffer(buffer) {}

  uint32_t Parse(uint32_t i, VMExpression* best, std::vector<VMExpressionStep>* bestSteps) {
    m_nodes.clear();
    m_stack.clear();
    m_types.clear();
    uint32_t bestLength = 0;
    int32_t operators = 0;
    for (uint32_t at = i; m_nodes.size() < kMaxNodes;) {
      uint32_t used = Step(at, &operators);
      if (used == 0) break;
      at += used;
      // The ends possible here; a longer one found later replaces them. A value alone is no program.
      VMExpression e{};
      uint32_t length = 0;
      if (operators > 0 && m_types.size() == 1 && m_types[0] == kVMTypeVariable) {
        length = at - i;
        e.end = kVMExpressionPush;
        if (Store(at, &e)) length += 2;
      } else if (m_types.size() == 2 && Compare(at, &e)) {
        length = at - i + 2;
        e.branchAt = static_cast<int32_t>(4 * (at + 1));
      }
      if (length > bestLength) {
        m_steps.clear();
        if (m_stack.size() == 2) {
          // The right operand aside, the left in the accumulator.
          Emit(m_stack[1], &m_steps);
          m_steps.push_back(VMExpressionStep{kVMStepPush, 0, 0, 0, 0});
        }
        Emit(m_stack[0], &m_steps);
        if (AsideDepth(m_steps) <= kVMExpressionAside) {
          bestLength = length;
          e.length = static_cast<int32_t>(4 * length);
          *best = e;
          *bestSteps = m_steps;
        }
      }
    }
    return bestLength;
  }

 private:
  static constexpr size_t kMaxNodes = 32;
  static constexpr size_t kMaxDepth = kVMExpressionAside;

  // A node of the expression tree: a leaf operand, an operator over two nodes, or an element read (the
  // leaf fields name the array variable, the index nodes are left and, for two indices, right).
  struct Node {
    bool leaf;
    uint8_t op;       // kVMStepAdd .. kVMStepMod, or kVMStepElement1 / kVMStepElement2
    uint8_t operand;  // kVMOperand* of a leaf or of the array
    int16_t slot;
    int32_t id;
    double constant;
    int32_t left, right;
  };

  // The steps that leave the node's real in the accumulator; an operator whose operands are both
  // operators puts its right one aside.
  void Emit(int32_t n, std::vector<VMExpressionStep>* out) const {
    const Node& x = m_nodes[static_cast<size_t>(n)];
    auto step = [out](uint8_t op, const Node& operand) {
      VMExpressionStep s{VM_StepCode(op, operand.operand), operand.slot, operand.id, operand.constant, 0};
      double d = operand.constant < 0 ? -operand.constant : operand.constant;
      if (op == kVMStepMod && operand.operand == kVMOperandConstant && d >= 1 && d < 2147483648.0 &&
          d == static_cast<double>(static_cast<int64_t>(d))) {
        s.id = static_cast<int32_t>(d);
        s.modMagic = VM_ModMagic(static_cast<uint32_t>(d));
      }
      out->push_back(s);
    };
    if (x.leaf) {
      step(kVMStepLoad, x);
      return;
    }
    if (x.op == kVMStepElement1 || x.op == kVMStepElement2) {
      if (x.op == kVMStepElement2) {
        Emit(x.right, out);
        out->push_back(VMExpressionStep{kVMStepPush, 0, 0, 0, 0});
      }
      Emit(x.left, out);
      step(x.op, x);
      return;
    }
    const Node& l = m_nodes[static_cast<size_t>(x.left)];
    const Node& r = m_nodes[static_cast<size_t>(x.right)];
    if (r.leaf) {
      Emit(x.left, out);
      step(x.op, r);
    } else if (l.leaf) {
      Emit(x.right, out);
      step(static_cast<uint8_t>(x.op - kVMStepAdd + kVMStepAddR), l);
    } else {
      Emit(x.right, out);
      out->push_back(VMExpressionStep{kVMStepPush, 0, 0, 0, 0});
      Emit(x.left, out);
      out->push_back(VMExpressionStep{VM_StepCode(x.op, kVMOperandAside), 0, 0, 0, 0});
    }
  }

  static int32_t AsideDepth(const std::vector<VMExpressionStep>& steps) {
    int32_t depth = 0, deepest = 0;
    for (const VMExpressionStep& step : steps) {
      if (step.code == kVMStepPush) deepest = std::max(deepest, ++depth);
      if (step.code != kVMStepPush && step.code % kVMOperandKinds == kVMOperandAside) --depth;
    }
    return deepest;
  }

  void Leaf(const Node& node, uint32_t type) {
    m_stack.push_back(static_cast<int32_t>(m_nodes.size()));
    m_nodes.push_back(node);
    m_types.push_back(type);
  }

  // Takes the instruction at word at into the tree; its length in words, 0 when it cannot be taken.
  uint32_t Step(uint32_t at, int32_t* operators) {
    uint32_t word = m_w.At(at);
    uint32_t op = Op(word), first = (word >> 16) & 0xF;
    Node node{};
    node.leaf = true;
    node.operand = kVMOperandConstant;
    if (uint32_t element = StackElementRead(m_w, at)) {
      if (m_types.size() >= kMaxDepth || !Element(at, element, &node)) return 0;
      m_stack.push_back(static_cast<int32_t>(m_nodes.size()));
      m_nodes.push_back(node);
      m_types.push_back(kVMTypeVariable);
      return element;
    }
    if (op == kVMOpPush && (word & 0x00F00000u) == 0) {
      if (m_types.size() >= kMaxDepth) return 0;
      uint32_t used = 0;
      uint32_t type = first;
      switch (first) {
        case kVMTypeVariable:
          if (!Load(at, &node)) return 0;
          used = 2;
          break;
        case kVMTypeImmediate:
          node.constant = static_cast<int16_t>(word & 0xFFFF);
          type = kVMTypeInt;
          used = 1;
          break;
        case kVMTypeInt:
          node.constant = static_cast<int32_t>(m_w.At(at + 1));
          used = 2;
          break;
        case kVMTypeDouble: {
          uint64_t bits = static_cast<uint64_t>(m_w.At(at + 2)) << 32 | m_w.At(at + 1);
          std::memcpy(&node.constant, &bits, 8);
          used = 3;
          break;
        }
        default:
          return 0;
      }
      if (at + used > m_w.Count()) return 0;
      Leaf(node, type);
      return used;
    }
    // A constant made a value: the real it holds.
    if (op == kVMOpConv && ((word >> 20) & 0xF) == kVMTypeVariable && !m_types.empty() && m_types.back() == first &&
        (first == kVMTypeInt || first == kVMTypeDouble)) {
      m_types.back() = kVMTypeVariable;
      return 1;
    }
    // An operator whose result is a value (one of its operands is): a real like the operands.
    if (op >= kVMOpMul && op <= kVMOpSub && m_types.size() >= 2) {
      uint32_t right = first, left = (word >> 20) & 0xF;
      if (m_types.back() != right || m_types[m_types.size() - 2] != left) return 0;
      if (left != kVMTypeVariable && right != kVMTypeVariable) return 0;
      static constexpr uint8_t kOperators[] = {kVMStepMul, kVMStepDiv, kVMStepRem, kVMStepMod, kVMStepAdd, kVMStepSub};
      node.leaf = false;
      node.op = kOperators[op - kVMOpMul];
      node.right = m_stack.back();
      m_stack.pop_back();
      node.left = m_stack.back();
      m_stack.back() = static_cast<int32_t>(m_nodes.size());
      m_nodes.push_back(node);
      m_types.pop_back();
      m_types.back() = kVMTypeVariable;
      ++*operators;
      return 1;
    }
    return 0;
  }

  int32_t SlotAt(uint32_t at) const { return m_buffer->m_slotAt != nullptr ? m_buffer->m_slotAt[at] : -1; }

  // A push.v of a simple variable the program can read.
  bool Load(uint32_t at, Node* node) {
    Shapes s{m_w};
    if (!s.VarPush(at)) return false;
    uint32_t word = m_w.At(at), operand = m_w.At(at + 1);
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);
    int32_t slot = SlotAt(at);
    node->id = id;
    if (slot <= -2) {
      node->operand = kVMOperandArgument;
      node->slot = static_cast<int16_t>(-2 - slot);
      return true;
    }
    if (id >= kVariableListIds) {
      if (instance == kInstanceLocal) {
        node->operand = kVMOperandLocal;
        node->slot = static_cast<int16_t>(slot);
        return slot >= 0;
      }
      node->operand = kVMOperandList;
      node->slot = static_cast<int16_t>(instance);
      return instance == kInstanceSelf || instance == kInstanceGlobal || instance == kInstanceGlobalOrSelf;
    }
    node->operand = kVMOperandBuiltIn;
    return (instance == kInstanceSelf || instance == kInstanceGlobalOrSelf) && id < g_BuiltInVariableCount &&
           g_BuiltInVariables[id].getter != nullptr;
  }

  // An element read (length words at at): the index variables as nodes of their own, the array in node.
  bool Element(uint32_t at, uint32_t length, Node* node) {
    Node first{}, second{};
    first.leaf = second.leaf = true;
    if (!Load(at + 1, &first) || (length == 13 && !Load(at + 7, &second))) return false;
    uint32_t arrayAt = at + length - 2;
    int32_t instance = static_cast<int16_t>(m_w.At(at) & 0xFFFF);
    int32_t id = static_cast<int32_t>(m_w.At(arrayAt + 1) & kVMVarIdMask);
    if (id < kVariableListIds) return false;
    node->leaf = false;
    node->op = length == 13 ? kVMStepElement2 : kVMStepElement1;
    node->id = id;
    if (instance == kInstanceLocal) {
      node->operand = kVMOperandLocal;
      node->slot = static_cast<int16_t>(SlotAt(arrayAt));
      if (node->slot < 0) return false;
    } else if (instance == kInstanceSelf || instance == kInstanceGlobal || instance == kInstanceGlobalOrSelf) {
      node->operand = kVMOperandList;
      node->slot = static_cast<int16_t>(instance);
    } else {
      return false;
    }
    node->left = static_cast<int32_t>(m_nodes.size());
    m_nodes.push_back(first);
    if (length == 13) {
      node->right = static_cast<int32_t>(m_nodes.size());
      m_nodes.push_back(second);
    }
    return true;
  }

  // pop.v.v of a list variable after the value.
  bool Store(uint32_t at, VMExpression* e) {
    Shapes s{m_w};
    if (!s.VarPop(at)) return false;
    uint32_t word = m_w.At(at), operand = m_w.At(at + 1);
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);
    if (id < kVariableListIds) return false;
    e->id = id;
    e->instance = static_cast<int16_t>(instance);
    if (instance == kInstanceLocal) {
      if (SlotAt(at) < 0) return false;
      e->end = kVMExpressionStoreLocal;
      e->slot = static_cast<int16_t>(SlotAt(at));
      return true;
    }
    e->end = kVMExpressionStoreList;
    return instance == kInstanceSelf || instance == kInstanceGlobal || instance == kInstanceGlobalOrSelf;
  }

  // A comparison of the two numbers (one of them a value) and bt or bf after it.
  bool Compare(uint32_t at, VMExpression* e) {
    uint32_t word = m_w.At(at), branch = m_w.At(at + 1);
    uint32_t op = Op(word), right = (word >> 16) & 0xF, left = (word >> 20) & 0xF;
    if (op < kVMOpSlt || op > kVMOpSgt || (Op(branch) != kVMOpBt && Op(branch) != kVMOpBf)) return false;
    if (m_types[1] != right || m_types[0] != left) return false;
    if (left != kVMTypeVariable && right != kVMTypeVariable) return false;
    e->end = kVMExpressionBranch;
    e->compare = op;
    e->branchIfTrue = Op(branch) == kVMOpBt;
    return true;
  }

  const Words& m_w;
  const VMBuffer* m_buffer;
  std::vector<Node> m_nodes;
  std::vector<VMExpressionStep> m_steps;
  std::vector<int32_t> m_stack;  // the nodes on the operand stack, deepest first
  std::vector<uint32_t> m_types;
};

// Loop kernels (Code_VMExpression.h) for the loop steps fused at word i whose loop's body is made only of
// fused expression stores.
class KernelBuilder {
 public:
  KernelBuilder(const Words& w, VMBuffer* buffer) : m_w(w), m_buffer(buffer) {}

  void Build(uint32_t i) {
    VMExpressions& all = *m_buffer->m_expressions;
    Shapes s{m_w};
    uint32_t c = s.Constant(i + 2);
    uint32_t opWord = m_w.At(i + 2 + c), back = i + 5 + c;
    int64_t t = static_cast<int64_t>(back) + (static_cast<int32_t>(m_w.At(back) << 8) >> 8);
    if (c == 0 || t < 0 || t + 4 >= m_w.Count()) return;
    auto test = static_cast<uint32_t>(t);
    uint32_t c2 = s.Constant(test + 2);
    uint32_t branch = test + 3 + c2, body = test + 4 + c2;
    if (c2 == 0 || Op(m_w.At(branch)) != kVMOpBf || body > i) return;

    VMLoopKernel k{};
    m_variables.clear();
    m_written.clear();
    int32_t counter = Counter(i);
    if (counter < 0) return;
    for (uint32_t at = body; at < i;) {
      uint32_t word = VM_Get32(m_buffer->m_data + 4 * at);
      if (Op(word) != kVMFuseExpression) return;
      const VMExpression& e = all.programs[word & 0xFFFF];
      if (e.end != kVMExpressionStoreLocal && e.end != kVMExpressionStoreList) return;
      VMLoopStatement statement{};
      statement.at = static_cast<int32_t>(4 * at);
      std::vector<VMExpressionStep> steps;
      for (int32_t n = 0; n < e.stepCount; ++n) {
        VMExpressionStep step = all.steps[static_cast<size_t>(e.firstStep + n)];
        uint8_t op = step.code == kVMStepPush ? 0 : step.code / kVMOperandKinds;
        uint8_t operand = step.code == kVMStepPush ? kVMOperandAside : step.code % kVMOperandKinds;
        if (operand == kVMOperandBuiltIn) return;
        if (operand == kVMOperandLocal || operand == kVMOperandList || operand == kVMOperandArgument) {
          bool array = op == kVMStepElement1 || op == kVMStepElement2;
          int32_t v = Variable(operand, step.slot, operand == kVMOperandArgument ? 0 : step.id, array);
          if (v < 0) return;
          step.code = VM_StepCode(op, kVMOperandRegister);
          step.slot = static_cast<int16_t>(v);
        }
        steps.push_back(step);
      }
      FoldElements(&steps);
      statement.firstStep = static_cast<int32_t>(k.steps.size());
      statement.stepCount = static_cast<int32_t>(steps.size());
      k.steps.insert(k.steps.end(), steps.begin(), steps.end());
      bool local = e.end == kVMExpressionStoreLocal;
      statement.variable = Variable(local ? kVMOperandLocal : kVMOperandList, local ? e.slot : e.instance, e.id, false);
      if (statement.variable < 0) return;
      k.steps.push_back(VMExpressionStep{kVMStepStore, static_cast<int16_t>(statement.variable), 0, 0, 0});
      m_written[static_cast<size_t>(statement.variable)] = 1;
      k.statements.push_back(statement);
      at += static_cast<uint32_t>(e.length) / 4;
      if (at > i) return;
    }
    if (!k.steps.empty() && k.steps.back().code == kVMStepStore)
      k.steps.back().code = kVMStepStoreIterate;
    else
      k.steps.push_back(VMExpressionStep{kVMStepIterate, 0, 0, 0, 0});
    k.counter = counter;
    m_written[static_cast<size_t>(counter)] = 1;
    k.stepAdds = Op(opWord) == kVMOpAdd;
    k.step = ConstantAt(i + 2);
    k.compare = Op(m_w.At(test + 2 + c2));
    k.bound = ConstantAt(test + 2);
    k.branchAt = static_cast<int32_t>(4 * branch);
    k.bodyAt = static_cast<int32_t>(4 * body);
    k.backAt = static_cast<int32_t>(4 * back);
    k.variables = m_variables;
    k.written = m_written;
    if (all.kernels.size() >= 0x10000) return;
    uint32_t fused = VM_Get32(m_buffer->m_data + 4 * i);
    VM_Put32(m_buffer->m_data + 4 * i,
             (fused & 0x00FF0000u) | kVMFuseLoopKernel << 24 | static_cast<uint32_t>(all.kernels.size()));
    all.kernels.push_back(std::move(k));
  }

 private:
  // The loads of registers that an element step reads as its indices, folded into it.
  static void FoldElements(std::vector<VMExpressionStep>* steps) {
    constexpr uint8_t kLoad = VM_StepCode(kVMStepLoad, kVMOperandRegister);
    std::vector<VMExpressionStep> out;
    for (const VMExpressionStep& step : *steps) {
      size_t n = out.size();
      if (step.code == VM_StepCode(kVMStepElement1, kVMOperandRegister) && n >= 1 && out[n - 1].code == kLoad) {
        out[n - 1] = VMExpressionStep{kVMStepElementAt1, step.slot, out[n - 1].slot, 0, 0};
        continue;
      }
      // The column loaded and put aside, then the row loaded.
      if (step.code == VM_StepCode(kVMStepElement2, kVMOperandRegister) && n >= 3 && out[n - 1].code == kLoad &&
          out[n - 2].code == kVMStepPush && out[n - 3].code == kLoad) {
        int32_t row = out[n - 1].slot, column = out[n - 3].slot;
        out.resize(n - 2);
        out[n - 3] = VMExpressionStep{kVMStepElementAt2, step.slot, row | column << 8, 0, 0};
        continue;
      }
      out.push_back(step);
    }
    steps->swap(out);
  }

  double ConstantAt(uint32_t at) const {
    uint32_t word = m_w.At(at);
    return Types(word) == kVMTypeImmediate ? static_cast<int16_t>(word & 0xFFFF) : static_cast<int32_t>(m_w.At(at + 1));
  }

  // The loop's variable: a local or a list variable of self, the globals or -6.
  int32_t Counter(uint32_t i) {
    uint32_t word = m_w.At(i), operand = m_w.At(i + 1);
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);
    if (id < kVariableListIds) return -1;
    if (instance == kInstanceLocal) {
      int32_t slot = m_buffer->m_slotAt != nullptr ? m_buffer->m_slotAt[i] : -1;
      return slot < 0 ? -1 : Variable(kVMOperandLocal, slot, id, false);
    }
    if (instance != kInstanceSelf && instance != kInstanceGlobal && instance != kInstanceGlobalOrSelf) return -1;
    return Variable(kVMOperandList, instance, id, false);
  }

  // The variable's register; a variable read both as a real and by element has no kernel (-1).
  int32_t Variable(uint8_t kind, int32_t slot, int32_t id, bool array) {
    for (size_t v = 0; v < m_variables.size(); ++v)
      if (m_variables[v].kind == kind && m_variables[v].slot == slot && m_variables[v].id == id)
        return m_variables[v].array == array ? static_cast<int32_t>(v) : -1;
    if (m_variables.size() >= static_cast<size_t>(kVMLoopRegisters)) return -1;
    m_variables.push_back(VMLoopVariable{kind, static_cast<int16_t>(slot), id, array});
    m_written.push_back(0);
    return static_cast<int32_t>(m_variables.size() - 1);
  }

  const Words& m_w;
  VMBuffer* m_buffer;
  std::vector<VMLoopVariable> m_variables;
  std::vector<uint8_t> m_written;
};

// call.i of a script whose arguments fit the slots.
bool ScriptCall(const Words& w, uint32_t i) {
  uint32_t word = w.At(i);
  if (Op(word) != kVMOpCall || Types(word) != kVMTypeInt || (word & 0xFFFF) > kArgumentSlots) return false;
  auto callee = static_cast<int32_t>(w.At(i + 1));
  return callee >= kCallableScriptBase && callee < kCallableExtensionBase;
}

}  // namespace

void VM_FuseCode(VMBuffer* buffer) {
  buffer->m_fused = true;
  uint32_t length = buffer->m_data != nullptr && buffer->m_size > 0 ? static_cast<uint32_t>(buffer->m_size) & ~3u : 0;
  // The translated words go into a copy with the end word behind them and a link for each script call
  // below them (empty until the call fills it); the words as they were stay beside.
  uint32_t links = 0;
  if (g_VMFuse) {
    Words original(buffer->m_data, length);
    for (uint32_t i = 0; i < original.Count() && links < kVMCallLinkLimit; i += InstructionWords(original.At(i)))
      if (ScriptCall(original, i)) ++links;
  }
  uint32_t linkBytes = links * static_cast<uint32_t>(sizeof(VMCallLink));
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(linkBytes + length + 4, false));
  if (linkBytes > 0) std::memset(block, 0, linkBytes);
  uint8_t* copy = block + linkBytes;
  if (length > 0) std::memcpy(copy, buffer->m_data, length);
  VM_Put32(copy + length, kVMOpCodeEnd << 24);
  buffer->m_pristine = buffer->m_data;
  buffer->m_pristineOwned = buffer->m_owned;
  buffer->m_data = copy;
  buffer->m_linkBytes = static_cast<int32_t>(linkBytes);
  buffer->m_owned = true;
  if (length == 0) return;

  Words pristine(buffer->m_pristine, length);
  uint32_t linked = 0;
  LocalSlots slots(buffer);
  for (uint32_t i = 0; i < pristine.Count(); i += InstructionWords(pristine.At(i))) {
    uint32_t word = pristine.At(i);
    if (Op(word) == kVMOpPushEnv || Op(word) == kVMOpPopEnv) buffer->m_changesSelf = true;
    // An element read or store of a local array in the generator's form: the instance pushed before the index.
    uint32_t element = StackElementRead(pristine, i);
    if (element == 0) element = StackElementRead(pristine, i, true);
    if (element != 0) {
      if (static_cast<int16_t>(word & 0xFFFF) == kInstanceLocal)
        slots.Assign(i + element - 2, pristine.At(i + element - 1));
      continue;
    }
    bool variable = (Op(word) == kVMOpPush && Types(word) == kVMTypeVariable) ||
                    (Op(word) == kVMOpPop && ((word >> 16) & 0xF) != kVMTypeImmediate);
    if (!variable || i + 1 >= pristine.Count()) continue;
    uint32_t operand = pristine.At(i + 1);
    int32_t instance = InstanceInWord(word, operand);
    if (instance == kInstanceLocal || instance == kInstanceLocalOrSelf || instance == kInstanceNotInWord)
      buffer->m_usesLocals = true;
    if (instance == kInstanceLocal) slots.Assign(i, operand);
    // argumentN of self (or -6: the argument variables are never global), read whole.
    if (Op(word) == kVMOpPush && (operand & kVMVarNoIndex) != 0 &&
        (instance == kInstanceSelf || instance == kInstanceGlobalOrSelf)) {
      int32_t argument = Variable_ArgumentSlotOf(static_cast<int32_t>(operand & kVMVarIdMask));
      if (argument >= 0) slots.AssignArgument(i, argument);
    }
  }

  ExpressionParser parser(pristine, buffer);
  VMExpression expression{};
  std::vector<VMExpressionStep> steps;
  // The last variable-and-constant arithmetic sequence and the word after it, for a call that follows.
  uint32_t arithmeticAt = 0, arithmeticEnd = 0;
  for (uint32_t i = 0; i < pristine.Count();) {
    uint32_t word = pristine.At(i);
    uint32_t fusedLength = 0;
    bool intConstant = false;
    uint32_t fused = g_VMFuse ? Match(pristine, i, &fusedLength, &intConstant) : 0;
    if (fused != 0 && i + fusedLength > pristine.Count()) fused = 0;
    // A longer run as an expression program.
    uint32_t expressionLength = g_VMFuse ? parser.Parse(i, &expression, &steps) : 0;
    if (expressionLength > (fused != 0 ? fusedLength : 1) && i + expressionLength <= pristine.Count()) {
      if (buffer->m_expressions == nullptr) buffer->m_expressions = new VMExpressions;
      VMExpressions& all = *buffer->m_expressions;
      if (all.programs.size() < 0x10000) {
        expression.firstStep = static_cast<int32_t>(all.steps.size());
        expression.stepCount = static_cast<int32_t>(steps.size());
        all.steps.insert(all.steps.end(), steps.begin(), steps.end());
        all.steps.push_back(VMExpressionStep{kVMStepEnd, 0, 0, 0, 0});
        VM_Put32(buffer->m_data + 4 * i,
                 (word & 0x00FF0000u) | kVMFuseExpression << 24 | static_cast<uint32_t>(all.programs.size()));
        all.programs.push_back(expression);
        i += expressionLength;
        continue;
      }
    }
    // A sequence must end inside the code: the handler reads all of its words.
    if (fused != 0) {
      uint32_t marked = (word & 0x00FFFFFFu) | fused << 24;
      if (intConstant) marked |= kVMFuseIntConstant;
      if (fused == kVMFuseCompareBranch) {
        uint32_t compare = Op(pristine.At(i + fusedLength - 2)), branch = Op(pristine.At(i + fusedLength - 1));
        marked = (marked & ~0x000F0000u) | VM_FuseCompareBranchField(compare, branch) << 16;
      }
      // A sequence that starts with a read of argumentN, N < 7, carries N + 1 in the rest of the field.
      int32_t slot = buffer->m_slotAt != nullptr ? buffer->m_slotAt[i] : -1;
      if (Op(word) == kVMOpPush && slot <= -2 && -2 - slot < 7) marked |= static_cast<uint32_t>(-1 - slot) << 21;
      VM_Put32(buffer->m_data + 4 * i, marked);
      if (fused >= kVMFuseVarConstOp && fused < kVMFuseVarConstOp + kVMFuseComparison) {
        arithmeticAt = i;
        arithmeticEnd = i + fusedLength;
      }
      i += fusedLength;
      continue;
    }
    // A call of a script whose arguments fit the slots, with its link (past the unit's last link, a call
    // stays as it was).
    if (g_VMFuse && linked < links && ScriptCall(pristine, i)) {
      uint32_t distance = ++linked * kVMCallLinkUnits;
      VM_Put32(buffer->m_data + 4 * i, (word & 0x00FF001Fu) | kVMFuseCallScript << 24 | distance << 5);
      if ((word & 0xFFFF) == 1 && arithmeticEnd == i && i > 0) {
        uint8_t* first = buffer->m_data + 4 * arithmeticAt;
        VM_Put32(first, VM_Get32(first) | kVMFuseCallsNext);
      }
    }
    // A push of an argument slot on its own.
    int32_t slot = buffer->m_slotAt != nullptr ? buffer->m_slotAt[i] : -1;
    if (g_VMFuse && slot <= -2 && Op(word) == kVMOpPush) {
      bool returned = Op(pristine.At(i + 2)) == kVMOpRet && Types(pristine.At(i + 2)) == kVMTypeVariable;
      VM_Put32(buffer->m_data + 4 * i, (word & 0x00FF0000u) |
                                           (returned ? kVMFuseReturnArgument : kVMFusePushArgument) << 24 |
                                           static_cast<uint32_t>(-2 - slot));
    }
    i += InstructionWords(word);
  }
  slots.Finish();

  if (buffer->m_expressions == nullptr) return;
  KernelBuilder kernels(pristine, buffer);
  for (uint32_t i = 0; i < pristine.Count(); i += InstructionWords(pristine.At(i)))
    if (Op(VM_Get32(buffer->m_data + 4 * i)) == kVMFuseIncrementLoop) kernels.Build(i);
}
