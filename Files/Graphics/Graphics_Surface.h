// Surfaces' PNG writer: pixel buffers saved as PNG files into the save area (the screen, surface, sprite and
// background save built-ins all end here).
#pragma once

#include <cstdint>

// Writes width x height pixels of bytes R, G, B, A (rows top to bottom) as an 8-bit RGBA PNG under path in
// the save area, creating the folders of the path. The file is written whole beside the old one and renamed
// over it. False when the name is refused or the file cannot be written (no message), or after a libpng
// error (the console gets the stage's message).
bool write_png_file(const char* path, const uint8_t* pixels, int32_t width, int32_t height);
