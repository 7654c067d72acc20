// The math registrar's built-ins: random numbers, rounding, powers and logarithms, trigonometry, choosing
// among numbers and the comparison tolerance; with them, in one registration, the geometry, string,
// type-test and array families.
#pragma once

// Registers the geometry, math, string, and type-test and array built-ins, in that order.
void Function_Math_Init();
