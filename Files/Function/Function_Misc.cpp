// The miscellaneous registrar: the event built-ins, the native library calls, show_debug_message, the
// variable built-ins and the dates, in their places in its order.
#include "Files/Function/Function_Misc.h"

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_MiscM.h"
#include "Files/Run/Run_CommandLine.h"
#include "Platform/MemoryManager.h"

void F_ShowDebugMessage(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1) return;
  const ScriptValue& value = args[0];
  if ((value.kind & kValueKindMask) == kValueString) {
    g_OutputConsole->Output("%s\n", value.text != nullptr ? value.text : "");
    return;
  }
  int32_t capacity = 256;
  char* buffer = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(capacity), true));
  char* cursor = buffer;
  ScriptValue_AppendText(&cursor, &buffer, &capacity, &value);
  g_OutputConsole->Output("%s\n", buffer);
  MemoryManager_Free(buffer);
}

void Function_Misc_Init() {
  Function_Event_Init();
  // A game in Steam mode, or started by another game, gets no native library calls.
  if (!g_RunOptions.steam) Function_External_Init();
  Function_MiscM_InitWindow();
  Code_Function_Add("show_debug_message", F_ShowDebugMessage, 1);
  // The debug overlay's built-in comes here with the overlay.
  Function_Variable_Init();
  Function_MiscM_InitClipboard();
  Function_Date_Init();
}
