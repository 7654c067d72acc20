// The miscellaneous registrar: the event built-ins, the native library calls, show_debug_message and
// show_debug_overlay, the variable built-ins and the dates, in their places in its order.
#include "Files/Function/Function_Misc.h"

#include "Files/Base/VCL.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_MiscM.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Run/Run_CommandLine.h"
#include "Platform/MemoryManager.h"

namespace {

// Prints the value's text and a line break on the game's output console.
void F_ShowDebugMessage(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() < 1) return;
  const ScriptValue& value = a.Values()[0];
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

// One real argument: above 0.5 the timing bars and frame-rate line show, else they hide.
void F_ShowDebugOverlay(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 1 || ScriptValue_Kind(&a.Values()[0]) != kValueReal) return;
  if (a.Values()[0].real > 0.5)
    g_RunOptions.overlayFlags |= kOverlayBars;
  else
    g_RunOptions.overlayFlags &= ~kOverlayBars;
}

const BuiltInRegistration kDebugBuiltIns[] = {
    {"show_debug_message", Function_Bind<F_ShowDebugMessage>, 1},
    {"show_debug_overlay", Function_Bind<F_ShowDebugOverlay>, 1},
};

}  // namespace

void Function_Misc_Init() {
  Function_Event_Init();
  // A game in Steam mode, or started by another game, gets no native library calls.
  if (!g_RunOptions.steam) Function_External_Init();
  Function_MiscM_InitWindow();
  Function_RegisterTable(kDebugBuiltIns);
  Function_Variable_Init();
  Function_MiscM_InitClipboard();
  Function_Date_Init();
}
