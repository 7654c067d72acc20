// The type-test and array built-ins: the kind of a value, and array reads and writes through calls.
#pragma once

// Registers them (the math registrar calls this in its order).
void Function_Array_Register();
