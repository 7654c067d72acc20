// The virtual machine's operators, for every pair of operand types: the general paths behind the loop's
// inlined common cases.
#include "Files/Code/Code_VMOperator.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_VM.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

namespace {

// Runs the operators on a stack that grows towards lower addresses: the right operand lies at sp,
// the left one directly above it, and bits 16 to 23 of the instruction word give their stack
// types. A binary operator loads both items into Operand records, asks VM_BinaryResultType whether
// the pair is allowed, computes, releases the operands' references and then writes the result over
// the space they held. Unary operators and conversions take the same path with one item. Success
// returns the new stack top; failure reports through the context and returns null. Texts are
// borrowed while computing, so releasing must come after the result exists.
constexpr uint32_t D = kVMTypeDouble, F = kVMTypeFloat, I = kVMTypeInt, L = kVMTypeLong, B = kVMTypeBool,
                   V = kVMTypeVariable, S = kVMTypeString;

// The zero test of div and mod: a real right operand this small counts as zero.
constexpr double kDivideByZeroLimit = 1e-10;

struct OperatorNames {
  const char* generic;
  const char* onString;  // null: a string operand gets the generic message
};

// Add and mul have no string message of their own because they accept some string pairs; a pair
// they refuse gets the generic one. The comparison opcodes fall to the default.
OperatorNames NamesOf(uint32_t opcode) {
  switch (opcode) {
    case kVMOpMul:
      return {"DoMul :: Execution Error", nullptr};
    case kVMOpDiv:
      return {"DoDiv :: Execution Error", "DoDiv :: Execution Engine - Cannot operate on string type"};
    case kVMOpRem:
      return {"DoRem :: Execution Error", "DoRem :: Execution Engine - Cannot operate on string type"};
    case kVMOpMod:
      return {"DoMod :: Execution Error", "DoMod :: Execution Engine - Cannot operate on string type"};
    case kVMOpAdd:
      return {"DoAdd :: Execution Error", nullptr};
    case kVMOpSub:
      return {"DoSub:: Execution Error", "DoSub :: Execution Engine - Cannot operate on string type"};
    case kVMOpAnd:
      return {"DoAnd :: Execution Error", "DoAnd :: Execution Engine - Cannot operate on string type"};
    case kVMOpOr:
      return {"DoOr :: Execution Error", "DoOr :: Execution Engine - Cannot operate on string type"};
    case kVMOpXor:
      return {"DoXor :: Execution Error", "DoXor :: Execution Engine - Cannot operate on string type"};
    case kVMOpShl:
      return {"DoShl :: Execution Error", "DoShl :: Execution Engine - Cannot operate on string type"};
    case kVMOpShr:
      return {"DoShr :: Execution Error", "DoShr :: Execution Engine - Cannot operate on string type"};
    case kVMOpNeg:
      return {"DoNeg :: Execution Error", "DoNeg :: Execution Engine - Cannot operate on string type"};
    case kVMOpNot:
      return {"DoNot :: Execution Error", "DoNot :: Execution Engine - Cannot operate on string type"};
    default:
      return {"DoSet :: Invalid comparison type", nullptr};
  }
}

// One operand as the operators see it: its effective type and value, and what it occupied on the stack.
struct Operand {
  uint32_t type = I;  // effective type: D, F, I, L, B or S
  uint32_t size = 0;  // bytes on the stack
  // Set when the item was a 16-byte value. It decides how Release drops the reference and whether
  // Binary and Unary write their result as a value too.
  bool fromValue = false;
  double d = 0;
  float f = 0;
  // Holds a bool as well as an int32, which is why the default branches of the readers below use
  // it for both.
  int32_t i = 0;
  int64_t l = 0;
  const char* text = nullptr;  // borrowed from the handle or the value
  uint32_t handle = 0;
  // Filled before the kind is judged, so a caller can still look at the kind after ReadValue has
  // returned a message.
  ScriptValue value{};
};

// Float is left out on purpose of the type rules: a pair with a float operand gets no result type,
// so floats take part only in neg, not and conv.
bool IsNumeric(uint32_t t) { return t == D || t == I || t == L; }
// Depends on the numbering of the type codes: whatever is not above B is taken to have a raw slot.
bool HasRawSlot(uint32_t t) { return t <= B || t == S; }
bool TakesPart(uint32_t t) { return HasRawSlot(t) || t == V; }

// Both types must be numeric already. The wider one wins: int with long gives long, and either of
// them with a double gives double, where integers beyond 2^53 may be rounded.
uint32_t NumericResult(uint32_t a, uint32_t b) {
  if (a == D || b == D) return D;
  if (a == L || b == L) return L;
  return I;
}

// The default branch serves int and bool. A string has no meaning here, so callers must deal with
// texts first.
double AsReal(const Operand& o) {
  switch (o.type) {
    case D:
      return o.d;
    case L:
      return static_cast<double>(o.l);
    case F:
      return o.f;
    default:
      return o.i;
  }
}

// Reals are truncated towards zero by way of Real_TruncInt64; int and bool are widened with their
// sign.
int64_t AsInt64(const Operand& o) {
  switch (o.type) {
    case D:
      return Real_TruncInt64(o.d);
    case L:
      return o.l;
    case F:
      return Real_TruncInt64(o.f);
    default:
      return o.i;
  }
}

// The copies go through memcpy, so the stack address need not be aligned for the type. The caller
// must have checked that the type has a raw slot.
void ReadRaw(Operand* o, uint32_t type, const uint8_t* p) {
  o->type = type;
  o->size = VM_StackSize(type);
  switch (type) {
    case D:
      std::memcpy(&o->d, p, 8);
      break;
    case L:
      std::memcpy(&o->l, p, 8);
      break;
    case F:
      std::memcpy(&o->f, p, 4);
      break;
    case S:
      o->handle = VM_Get32(p);
      // Only peeks: the handle keeps its reference until Release gives it back, so the text stays
      // usable during the computation.
      o->text = ScriptText_HandlePeek(o->handle);
      break;
    default:
      std::memcpy(&o->i, p, 4);
      break;
  }
}

// The effective type of a value item, or the message of the kind it may not have here. forSet: the
// comparison reads an undefined value as a bool and a pointer as an int32.
const char* ReadValue(Operand* o, const uint8_t* p, bool forSet) {
  // A null return means the operand is usable. With a message, type keeps its default and must not
  // be relied on, while value and size are already set.
  VM_GetValue(p, &o->value);
  o->fromValue = true;
  o->size = 16;
  const ScriptValue& v = o->value;
  // The mask drops the other bits of the kind word, so they do not influence the choice.
  switch (v.kind & kValueKindMask) {
    case kValueReal:
      o->type = D;
      o->d = v.real;
      return nullptr;
    case kValueString:
      o->type = S;
      o->text = v.text;
      return nullptr;
    case kValueInt64:
      o->type = L;
      o->l = v.i64;
      return nullptr;
    case kValueInt32:
      o->type = I;
      o->i = v.i32;
      return nullptr;
    case kValueArray:
      return "illegal array use";
    case kValueUndefined:
      if (!forSet) return "undefined value";
      o->type = B;
      o->i = v.i32;
      return nullptr;
    case kValuePointer:
      if (!forSet) return "illegal pointer use";
      o->type = I;
      o->i = v.i32;
      return nullptr;
    default:
      return "Malformed variable";
  }
}

// Loads the item of the given stack type at p; a message when it cannot take part.
const char* Load(Operand* o, uint32_t type, const uint8_t* p, bool forSet, const char* generic) {
  // Values are judged by what they contain, raw items by the type in the instruction. Binary and
  // DoSet have already refused types without a slot, which leaves the next test as a second guard.
  if (type == V) return ReadValue(o, p, forSet);
  if (!HasRawSlot(type)) return generic;
  ReadRaw(o, type, p);
  return nullptr;
}

// Gives up the one reference a string item held on the stack. Raw numbers hold nothing. The
// operand's text must not be used afterwards.
void Release(Operand* o) {
  if (o->fromValue)
    ScriptValue_Free(&o->value);
  else if (o->type == S)
    ScriptText_Release(ScriptText_HandleGive(o->handle));
}

// A result: written as a whole value when an operand was one, else as a raw item of its type.
struct Result {
  uint32_t type = D;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  float f = 0;
  const char* text = nullptr;  // one reference, handed to the stack
};

// The top passed in is the address just past the consumed operands, and the result is written
// downwards from it. Two 4-byte ints at sp give sp + 8, so an int result lands at sp + 4. Only the
// field of Result that matches its type is read.
uint8_t* Place(uint8_t* top, bool asValue, const Result& r) {
  if (asValue) {
    ScriptValue v{};
    switch (r.type) {
      case S:
        ScriptValue_InitText(&v, r.text);
        break;
      case L:
        ScriptValue_InitInt64(&v, r.l);
        break;
      case I:
        ScriptValue_InitInt32(&v, r.i);
        break;
      case B:
        ScriptValue_InitReal(&v, r.i != 0 ? 1.0 : 0.0);
        break;
      case F:
        ScriptValue_InitReal(&v, r.f);
        break;
      default:
        ScriptValue_InitReal(&v, r.d);
        break;
    }
    top -= 16;
    VM_PutValue(top, v);
    return top;
  }
  switch (r.type) {
    case D:
      top -= 8;
      std::memcpy(top, &r.d, 8);
      break;
    case L:
      top -= 8;
      std::memcpy(top, &r.l, 8);
      break;
    case F:
      top -= 4;
      std::memcpy(top, &r.f, 4);
      break;
    case S:
      top -= 4;
      // The reference in r.text moves into the handle, so it is not released here.
      VM_Put32(top, ScriptText_HandleTake(r.text));
      break;
    default:
      top -= 4;
      VM_Put32(top, static_cast<uint32_t>(r.i));
      break;
  }
  return top;
}

uint8_t* Fail(VMContext* context, const char* message) {
  // The message goes in as an argument and not as the format, so a percent sign in it would have
  // no effect.
  VM_ContextError(context, "%s", message);
  return nullptr;
}

// Integer division and remainder that give the wrapped quotient and remainder 0 for the lowest value
// divided by -1 (the processor traps there).
int32_t Div32(int32_t a, int32_t b) { return b == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b; }
// The divisor must not be 0; Compute refuses that first. Negating in unsigned arithmetic lets the
// lowest value wrap to itself instead of overflowing.
int64_t Div64(int64_t a, int64_t b) { return b == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(a)) : a / b; }
// The sign follows the dividend, as in C++: -7 and 3 give -1.
int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Shifts as the processor does them: the count is taken modulo the width.
int64_t Shift64(int64_t value, int64_t count, bool left) {
  // Only the low six bits count, so a count of 65 shifts by 1 and a count of -1 by 63.
  uint32_t n = static_cast<uint32_t>(count) & 63;
  // The left shift is done unsigned so that bits may leave through the sign; the right shift keeps
  // the sign.
  return left ? static_cast<int64_t>(static_cast<uint64_t>(value) << n) : value >> n;
}
int32_t Shift32(int32_t value, int64_t count, bool left) {
  uint32_t n = static_cast<uint32_t>(count) & 31;
  return left ? static_cast<int32_t>(static_cast<uint32_t>(value) << n) : value >> n;
}

