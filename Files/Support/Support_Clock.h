// The microsecond clock and the frame wait (sleep, then spin while pumping messages).
#pragma once

#include <cstdint>

void Clock_Init();
uint64_t Clock_GetMicroseconds();
// The monotonic clock's reading when the clock started, in microseconds; with Clock_GetMicroseconds() it
// gives the raw counter value.
uint64_t Clock_GetStartMicroseconds();
// Waits w microseconds (at most 3 s); returns the low 32 bits of the last clock reading.
uint32_t Clock_Wait(int64_t microseconds);
uint32_t Support_Wait(int64_t microseconds);
