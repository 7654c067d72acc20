// The font record: data-file and default fonts, glyph lookup and measuring, the font's own texture, and
// the four text draws as batched textured quads (a sprite font's glyphs are its sprite's frames, drawn by
// the sprite).
#include "Files/Font/Font_FontVN.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Colour.h"
#include "Platform/MemoryManager.h"

namespace {

// Finds each 16-bit code of a text in an array of glyph pointers sorted by code, draws the glyph
// at a pen position and moves the pen on by the glyph's shift. The kinds of font share this walk
// and differ in where the pixels come from: a page entry, a texture of the font or its cache, or
// the frames of a sprite. Single-colour text fills one reserved run of batch vertices, while
// four-colour text is drawn glyph by glyph. Loading and destruction both start with Reset, which
// leaves the glyph array for them to free.
constexpr int32_t kTriangleList = 4;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// Builds the value from bytes, low byte first, so p needs no alignment.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Moves the pointers and leaves the glyph records where they are. The sort is stable, so glyphs
// with equal codes keep their order.
void SortByCode(FontGlyph** glyphs, int32_t count) {
  std::stable_sort(glyphs, glyphs + count, [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
}

// What the quads of a font sample: the texture with its inverse size, and where the glyph rectangles
// start on it.
struct GlyphTexture {
  CDeviceTexture* record = nullptr;
  float tw = 0, th = 0;
  float ex = 0, ey = 0;
  float margin = 0;  // grown into the texture rectangle (page entries only)
};

GlyphTexture TextureOf(const CFontVN& font) {
  GlyphTexture t;
  int32_t slotId = font.pageEntry != nullptr ? font.pageEntry->texture : font.textureId;
  // With no usable slot the record stays null and the inverse sizes 0, so all texture coordinates
  // come out as 0.
  if (slotId >= 0 && slotId < g_TextureSlotCount && g_TextureSlots[slotId]->used) {
    const TextureSlot* slot = g_TextureSlots[slotId];
    t.record = slot->texture;
    t.tw = slot->inverseWidth;
    t.th = slot->inverseHeight;
  }
  if (font.pageEntry != nullptr) {
    t.ex = font.pageEntry->x;
    t.ey = font.pageEntry->y;
    t.margin = font.edgeMargin;
  }
  return t;
}

// The four corner colours (top-left, top-right, bottom-right, bottom-left) of one ARGB colour, with the
// corner codes in the lowest bits of red and blue when the shader asks for them.
void CornerColours(uint32_t argb, uint32_t out[4]) {
  if (!g_CornerIdEnabled) {
    out[0] = out[1] = out[2] = out[3] = argb;
    return;
  }
  // Clears the two bits that carry the code, so the colour's own low bits cannot be mistaken for
  // it. 0xFF804021 gives the base 0xFF804020, and then 0xFF804021 top-right, 0xFF814020
  // bottom-right and 0xFF814021 bottom-left.
  uint32_t base = argb & ~0x00010001u;
  out[0] = base;
  out[1] = base | 0x1u;
  out[2] = base | 0x10000u;
  out[3] = base | 0x10001u;
}

// Writes two triangles, top-left, top-right, bottom-right and bottom-right, bottom-left, top-left.
// The corners come as x, y pairs clockwise from the top-left, in the same order as the colours.
// The two shared corners are copied, since a triangle list has no shared vertices.
void PutQuad(Vertex24* v, const float corners[8], const uint32_t colours[4], float u0, float v0, float u1, float v1) {
  const float z = g_DrawDepth;
  v[0] = {corners[0], corners[1], z, colours[0], u0, v0};
  v[1] = {corners[2], corners[3], z, colours[1], u1, v0};
  v[2] = {corners[4], corners[5], z, colours[2], u1, v1};
  v[3] = v[2];
  v[4] = {corners[6], corners[7], z, colours[3], u0, v1};
  v[5] = v[0];
}

// Adds the page position to the glyph's rectangle, grows it by the margin and scales it to texture
// fractions. With a page x of 10, glyph x of 5, width of 8, margin of 0.5 and a texture 256 wide,
// u runs from 14.5/256 to 23.5/256.
void GlyphUVs(const GlyphTexture& t, const FontGlyph* g, float* u0, float* v0, float* u1, float* v1) {
  *u0 = (t.ex + g->x - t.margin) * t.tw;
  *v0 = (t.ey + g->y - t.margin) * t.th;
  *u1 = (t.ex + g->x + g->w + t.margin) * t.tw;
  *v1 = (t.ey + g->y + g->h + t.margin) * t.th;
}

// Six vertices a unit in the font's texture, and the corner colours of the quads.
Vertex24* ReserveQuads(const GlyphTexture& t, int32_t length, uint32_t colour, float alpha, uint32_t colours[4]) {
  CornerColours(Colour_MakeARGB(colour, alpha), colours);
  // Three characters reserve 18 vertices. The result can be null, in which case the callers draw
  // nothing.
  return static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleList, t.record, kLayoutTextured, 6 * length));
}

// The position along the text of a glyph's edge as a fraction of the text's width (0 for a text of no width).
float Along(int32_t u, int32_t width) { return width != 0 ? static_cast<float>(u) / static_cast<float>(width) : 0.0f; }

}  // namespace

