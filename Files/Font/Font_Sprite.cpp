// Sprite fonts: the glyph table made from a sprite's frames, and the frames drawn as glyphs.
#include "Files/Font/Font_Sprite.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// The frame's page entry, or null when the sprite or the frame has none.
TexturePageEntry* FrameEntry(const CSprite* sprite, int32_t frame) {
  if (sprite == nullptr || sprite->frameCount <= 0 || sprite->pageEntries == nullptr || frame < 0) return nullptr;
  return sprite->pageEntries[frame % sprite->frameCount];
}

}  // namespace

CFontVN::CFontVN(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  Reset();
  if (!Sprite_Exists(sprite)) return;
  const CSprite* s = Sprite_Get(sprite);
  spriteIndex = sprite;

  std::vector<uint16_t> codes;
  bool hasSpace = false;
  if (characters != nullptr) {
    const char* cursor = characters;
    for (int32_t n = Utf8_Length(characters); n > 0; --n) {
      uint16_t code = Utf8_DecodeChar(&cursor);
      hasSpace = hasSpace || code == ' ';
      codes.push_back(code);
    }
  }
  if (codes.size() > static_cast<size_t>(std::max(s->frameCount, 0))) codes.resize(static_cast<size_t>(s->frameCount));
  bool spaceAppended = !hasSpace;
  if (spaceAppended) codes.push_back(' ');

  glyphCount = static_cast<int32_t>(codes.size());
  glyphs = static_cast<FontGlyph**>(MEM_ALLOC(static_cast<uint32_t>(glyphCount) * sizeof(FontGlyph*) + 1, true));
  m_ownGlyphs = static_cast<FontGlyph*>(MEM_ALLOC(static_cast<uint32_t>(glyphCount) * sizeof(FontGlyph) + 1, true));
  int32_t widest = -999;
  for (int32_t i = 0; i < glyphCount; ++i) {
    FontGlyph* g = &m_ownGlyphs[i];
    g->code = codes[static_cast<size_t>(i)];
    g->w = static_cast<int16_t>(i);
    g->h = static_cast<int16_t>(s->height);
    height = std::max(height, s->height);
    const TexturePageEntry* entry = FrameEntry(s, i);
    if (i < s->frameCount && proportional) {
      // The frame's drawn columns: its page entry's target rectangle (a frame without one spans the sprite).
      int32_t left = entry != nullptr ? entry->targetX : 0;
      int32_t right = entry != nullptr ? entry->targetX + entry->targetWidth : s->width;
      g->shift = static_cast<int16_t>(separation + right - left);
      g->offset = static_cast<int16_t>(-left);
    } else {
      g->shift = static_cast<int16_t>(separation + s->width);
      g->offset = 0;
    }
    if (!(spaceAppended && i == glyphCount - 1) && g->code != ' ') widest = std::max<int32_t>(widest, g->shift);
    glyphs[i] = g;
  }
  if (spaceAppended) m_ownGlyphs[glyphCount - 1].shift = static_cast<int16_t>(widest);
  std::stable_sort(glyphs, glyphs + glyphCount,
                   [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
  first = glyphCount > 0 ? glyphs[0]->code : 0;
  last = first + glyphCount;
}

void Font_DrawSpriteFrame(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha) {
  const CSprite* s = Sprite_Get(sprite);
  TexturePageEntry* entry = FrameEntry(s, frame);
  if (entry == nullptr) return;
  GR_TPE_DrawExt(entry, static_cast<float>(s->xOrigin), static_cast<float>(s->yOrigin), x, y, xscale, yscale,
                 angle * kDegreesToRadians, colour, alpha);
}

void Font_DrawSpriteFrameGeneral(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                                 float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const CSprite* s = Sprite_Get(sprite);
  TexturePageEntry* entry = FrameEntry(s, frame);
  if (entry == nullptr) return;
  // The whole frame, its origin at (x, y).
  float c = std::cos(angle * kDegreesToRadians), sn = std::sin(angle * kDegreesToRadians);
  float ox = static_cast<float>(s->xOrigin) * xscale, oy = static_cast<float>(s->yOrigin) * yscale;
  GR_TPE_DrawGeneral(entry, 0, 0, static_cast<float>(s->width), static_cast<float>(s->height), x - ox * c - oy * sn,
                     y + ox * sn - oy * c, xscale, yscale, angle * kDegreesToRadians, c1, c2, c3, c4, alpha);
}
