// The dialog toolkit's scrolling: a text area's rows in sight, its scroll bar and thumb, and the keys,
// wheel and drags that move them.
#pragma once

#include "Files/Debug/Linux/InputQuery_Controls.h"

constexpr int32_t kScrollBarWidth = 17;

// How many rows fit in the area (at least one), and the last row that can be at its top.
int32_t DialogScroll_RowsSeen(const Control& c);
int32_t DialogScroll_LastFirstRow(const Control& c);
// Where the rows go: inside the frame, left of the scroll bar.
SDL_Rect DialogScroll_RowsBox(const Control& c);
void DialogScroll_To(Control* c, int32_t row);
// The keys that scroll a text area: a row, a page, or to either end; false for any other key.
bool DialogScroll_Key(Control* c, const SDL_Keysym& key);
// A press on the area: on the thumb it starts dragging it; above or below it, it turns a page.
void DialogScroll_Press(DialogWindow* dialog, Control* c, int32_t x, int32_t y);
// The thumb follows the pointer along the bar, and the rows follow the thumb.
void DialogScroll_Drag(Control* c, int32_t grab, int32_t y);
// Notches of the mouse wheel, away from the player positive.
void DialogScroll_Wheel(Control* c, int32_t notches);
// Draws the area's rows in sight and its scroll bar.
void DialogScroll_Draw(SDL_Renderer* r, const Control& c, bool focused, bool dragging);