// Counts 16-bit units up to the terminating 0. Null counts as empty, which is how the draws come
// to accept a null text.
int32_t Font_WStrLen(const uint16_t* text) {
  int32_t n = 0;
  if (text != nullptr)
    while (text[n] != 0) ++n;
  return n;
}

CFontVN::CFontVN() { Reset(); }

CFontVN::CFontVN(const uint8_t (*glyphTable)[4], int32_t firstCode, int32_t lastCode, int32_t textureSlot) {
  // Reset frees the pointers it finds, so the members must already hold their initial values here.
  Reset();
  name = StringDuplicate("debug");
  size = 10;
  antialias = 3;
  first = firstCode;
  last = lastCode;
  glyphCount = std::max(lastCode - firstCode + 1, 0);
  // The extra byte keeps the request above zero when the code range is empty.
  glyphs = static_cast<FontGlyph**>(MEM_ALLOC(static_cast<uint32_t>(glyphCount) * sizeof(FontGlyph*) + 1, true));
  m_ownGlyphs = static_cast<FontGlyph*>(MEM_ALLOC(static_cast<uint32_t>(glyphCount) * sizeof(FontGlyph) + 1, true));
  for (int32_t i = 0; i < glyphCount; ++i) {
    // A row holds x, y, width and height. The width also serves as the shift, so the glyphs stand
    // side by side with no gap.
    const uint8_t* row = glyphTable[i];
    FontGlyph* g = &m_ownGlyphs[i];
    *g = {static_cast<uint16_t>(firstCode + i), row[0], row[1], row[2], row[3], row[2], 0};
    glyphs[i] = g;
    height = std::max<int32_t>(height, row[3]);
  }
  // Covers a 256 by 128 texture from its corner, so the glyph positions of the table are used
  // unshifted.
  m_ownPageEntry = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry), true));
  *m_ownPageEntry = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(textureSlot)};
  pageEntry = m_ownPageEntry;
}

CFontVN::~CFontVN() {
  // Leaves glyphs, glyphCount and the page entry alone, so the loop below can still walk the
  // array.
  Reset();
  if (m_ownsGlyphRecords)
    for (int32_t i = 0; i < glyphCount; ++i) MemoryManager_Free(glyphs[i]);
  // Freed after the records it points to. The glyphs of the debug font lie in the single block
  // m_ownGlyphs, which is freed as a whole.
  MemoryManager_Free(glyphs);
  MemoryManager_Free(m_ownGlyphs);
  MemoryManager_Free(m_ownPageEntry);
  glyphCache.Clear();
}

void CFontVN::Reset() {
  MemoryManager_Free(name);
  name = nullptr;
  glyphCache.Clear();
  if (glyphCache.textureId >= 0) {
    GR_Texture_Free(glyphCache.textureId);
    // When the font was using the cache's texture, its id is forgotten here; otherwise FreeTexture
    // below would free the same texture a second time.
    if (textureId == glyphCache.textureId) textureId = -1;
    glyphCache.textureId = -1;
    glyphCache.texture = nullptr;
  }
  if (m_face != nullptr) {
    // Closed before fileData is freed, and the cache's copy of the pointer is cleared with it.
    FT_Done_Face(m_face);
    m_face = nullptr;
    glyphCache.face = nullptr;
  }
  // The face reads the file's bytes until it is closed.
  MemoryManager_Free(fileData);
  fileData = nullptr;
  fileSize = 0;
  FreeTexture();
  MemoryManager_Free(coverage);
  coverage = nullptr;
  coverageSize = 0;
  size = 12;
  bold = 0;
  italic = 0;
  first = 32;
  last = 128;
  spriteIndex = -1;
  scaleX = scaleY = 1.0f;
  edgeMargin = 0.5f;
  height = 0;
  textureId = -1;
}