// The arithmetic of a numeric or string pair whose result type is known.
const char* Compute(uint32_t opcode, const Operand& a, const Operand& b, uint32_t type, Result* r) {
  // Expects a type that VM_BinaryResultType returned for this very opcode and pair, since several
  // branches read a field directly on the strength of it. Returns null on success or the message
  // to report.
  r->type = type;
  if (type == S) {
    // The only other operator with a string result is mul, whose left operand is then a double or
    // an int. A left operand of 2.9 gives a repeat count of 2.
    r->text = opcode == kVMOpAdd
                  ? Code_String_Concat(a.text, b.text)
                  : Code_String_Times(b.text, a.type == D ? Real_TruncInt64(a.d) : static_cast<int64_t>(a.i));
    return nullptr;
  }
  if (type == B) {  // and, or and xor of two bools
    if (opcode == kVMOpAnd) r->i = a.i == 1 && b.i == 1;
    if (opcode == kVMOpOr) r->i = a.i == 1 || b.i == 1;
    if (opcode == kVMOpXor) r->i = (a.i != 0) != (b.i != 0);
    return nullptr;
  }
  bool real = type == D;
  switch (opcode) {
    case kVMOpAdd:
    case kVMOpSub:
    case kVMOpMul:
      if (real) {
        double x = AsReal(a), y = AsReal(b);
        r->d = opcode == kVMOpAdd ? x + y : opcode == kVMOpSub ? x - y : x * y;
      } else {
        // Unsigned arithmetic wraps without undefined behaviour. Both widths are filled because
        // the low 32 bits of the 64-bit result are the wrapped int32 result: 2147483647 + 1 leaves
        // -2147483648 in r->i.
        uint64_t x = static_cast<uint64_t>(AsInt64(a)), y = static_cast<uint64_t>(AsInt64(b));
        uint64_t z = opcode == kVMOpAdd ? x + y : opcode == kVMOpSub ? x - y : x * y;
        r->l = static_cast<int64_t>(z);
        r->i = static_cast<int32_t>(static_cast<uint32_t>(z));
      }
      return nullptr;
    case kVMOpDiv:
      // The limit applies only to a real divisor, so 5e-11 is refused. An integer divisor is
      // refused only when it is exactly 0.
      if (b.type == D ? std::fabs(b.d) < kDivideByZeroLimit : AsInt64(b) == 0) return "DoDiv :: Divide by zero";
      if (real)
        r->d = AsReal(a) / AsReal(b);
      else if (type == L)
        r->l = Div64(AsInt64(a), AsInt64(b));
      else
        r->i = Div32(a.i, b.i);
      return nullptr;
    case kVMOpRem:
      // Despite the name, the result is the whole quotient: 7.9 and 2.0 are cut to 7 and 2 and
      // give 3.0. The divisor is tested after truncation, so 0.5 counts as zero here although div
      // accepts it.
      if (AsInt64(b) == 0) return "DoRem :: Divide by zero";
      if (real)
        r->d = static_cast<double>(Div64(AsInt64(a), AsInt64(b)));
      else if (type == L)
        r->l = Div64(AsInt64(a), AsInt64(b));
      else
        r->i = Div32(a.i, b.i);
      return nullptr;
    case kVMOpMod:
      if (b.type == D ? std::fabs(b.d) < kDivideByZeroLimit : AsInt64(b) == 0) return "DoMod :: Divide by zero";
      if (real)
        r->d = VM_RealMod(AsReal(a), AsReal(b));
      else if (type == L)
        r->l = Rem64(AsInt64(a), AsInt64(b));
      else
        r->i = Rem32(a.i, b.i);
      return nullptr;
    case kVMOpAnd:
    case kVMOpOr:
    case kVMOpXor: {
      // Reals are cut to whole numbers, combined bit by bit and turned back: 6.7 and 3.2 under and
      // give 6 & 3, that is 2.0.
      int64_t x = AsInt64(a), y = AsInt64(b);
      int64_t z = opcode == kVMOpAnd ? (x & y) : opcode == kVMOpOr ? (x | y) : (x ^ y);
      if (real)
        r->d = static_cast<double>(z);
      else
        r->l = z;
      r->i = static_cast<int32_t>(z);
      return nullptr;
    }
    case kVMOpShl:
    case kVMOpShr: {
      bool left = opcode == kVMOpShl;
      // The width follows the result type, so 32-bit shifting needs two ints. Shifting 1 left by
      // 33 gives 2 for two ints, but 8589934592 once either operand is a long or a real.
      if (type == I) {
        r->i = Shift32(a.i, AsInt64(b), left);
      } else {
        int64_t z = Shift64(AsInt64(a), AsInt64(b), left);
        if (real)
          r->d = static_cast<double>(z);
        else
          r->l = z;
      }
      return nullptr;
    }
    default:
      return NamesOf(opcode).generic;
  }
}

