// Texts laid out in a dialog: split into lines, wrapped into rows, and the dialog sized to them.
#include "Files/Debug/Linux/InputQuery_Wrap.h"

#include <algorithm>
#include <climits>

#include "Files/Debug/Linux/InputQuery_Font.h"
#include "Files/Debug/Linux/InputQuery_Scroll.h"

std::vector<std::string_view> DialogWrap_Lines(std::string_view text) {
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

void DialogWrap_TextArea(Control* c) {
  c->rows.clear();
  int32_t width = DialogScroll_RowsBox(*c).w;
  std::string_view text = c->text;
  for (std::string_view line : DialogWrap_Lines(text)) {
    size_t rowStart = static_cast<size_t>(line.data() - text.data());
    size_t lineEnd = rowStart + line.size();
    size_t afterSpace = 0;  // after the row's last space; 0: none yet
    int32_t pen = 0;
    for (size_t at = rowStart; at < lineEnd;) {
      const char* p = text.data() + at;
      DialogFont_NextChar(&p, text.data() + lineEnd);
      size_t next = static_cast<size_t>(p - text.data());
      int32_t advance = DialogControls_Width(text.substr(at, next - at));
      // Spaces never start a row: they hang past the edge of the row they end.
      while (text[at] != ' ' && pen + advance > width && at > rowStart) {
        size_t cut = afterSpace > rowStart ? afterSpace : at;
        c->rows.push_back({rowStart, cut - rowStart});
        rowStart = cut;
        afterSpace = 0;
        pen = DialogControls_Width(text.substr(cut, at - cut));
      }
      pen += advance;
      if (text[at] == ' ') afterSpace = next;
      at = next;
    }
    c->rows.push_back({rowStart, lineEnd - rowStart});
  }
  DialogScroll_To(c, c->firstRow);
}

namespace {

// Room kept above and below a dialog on the screen for its frame and title bar.
constexpr int32_t kScreenMargin = 48;

// The text grows or shrinks by `extra` pixels, the dialog with it, and the controls below it move as much.
void Stretch(DialogWindow* dialog, Control* text, int32_t extra) {
  dialog->height += extra;
  text->rect.h += extra;
  for (int32_t id : dialog->form->movedIds)
    if (Control* moved = dialog->Find(id)) moved->rect.y += extra;
}

// The height a dialog may take: the usable height of the screen it opens on; no limit before video starts.
int32_t ScreenRoom() {
  SDL_Rect usable;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayUsableBounds(0, &usable) != 0) return INT32_MAX;
  return std::max(0, usable.h - kScreenMargin);
}

}  // namespace

void DialogWrap_FitToText(DialogWindow* dialog) {
  Control* text = dialog->Find(dialog->form->fitId);
  if (text != nullptr && text->rect.w > 0) {
    int32_t rows = 0;
    for (std::string_view line : DialogWrap_Lines(text->text)) rows += DialogControls_Width(line) / text->rect.w + 1;
    int64_t extra = int64_t{rows} * DialogFont_LineHeight() - text->rect.h;
    if (extra > 0) Stretch(dialog, text, static_cast<int32_t>(std::min<int64_t>(extra, INT32_MAX / 2)));
  }
  for (size_t i = 0; text == nullptr && i < dialog->controls.size(); ++i)
    if (dialog->controls[i].kind == ControlKind::TextArea) text = &dialog->controls[i];
  // Taller than the screen: the text gives up what is too much, keeping one row, and scrolls.
  int32_t over = dialog->height - ScreenRoom();
  if (text == nullptr || over <= 0) return;
  int32_t oneRow = DialogFont_LineHeight() + 4;
  Stretch(dialog, text, -std::min(over, std::max(0, text->rect.h - oneRow)));
  if (text->kind != ControlKind::TextArea) {
    text->centred = text->kind == ControlKind::CentredStatic;
    text->kind = ControlKind::TextArea;
  }
  DialogWrap_TextArea(text);
}

void DialogWrap_DrawStatic(SDL_Renderer* r, const Control& c) {
  int32_t lineHeight = DialogFont_LineHeight();
  int32_t y = c.rect.y;
  auto draw = [&](std::string_view line) {
    int32_t x =
        c.kind == ControlKind::CentredStatic ? c.rect.x + (c.rect.w - DialogControls_Width(line)) / 2 : c.rect.x;
    DialogFont_Draw(r, x, y, line.data(), line.size(), 0x000000);
    y += lineHeight;
  };
  for (std::string_view line : DialogWrap_Lines(c.text)) {
    while (DialogControls_Width(line) > c.rect.w) {
      size_t cut = line.find(' ');
      if (cut == std::string_view::npos) break;
      for (size_t next = line.find(' ', cut + 1);
           next != std::string_view::npos && DialogControls_Width(line.substr(0, next)) <= c.rect.w;
           next = line.find(' ', next + 1))
        cut = next;
      draw(line.substr(0, cut));
      line.remove_prefix(cut);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    draw(line);
  }
}
