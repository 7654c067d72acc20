// The text layer between the text built-ins and the fonts: the current font and alignments, the built-in
// default font, the splitting of a text into lines ('#' and line breaks, word wrapping to a width), the
// width and height measures and the four text draws.
//
// Texts are zero-terminated UTF-8, measures are in unscaled font pixels. separation and wrapWidth -1 (any
// negative value) mean the font's height and no wrapping. Colours are script colours 0xBBGGRR for the
// top-left, top-right, bottom-right and bottom-left corners of each line; alpha 0..1; angles are degrees
// anticlockwise.
#pragma once

#include <cstdint>
#include <vector>

class CFontVN;
struct CDeviceTexture;

// The lines of one text: each points into one UTF-16 buffer the list owns.
struct TStringList {
  std::vector<uint16_t> buffer;
  std::vector<const uint16_t*> lines;
  void Clear() {
    buffer.clear();
    lines.clear();
  }
  int32_t Count() const { return static_cast<int32_t>(lines.size()); }
};

extern int32_t g_TextFont;  // an index into the font list; -1 the default font
extern int32_t g_TextHalign;
extern int32_t g_TextValign;
extern CFontVN* g_TextDefaultFont;
extern CFontVN* g_TextDrawFont;
// The overlay font image (built-in image 15, 256 x 128), made when first drawn with; the default font's texture.
extern CDeviceTexture* g_OverlayFontTexture;

void GR_Text_CreateOverlayFontTexture();
void GR_Text_SetFont(int32_t index);
void GR_Text_SetHalign(int32_t value);
void GR_Text_SetValign(int32_t value);
void GR_Text_CreateDefaultFont();
void GR_Text_SelectFont();
// Splits the text with the drawing font's advances; returns the number of lines.
int32_t GR_Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrapWidth);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth);
// The plain and transformed draws use the draw colour and alpha.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
// Forgets the default font and its texture, the alignments and the font; the draw colour and alpha go back
// to black and opaque.
void GR_Text_Shutdown();
