// The clock runs on CLOCK_MONOTONIC; the wait sleeps all but about a millisecond, then spins calling the
// hook the run loop installs (its message pump) so the frame ends on time and the window stays responsive.
#include "Files/Support/Support_Clock.h"

#include <time.h>

#include "Files/Support/Support_Thread.h"

namespace {

constexpr int64_t kLongestWait = 3000000;
uint64_t g_ClockStart = 0;
void (*g_SpinHook)() = nullptr;

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

void Clock_SetSpinHook(void (*hook)()) { g_SpinHook = hook; }

void Clock_Init() { g_ClockStart = MonotonicMicroseconds(); }

uint64_t Clock_GetMicroseconds() { return MonotonicMicroseconds() - g_ClockStart; }

uint64_t Clock_GetStartMicroseconds() { return g_ClockStart; }

uint32_t Clock_Wait(int64_t w) {
  if (w <= 0) return static_cast<uint32_t>(Clock_GetMicroseconds());
  if (w > kLongestWait) w = kLongestWait;
  uint64_t t0 = Clock_GetMicroseconds();
  if (w >= 2000) Thread_Sleep(static_cast<int32_t>((w - 1000) / 1000));
  uint64_t t;
  for (;;) {
    if (g_SpinHook != nullptr) g_SpinHook();
    t = Clock_GetMicroseconds();
    if (t < t0 || t >= t0 + static_cast<uint64_t>(w)) break;
  }
  return static_cast<uint32_t>(t);
}

uint32_t Support_Wait(int64_t microseconds) { return Clock_Wait(microseconds); }
