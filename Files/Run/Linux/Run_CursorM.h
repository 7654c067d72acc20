// The two shapes of the window's cursor table that SDL has no system cursor for, the up arrow and the arrow
// with a question mark: taken from the desktop's X cursor theme ("sb_up_arrow", "question_arrow") through
// libXcursor, as the system cursors are, and drawn here in black and white where the theme has none.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Cursor;
struct SDL_Window;

enum class ExtraCursor { UpArrow, Help };

// A colour cursor for the window's display; null where the video driver makes no cursors.
SDL_Cursor* Window_CreateExtraCursor(SDL_Window* window, ExtraCursor which);

// The drawn shape: pixels 0xAARRGGBB, rows top first, and the hot spot (the arrow's tip).
struct CursorImage {
  int32_t width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};
CursorImage Window_DrawnCursor(ExtraCursor which);
