// The math built-ins: each reads its arguments as numbers (any other kind reads as 0 unless a built-in
// checks kinds) and hands them to the random generator or the numeric helpers.
#include "Files/Function/Function_Math.h"

#include <cmath>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Geometry.h"
#include "Files/Function/Function_String.h"
#include "Files/Support/Support_Numeric.h"
#include "Files/Support/Support_Random.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Random numbers.
void F_Random(Result r, Args a) { Function_ReturnReal(r, Random_Real(1) * a.Real(0)); }
// The bounds may come in either order, because they are sorted first. For random_range(5, 2),
// lower is 2 and upper 5, and a draw of 0.5 gives 0.5 * 3 + 2 = 3.5. Equal bounds give that same
// number back.
void F_RandomRange(Result r, Args a) {
  double x = a.Real(0);
  double y = a.Real(1);
  double lower = std::fmin(x, y);
  double upper = std::fmax(x, y);
  Function_ReturnReal(r, Random_Real(1) * (upper - lower) + lower);
}
void F_IRandom(Result r, Args a) { Function_ReturnReal(r, Random_IntTo(a.Real(0))); }
void F_IRandomRange(Result r, Args a) { Function_ReturnReal(r, Random_IntBetween(a.Real(0), a.Real(1))); }
void F_RandomSetSeed(Result r, Args a) {
  // The number is cut to a 64-bit integer and only its low 32 bits are kept, so 4294967297 (2^32 +
  // 1) sets the same seed as 1. Going through the unsigned type makes the wrap explicit.
  Random_SetSeed(static_cast<int32_t>(static_cast<uint32_t>(Real_TruncInt64(a.Real(0)))));
}
void F_RandomGetSeed(Result r, Args a) { Function_ReturnReal(r, Random_GetSeed()); }
void F_Randomize(Result r, Args a) { Function_ReturnReal(r, Random_SeedFromClock()); }
void F_Choose(Result r, Args a) {
  // Without arguments there is nothing to pick from, and the result is left as it was.
  if (a.Count() == 0) return;
  // The drawn index must lie within 0 to Count() - 1. The chosen value is copied as a whole script
  // value, not read as a number, so strings can be chosen as well.
  ScriptValue_CopyFresh(r, &a.Values()[Random_Int(a.Count())]);
}

// Rounding and simple functions.
void F_Abs(Result r, Args a) { Function_ReturnReal(r, std::fabs(a.Float(0))); }
void F_Round(Result r, Args a) { Function_ReturnReal(r, a.Round(0)); }
void F_Floor(Result r, Args a) { Function_ReturnReal(r, std::floor(a.Real(0))); }
void F_Ceil(Result r, Args a) { Function_ReturnReal(r, std::ceil(a.Real(0))); }
// Both comparisons fail for zero and for NaN, so either one gives 0.
void F_Sign(Result r, Args a) {
  double x = a.Real(0);
  Function_ReturnReal(r, x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0);
}
// Truncation goes toward zero, so the fraction keeps the sign of the argument: -2.75 gives -2.75 -
// (-2) = -0.75.
void F_Frac(Result r, Args a) {
  double x = a.Real(0);
  Function_ReturnReal(r, x - std::trunc(x));
}
void F_Sqrt(Result r, Args a) {
  double x = a.Real(0);
  // A negative argument is reported and the result is not written. Zero passes, and so does NaN,
  // which compares false here and comes out as NaN.
  if (x < 0) {
    Error_Runtime("Cannot apply sqrt to negative number.", false);
    return;
  }
  Function_ReturnReal(r, std::sqrt(x));
}
void F_Sqr(Result r, Args a) { Function_ReturnReal(r, a.Real(0) * a.Real(0)); }
void F_Exp(Result r, Args a) { Function_ReturnReal(r, std::exp(a.Real(0))); }
// Unlike sqrt, the logarithms do no range check: zero gives minus infinity and a negative number
// NaN, and neither is reported.
void F_Ln(Result r, Args a) { Function_ReturnReal(r, std::log(a.Real(0))); }
// Computed as a quotient of natural logarithms, so the last digits may differ from what std::log2
// would give.
void F_Log2(Result r, Args a) { Function_ReturnReal(r, std::log(a.Real(0)) / std::log(2.0)); }
void F_Log10(Result r, Args a) { Function_ReturnReal(r, std::log10(a.Real(0))); }
// The base is the first argument and the number the second: logn(2, 8) is log(8) / log(2), which
// is 3. A base of 1 makes the divisor zero.
void F_LogN(Result r, Args a) { Function_ReturnReal(r, std::log(a.Real(1)) / std::log(a.Real(0))); }
void F_Power(Result r, Args a) { Function_ReturnReal(r, std::pow(a.Real(0), a.Real(1))); }
// Uses the same kPiSingle as radtodeg, so converting there and back returns the start value up to
// rounding. Changing the constant in one of the two would break that.
void F_DegToRad(Result r, Args a) { Function_ReturnReal(r, a.Real(0) * kPiSingle / 180.0); }
void F_RadToDeg(Result r, Args a) { Function_ReturnReal(r, a.Real(0) * 180.0 / kPiSingle); }