// Fills the font from a FONT record whose offsets count from the start of image. The page entry
// and the glyphs are not copied but point into the image, which must stay in memory as long as the
// font. The name is a copy.
bool CFontVN::LoadFromChunk(const uint8_t* entry, const uint8_t* image) {
  Reset();
  uint32_t entryOffset = GameFile_Get32(entry + 28);
  pageEntry =
      entryOffset != 0 ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image) + entryOffset) : nullptr;
  size = static_cast<int32_t>(GameFile_Get32(entry + 8));
  bold = GameFile_Get32(entry + 12) != 0;
  italic = GameFile_Get32(entry + 16) != 0;
  // Packs three values: 0x04010020 gives first 32, charset 1 and antialias 3. The top byte holds
  // the antialias level plus one, and 0 there also means level 0.
  uint32_t range = GameFile_Get32(entry + 20);
  first = static_cast<int32_t>(range & 0xFFFF);
  charset = static_cast<int32_t>((range >> 16) & 0xFF);
  antialias = (range >> 24) != 0 ? static_cast<int32_t>(range >> 24) - 1 : 0;
  last = static_cast<int32_t>(GameFile_Get32(entry + 24));
  textureWidth = pageEntry != nullptr ? pageEntry->width : 0;
  textureHeight = pageEntry != nullptr ? pageEntry->height : 0;
  // Copied bytewise because the stored bits are those of a float, and the record need not be
  // aligned for one.
  std::memcpy(&scaleX, entry + 32, 4);
  std::memcpy(&scaleY, entry + 36, 4);
  uint32_t faceName = GameFile_Get32(entry + 4);
  name = faceName != 0 ? StringDuplicate(reinterpret_cast<const char*>(image + faceName)) : nullptr;

  // Reset left the array of an earlier load in place. Just the pointers go here, not the glyphs.
  MemoryManager_Free(glyphs);
  glyphCount = static_cast<int32_t>(GameFile_Get32(entry + 40));
  glyphs = static_cast<FontGlyph**>(MEM_ALLOC(static_cast<uint32_t>(glyphCount) * sizeof(FontGlyph*) + 1, true));
  height = 0;
  bool sorted = true;
  for (int32_t i = 0; i < glyphCount; ++i) {
    const uint8_t* at = image + GameFile_Get32(entry + 44 + 4 * static_cast<uint32_t>(i));
    glyphs[i] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(at));
    // The font's height is that of its tallest glyph, read from byte 8 of the glyph record.
    height = std::max<int32_t>(height, Get16(at + 8));
    if (i > 0 && glyphs[i]->code < glyphs[i - 1]->code) sorted = false;
  }
  // Lookups are binary searches: a file whose glyphs are out of code order is put in order here.
  if (!sorted) SortByCode(glyphs, glyphCount);
  return true;
}

// Binary search, so the glyphs must be in ascending code order. Returns null for a code the font
// lacks.
FontGlyph* CFontVN::FindGlyph(uint16_t code) const {
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    FontGlyph* g = glyphs[mid];
    if (g->code == code) {
      // A FreeType glyph still at -1, -1 has no place in the cache texture yet, so it is handed to
      // the cache before a caller reads its rectangle. This changes the cache although the method
      // is const.
      if (m_face != nullptr && g->x == -1 && g->y == -1) glyphCache.Acquire(g);
      return g;
    }
    if (code < g->code)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

int32_t CFontVN::GetShift(uint16_t code) const {
  // Measuring needs no pixels: a FreeType glyph is not rendered for its advance.
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const FontGlyph* g = glyphs[mid];
    if (g->code == code) return g->shift;
    if (code < g->code)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  // A missing glyph has no width, which agrees with the draws: they do not move the pen for it.
  return 0;
}

int32_t CFontVN::GetWidth(const uint16_t* text) const {
  int32_t width = 0;
  if (text == nullptr) return 0;
  // The sum is in unscaled font units; a caller that draws with a scale has to multiply it.
  for (; *text != 0; ++text) width += GetShift(*text);
  return width;
}

int64_t CFontVN::GetTexture() const {
  if (pageEntry != nullptr) return GR_TPE_GetHandle(pageEntry);
  return textureId;
}

void CFontVN::FreeTexture() {
  // The cache texture of a FreeType font is the cache's; it goes with the face.
  if (textureId >= 0 && textureId != glyphCache.textureId) GR_Texture_Free(textureId);
  if (textureId != glyphCache.textureId) textureId = -1;
}

// Builds the texture from the coverage bytes, replacing an earlier one. A sprite font, a font
// without a name or one without coverage gets none.
void CFontVN::CreateTexture() {
  FreeTexture();
  if (spriteIndex >= 0 || name == nullptr || name[0] == '\0' || coverage == nullptr) return;
  textureId = GR_Texture_CreateFromAlpha(textureWidth, textureHeight, coverage);
}

void CFontVN::Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha) const {
  DrawAxisAligned(x, y, text, scaleX, scaleY, colour, alpha);
}

