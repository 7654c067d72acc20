// The process priority as the nice value, the window title, the window and device handles, and the
// clipboard's UTF-8 text through SDL (on an X display, whether it offers text is asked of its owner).
#include "Files/Function/Function_MiscM.h"

#include <SDL.h>
#include <sys/resource.h>

#include "Files/Function/Function_Args.h"
#include "Files/Function/Linux/Function_ClipboardX11.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Run/Run_Window.h"

namespace {

// Priorities 3 .. -3 as nice values. The highest is the best the process may take, never a real-time class
// that could starve the desktop; a raise the system refuses leaves the priority as it is.
int NiceOf(int32_t priority) {
  switch (priority) {
    case 3:
      return -20;
    case 2:
      return -10;
    case 1:
      return -5;
    case -1:
      return 5;
    case -2:
      return 10;
    case -3:
      return 19;
    default:
      return 0;
  }
}

void SetProgramPriority(ScriptValue*, const BuiltInArgs& a) { setpriority(PRIO_PROCESS, 0, NiceOf(a.Round(0))); }

void SetApplicationTitle(ScriptValue*, const BuiltInArgs& a) {
  if (a.IsString(0) && a.Text(0) != nullptr) Window_SetTitle(a.Text(0));
}

void WindowHandle(ScriptValue* r, const BuiltInArgs&) { ScriptValue_InitPointer(r, g_MainWindow); }
void WindowDevice(ScriptValue* r, const BuiltInArgs&) { ScriptValue_InitPointer(r, Device_GetRecord()); }

bool ClipboardReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// An empty text set here is still a text on the clipboard, which SDL does not count as one. Where the
// clipboard's owner can be asked what it offers (an X display) its answer counts instead.
bool g_ClipboardSetEmpty = false;

bool ClipboardStillEmpty() {
  char* text = SDL_GetClipboardText();
  bool empty = text != nullptr && text[0] == '\0';
  SDL_free(text);
  return empty;
}

bool ClipboardOffersText() {
  if (!ClipboardReady()) return false;
  if (SDL_HasClipboardText()) return true;
  switch (Function_ClipboardX11_Offer()) {
    case ClipboardOffer::Text:
      return true;
    case ClipboardOffer::NoText:
      return false;
    case ClipboardOffer::Unknown:
      break;
  }
  return g_ClipboardSetEmpty && ClipboardStillEmpty();
}

void ClipboardHasText(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, ClipboardOffersText() ? 1.0 : 0.0); }

void ClipboardGetText(ScriptValue* r, const BuiltInArgs&) {
  char* text = ClipboardReady() ? SDL_GetClipboardText() : nullptr;
  ScriptValue_InitString(r, text != nullptr ? text : "");
  SDL_free(text);
}

void ClipboardSetText(ScriptValue*, const BuiltInArgs& a) {
  if (!ClipboardReady()) return;
  const char* text = a.Text(0);
  if (text == nullptr) text = "";
  SDL_SetClipboardText(text);
  g_ClipboardSetEmpty = text[0] == '\0';
}

const BuiltInRegistration kWindowBuiltIns[] = {
    {"set_program_priority", Function_Bind<SetProgramPriority>, 1},
    {"set_application_title", Function_Bind<SetApplicationTitle>, 1},
    {"window_handle", Function_Bind<WindowHandle>, 0},
    {"window_device", Function_Bind<WindowDevice>, 0},
};

const BuiltInRegistration kClipboardBuiltIns[] = {
    {"clipboard_has_text", Function_Bind<ClipboardHasText>, 0},
    {"clipboard_get_text", Function_Bind<ClipboardGetText>, 0},
    {"clipboard_set_text", Function_Bind<ClipboardSetText>, 1},
};

}  // namespace

void Function_MiscM_InitWindow() { Function_RegisterTable(kWindowBuiltIns); }
void Function_MiscM_InitClipboard() { Function_RegisterTable(kClipboardBuiltIns); }