// Trigonometry.
void F_Sin(Result r, Args a) { Function_ReturnReal(r, Numeric_Sin(a.Real(0))); }
void F_Cos(Result r, Args a) { Function_ReturnReal(r, Numeric_Cos(a.Real(0))); }
void F_Tan(Result r, Args a) { Function_ReturnReal(r, Numeric_Tan(a.Real(0))); }
void F_DSin(Result r, Args a) { Function_ReturnReal(r, Numeric_DegSin(a.Real(0))); }
void F_DCos(Result r, Args a) { Function_ReturnReal(r, Numeric_DegCos(a.Real(0))); }
void F_DTan(Result r, Args a) { Function_ReturnReal(r, Numeric_DegTan(a.Real(0))); }

// Shared body of the four inverse functions that can refuse their argument. The helper and the
// message are template arguments, so each pairing becomes a plain function of its own. A false
// return means that the argument has no angle: the message is reported, and angle, which may still
// be unset, is not read.
template <bool (*inverse)(double, double*), const char* message>
void InverseTrig(Result r, Args a) {
  double angle;
  if (!inverse(a.Real(0), &angle)) {
    Error_Runtime(message, false);
    return;
  }
  Function_ReturnReal(r, angle);
}
// These are named arrays because a string literal cannot be used directly as a template argument.
constexpr char kArcSinError[] = "Error in function arcsin().";
constexpr char kArcCosError[] = "Error in function arccos().";
void F_ArcSin(Result r, Args a) { InverseTrig<Numeric_ArcSin, kArcSinError>(r, a); }
void F_ArcCos(Result r, Args a) { InverseTrig<Numeric_ArcCos, kArcCosError>(r, a); }
// The degree forms report under the names of the radian forms, as they share the messages.
void F_DArcSin(Result r, Args a) { InverseTrig<Numeric_DegArcSin, kArcSinError>(r, a); }
void F_DArcCos(Result r, Args a) { InverseTrig<Numeric_DegArcCos, kArcCosError>(r, a); }
void F_ArcTan(Result r, Args a) { Function_ReturnReal(r, Numeric_ArcTan(a.Real(0))); }
void F_DArcTan(Result r, Args a) { Function_ReturnReal(r, Numeric_DegArcTan(a.Real(0))); }
void F_ArcTan2(Result r, Args a) { Function_ReturnReal(r, Numeric_ArcTan2(a.Real(0), a.Real(1))); }
void F_DArcTan2(Result r, Args a) { Function_ReturnReal(r, Numeric_DegArcTan2(a.Real(0), a.Real(1))); }

// Choosing among numbers.
// The first of equal arguments wins: a later one replaces the choice only when strictly better.
template <bool max>
void Extreme(Result r, Args a, const char* error) {
  if (a.Count() == 0) return;
  // Kinds are checked for the whole list before any number is compared, so one string anywhere
  // reports the error and leaves the result unwritten.
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (!a.IsReal(i)) {
      Error_Runtime(error, false);
      return;
    }
  }
  double best = a.Real(0);
  for (int32_t i = 1; i < a.Count(); ++i) {
    double x = a.Real(i);
    // For min(3, 1, 2), best goes from 3 to 1 and stays there. NaN compares false, so a NaN in
    // first place is kept and a later one is passed over.
    if (max ? x > best : x < best) best = x;
  }
  Function_ReturnReal(r, best);
}
void F_Min(Result r, Args a) { Extreme<false>(r, a, "Error min(): illegal argument; strings not permitted"); }
void F_Max(Result r, Args a) { Extreme<true>(r, a, "Error max(): illegal argument; strings not permitted"); }

// A string adds 0 to the sum but still counts in the divisor: mean(4, "a") is 4 / 2 = 2. The early
// return keeps an empty call from dividing by zero.
void F_Mean(Result r, Args a) {
  if (a.Count() == 0) return;
  double sum = 0;
  for (int32_t i = 0; i < a.Count(); ++i) sum += a.Real(i);
  Function_ReturnReal(r, sum / a.Count());
}

void F_Median(Result r, Args a) {
  if (a.Count() == 0) return;
  // The helper gets a copy of the numbers, so whatever it does to the array, the script's
  // arguments stay as they are.
  std::vector<double> values(static_cast<size_t>(a.Count()));
  for (int32_t i = 0; i < a.Count(); ++i) values[static_cast<size_t>(i)] = a.Real(i);
  Function_ReturnReal(r, Numeric_Median(values.data(), a.Count()));
}

