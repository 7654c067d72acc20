// The up-arrow and help cursors over SDL: the X cursor theme's images (libXcursor), else shapes drawn here.
#include "Files/Run/Linux/Run_CursorM.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xcursor/Xcursor.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// '#' black, '.' white, ' ' transparent.
const char* const kUpArrow[] = {
    "       #       ", "      #.#      ", "     #...#     ", "    #.....#    ", "   #.......#   ", "  #.........#  ",
    " #...........# ", "######...######", "     #...#     ", "     #...#     ", "     #...#     ", "     #...#     ",
    "     #...#     ", "     #...#     ", "     #...#     ", "     #####     ",
};
// Each row must be as wide as the first, 18 characters here: Window_DrawnCursor takes the width
// from row 0 and reads that many characters from each row.
const char* const kHelp[] = {
    "#                 ", "##                ", "#.#        #####  ", "#..#      #.....# ", "#...#    #..###..#",
    "#....#   #..# #..#", "#.....#   ## #..# ", "#......#    #..#  ", "#.......#  #..#   ", "#........# #..#   ",
    "#.....#####  ##   ", "#..#..#     #..#  ", "#.# #..#    #..#  ", "##  #..#     ##   ", "#    #..#         ",
    "     #..#         ", "      ##          ",
};

// The theme's name and cursor size as the X display's resources or the environment give them; on another
// display the environment's, or libXcursor's defaults.
void ThemeOf(SDL_Window* window, const char** theme, int* size) {
  *theme = nullptr;
  *size = 0;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the version the caller was built with and fails when it is not
  // filled in.
  SDL_VERSION(&info.version);
  // The subsystem is checked before info.x11 is touched, since that member of the union is only
  // meaningful under X11.
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    *theme = XcursorGetTheme(info.info.x11.display);
    *size = XcursorGetDefaultSize(info.info.x11.display);
    return;
  }
  *theme = std::getenv("XCURSOR_THEME");
  const char* sizeText = std::getenv("XCURSOR_SIZE");
  *size = sizeText != nullptr ? std::atoi(sizeText) : 0;
  // An unset variable, text that is no number (atoi gives 0) and a negative size all end at 24.
  if (*size <= 0) *size = 24;
}

SDL_Cursor* FromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX, int32_t hotY) {
  // The surface borrows the pixels rather than copying them, so the caller's array must outlive
  // this call. Rows are tightly packed: 15 pixels make a pitch of 60 bytes.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, width * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
  // The cursor keeps its own copy of the image, so the surface goes whether or not the cursor was
  // made.
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

CursorImage Window_DrawnCursor(ExtraCursor which) {
  const bool up = which == ExtraCursor::UpArrow;
  const char* const* rows = up ? kUpArrow : kHelp;
  CursorImage image;
  image.height = up ? static_cast<int32_t>(std::size(kUpArrow)) : static_cast<int32_t>(std::size(kHelp));
  image.width = static_cast<int32_t>(std::strlen(rows[0]));
  // The up arrow is 15 wide, so its hot spot is column 7, where row 0 has its single '#'; the help
  // arrow's tip is column 0. hotY stays 0 for both.
  image.hotX = up ? image.width / 2 : 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      image.pixels.push_back(rows[y][x] == '#' ? 0xFF000000u : rows[y][x] == '.' ? 0xFFFFFFFFu : 0u);
  return image;
}

SDL_Cursor* Window_CreateExtraCursor(SDL_Window* window, ExtraCursor which) {
  const char* theme;
  int size;
  ThemeOf(window, &theme, &size);
  // Theme images hold premultiplied A, R, G, B words, which is what the cursor is made of on either display.
  if (XcursorImage* image =
          XcursorLibraryLoadImage(which == ExtraCursor::UpArrow ? "sb_up_arrow" : "question_arrow", theme, size)) {
    SDL_Cursor* cursor =
        FromPixels(image->pixels, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height),
                   static_cast<int32_t>(image->xhot), static_cast<int32_t>(image->yhot));
    // Freed only now, because FromPixels reads the image's own pixels.
    XcursorImageDestroy(image);
    if (cursor != nullptr) return cursor;
  }
  // Reached when the theme has no such image or no cursor could be made from it.
  CursorImage drawn = Window_DrawnCursor(which);
  return FromPixels(drawn.pixels.data(), drawn.width, drawn.height, drawn.hotX, drawn.hotY);
}
