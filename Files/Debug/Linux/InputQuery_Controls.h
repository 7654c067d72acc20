// The dialog toolkit's controls: a dialog's layout as a template in dialog units (1.5 pixels across and
// 1.625 down a unit, the units of an 8-point font at 96 dots an inch), the controls placed from it in
// pixels, and their drawing with SDL's 2D renderer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Files/Base/Linux/VCL_XDisplayM.h"

// A TextArea is a multi-line, read-only edit: its text wrapped to its width and scrolled up and down.
enum class ControlKind { DefaultButton, Button, Edit, Password, Static, CentredStatic, TextArea };

struct ControlTemplate {
  int32_t id;
  ControlKind kind;
  const char* text;
  int32_t x, y, width, height;  // dialog units
};

struct DialogWindow;

struct DialogTemplate {
  const char* caption;
  int32_t width, height;                  // dialog units
  std::vector<ControlTemplate> controls;  // also the Tab order
  int32_t focusId;                        // has the keyboard focus first
  int32_t cancelId;                       // pressed by Escape and the close box; 0: neither closes it
  int32_t fitId;                          // the text the dialog grows to fit; 0: not sized
  std::vector<int32_t> movedIds;          // moved by what the dialog grows or shrinks
  // What a button does: the dialog's answer. Commands the dialog does not have do nothing.
  void (*command)(DialogWindow* dialog, int32_t id);
};

// A row of a text area: the bytes of text it shows.
struct TextRow {
  size_t start, length;
};

struct Control {
  int32_t id;
  ControlKind kind;
  std::string text;
  SDL_Rect rect;
  size_t caret = 0;           // edits: byte offset into text
  int32_t scroll = 0;         // edits: pixels scrolled to the left
  bool selected = false;      // edits: the whole text is selected, so that typing replaces it
  std::vector<TextRow> rows;  // text areas: the text wrapped to the width
  int32_t firstRow = 0;       // text areas: the row at the top
  bool centred = false;       // text areas: each row centred (a centred text grown into a text area)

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
  int32_t pressedId = 0;   // the button the mouse went down on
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
  // Destroys the renderer and the window, those there are, and forgets both.
  void DestroyWindow() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) VCL_WhileDisplayLives([this] { SDL_DestroyWindow(window); });  // see Run_WindowM
    renderer = nullptr;
    window = nullptr;
  }
  ~DialogWindow() { DestroyWindow(); }
};

// The dialog laid out from its template in pixels, the focus on its first control; no window yet.
void DialogControls_Place(DialogWindow* dialog, const DialogTemplate& form);
// The width of the UTF-8 text in the dialogs' font, in pixels.
int32_t DialogControls_Width(std::string_view text);
// Drawing helpers of the controls' parts: a filled box, and a frame of some pixels' thickness (0xRRGGBB).
void DialogControls_Fill(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb);
void DialogControls_Frame(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb, int32_t thickness);
// Draws every control and shows the window.
void DialogControls_Render(DialogWindow* dialog);
