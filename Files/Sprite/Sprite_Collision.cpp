// Collision masks (from frame alpha, from shapes, from run-length data) and the precise tests that map
// room pixels into a sprite's frame under the instance's position, scale and rotation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Debug/Debug_Profiler.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The precise tests treat an angle this close to 0 as none.
constexpr float kNoAngle = 0.0001f;

// sin and cos of the negated angle, each rounded to single precision.
struct Rotation {
  float s = 0, c = 1;
};
Rotation RotationOf(float angle) {
  auto a = static_cast<float>(-static_cast<double>(angle) * 3.1415927410125732 / 180.0);
  return {static_cast<float>(std::sin(static_cast<double>(a))), static_cast<float>(std::cos(static_cast<double>(a)))};
}

// Frame pixel coordinates from the floor form: computed in double, rounded to single, floored. False when
// the pixel lies outside the frame (a scale of 0 gives an infinite or undefined value: never inside).
inline bool FloorForm(double dx, double dy, const Rotation& r, float xscale, float yscale, const CSprite* sprite,
                      int32_t* u, int32_t* v) {
  float fu = std::floor(static_cast<float>((dy * r.s + dx * r.c) / xscale + sprite->xOrigin));
  float fv = std::floor(static_cast<float>((dy * r.c - dx * r.s) / yscale + sprite->yOrigin));
  if (!(fu >= 0 && fu < static_cast<float>(sprite->width) && fv >= 0 && fv < static_cast<float>(sprite->height)))
    return false;
  *u = static_cast<int32_t>(fu);
  *v = static_cast<int32_t>(fv);
  return true;
}

// The truncation form of the sprite test: truncated toward zero, so values just above -1 land in column or
// row 0.
inline bool TruncForm(double tu, double tv, const CSprite* sprite, int32_t* u, int32_t* v) {
  if (!(tu > -1.0 && tu < sprite->width && tv > -1.0 && tv < sprite->height)) return false;
  *u = static_cast<int32_t>(tu);
  *v = static_cast<int32_t>(tv);
  return true;
}

inline bool Inside(int64_t u, int64_t v, const CSprite* sprite) {
  return u >= 0 && u < sprite->width && v >= 0 && v < sprite->height;
}

inline uint8_t MaskByte(const uint8_t* mask, const CSprite* sprite, int32_t u, int32_t v) {
  return mask[static_cast<int64_t>(v) * sprite->width + u];
}

// Whether ((x - cx) / rx)^2 + ((y - cy) / ry)^2 is at most 1, without dividing by a radius of 0: there a
// zero offset gives an undefined term (which the sum keeps: not greater than 1) and any other an infinite
// one.
bool WithinEllipse(double dx, double rx, double dy, double ry) {
  bool xUndefined = rx == 0 && dx == 0, yUndefined = ry == 0 && dy == 0;
  if (xUndefined || yUndefined) return true;
  if (rx == 0 || ry == 0) return false;
  double a = dx / rx, b = dy / ry;
  return !(a * a + b * b > 1);
}

// The overlap of two boxes, edges included; empty when left > right or top > bottom.
struct Overlap {
  int64_t left, top, right, bottom;
};
Overlap OverlapOf(const SpriteRect& a, const SpriteRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Whether the sprite's mask is set under the room pixel (X, Y) for an instance at (x, y): read straight off
// the mask when the instance is neither scaled nor turned (whole), else through the floor form.
bool MaskSetAt(const CSprite* sprite, const uint8_t* mask, bool whole, const Rotation& r, float xscale, float yscale,
               int32_t x, int32_t y, int64_t X, int64_t Y) {
  if (whole) {
    int64_t u = sprite->xOrigin - x + X, v = sprite->yOrigin - y + Y;
    return Inside(u, v, sprite) && MaskByte(mask, sprite, static_cast<int32_t>(u), static_cast<int32_t>(v)) == 1;
  }
  int32_t u, v;
  return FloorForm(static_cast<double>(X - x), static_cast<double>(Y - y), r, xscale, yscale, sprite, &u, &v) &&
         MaskByte(mask, sprite, u, v) == 1;
}

}  // namespace

const uint8_t* CSprite::MaskOf(int32_t frame) const {
  if (hasMasks == 0 || maskCount <= 0) return nullptr;
  int32_t m = frame % maskCount;
  if (m < 0) m += maskCount;
  return masks[m].pixels;
}

