// Text layout and drawing: lines cut at breaks and wrapped at spaces, aligned, and drawn by the current font
// (or the built-in default font over the overlay font image).
#include "Files/Graphics/Graphics_Text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Graphics/Graphics_OverlayFont.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Texture.h"

// Turns a UTF-8 text into zero-terminated UTF-16 lines and hands each non-empty one, placed for
// the alignments, to the selected font. The measures and draws share one order: GR_Text_SelectFont
// sets g_TextDrawFont, GR_Text_SplitLines cuts the text with that font's advances, and the lines
// are then measured or drawn. When the chosen font does not exist, a default font is built and
// kept until GR_Text_Shutdown. The image of that font belongs to the texture slot table as soon as
// a slot has taken it.
int32_t g_TextFont = -1;
int32_t g_TextHalign = 0;
int32_t g_TextValign = 0;
CFontVN* g_TextDefaultFont = nullptr;
CFontVN* g_TextDrawFont = nullptr;
CDeviceTexture* g_OverlayFontTexture = nullptr;

namespace {

constexpr int32_t kOverlayFontImage = 15;
constexpr int32_t kOverlayFontWidth = 256, kOverlayFontHeight = 128;
constexpr int32_t kNoWrap = 10000000;
constexpr uint16_t kSpace = 32, kReturn = 13, kLineFeed = 10;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// Whether a texture slot took the overlay font image over (it is freed with the slots then).
bool g_OverlayFontInSlot = false;

// The line of units s..end: ends it with a zero and adds it.
void MakeLine(TStringList* list, int32_t s, int32_t end) {
  // The zero replaces the space or break that ended the line, or fills the spare unit after the
  // text when end is its length. The next line must therefore start after end.
  list->buffer[static_cast<size_t>(end)] = 0;
  list->lines.push_back(&list->buffer[static_cast<size_t>(s)]);
}

// Reads g_TextDrawFont, so a font must be selected first. Only a negative value means the font's
// height; 0 draws the lines over each other.
int32_t Separation(int32_t separation) { return separation < 0 ? g_TextDrawFont->GetHeight() : separation; }

// The line's offset for the horizontal alignment (left-aligned lines are not measured).
int32_t AlignOffset(const uint16_t* line) {
  if (g_TextHalign == 0) return 0;
  int32_t width = g_TextDrawFont->GetWidth(line);
  // An integer division keeps centred lines on whole pixels: a width of 15 gives -7.
  return g_TextHalign == 1 ? -(width / 2) : -width;
}

// The lines of a text drawn in the current font, straight or turned: the aligned start of every line.
template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, DrawLine drawLine) {
  GR_Text_SelectFont();
  TStringList list;
  int32_t n = GR_Text_SplitLines(text, wrapWidth, &list);
  int32_t sep = Separation(separation);
  // The block counts as n separations, and its half is cut to a whole pixel: 3 lines at 15 make
  // 45, so the text moves up by 22.
  if (g_TextValign == 1) y -= static_cast<float>((sep * n) / 2);
  if (g_TextValign == 2) y -= static_cast<float>(sep * n);
  for (const uint16_t* line : list.lines) {
    // An empty line draws nothing but still takes its step down.
    if (line[0] != 0) drawLine(x + static_cast<float>(AlignOffset(line)), y, line);
    y += static_cast<float>(sep);
  }
}

