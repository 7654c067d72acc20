// The miscellaneous registrar's family of built-ins: show_debug_message, and the date family it registers.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct CInstance;

void Function_Misc_Init();
// The date built-ins, in their order (registered by Function_Misc_Init).
void Function_Date_Init();

// Prints the value's text and a line break on the game's output console.
void F_ShowDebugMessage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ShowDebugOverlay(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
