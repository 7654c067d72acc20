// Sprites from image data: whole files, the three encodings recognised by their first bytes, and decoded
// pixels cut into a strip of equally wide frames.
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

int32_t Length(uint32_t length) { return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length); }

// A decoder whose pixels are a memory-manager block the caller frees (null for damaged data).
using BlockDecoder = uint8_t* (*)(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

bool LoadDecoded(CSprite* sprite, BlockDecoder decode, const uint8_t* data, uint32_t length, int32_t frames,
                 bool precise, bool transparent, bool smooth, int32_t x, int32_t y, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = decode(data, Length(length), &w, &h);
  if (pixels == nullptr) return false;
  return sprite->LoadFromImageData(reinterpret_cast<uint32_t*>(pixels), w, h, frames, precise, transparent, smooth, x,
                                   y, keepAlpha);
}

}  // namespace

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool preciseFlag, bool transparentFlag, bool smoothFlag,
                           bool, int32_t x, int32_t y, bool keepAlpha) {
  // A skeleton file (".json") makes a skeletal sprite; one that holds no skeleton is read as an image.
  if (LoadSkeletonFile(path)) return true;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) return false;
  auto length = static_cast<uint32_t>(size);
  bool loaded = false;
  ImageKind encoding = Image_Sniff(data, length);
  if (encoding == ImageKind::Jpeg)
    loaded = LoadJPEG(data, length, frames, preciseFlag, transparentFlag, smoothFlag, x, y, keepAlpha);
  else if (encoding == ImageKind::Gif)
    loaded = LoadGIF(data, length, frames, preciseFlag, transparentFlag, smoothFlag, x, y, keepAlpha);
  // Whatever else, and JPEG or GIF data that did not decode, is tried as PNG.
  if (!loaded) loaded = LoadPNG(data, length, frames, preciseFlag, transparentFlag, smoothFlag, x, y, keepAlpha);
  MemoryManager_Free(data);
  return loaded;
}

bool CSprite::LoadPNG(const uint8_t* data, uint32_t length, int32_t frames, bool preciseFlag, bool transparentFlag,
                      bool smoothFlag, int32_t x, int32_t y, bool keepAlpha) {
  // The pixels in a block of their own, without the held decoder, so the frames can take them.
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeToBlock(data, length, &w, &h);
  return pixels != nullptr && LoadFromImageData(reinterpret_cast<uint32_t*>(pixels), w, h, frames, preciseFlag,
                                                transparentFlag, smoothFlag, x, y, keepAlpha);
}

bool CSprite::LoadJPEG(const uint8_t* data, uint32_t length, int32_t frames, bool preciseFlag, bool transparentFlag,
                       bool smoothFlag, int32_t x, int32_t y, bool keepAlpha) {
  return LoadDecoded(this, JPEG_DecodeFromMemory, data, length, frames, preciseFlag, transparentFlag, smoothFlag, x, y,
                     keepAlpha);
}

bool CSprite::LoadGIF(const uint8_t* data, uint32_t length, int32_t frames, bool preciseFlag, bool transparentFlag,
                      bool smoothFlag, int32_t x, int32_t y, bool keepAlpha) {
  return LoadDecoded(this, GIF_DecodeFromMemory, data, length, frames, preciseFlag, transparentFlag, smoothFlag, x, y,
                     keepAlpha);
}

bool CSprite::LoadFromImageData(uint32_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                                bool preciseFlag, bool transparentFlag, bool smoothFlag, int32_t x, int32_t y,
                                bool keepAlpha) {
  auto* strip = keepAlpha ? new CBitmap32(pixels, imageWidth, imageHeight, false, false, true)
                          : new CBitmap32(pixels, imageWidth, imageHeight, transparentFlag, smoothFlag, false);
  if (!LoadStrip(strip, transparentFlag, smoothFlag, frames)) return false;
  xOrigin = x;
  yOrigin = y;
  bboxMode = kBBoxAutomatic;
  preload = 1;
  precise = preciseFlag ? 1 : 0;
  Rebuild(false);
  return true;
}

bool CSprite::LoadStrip(CBitmap32* strip, bool transparentFlag, bool smoothFlag, int32_t frames) {
  Clear();
  transparent = transparentFlag ? 1 : 0;
  smooth = smoothFlag ? 1 : 0;
  int32_t count = frames < 1 ? 1 : frames;
  int32_t frameWidth = strip->GetWidth() / count;
  // More frames than columns would make frames without pixels.
  if (frameWidth < 1) {
    delete strip;
    return false;
  }
  frameCount = count;
  width = frameWidth;
  height = strip->GetHeight();
  bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(static_cast<uint32_t>(count) * sizeof(CBitmap32*), true));
  bitmapCount = count;
  // A single frame is the strip itself.
  if (count == 1) {
    bitmaps[0] = strip;
    return true;
  }
  for (int32_t i = 0; i < count; ++i) bitmaps[i] = new CBitmap32(*strip, i * frameWidth, 0, frameWidth, height);
  delete strip;
  return true;
}
