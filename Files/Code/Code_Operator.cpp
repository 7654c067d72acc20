// The source operators of constant folding and the tree interpreter.
#include "Files/Code/Code_Operator.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_String.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

namespace {

// Applies one operator in place: the result overwrites the left operand, or the single operand of
// a unary operator, while the right one is only read. Code_ApplyOperator checks the operand kinds
// for each operator, sends comparisons to Compare and computes the rest itself. Refusals go
// through Fail, which reports the message at the source position and returns false, so a case can
// report and leave in one statement. The checks come before the first write, so a refused
// operation leaves its operands as they were.
bool Fail(CCode* code, int32_t position, const char* message) {
  Error_Compile(code, position, message);
  return false;
}

bool IsReal(const ScriptValue* v) { return ScriptValue_Kind(v) == kValueReal; }
bool IsString(const ScriptValue* v) { return ScriptValue_Kind(v) == kValueString; }

// Byte order as unsigned characters; a null text is the empty text.
int CompareTexts(const char* a, const char* b) { return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : ""); }

// The old value is freed first because it may be a string, as after a comparison of two texts.
// Anything still needed from it must be read before this call.
void SetReal(ScriptValue* v, double x) {
  ScriptValue_Free(v);
  ScriptValue_InitReal(v, x);
}

// Both sides must be of the same kind, and that kind must be real or string; a number is never
// converted to text or back. The answer is stored in left as real 1 or 0.
bool Compare(CCode* code, int32_t position, int32_t op, ScriptValue* left, const ScriptValue* right) {
  if (ScriptValue_Kind(left) != ScriptValue_Kind(right) || (!IsReal(left) && !IsString(left)))
    return Fail(code, position, "Cannot compare arguments.");
  bool result;
  if (IsReal(left)) {
    double l = left->real, r = right->real;
    double d = l - r;
    switch (op) {
      case kTokenLess:
        result = d < 0;
        break;
      case kTokenLessEqual:
        result = d <= 0;
        break;
      case kTokenNotEqual:
        result = d != 0;
        break;
      case kTokenGreaterEqual:
        result = d >= 0;
        break;
      case kTokenGreater:
        result = d > 0;
        break;
      // Takes both kTokenAssign and kTokenEqual, which Code_ApplyOperator sends here alike, so a
      // single = inside an expression compares.
      default:
        result = l == r;
        break;
    }
  } else {
    int c = CompareTexts(left->text, right->text);
    switch (op) {
      case kTokenLess:
        result = c < 0;
        break;
      case kTokenLessEqual:
        result = c <= 0;
        break;
      case kTokenNotEqual:
        result = c != 0;
        break;
      case kTokenGreaterEqual:
        result = c >= 0;
        break;
      case kTokenGreater:
        result = c > 0;
        break;
      default:
        result = c == 0;
        break;
    }
  }
  // The outcome is held in a local until now because storing it frees left's text, which the
  // comparison above was still reading.
  SetReal(left, result ? 1 : 0);
  return true;
}

}  // namespace

bool Code_ApplyUnaryOperator(CCode* code, int32_t position, int32_t op, ScriptValue* value) {
  if (!IsReal(value)) return Fail(code, position, "Wrong type of arguments to unary operator.");
  switch (op) {
    case kTokenNot:
      // A real counts as true from 0.5 up, the same limit as for &&, || and ^^. So !0.4 is 1, !0.5
      // is 0, and a negative number counts as false.
      value->real = value->real >= 0.5 ? 0 : 1;
      return true;
    case kTokenPlus:
      return true;
    case kTokenMinus:
      value->real = -value->real;
      return true;
    case kTokenBitNot:
      // Works on the rounded 32-bit integer: ~5 gives -6.
      value->real = ~Real_RoundInt32(value->real);
      return true;
    default:
      return Fail(code, position, "Internal error: unknown unary operator.");
  }
}

