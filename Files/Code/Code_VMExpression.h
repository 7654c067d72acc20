// Fused expressions: a straight run of instructions that computes reals from simple variables and constants
// (pushes, arithmetic, and at its end a store, a comparison with a branch, or nothing) made once into a small
// program over reals, which the loop runs in one step when every variable it reads holds a real and no
// operation would fail. Otherwise the loop runs the instructions as they were, from the first: nothing is
// written before the program's last step, so a program that gives up has changed nothing.
//
// A program works on one real, the accumulator: each step combines it with an operand (a constant, a
// variable, or the real a push step put aside) by one operator, in the order the instructions apply it, so
// every operation gets exactly the operands it gets from the instructions. Variables only read, so which
// is read first does not matter.
#pragma once

#include <cstdint>
#include <vector>

// Operand kinds.
constexpr uint8_t kVMOperandConstant = 0;
constexpr uint8_t kVMOperandLocal = 1;  // a local variable: slot, id
constexpr uint8_t kVMOperandList = 2;   // a variable of self's list or the globals: instance (-1, -5, -6) in slot, id
constexpr uint8_t kVMOperandArgument = 3;  // argument slot `slot`
constexpr uint8_t kVMOperandBuiltIn = 4;   // a built-in variable of self, through its getter: id
constexpr uint8_t kVMOperandAside = 5;     // the real the newest push step put aside
constexpr uint8_t kVMOperandRegister = 6;  // a loop kernel's register `slot` (see VMLoopKernel)
constexpr uint8_t kVMOperandKinds = 7;

// Operators: accumulator = accumulator op operand, or (the R forms) operand op accumulator.
constexpr uint8_t kVMStepLoad = 0;  // accumulator = operand
constexpr uint8_t kVMStepAdd = 1;
constexpr uint8_t kVMStepSub = 2;
constexpr uint8_t kVMStepMul = 3;
constexpr uint8_t kVMStepDiv = 4;
constexpr uint8_t kVMStepRem = 5;
constexpr uint8_t kVMStepMod = 6;
constexpr uint8_t kVMStepAddR = 7;
constexpr uint8_t kVMStepSubR = 8;
constexpr uint8_t kVMStepMulR = 9;
constexpr uint8_t kVMStepDivR = 10;
constexpr uint8_t kVMStepRemR = 11;
constexpr uint8_t kVMStepModR = 12;
// accumulator = the element of the array variable the operand names (a local, a list variable, or a loop
// kernel's register holding the variable) at the index the accumulator gives (as conv.v.i gives it), or for
// two indices at the accumulator's row and the column put aside last: the index arithmetic of the
// instructions, in 32 bits. Only an element that exists and holds a real is read here.
constexpr uint8_t kVMStepElement1 = 13;
constexpr uint8_t kVMStepElement2 = 14;
constexpr uint8_t kVMStepOperators = 15;
// The step that puts the accumulator aside, and the step after a program's last.
constexpr uint8_t kVMStepPush = kVMStepOperators * kVMOperandKinds;
constexpr uint8_t kVMStepEnd = kVMStepPush + 1;
// Steps of loop kernels only. A statement ends with a store of the accumulator into register `slot`; after
// the body's last statement come the iteration's step and test (the last store and they may be one step).
// The element of the array register `slot` at the index register `id` (at the row register id & 0xFF and
// the column register id >> 8) stands for the loads of the index registers and the element step.
constexpr uint8_t kVMStepStore = kVMStepEnd + 1;
constexpr uint8_t kVMStepIterate = kVMStepEnd + 2;
constexpr uint8_t kVMStepStoreIterate = kVMStepEnd + 3;
constexpr uint8_t kVMStepElementAt1 = kVMStepEnd + 4;
constexpr uint8_t kVMStepElementAt2 = kVMStepEnd + 5;
constexpr uint8_t kVMStepKernelEnd = kVMStepEnd + 6;
// The code of a step: operator * kVMOperandKinds + operand kind.
constexpr uint8_t VM_StepCode(uint8_t op, uint8_t operand) {
  return static_cast<uint8_t>(op * kVMOperandKinds + operand);
}

