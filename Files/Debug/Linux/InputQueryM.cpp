// Stands in for the dialog resources IDD_INPUTQUERY, IDD_QUESTION, IDD_LOGIN_ASYNC and IDD_MESSAGE_ASYNC and
// their window procedures, over SDL2. Each dialog is a top-most window of its own, drawn by SDL's software
// renderer (never through OpenGL, so the game's GL context is left alone), with its controls placed from
// the templates' dialog units. Every dialog window keeps its own texts, so a modal dialog opened while an
// asynchronous one is on screen never mixes its answer with the other's. The modal message box is drawn the
// same way, in place of the system's message box.
#include "Files/Debug/Linux/InputQueryM.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "Files/Base/VCL.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/Linux/InputQuery_Font.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"

namespace {

// An edit box takes at most this many characters.
constexpr size_t kEditCharacters = 4096;
constexpr int32_t kWaitMilliseconds = 50;
constexpr int32_t kEditPadding = 3;

enum class ControlKind { DefaultButton, Button, Edit, Password, Static, CentredStatic };

struct ControlTemplate {
  int32_t id;
  ControlKind kind;
  const char* text;
  int32_t x, y, width, height;  // dialog units
};

struct DialogTemplate {
  const char* caption;
  int32_t width, height;                  // dialog units
  std::vector<ControlTemplate> controls;  // also the Tab order
  int32_t focusId;                        // has the keyboard focus first
  int32_t cancelId;                       // pressed by Escape and the close box; 0: neither closes it
  int32_t fitId;                          // the text the dialog grows to fit; 0: not sized
  std::vector<int32_t> movedIds;          // moved down by what the dialog grows
};

const DialogTemplate kInputQuery = {
    .caption = "Vornel",
    .width = 319,
    .height = 74,
    .controls = {{1, ControlKind::DefaultButton, "OK", 205, 53, 50, 14},
                 {2, ControlKind::Button, "Cancel", 262, 53, 50, 14},
                 {1061, ControlKind::Edit, "", 17, 27, 282, 14},
                 {1055, ControlKind::Static, "Prompt", 17, 16, 248, 8}},
    .focusId = 1061,
    .cancelId = 2,
    .fitId = 1055,
    .movedIds = {1, 2, 1061},
};

const DialogTemplate kQuestion = {
    .caption = "Vornel",
    .width = 319,
    .height = 74,
    .controls = {{1066, ControlKind::DefaultButton, "Yes", 60, 53, 50, 14},
                 {1067, ControlKind::Button, "No", 211, 53, 50, 14},
                 {1068, ControlKind::CentredStatic, "Prompt", 17, 16, 286, 30}},
    .focusId = 1066,
    .cancelId = 0,
    .fitId = 1068,
    .movedIds = {1066, 1067},
};

const DialogTemplate kMessage = {
    .caption = "Dialog",
    .width = 316,
    .height = 92,
    .controls = {{1, ControlKind::DefaultButton, "OK", 259, 71, 50, 14},
                 {1084, ControlKind::Static, "Static", 17, 14, 279, 51}},
    .focusId = 1,
    .cancelId = 0,
    .fitId = 1084,
    .movedIds = {1},
};

// The modal message box: the message dialog's layout, closed by OK, Escape or the close box as a message
// box with one button is.
constexpr uint32_t kDialogMessageBox = 100;
const DialogTemplate kMessageBox = {
    .caption = "Dialog",
    .width = kMessage.width,
    .height = kMessage.height,
    .controls = kMessage.controls,
    .focusId = 1,
    .cancelId = 1,
    .fitId = 1084,
    .movedIds = {1},
};

// The user name box has the focus first, so that the player can type at once.
const DialogTemplate kLogin = {
    .caption = "Login",
    .width = 197,
    .height = 82,
    .controls = {{1, ControlKind::DefaultButton, "OK", 7, 61, 50, 14},
                 {2, ControlKind::Button, "Cancel", 140, 61, 50, 14},
                 {1070, ControlKind::Edit, "", 55, 20, 124, 14},
                 {1062, ControlKind::Password, "", 55, 38, 123, 14},
                 {1068, ControlKind::Static, "Username", 14, 20, 38, 12},
                 {1069, ControlKind::Static, "Password", 15, 39, 38, 12}},
    .focusId = 1070,
    .cancelId = 2,
    .fitId = 0,
    .movedIds = {},
};

// Dialog units of an 8-point font at 96 dots an inch.
int32_t UnitsAcross(int32_t units) { return static_cast<int32_t>(std::lround(units * 1.5)); }
int32_t UnitsDown(int32_t units) { return static_cast<int32_t>(std::lround(units * 1.625)); }

struct Control {
  int32_t id;
  ControlKind kind;
  std::string text;
  SDL_Rect rect;
  size_t caret = 0;       // edits: byte offset into text
  int32_t scroll = 0;     // edits: pixels scrolled to the left
  bool selected = false;  // edits: the whole text is selected, so that typing replaces it

