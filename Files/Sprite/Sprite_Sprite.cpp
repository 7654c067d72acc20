// The sprite record: filling it from an SPRT entry, the bounding box and its modes, the bounding radius,
// clearing, and what scripts read of frames (texture, bounds, a saved image).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Animation/Animation_Main.h"
#include "Files/Base/Base_Bitmap.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The SPRT entry: the box is stored as left, right, bottom, top.
constexpr uint32_t kEntryWidth = 4;
constexpr uint32_t kEntryHeight = 8;
constexpr uint32_t kEntryLeft = 12;
constexpr uint32_t kEntryRight = 16;
constexpr uint32_t kEntryBottom = 20;
constexpr uint32_t kEntryTop = 24;
constexpr uint32_t kEntryTransparent = 28;
constexpr uint32_t kEntrySmooth = 32;
constexpr uint32_t kEntryPreload = 36;
constexpr uint32_t kEntryBBoxMode = 40;
constexpr uint32_t kEntryPrecise = 44;
constexpr uint32_t kEntryXOrigin = 48;
constexpr uint32_t kEntryYOrigin = 52;
constexpr uint32_t kEntryFrames = 56;
constexpr uint32_t kEntryFixedBytes = 60;
constexpr uint32_t kEntryKind = 64;       // extended form
constexpr uint32_t kEntryKindData = 72;   // extended form
constexpr uint32_t kPageEntryBytes = 22;  // eleven 16-bit words

int32_t Word(const uint8_t* entry, uint32_t at) { return static_cast<int32_t>(GameFile_Get32(entry + at)); }

// The distance from the origin to the farthest frame corner, rounded up.
int32_t BoundingRadius(int32_t xOrigin, int32_t yOrigin, int32_t width, int32_t height) {
  int32_t radius = 0;
  const int64_t xs[2] = {0, width}, ys[2] = {0, height};
  for (int64_t cx : xs)
    for (int64_t cy : ys) {
      auto dx = static_cast<double>(cx - xOrigin), dy = static_cast<double>(cy - yOrigin);
      auto squared = static_cast<float>(dx * dx + dy * dy);
      // Sizes and origins come from the file: a radius past the largest integer stays at it.
      double r = std::ceil(std::sqrt(squared));
      radius = std::max(radius, r >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(r));
    }
  return radius;
}

}  // namespace

uint8_t g_VectorAntiAlias = 0;
float g_VectorAALevel = 1.0f;

CSprite::CSprite() = default;

CSprite::~CSprite() { Clear(); }

void CSprite::FreeMasks() {
  if (hasMasks == 0 && masks == nullptr) return;
  for (int32_t i = 0; i < maskCount; ++i) MemoryManager_Free(masks[i].pixels);
  MemoryManager_Free(masks);
  masks = nullptr;
  maskCount = 0;
  hasMasks = 0;
}

void CSprite::FreeBitmaps() {
  for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
  MemoryManager_Free(bitmaps);
  bitmaps = nullptr;
  bitmapCount = 0;
}

void CSprite::FreeTextures() {
  for (int32_t i = 0; i < textureCount; ++i)
    if (textureIds[i] >= 0) {
      GR_Texture_Free(textureIds[i]);
      textureIds[i] = -1;
    }
}

const uint32_t* CSprite::FramePixels(int32_t frame) const {
  if (frame < 0 || frame >= bitmapCount || bitmaps[frame] == nullptr) return nullptr;
  const CBitmap32* b = bitmaps[frame];
  if (!b->IsValid() || b->GetWidth() != width || b->GetHeight() != height) return nullptr;
  return b->GetData().pixels;
}

void CSprite::Clear() {
  FreeVectorData();
  delete skeleton;
  skeleton = nullptr;
  FreePageEntries();
  FreeBitmaps();
  FreeTextures();
  MemoryManager_Free(textureIds);
  textureIds = nullptr;
  textureCount = 0;
  frameCount = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  width = height = 1;
  transparent = 1;
  smooth = 0;
  preload = 1;
  bboxMode = kBBoxAutomatic;
  precise = 1;
  xOrigin = yOrigin = 0;
  FreeMasks();
  name = nullptr;
  index = 0;
  kind = kSpriteBitmap;
  vectorFromDataFile = 0;
}

