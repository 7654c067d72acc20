// The miscellaneous registrar's family of built-ins: so far show_debug_message.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct CInstance;

void Function_Misc_Init();

// Prints the value's text and a line break on the game's output console.
void F_ShowDebugMessage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