// ---------------------------------------------------------------------------------------------------------
// Masks

namespace {

// width x height as a mask size; false when that does not fit a mask.
bool MaskSize(int32_t width, int32_t height, int32_t* size) {
  if (width < 0 || height < 0) return false;
  int64_t bytes = static_cast<int64_t>(width) * height;
  if (bytes > INT32_MAX - 1) return false;
  *size = static_cast<int32_t>(bytes);
  return true;
}

void AllocateMasks(CSprite* sprite, int32_t count, int32_t size) {
  sprite->masks = static_cast<SpriteMask*>(MEM_ALLOC(static_cast<uint32_t>(count) * sizeof(SpriteMask) + 1, true));
  sprite->maskCount = count;
  for (int32_t i = 0; i < count; ++i) {
    sprite->masks[i].size = size;
    sprite->masks[i].pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(size) + 1, true));
  }
}

}  // namespace

void CSprite::CreateMasks() {
  if (hasMasks != 0) FreeMasks();
  int32_t size = 0;
  if (precise == 0 || transparent == 0 || frameCount <= 0 || kind != kSpriteBitmap || bitmapCount < frameCount ||
      !MaskSize(width, height, &size))
    return;
  AllocateMasks(this, frameCount, size);
  for (int32_t f = 0; f < frameCount; ++f)
    if (const uint32_t* pixels = FramePixels(f))
      for (int32_t p = 0; p < size; ++p) masks[f].pixels[p] = (pixels[p] >> 24) != 0 ? 1 : 0;
  hasMasks = 1;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const SpriteRect& rectangle, int32_t maskKind,
                               uint32_t tolerance) {
  if (kind == kSpriteVector || kind == kSpriteSkeletal) return;
  if (hasMasks != 0) FreeMasks();
  // Frames that live on the file's texture pages have no pixels to build masks from.
  int32_t size = 0;
  if (frameCount <= 0 || bitmapCount < frameCount || !MaskSize(width, height, &size)) return;
  AllocateMasks(this, frameCount, size);
  if (mode == kBBoxAutomatic || mode == kBBoxFullImage) {
    bboxLeft = bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  } else if (mode == kBBoxManual) {
    bboxLeft = rectangle.left;
    bboxTop = rectangle.top;
    bboxRight = rectangle.right;
    bboxBottom = rectangle.bottom;
  }
  // Combined masks: every later frame's mask holds frame 0's solid pixels as well as its own.
  for (int32_t f = 0; f < frameCount; ++f)
    BuildMask(separate || f == 0 ? nullptr : masks[0].pixels, masks[f].pixels, FramePixels(f), maskKind, tolerance);
  hasMasks = 1;
}

void CSprite::BuildMask(const uint8_t* previous, uint8_t* out, const uint32_t* pixels, int32_t maskKind,
                        uint32_t tolerance) const {
  int64_t size = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
  if (maskKind == kMaskPrecise) {
    // The tolerance meets the alpha in its top-byte position: 0..16777215 all make any alpha above 0 solid.
    for (int64_t p = 0; p < size; ++p) out[p] = pixels != nullptr && (pixels[p] & 0xFF000000u) > tolerance ? 1 : 0;
  } else {
    std::memset(out, 0, static_cast<size_t>(size));
    int32_t l = bboxLeft, t = bboxTop, r = bboxRight, b = bboxBottom;
    int32_t cx = (l + r) / 2, cy = (t + b) / 2;
    float rx = static_cast<float>(cx - l) + 0.5f, ry = static_cast<float>(cy - t) + 0.5f;
    // Only pixels of the box that lie in the frame are written.
    int32_t u0 = std::max(l, 0), u1 = std::min(r, width - 1), v0 = std::max(t, 0), v1 = std::min(b, height - 1);
    for (int32_t v = v0; v <= v1; ++v)
      for (int32_t u = u0; u <= u1; ++u) {
        uint8_t solid = 0;
        if (maskKind == kMaskRectangle) {
          solid = 1;
        } else if (maskKind == kMaskEllipse) {
          if (!(rx > 0 && ry > 0)) continue;
          double a = (u - cx) / static_cast<double>(rx), c = (v - cy) / static_cast<double>(ry);
          solid = a * a + c * c < 1 ? 1 : 0;
        } else if (maskKind == kMaskDiamond) {
          if (!(rx > 0 && ry > 0)) continue;
          auto a = static_cast<float>((u - cx) / static_cast<double>(rx));
          auto c = static_cast<float>((v - cy) / static_cast<double>(ry));
          solid = std::fabs(a) + std::fabs(c) < 1 ? 1 : 0;
        }
        out[static_cast<int64_t>(v) * width + u] = solid;
      }
  }
  if (previous != nullptr)
    for (int64_t p = 0; p < size; ++p)
      if (previous[p] != 0) out[p] = 1;
}