// Each failure returns before Release, so the items on the stack still hold their references at
// that point. The opcode comes from the caller; word supplies only the types.
uint8_t* Binary(uint32_t opcode, uint32_t word, uint8_t* sp, VMContext* context) {
  OperatorNames names = NamesOf(opcode);
  uint32_t rightType = (word >> 16) & 0xF, leftType = (word >> 20) & 0xF;
  // Both types are looked at before either item is read: an item of a type without a slot is no item.
  if (!TakesPart(rightType) || !TakesPart(leftType)) return Fail(context, names.generic);
  Operand right, left;
  if (const char* m = Load(&right, rightType, sp, false, names.generic)) return Fail(context, m);
  if (const char* m = Load(&left, leftType, sp + right.size, false, names.generic)) {
    // Load has stored the value even though it failed, so its kind can be read here. Only an array
    // on the left of mul gets this other message.
    if (opcode == kVMOpMul && leftType == V && (left.value.kind & kValueKindMask) == kValueArray)
      m = "Variable is malformed";
    return Fail(context, m);
  }
  // Uses the effective types, not those of the instruction: a value that holds a real is treated
  // like a raw double.
  int32_t type = VM_BinaryResultType(opcode, left.type, right.type);
  if (type < 0) {
    bool stringInvolved = left.type == S || right.type == S;
    return Fail(context, stringInvolved && names.onString != nullptr ? names.onString : names.generic);
  }
  Result result;
  if (const char* m = Compute(opcode, left, right, static_cast<uint32_t>(type), &result)) return Fail(context, m);
  Release(&right);
  Release(&left);
  // One value among the operands is enough to make the result a value. With a 4-byte int at sp and
  // a 16-byte value above it, the end is sp + 20 and the result lies at sp + 4.
  return Place(sp + right.size + left.size, left.fromValue || right.fromValue, result);
}