template <typename DrawLine>
void DrawLinesTurned(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                     float yscale, float angle, DrawLine drawLine) {
  GR_Text_SelectFont();
  TStringList list;
  int32_t n = GR_Text_SplitLines(text, wrapWidth, &list);
  float sep = static_cast<float>(Separation(separation));
  float theta = angle * kDegreesToRadians;
  float cosT = std::cos(theta), sinT = std::sin(theta);
  float dx = sinT * yscale * sep, dy = cosT * yscale * sep;
  float lines = static_cast<float>(n);
  if (g_TextValign == 1) {
    x -= lines * dx * 0.5f;
    y -= lines * dy * 0.5f;
  } else if (g_TextValign == 2) {
    x -= lines * dx;
    y -= lines * dy;
  }
  for (const uint16_t* line : list.lines) {
    if (line[0] != 0) {
      float w = g_TextHalign != 0 ? static_cast<float>(g_TextDrawFont->GetWidth(line)) : 0.0f;
      float c = g_TextHalign == 1 ? -(w * xscale * 0.5f) : g_TextHalign == 2 ? -(w * xscale) : 0.0f;
      drawLine(x + c * cosT, y - c * sinT, line);
    }
    x += dx;
    y += dy;
  }
}

}  // namespace

void GR_Text_CreateOverlayFontTexture() {
  if (g_OverlayFontTexture == nullptr) g_OverlayFontTexture = VCL_LoadResourceImage(kOverlayFontImage);
}

void GR_Text_SetFont(int32_t index) {
  if (Font_Exists(index)) {
    g_TextFont = index;
    return;
  }
  GR_Text_CreateDefaultFont();
  g_TextFont = -1;
}

void GR_Text_SetHalign(int32_t value) { g_TextHalign = value == 1 || value == 2 ? value : 0; }

void GR_Text_SetValign(int32_t value) { g_TextValign = value == 1 || value == 2 ? value : 0; }

void GR_Text_CreateDefaultFont() {
  if (g_TextDefaultFont != nullptr) return;
  GR_Text_CreateOverlayFontTexture();
  int32_t slot = -1;
  if (g_OverlayFontTexture != nullptr) {
    slot = GR_Texture_CreateFromRecord(g_OverlayFontTexture, kOverlayFontWidth, kOverlayFontHeight);
    // A slot that took the image also frees it, so GR_Text_Shutdown must know. With no slot the
    // font is still built, with slot -1.
    g_OverlayFontInSlot = slot >= 0;
  }
  g_TextDefaultFont = new CFontVN(g_DebugFontGlyphs, kDebugFontFirst, kDebugFontLast, slot);
}

void GR_Text_SelectFont() {
  // Checked at each selection, so a font that has gone is replaced by the default one while
  // g_TextFont keeps its index.
  if (Font_Exists(g_TextFont)) {
    g_TextDrawFont = Font_Get(g_TextFont);
    return;
  }
  GR_Text_CreateDefaultFont();
  g_TextDrawFont = g_TextDefaultFont;
}

int32_t GR_Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list) {
  list->Clear();
  if (text == nullptr) return 0;
  // Only a missing font is selected here. Callers that may have changed the font select it
  // themselves first, or the old advances would be used.
  if (g_TextDrawFont == nullptr) GR_Text_SelectFont();
  std::string copy(text);
  int32_t n = Support_HashToNewline(copy.data());
  // Sized once, before any line is made: the lines are pointers into this buffer and would dangle
  // if it grew.
  list->buffer.assign(static_cast<size_t>(n) + 1, 0);
  const char* cursor = copy.c_str();
  for (int32_t i = 0; i < n; ++i) list->buffer[static_cast<size_t>(i)] = Utf8_DecodeChar(&cursor);
  const uint16_t* u = list->buffer.data();
  int32_t width = wrapWidth < 0 ? kNoWrap : wrapWidth;

  int32_t s = 0;
  while (s < n) {
    if (width == kNoWrap) {
      int32_t e = s;
      while (e < n && u[e] != kReturn && u[e] != kLineFeed) ++e;
      MakeLine(list, s, e);
      s = e + 1;
      continue;
    }
    // Leading spaces belong to the line but are not measured.
    int32_t e = s;
    while (e < n && u[e] == kSpace) ++e;
    int32_t sum = 0;
    while (sum < width && e < n && u[e] != kReturn) sum += g_TextDrawFont->GetShift(u[e++]);
    // The last unit added went over the width and is taken back. With advances of 10 and a width
    // of 25 the sum reaches 30 after three units, so two stay; a sum of exactly 25 would keep them
    // all.
    if (sum > width) --e;
    int32_t end;
    // Tested before the e == s exit below, so that a break right at the start still makes an empty
    // line.
    if (e < n && u[e] == kReturn) {
      MakeLine(list, s, e);
      s = e + 1;
      continue;
    }
    if (e == s) break;  // not even one unit fits: the rest of the text makes no lines
    if (e == n || u[e] == kSpace) {
      end = e;
      while (end > s && u[end - 1] == kSpace) --end;
    } else {
      // The cut fell inside a word: go back to the last space that fits and end the line before
      // it.
      int32_t j = e - 1;
      while (j >= s && u[j] != kSpace) --j;
      if (j >= s) {
        end = j;
        while (end > s && u[end - 1] == kSpace) --end;
      } else {
        // A word wider than the width is never broken.
        end = s;
        while (end < n && u[end] != kSpace) ++end;
      }
    }
    // Only spaces were left of this line. Stepping one unit on drops them one at a time and makes
    // sure the loop moves forward.
    if (end == s) {
      s = s + 1;
      continue;
    }
    MakeLine(list, s, end);
    s = end + 1;
  }
  return list->Count();
}