void CSprite::MasksFromRuns(const uint8_t* const* runs, const int32_t* lengths, int32_t count) {
  if (hasMasks != 0) FreeMasks();
  int32_t size = 0;
  if (precise == 0 || count <= 0 || !MaskSize(width, height, &size)) return;
  AllocateMasks(this, count, size);
  for (int32_t m = 0; m < count; ++m) {
    uint8_t* out = masks[m].pixels;
    int32_t at = 0;
    for (int32_t i = 0; i < lengths[m] && at < size; ++i) {
      uint8_t byte = runs[m][i];
      int32_t run = std::min((byte & 0x7F) + 1, size - at);
      std::memset(out + at, byte >> 7, static_cast<size_t>(run));
      at += run;
    }
  }
  hasMasks = 1;
}

// ---------------------------------------------------------------------------------------------------------
// Precise tests

bool CSprite::PreciseCollideSprite(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                   float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                   const SpriteRect& otherBox, int32_t otherX, int32_t otherY, float otherXScale,
                                   float otherYScale, float otherAngle) const {
  ProfilerScope scope(kProfilePreciseCollision);
  if (frameCount <= 0 || other->frameCount <= 0) return false;
  const uint8_t* mask1 = MaskOf(frame);
  const uint8_t* mask2 = other->MaskOf(otherFrame);
  Overlap o = OverlapOf(box, otherBox);
  const int64_t left = o.left, top = o.top, right = o.right, bottom = o.bottom;

  auto ix1 = static_cast<float>(1.0 / xscale), iy1 = static_cast<float>(1.0 / yscale);
  auto ix2 = static_cast<float>(1.0 / otherXScale), iy2 = static_cast<float>(1.0 / otherYScale);
  // A sprite without masks counts every pixel of its frame as solid.
  auto solid1 = [&](int32_t u, int32_t v) { return mask1 == nullptr || MaskByte(mask1, this, u, v) != 0; };
  auto solid2 = [&](int32_t u, int32_t v) { return mask2 == nullptr || MaskByte(mask2, other, u, v) != 0; };

  if (ix1 == 1 && iy1 == 1 && ix2 == 1 && iy2 == 1 && angle == 0 && otherAngle == 0) {
    // The common case: integers only.
    for (int64_t X = left; X <= right; ++X)
      for (int64_t Y = top; Y <= bottom; ++Y) {
        int64_t u1 = xOrigin + X - x, v1 = yOrigin + Y - y;
        if (!Inside(u1, v1, this) || !solid1(static_cast<int32_t>(u1), static_cast<int32_t>(v1))) continue;
        int64_t u2 = other->xOrigin + X - otherX, v2 = other->yOrigin + Y - otherY;
        if (Inside(u2, v2, other) && solid2(static_cast<int32_t>(u2), static_cast<int32_t>(v2))) return true;
      }
    return false;
  }
  Rotation r1 = angle == 0 && otherAngle == 0 ? Rotation{} : RotationOf(angle);
  Rotation r2 = angle == 0 && otherAngle == 0 ? Rotation{} : RotationOf(otherAngle);
  for (int64_t X = left; X <= right; ++X)
    for (int64_t Y = top; Y <= bottom; ++Y) {
      double dx = static_cast<double>(X - x), dy = static_cast<double>(Y - y);
      int32_t u1, v1;
      if (!TruncForm((dy * r1.s + dx * r1.c) * ix1 + xOrigin, (dy * r1.c - dx * r1.s) * iy1 + yOrigin, this, &u1,
                     &v1) ||
          !solid1(u1, v1))
        continue;
      dx = static_cast<double>(X - otherX);
      dy = static_cast<double>(Y - otherY);
      int32_t u2, v2;
      if (TruncForm((dy * r2.s + dx * r2.c) * ix2 + other->xOrigin, (dy * r2.c - dx * r2.s) * iy2 + other->yOrigin,
                    other, &u2, &v2) &&
          solid2(u2, v2))
        return true;
    }
  return false;
}

