// Sprite fonts' frames drawn as glyphs: each glyph of a sprite font names a frame of its sprite.
#pragma once

#include <cstdint>

// Frame `frame` of the sprite with its origin at (x, y), scaled and turned by angle degrees anticlockwise;
// nothing when the sprite or the frame's image is gone.
void Font_DrawSpriteFrame(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha);
// The same with four corner colours (top-left, top-right, bottom-right, bottom-left).
void Font_DrawSpriteFrameGeneral(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                                 float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
