// The dialog toolkit's text layout: a text's lines, wrapped into rows of a width, and a dialog grown to fit
// its text.
#pragma once

#include <string_view>
#include <vector>

#include "Files/Debug/Linux/InputQuery_Controls.h"

// The lines of a text: each ends at a carriage return, a line feed or a pair of them, or at the end.
std::vector<std::string_view> DialogWrap_Lines(std::string_view text);
// Wraps a text area's lines to its width: after the last space that fits or, in a word wider than the
// width, before the first character that does not, so that no text is out of sight to the right.
void DialogWrap_TextArea(Control* c);
// Grows the dialog so that its text fits: each line takes (its width / the control's width) + 1 rows of
// the font's line height; the buttons and boxes below move down by what the dialog grows. A dialog taller
// than the screen then gives its text (or its text area) only the height that fits, and the text scrolls.
void DialogWrap_FitToText(DialogWindow* dialog);
// Static text, wrapped at spaces to the control's width; a word wider than that keeps its line whole.
void DialogWrap_DrawStatic(SDL_Renderer* r, const Control& c);
