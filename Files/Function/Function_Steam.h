// The steam_* built-ins, and the argument check they share with the audio built-ins.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

// Starts Steam, then registers the 39 steam_* built-ins.
void Function_Steam_Init();

// Compares the argument count with expected, then each argument's whole kind word (flag bits included)
// with the expected kinds that follow (one per argument: kValueReal, kValueString ...), in order. The first
// difference is reported as the run-time error "Illegal argument count" or "Illegal argument type" (the
// game goes on) and gives false; the caller then leaves its default result.
bool CheckArgumentKinds(int32_t argc, const ScriptValue* args, int32_t expected, ...);
