// The overlay font's glyph table: the rectangles of characters 32..136 on the overlay font image (built-in
// image 15, 256 x 128). The debug overlay draws with it, and text drawing makes its default font from it.
#pragma once

#include <cstdint>

constexpr int32_t kDebugFontFirst = 32, kDebugFontLast = 136;
constexpr int32_t kDebugFontGlyphCount = kDebugFontLast - kDebugFontFirst + 1;

// Per character from kDebugFontFirst: u and v of the glyph's top-left texel, its width (also the advance in
// pixels) and its height, all in texels. The line height of the overlay is the '@' glyph's height plus 2.
extern const uint8_t g_DebugFontGlyphs[kDebugFontGlyphCount][4];