bool CSprite::LoadFromChunk(const uint8_t* entry, const uint8_t* image, const uint8_t* chunkEnd) {
  Clear();
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(entry - file.image());
  if (!file.Has(at, kEntryFixedBytes)) {
    Runner_BadFile("a sprite entry (offset %llu) lies outside the file", static_cast<unsigned long long>(at));
    return false;
  }
  width = Word(entry, kEntryWidth);
  height = Word(entry, kEntryHeight);
  bboxLeft = Word(entry, kEntryLeft);
  bboxRight = Word(entry, kEntryRight);
  bboxBottom = Word(entry, kEntryBottom);
  bboxTop = Word(entry, kEntryTop);
  transparent = Word(entry, kEntryTransparent) != 0 ? 1 : 0;
  smooth = Word(entry, kEntrySmooth) != 0 ? 1 : 0;
  preload = Word(entry, kEntryPreload) != 0 ? 1 : 0;
  bboxMode = Word(entry, kEntryBBoxMode);
  precise = Word(entry, kEntryPrecise) != 0 ? 1 : 0;
  xOrigin = Word(entry, kEntryXOrigin);
  yOrigin = Word(entry, kEntryYOrigin);
  int32_t frames = Word(entry, kEntryFrames);

  if (frames == -1) {
    // The extended form: vector data or a skeleton follow.
    if (!file.Has(at, kEntryKindData)) {
      Runner_BadFile("a sprite entry (offset %llu): its extended form lies outside the file",
                     static_cast<unsigned long long>(at));
      return false;
    }
    kind = Word(entry, kEntryKind);
    frameCount = 0;
    if (kind == kSpriteVector)
      return LoadVectorFromChunk(entry + kEntryKindData, chunkEnd != nullptr ? chunkEnd : image + file.size(), at);
    if (kind == kSpriteSkeletal) return LoadSkeletonFromChunk(entry + kEntryKindData);
    return true;
  }
  if (frames < 0) {
    Runner_BadFile("a sprite entry (offset %llu) has %d frames", static_cast<unsigned long long>(at), frames);
    return false;
  }
  uint64_t pages = at + kEntryFixedBytes;
  uint64_t maskAt = pages + 4ull * static_cast<uint32_t>(frames);
  if (!file.Has(pages, 4ull * static_cast<uint32_t>(frames) + 4)) {
    Runner_BadFile("a sprite entry (offset %llu): its %d frames lie outside the file",
                   static_cast<unsigned long long>(at), frames);
    return false;
  }
  for (int32_t i = 0; i < frames; ++i) {
    uint32_t page = GameFile_Get32(image + pages + 4ull * static_cast<uint32_t>(i));
    if (page != 0 && !file.Has(page, kPageEntryBytes)) {
      Runner_BadFile("a sprite entry (offset %llu): frame %d's page entry lies outside the file",
                     static_cast<unsigned long long>(at), i);
      return false;
    }
  }
  int32_t masksInFile = Word(image, static_cast<uint32_t>(maskAt));
  // Every mask is kept: the precise tests take the image index modulo the mask count, so an index past the
  // frames reaches the masks past them. The file's size bounds how many there can be, except for masks of
  // no pixels, which take no bytes: those are all alike, and one stands for them.
  uint64_t rowBytes = width > 0 ? (static_cast<uint64_t>(width) + 7) / 8 : 0;
  uint64_t maskBytes = static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
  int32_t masksRead = maskBytes == 0 ? std::min(masksInFile, 1) : masksInFile;
  // The mask table is one block, whose size must fit the allocator's.
  if (static_cast<uint64_t>(std::max(masksRead, 0)) * sizeof(SpriteMask) >= UINT32_MAX) {
    Runner_BadFile("a sprite entry (offset %llu) has %d masks", static_cast<unsigned long long>(at), masksRead);
    return false;
  }
  if (masksInFile < 0 || (masksRead > 0 && (width < 0 || height < 0 || maskBytes > INT32_MAX ||
                                            !file.Has(maskAt + 4, rowBytes * static_cast<uint64_t>(height) *
                                                                      static_cast<uint64_t>(masksRead))))) {
    Runner_BadFile("a sprite entry (offset %llu): its %d masks of %d x %d pixels lie outside the file",
                   static_cast<unsigned long long>(at), masksRead, width, height);
    return false;
  }

  frameCount = frames;
  pageEntries = static_cast<TexturePageEntry**>(MEM_ALLOC(static_cast<uint32_t>(frames) * sizeof(void*) + 1, true));
  for (int32_t i = 0; i < frames; ++i) {
    uint32_t page = GameFile_Get32(image + pages + 4ull * static_cast<uint32_t>(i));
    // The entries stay where the file image holds them; the graphics module reads them in place.
    pageEntries[i] = page != 0 ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image) + page) : nullptr;
  }
  if (masksRead > 0) {
    separateMasks = masksInFile == frameCount ? 1 : 0;
    masks = static_cast<SpriteMask*>(MEM_ALLOC(static_cast<uint32_t>(masksRead) * sizeof(SpriteMask), true));
    maskCount = masksRead;
    // Each row starts on a new byte; the most significant bit is the leftmost pixel.
    const uint8_t* bits = image + maskAt + 4;
    for (int32_t m = 0; m < masksRead; ++m) {
      masks[m].size = static_cast<int32_t>(maskBytes);
      masks[m].pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(maskBytes) + 1, true));
      for (int32_t v = 0; v < height; ++v, bits += rowBytes)
        for (int32_t u = 0; u < width; ++u)
          masks[m].pixels[static_cast<int64_t>(v) * width + u] = (bits[u >> 3] >> (7 - (u & 7))) & 1;
    }
    hasMasks = 1;
  }
  boundingRadius = BoundingRadius(xOrigin, yOrigin, width, height);
  return true;
}

