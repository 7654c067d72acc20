// FreeType fonts: the face read from a font file in the save area or the game's folder, one glyph record per
// character of its Unicode map, and the glyph cache that renders them on first use into cells of one
// texture, evicting the glyph rendered longest ago.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Platform/MemoryManager.h"

namespace {

// 26.6 fixed point rounded up to whole pixels.
int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

FontGlyph* NewGlyph(uint16_t code, int16_t x, int16_t y, int16_t w, int16_t h, int16_t shift, int16_t offset) {
  auto* g = static_cast<FontGlyph*>(MEM_ALLOC(sizeof(FontGlyph), false));
  *g = {code, x, y, w, h, shift, offset};
  return g;
}

// Coverage of one pixel of a glyph bitmap row as alpha. 2- and 4-bit coverage is stretched to full opacity.
bool CoverageAt(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t x, uint8_t* alpha) {
  // The packed formats keep the leftmost pixel in a byte's highest bits, so the shift falls as x
  // grows.
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      *alpha = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      return true;
    // For x = 5 this reads byte 1 and shifts by 4; a coverage of 2 there becomes 170, and the
    // highest, 3, becomes 255.
    case FT_PIXEL_MODE_GRAY2:
      *alpha = static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
      return true;
    case FT_PIXEL_MODE_GRAY4:
      *alpha = static_cast<uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
      return true;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
      *alpha = row[x];
      return true;
    // Alpha is left unwritten here, so the caller must test the result before using it.
    default:
      return false;
  }
}

}  // namespace

CFontVN::CFontVN(const char* fileName, int32_t fontSize, bool isBold, bool isItalic, int32_t firstCode,
                 int32_t lastCode) {
  Reset();
  name = fileName != nullptr ? StringDuplicate(fileName) : nullptr;
  size = fontSize;
  bold = isBold ? 1 : 0;
  italic = isItalic ? 1 : 0;
  // A range of -5 to 300 is kept as 0 to 255. LoadFreeType does not consult it: records are made
  // for the face's whole Unicode map.
  first = std::max(firstCode, 0);
  last = std::min(lastCode, 255);
  charset = 0;
  antialias = 3;
  LoadFreeType();
  // The id is still negative when LoadFreeType returned early or the cache got no texture.
  if (textureId < 0) CreateTexture();
}

// Works in stages, each needing the one before: file bytes, face, size, character map, glyph
// records, cache. A failing stage logs and returns, leaving what the earlier ones stored and no
// glyph records made.
void CFontVN::LoadFreeType() {
  fileData = nullptr;
  const char* file = name != nullptr ? name : "";
  int32_t length = 0;
  // A file in the save area wins over one of the same name in the game's folder.
  if (LoadSave_SaveFileExists(file)) {
    fileData = LoadSave_LoadFromSaveArea(file, &length);
  } else if (LoadSave_BundleFileExists(file)) {
    fileData = LoadSave_LoadFromBundle(file, &length);
  } else {
    g_Console->Output("FreeType :: unable to find font file %s\n", file);
    return;
  }
  if (fileData == nullptr) {
    g_Console->Output("FreeType :: unable to find font file %s\n", file);
    return;
  }
  fileSize = length;

  FT_Face face = nullptr;
  // FreeType reads from this buffer for as long as the face is open and makes no copy, so fileData
  // must outlive the face.
  FT_Error e = FT_New_Memory_Face(g_FreeTypeLibrary, fileData, fileSize, 0, &face);
  if (e != 0) {
    g_Console->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, file);
    return;
  }
  m_face = face;
  // The size is in 1/64 points, and zero resolutions mean 72 dpi, where a point is a pixel: size
  // 12 gives 768, an em of 12 pixels.
  e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
  if (e != 0) {
    g_Console->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
    return;
  }
  e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (e != 0) {
    g_Console->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
    return;
  }

  // The map is walked twice, first to size the pointer array; the extra slot is for the space put
  // in front.
  int32_t count = 0;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) ++count;
  glyphs = static_cast<FontGlyph**>(MEM_ALLOC(static_cast<uint32_t>(count + 1) * sizeof(FontGlyph*), true));
  m_ownsGlyphRecords = true;

  // Glyph 0 is the space, never rendered (its x and y are 0).
  FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), FT_LOAD_DEFAULT);
  glyphs[0] = NewGlyph(' ', 0, 0, 0, 0, static_cast<int16_t>(Ceil26(face->glyph->metrics.horiAdvance)), 0);
  glyphCount = 1;
  const FT_Pos ascender = face->size->metrics.ascender;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && glyphCount <= count;
       c = FT_Get_Next_Char(face, c, &index)) {
    FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
    // With an ascender of 768, a bearing of 576 and a height of 704, h is 704 - 576 + 768 = 896,
    // or 14 pixels.
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    // h runs from the face's ascender line down to the glyph's bottom.
    glyphs[glyphCount++] =
        NewGlyph(static_cast<uint16_t>(c), -1, -1, static_cast<int16_t>(Ceil26(m.width)),
                 static_cast<int16_t>(Ceil26(m.height - m.horiBearingY + ascender)),
                 static_cast<int16_t>(Ceil26(m.horiAdvance)), static_cast<int16_t>(Ceil26(m.horiBearingX)));
  }
  std::sort(glyphs, glyphs + glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });

  // Init takes the cell size from the face's scaled metrics, so the character size must be set by
  // now.
  glyphCache.Init(512, 512, face);
  textureId = glyphCache.textureId;
  height = Ceil26(face->size->metrics.height);
  edgeMargin = 0.0f;
}