// The text forms of conv to string.
const char* NumberText(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* NumberText(const char* format, ...) {
  // Large enough for the number formats used below; vsnprintf would cut anything longer.
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return ScriptText_Create(buffer);
}

// atoi and atol of a 32-bit library: decimal, saturating at the 32-bit range.
int32_t TextToInt32(const char* text) {
  if (text == nullptr) return 0;
  // Parsing stops at the first character that does not fit, so "12abc" gives 12 and a text without
  // leading digits gives 0. "3000000000" is held at 2147483647.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double TextToReal(const char* text) { return text != nullptr ? std::atof(text) : 0.0; }

}  // namespace

// Returns the type code of the result, or -1 when the operator does not accept the pair. V is
// refused because the caller must first replace it with the type of the value's content.
int32_t VM_BinaryResultType(uint32_t opcode, uint32_t left, uint32_t right) {
  if (left == V || right == V || !HasRawSlot(left) || !HasRawSlot(right)) return -1;
  bool numeric = IsNumeric(left) && IsNumeric(right);
  switch (opcode) {
    case kVMOpAdd:
      if (numeric) return static_cast<int32_t>(NumericResult(left, right));
      return left == S && right == S ? static_cast<int32_t>(S) : -1;
    case kVMOpMul:
      if (numeric) return static_cast<int32_t>(NumericResult(left, right));
      // The order matters: a number times a string is accepted, a string times a number is not,
      // and neither is a long on the left.
      return (left == D || left == I) && right == S ? static_cast<int32_t>(S) : -1;
    case kVMOpSub:
    case kVMOpDiv:
    case kVMOpRem:
    case kVMOpMod:
    case kVMOpShl:
    case kVMOpShr:
      return numeric ? static_cast<int32_t>(NumericResult(left, right)) : -1;
    case kVMOpAnd:
    case kVMOpOr:
    case kVMOpXor:
      if (numeric) return static_cast<int32_t>(NumericResult(left, right));
      // Bools combine only with bools here; a bool with a number is refused.
      return left == B && right == B ? static_cast<int32_t>(B) : -1;
    case kVMOpSlt:
    case kVMOpSle:
    case kVMOpSeq:
    case kVMOpSne:
    case kVMOpSge:
    case kVMOpSgt: {
      // Numbers and bools compare freely with one another, and a string compares with a string or
      // a bool, on either side. A string against a number is refused.
      bool countable = (IsNumeric(left) || left == B) && (IsNumeric(right) || right == B);
      bool strings = left == S && (right == S || right == B);
      bool stringRight = right == S && left == B;
      return countable || strings || stringRight ? static_cast<int32_t>(B) : -1;
    }
    default:
      return -1;
  }
}

// A type has no conversion to itself, and this includes value to value. DoConv relies on that when
// it later finds equal types, which can then only come from a value's content.
bool VM_ConvExists(uint32_t from, uint32_t to) {
  if (!HasRawSlot(to) && to != V) return false;
  if (from == V) return to != V;
  if (!HasRawSlot(from)) return false;
  return from != to;
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpMul, word, sp, context); }
uint8_t* DoDiv(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpDiv, word, sp, context); }
uint8_t* DoRem(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpRem, word, sp, context); }
uint8_t* DoMod(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpMod, word, sp, context); }
uint8_t* DoAdd(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpAdd, word, sp, context); }
uint8_t* DoSub(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpSub, word, sp, context); }
uint8_t* DoAnd(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpAnd, word, sp, context); }
uint8_t* DoOr(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpOr, word, sp, context); }
uint8_t* DoXor(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpXor, word, sp, context); }
uint8_t* DoShl(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpShl, word, sp, context); }
uint8_t* DoShr(uint32_t word, uint8_t* sp, VMContext* context) { return Binary(kVMOpShr, word, sp, context); }