// The lower bound is applied first and the upper one last, so the upper bound wins when they are
// crossed: clamp(5, 10, 3) goes from 5 to 10 and then to 3.
void F_Clamp(Result r, Args a) {
  if (a.Count() == 0) return;
  double value = a.Real(0);
  if (value < a.Real(1)) value = a.Real(1);
  if (a.Real(2) < value) value = a.Real(2);
  Function_ReturnReal(r, value);
}

void F_Lerp(Result r, Args a) {
  if (a.Count() != 3) return;
  // The third argument is not limited to 0 to 1: with 10 and 20, an amount of 0.25 gives 12.5 and
  // 1.5 gives 25.
  Function_ReturnReal(r, a.Real(0) + (a.Real(1) - a.Real(0)) * a.Real(2));
}

void F_MathSetEpsilon(Result r, Args a) {
  // A wrong count or a non-number is ignored without a message, and the tolerance in force stays.
  if (a.Count() != 1 || !a.IsReal(0)) return;
  double epsilon = a.Real(0);
  // Zero is accepted and 1 is not. NaN fails the test as well and ends in the error, leaving
  // g_MathEpsilon unchanged.
  if (epsilon >= 0.0 && epsilon < 1.0)
    g_MathEpsilon = epsilon;
  else
    Error_Runtime("math_set_epsilon :: value should be between 0 and 1", true);
}

// The last column is the argument count. It is -1 for the built-ins that take a list of any
// length, whose bodies go by Count() themselves. min3 and max3 run the same bodies as min and max
// with the count fixed at 3.
const BuiltInRegistration kMathBuiltIns[] = {
    {"random", Function_Bind<F_Random>, 1},
    {"random_range", Function_Bind<F_RandomRange>, 2},
    {"irandom", Function_Bind<F_IRandom>, 1},
    {"irandom_range", Function_Bind<F_IRandomRange>, 2},
    {"random_set_seed", Function_Bind<F_RandomSetSeed>, 1},
    {"random_get_seed", Function_Bind<F_RandomGetSeed>, 0},
    {"randomize", Function_Bind<F_Randomize>, 0},
    {"choose", Function_Bind<F_Choose>, -1},
    {"abs", Function_Bind<F_Abs>, 1},
    {"round", Function_Bind<F_Round>, 1},
    {"floor", Function_Bind<F_Floor>, 1},
    {"ceil", Function_Bind<F_Ceil>, 1},
    {"sign", Function_Bind<F_Sign>, 1},
    {"frac", Function_Bind<F_Frac>, 1},
    {"sqrt", Function_Bind<F_Sqrt>, 1},
    {"sqr", Function_Bind<F_Sqr>, 1},
    {"exp", Function_Bind<F_Exp>, 1},
    {"ln", Function_Bind<F_Ln>, 1},
    {"log2", Function_Bind<F_Log2>, 1},
    {"log10", Function_Bind<F_Log10>, 1},
    {"logn", Function_Bind<F_LogN>, 2},
    {"power", Function_Bind<F_Power>, 2},
    {"degtorad", Function_Bind<F_DegToRad>, 1},
    {"radtodeg", Function_Bind<F_RadToDeg>, 1},
    {"sin", Function_Bind<F_Sin>, 1},
    {"cos", Function_Bind<F_Cos>, 1},
    {"tan", Function_Bind<F_Tan>, 1},
    {"dsin", Function_Bind<F_DSin>, 1},
    {"dcos", Function_Bind<F_DCos>, 1},
    {"dtan", Function_Bind<F_DTan>, 1},
    {"arcsin", Function_Bind<F_ArcSin>, 1},
    {"arccos", Function_Bind<F_ArcCos>, 1},
    {"darcsin", Function_Bind<F_DArcSin>, 1},
    {"darccos", Function_Bind<F_DArcCos>, 1},
    {"arctan", Function_Bind<F_ArcTan>, 1},
    {"darctan", Function_Bind<F_DArcTan>, 1},
    {"arctan2", Function_Bind<F_ArcTan2>, 2},
    {"darctan2", Function_Bind<F_DArcTan2>, 2},
    {"min", Function_Bind<F_Min>, -1},
    {"max", Function_Bind<F_Max>, -1},
    {"min3", Function_Bind<F_Min>, 3},
    {"max3", Function_Bind<F_Max>, 3},
    {"mean", Function_Bind<F_Mean>, -1},
    {"median", Function_Bind<F_Median>, -1},
    {"clamp", Function_Bind<F_Clamp>, 3},
    {"lerp", Function_Bind<F_Lerp>, 3},
    {"math_set_epsilon", Function_Bind<F_MathSetEpsilon>, 1},
};

}  // namespace

// The math table goes in second, between geometry and strings. Keep the calls in this order, which
// the header states as part of the contract.
void Function_Math_Init() {
  Function_Geometry_Register();
  Function_RegisterTable(kMathBuiltIns);
  Function_String_Register();
  Function_Array_Register();
}
