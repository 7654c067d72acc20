// The tree interpreter: runs a code unit's folded parse tree directly, the way "-oldexec" asks for. Only code
// compiled from source text has a tree; bytecode from the game file reports "This is not a program.".
//
// It differs from the virtual machine where its own rules say so: comparisons are exact (no epsilon), a
// program's value is whatever its last statement left (an assignment its value, a call its result), and
// values of kinds other than real and string are refused by the operators.
#pragma once

#include "Files/Code/Code_Value.h"

class CCode;
struct CInstance;

// Runs code with self and other (both required) into result (null, or a value the caller made). Errors go
// through Error_Compile at the node's position; false when the run failed.
bool Code_ExecuteTree(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
