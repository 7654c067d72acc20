// The bytecode assembler of the test game builder: mnemonics to the runner's 32-bit instruction words.
//
// One instruction per line; "name:" defines a label; ';' starts a comment. Type letters follow the
// mnemonic, the word's low type field first: "conv.i.v" converts an i32 (low field) to a value (high
// field). Letters: d f64, f f32, i i32, l i64, b bool, v value, s string, e 16-bit immediate.
//
//   push.e -5            push.i 40000        push.l 3000000000   push.d 2.5      push.b 1
//   push.s "text"        (an index into the string table; \" \\ \n \t escapes)
//   push.v self.x        pop.v.i global.score     push.v 3.hp     push.v local.t
//   push.v self.a[]      ("[]": the array index is popped first)
//   push.v stacktop.x    (the instance code is popped from the stack)
//   add.i.v  sub.v.v  seq.i.v  conv.v.b  not.b  neg.d  dup.i 0  popz.v  ret.v  exit.i
//   call.i name 2        (argument count; the function index comes from the FUNC chain)
//   b label   bt label   bf label   pushenv label   popenv label   popenv break
//   pop.e.v 0x0201       (the swap form: its 16-bit immediate as given)
//   break 0xffff         .word 0x12345678   (a raw word, for damaged code)
//
// Instance names: self -1, other -2, all -3, noone -4, global -5, local -7, or a number: -6 and -8, an
// object index, or an instance id from 100000 (stored as id - 100000 with bit 30 of the operand set).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gamebuilder {

// Type codes of the instruction word's type fields.
enum : uint32_t {
  kTypeDouble = 0,
  kTypeFloat = 1,
  kTypeInt = 2,
  kTypeLong = 3,
  kTypeBool = 4,
  kTypeVariable = 5,
  kTypeString = 6,
  kTypeImmediate = 15,
};

// Opcode bytes.
enum : uint32_t {
  kOpConv = 0x03,
  kOpMul = 0x04,
  kOpDiv = 0x05,
  kOpRem = 0x06,
  kOpMod = 0x07,
  kOpAdd = 0x08,
  kOpSub = 0x09,
  kOpAnd = 0x0A,
  kOpOr = 0x0B,
  kOpXor = 0x0C,
  kOpNeg = 0x0D,
  kOpNot = 0x0E,
  kOpShl = 0x0F,
  kOpShr = 0x10,
  kOpSlt = 0x11,
  kOpSle = 0x12,
  kOpSeq = 0x13,
  kOpSne = 0x14,
  kOpSge = 0x15,
  kOpSgt = 0x16,
  kOpPop = 0x41,
  kOpDup = 0x82,
  kOpRet = 0x9D,
  kOpExit = 0x9E,
  kOpPopz = 0x9F,
  kOpB = 0xB7,
  kOpBt = 0xB8,
  kOpBf = 0xB9,
  kOpPushEnv = 0xBB,
  kOpPopEnv = 0xBC,
  kOpPush = 0xC0,
  kOpCall = 0xDA,
  kOpBreak = 0xFF,
};

// Variable operand bits above the 29-bit variable id.
constexpr uint32_t kVarInstanceInWord = 1u << 29;
constexpr uint32_t kVarInstanceIdBias = 1u << 30;
constexpr uint32_t kVarNoIndex = 1u << 31;

// Bytes of the extra operand that follows a word whose opcode has bit 0x40, by its first type field.
uint32_t OperandSize(uint32_t type);

struct AssemblyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A use of a variable or function name: the instruction's word index inside the code. Its operand word
// (the next word) holds the flags of a variable reference; the builder fills in the chain distances.
struct NameUse {
  size_t word;
  std::string name;
};

struct AssembledCode {
  std::vector<uint32_t> words;
  std::vector<NameUse> variables;
  std::vector<NameUse> functions;
};

// Assembles text; strings of push.s become indices through internString. Throws AssemblyError with the
// line number on anything it cannot encode.
AssembledCode Assemble(const std::string& text, const std::function<uint32_t(const std::string&)>& internString);

}  // namespace gamebuilder
