// Real to integer conversions: truncation and ties-to-even rounding, with one result for NaN, the
// infinities and reals outside the range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Support/Support_Convert.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One input with the result wanted from each of the four helpers. The range applies to the
// converted number, not to the input: 2147483647.9 truncates to INT32_MAX but rounds to
// 2147483648, which no longer fits and gives INT32_MIN.
struct ConvertCase {
  double input;
  int32_t trunc32;
  int32_t round32;
  int64_t trunc64;
  int64_t round64;
};

// The out-of-range result is the lowest integer of the type, on both sides: 1e300 gives INT32_MIN
// just as -1e300 does. That number is also a proper result, as -2147483648.0 shows, so callers
// cannot tell the two apart by the result.
const ConvertCase kCases[] = {
    {0.0, 0, 0, 0, 0},
    {-0.0, 0, 0, 0, 0},
    {2.7, 2, 3, 2, 3},
    {-2.7, -2, -3, -2, -3},
    {2.5, 2, 2, 2, 2},      // ties go to even
    {3.5, 3, 4, 3, 4},
    {-2.5, -2, -2, -2, -2},
    {0.5, 0, 0, 0, 0},
    {1.5, 1, 2, 1, 2},
    {2147483647.0, INT32_MAX, INT32_MAX, 2147483647, 2147483647},
    {2147483647.9, INT32_MAX, INT32_MIN, 2147483647, 2147483648},     // rounds past the 32-bit range
    {2147483648.0, INT32_MIN, INT32_MIN, 2147483648, 2147483648},
    {-2147483648.0, INT32_MIN, INT32_MIN, -2147483648LL, -2147483648LL},
    {-2147483648.9, INT32_MIN, INT32_MIN, -2147483648LL, -2147483649LL},  // truncates into range
    {-2147483649.0, INT32_MIN, INT32_MIN, -2147483649LL, -2147483649LL},
    {4294967301.0, INT32_MIN, INT32_MIN, 4294967301LL, 4294967301LL},
    {9223372036854775808.0, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},  // 2^63
    {-9223372036854775808.0, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
    {1e300, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
    {-1e300, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
    {kInf, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
    {-kInf, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
    {kNaN, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
};

}  // namespace

TEST(RealConversion, EveryHelperGivesItsDefinedResult) {
  for (const ConvertCase& c : kCases) {
    // Adds the input to a failure message, since the checks are the same for each row.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Real_TruncInt32(c.input), c.trunc32);
    EXPECT_EQ(Real_RoundInt32(c.input), c.round32);
    EXPECT_EQ(Real_TruncInt64(c.input), c.trunc64);
    EXPECT_EQ(Real_RoundInt64(c.input), c.round64);
  }
}
