// The compiler's second phase: name resolution. Every identifier becomes a call of a function or script, a
// constant value (an asset or named constant), or a variable; number and string literals become values.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

class CCode;
struct TokenList;

// Resolved kinds besides the token kinds of the lexer, which pass through unchanged.
enum : int32_t {
  kResolvedUnknownCall = -1,  // a call name that did not resolve (the phase stops there)
  kResolvedValue = 5,
  kResolvedCall = 6,
  kResolvedVariable = 7,
};

struct ResolvedToken {
  int32_t kind;
  int32_t index;      // a call: the callable index; a variable: its id; else 0
  ScriptValue value;  // a value: the constant (owned); else real 0
  int32_t position;
};

// One resolved token per token of the input list, in order; owns the values.
struct ResolvedTokenList {
  int32_t count = 0;
  ResolvedToken* tokens = nullptr;
};

// Clears g_ErrorRaised first; false after "Unknown function or script: <name>".
bool Code_Phase2_Resolve(CCode* code, const TokenList* tokens, ResolvedTokenList* out);
void Code_Phase2_FreeResolved(ResolvedTokenList* list);
// The value of a number token's text, digit by digit in double precision ("$" switches to hexadecimal).
double Code_Phase2_NumberValue(const char* text);
