// Stands in for the dialog resources IDD_INPUTQUERY, IDD_QUESTION, IDD_LOGIN_ASYNC, IDD_MESSAGE_ASYNC and
// IDD_ERROR_CODE and their window procedures, over SDL2. Each dialog is a top-most window of its own, drawn
// by SDL's software renderer (never through OpenGL, so the game's GL context is left alone), with its
// controls placed from the templates' dialog units. Every dialog window keeps its own texts, so a modal
// dialog opened while an asynchronous one is on screen never mixes its answer with the other's. The modal
// message box is drawn the same way, in place of the system's message box.
#include "Files/Debug/Linux/InputQueryM.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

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
constexpr int32_t kScrollBarWidth = 17;
constexpr int32_t kWheelRows = 3;  // rows a text area scrolls for one notch of the mouse wheel

// A TextArea is a multi-line, read-only edit: its text wrapped to its width and scrolled up and down.
enum class ControlKind { DefaultButton, Button, Edit, Password, Static, CentredStatic, TextArea };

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

// The run-time error dialog: only Abort (ends it with 1) and Ignore (0) end it; neither Escape nor the
// close box does. The report area has the focus first, so that the keys scroll it at once.
constexpr uint32_t kDialogErrorCode = 101;
constexpr int32_t kErrorReport = 1001, kErrorAbort = 3, kErrorIgnore = 4, kErrorCopy = 1063, kErrorClear = 1064;
const DialogTemplate kErrorCode = {
    .caption = "Code Error",
    .width = 399,
    .height = 307,
    .controls = {{kErrorReport, ControlKind::TextArea, "", 7, 7, 385, 273},
                 {kErrorAbort, ControlKind::Button, "Abort", 7, 286, 50, 14},
                 {kErrorIgnore, ControlKind::Button, "Ignore", 65, 286, 50, 14},
                 {kErrorCopy, ControlKind::Button, "Copy", 291, 286, 50, 14},
                 {kErrorClear, ControlKind::Button, "Clear", 342, 286, 50, 14}},
    .focusId = kErrorReport,
    .cancelId = 0,
    .fitId = 0,
    .movedIds = {},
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

// A row of a text area: the bytes of text it shows.
struct TextRow {
  size_t start, length;
};

struct Control {
  int32_t id;
  ControlKind kind;
  std::string text;
  SDL_Rect rect;
  size_t caret = 0;       // edits: byte offset into text
  int32_t scroll = 0;     // edits: pixels scrolled to the left
  bool selected = false;  // edits: the whole text is selected, so that typing replaces it
  std::vector<TextRow> rows;  // text areas: the text wrapped to the width
  int32_t firstRow = 0;       // text areas: the row at the top

  bool IsEdit() const { return kind == ControlKind::Edit || kind == ControlKind::Password; }
  bool IsButton() const { return kind == ControlKind::Button || kind == ControlKind::DefaultButton; }
  bool TakesFocus() const { return IsEdit() || IsButton() || kind == ControlKind::TextArea; }
};

struct DialogWindow {
  const DialogTemplate* form = nullptr;
  uint32_t kind = 0;
  std::string caption;
  int32_t width = 0, height = 0;
  std::vector<Control> controls;
  size_t focus = 0;
  int32_t pressedId = 0;  // the button the mouse went down on
  int32_t thumbGrab = -1;  // while the mouse drags a scroll bar's thumb: the pointer's height on it
  bool async = false;
  int32_t requestId = -1;
  bool closed = false;
  int32_t result = 0;
  std::string answer;
  std::string report;  // the error dialog: what Copy puts on the clipboard; Clear empties it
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
void (*g_DrawHook)(const DialogView&) = nullptr;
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
    case kDialogErrorCode:
      return kErrorCode;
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

// Text areas: where the rows go (inside the frame, left of the scroll bar), and the scroll bar.
SDL_Rect RowsBox(const Control& c) {
  return {c.rect.x + kEditPadding, c.rect.y + 2, c.rect.w - 2 * kEditPadding - kScrollBarWidth, c.rect.h - 4};
}
SDL_Rect ScrollBar(const Control& c) {
  return {c.rect.x + c.rect.w - 1 - kScrollBarWidth, c.rect.y + 1, kScrollBarWidth, c.rect.h - 2};
}
int32_t RowsSeen(const Control& c) { return std::max(1, RowsBox(c).h / DialogFont_LineHeight()); }
int32_t LastFirstRow(const Control& c) { return std::max(0, static_cast<int32_t>(c.rows.size()) - RowsSeen(c)); }
void ScrollTo(Control* c, int32_t row) { c->firstRow = std::clamp(row, 0, LastFirstRow(*c)); }

// The scroll bar's thumb: as much of the bar as the rows in sight are of all rows, placed as the first row in
// sight is; no height when every row is in sight.
SDL_Rect Thumb(const Control& c) {
  SDL_Rect bar = ScrollBar(c);
  int32_t last = LastFirstRow(c);
  if (last == 0) return {bar.x, bar.y, bar.w, 0};
  int64_t rows = static_cast<int64_t>(c.rows.size());
  int32_t height = std::max(kScrollBarWidth, static_cast<int32_t>(int64_t{bar.h} * RowsSeen(c) / rows));
  int32_t y = bar.y + static_cast<int32_t>(int64_t{bar.h - height} * c.firstRow / last);
  return {bar.x, y, bar.w, height};
}

// Wraps a text area's lines to its width: after the last space that fits or, in a word wider than the
// width, before the first character that does not, so that no text is out of sight to the right.
void WrapText(Control* c) {
  c->rows.clear();
  int32_t width = RowsBox(*c).w;
  std::string_view text = c->text;
  for (std::string_view line : SplitLines(text)) {
    size_t rowStart = static_cast<size_t>(line.data() - text.data());
    size_t lineEnd = rowStart + line.size();
    size_t afterSpace = 0;  // after the row's last space; 0: none yet
    int32_t pen = 0;
    for (size_t at = rowStart; at < lineEnd;) {
      const char* p = text.data() + at;
      DialogFont_NextChar(&p, text.data() + lineEnd);
      size_t next = static_cast<size_t>(p - text.data());
      int32_t advance = Width(text.substr(at, next - at));
      // Spaces never start a row: they hang past the edge of the row they end.
      while (text[at] != ' ' && pen + advance > width && at > rowStart) {
        size_t cut = afterSpace > rowStart ? afterSpace : at;
        c->rows.push_back({rowStart, cut - rowStart});
        rowStart = cut;
        afterSpace = 0;
        pen = Width(text.substr(cut, at - cut));
      }
      pen += advance;
      if (text[at] == ' ') afterSpace = next;
      at = next;
    }
    c->rows.push_back({rowStart, lineEnd - rowStart});
  }
  ScrollTo(c, c->firstRow);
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
    case kDialogErrorCode:
      // The report is the runner's own and is shown whole, however long.
      dialog->report = text != nullptr ? text : "";
      dialog->Find(kErrorReport)->text = dialog->report;
      break;
    default:
      set(1070, caption);
      set(1062, text);
      break;
  }
  for (Control& c : dialog->controls)
    if (c.kind == ControlKind::TextArea) WrapText(&c);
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

DialogView Describe(const DialogWindow& dialog);

void DrawTextArea(SDL_Renderer* r, const Control& c, bool focused, bool dragging) {
  SetColour(r, 0xFFFFFF);
  SDL_RenderFillRect(r, &c.rect);
  Frame(r, c.rect, focused ? 0x0078D7 : 0x7A7A7A, 1);
  SDL_Rect box = RowsBox(c);
  SDL_RenderSetClipRect(r, &box);
  int32_t lineHeight = DialogFont_LineHeight();
  // The rows in sight, and the one cut by the bottom edge.
  size_t end = std::min(c.rows.size(), static_cast<size_t>(c.firstRow) + static_cast<size_t>(RowsSeen(c)) + 1);
  for (size_t i = static_cast<size_t>(c.firstRow); i < end; ++i) {
    int32_t y = box.y + static_cast<int32_t>(i - static_cast<size_t>(c.firstRow)) * lineHeight;
    DialogFont_Draw(r, box.x, y, c.text.data() + c.rows[i].start, c.rows[i].length, 0x000000);
  }
  SDL_RenderSetClipRect(r, nullptr);
  SDL_Rect bar = ScrollBar(c);
  SetColour(r, 0xF0F0F0);
  SDL_RenderFillRect(r, &bar);
  SDL_Rect thumb = Thumb(c);
  if (thumb.h > 0) {
    SetColour(r, dragging ? 0x606060 : 0xC2C2C2);
    SDL_RenderFillRect(r, &thumb);
  }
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
    else if (c.kind == ControlKind::TextArea)
      DrawTextArea(r, c, focused, dialog->thumbGrab >= 0);
    else if (c.IsButton())
      DrawButton(r, c, focused, c.id == dialog->pressedId);
    else
      DrawStatic(r, c);
  }
  SDL_RenderPresent(r);
  if (context != nullptr) SDL_GL_MakeCurrent(contextWindow, context);
  dialog->dirty = false;
  if (g_DrawHook != nullptr) g_DrawHook(Describe(*dialog));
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
    case kDialogErrorCode:
      if (id == kErrorCopy) {
        if (!dialog->report.empty()) SDL_SetClipboardText(dialog->report.c_str());
        return;
      }
      if (id == kErrorClear) {
        dialog->report.clear();
        Control* area = dialog->Find(kErrorReport);
        area->text = " ";
        area->firstRow = 0;
        WrapText(area);
        dialog->dirty = true;
        return;
      }
      if (id != kErrorAbort && id != kErrorIgnore) return;
      dialog->result = id == kErrorAbort ? 1 : 0;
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

// The keys that scroll a text area: a row, a page, or to either end.
bool TextAreaKey(Control* c, const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_UP:
      ScrollTo(c, c->firstRow - 1);
      return true;
    case SDL_SCANCODE_DOWN:
      ScrollTo(c, c->firstRow + 1);
      return true;
    case SDL_SCANCODE_PAGEUP:
      ScrollTo(c, c->firstRow - RowsSeen(*c));
      return true;
    case SDL_SCANCODE_PAGEDOWN:
      ScrollTo(c, c->firstRow + RowsSeen(*c));
      return true;
    case SDL_SCANCODE_HOME:
      ScrollTo(c, 0);
      return true;
    case SDL_SCANCODE_END:
      ScrollTo(c, LastFirstRow(*c));
      return true;
    default:
      return false;
  }
}

// A press on a text area's scroll bar: on the thumb it starts dragging it; above or below it, it turns a page.
void PressScrollBar(DialogWindow* dialog, Control* c, int32_t x, int32_t y) {
  SDL_Rect bar = ScrollBar(*c);
  SDL_Point point{x, y};
  SDL_Rect thumb = Thumb(*c);
  if (!SDL_PointInRect(&point, &bar) || thumb.h == 0) return;
  if (y < thumb.y)
    ScrollTo(c, c->firstRow - RowsSeen(*c));
  else if (y >= thumb.y + thumb.h)
    ScrollTo(c, c->firstRow + RowsSeen(*c));
  else
    dialog->thumbGrab = y - thumb.y;
}

// The thumb follows the pointer along the bar, and the rows follow the thumb.
void DragThumb(Control* c, int32_t grab, int32_t y) {
  SDL_Rect bar = ScrollBar(*c);
  int32_t travel = bar.h - Thumb(*c).h;
  if (travel <= 0) return;
  int32_t top = std::clamp(y - grab - bar.y, 0, travel);
  ScrollTo(c, static_cast<int32_t>((int64_t{top} * LastFirstRow(*c) + travel / 2) / travel));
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
      if (dialog->form->cancelId != 0) Command(dialog, dialog->form->cancelId);
      return;
    case SDL_SCANCODE_TAB:
      MoveFocus(dialog, (key.mod & KMOD_SHIFT) != 0);
      break;
    case SDL_SCANCODE_SPACE:
      if (focused.IsButton()) Command(dialog, focused.id);
      return;
    default:
      if (focused.IsEdit() ? !EditKey(&focused, key)
                           : focused.kind != ControlKind::TextArea || !TextAreaKey(&focused, key))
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
      if (c != nullptr && c->TakesFocus()) {
        dialog->focus = index;
        if (c->IsButton()) dialog->pressedId = c->id;
        if (c->IsEdit()) {
          c->selected = false;
          PlaceCaret(c, e.button.x);
        }
        if (c->kind == ControlKind::TextArea) PressScrollBar(dialog, c, e.button.x, e.button.y);
        dialog->dirty = true;
      }
      break;
    }
    case SDL_MOUSEMOTION:
      if (Control* area = TextAreaOf(dialog); area != nullptr && dialog->thumbGrab >= 0) {
        DragThumb(area, dialog->thumbGrab, e.motion.y);
        dialog->dirty = true;
      }
      break;
    case SDL_MOUSEWHEEL:
      if (Control* area = TextAreaOf(dialog)) {
        int32_t notches = std::clamp(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y, -1000, 1000);
        ScrollTo(area, area->firstRow - notches * kWheelRows);
        dialog->dirty = true;
      }
      break;
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button == SDL_BUTTON_LEFT && dialog->thumbGrab >= 0) {
        dialog->thumbGrab = -1;
        dialog->dirty = true;
      }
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
  for (const Control& c : dialog.controls) {
    bool area = c.kind == ControlKind::TextArea;
    view.controls.push_back({c.id, c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.text, area ? c.firstRow : 0,
                             area ? static_cast<int32_t>(c.rows.size()) : 0, area ? RowsSeen(c) : 0});
  }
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

int32_t InputQueryM_RunErrorDialog(const char* text, bool allowIgnore) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogErrorCode, kErrorCode.caption, text, nullptr);
  // Without its button Ignore cannot be chosen; the report area before it keeps the focus.
  if (!allowIgnore) std::erase_if(dialog->controls, [](const Control& c) { return c.id == kErrorIgnore; });
  if (!OpenWindow(dialog.get())) return -1;
  RunModal(dialog.get());
  return dialog->result;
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

void InputQueryM_SetDrawHook(void (*hook)(const DialogView& view)) { g_DrawHook = hook; }

void InputQueryM_SetTestScreen(bool on) { g_TestScreen = on; }

bool InputQueryM_DescribeOpen(DialogView* view) {
  if (g_AsyncDialog == nullptr) return false;
  *view = Describe(*g_AsyncDialog);
  return true;
}
