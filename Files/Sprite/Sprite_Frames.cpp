// A sprite's own frames: textures and page entries made from its frame images, and the operations that
// rebuild frames (one frame from a bitmap, a frame added, frames merged from another sprite, alpha taken
// from another sprite, a whole copy, frames read back from the texture pages).
#include <algorithm>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

template <typename T>
T* NewArray(int32_t count) {
  return static_cast<T*>(MEM_ALLOC(static_cast<uint32_t>(std::max(count, 0)) * sizeof(T) + 1, true));
}

// Room for count images after the ones held (the array is replaced by a larger one).
void GrowBitmaps(CSprite* sprite, int32_t count) {
  auto* grown = NewArray<CBitmap32*>(sprite->bitmapCount + count);
  for (int32_t i = 0; i < sprite->bitmapCount; ++i) grown[i] = sprite->bitmaps[i];
  MemoryManager_Free(sprite->bitmaps);
  sprite->bitmaps = grown;
}

// A frame image from a platform bitmap: with keep alpha the bitmap's own alpha is kept.
CBitmap32* FrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha) {
  return new CBitmap32(bitmap, transparent, smooth, keepAlpha);
}

bool HasSharedPages(const CSprite* sprite) { return sprite->pageEntries != nullptr && sprite->ownsPageEntries == 0; }

// Whether every frame has an image of its own.
bool HasOwnImages(const CSprite* sprite) { return sprite->bitmapCount >= sprite->frameCount; }

}  // namespace

void CSprite::FreePageEntries() {
  if (ownsPageEntries != 0 && pageEntries != nullptr)
    for (int32_t i = 0; i < ownPageEntryCount; ++i) MemoryManager_Free(pageEntries[i]);
  MemoryManager_Free(pageEntries);
  pageEntries = nullptr;
  ownsPageEntries = 0;
  ownPageEntryCount = 0;
}

void CSprite::InitTextures() {
  FreeTextures();
  if (HasSharedPages(this)) return;
  MemoryManager_Free(textureIds);
  textureIds = NewArray<int32_t>(bitmapCount);
  textureCount = bitmapCount;
  for (int32_t i = 0; i < bitmapCount; ++i) {
    const CBitmap32* image = bitmaps[i];
    textureIds[i] = image != nullptr && image->IsValid() ? GR_Texture_CreateFromBitmap(image) : -1;
    if (preload != 0) GR_Texture_Preload(textureIds[i]);
  }
}

void CSprite::InitLocalPageEntries() {
  if (HasSharedPages(this)) return;
  FreePageEntries();
  pageEntries = NewArray<TexturePageEntry*>(std::max(frameCount, bitmapCount));
  for (int32_t i = 0; i < bitmapCount; ++i) {
    auto* entry = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry), true));
    auto w = static_cast<int16_t>(bitmaps[i] != nullptr ? bitmaps[i]->GetWidth() : 0);
    auto h = static_cast<int16_t>(bitmaps[i] != nullptr ? bitmaps[i]->GetHeight() : 0);
    entry->width = entry->targetWidth = entry->untrimmedWidth = w;
    entry->height = entry->targetHeight = entry->untrimmedHeight = h;
    entry->texture = static_cast<int16_t>(i < textureCount ? textureIds[i] : -1);
    pageEntries[i] = entry;
  }
  ownsPageEntries = 1;
  ownPageEntryCount = bitmapCount;
}

void CSprite::Rebuild(bool log) {
  if (log) g_Console->Output("Init Texture\n");
  InitTextures();
  if (log) g_Console->Output("Init local TPE\n");
  InitLocalPageEntries();
  if (log) g_Console->Output("Compute Bounding Box\n");
  ComputeBoundingBox();
  if (log) g_Console->Output("Create Mask\n");
  CreateMasks();
}

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool preciseFlag, bool transparentFlag, bool smoothFlag,
                               bool preloadFlag, int32_t x, int32_t y, bool keepAlpha) {
  Clear();
  if (bitmap == nullptr) return;
  frameCount = 1;
  width = bitmap->GetWidth();
  height = bitmap->GetHeight();
  transparent = transparentFlag ? 1 : 0;
  smooth = smoothFlag ? 1 : 0;
  preload = preloadFlag ? 1 : 0;
  precise = preciseFlag ? 1 : 0;
  xOrigin = x;
  yOrigin = y;
  bboxMode = kBBoxAutomatic;
  bitmaps = NewArray<CBitmap32*>(1);
  bitmaps[0] = FrameFromBitmap(bitmap, transparentFlag, smoothFlag, keepAlpha);
  bitmapCount = 1;
  Rebuild(true);
}

