// Fusing a code unit before it first runs: the first word of each common instruction sequence becomes one
// of the machine's private opcodes (Code_VM.h), in a copy of the words; the loop's handler for it does the
// sequence at once. Only the opcode byte of that word changes (and, for a sequence that starts with a
// variable push, its unused second type field records the form of the constant), so every instruction
// stays where it was: a branch into the middle of a sequence runs its instructions one by one.
#include <cstring>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_VM.h"
#include "Platform/MemoryManager.h"

bool g_VMFuse = true;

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

void VM_FuseCode(VMBuffer* buffer) {
  buffer->m_fused = true;
  if (!g_VMFuse || buffer->m_data == nullptr || buffer->m_size < 8) return;
  uint32_t length = static_cast<uint32_t>(buffer->m_size);
  // The fused words go into a copy; the words as they were stay beside them.
  auto* copy = static_cast<uint8_t*>(MEM_ALLOC(length, false));
  std::memcpy(copy, buffer->m_data, length);
  if (buffer->m_owned) {
    buffer->m_pristine = copy;
    buffer->m_pristineOwned = true;
  } else {
    buffer->m_pristine = buffer->m_data;
    buffer->m_data = copy;
    buffer->m_owned = true;
  }
  Words pristine(buffer->m_pristine, length);
  for (uint32_t i = 0; i < pristine.Count();) {
    uint32_t word = pristine.At(i);
    uint32_t fusedLength = 0;
    bool intConstant = false;
    uint32_t fused = Match(pristine, i, &fusedLength, &intConstant);
    // A sequence must end inside the code: the handler reads all of its words.
    if (fused != 0 && i + fusedLength <= pristine.Count()) {
      uint32_t marked = (word & 0x00FFFFFFu) | fused << 24;
      if (intConstant) marked |= 1u << 20;
      VM_Put32(buffer->m_data + 4 * i, marked);
      i += fusedLength;
      continue;
    }
    i += (4 + ((word >> 24 & 0x40) != 0 ? VM_OperandSize((word >> 16) & 0xF) : 0)) / 4;
  }
}