  bool IsEdit() const { return kind == ControlKind::Edit || kind == ControlKind::Password; }
  bool IsButton() const { return kind == ControlKind::Button || kind == ControlKind::DefaultButton; }
};

struct DialogWindow {
  const DialogTemplate* form = nullptr;
  uint32_t kind = 0;
  std::string caption;
  int32_t width = 0, height = 0;
  std::vector<Control> controls;
  size_t focus = 0;
  int32_t pressedId = 0;  // the button the mouse went down on
  bool async = false;
  int32_t requestId = -1;
  bool closed = false;
  int32_t result = 0;
  std::string answer;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  uint32_t windowId = 0;
  bool dirty = true;

  Control* Find(int32_t id) {
    for (Control& c : controls)
      if (c.id == id) return &c;
    return nullptr;
  }
  ~DialogWindow() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

std::unique_ptr<DialogWindow> g_AsyncDialog;
DialogWindow* g_ModalDialog = nullptr;
// Every dialog window made in this process (SDL never gives an id twice): events still queued for one that
// has closed, such as the release of the Enter that closed it, are dropped rather than given to the game.
std::set<uint32_t> g_DialogWindowIds;
void (*g_OpenHook)(const DialogView&) = nullptr;
bool g_TestScreen = false;

const DialogTemplate& TemplateOf(uint32_t kind) {
  switch (kind) {
    case kDialogQuestion:
      return kQuestion;
    case kDialogMessage:
      return kMessage;
    case kDialogMessageBox:
      return kMessageBox;
    case kDialogLogin:
      return kLogin;
    default:
      return kInputQuery;
  }
}

// The lines of a text: each ends at a carriage return, a line feed or a pair of them, or at the end.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

int32_t Width(std::string_view text) { return DialogFont_Width(text.data(), text.size()); }

// Grows the dialog so that its text fits: each line takes (its width / the control's width) + 1 rows of
// the font's line height; the buttons and boxes below move down by what the dialog grows.
void FitDialogToText(DialogWindow* dialog) {
  Control* text = dialog->Find(dialog->form->fitId);
  if (text == nullptr || text->rect.w <= 0) return;
  int32_t lineHeight = DialogFont_LineHeight();
  int32_t rows = 0;
  for (std::string_view line : SplitLines(text->text)) rows += Width(line) / text->rect.w + 1;
  int32_t extra = rows * lineHeight - text->rect.h;
  if (extra <= 0) return;
  dialog->height += extra;
  text->rect.h += extra;
  for (int32_t id : dialog->form->movedIds)
    if (Control* moved = dialog->Find(id)) moved->rect.y += extra;
}

std::string CutToCharacters(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; at < text.size() && n < count; ++n) {
    do ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return text.substr(0, at);
}

std::unique_ptr<DialogWindow> BuildDialog(uint32_t kind, const char* caption, const char* text,
                                          const char* secondText) {
  auto dialog = std::make_unique<DialogWindow>();
  const DialogTemplate& form = TemplateOf(kind);
  dialog->form = &form;
  dialog->kind = kind;
  dialog->caption = kind == kDialogLogin ? form.caption : (caption != nullptr ? caption : "");
  dialog->width = UnitsAcross(form.width);
  dialog->height = UnitsDown(form.height);
  for (const ControlTemplate& t : form.controls) {
    Control c{t.id, t.kind, t.text,
              SDL_Rect{UnitsAcross(t.x), UnitsDown(t.y), UnitsAcross(t.width), UnitsDown(t.height)}};
    dialog->controls.push_back(std::move(c));
    if (t.id == form.focusId) dialog->focus = dialog->controls.size() - 1;
  }
  auto set = [&dialog](int32_t id, const char* value) {
    Control* c = dialog->Find(id);
    c->text = InputQuery_CutText(value);
    if (c->IsEdit()) c->text = CutToCharacters(c->text, kEditCharacters);
    c->caret = c->text.size();
  };
  switch (kind) {
    case kDialogTextInput:
      set(1055, text);
      set(1061, secondText);
      break;
    case kDialogQuestion:
      set(1068, text);
      break;
    case kDialogMessage:
    case kDialogMessageBox:
      set(1084, text);
      break;
    default:
      set(1070, caption);
      set(1062, text);
      break;
  }
  FitDialogToText(dialog.get());
  Control& focused = dialog->controls[dialog->focus];
  focused.selected = focused.IsEdit() && !focused.text.empty();
  return dialog;
}

// Whether SDL's windows are seen on a display: where the display cannot be opened SDL falls back to its
// offscreen driver, and a dialog there would wait for a player who never sees it. The tests' screen is the
// offscreen driver taken for one.
bool Seen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  return g_TestScreen || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

bool OpenWindow(DialogWindow* dialog) {
  // Window surfaces in software, never through an OpenGL renderer of SDL's own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !Seen()) return false;
  dialog->window = SDL_CreateWindow(dialog->caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    dialog->width, dialog->height, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
  if (dialog->window == nullptr) {
    g_Console->Output("Dialog window failed: %s\n", SDL_GetError());
    return false;
  }
  dialog->renderer = SDL_CreateRenderer(dialog->window, -1, SDL_RENDERER_SOFTWARE);
  if (dialog->renderer == nullptr) {
    g_Console->Output("Dialog window failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(dialog->window);
    dialog->window = nullptr;
    return false;
  }
  dialog->windowId = SDL_GetWindowID(dialog->window);
  g_DialogWindowIds.insert(dialog->windowId);
  SDL_RaiseWindow(dialog->window);
  return true;
}

// The edit's text as shown: a password shows a bullet for every character.
std::string Shown(const Control& c, size_t* caret) {
  if (c.kind != ControlKind::Password) {
    *caret = c.caret;
    return c.text;
  }
  std::string bullets;
  const char* end = c.text.data() + c.text.size();
  for (const char* p = c.text.data(); p < end;) {
    if (p == c.text.data() + c.caret) *caret = bullets.size();
    DialogFont_NextChar(&p, end);
    bullets += "\xE2\x80\xA2";
  }
  if (c.caret >= c.text.size()) *caret = bullets.size();
  return bullets;
}

void SetColour(SDL_Renderer* r, uint32_t rgb) {
  SDL_SetRenderDrawColor(r, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                         255);
}

void Frame(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb, int32_t thickness) {
  SetColour(r, rgb);
  for (int32_t i = 0; i < thickness; ++i) {
    SDL_Rect inset{rect.x + i, rect.y + i, rect.w - 2 * i, rect.h - 2 * i};
    SDL_RenderDrawRect(r, &inset);
  }
}

// Static text, wrapped at spaces to the control's width; a word wider than that keeps its line whole.
void DrawStatic(SDL_Renderer* r, const Control& c) {
  int32_t lineHeight = DialogFont_LineHeight();
  int32_t y = c.rect.y;
  auto draw = [&](std::string_view line) {
    int32_t x = c.kind == ControlKind::CentredStatic ? c.rect.x + (c.rect.w - Width(line)) / 2 : c.rect.x;
    DialogFont_Draw(r, x, y, line.data(), line.size(), 0x000000);
    y += lineHeight;
  };
  for (std::string_view line : SplitLines(c.text)) {
    while (Width(line) > c.rect.w) {
      size_t cut = line.find(' ');
      if (cut == std::string_view::npos) break;
      for (size_t next = line.find(' ', cut + 1);
           next != std::string_view::npos && Width(line.substr(0, next)) <= c.rect.w; next = line.find(' ', next + 1))
        cut = next;
      draw(line.substr(0, cut));
      line.remove_prefix(cut);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    draw(line);
  }
}

void DrawEdit(SDL_Renderer* r, Control* c, bool focused) {
  SetColour(r, 0xFFFFFF);
  SDL_RenderFillRect(r, &c->rect);
  Frame(r, c->rect, focused ? 0x0078D7 : 0x7A7A7A, 1);
  size_t caret = 0;
  std::string shown = Shown(*c, &caret);
  int32_t inner = c->rect.w - 2 * kEditPadding;
  int32_t caretX = Width(std::string_view(shown).substr(0, caret));
  if (caretX < c->scroll) c->scroll = caretX;
  if (caretX > c->scroll + inner - 1) c->scroll = caretX - inner + 1;
  SDL_Rect clip{c->rect.x + 1, c->rect.y + 1, c->rect.w - 2, c->rect.h - 2};
  SDL_RenderSetClipRect(r, &clip);
  int32_t x = c->rect.x + kEditPadding - c->scroll;
  int32_t y = c->rect.y + (c->rect.h - DialogFont_LineHeight()) / 2;
  // Only the characters in sight are drawn: from the last that starts left of the box to the first past it.
  const char* end = shown.data() + shown.size();
  const char* from = shown.data();
  int32_t fromX = 0, pen = 0;
  const char* to = from;
  for (const char* p = from; p < end && pen <= c->scroll + inner;) {
    if (pen <= c->scroll) {
      from = p;
      fromX = pen;
    }
    const char* character = p;
    DialogFont_NextChar(&p, end);
    pen += Width(std::string_view(character, static_cast<size_t>(p - character)));
    to = p;
  }
  bool highlighted = focused && c->selected;
  if (highlighted) {
    SetColour(r, 0x0078D7);
    SDL_Rect selection{x + fromX, y, pen - fromX, DialogFont_LineHeight()};
    SDL_RenderFillRect(r, &selection);
  }
  DialogFont_Draw(r, x + fromX, y, from, static_cast<size_t>(to - from), highlighted ? 0xFFFFFF : 0x000000);
  if (focused && !highlighted) {
    SetColour(r, 0x000000);
    SDL_RenderDrawLine(r, x + caretX, y, x + caretX, y + DialogFont_LineHeight() - 1);
  }
  SDL_RenderSetClipRect(r, nullptr);
}

void DrawButton(SDL_Renderer* r, const Control& c, bool focused, bool pressed) {
  SetColour(r, pressed ? 0xCCE4F7 : 0xE1E1E1);
  SDL_RenderFillRect(r, &c.rect);
  bool strong = c.kind == ControlKind::DefaultButton || focused;
  Frame(r, c.rect, strong ? 0x0078D7 : 0xADADAD, strong ? 2 : 1);
  int32_t width = Width(c.text);
  DialogFont_Draw(r, c.rect.x + (c.rect.w - width) / 2, c.rect.y + (c.rect.h - DialogFont_LineHeight()) / 2,
                  c.text.data(), c.text.size(), 0x000000);
}

void Render(DialogWindow* dialog) {
  if (dialog->renderer == nullptr) return;
  // Drawing a window makes no GL context current, but whatever was current stays so for certain.
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  SDL_Window* contextWindow = SDL_GL_GetCurrentWindow();
  SDL_Renderer* r = dialog->renderer;
  SetColour(r, 0xF0F0F0);
  SDL_RenderClear(r);
  for (size_t i = 0; i < dialog->controls.size(); ++i) {
    Control& c = dialog->controls[i];
    bool focused = i == dialog->focus;
    if (c.IsEdit())
      DrawEdit(r, &c, focused);
    else if (c.IsButton())
      DrawButton(r, c, focused, c.id == dialog->pressedId);
    else
      DrawStatic(r, c);
  }
  SDL_RenderPresent(r);
  if (context != nullptr) SDL_GL_MakeCurrent(contextWindow, context);
  dialog->dirty = false;
}

void PrintQuestionAnswer(bool yes) {
  g_Console->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
}

// The window goes; a dialog closed without a command keeps the result it started with (0: no choice).
void Close(DialogWindow* dialog) {
  dialog->closed = true;
  if (dialog->renderer != nullptr) SDL_DestroyRenderer(dialog->renderer);
  if (dialog->window != nullptr) SDL_DestroyWindow(dialog->window);
  dialog->renderer = nullptr;
  dialog->window = nullptr;
}

// What a command does, as the dialog's window procedure: the answer, the request's answer when the dialog
// is asynchronous, and the dialog closed. Commands a dialog does not have do nothing.
void Command(DialogWindow* dialog, int32_t id) {
  bool async = dialog->async;
  int32_t request = dialog->requestId;
  switch (dialog->kind) {
    case kDialogTextInput:
      if (id == 1) {
        dialog->answer = dialog->Find(1061)->text;
        dialog->result = 1;
      } else if (id == 2) {
        dialog->answer.clear();
        dialog->result = 0;
      } else {
        return;
      }
      if (async) InputQuery_StoreValueResult(request, dialog->result, dialog->answer.c_str());
      break;
    case kDialogQuestion:
      if (id != 1066 && id != 1067) return;
      dialog->result = id == 1066 ? 1 : 0;
      dialog->answer.assign(id == 1066 ? 1 : 0, '1');  // "1" or empty
      if (async) InputQuery_StoreValueResult(request, dialog->result, dialog->answer.c_str());
      PrintQuestionAnswer(id == 1066);
      break;
    case kDialogMessage:
    case kDialogMessageBox:
      if (id != 1) return;
      dialog->result = 1;
      dialog->answer = "OK";
      if (async) InputQuery_StoreValueResult(request, 1, "OK");
      break;
    default:
      if (id == 1) {
        const std::string& user = dialog->Find(1070)->text;
        dialog->answer = user + "#" + dialog->Find(1062)->text;
        dialog->result = 1;
        if (async) InputQuery_StoreTextResult(request, static_cast<int32_t>(user.size()), dialog->answer.c_str());
      } else if (id == 2) {
        dialog->answer.clear();
        dialog->result = 0;
        if (async) InputQuery_StoreTextResult(request, 0, "");
      } else {
        return;
      }
      break;
  }
  Close(dialog);
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (char b : text) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Inserts typed or pasted text at the caret, as much as the box still takes; a line break ends it.
void Insert(Control* c, std::string_view typed) {
  if (c->selected) {
    c->text.clear();
    c->caret = 0;
    c->selected = false;
  }
  size_t lineEnd = typed.find_first_of("\r\n");
  if (lineEnd != std::string_view::npos) typed = typed.substr(0, lineEnd);
  size_t room = kEditCharacters - std::min(kEditCharacters, CharacterCount(c->text));
  const char* end = typed.data() + typed.size();
  const char* p = typed.data();
  for (; p < end && room > 0; --room) DialogFont_NextChar(&p, end);
  size_t take = static_cast<size_t>(p - typed.data());
  c->text.insert(c->caret, typed.data(), take);
  c->caret += take;
}

size_t PreviousCharacter(const std::string& text, size_t at) {
  if (at == 0) return 0;
  do --at;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

size_t NextCharacter(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  do ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

bool EditKey(Control* c, const SDL_Keysym& key) {
  bool deleting = key.scancode == SDL_SCANCODE_BACKSPACE || key.scancode == SDL_SCANCODE_DELETE;
  if (c->selected && deleting) {
    c->text.clear();
    c->caret = 0;
    c->selected = false;
    return true;
  }
  bool pasting = key.scancode == SDL_SCANCODE_V && (key.mod & KMOD_CTRL) != 0;
  if (!pasting) c->selected = false;
  switch (key.scancode) {
    case SDL_SCANCODE_BACKSPACE: {
      size_t from = PreviousCharacter(c->text, c->caret);
      c->text.erase(from, c->caret - from);
      c->caret = from;
      return true;
    }
    case SDL_SCANCODE_DELETE:
      c->text.erase(c->caret, NextCharacter(c->text, c->caret) - c->caret);
      return true;
    case SDL_SCANCODE_LEFT:
      c->caret = PreviousCharacter(c->text, c->caret);
      return true;
    case SDL_SCANCODE_RIGHT:
      c->caret = NextCharacter(c->text, c->caret);
      return true;
    case SDL_SCANCODE_HOME:
      c->caret = 0;
      return true;
    case SDL_SCANCODE_END:
      c->caret = c->text.size();
      return true;
    case SDL_SCANCODE_V:
      if ((key.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
        char* pasted = SDL_GetClipboardText();
        if (pasted != nullptr) Insert(c, pasted);
        SDL_free(pasted);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void MoveFocus(DialogWindow* dialog, bool backwards) {
  size_t n = dialog->controls.size();
  for (size_t step = 1; step <= n; ++step) {
    size_t i = backwards ? (dialog->focus + n - step) % n : (dialog->focus + step) % n;
    Control& c = dialog->controls[i];
    if (c.IsEdit() || c.IsButton()) {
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
      if (dialog->form->cancelId != 0) Command(dialog, dialog->form->cancelId);
      return;
    case SDL_SCANCODE_TAB:
      MoveFocus(dialog, (key.mod & KMOD_SHIFT) != 0);
      break;
    case SDL_SCANCODE_SPACE:
      if (focused.IsButton()) Command(dialog, focused.id);
      return;
    default:
      if (!focused.IsEdit() || !EditKey(&focused, key)) return;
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

// The caret goes to the character boundary nearest the click.
void PlaceCaret(Control* c, int32_t x) {
  int32_t target = x - c->rect.x - kEditPadding + c->scroll;
  int32_t bullet = Width("\xE2\x80\xA2");
  size_t best = 0;
  int32_t bestDistance = std::abs(target);
  int32_t pen = 0;
  const char* start = c->text.data();
  const char* end = start + c->text.size();
  for (const char* p = start; p < end;) {
    const char* character = p;
    DialogFont_NextChar(&p, end);
    pen += c->kind == ControlKind::Password ? bullet
                                            : Width(std::string_view(character, static_cast<size_t>(p - character)));
    if (std::abs(pen - target) < bestDistance) {
      bestDistance = std::abs(pen - target);
      best = static_cast<size_t>(p - start);
    }
  }
  c->caret = best;
}

void HandleEvent(DialogWindow* dialog, const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (dialog->form->cancelId != 0) Command(dialog, dialog->form->cancelId);
      } else {
        dialog->dirty = true;
      }
      break;
    case SDL_KEYDOWN:
      KeyDown(dialog, e.key.keysym);
      break;
    case SDL_TEXTINPUT: {
      Control& focused = dialog->controls[dialog->focus];
      if (focused.IsEdit()) {
        Insert(&focused, e.text.text);
        dialog->dirty = true;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      size_t index = 0;
      Control* c = e.button.button == SDL_BUTTON_LEFT ? ControlAt(dialog, e.button.x, e.button.y, &index) : nullptr;
      if (c != nullptr && (c->IsButton() || c->IsEdit())) {
        dialog->focus = index;
        if (c->IsButton()) dialog->pressedId = c->id;
        if (c->IsEdit()) {
          c->selected = false;
          PlaceCaret(c, e.button.x);
        }
        dialog->dirty = true;
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT || dialog->pressedId == 0) break;
      int32_t pressed = dialog->pressedId;
      dialog->pressedId = 0;
      dialog->dirty = true;
      size_t index = 0;
      Control* c = ControlAt(dialog, e.button.x, e.button.y, &index);
      if (c != nullptr && c->id == pressed) Command(dialog, pressed);
      break;
    }
    default:
      break;
  }
}

uint32_t WindowIdOf(const SDL_Event& e) {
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

DialogView Describe(const DialogWindow& dialog) {
  DialogView view;
  view.windowId = dialog.windowId;
  view.caption = dialog.caption;
  view.width = dialog.width;
  view.height = dialog.height;
  for (const Control& c : dialog.controls)
    view.controls.push_back({c.id, c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.text});
  return view;
}

void ShowDialog(DialogWindow* dialog) {
  Render(dialog);
  if (g_OpenHook != nullptr) g_OpenHook(Describe(*dialog));
}

// Waits for the player's answer to a modal dialog, keeping the game's window and an open asynchronous
// dialog answering meanwhile. The run ending (the game's window closed, or a shut-down signal) closes the
// dialog without an answer.
void RunModal(DialogWindow* dialog) {
  DialogWindow* outer = g_ModalDialog;
  g_ModalDialog = dialog;
  ShowDialog(dialog);
  while (!dialog->closed) {
    if (Run_TerminationRequested()) {
      g_Running = 0;
      Close(dialog);
      break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, kWaitMilliseconds) != 0) {
      if (WindowIdOf(e) == dialog->windowId) {
        HandleEvent(dialog, e);
      } else if (e.type == SDL_QUIT) {
        g_Running = 0;
        Close(dialog);
      } else if (!InputQueryM_OfferEvent(&e)) {
        Window_ProcessEvent(&e);
      }
    }
    if (!dialog->closed && dialog->dirty && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) Render(dialog);
  }
  g_ModalDialog = outer;
  Window_Focus();
}

}  // namespace

const DialogControlView* DialogView::Control(int32_t id) const {
  for (const DialogControlView& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

bool InputQueryM_RunTextInput(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogTextInput, caption, prompt, defaultText);
  if (!OpenWindow(dialog.get())) return false;
  RunModal(dialog.get());
  if (dialog->result != 1) return false;
  if (answer != nullptr) *answer = dialog->answer;
  return true;
}

bool InputQueryM_RunQuestion(const char* caption, const char* question) {
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogQuestion, caption, question, nullptr);
  if (!OpenWindow(dialog.get())) return false;  // no window could be made: no choice was made
  RunModal(dialog.get());
  return dialog->result == 1;
}

bool InputQueryM_RunMessage(const char* caption, const char* text) {
  // A box the runner shows before its own window exists (a game that cannot be found) needs video first.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogMessageBox, caption, text, nullptr);
  if (!OpenWindow(dialog.get())) return false;
  RunModal(dialog.get());
  return true;
}

bool InputQueryM_OpenAsync(const DIALOG_REQ_CONTEXT* request) {
  InputQueryM_CloseAsync();
  const char* caption = request->text1;
  const char* text = request->text2;
  const char* second = request->kind == kDialogTextInput ? request->text3 : nullptr;
  std::unique_ptr<DialogWindow> dialog = BuildDialog(request->kind, caption, text, second);
  dialog->async = true;
  dialog->requestId = request->id;
  if (!OpenWindow(dialog.get())) return false;
  g_AsyncDialog = std::move(dialog);
  ShowDialog(g_AsyncDialog.get());
  return true;
}

void InputQueryM_CloseAsync() {
  if (g_AsyncDialog == nullptr) return;
  g_AsyncDialog.reset();
  Window_Focus();
}

int32_t InputQueryM_OpenRequestId() { return g_AsyncDialog != nullptr ? g_AsyncDialog->requestId : -1; }

bool InputQueryM_OfferEvent(const SDL_Event* event) {
  if (event == nullptr) return false;
  uint32_t id = WindowIdOf(*event);
  if (id == 0 || g_DialogWindowIds.count(id) == 0) return false;
  // A key that went down in the game's window is let go there too, so that it is not held for ever.
  if (event->type == SDL_KEYUP) {
    int32_t code = Window_ScancodeToKey(event->key.keysym.scancode);
    if (code != 0 && IO_IncomingKeyHeld(code)) Window_ProcessEvent(event);
  }
  if (g_AsyncDialog == nullptr || id != g_AsyncDialog->windowId) return true;
  HandleEvent(g_AsyncDialog.get(), *event);
  if (g_AsyncDialog->closed) InputQueryM_CloseAsync();
  return true;
}

void InputQueryM_Refresh() {
  if (g_AsyncDialog != nullptr && g_AsyncDialog->dirty) Render(g_AsyncDialog.get());
}

bool InputQueryM_AnyWindowOpen() { return g_AsyncDialog != nullptr || g_ModalDialog != nullptr; }

void InputQueryM_Shutdown() {
  InputQueryM_CloseAsync();
  DialogFont_Free();
}

void InputQueryM_SetOpenHook(void (*hook)(const DialogView& view)) { g_OpenHook = hook; }

void InputQueryM_SetTestScreen(bool on) { g_TestScreen = on; }

bool InputQueryM_DescribeOpen(DialogView* view) {
  if (g_AsyncDialog == nullptr) return false;
  *view = Describe(*g_AsyncDialog);
  return true;
}
