// Real to integer conversions: truncation toward zero and rounding to nearest with ties to even, to 32 and
// 64 bits. Every real-to-integer conversion of the runner goes through these, so that NaN, the infinities
// and reals outside the target range give one defined result: the lowest integer of the width, which is
// also what the processor's own conversion instruction gives for them.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The exclusive upper bounds 2^31 and 2^63, and the lowest values, all exact in a double.
constexpr double kReal2p31 = 2147483648.0;
constexpr double kReal2p63 = 9223372036854775808.0;

inline int32_t Real_TruncInt32(double x) {
#if defined(__SSE2__)
  // The instruction itself: one step where the tests below take four (array indices, in loops).
  return _mm_cvttsd_si32(_mm_set_sd(x));
#else
  // -2^31 - 1 < x < 2^31 truncates into range; NaN fails both tests.
  if (x > -2147483649.0 && x < kReal2p31) return static_cast<int32_t>(x);
  return INT32_MIN;
#endif
}

inline int64_t Real_TruncInt64(double x) {
  if (x >= -kReal2p63 && x < kReal2p63) return static_cast<int64_t>(x);
  return INT64_MIN;
}

// Ties go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline int32_t Real_RoundInt32(double x) {
  double r = std::nearbyint(x);
  if (r >= -kReal2p31 && r < kReal2p31) return static_cast<int32_t>(r);
  return INT32_MIN;
}

inline int64_t Real_RoundInt64(double x) {
  double r = std::nearbyint(x);
  if (r >= -kReal2p63 && r < kReal2p63) return static_cast<int64_t>(r);
  return INT64_MIN;
}
