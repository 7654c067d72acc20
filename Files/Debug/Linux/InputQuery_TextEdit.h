// The dialog toolkit's edit boxes: one line of text the player types into, with a caret, a selection of
// the whole text that typing replaces, and a password form that shows a bullet for every character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Files/Debug/Linux/InputQuery_Controls.h"

// An edit box takes at most this many characters.
constexpr size_t kEditCharacters = 4096;
constexpr int32_t kEditPadding = 3;

// The first characters of the UTF-8 text, at most count of them.
std::string DialogEdit_CutToCharacters(const std::string& text, size_t count);
// Gives the box its text, cut to what it takes, with the caret after it.
void DialogEdit_SetText(Control* c, std::string text);
// Inserts typed or pasted text at the caret, as much as the box still takes; a line break ends it.
void DialogEdit_Insert(Control* c, std::string_view typed);
// The editing keys (Backspace, Delete, the arrows, Home, End, Ctrl+V); false for a key the box ignores.
bool DialogEdit_Key(Control* c, const SDL_Keysym& key);
// The caret goes to the character boundary nearest the point x of the window.
void DialogEdit_PlaceCaret(Control* c, int32_t x);
// Draws the box, its text scrolled so that the caret is in sight.
void DialogEdit_Draw(SDL_Renderer* r, Control* c, bool focused);