bool Code_ApplyOperator(CCode* code, int32_t position, int32_t op, ScriptValue* left, const ScriptValue* right) {
  bool reals = IsReal(left) && IsReal(right);
  switch (op) {
    case kTokenAssign:
    case kTokenEqual:
    case kTokenLess:
    case kTokenLessEqual:
    case kTokenNotEqual:
    case kTokenGreaterEqual:
    case kTokenGreater:
      return Compare(code, position, op, left, right);
    case kTokenAnd:
    case kTokenOr:
    case kTokenXor: {
      if (!reals)
        return Fail(code, position,
                    op == kTokenAnd  ? "Wrong type of arguments for &&."
                    : op == kTokenOr ? "Wrong type of arguments for ||."
                                     : "Wrong type of arguments for ^^.");
      // Both operands arrive already evaluated, so nothing is skipped here when the left one
      // decides the result; a caller that wants short-circuiting must do it before this call.
      bool l = left->real >= 0.5, r = right->real >= 0.5;
      bool result = op == kTokenAnd ? l && r : op == kTokenOr ? l || r : l != r;
      left->real = result ? 1 : 0;
      return true;
    }
    case kTokenPlus:
      if (reals) {
        left->real += right->real;
        return true;
      }
      if (IsString(left) && IsString(right)) {
        // The new text is made before left is freed, because left's own text is one of its inputs.
        // The repetition under kTokenTimes keeps the same order for the count it reads from left.
        const char* text = Code_String_Concat(left->text, right->text);
        ScriptValue_Free(left);
        ScriptValue_InitText(left, text);
        return true;
      }
      return Fail(code, position, "Wrong type of arguments to +.");
    case kTokenMinus:
      if (!reals) return Fail(code, position, "Wrong type of arguments to -.");
      left->real -= right->real;
      return true;
    case kTokenTimes:
      if (reals) {
        left->real *= right->real;
        return true;
      }
      // Only the order number * text is accepted: 3 * "ab" repeats the text, while "ab" * 3 falls
      // through to the error.
      if (IsReal(left) && IsString(right)) {
        // The count is rounded once, ties to even; fewer than one gives the empty text.
        const char* text = Code_String_Times(right->text, Real_RoundInt64(left->real));
        ScriptValue_Free(left);
        ScriptValue_InitText(left, text);
        return true;
      }
      return Fail(code, position, "Wrong type of arguments to *.");
    case kTokenDivide:
      if (!reals) return Fail(code, position, "Wrong type of arguments to /.");
      if (right->real == 0) return Fail(code, position, "Division by 0.");
      left->real /= right->real;
      return true;
    case kTokenDiv: {
      if (!reals) return Fail(code, position, "Wrong type of arguments to div.");
      // The operands are truncated before dividing, so 7.9 div 2.9 is 7 / 2 = 3. The zero test has
      // to follow the truncation, as a divisor of 0.5 becomes 0.
      int32_t divisor = Real_TruncInt32(right->real);
      if (divisor == 0) return Fail(code, position, "Division by 0.");
      // In 64 bits, so that the lowest int32 divided by -1 gives 2^31 instead of a trap.
      left->real = static_cast<double>(static_cast<int64_t>(Real_TruncInt32(left->real)) / divisor);
      return true;
    }
    case kTokenMod: {
      if (!reals) return Fail(code, position, "Wrong type of arguments to mod.");
      if (right->real == 0) return Fail(code, position, "Modulo by 0.");
      // Unlike div, this works on the reals themselves: 5.5 mod 2 gives 1.5. Since the quotient is
      // cut toward zero, the result takes the sign of the left operand: for -7 mod 3, q is -2 and
      // the result is -7 + 6 = -1.
      double q = std::trunc(left->real / right->real);
      left->real = left->real - right->real * q;
      return true;
    }
    case kTokenBitOr:
    case kTokenBitAnd:
    case kTokenBitXor: {
      if (!reals)
        return Fail(code, position,
                    op == kTokenBitOr    ? "Wrong type of arguments for |."
                    : op == kTokenBitAnd ? "Wrong type of arguments for &."
                                         : "Wrong type of arguments for ^.");
      // Bit operators round their operands where div truncates them, so 2.7 counts as 3 here.
      int32_t l = Real_RoundInt32(left->real), r = Real_RoundInt32(right->real);
      left->real = op == kTokenBitOr ? (l | r) : op == kTokenBitAnd ? (l & r) : (l ^ r);
      return true;
    }
    case kTokenShiftLeft:
    case kTokenShiftRight: {
      if (!reals)
        return Fail(code, position,
                    op == kTokenShiftLeft ? "Wrong type of arguments for <<." : "Wrong type of arguments for >>.");
      int32_t l = Real_RoundInt32(left->real);
      // Only the low five bits of the count are used, which keeps it within 0 to 31, the range C++
      // defines for a 32-bit shift: 33 shifts by 1, and -1 shifts by 31.
      uint32_t n = static_cast<uint32_t>(Real_RoundInt32(right->real)) & 31;
      // The left shift goes through unsigned so that bits may move into the sign: 1 << 31 gives
      // -2147483648. The right shift works on the signed value and keeps the sign: -8 >> 1 gives
      // -4.
      left->real = op == kTokenShiftLeft ? static_cast<int32_t>(static_cast<uint32_t>(l) << n) : l >> n;
      return true;
    }
    default:
      return Fail(code, position, "Internal error: unknown binary operator.");
  }
}
