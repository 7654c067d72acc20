// The virtual machine's typed operators: arithmetic, bitwise, shifts, negation and complement,
// conversion and comparison on operand-stack items whose types the instruction names (a variable item is
// resolved by its value's kind). Each handler takes (instruction word, stack pointer, context), replaces
// its operands by the result and returns the new stack pointer; null when it reported an error and the
// run must stop. The loop inlines the common type pairs and calls these for the rest.
#pragma once

#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Value.h"

struct VMContext;

uint8_t* DoMul(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoRem(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoMod(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoAdd(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoSub(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoAnd(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoOr(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoXor(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoShl(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoShr(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoNot(uint32_t word, uint8_t* sp, VMContext* context);
uint8_t* DoConv(uint32_t word, uint8_t* sp, VMContext* context);
// slt, sle, seq, sne, sge, sgt: the comparison by the opcode, a bool item as the result.
uint8_t* DoSet(uint32_t word, uint8_t* sp, VMContext* context);

// What the operators give for items whose types are known before the run (no variable items): the type
// of the result of opcode on (left, right), or -1 when the pair is an error at run time. Comparisons give
// bool. Used by the code check; the handlers place their results by the same rules.
int32_t VM_BinaryResultType(uint32_t opcode, uint32_t left, uint32_t right);
// Whether conv from one raw type to another exists (for a variable source: whether it can succeed).
bool VM_ConvExists(uint32_t from, uint32_t to);

// The comparison of a difference with the epsilon e, by opcode (0x11 slt .. 0x16 sgt).
inline bool VM_CompareDifference(uint32_t opcode, double d, double e) {
  switch (opcode) {
    case 0x11:  // slt
      return d < -e;
    case 0x12:  // sle
      return d <= e;
    case 0x13:  // seq
      return d > -e && d < e;
    case 0x14:  // sne
      return d < -e || d > e;
    case 0x15:  // sge
      return d >= -e;
    default:  // sgt
      return d > e;
  }
}
// The same with the game's epsilon.
inline bool VM_CompareDifference(uint32_t opcode, double d) { return VM_CompareDifference(opcode, d, g_MathEpsilon); }

// The remainder of two reals with the sign of the left one (fmod). Whole numbers, the common case,
// divide as integers, which gives the same result many times faster.
inline double VM_RealMod(double a, double b) {
  constexpr double kExact = 9007199254740992.0;  // 2^53: every whole number below it is exact
  constexpr double k2p31 = 2147483648.0;
  if (a > -k2p31 && a < k2p31 && b > -k2p31 && b < k2p31) {
    // The 32-bit division is the quicker one.
    int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0 && ib != -1) {
      int32_t r = ia % ib;
      return r != 0 ? static_cast<double>(r) : std::copysign(0.0, a);
    }
  }
  if (a > -kExact && a < kExact && b > -kExact && b < kExact) {
    int64_t ia = static_cast<int64_t>(a), ib = static_cast<int64_t>(b);
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0) {
      int64_t r = ia % ib;
      return r != 0 ? static_cast<double>(r) : std::copysign(0.0, a);
    }
  }
  return std::fmod(a, b);
}