namespace {

// Strings are refused, so what reaches the switch holds no reference and no Release is needed.
uint8_t* Unary(uint32_t opcode, uint32_t word, uint8_t* sp, VMContext* context) {
  OperatorNames names = NamesOf(opcode);
  uint32_t type = (word >> 16) & 0xF;
  if (type != V && !HasRawSlot(type)) return sp;  // the types without a slot: nothing to do
  Operand o;
  if (type == V) {
    if (const char* m = ReadValue(&o, sp, false)) {
      // Not reports undefined values and pointers under this one message and keeps only the array
      // message; neg passes on what ReadValue said.
      if (opcode == kVMOpNot && std::strcmp(m, "illegal array use") != 0) m = "Malformed variable";
      return Fail(context, m);
    }
  } else {
    ReadRaw(&o, type, sp);
  }
  if (o.type == S) return Fail(context, names.onString);
  Result r;
  r.type = o.type;
  bool neg = opcode == kVMOpNeg;
  switch (o.type) {
    case D:
      // The complement works on the truncated whole number: 5.7 becomes 5, and ~5 gives -6.0.
      r.d = neg ? -o.d : static_cast<double>(~Real_TruncInt64(o.d));
      break;
    case F:
      r.f = neg ? -o.f : static_cast<float>(~Real_TruncInt32(o.f));
      break;
    case L:
      r.l = neg ? static_cast<int64_t>(0ull - static_cast<uint64_t>(o.l)) : ~o.l;
      break;
    case B:
      // For a bool, not is logical, so 0 gives 1 and anything else gives 0, whereas integers get
      // the bitwise complement.
      r.i = neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(o.i)) : (o.i == 0 ? 1 : 0);
      break;
    default:
      r.i = neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(o.i)) : ~o.i;
      break;
  }
  // The type does not change, so the result takes the place of its operand and the stack top stays
  // where it was.
  return Place(sp + o.size, o.fromValue, r);
}

}  // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* sp, VMContext* context) { return Unary(kVMOpNeg, word, sp, context); }
uint8_t* DoNot(uint32_t word, uint8_t* sp, VMContext* context) { return Unary(kVMOpNot, word, sp, context); }

