// WELL512a with its state filled by the multiply-and-add step of the classic rand().
#include "Files/Support/Support_Random.h"

#include <chrono>
#include <exception>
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

int64_t Random_IntTo(double n) {
  int64_t m = Real_TruncInt64(n >= 0 ? n + 1 : n - 1);
  uint64_t r = Random_Next63();
  // |m| taken unsigned: the lowest 64-bit value (NaN and out-of-range counts) has no signed magnitude.
  uint64_t span = m < 0 ? 0u - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
  if (span == 0) return 0;
  uint64_t drawn = r % span;
  return m < 0 ? static_cast<int64_t>(0u - drawn) : static_cast<int64_t>(drawn);
}

int64_t Random_IntBetween(double a, double b) {
  double lower = b > a ? a : b;
  double upper = b > a ? b : a;
  int64_t span = Real_TruncInt64(upper - lower + 1);
  int64_t base = Real_TruncInt64(lower);
  uint64_t r = Random_Next63();
  if (span <= 0) return base;  // NaN or a span beyond 64 bits
  return static_cast<int64_t>(static_cast<uint64_t>(base) + r % static_cast<uint64_t>(span));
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
