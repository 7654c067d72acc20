// One font: its glyphs sorted by character code, each a rectangle on a texture with its advance and left
// offset, and the drawing of UTF-16 text with it as textured quads. Four kinds share the record: fonts of
// the game file's FONT chunk (glyphs on a texture-page entry), fonts rendered at run time from a font file
// by FreeType (glyphs rendered on first use into a 512 x 512 cache texture), sprite fonts (glyphs are
// sprite frames) and the built-in default font (over the overlay font image).
#pragma once

#include <cstdint>

struct TexturePageEntry;
struct CDeviceTexture;
typedef struct FT_FaceRec_* FT_Face;

// Seven 16-bit words: a data-file font's glyphs are these very bytes inside the game file, so the record
// is packed and may lie at any byte.
struct __attribute__((packed)) FontGlyph {
  uint16_t code;
  int16_t x, y;    // top-left on the font's image; -1, -1 for a FreeType glyph not in the cache
  int16_t w, h;    // the rectangle; for a sprite font w is the frame index
  int16_t shift;   // advance in pixels
  int16_t offset;  // of the rectangle from the pen, in pixels
};
static_assert(sizeof(FontGlyph) == 14);

struct GlyphCell {
  GlyphCell* next;
  GlyphCell* previous;
  FontGlyph* glyph;  // null while empty
  int32_t x, y;
};

// The cells of a FreeType font's cache texture, most recently filled first. Lookups do not move cells, so
// the glyph rendered longest ago is the one evicted.
class CGlyphCache {
 public:
  CGlyphCache() = default;
  ~CGlyphCache() { Clear(); }
  CGlyphCache(const CGlyphCache&) = delete;
  CGlyphCache& operator=(const CGlyphCache&) = delete;

  // Makes the cache texture (white, alpha 0) and its cells for the face's largest advance and line height.
  void Init(int32_t width, int32_t height, FT_Face face);
  // Renders the glyph into the oldest cell (taking it from the glyph it held) and uploads the cell.
  GlyphCell* Acquire(FontGlyph* glyph);
  // Deletes every cell.
  void Clear();

  GlyphCell* head = nullptr;
  GlyphCell* tail = nullptr;
  CDeviceTexture* texture = nullptr;
  int32_t textureId = -1;
  int32_t cellCount = 0;
  FT_Face face = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t gapX = 2, gapY = 2;
};

class CFontVN {
 public:
  CFontVN();
  // A FreeType font from a font file found in the save area or the game's folder.
  CFontVN(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
  // A sprite font: one glyph per frame for the UTF-8 characters, a space appended when there is none.
  CFontVN(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation);
  // The built-in default font: 4 bytes (x, y, w, h) per code from first to last on a 256 x 128 image in
  // the texture slot.
  CFontVN(const uint8_t (*glyphTable)[4], int32_t first, int32_t last, int32_t textureSlot);
  virtual ~CFontVN();
  CFontVN(const CFontVN&) = delete;
  CFontVN& operator=(const CFontVN&) = delete;

  // Fills the font from a FONT entry (checked by the chunk loader) of the image; the glyphs stay there.
  bool LoadFromChunk(const uint8_t* entry, const uint8_t* image);
  void Reset();

  // The glyph of a code or null; a FreeType glyph is rendered into the cache when it is not there.
  FontGlyph* FindGlyph(uint16_t code) const;
  int32_t GetShift(uint16_t code) const;
  // The sum of the shifts of the text, unscaled.
  int32_t GetWidth(const uint16_t* text) const;
  int32_t GetHeight() const { return height; }
  const char* GetName() const { return name; }
  int32_t GetSize() const { return size; }
  int32_t GetBold() const { return bold; }
  int32_t GetItalic() const { return italic; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  // The page entry when the font has one, else its own texture id (-1 none), as a script texture handle.
  int64_t GetTexture() const;

  void FreeTexture();
  void CreateTexture();

  // Text is zero-terminated UTF-16; colours are script colours, alpha 0..1, angles degrees anticlockwise.
  void Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha) const;
  void DrawTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle, uint32_t colour,
                       float alpha) const;
  void DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                  float alpha) const;
  void DrawTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;

  char* name = nullptr;
  int32_t size = 12;
  uint8_t bold = 0;
  uint8_t italic = 0;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32;
  int32_t last = 128;
  int32_t spriteIndex = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t height = 0;
  int32_t coverageSize = 0;
  uint8_t* coverage = nullptr;
  int32_t textureId = -1;
  TexturePageEntry* pageEntry = nullptr;
  int32_t glyphCount = 0;
  FontGlyph** glyphs = nullptr;
  float scaleX = 1, scaleY = 1;
  float edgeMargin = 0.5f;
  uint8_t* fileData = nullptr;
  int32_t fileSize = 0;
  mutable CGlyphCache glyphCache;

 private:
  void LoadFreeType();
  // Draw and the unturned DrawTransformed: at the given scale.
  void DrawAxisAligned(float x, float y, const uint16_t* text, float xscale, float yscale, uint32_t colour,
                       float alpha) const;
  // What the font made itself (the data-file font's glyphs and page entry lie in the game file).
  FontGlyph* m_ownGlyphs = nullptr;  // one block (default and sprite fonts)
  bool m_ownsGlyphRecords = false;   // FreeType: each glyph its own record
  TexturePageEntry* m_ownPageEntry = nullptr;
  FT_Face m_face = nullptr;
};

// The number of 16-bit units before the zero.
int32_t Font_WStrLen(const uint16_t* text);
