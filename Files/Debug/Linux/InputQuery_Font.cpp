// The dialogs' font over FreeType: glyphs rendered once in 8-bit coverage and kept per character; a line
// of text is blended into a surface and copied to the renderer in one piece.
#include "Files/Debug/Linux/InputQuery_Font.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Files/Base/VCL.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// FreeType takes sizes in 64ths of a point, so 8 points are 512; at 96 dots an inch that is about
// 10.7 pixels to the em.
constexpr FT_F26Dot6 kPointSize = 8 * 64;
constexpr FT_UInt kDotsPerInch = 96;

// Coverage holds one byte a pixel, row after row from the top, with no padding between rows.
struct Glyph {
  int32_t advance = 0;
  int32_t left = 0, top = 0;  // bitmap offset from the pen, top above the baseline
  int32_t width = 0, rows = 0;
  std::vector<uint8_t> coverage;
};

struct Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int32_t ascent = 0;
  int32_t lineHeight = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
  // Remembers a failed load, so that measuring and drawing do not try the file and report it again
  // on every call.
  bool failed = false;
};
Font g_Font;

// Needs a loaded face. The reference stays good while further glyphs are added, since an
// unordered_map does not move its elements, but not past DialogFont_Free.
const Glyph& GlyphOf(uint32_t c) {
  auto found = g_Font.glyphs.find(c);
  if (found != g_Font.glyphs.end()) return found->second;
  // The entry is made before loading, so a character that fails to load stays cached as an empty
  // glyph with no advance and is not tried again.
  Glyph& glyph = g_Font.glyphs[c];
  if (FT_Load_Char(g_Font.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  FT_GlyphSlot slot = g_Font.face->glyph;
  // Advances come in 64ths of a pixel; adding 32 rounds to the nearest: 437 becomes 469 >> 6 = 7.
  glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int32_t>(slot->bitmap.width);
  glyph.rows = static_cast<int32_t>(slot->bitmap.rows);
  glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
  for (int32_t row = 0; row < glyph.rows; ++row) {
    // A bitmap row may take more bytes than its width, so rows are found by pitch and copied one
    // at a time.
    const uint8_t* source = slot->bitmap.buffer + static_cast<ptrdiff_t>(row) * slot->bitmap.pitch;
    std::copy(source, source + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(row) * glyph.width);
  }
  return glyph;
}

}  // namespace

uint32_t DialogFont_NextChar(const char** cursor, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  // Reads a byte before any check against the end, so the cursor must stand before it.
  uint32_t c = *p++;
  // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that cannot
  // start a character.
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) {
    *cursor = reinterpret_cast<const char*>(p);
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits. For C3 A9, one byte follows, the mask is 1F and leaves 3,
  // and (3 << 6) | 29 gives E9.
  c &= extra == 0 ? 0x7Fu : (0x3Fu >> extra);
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed and starts the next character: C3 41 reads as U+FFFD,
    // then "A".
    if (p >= stop || (*p & 0xC0) != 0x80) {
      *cursor = reinterpret_cast<const char*>(p);
      return 0xFFFD;
    }
    c = (c << 6) | (*p++ & 0x3Fu);
  }
  *cursor = reinterpret_cast<const char*>(p);
  return c;
}

bool DialogFont_Load() {
  if (g_Font.face != nullptr) return true;
  if (g_Font.failed) return false;
  // The order matters: the face needs the library, and the size needs the face; the first failure
  // stops the chain.
  if (FT_Init_FreeType(&g_Font.library) != 0 || FT_New_Face(g_Font.library, kFontPath, 0, &g_Font.face) != 0 ||
      FT_Set_Char_Size(g_Font.face, 0, kPointSize, kDotsPerInch, kDotsPerInch) != 0) {
    g_Console->Output("Dialog font not found: %s\n", kFontPath);
    DialogFont_Free();
    // Set after DialogFont_Free, which resets this flag along with the rest.
    g_Font.failed = true;
    return false;
  }
  const FT_Size_Metrics& metrics = g_Font.face->size->metrics;
  // Ascent and descent are each rounded up to whole pixels so that neither is cut short; the
  // descender is negative below the baseline, hence the sign change.
  g_Font.ascent = static_cast<int32_t>((metrics.ascender + 63) >> 6);
  g_Font.lineHeight = g_Font.ascent + static_cast<int32_t>((-metrics.descender + 63) >> 6);
  return true;
}

void DialogFont_Free() {
  g_Font.glyphs.clear();
  // The face goes before the library, because FT_Done_FreeType destroys the faces still open in
  // it. Either may be null after a load that failed halfway.
  if (g_Font.face != nullptr) FT_Done_Face(g_Font.face);
  if (g_Font.library != nullptr) FT_Done_FreeType(g_Font.library);
  g_Font.face = nullptr;
  g_Font.library = nullptr;
  // Lets the next use try the font file again.
  g_Font.failed = false;
}

// Without the face the layout still works: a line keeps the height the dialog templates were made for.
int32_t DialogFont_LineHeight() { return DialogFont_Load() ? g_Font.lineHeight : 13; }

int32_t DialogFont_Width(const char* text, size_t length) {
  if (!DialogFont_Load() || text == nullptr) return 0;
  int32_t width = 0;
  const char* end = text + length;
  // Each call moves p on by at least one byte, so malformed text still ends the loop.
  for (const char* p = text; p < end;) width += GlyphOf(DialogFont_NextChar(&p, end)).advance;
  return width;
}

void DialogFont_Draw(SDL_Renderer* renderer, int32_t x, int32_t y, const char* text, size_t length, uint32_t rgb) {
  // Measuring also loads the font; without a face the width is 0, so the code below can rely on
  // the metrics.
  int32_t width = DialogFont_Width(text, length);
  if (width <= 0) return;
  int32_t height = g_Font.lineHeight;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  // The pitch is in bytes, the stride in 4-byte pixels.
  int32_t stride = surface->pitch / 4;
  uint32_t colour = rgb & 0xFFFFFFu;
  for (int32_t i = 0; i < stride * height; ++i) pixels[i] = colour;  // transparent, in the text's colour
  int32_t pen = 0;
  const char* end = text + length;
  for (const char* p = text; p < end;) {
    const Glyph& glyph = GlyphOf(DialogFont_NextChar(&p, end));
    for (int32_t row = 0; row < glyph.rows; ++row) {
      // Turns the height above the baseline into a row of the surface: with an ascent of 11 and a
      // top of 8, the glyph starts at row 3. Pixels outside the surface are skipped, here and
      // across.
      int32_t py = g_Font.ascent - glyph.top + row;
      if (py < 0 || py >= height) continue;
      for (int32_t column = 0; column < glyph.width; ++column) {
        int32_t px = pen + glyph.left + column;
        if (px < 0 || px >= width) continue;
        uint32_t a =
            glyph.coverage[static_cast<size_t>(row) * static_cast<size_t>(glyph.width) + static_cast<size_t>(column)];
        uint32_t& target = pixels[py * stride + px];
        uint32_t old = target >> 24;
        // Where neighbouring glyphs overlap the stronger coverage wins, so a faint edge never
        // wipes out a solid stroke: 40 over 80 stays 80.
        target = colour | (std::max(a, old) << 24);
      }
    }
    pen += glyph.advance;
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  // The texture has its own copy of the pixels, so the surface is freed before the check and on
  // both paths.
  SDL_FreeSurface(surface);
  if (texture == nullptr) return;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_Rect place = {x, y, width, height};
  SDL_RenderCopy(renderer, texture, nullptr, &place);
  SDL_DestroyTexture(texture);
}
