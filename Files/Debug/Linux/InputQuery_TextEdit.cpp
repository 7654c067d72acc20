// Edit boxes: the text held as UTF-8 and edited a whole character at a time, the caret as a byte offset on
// a character boundary.
#include "Files/Debug/Linux/InputQuery_TextEdit.h"

#include <algorithm>
#include <cstdlib>

#include "Files/Debug/Linux/InputQuery_Font.h"

namespace {

// Edits one line of UTF-8 text held in a Control and draws it. Text set, typed or pasted is cut to
// the character limit, and keys and clicks move the caret from one character boundary to another.
// Drawing turns the text into what is shown, shifts `scroll` until the caret is in sight and
// paints the visible part. A click is then measured against that same `scroll`, so the last
// drawing decides which character it lands on.
constexpr const char* kBullet = "\xE2\x80\xA2";

bool Continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// Counts the bytes that begin a character, so "a€" is 2 characters though it takes 4 bytes.
size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char b) { return !Continuation(b); }));
}

// Steps back over continuation bytes to the byte that begins the character: in "a€", offset 4 goes
// to 1. At 0 it stays, so Backspace there erases nothing.
size_t PreviousCharacter(const std::string& text, size_t at) {
  if (at == 0) return 0;
  do --at;
  while (at > 0 && Continuation(text[at]));
  return at;
}

size_t NextCharacter(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  do ++at;
  while (at < text.size() && Continuation(text[at]));
  return at;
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
    // The caret is a byte offset into the real text and has to be turned into one into the
    // bullets, three bytes each: after two characters it becomes 6, whatever those characters
    // took.
    if (p == c.text.data() + c.caret) *caret = bullets.size();
    DialogFont_NextChar(&p, end);
    bullets += kBullet;
  }
  // The loop ends before it compares the end of the text, so a caret there, or in an empty box, is
  // set here.
  if (c.caret >= c.text.size()) *caret = bullets.size();
  return bullets;
}

}  // namespace

std::string DialogEdit_CutToCharacters(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; at < text.size() && n < count; ++n) at = NextCharacter(text, at);
  return text.substr(0, at);
}

void DialogEdit_SetText(Control* c, std::string text) {
  c->text = DialogEdit_CutToCharacters(text, kEditCharacters);
  c->caret = c->text.size();
}

void DialogEdit_Insert(Control* c, std::string_view typed) {
  if (c->selected) {
    c->text.clear();
    c->caret = 0;
    c->selected = false;
  }
  size_t lineEnd = typed.find_first_of("\r\n");
  if (lineEnd != std::string_view::npos) typed = typed.substr(0, lineEnd);
  // The inner min keeps the unsigned subtraction from wrapping when the text is already at the
  // limit.
  size_t room = kEditCharacters - std::min(kEditCharacters, CharacterCount(c->text));
  const char* end = typed.data() + typed.size();
  const char* p = typed.data();
  // Room is used up by whole characters, so a paste that is too long is never cut inside one: with
  // 4095 held, only the first pasted character goes in.
  for (; p < end && room > 0; --room) DialogFont_NextChar(&p, end);
  size_t take = static_cast<size_t>(p - typed.data());
  c->text.insert(c->caret, typed.data(), take);
  c->caret += take;
}

// True makes KeyDown mark the dialog for redrawing, even when the caret was already at an end and
// nothing changed.
bool DialogEdit_Key(Control* c, const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_DELETE:
      if (c->selected) {
        c->text.clear();
        c->caret = 0;
        c->selected = false;
      } else if (key.scancode == SDL_SCANCODE_BACKSPACE) {
        size_t from = PreviousCharacter(c->text, c->caret);
        c->text.erase(from, c->caret - from);
        c->caret = from;
      } else {
        c->text.erase(c->caret, NextCharacter(c->text, c->caret) - c->caret);
      }
      return true;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
      c->selected = false;
      if (key.scancode == SDL_SCANCODE_LEFT) c->caret = PreviousCharacter(c->text, c->caret);
      if (key.scancode == SDL_SCANCODE_RIGHT) c->caret = NextCharacter(c->text, c->caret);
      if (key.scancode == SDL_SCANCODE_HOME) c->caret = 0;
      if (key.scancode == SDL_SCANCODE_END) c->caret = c->text.size();
      return true;
    case SDL_SCANCODE_V:
      if ((key.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
        char* pasted = SDL_GetClipboardText();
        if (pasted != nullptr) DialogEdit_Insert(c, pasted);
        // SDL hands over a copy of the clipboard text, which the caller must free with SDL_free.
        SDL_free(pasted);
        return true;
      }
      return false;
    default:
      // A typing key's text comes after it and replaces the selection, as pasted text does: the selection
      // stays until then.
      return false;
  }
}

// Measures every boundary from the left and keeps the nearest; a tie goes to the earlier one. With
// characters 8 pixels wide and a target of 11, the distances are 11, 3 and 5, so the caret lands
// after the first.
void DialogEdit_PlaceCaret(Control* c, int32_t x) {
  int32_t target = x - c->rect.x - kEditPadding + c->scroll;
  int32_t bullet = DialogControls_Width(kBullet);
  size_t best = 0;
  int32_t bestDistance = std::abs(target);
  int32_t pen = 0;
  const char* start = c->text.data();
  const char* end = start + c->text.size();
  for (const char* p = start; p < end;) {
    const char* character = p;
    DialogFont_NextChar(&p, end);
    pen += c->kind == ControlKind::Password
               ? bullet
               : DialogControls_Width(std::string_view(character, static_cast<size_t>(p - character)));
    if (std::abs(pen - target) < bestDistance) {
      bestDistance = std::abs(pen - target);
      best = static_cast<size_t>(p - start);
    }
  }
  c->caret = best;
}

void DialogEdit_Draw(SDL_Renderer* r, Control* c, bool focused) {
  DialogControls_Fill(r, c->rect, 0xFFFFFF);
  DialogControls_Frame(r, c->rect, focused ? 0x0078D7 : 0x7A7A7A, 1);
  size_t caret = 0;
  std::string shown = Shown(*c, &caret);
  int32_t inner = c->rect.w - 2 * kEditPadding;
  int32_t caretX = DialogControls_Width(std::string_view(shown).substr(0, caret));
  if (caretX < c->scroll) c->scroll = caretX;
  // Keeps the one-pixel caret inside the box: with inner 100 and caretX 130, scroll becomes 31 and
  // the caret stands at 99, the last column.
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
    pen += DialogControls_Width(std::string_view(character, static_cast<size_t>(p - character)));
    to = p;
  }
  bool highlighted = focused && c->selected;
  // Filled before the text is drawn, or it would cover it; it spans just the characters picked
  // above.
  if (highlighted) DialogControls_Fill(r, {x + fromX, y, pen - fromX, DialogFont_LineHeight()}, 0x0078D7);
  DialogFont_Draw(r, x + fromX, y, from, static_cast<size_t>(to - from), highlighted ? 0xFFFFFF : 0x000000);
  if (focused && !highlighted) DialogControls_Fill(r, {x + caretX, y, 1, DialogFont_LineHeight()}, 0x000000);
  SDL_RenderSetClipRect(r, nullptr);
}
