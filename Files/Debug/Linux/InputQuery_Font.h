// The dialogs' own font: DejaVu Sans at 8 points and 96 dots an inch through FreeType, measured and drawn
// into an SDL renderer. It serves only the dialog windows; the game's fonts belong to the font module.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Renderer;

// Loads the face once; false when it cannot be read (the dialogs then work without text).
bool DialogFont_Load();
void DialogFont_Free();
// The height of a line ("W" measures this), in pixels.
int32_t DialogFont_LineHeight();
// The advance of the UTF-8 bytes, in pixels.
int32_t DialogFont_Width(const char* text, size_t length);
// Draws the bytes with the top of the line at y, in the colour 0xRRGGBB.
void DialogFont_Draw(SDL_Renderer* renderer, int32_t x, int32_t y, const char* text, size_t length, uint32_t rgb);
// The next character of UTF-8 text (1- to 4-byte forms; a malformed byte reads as U+FFFD), moving past it.
uint32_t DialogFont_NextChar(const char** cursor, const char* end);