void CGlyphCache::Init(int32_t width, int32_t height, FT_Face fontFace) {
  Clear();
  face = fontFace;
  textureWidth = width;
  textureHeight = height;
  textureId = GR_Texture_CreateEmpty(width, height, false);
  texture = GR_Texture_GetRecord(textureId);
  if (texture != nullptr && texture->pixels != nullptr) {
    // The size word holds width - 1 in its low 13 bits and height - 1 in the next 13. The
    // texture's own dimensions are used for the fill, not the ones asked for.
    int32_t textureW = static_cast<int32_t>(texture->size & 0x1FFF) + 1;
    int32_t textureH = static_cast<int32_t>((texture->size >> 13) & 0x1FFF) + 1;
    auto* p = reinterpret_cast<uint32_t*>(texture->pixels);
    std::fill(p, p + static_cast<size_t>(textureW) * textureH, 0x00FFFFFFu);
    GR_D3D_UploadTextureRect(texture, 0, 0, textureW, textureH);
  }
  gapX = gapY = 2;
  cellWidth = Ceil26(face->size->metrics.max_advance);
  cellHeight = Ceil26(face->size->metrics.height);
  // Without cells the list stays empty and Acquire returns null.
  if (cellWidth <= 0 || cellHeight <= 0) return;
  // Cells of 20 x 30 on 512 x 512 give 508 / 32 = 15 rows of 508 / 22 = 23, so 345 cells, with 2
  // pixels between neighbours.
  cellCount = ((height - 4) / (cellHeight + 2)) * ((width - 4) / (cellWidth + 2));
  if (cellCount < 0) cellCount = 0;
  int32_t x = 2, y = 2;
  for (int32_t i = 0; i < cellCount; ++i) {
    if (y + cellHeight > height) {
      cellCount = i;  // never a cell reaching past the texture
      break;
    }
    // Only the position and the links are set below; glyph and next count on the memory starting
    // as zero.
    auto* cell = static_cast<GlyphCell*>(MEM_ALLOC(sizeof(GlyphCell), true));
    cell->x = x;
    cell->y = y;
    cell->previous = tail;
    if (tail != nullptr)
      tail->next = cell;
    else
      head = cell;
    tail = cell;
    x += cellWidth + 2;
    if (x > width - cellWidth) {
      x = 2;
      y += cellHeight + 2;
    }
  }
}

// Frees the cells alone: the glyph records belong to the font, and the texture stays as it is.
void CGlyphCache::Clear() {
  for (GlyphCell* cell = head; cell != nullptr;) {
    GlyphCell* next = cell->next;
    MemoryManager_Free(cell);
    cell = next;
  }
  head = tail = nullptr;
  cellCount = 0;
}

// Moves the tail cell to the head, hands it to the glyph, then draws into the texture's memory
// copy and uploads that cell. Null means there was no cell or no pixel memory, and the glyph is
// unchanged.
GlyphCell* CGlyphCache::Acquire(FontGlyph* glyph) {
  if (tail == nullptr || texture == nullptr || texture->pixels == nullptr) return nullptr;
  GlyphCell* cell = tail;
  if (cell != head) {
    tail = cell->previous;
    tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
  }
  // The old glyph must read as uncached, or it would be drawn with the new one's picture. This
  // comes before the new position is set, so it also holds if both are the same record.
  if (cell->glyph != nullptr) cell->glyph->x = cell->glyph->y = -1;
  cell->glyph = glyph;
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);

  const int32_t pitch = static_cast<int32_t>(texture->size & 0x1FFF) + 1;
  auto* pixels = reinterpret_cast<uint32_t*>(texture->pixels);
  // Wipes the previous glyph, which may have been larger than the new one.
  for (int32_t r = 0; r < cellHeight; ++r)
    std::fill_n(pixels + static_cast<size_t>(cell->y + r) * pitch + cell->x, cellWidth, 0x00FFFFFFu);

  // If loading or rendering fails, the glyph still keeps its cell, which stays blank.
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->code), FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The baseline lies one ascender below the cell's top: ascender 768 and bearing 576 start the
    // bitmap 3 rows down.
    int32_t top = cell->y + Ceil26(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
    // Writes stay inside the glyph's own cell: a bitmap larger than the cell is cut.
    int32_t rowCount = std::min<int32_t>(static_cast<int32_t>(bitmap.rows), cell->y + cellHeight - top);
    // The bitmap starts at the cell's left edge; its left bearing is not applied here but kept in
    // the glyph's offset.
    int32_t columnCount = std::min<int32_t>(static_cast<int32_t>(bitmap.width), cellWidth);
    // A glyph rising above the ascender has top less than cell->y: with 32 against 34, its first
    // two rows are skipped.
    for (int32_t r = std::max(0, cell->y - top); r < rowCount; ++r) {
      const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
      // A negative pitch means the bottom row is stored first: with 10 rows and pitch -16, row 0
      // starts at byte 144.
      if (bitmap.pitch < 0) source = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - r) * -bitmap.pitch;
      uint32_t* dest = pixels + static_cast<size_t>(top + r) * pitch + cell->x;
      for (int32_t x = 0; x < columnCount; ++x) {
        uint8_t alpha;
        if (!CoverageAt(bitmap, source, static_cast<uint32_t>(x), &alpha)) break;
        dest[x] = static_cast<uint32_t>(alpha) << 24 | 0x00FFFFFFu;
      }
    }
  }
  GR_D3D_UploadTextureRect(texture, cell->x, cell->y, cellWidth, cellHeight);
  return cell;
}
