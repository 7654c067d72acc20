// Sprite fonts: the glyph table made from a sprite's frames (the frames are drawn by the sprite itself).
#include <algorithm>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The columns [left, right) the frame spans in the untrimmed frame; false when it has none. A frame with a
// page entry spans the entry's target rectangle: a frame on the file's pages its trimmed part, a frame made
// at run time (whose entry is its own) the whole frame. A vector frame spans the bounds stored with it.
// Without entries the image's opaque columns are taken (the rectangle's right column is inclusive).
bool FrameColumns(const CSprite* s, int32_t frame, int32_t* left, int32_t* right) {
  if (s->kind == kSpriteVector) {
    const SpriteRect bounds = s->GetFrameBounds(frame);
    *left = bounds.left;
    *right = bounds.right;
    return true;
  }
  if (s->pageEntries != nullptr) {
    const TexturePageEntry* entry = s->pageEntries[frame];
    if (entry == nullptr) return false;
    *left = entry->targetX;
    *right = entry->targetX + entry->targetWidth;
    return true;
  }
  if (frame >= s->bitmapCount || s->bitmaps[frame] == nullptr) return false;
  int32_t* opaque = s->bitmaps[frame]->GetOpaqueBounds();
  *left = opaque[0];
  *right = opaque[2] + 1;
  MemoryManager_Free(opaque);
  return *right > *left;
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
    int32_t left = 0, right = 0;
    if (i < s->frameCount && proportional && FrameColumns(s, i, &left, &right)) {
      // Bounds and separation are 32-bit: the glyph keeps the low 16 bits of the sum.
      g->shift = static_cast<int16_t>(int64_t{separation} + right - left);
      g->offset = static_cast<int16_t>(-int64_t{left});
    } else {
      g->shift = static_cast<int16_t>(int64_t{separation} + s->width);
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
