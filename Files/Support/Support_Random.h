// The process's one pseudo-random generator: WELL512a over a 16-word state filled by the rand() step, so a
// seed reproduces the same sequence on every run.
#pragma once

#include <cstdint>

// Stores the seed, refills the state from it and restarts at word 0; returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The seed last given, as the unsigned number games read back (a seed of -1 reads 4294967295).
uint32_t Random_GetSeed();
uint32_t Random_Next();
// A real in [0, x) from one step.
double Random_Real(double x);
// 0..|n|-1 from one step; 0 when n is 0.
int32_t Random_Int(int32_t n);

// A 63-bit value from two steps: the first word gives the low 32 bits, the second (top bit cleared) the
// high 31.
uint64_t Random_Next63();
// A whole number from 0 to n inclusive (n truncated after stepping one away from 0: 2.5 gives 0..2, -3
// gives -3..0), from Random_Next63: its remainder by that count. Past 64 bits the value is placed along
// the range instead (1e19 gives 0..1e19, an infinity counts as the largest real); NaN gives 0.
double Random_IntTo(double n);
// A whole number from trunc(lower) to trunc(lower) + trunc(upper - lower + 1) - 1, the bounds taken in
// either order, from Random_Next63. Bounds or a span past 64 bits give trunc(lower)..trunc(upper) by
// placing the value along the range, an infinity counting as the largest real; a NaN bound gives the
// other bound, two give 0.
double Random_IntBetween(double a, double b);
// Reseeds from the clock and returns the new seed.
int32_t Random_SeedFromClock();

// A seed from the system's random device (from the clock where there is none), apart from the game's
// generator: for what no input may predict (the list sort's tree, the secret of the keyed hash).
uint32_t Random_DeviceSeed();
