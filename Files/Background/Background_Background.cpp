// The background record: filled from a BGND entry or built from a bitmap, pixels, a colour or a gradient,
// copied, given its own image, and drawn through its page entry or its own texture slot.
#include <algorithm>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Bitmap.h"
#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

namespace {

// Fills the image that takes the place of one too large for a texture.
constexpr uint32_t kScriptBlue = 0xFF0000;

// Callers give angles in degrees, while the page entry and texture drawing calls are passed
// radians.
float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

// The JPEG and GIF decoders are passed a signed length, so a larger one is capped at INT32_MAX
// instead of turning negative.
int32_t Length(uint32_t length) { return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length); }

}  // namespace

CBackground::~CBackground() {
  FreeTexture();
  FreeImage();
}

// Clearing the pointer makes a second call harmless, as when the destructor follows an earlier
// free.
void CBackground::FreeImage() {
  delete m_image;
  m_image = nullptr;
}

// The background becomes one made at run time: its image from now on, not the page it was read from.
void CBackground::SetImage(CBitmap32* image) {
  // Takes ownership of the image, which must not be the one already held, since that is deleted
  // first. The texture is not touched, so InitTexture has to follow before the new pixels can be
  // drawn.
  FreeImage();
  m_image = image;
  m_pageEntry = nullptr;
}

void CBackground::LoadFromChunk(const uint8_t* entry, uint8_t* image) {
  FreeImage();
  FreeTexture();
  // The entry stores the page entry's place as an offset from the start of image, with 0 for none.
  // The pointer made from it leads into that block and is not owned, so the block must outlive
  // this use.
  uint32_t page = GameFile_Get32(entry + 16);
  m_pageEntry = page != 0 ? reinterpret_cast<TexturePageEntry*>(image + page) : nullptr;
  // The untrimmed size is the background's size; the rectangle kept on the page may be smaller.
  m_width = m_pageEntry != nullptr ? m_pageEntry->untrimmedWidth : 0;
  m_height = m_pageEntry != nullptr ? m_pageEntry->untrimmedHeight : 0;
  m_transparent = GameFile_Get32(entry + 4) != 0 ? 1 : 0;
  m_smooth = GameFile_Get32(entry + 8) != 0 ? 1 : 0;
  m_preload = GameFile_Get32(entry + 12) != 0 ? 1 : 0;
}

// The page entry comes first here, as it does in drawing. The result is -1 when there is neither a
// page entry nor a texture slot.
int32_t CBackground::GetTexture() const { return m_pageEntry != nullptr ? GR_TPE_GetHandle(m_pageEntry) : m_texture; }

void CBackground::FreeTexture() {
  // Slot 0 is a real slot; only a negative number means none.
  if (m_texture >= 0) GR_Texture_Free(m_texture);
  m_texture = -1;
}

// Has to run after every change to the image's pixels, because the texture is made from them at
// this moment. Without a valid image the slot stays at -1.
void CBackground::InitTexture() {
  FreeTexture();
  if (m_image == nullptr || !m_image->IsValid()) return;
  m_texture = GR_Texture_CreateFromBitmap(m_image);
  if (m_preload != 0) GR_Texture_Preload(m_texture);
}

// Clears the image and texture and takes the new flags. The size and the page entry stay until
// TakeImageSize and SetImage replace them.
void CBackground::ResetImage(bool transparent, bool smooth, bool preload) {
  FreeImage();
  FreeTexture();
  m_transparent = transparent ? 1 : 0;
  m_smooth = smooth ? 1 : 0;
  m_preload = preload ? 1 : 0;
}

// Returns true when the caller may go on and set its own image. On false a plain image of the
// capped size is already in place: with a limit of 4096, a 5000 x 300 picture becomes a filled
// 4096 x 300 one. The caller must then only dispose of its source and call InitTexture.
bool CBackground::TakeImageSize(int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
  int32_t most = GR_Texture_GetMaxSize();
  if (m_width <= most && m_height <= most) return true;
  g_Console->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", most);
  m_width = std::min(m_width, most);
  m_height = std::min(m_height, most);
  SetImage(new CBitmap32(m_width, m_height, kScriptBlue));
  return false;
}

