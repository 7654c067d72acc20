// The compiler's fourth phase: one post-order walk over the parse tree that marks variables declared with
// "var" as locals, turns variables with a constant instance into simple variables (kind 8), computes
// operations on constants, and marks case labels whose expression is a constant. Both the tree interpreter
// and the bytecode generator rely on these rewrites.
#pragma once

#include "Files/Code/Code_Phase3.h"

// Empties the local declarations and clears g_ErrorRaised first; true when no error was reported.
bool Code_Phase4_Fold(CCode* code, ParseTreeNode* root);
// Shut-down hook: the declaration set is kept between compilations; this releases it.
void Code_Phase4_Free();