void CFontVN::DrawAxisAligned(float x, float y, const uint16_t* text, float xscale, float yscale, uint32_t colour,
                              float alpha) const {
  int32_t length = Font_WStrLen(text);
  if (length == 0) return;
  if (spriteIndex >= 0) {
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return;
    float penX = x;
    for (int32_t i = 0; i < length; ++i) {
      const FontGlyph* g = FindGlyph(text[i]);
      if (g == nullptr) continue;
      // In a sprite font w holds the frame number, not a width. A space draws no frame but still
      // moves the pen.
      if (g->code != ' ')
        sprite->DrawExt(g->w, penX + static_cast<float>(g->offset) * xscale, y, xscale, yscale, 0.0f, colour, alpha);
      penX += static_cast<float>(g->shift) * xscale;
    }
    return;
  }
  GlyphTexture t = TextureOf(*this);
  uint32_t colours[4];
  Vertex24* v = ReserveQuads(t, length, colour, alpha, colours);
  if (v == nullptr) return;
  // The margin is added after scaling, so it stays the same at every scale.
  const float m = edgeMargin;
  float penX = x;
  for (int32_t i = 0; i < length; ++i, v += 6) {
    const FontGlyph* g = FindGlyph(text[i]);
    if (g == nullptr) {
      // Nothing to show, but the batch keeps its six vertices.
      const float zero[8] = {};
      PutQuad(v, zero, colours, 0, 0, 0, 0);
      continue;
    }
    // With the pen at 100, an offset of 1, scale 2, width 8 and margin 0.5, bx is 102 and the quad
    // runs from 101.5 to 118.5.
    float bx = penX + static_cast<float>(g->offset) * xscale;
    float left = bx - m, top = y - m;
    float right = bx + m + static_cast<float>(g->w) * xscale, bottom = y + m + static_cast<float>(g->h) * yscale;
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    float u0, v0, u1, v1;
    GlyphUVs(t, g, &u0, &v0, &u1, &v1);
    PutQuad(v, corners, colours, u0, v0, u1, v1);
    penX += static_cast<float>(g->shift) * xscale;
  }
}

void CFontVN::DrawTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                              uint32_t colour, float alpha) const {
  // An angle this close to 0 degrees takes the cheaper path without rotation.
  if (std::fabs(angle) < 0.001f) {
    DrawAxisAligned(x, y, text, xscale, yscale, colour, alpha);
    return;
  }
  int32_t length = Font_WStrLen(text);
  if (length == 0) return;
  float theta = angle * kDegreesToRadians;
  float cosT = std::cos(theta), sinT = std::sin(theta);
  // The step of the pen per font unit along the turned baseline. The y part is subtracted because
  // y grows downwards: at 90 degrees and scale 1, a shift of 10 moves the pen from y 100 to 90.
  float cx = xscale * cosT, sx = xscale * sinT;
  float penX = x, penY = y;
  if (spriteIndex >= 0) {
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return;
    for (int32_t i = 0; i < length; ++i) {
      const FontGlyph* g = FindGlyph(text[i]);
      if (g == nullptr) continue;
      float px = penX + cx * static_cast<float>(g->offset), py = penY - sx * static_cast<float>(g->offset);
      if (g->code != ' ') sprite->DrawExt(g->w, px, py, xscale, yscale, angle, colour, alpha);
      penX += cx * static_cast<float>(g->shift);
      penY -= sx * static_cast<float>(g->shift);
    }
    return;
  }
  GlyphTexture t = TextureOf(*this);
  uint32_t colours[4];
  Vertex24* v = ReserveQuads(t, length, colour, alpha, colours);
  if (v == nullptr) return;
  const float m = edgeMargin;
  int32_t missing = 0;
  for (int32_t i = 0; i < length; ++i) {
    const FontGlyph* g = FindGlyph(text[i]);
    if (g == nullptr) {
      // v is not moved on for a missing glyph, so the quads written stay together at the front of
      // the reserved run.
      ++missing;
      continue;
    }
    float px = penX + cx * static_cast<float>(g->offset), py = penY - sx * static_cast<float>(g->offset);
    float w = static_cast<float>(g->w) * xscale, h = static_cast<float>(g->h) * yscale;
    const float corners[8] = {px - m,
                              py - m,
                              px + w * cosT - m,
                              py - w * sinT - m,
                              px + w * cosT + h * sinT + m,
                              py - w * sinT + h * cosT + m,
                              px + h * sinT + m,
                              py + h * cosT + m};
    float u0, v0, u1, v1;
    GlyphUVs(t, g, &u0, &v0, &u1, &v1);
    PutQuad(v, corners, colours, u0, v0, u1, v1);
    v += 6;
    penX += cx * static_cast<float>(g->shift);
    penY -= sx * static_cast<float>(g->shift);
  }
  // Hands back the unused vertices at the end: 5 characters with 2 missing reserve 30 and return
  // 12. Left in place, they would be drawn with whatever they contain.
  if (missing > 0) GR_Batch_Unallocate(6 * missing);
}