int32_t GR_Text_Width(const char* text, int32_t, int32_t wrapWidth) {
  GR_Text_SelectFont();
  TStringList list;
  GR_Text_SplitLines(text, wrapWidth, &list);
  int32_t widest = 0;
  for (const uint16_t* line : list.lines) widest = std::max(widest, g_TextDrawFont->GetWidth(line));
  return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth) {
  GR_Text_SelectFont();
  TStringList list;
  int32_t n = GR_Text_SplitLines(text, wrapWidth, &list);
  if (n == 0) return 0;
  int32_t h = g_TextDrawFont->GetHeight();
  // The separation counts between lines only: 3 lines of height 16 at separation 20 give 16 + 2 *
  // 20 = 56.
  return h + (separation < 0 ? h : separation) * (n - 1);
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
  GR_Profile_Push(0xFFFF00, "Text");
  uint32_t colour = GR_Draw_GetColour() & 0xFFFFFFu;
  float alpha = GR_Draw_GetAlpha();
  // The lambda reads g_TextDrawFont when it runs, which is after DrawLines has selected the font.
  DrawLines(x, y, text, separation, wrapWidth,
            [&](float lx, float ly, const uint16_t* line) { g_TextDrawFont->Draw(lx, ly, line, colour, alpha); });
  GR_Profile_Pop();
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle) {
  GR_Profile_Push(0xFFFF00, "Text");
  uint32_t colour = GR_Draw_GetColour() & 0xFFFFFFu;
  float alpha = GR_Draw_GetAlpha();
  DrawLinesTurned(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                  [&](float lx, float ly, const uint16_t* line) {
                    g_TextDrawFont->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
                  });
  GR_Profile_Pop();
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawLines(x, y, text, separation, wrapWidth, [&](float lx, float ly, const uint16_t* line) {
    g_TextDrawFont->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha) {
  DrawLinesTurned(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                  [&](float lx, float ly, const uint16_t* line) {
                    g_TextDrawFont->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
                  });
}

void GR_Text_Shutdown() {
  // Once a slot holds the image the slots free it; an image no font took is freed here.
  if (!g_OverlayFontInSlot && g_OverlayFontTexture != nullptr) GR_D3D_FreeTexture(g_OverlayFontTexture);
  g_OverlayFontTexture = nullptr;
  g_OverlayFontInSlot = false;
  delete g_TextDefaultFont;
  g_TextDefaultFont = nullptr;
  // It may point at the default font just deleted; null makes the next split select again.
  g_TextDrawFont = nullptr;
  g_TextHalign = g_TextValign = 0;
  g_TextFont = -1;
  GR_Draw_SetColour(0);
  GR_Draw_SetAlpha(1.0f);
}
