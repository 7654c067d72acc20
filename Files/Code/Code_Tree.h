// The tree interpreter: runs a code unit's folded parse tree directly, the way "-oldexec" asks for. Only code
// compiled from source text has a tree; bytecode from the game file reports "This is not a program.".
//
// It differs from the virtual machine where its own rules say so: comparisons and switch labels are exact
// (no epsilon); reals become integers by rounding half to even (bitwise operators, repeat counts) where the
// machine truncates; a with over three or more instances visits them in list order (the machine goes from
// the last); it does not look at queued object changes and activations; a program's value is whatever its
// last statement left (an assignment its value, a call its result); and its operators refuse values of
// kinds other than real and string.
#pragma once

#include "Files/Code/Code_Value.h"

class CCode;
struct CInstance;

// Runs code with self and other (both required) into result (null, or a value the caller made). Errors go
// through Error_Compile at the node's position; false when the run failed.
bool Code_ExecuteTree(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