uint8_t* DoConv(uint32_t word, uint8_t* sp, VMContext* context) {
  static const char kError[] = "DoConv :: Execution Error";
  uint32_t from = (word >> 16) & 0xF, to = (word >> 20) & 0xF;
  if (!VM_ConvExists(from, to)) return Fail(context, kError);
  Operand o;
  if (from == V) {
    if (const char* m = ReadValue(&o, sp, false)) {
      // Of the kinds that ReadValue refuses, only undefined goes on; arrays, pointers and unknown
      // kinds end the conversion.
      if ((o.value.kind & kValueKindMask) != kValueUndefined) return Fail(context, m);
      o.type = B;  // an undefined value converts as the bool of its payload word
      o.i = o.value.i32;
    }
  } else {
    ReadRaw(&o, from, sp);
  }
  Result r;
  r.type = to;
  // A value converted to its own type stays as it is (a string value hands its text over).
  if (o.fromValue && o.type == to) {
    if (to == S) {
      // The result needs a reference of its own, because Release below drops the one held by the
      // operand.
      r.text = ScriptText_Retain(o.text);
    } else {
      r.d = o.d;
      r.i = o.i;
      r.l = o.l;
    }
  } else {
    switch (to) {
      case D:
        // A float loses its fraction on the way to a double, so 2.75 gives 2.0; the conversion to
        // a value further down keeps it.
        r.d = o.type == F   ? std::trunc(static_cast<double>(o.f))
              : o.type == B ? (o.i != 0 ? 1.0 : 0.0)
              : o.type == S ? TextToReal(o.text)
                            : AsReal(o);
        break;
      case F:
        r.f = o.type == B   ? (o.i != 0 ? 1.0f : 0.0f)
              : o.type == S ? static_cast<float>(TextToReal(o.text))
                            : static_cast<float>(AsReal(o));
        break;
      case I:
        // A long keeps its low 32 bits, so 4294967297 gives 1, while a text out of range is held
        // at the nearest limit.
        r.i = o.type == D   ? Real_TruncInt32(o.d)
              : o.type == F ? Real_TruncInt32(o.f)
              : o.type == L ? static_cast<int32_t>(static_cast<uint32_t>(o.l))
              : o.type == B ? (o.i != 0 ? 1 : 0)
              : o.type == S ? TextToInt32(o.text)
                            : o.i;
        break;
      case L:
        // A text passes through the 32-bit parser even for a long, so "5000000000" gives
        // 2147483647.
        r.l = o.type == D   ? Real_TruncInt64(o.d)
              : o.type == F ? Real_TruncInt64(o.f)
              : o.type == B ? (o.i != 0 ? 1 : 0)
              : o.type == S ? static_cast<int64_t>(TextToInt32(o.text))
                            : AsInt64(o);
        break;
      case B:
        switch (o.type) {
          case D:
            // A real held in a value is judged by its magnitude, a raw double by its signed value:
            // -1.0 is true in the first case and false in the second. Exactly 0.5 is false in
            // both.
            r.i = (o.fromValue ? std::fabs(o.d) : o.d) > 0.5;
            break;
          case F:
            r.i = o.f > 0.5f;
            break;
          case L:
            r.i = o.l != 0;
            break;
          case S:
            // Only the exact lower-case text counts as true; "1" and "True" give false.
            r.i = o.text != nullptr && std::strcmp(o.text, "true") == 0;
            break;
          default:
            r.i = o.i != 0;
            break;
        }
        break;
      case V:
        // Becoming a value keeps a string as a string and turns everything else into a real, longs
        // included, so a long beyond 2^53 may be rounded.
        if (o.type == S) {
          r.type = S;
          r.text = ScriptText_Retain(o.text);
        } else {
          r.type = D;
          r.d = o.type == B ? (o.i != 0 ? 1.0 : 0.0) : AsReal(o);
        }
        break;
      default:  // to string
        switch (o.type) {
          case D:
            // %g keeps six significant digits: 1234567.0 becomes "1.23457e+06".
            r.text = NumberText("%g", o.d);
            break;
          case F:
            r.text = NumberText("%g", static_cast<double>(o.f));
            break;
          case L:
            r.text = NumberText("%lld", static_cast<long long>(o.l));
            break;
          case B:
            r.text = ScriptText_Create(o.i != 0 ? "true" : "false");
            break;
          default:
            r.text = NumberText("%d", o.i);
            break;
        }
        break;
    }
  }
  Release(&o);
  return Place(sp + o.size, to == V, r);
}

