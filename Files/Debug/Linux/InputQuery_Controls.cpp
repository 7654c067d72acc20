// The controls placed from a template and drawn: buttons, static texts, and through their own parts the
// edit boxes and text areas.
#include "Files/Debug/Linux/InputQuery_Controls.h"

#include <cmath>

#include "Files/Debug/Linux/InputQuery_Font.h"
#include "Files/Debug/Linux/InputQuery_Scroll.h"
#include "Files/Debug/Linux/InputQuery_TextEdit.h"
#include "Files/Debug/Linux/InputQuery_Wrap.h"

namespace {

// Rounds to the nearest pixel, halves away from zero: 319 units are 478.5 and become 479 pixels.
// Position and size are rounded separately, so 17 + 279 units give 26 + 419 = 445 pixels, where
// 296 units at once give 444.
int32_t UnitsAcross(int32_t units) { return static_cast<int32_t>(std::lround(units * 1.5)); }
int32_t UnitsDown(int32_t units) { return static_cast<int32_t>(std::lround(units * 1.625)); }

void SetColour(SDL_Renderer* r, uint32_t rgb) {
  SDL_SetRenderDrawColor(r, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                         255);
}

void DrawButton(SDL_Renderer* r, const Control& c, bool focused, bool pressed) {
  SetColour(r, pressed ? 0xCCE4F7 : 0xE1E1E1);
  SDL_RenderFillRect(r, &c.rect);
  // The default button keeps the thick blue frame even while another control has the focus.
  bool strong = c.kind == ControlKind::DefaultButton || focused;
  DialogControls_Frame(r, c.rect, strong ? 0x0078D7 : 0xADADAD, strong ? 2 : 1);
  int32_t width = DialogControls_Width(c.text);
  // A label wider than its button gives a negative offset and spills over both sides alike.
  DialogFont_Draw(r, c.rect.x + (c.rect.w - width) / 2, c.rect.y + (c.rect.h - DialogFont_LineHeight()) / 2,
                  c.text.data(), c.text.size(), 0x000000);
}

}  // namespace

void DialogControls_Place(DialogWindow* dialog, const DialogTemplate& form) {
  // Only the template's address is kept, so the template must outlive the dialog.
  dialog->form = &form;
  dialog->width = UnitsAcross(form.width);
  dialog->height = UnitsDown(form.height);
  for (const ControlTemplate& t : form.controls) {
    Control c{t.id, t.kind, t.text,
              SDL_Rect{UnitsAcross(t.x), UnitsDown(t.y), UnitsAcross(t.width), UnitsDown(t.height)}};
    // Controls are appended in template order, so the dialog must come here with none, or they
    // would double up.
    dialog->controls.push_back(std::move(c));
    // The focus is an index into the controls, not an id; it stays as it was when no control has
    // the template's focus id.
    if (t.id == form.focusId) dialog->focus = dialog->controls.size() - 1;
  }
}

int32_t DialogControls_Width(std::string_view text) { return DialogFont_Width(text.data(), text.size()); }

void DialogControls_Fill(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb) {
  SetColour(r, rgb);
  SDL_RenderFillRect(r, &rect);
}

void DialogControls_Frame(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb, int32_t thickness) {
  SetColour(r, rgb);
  // Each pass draws a one-pixel outline one pixel further in, so the frame grows inwards and never
  // past the rectangle: at thickness 2, a 75 by 23 box gets outlines of 75 by 23 and 73 by 21.
  for (int32_t i = 0; i < thickness; ++i) {
    SDL_Rect inset{rect.x + i, rect.y + i, rect.w - 2 * i, rect.h - 2 * i};
    SDL_RenderDrawRect(r, &inset);
  }
}

void DialogControls_Render(DialogWindow* dialog) {
  // Without a renderer nothing is drawn and the dirty flag stays set.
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
      DialogEdit_Draw(r, &c, focused);
    else if (c.kind == ControlKind::TextArea)
      DialogScroll_Draw(r, c, focused, dialog->thumbGrab >= 0);
    else if (c.IsButton())
      DrawButton(r, c, focused, c.id == dialog->pressedId);
    else
      DialogWrap_DrawStatic(r, c);
  }
  SDL_RenderPresent(r);
  if (context != nullptr) SDL_GL_MakeCurrent(contextWindow, context);
  // Cleared only once the frame is presented; InputQueryM_Refresh then skips the dialog until
  // something marks it dirty again.
  dialog->dirty = false;
}