bool CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool transparentFlag, bool smoothFlag, bool keepAlpha) {
  if (bitmap == nullptr || kind != kSpriteBitmap) return false;
  if (!HasOwnImages(this)) {
    // Frames on the file's pages have no images to rebuild from: read them back first, as a copy does.
    if (!ReadFrameBitmapsFromTextures()) {
      FreeBitmaps();
      return false;
    }
  }
  if (frameCount == 0) {
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
  }
  CBitmap32* frame = FrameFromBitmap(bitmap, transparentFlag, smoothFlag, keepAlpha);
  frame->Resize(width, height);
  GrowBitmaps(this, 1);
  bitmaps[bitmapCount] = frame;
  frameCount = bitmapCount + 1;
  bitmapCount = frameCount;
  FreePageEntries();
  Rebuild(false);
  return true;
}

void CSprite::Merge(const CSprite* source) {
  if (source == nullptr) return;
  if (frameCount == 0) {
    width = source->width;
    height = source->height;
  }
  // A sprite of no frames has no images either: merged into, it would keep the file's (empty) page entries
  // and draw its new frames from entries it does not have.
  if (bitmapCount == 0 || !HasOwnImages(this)) {
    Error_Runtime("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->bitmapCount == 0 || !HasOwnImages(source)) {
    Error_Runtime("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  // Counted first: a sprite may be merged with itself.
  int32_t added = source->bitmapCount;
  GrowBitmaps(this, added);
  for (int32_t i = 0; i < added; ++i) {
    auto* copy = new CBitmap32(*source->bitmaps[i]);
    copy->Resize(width, height);
    bitmaps[bitmapCount + i] = copy;
  }
  bitmapCount += added;
  frameCount = bitmapCount;
  Rebuild(false);
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (source == nullptr || source->frameCount <= 0) return;
  if (HasSharedPages(this)) {
    Error_Runtime("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (HasSharedPages(source) || source->bitmapCount <= 0) {
    Error_Runtime("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  for (int32_t i = 0; i < bitmapCount; ++i) {
    int32_t from = i % source->frameCount;
    if (bitmaps[i] != nullptr && from < source->bitmapCount && source->bitmaps[from] != nullptr)
      bitmaps[i]->AlphaFromIntensity(source->bitmaps[from]);
  }
  InitTextures();
  InitLocalPageEntries();
}

void CSprite::CopyFrom(const CSprite* source) {
  if (source == nullptr || source == this || source->kind != kSpriteBitmap) return;
  Clear();
  width = source->width;
  height = source->height;
  bboxLeft = source->bboxLeft;
  bboxTop = source->bboxTop;
  bboxRight = source->bboxRight;
  bboxBottom = source->bboxBottom;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  bboxMode = source->bboxMode;
  precise = source->precise;
  xOrigin = source->xOrigin;
  yOrigin = source->yOrigin;
  frameCount = source->frameCount;
  boundingRadius = source->boundingRadius;
  if (HasSharedPages(source)) {
    pageEntries = NewArray<TexturePageEntry*>(frameCount);
    for (int32_t i = 0; i < frameCount; ++i) pageEntries[i] = source->pageEntries[i];
  }
  bitmaps = NewArray<CBitmap32*>(source->bitmapCount);
  for (int32_t i = 0; i < source->bitmapCount; ++i)
    bitmaps[i] = source->bitmaps[i] != nullptr ? new CBitmap32(*source->bitmaps[i]) : nullptr;
  bitmapCount = source->bitmapCount;
  InitTextures();
  if (!HasSharedPages(source)) InitLocalPageEntries();
  CreateMasks();
  // Frames on the file's pages give no images to build masks from: the copy collides with the source's own
  // masks instead of its box.
  if (hasMasks == 0 && source->hasMasks != 0 && source->maskCount > 0) {
    masks = NewArray<SpriteMask>(source->maskCount);
    for (int32_t i = 0; i < source->maskCount; ++i) {
      int32_t size = source->masks[i].size;
      masks[i].size = size;
      masks[i].pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(size) + 1, false));
      std::copy(source->masks[i].pixels, source->masks[i].pixels + size, masks[i].pixels);
    }
    maskCount = source->maskCount;
    separateMasks = source->separateMasks;
    hasMasks = 1;
  }
}

bool CSprite::ReadFrameBitmapsFromTextures() {
  if (kind != kSpriteBitmap) return false;
  FreeBitmaps();
  bitmaps = NewArray<CBitmap32*>(frameCount);
  for (int32_t i = 0; i < frameCount; ++i) {
    CBitmap32* image = GR_TPE_ReadUntrimmed(pageEntries != nullptr ? pageEntries[i] : nullptr, width, height);
    if (image == nullptr) return false;
    bitmaps[i] = image;
    bitmapCount = i + 1;
  }
  return true;
}