// Reduces either kind of pair to one signed difference, left minus right, and lets
// VM_CompareDifference decide from it and the opcode in the top byte of word.
uint8_t* DoSet(uint32_t word, uint8_t* sp, VMContext* context) {
  static const char kError[] = "DoSet :: Invalid comparison type";
  uint32_t opcode = word >> 24;
  uint32_t rightType = (word >> 16) & 0xF, leftType = (word >> 20) & 0xF;
  if (!TakesPart(rightType) || !TakesPart(leftType)) return Fail(context, kError);
  Operand right, left;
  if (const char* m = Load(&right, rightType, sp, true, kError)) return Fail(context, m);
  if (const char* m = Load(&left, leftType, sp + right.size, true, kError)) return Fail(context, m);
  // The six comparison opcodes share one rule for pairs, so asking about kVMOpSeq answers for
  // whichever is running.
  if (VM_BinaryResultType(kVMOpSeq, left.type, right.type) < 0) return Fail(context, kError);
  double d;
  if (left.type == S && right.type == S) {
    const char* a = left.text != nullptr ? left.text : "";
    const char* b = right.text != nullptr ? right.text : "";
    int c = std::strcmp(a, b);  // strcmp compares as unsigned characters
    // A missing text equals an empty one, but is counted the greater against a non-empty text.
    if ((left.text == nullptr && *b != '\0') || (right.text == nullptr && *a != '\0')) c = 1;
    d = c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0;
  } else {
    auto countOf = [](const Operand& o) -> Operand {
      if (o.type != S) return o;
      Operand b;  // a text paired with a bool counts as 1 when it exists, else 0
      b.type = I;
      b.i = o.text != nullptr ? 1 : 0;
      return b;
    };
    Operand a = countOf(left), b = countOf(right);
    if (a.type == D || b.type == D) {
      // With a bool on one side the fraction of the difference is dropped: 1.5 against a bool of 1
      // differs by 0.5, which becomes 0.
      d = AsReal(a) - AsReal(b);
      if (a.type == B || b.type == B) d = std::trunc(d);  // a bool against a real compares whole numbers
    } else {
      // Integer differences are formed without overflow.
      __int128 x = AsInt64(a), y = AsInt64(b);
      // The conversion may round a large difference, but it keeps the sign and cannot turn a
      // nonzero difference into 0.
      d = static_cast<double>(x - y);
    }
  }
  Release(&right);
  Release(&left);
  // The answer is a raw 4-byte item even when values were compared. Two 8-byte doubles end at sp +
  // 16, so it lies at sp + 12.
  uint8_t* top = sp + right.size + left.size - 4;
  VM_Put32(top, VM_CompareDifference(opcode, d) ? 1u : 0u);
  return top;
}