bool CSprite::PreciseCollidePoint(int32_t frame, const SpriteRect&, int32_t x, int32_t y, float xscale, float yscale,
                                  float angle, int32_t px, int32_t py) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  double dx = static_cast<double>(px) - x, dy = static_cast<double>(py) - y;
  int32_t u, v;
  if (std::fabs(angle) < kNoAngle) {
    float fu = std::floor(static_cast<float>(dx / xscale + xOrigin));
    float fv = std::floor(static_cast<float>(dy / yscale + yOrigin));
    if (!(fu >= 0 && fu < static_cast<float>(width) && fv >= 0 && fv < static_cast<float>(height))) return false;
    u = static_cast<int32_t>(fu);
    v = static_cast<int32_t>(fv);
  } else if (!FloorForm(dx, dy, RotationOf(angle), xscale, yscale, this, &u, &v)) {
    return false;
  }
  return MaskByte(mask, this, u, v) != 0;
}

bool CSprite::PreciseCollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                      float yscale, float angle, const SpriteRect& rectangle) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  Overlap o = OverlapOf(box, rectangle);
  bool whole = xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
  Rotation r = RotationOf(angle);
  for (int64_t X = o.left; X <= o.right; ++X)
    for (int64_t Y = o.top; Y <= o.bottom; ++Y)
      if (MaskSetAt(this, mask, whole, r, xscale, yscale, x, y, X, Y)) return true;
  return false;
}

bool CSprite::PreciseCollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                    float yscale, float angle, const SpriteRect& rectangle) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  Overlap o = OverlapOf(box, rectangle);
  auto cx = static_cast<float>((rectangle.left + rectangle.right) / 2);
  auto rx = static_cast<float>((rectangle.right - rectangle.left) / 2);
  auto cy = static_cast<float>((rectangle.top + rectangle.bottom) / 2);
  auto ry = static_cast<float>((rectangle.bottom - rectangle.top) / 2);
  bool whole = xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
  Rotation r = RotationOf(angle);
  for (int64_t X = o.left; X <= o.right; ++X)
    for (int64_t Y = o.top; Y <= o.bottom; ++Y)
      if (WithinEllipse(static_cast<double>(X) - cx, rx, static_cast<double>(Y) - cy, ry) &&
          MaskSetAt(this, mask, whole, r, xscale, yscale, x, y, X, Y))
        return true;
  return false;
}

bool CSprite::PreciseCollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                                 float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  if (x1 == x2 || y1 == y2)
    return PreciseCollideRectangle(frame, box, x, y, xscale, yscale, angle,
                                   {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  Rotation r = RotationOf(angle);
  auto hit = [&](double dx, double dy) {
    int32_t u, v;
    return FloorForm(dx, dy, r, xscale, yscale, this, &u, &v) && MaskByte(mask, this, u, v) == 1;
  };
  // Sampled at whole room pixels along the longer axis; the other coordinate keeps its fraction.
  if (std::abs(static_cast<int64_t>(x2) - x1) < std::abs(static_cast<int64_t>(y2) - y1)) {
    int64_t xa = x1, ya = y1, xb = x2, yb = y2;
    if (y2 < y1) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    auto slope = static_cast<float>(static_cast<double>(xb - xa) / static_cast<double>(yb - ya));
    for (int64_t Y = std::max<int64_t>(box.top, ya); Y <= std::min<int64_t>(box.bottom, yb); ++Y)
      if (hit(static_cast<double>(Y - ya) * slope + static_cast<double>(xa - x), static_cast<double>(Y - y)))
        return true;
    return false;
  }
  int64_t xa = x1, ya = y1, xb = x2, yb = y2;
  if (x2 < x1) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  auto slope = static_cast<float>(static_cast<double>(yb - ya) / static_cast<double>(xb - xa));
  for (int64_t X = std::max<int64_t>(box.left, xa); X <= std::min<int64_t>(box.right, xb); ++X)
    if (hit(static_cast<double>(X - x), static_cast<double>(X - xa) * slope + static_cast<double>(ya - y))) return true;
  return false;
}