void CFontVN::DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) const {
  DrawTransformedColour(x, y, text, scaleX, scaleY, 0.0f, c1, c2, c3, c4, alpha);
}

void CFontVN::DrawTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
  int32_t length = Font_WStrLen(text);
  if (length == 0) return;
  // Measured without the scale, as is u below, so the scale cancels out of the colour fractions.
  int32_t width = GetWidth(text);
  float theta = angle * kDegreesToRadians;
  float cosT = std::cos(theta), sinT = std::sin(theta);
  CSprite* sprite = spriteIndex >= 0 ? Sprite_Get(spriteIndex) : nullptr;
  if (spriteIndex >= 0 && sprite == nullptr) return;
  int32_t u = 0;
  float penX = x, penY = y;
  for (int32_t i = 0; i < length; ++i) {
    const FontGlyph* g = FindGlyph(text[i]);
    if (g == nullptr) continue;
    int32_t a = static_cast<int32_t>(c1), b = static_cast<int32_t>(c2);
    int32_t c = static_cast<int32_t>(c3), d = static_cast<int32_t>(c4);
    // The top edge blends c1 with c2 and the bottom edge c4 with c3, by the glyph's place in the
    // text. In a text 40 wide, a glyph with shift 10 at u 10 takes the fractions 0.25 and 0.5. The
    // next glyph starts at 0.5, so the gradient continues without a step.
    auto topLeft = static_cast<uint32_t>(Colour_Merge(a, b, Along(u, width)));
    auto topRight = static_cast<uint32_t>(Colour_Merge(a, b, Along(u + g->shift, width)));
    auto bottomRight = static_cast<uint32_t>(Colour_Merge(d, c, Along(u + g->shift, width)));
    auto bottomLeft = static_cast<uint32_t>(Colour_Merge(d, c, Along(u, width)));
    float gx = penX + cosT * static_cast<float>(g->offset) * xscale;
    float gy = penY - sinT * static_cast<float>(g->offset) * xscale;
    if (sprite != nullptr) {
      // The whole frame, its top-left at the glyph's place (the sprite's origin is not applied here).
      if (g->code != ' ')
        sprite->DrawGeneral(g->w, 0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height), gx,
                            gy, xscale, yscale, angle, topLeft, topRight, bottomRight, bottomLeft, alpha);
    } else if (pageEntry != nullptr) {
      // The texture draws take the angle in radians, while the sprite draw above takes it in
      // degrees.
      GR_TPE_DrawGeneral(pageEntry, g->x, g->y, g->w, g->h, gx, gy, xscale, yscale, theta, topLeft, topRight,
                         bottomRight, bottomLeft, alpha);
    } else {
      GR_Texture_DrawGeneral(textureId, g->x, g->y, g->w, g->h, gx, gy, xscale, yscale, theta, topLeft, topRight,
                             bottomRight, bottomLeft, alpha);
    }
    // Moves together with the pen but unscaled and unrotated, because it feeds the colour
    // fractions alone.
    u += g->shift;
    penX += cosT * static_cast<float>(g->shift) * xscale;
    penY -= sinT * static_cast<float>(g->shift) * xscale;
  }
}
