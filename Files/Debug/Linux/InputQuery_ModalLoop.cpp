// Dialog windows over SDL2: each a top-most window of its own, drawn by SDL's software renderer (never
// through OpenGL, so the game's GL context is left alone), taking the events SDL gives for it.
#include "Files/Debug/Linux/InputQuery_ModalLoop.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstring>
#include <set>

#include "Files/Base/Linux/VCL_XDisplayM.h"
#include "Files/Base/VCL.h"
#include "Files/Debug/Linux/InputQuery_Scroll.h"
#include "Files/Debug/Linux/InputQuery_TextEdit.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"

namespace {

constexpr int32_t kWaitMilliseconds = 50;

DialogWindow* g_ModalDialog = nullptr;
// Every dialog window made in this process (SDL never gives an id twice): events still queued for one that
// has closed, such as the release of the Enter that closed it, are dropped rather than given to the game.
std::set<uint32_t> g_DialogWindowIds;
void (*g_OpenHook)(const DialogView&) = nullptr;
void (*g_DrawHook)(const DialogView&) = nullptr;
bool g_TestScreen = false;

// Whether SDL's windows are seen on a display: where the display cannot be opened SDL falls back to its
// offscreen driver, and a dialog there would wait for a player who never sees it. The tests' screen is the
// offscreen driver taken for one.
bool Seen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  return g_TestScreen || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

XErrorHandler g_OuterXErrorHandler = nullptr;

// SDL wakes its wait for events by sending an event to one of its windows over a second connection to the
// X server; when that window is a dialog's that has just closed, the server may take the send after the
// close and answer it with an error, which Xlib's own handler would end the process for. Every other error
// goes on to the handler that was there before.
int IgnoreWakeupOfAClosedWindow(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_OuterXErrorHandler != nullptr ? g_OuterXErrorHandler(display, error) : 0;
}

void WatchXErrors() {
  static bool watching = false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (watching || driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  watching = true;
  g_OuterXErrorHandler = XSetErrorHandler(IgnoreWakeupOfAClosedWindow);
}

void Command(DialogWindow* dialog, int32_t id) {
  if (id != 0) dialog->form->command(dialog, id);
}

Control* TextAreaOf(DialogWindow* dialog) {
  for (Control& c : dialog->controls)
    if (c.kind == ControlKind::TextArea) return &c;
  return nullptr;
}

void MoveFocus(DialogWindow* dialog, bool backwards) {
  size_t n = dialog->controls.size();
  for (size_t step = 1; step <= n; ++step) {
    size_t i = backwards ? (dialog->focus + n - step) % n : (dialog->focus + step) % n;
    Control& c = dialog->controls[i];
    if (c.TakesFocus()) {
      dialog->focus = i;
      c.selected = c.IsEdit() && !c.text.empty();
      return;
    }
  }
}

// The button Enter presses: the focused one, else the default one.
int32_t EnterButton(const DialogWindow& dialog) {
  const Control& focused = dialog.controls[dialog.focus];
  if (focused.IsButton()) return focused.id;
  for (const Control& c : dialog.controls)
    if (c.kind == ControlKind::DefaultButton) return c.id;
  return 0;
}

void KeyDown(DialogWindow* dialog, const SDL_Keysym& key) {
  Control& focused = dialog->controls[dialog->focus];
  switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      Command(dialog, EnterButton(*dialog));
      return;
    case SDL_SCANCODE_ESCAPE:
      Command(dialog, dialog->form->cancelId);
      return;
    case SDL_SCANCODE_TAB:
      MoveFocus(dialog, (key.mod & KMOD_SHIFT) != 0);
      break;
    case SDL_SCANCODE_SPACE:
      if (focused.IsButton()) Command(dialog, focused.id);
      return;
    default:
      if (focused.IsEdit() ? !DialogEdit_Key(&focused, key)
                           : focused.kind != ControlKind::TextArea || !DialogScroll_Key(&focused, key))
        return;
      break;
  }
  dialog->dirty = true;
}

Control* ControlAt(DialogWindow* dialog, int32_t x, int32_t y, size_t* index) {
  SDL_Point point{x, y};
  for (size_t i = 0; i < dialog->controls.size(); ++i) {
    if (SDL_PointInRect(&point, &dialog->controls[i].rect)) {
      *index = i;
      return &dialog->controls[i];
    }
  }
  return nullptr;
}

void MouseDown(DialogWindow* dialog, const SDL_MouseButtonEvent& e) {
  size_t index = 0;
  Control* c = e.button == SDL_BUTTON_LEFT ? ControlAt(dialog, e.x, e.y, &index) : nullptr;
  if (c == nullptr || !c->TakesFocus()) return;
  dialog->focus = index;
  if (c->IsButton()) dialog->pressedId = c->id;
  if (c->IsEdit()) {
    c->selected = false;
    DialogEdit_PlaceCaret(c, e.x);
  }
  if (c->kind == ControlKind::TextArea) DialogScroll_Press(dialog, c, e.x, e.y);
  dialog->dirty = true;
}

// A button is pressed when the mouse goes up over the button it went down on.
void MouseUp(DialogWindow* dialog, const SDL_MouseButtonEvent& e) {
  if (e.button != SDL_BUTTON_LEFT) return;
  if (dialog->thumbGrab >= 0) {
    dialog->thumbGrab = -1;
    dialog->dirty = true;
  }
  if (dialog->pressedId == 0) return;
  int32_t pressed = dialog->pressedId;
  dialog->pressedId = 0;
  dialog->dirty = true;
  size_t index = 0;
  Control* c = ControlAt(dialog, e.x, e.y, &index);
  if (c != nullptr && c->id == pressed) Command(dialog, pressed);
}

}  // namespace

