// The run-time error dialog in a window of the runner's own (InputQueryM), in place of the system's modal
// dialog resource: Abort, Ignore (when allowed), Copy and Clear. Where no dialog may wait, or no window can
// be made, the text goes to standard error and the answer is Ignore. Plain error messages are the runner's
// message box (VCL_ShowErrorBox).
#include <SDL.h>

#include <string>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/Linux/InputQueryM.h"
#include "Files/Run/Run_Main.h"

void ErrorDialog_Message(const char* caption, const char* text);

namespace {

enum : int32_t { kAnswerAbort = 1, kAnswerIgnore = 0 };

}  // namespace

int32_t ErrorDialog_Run(const char* text, bool allowIgnore) {
  const char* shown = text != nullptr ? text : "";
  // An error dialog waits where the player's dialogs may (a display, no shut-down signal yet), unless
  // "-noerrors" turned the error dialogs off.
  if (VCL_ErrorDialogsSuppressed() || !InputQuery_MayWait()) {
    VCL_WriteToStderr(shown);
    return kAnswerIgnore;
  }
  for (int i = 0; i < 2; ++i) {
    SDL_Delay(100);
    ProcessMessages();
  }
  int32_t answer = InputQueryM_RunErrorDialog(shown, allowIgnore);
  if (answer < 0) {
    VCL_WriteToStderr(shown);
    return kAnswerIgnore;
  }
  return answer == kAnswerAbort ? kAnswerAbort : kAnswerIgnore;
}

void ErrorDialog_PostQuit() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

void ErrorDialog_Message(const char* caption, const char* text) {
  std::string shown = text != nullptr ? text : "";
  VCL_WriteToStderr((std::string(caption != nullptr ? caption : "") + " " + shown).c_str());
  VCL_ShowErrorBox(caption, shown.c_str());
}
