// The miscellaneous registrar's family of built-ins: show_debug_message, and the date family it registers.
#pragma once

void Function_Misc_Init();
// The date built-ins, in their order (registered by Function_Misc_Init).
void Function_Date_Init();
