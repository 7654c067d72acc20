// The microsecond clock and the frame wait (sleep, then spin while calling the hook the run loop installs).
#pragma once

#include <cstdint>

void Clock_Init();
uint64_t Clock_GetMicroseconds();
// The monotonic clock's reading when the clock started, in microseconds; with Clock_GetMicroseconds() it
// gives the raw counter value.
uint64_t Clock_GetStartMicroseconds();
// What a wait calls while it spins (the run loop's message pump); none when null.
void Clock_SetSpinHook(void (*hook)());
// Waits w microseconds (at most 3 s), calling the spin hook at least once when w > 0; returns the low 32
// bits of the last clock reading.
uint32_t Clock_Wait(int64_t microseconds);
uint32_t Support_Wait(int64_t microseconds);
