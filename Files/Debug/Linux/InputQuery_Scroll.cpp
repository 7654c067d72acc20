// Text areas scrolled a row at a time: the first row in sight, kept between the first row and the last
// that still fills the area.
#include "Files/Debug/Linux/InputQuery_Scroll.h"

#include <algorithm>

#include "Files/Debug/Linux/InputQuery_Font.h"
#include "Files/Debug/Linux/InputQuery_TextEdit.h"

namespace {

constexpr int32_t kWheelRows = 3;  // rows a text area scrolls for one notch of the mouse wheel

SDL_Rect ScrollBar(const Control& c) {
  return {c.rect.x + c.rect.w - 1 - kScrollBarWidth, c.rect.y + 1, kScrollBarWidth, c.rect.h - 2};
}

// The scroll bar's thumb: as much of the bar as the rows in sight are of all rows, placed as the first row in
// sight is; no height when every row is in sight.
SDL_Rect Thumb(const Control& c) {
  SDL_Rect bar = ScrollBar(c);
  int32_t last = DialogScroll_LastFirstRow(c);
  if (last == 0) return {bar.x, bar.y, bar.w, 0};
  int64_t rows = static_cast<int64_t>(c.rows.size());
  int32_t height = std::max(kScrollBarWidth, static_cast<int32_t>(int64_t{bar.h} * DialogScroll_RowsSeen(c) / rows));
  int32_t y = bar.y + static_cast<int32_t>(int64_t{bar.h - height} * c.firstRow / last);
  return {bar.x, y, bar.w, height};
}

}  // namespace

SDL_Rect DialogScroll_RowsBox(const Control& c) {
  return {c.rect.x + kEditPadding, c.rect.y + 2, c.rect.w - 2 * kEditPadding - kScrollBarWidth, c.rect.h - 4};
}

int32_t DialogScroll_RowsSeen(const Control& c) {
  return std::max(1, DialogScroll_RowsBox(c).h / DialogFont_LineHeight());
}

int32_t DialogScroll_LastFirstRow(const Control& c) {
  return std::max(0, static_cast<int32_t>(c.rows.size()) - DialogScroll_RowsSeen(c));
}

void DialogScroll_To(Control* c, int32_t row) { c->firstRow = std::clamp(row, 0, DialogScroll_LastFirstRow(*c)); }

bool DialogScroll_Key(Control* c, const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_UP:
      DialogScroll_To(c, c->firstRow - 1);
      return true;
    case SDL_SCANCODE_DOWN:
      DialogScroll_To(c, c->firstRow + 1);
      return true;
    case SDL_SCANCODE_PAGEUP:
      DialogScroll_To(c, c->firstRow - DialogScroll_RowsSeen(*c));
      return true;
    case SDL_SCANCODE_PAGEDOWN:
      DialogScroll_To(c, c->firstRow + DialogScroll_RowsSeen(*c));
      return true;
    case SDL_SCANCODE_HOME:
      DialogScroll_To(c, 0);
      return true;
    case SDL_SCANCODE_END:
      DialogScroll_To(c, DialogScroll_LastFirstRow(*c));
      return true;
    default:
      return false;
  }
}

void DialogScroll_Press(DialogWindow* dialog, Control* c, int32_t x, int32_t y) {
  SDL_Rect bar = ScrollBar(*c);
  SDL_Point point{x, y};
  SDL_Rect thumb = Thumb(*c);
  if (!SDL_PointInRect(&point, &bar) || thumb.h == 0) return;
  if (y < thumb.y)
    DialogScroll_To(c, c->firstRow - DialogScroll_RowsSeen(*c));
  else if (y >= thumb.y + thumb.h)
    DialogScroll_To(c, c->firstRow + DialogScroll_RowsSeen(*c));
  else
    dialog->thumbGrab = y - thumb.y;
}

void DialogScroll_Drag(Control* c, int32_t grab, int32_t y) {
  SDL_Rect bar = ScrollBar(*c);
  int32_t travel = bar.h - Thumb(*c).h;
  if (travel <= 0) return;
  int32_t top = std::clamp(y - grab - bar.y, 0, travel);
  DialogScroll_To(c, static_cast<int32_t>((int64_t{top} * DialogScroll_LastFirstRow(*c) + travel / 2) / travel));
}

void DialogScroll_Wheel(Control* c, int32_t notches) {
  DialogScroll_To(c, c->firstRow - std::clamp(notches, -1000, 1000) * kWheelRows);
}

void DialogScroll_Draw(SDL_Renderer* r, const Control& c, bool focused, bool dragging) {
  DialogControls_Fill(r, c.rect, 0xFFFFFF);
  DialogControls_Frame(r, c.rect, focused ? 0x0078D7 : 0x7A7A7A, 1);
  SDL_Rect box = DialogScroll_RowsBox(c);
  SDL_RenderSetClipRect(r, &box);
  int32_t lineHeight = DialogFont_LineHeight();
  // The rows in sight, and the one cut by the bottom edge.
  size_t end =
      std::min(c.rows.size(), static_cast<size_t>(c.firstRow) + static_cast<size_t>(DialogScroll_RowsSeen(c)) + 1);
  for (size_t i = static_cast<size_t>(c.firstRow); i < end; ++i) {
    int32_t y = box.y + static_cast<int32_t>(i - static_cast<size_t>(c.firstRow)) * lineHeight;
    const char* row = c.text.data() + c.rows[i].start;
    int32_t x = c.centred ? box.x + (box.w - DialogFont_Width(row, c.rows[i].length)) / 2 : box.x;
    DialogFont_Draw(r, x, y, row, c.rows[i].length, 0x000000);
  }
  SDL_RenderSetClipRect(r, nullptr);
  DialogControls_Fill(r, ScrollBar(c), 0xF0F0F0);
  SDL_Rect thumb = Thumb(c);
  if (thumb.h > 0) DialogControls_Fill(r, thumb, dragging ? 0x606060 : 0xC2C2C2);
}