struct VMExpressionStep {
  uint8_t code;
  int16_t slot;  // the local or argument slot, or the instance code of a list operand
  int32_t id;    // the variable, or for a mod by a whole constant |d|
  double constant;
  // For mod by a whole constant d (1 <= |d| < 2^31): 2^64 / |d| rounded up, with which the remainder of a
  // whole number below 2^31 takes two multiplications instead of a division; 0 otherwise.
  uint64_t modMagic;
  // A loop kernel's step: where its code is in the loop that runs it (set when the kernel first runs).
  const void* target;
};

// The remainder of n by d (1 <= d < 2^31) from magic = 2^64 / d rounded up: exact for every n below 2^32
// (the remainder is the high word of (magic * n mod 2^64) * d).
inline uint32_t VM_MagicMod(uint32_t n, uint32_t d, uint64_t magic) {
  uint64_t low = magic * n;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
}
inline uint64_t VM_ModMagic(uint32_t d) { return ~uint64_t{0} / d + 1; }

// What the program does with the real it computes (or the two it compares).
enum VMExpressionEnd : uint8_t {
  kVMExpressionPush,        // left on the stack as a whole value
  kVMExpressionStoreLocal,  // pop.v.v into a local variable: slot, id
  kVMExpressionStoreList,   // pop.v.v into a variable of self or the globals: instance, id
  kVMExpressionBranch,      // a comparison (opcode) of the two (the left computed last), then bt or bf
};

struct VMExpression {
  int32_t firstStep;
  int32_t stepCount;  // the end step not counted
  int32_t length;     // bytes of the instructions it stands for, its end included
  VMExpressionEnd end;
  int16_t instance;   // of the store
  int16_t slot;       // of the store
  int32_t id;         // of the store
  uint32_t compare;   // the comparison's opcode
  bool branchIfTrue;  // bt (else bf)
  int32_t branchAt;   // byte offset of the branch word
};

// A variable a loop kernel reads or writes: a local (slot, id), a list variable (instance, id) or an
// argument slot (read only); an array is only read, by element.
struct VMLoopVariable {
  uint8_t kind;  // kVMOperandLocal, kVMOperandList or kVMOperandArgument
  int16_t slot;  // the local or argument slot, or the list variable's instance code
  int32_t id;
  bool array;  // read by element: it holds an array, not a real
};

// A statement of a loop kernel's body: a fused expression stored into a variable.
struct VMLoopStatement {
  int32_t firstStep;
  int32_t stepCount;
  int32_t at;        // byte offset of its first instruction
  int32_t variable;  // the variable stored
};

// A loop kernel: a loop whose body is fused expression stores and whose step is the increment of its
// variable by a constant followed by the branch back to its test against a constant (for (...; i < n;
// i += c) with arithmetic statements). Once the body has run once the ordinary way, the step's handler
// runs the following iterations itself: the variables (none of which may change otherwise, as the body
// calls nothing) are read once into registers, the iterations work on the registers, and the registers
// are written back when the loop ends or a statement has to be left to the instructions. That happens
// when a variable does not hold a real when the kernel starts (then nothing runs), or when a statement's
// operation would fail (its instructions then run and report it, after the statements before it).
struct VMLoopKernel {
  std::vector<VMLoopVariable> variables;
  std::vector<VMLoopStatement> statements;
  std::vector<VMExpressionStep> steps;  // variables as kVMOperandRegister operands; stores, then an iterate step
  std::vector<uint8_t> written;         // 1 for the variables the loop writes
  int32_t counter;                      // the loop's variable
  bool stepAdds;                        // add (else sub) the step's constant
  double step;                          // the constant
  uint32_t compare;                     // the test's comparison opcode
  double bound;                         // the constant it compares with
  int32_t branchAt;                     // byte offset of the test's bf
  int32_t bodyAt;                       // byte offset of the body's first instruction
  int32_t backAt;                       // byte offset of the b after the increment
  bool threaded;                        // the steps' targets are set
  // The variable held in a processor register across iterations besides the loop's variable: the one the
  // body's last statement stores (a running sum, most often), or -1. Set with the targets.
  int32_t kept;
};

// The most variables a loop kernel keeps in registers.
constexpr int32_t kVMLoopRegisters = 16;

// The programs of a code unit: the fused word's immediate is the index of its program (or loop kernel).
struct VMExpressions {
  std::vector<VMExpression> programs;
  std::vector<VMExpressionStep> steps;
  std::vector<VMLoopKernel> kernels;
};

// The most reals a program puts aside at once.
constexpr int32_t kVMExpressionAside = 8;