void CBackground::CreateFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  ResetImage(transparent, smooth, preload);
  if (bitmap == nullptr) return;
  if (TakeImageSize(bitmap->GetWidth(), bitmap->GetHeight()))
    SetImage(new CBitmap32(bitmap, transparent, smooth, keepAlpha));
  // Runs in both cases, as the replacement image needs a texture too.
  InitTexture();
}

void CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload) {
  // Only the texture is freed here; SetImage deletes the old image and lets go of the page entry.
  FreeTexture();
  m_transparent = m_smooth = 0;
  m_preload = preload ? 1 : 0;
  m_width = width;
  m_height = height;
  SetImage(new CBitmap32(width, height, colour));
  InitTexture();
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  FreeTexture();
  m_transparent = m_smooth = 0;
  m_preload = preload ? 1 : 0;
  m_width = width;
  m_height = height;
  // The two colours and the kind go straight to the bitmap, which draws the gradient while it is
  // built.
  SetImage(new CBitmap32(width, height, colour1, colour2, kind));
  InitTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground* source) {
  // A background still read from its page has no image of its own, so MakeOwnBitmap must have been
  // called on both sides first.
  if (source == nullptr || m_image == nullptr || source->m_image == nullptr) {
    g_Console->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  m_image->AlphaFromIntensity(source->m_image);
  InitTexture();
}

void CBackground::Assign(const CBackground* source) {
  // Assigning a background to itself would delete the image before it could be copied.
  if (source == nullptr || source == this) return;
  FreeImage();
  FreeTexture();
  m_width = source->m_width;
  m_height = source->m_height;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  // The page entry is shared, but the image is copied and gets a texture of its own, so either
  // background can be freed or changed without touching the other's. If the source has only a page
  // entry, InitTexture makes nothing and drawing goes through the page.
  m_pageEntry = source->m_pageEntry;
  if (source->m_image != nullptr) m_image = new CBitmap32(*source->m_image);
  InitTexture();
}

void CBackground::MakeOwnBitmap() {
  // Nothing to do when there is an image already, or no page to read from.
  if (m_image != nullptr || m_pageEntry == nullptr) return;
  // The page holds the trimmed rectangle; it goes back to its place in the untrimmed image, as the page
  // entry draws it.
  CBitmap32* image = GR_TPE_ReadUntrimmed(m_pageEntry, m_width, m_height);
  // If the page cannot be read back, the background keeps its page entry and goes on drawing from
  // it.
  if (image == nullptr) return;
  SetImage(image);
  InitTexture();
}

bool CBackground::LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) return false;
  FreeTexture();
  bool loaded = LoadFromImageData(path, data, static_cast<uint32_t>(size), transparent, smooth, preload, keepAlpha);
  // The file's bytes are freed whether or not decoding worked; the image keeps the decoded pixels,
  // not these bytes.
  MemoryManager_Free(data);
  return loaded;
}