void CSprite::ComputeBoundingBox() {
  boundingRadius = kind == kSpriteVector ? VectorBoundingRadius() : BoundingRadius(xOrigin, yOrigin, width, height);
  if (bboxMode == kBBoxManual) return;
  bool fixed = false;
  if (bboxMode == kBBoxFullImage || transparent == 0) {
    bboxLeft = bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
    fixed = true;
  }
  if (frameCount == 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    fixed = true;
  }
  // Vector sprites take their box from their vector bounds, and their radius from that box.
  if (kind == kSpriteVector) {
    SetVectorBoundingBox();
    boundingRadius = VectorBoundingRadius();
  }
  if (kind == kSpriteVector || fixed) return;
  // Automatic and transparent: the union of the frames' opaque pixels; a frame with none adds nothing, so
  // a wholly transparent sprite keeps the inverted box.
  bboxLeft = width - 1;
  bboxTop = height - 1;
  bboxRight = 0;
  bboxBottom = 0;
  for (int32_t f = 0; f < bitmapCount; ++f) {
    const uint32_t* pixels = FramePixels(f);
    if (pixels == nullptr) continue;
    for (int32_t v = 0; v < height; ++v)
      for (int32_t u = 0; u < width; ++u) {
        if ((pixels[static_cast<int64_t>(v) * width + u] >> 24) == 0) continue;
        bboxLeft = std::min(bboxLeft, u);
        bboxTop = std::min(bboxTop, v);
        bboxRight = std::max(bboxRight, u);
        bboxBottom = std::max(bboxBottom, v);
      }
  }
}

void CSprite::SetBoundingBox(const SpriteRect& box) {
  if (bboxMode != kBBoxManual) return;
  bboxLeft = box.left;
  bboxTop = box.top;
  bboxRight = box.right;
  bboxBottom = box.bottom;
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
  if (static_cast<uint32_t>(mode) > 2 || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBoundingBox();
}

void CSprite::SetOrigin(int32_t x, int32_t y) {
  xOrigin = x;
  yOrigin = y;
  boundingRadius = kind == kSpriteVector ? VectorBoundingRadius() : BoundingRadius(xOrigin, yOrigin, width, height);
}

void CSprite::SetPrecise(bool flag) {
  uint8_t value = flag ? 1 : 0;
  if (value == precise) return;
  precise = value;
  if (kind == kSpriteBitmap) CreateMasks();
}

int32_t CSprite::GetTexture(int32_t frame) const {
  if (kind != kSpriteBitmap || frameCount <= 0) return -1;
  frame = Sprite_WrapFrame(frame, frameCount);
  if (pageEntries != nullptr && ownsPageEntries == 0) {
    const TexturePageEntry* entry = pageEntries[frame];
    return entry != nullptr ? GR_TPE_GetHandle(entry) : -1;
  }
  return frame < textureCount ? textureIds[frame] : -1;
}

SpriteRect CSprite::GetFrameBounds(int32_t frame) const {
  SpriteRect bounds = {0, 0, 0, 0};
  if (frame < 0 || frame >= frameCount) return bounds;
  if (kind == kSpriteVector) return VectorFrameBounds(frame);
  if (pageEntries != nullptr) {
    if (const TexturePageEntry* e = pageEntries[frame])
      bounds = {e->targetX, e->targetY, e->targetX + e->width, e->targetY + e->height};
    return bounds;
  }
  if (kind != kSpriteBitmap || frame >= bitmapCount || bitmaps[frame] == nullptr) return bounds;
  if (int32_t* opaque = bitmaps[frame]->GetOpaqueBounds()) {
    bounds = {opaque[0], opaque[1], opaque[2], opaque[3]};
    MemoryManager_Free(opaque);
  }
  return bounds;
}

TBitmap* CSprite::SaveFrame(int32_t frame) const {
  if (kind != kSpriteBitmap || frame < 0 || frame >= frameCount || frame >= bitmapCount || bitmaps[frame] == nullptr)
    return nullptr;
  return bitmaps[frame]->ToTBitmap32();
}
