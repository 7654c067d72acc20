// The source operators: the operations of script expressions on two values of kind real or string, as
// constant folding and the tree interpreter apply them (the virtual machine has its own typed operators).
// Comparisons are exact here: there is no epsilon.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

class CCode;

// Applies the one-operand operator (the token kinds "!", "+", "-", "~") to value in place. An error is
// reported as a compile error of code at position; the value is then left as it was.
bool Code_ApplyUnaryOperator(CCode* code, int32_t position, int32_t op, ScriptValue* value);
// left := left op right for a two-operand operator token kind ("=" as a comparison included). An error
// is reported as a compile error of code at position; both values are then left as they were.
bool Code_ApplyOperator(CCode* code, int32_t position, int32_t op, ScriptValue* left, const ScriptValue* right);
