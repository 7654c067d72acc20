// The run-time error dialog over SDL2 message boxes, in place of the system's modal dialog resource:
// Abort, Ignore (when allowed), Copy and Clear. A message box closes on every button, so Copy and Clear
// act and open it again. Where no dialog may wait the text goes to standard error and the answer is Ignore.
// Plain error messages are the runner's message box (VCL_ShowErrorBox).
#include <SDL.h>
#include <unistd.h>

#include <string>

#include "Files/Base/VCL.h"
#include "Files/Run/Run_Main.h"

int32_t ErrorDialog_Run(const char* text, bool allowIgnore);
void ErrorDialog_PostQuit();
void ErrorDialog_Message(const char* caption, const char* text);

namespace {

enum : int { kButtonAbort = 1, kButtonIgnore = 0, kButtonCopy = 1063, kButtonClear = 1064 };

void WriteToStderr(const std::string& text) {
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

}  // namespace

int32_t ErrorDialog_Run(const char* text, bool allowIgnore) {
  std::string shown = text != nullptr ? text : "";
  if (!VCL_ErrorDialogsAllowed()) {
    WriteToStderr(shown);
    return kButtonIgnore;
  }
  for (int i = 0; i < 2; ++i) {
    SDL_Delay(100);
    ProcessMessages();
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_InitSubSystem(SDL_INIT_VIDEO);
  bool cleared = false;
  for (;;) {
    SDL_MessageBoxButtonData buttons[4];
    int count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kButtonAbort, "Abort"};
    if (allowIgnore) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kButtonIgnore, "Ignore"};
    buttons[count++] = {0, kButtonCopy, "Copy"};
    buttons[count++] = {0, kButtonClear, "Clear"};
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = "Code Error";
    box.message = cleared ? " " : shown.c_str();
    box.numbuttons = count;
    box.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return kButtonIgnore;  // no dialog: counts as Ignore
    if (pressed == kButtonCopy) {
      if (!cleared) SDL_SetClipboardText(shown.c_str());
      continue;
    }
    if (pressed == kButtonClear) {
      cleared = true;
      continue;
    }
    return pressed == kButtonAbort ? kButtonAbort : kButtonIgnore;
  }
}

void ErrorDialog_PostQuit() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

void ErrorDialog_Message(const char* caption, const char* text) {
  std::string shown = text != nullptr ? text : "";
  WriteToStderr(std::string(caption != nullptr ? caption : "") + " " + shown);
  VCL_ShowErrorBox(caption, shown.c_str());
}