bool DialogWindow_Open(DialogWindow* dialog) {
  // Window surfaces in software, never through an OpenGL renderer of SDL's own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !Seen()) return false;
  WatchXErrors();
  // Made shown: SDL waits for the server to show it, a wait given up once the display is found lost in it.
  VCL_WhileDisplayLives([dialog] {
    dialog->window =
        SDL_CreateWindow(dialog->caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, dialog->width,
                         dialog->height, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
  });
  if (VCL_DisplayLost()) return false;  // the window, made or not, is left as it is
  if (dialog->window == nullptr) {
    g_Console->Output("Dialog window failed: %s\n", SDL_GetError());
    return false;
  }
  VCL_KeepRunningWithoutWindowDisplay(dialog->window);  // the first window may be a dialog's
  dialog->renderer = SDL_CreateRenderer(dialog->window, -1, SDL_RENDERER_SOFTWARE);
  if (dialog->renderer == nullptr) {
    g_Console->Output("Dialog window failed: %s\n", SDL_GetError());
    dialog->DestroyWindow();
    return false;
  }
  dialog->windowId = SDL_GetWindowID(dialog->window);
  g_DialogWindowIds.insert(dialog->windowId);
  VCL_WhileDisplayLives([dialog] { SDL_RaiseWindow(dialog->window); });
  return true;
}

void DialogWindow_Close(DialogWindow* dialog) {
  dialog->closed = true;
  dialog->DestroyWindow();
}

void DialogWindow_Draw(DialogWindow* dialog) {
  DialogControls_Render(dialog);
  if (g_DrawHook != nullptr && dialog->renderer != nullptr) g_DrawHook(DialogWindow_Describe(*dialog));
}

void DialogWindow_Show(DialogWindow* dialog) {
  DialogWindow_Draw(dialog);
  if (g_OpenHook != nullptr) g_OpenHook(DialogWindow_Describe(*dialog));
}

uint32_t DialogWindow_IdOf(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_TEXTINPUT:
      return e.text.windowID;
    case SDL_TEXTEDITING:
      return e.edit.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    default:
      return 0;
  }
}

bool DialogWindow_IsDialogs(uint32_t windowId) { return windowId != 0 && g_DialogWindowIds.count(windowId) != 0; }

void DialogWindow_HandleEvent(DialogWindow* dialog, const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        Command(dialog, dialog->form->cancelId);
      else
        dialog->dirty = true;
      break;
    case SDL_KEYDOWN:
      KeyDown(dialog, e.key.keysym);
      break;
    case SDL_TEXTINPUT: {
      Control& focused = dialog->controls[dialog->focus];
      if (focused.IsEdit()) {
        DialogEdit_Insert(&focused, e.text.text);
        dialog->dirty = true;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      MouseDown(dialog, e.button);
      break;
    case SDL_MOUSEMOTION:
      if (Control* area = TextAreaOf(dialog); area != nullptr && dialog->thumbGrab >= 0) {
        DialogScroll_Drag(area, dialog->thumbGrab, e.motion.y);
        dialog->dirty = true;
      }
      break;
    case SDL_MOUSEWHEEL:
      if (Control* area = TextAreaOf(dialog)) {
        DialogScroll_Wheel(area, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        dialog->dirty = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      MouseUp(dialog, e.button);
      break;
    default:
      break;
  }
}

void DialogWindow_RunModal(DialogWindow* dialog) {
  DialogWindow* outer = g_ModalDialog;
  g_ModalDialog = dialog;
  DialogWindow_Show(dialog);
  while (!dialog->closed) {
    if (Run_TerminationRequested()) {
      g_Running = 0;
      DialogWindow_Close(dialog);
      break;
    }
    // A lost display brings no event: the dialog ends as when the game's window is closed.
    if (VCL_DisplayLost()) {
      g_Running = 0;
      Run_SetWindowClosed(true);
      DialogWindow_Close(dialog);
      break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, kWaitMilliseconds) != 0) {
      if (DialogWindow_IdOf(e) == dialog->windowId) {
        DialogWindow_HandleEvent(dialog, e);
      } else if (e.type == SDL_QUIT) {
        g_Running = 0;
        Run_SetWindowClosed(true);
        DialogWindow_Close(dialog);
      } else if (!InputQueryM_OfferEvent(&e)) {
        Window_ProcessEvent(&e);
      }
    }
    if (!dialog->closed && dialog->dirty && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) DialogWindow_Draw(dialog);
  }
  // The wait passes over SDL's end-of-poll mark and leaves it queued; the game's next poll would stop at it
  // and take none of the events after it (those of the next dialog too).
  SDL_FlushEvent(SDL_POLLSENTINEL);
  g_ModalDialog = outer;
  Window_Focus();
}

bool DialogWindow_ModalOpen() { return g_ModalDialog != nullptr; }

DialogView DialogWindow_Describe(const DialogWindow& dialog) {
  DialogView view;
  view.windowId = dialog.windowId;
  view.caption = dialog.caption;
  view.width = dialog.width;
  view.height = dialog.height;
  for (const Control& c : dialog.controls) {
    bool area = c.kind == ControlKind::TextArea;
    view.controls.push_back({c.id, c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.text, area ? c.firstRow : 0,
                             area ? static_cast<int32_t>(c.rows.size()) : 0, area ? DialogScroll_RowsSeen(c) : 0});
  }
  return view;
}

const DialogControlView* DialogView::Control(int32_t id) const {
  for (const DialogControlView& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

void InputQueryM_SetOpenHook(void (*hook)(const DialogView& view)) { g_OpenHook = hook; }

void InputQueryM_SetDrawHook(void (*hook)(const DialogView& view)) { g_DrawHook = hook; }

void InputQueryM_SetTestScreen(bool on) { g_TestScreen = on; }
