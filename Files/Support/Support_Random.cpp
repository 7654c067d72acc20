// WELL512a with its state filled by the multiply-and-add step of the classic rand().
#include "Files/Support/Support_Random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <random>

#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Convert.h"

namespace {

uint32_t g_State[16];
uint32_t g_Index = 0;
uint32_t g_Seed = 0;

// Every word is made from the previous 15-bit result, not from a full generator state, so each lies in
// 0..32767; stored seeds depend on exactly this.
void FillState(int32_t seed) {
  uint32_t x = static_cast<uint32_t>(seed);
  for (uint32_t& word : g_State) {
    x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
    word = x;
  }
  g_Index = 0;
}

// A game that never seeds sees the sequence of seed 0.
[[maybe_unused]] const bool g_StaticSeed = (Random_SetSeed(0), true);

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
  g_Seed = static_cast<uint32_t>(seed);
  FillState(seed);
  return seed;
}

uint32_t Random_GetSeed() { return g_Seed; }

uint32_t Random_Next() {
  uint32_t i = g_Index;
  uint32_t a = g_State[i];
  uint32_t c = g_State[(i - 3) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = g_State[(i - 7) & 15];
  c ^= c >> 11;
  uint32_t d = b ^ c;
  g_State[i] = d;
  uint32_t e = d ^ ((d << 5) & 0xDA442D24u);
  i = (i - 1) & 15;
  a = g_State[i];
  g_State[i] = a ^ b ^ e ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_Index = i;
  return g_State[i];
}

double Random_Real(double x) {
  double unit = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
  return x == 1.0 ? unit : unit * x;
}

int32_t Random_Int(int32_t n) {
  uint32_t word = Random_Next();
  // Every caller passes a count, but 0 must not divide; the step is still taken so the sequence that
  // follows does not depend on the argument.
  if (n == 0) return 0;
  uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return static_cast<int32_t>(word % range);
}

uint64_t Random_Next63() {
  uint64_t low = Random_Next();
  uint64_t high = Random_Next() & 0x7FFFFFFFu;
  return (high << 32) | low;
}

namespace {

// A whole number from lo to hi (whole reals, lo <= hi, of any size) for the bounds past 64 bits, where no
// remainder can be taken: the 63-bit value's top 53 bits as a fraction below 1 place it along the range.
// lerp stays within its ends and takes ends of opposite sign without forming their difference, which
// may overflow.
double WideDraw(double lo, double hi, uint64_t r) {
  double fraction = static_cast<double>(r >> 10) * 0x1p-53;
  return std::floor(std::lerp(lo, hi, fraction));
}

// A bound past 64 bits as a whole real: an infinity has no last whole number, and stands for the largest
// real there is.
double WideBound(double x) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  return std::trunc(std::clamp(x, -kLargest, kLargest));
}

}  // namespace

double Random_IntTo(double n) {
  double m = n >= 0 ? n + 1 : n - 1;
  uint64_t r = Random_Next63();
  if (std::isnan(m)) return 0;
  if (!(m >= -kReal2p63 && m < kReal2p63)) return n > 0 ? WideDraw(0, WideBound(n), r) : WideDraw(WideBound(n), 0, r);
  int64_t whole = static_cast<int64_t>(m);
  // |whole| taken unsigned: -2^63 has no signed magnitude.
  uint64_t span = whole < 0 ? 0u - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
  uint64_t drawn = r % span;
  return static_cast<double>(whole < 0 ? static_cast<int64_t>(0u - drawn) : static_cast<int64_t>(drawn));
}

double Random_IntBetween(double a, double b) {
  double lower = b > a ? a : b;
  double upper = b > a ? b : a;
  uint64_t r = Random_Next63();
  double spanReal = std::trunc(upper - lower + 1);
  if (spanReal >= 1 && spanReal < kReal2p63 && lower >= -kReal2p63 && lower < kReal2p63) {
    int64_t base = static_cast<int64_t>(lower);
    int64_t span = static_cast<int64_t>(spanReal);
    // The highest draw must fit too: bounds near 2^63 whose span fits may still pass it.
    if (base <= std::numeric_limits<int64_t>::max() - (span - 1))
      return static_cast<double>(base + static_cast<int64_t>(r % static_cast<uint64_t>(span)));
  }
  // A NaN bound leaves the range to the other one, as random_range does.
  if (std::isnan(lower)) lower = upper;
  if (std::isnan(upper)) upper = lower;
  if (std::isnan(lower)) return 0;
  return WideDraw(WideBound(lower), WideBound(upper), r);
}

int32_t Random_SeedFromClock() {
  uint64_t t = Clock_GetMicroseconds() + Clock_GetStartMicroseconds();
  uint32_t low = static_cast<uint32_t>(t);
  uint32_t high = static_cast<uint32_t>(t >> 32);
  uint32_t seed = (high + low) ^ static_cast<uint32_t>((t >> 16) & 0xFFFFu) ^ (low << 16);
  return Random_SetSeed(static_cast<int32_t>(seed));
}

uint32_t Random_DeviceSeed() {
  try {
    return std::random_device{}();
  } catch (const std::exception&) {
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}