bool CBackground::LoadFromImageData(const char* name, const uint8_t* data, uint32_t length, bool transparent,
                                    bool smooth, bool preload, bool keepAlpha) {
  int32_t w = 0, h = 0;
  // The format is judged from the data itself; name serves only the error message, and a null name
  // keeps a failure silent.
  ImageKind kind = Image_Sniff(data, length);
  if (kind == ImageKind::Jpeg || kind == ImageKind::Gif) {
    uint8_t* pixels = kind == ImageKind::Jpeg ? JPEG_DecodeFromMemory(data, Length(length), &w, &h)
                                              : GIF_DecodeFromMemory(data, Length(length), &w, &h);
    if (pixels != nullptr) {
      CreateFromPixels(reinterpret_cast<uint32_t*>(pixels), w, h, transparent, smooth, preload, keepAlpha);
      // True means the data was decoded. A picture over the texture limit still counts, although
      // CreateFromPixels replaces it with a filled one.
      return true;
    }
  }
  if (kind == ImageKind::Png) {
    // The pixels in a block of their own, without the held decoder, so the image can take them.
    uint8_t* pixels = PNG_DecodeToBlock(data, length, &w, &h);
    if (pixels != nullptr) {
      CreateFromPixels(reinterpret_cast<uint32_t*>(pixels), w, h, transparent, smooth, preload, keepAlpha);
      return true;
    }
  }
  if (name != nullptr) g_Console->Output("Failed to decode background data in %s\n", name);
  return false;
}

// Takes over the pixel block in either case: it goes to the new bitmap, or is freed here when the
// size is over the limit. Callers must not free or use it afterwards.
void CBackground::CreateFromPixels(uint32_t* pixels, int32_t width, int32_t height, bool transparent, bool smooth,
                                   bool preload, bool keepAlpha) {
  ResetImage(transparent, smooth, preload);
  if (TakeImageSize(width, height))
    SetImage(new CBitmap32(pixels, width, height, transparent, smooth, keepAlpha));
  else
    MemoryManager_Free(pixels);
  InitTexture();
}

// Drawing: the page entry when there is one, else the own texture slot; the origin is always (0, 0).

void CBackground::Draw(float x, float y) {
  if (m_pageEntry != nullptr)
    GR_TPE_Draw(m_pageEntry, x, y);
  else
    GR_Texture_Draw(m_texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  float a = Radians(angle);
  if (m_pageEntry != nullptr)
    GR_TPE_DrawExt(m_pageEntry, 0, 0, x, y, xscale, yscale, a, colour, alpha);
  else
    GR_Texture_DrawExt(m_texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) {
  // Written as !(width > 0) so that NaN is turned away along with zero and negative sizes. The
  // check on the background's own size prevents a division by zero below.
  if (!(width > 0) || !(height > 0) || m_width <= 0 || m_height <= 0) return;
  // A stretch is drawn as a scale: a background 64 wide drawn 128 wide gets an xscale of 2.
  float xscale = width / static_cast<float>(m_width), yscale = height / static_cast<float>(m_height);
  if (m_pageEntry != nullptr)
    GR_TPE_DrawExt(m_pageEntry, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
  else
    GR_Texture_DrawExt(m_texture, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) {
  // The fixed 0 after the scales is the angle; a turned part goes through DrawGeneral.
  if (m_pageEntry != nullptr)
    GR_TPE_DrawPart(m_pageEntry, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  else
    GR_Texture_DrawPart(m_texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                              uint32_t colour4, float alpha) {
  // Converted once here, so both branches draw with the same angle.
  float a = Radians(angle);
  if (m_pageEntry != nullptr)
    GR_TPE_DrawGeneral(m_pageEntry, left, top, width, height, x, y, xscale, yscale, a, colour1, colour2, colour3,
                       colour4, alpha);
  else
    GR_Texture_DrawGeneral(m_texture, left, top, width, height, x, y, xscale, yscale, a, colour1, colour2, colour3,
                           colour4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileHorizontally, bool tileVertically,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) {
  // The zeros are the origin, so (x, y) places a tile's top left corner.
  if (m_pageEntry != nullptr)
    GR_TPE_DrawTiled(m_pageEntry, 0, 0, x, y, xscale, yscale, tileHorizontally, tileVertically, areaLeft, areaTop,
                     areaWidth, areaHeight, colour, alpha);
  else
    GR_Texture_DrawTiled(m_texture, 0, 0, x, y, xscale, yscale, tileHorizontally, tileVertically, areaLeft, areaTop,
                         areaWidth, areaHeight, colour, alpha);
}
