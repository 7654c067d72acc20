// Collision masks (from frame alpha, from shapes, from run-length data) and the precise tests that map
// room pixels into a sprite's frame under the instance's position, scale and rotation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The precise tests treat an angle this close to 0 as none.
constexpr float kNoAngle = 0.0001f;

// v rounded to single precision and held in double, as the mappings compute. Out of line, so that the
// optimizer rounds each value on its own: GCC 12 at -O2 and above turns two such roundings side by side into
// one vector narrowing and widening and then folds both away, leaving the unrounded doubles (a sine of
// -0.999999999999999 for -1 puts pixels on the wrong side of a frame edge). A call costs less here than a
// store through volatile, whose stack slot made the walks spill registers.
[[gnu::noinline]] double Single(double v) { return static_cast<float>(v); }

// sin and cos of the negated angle, the angle and each result rounded to single precision.
struct Rotation {
  double s = 0, c = 1;
};
Rotation RotationOf(float angle) {
  double a = Single(-static_cast<double>(angle) * 3.1415927410125732 / 180.0);
  return {Single(std::sin(a)), Single(std::cos(a))};
}

// Room rows (or runs of rows) and line steps a precise test walks between two looks at the shut-down
// signal: a scaled mask's overlap may be billions of pixels.
constexpr uint32_t kRowsPerLook = 64;
constexpr uint32_t kStepsPerLook = 4096;

// A frame pixel as the precise tests group room pixels by it: column and row, -1 before the frame and width
// (height) past it. Along a room row (or a line) each of the two moves one way only, so two places with one
// key have it all the way between them.
struct FrameKey {
  int32_t u, v;
  bool operator==(const FrameKey&) const = default;
};

// A floored single-precision position (the floor form); the integer below size when inside.
inline int32_t FloorKey(float f, int32_t size) {
  if (!(f >= 0)) return -1;
  if (!(f < static_cast<float>(size))) return size;
  return static_cast<int32_t>(f);
}

// The truncation form: truncated toward zero, so values just above -1 land in column or row 0.
inline int32_t TruncKey(double t, int32_t size) {
  if (!(t > -1.0)) return -1;
  if (!(t < size)) return size;
  return static_cast<int32_t>(t);
}

// Where a room pixel falls in a frame under the floor form (the shape tests) and under the truncation form
// (the sprite test), before it is cut to a frame pixel.
struct FloorPosition {
  float u, v;
};
struct TruncPosition {
  double u, v;
};

// Whether a scale gives frame positions through the floor form: 0 and NaN put every pixel outside the frame.
inline bool GivesPositions(float scale) { return scale != 0 && !std::isnan(scale); }

// Whether a room row (or a line) crosses a mask's frame pixels in runs long enough that finding each run's
// end (about twice the logarithm of its length in looks at the frame) costs less than looking at each of
// its pixels: from frame pixels about a dozen room pixels across, measured. Below that a row is walked
// pixel by pixel.
inline bool LongRuns(float xscale, float yscale) { return std::fabs(xscale) >= 12 && std::fabs(yscale) >= 12; }

inline uint8_t MaskByte(const uint8_t* mask, const CSprite* sprite, int32_t u, int32_t v) {
  return mask[static_cast<int64_t>(v) * sprite->width + u];
}

// The mask byte at a position inside the frame.
template <typename Position>
inline uint8_t MaskByte(const uint8_t* mask, const CSprite* sprite, const Position& p) {
  return MaskByte(mask, sprite, static_cast<int32_t>(p.u), static_cast<int32_t>(p.v));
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

// The part of the overlap over the frame of a sprite neither scaled nor turned at (x, y): where its mask
// can be read straight off, the room pixel (X, Y) on the frame pixel (X - left, Y - top) of the frame's
// room place (left, top).
struct WholePlacement {
  Overlap frame;

  WholePlacement(const CSprite* sprite, int32_t x, int32_t y) {
    int64_t left = static_cast<int64_t>(x) - sprite->xOrigin, top = static_cast<int64_t>(y) - sprite->yOrigin;
    frame = {left, top, left + sprite->width - 1, top + sprite->height - 1};
  }
  Overlap Over(const Overlap& o) const {
    return {std::max(o.left, frame.left), std::max(o.top, frame.top), std::min(o.right, frame.right),
            std::min(o.bottom, frame.bottom)};
  }
  uint8_t Byte(const uint8_t* mask, const CSprite* sprite, int64_t X, int64_t Y) const {
    return MaskByte(mask, sprite, static_cast<int32_t>(X - frame.left), static_cast<int32_t>(Y - frame.top));
  }
};

// An instance's mask under the floor form (the shape tests), scaled or turned: where the room pixel (X, Y), or
// the offset (dx, dy) from the instance at (x, y), falls in the frame: computed in double, rounded to single,
// floored. Its numbers are held as the form reads them (each exact there), so that a walk converts none.
struct FloorPlacement {
  const CSprite* sprite;
  double s, c, xscale, yscale, xOrigin, yOrigin;
  float width, height;
  int64_t x, y;

  FloorPlacement(const CSprite* sprite, const Rotation& r, float xscale, float yscale, int32_t x, int32_t y)
      : sprite(sprite), s(r.s), c(r.c), xscale(xscale), yscale(yscale), xOrigin(sprite->xOrigin),
        yOrigin(sprite->yOrigin), width(static_cast<float>(sprite->width)),
        height(static_cast<float>(sprite->height)), x(x), y(y) {}
  FloorPosition Offset(double dx, double dy) const {
    return {std::floor(static_cast<float>((dy * s + dx * c) / xscale + xOrigin)),
            std::floor(static_cast<float>((dy * c - dx * s) / yscale + yOrigin))};
  }
  FloorPosition At(int64_t X, int64_t Y) const { return Offset(static_cast<double>(X - x), static_cast<double>(Y - y)); }
  bool Inside(const FloorPosition& p) const { return p.u >= 0 && p.u < width && p.v >= 0 && p.v < height; }
  FrameKey Key(const FloorPosition& p) const { return {FloorKey(p.u, sprite->width), FloorKey(p.v, sprite->height)}; }
};

// An instance's mask under the truncation form (the sprite test): truncated toward zero, so values just above
// -1 land in column or row 0. Its numbers are held in double, as the form computes.
struct TruncPlacement {
  const CSprite* sprite;
  double s, c, ix, iy, xOrigin, yOrigin, width, height;
  int64_t x, y;

  // ix and iy are the reciprocal scales.
  TruncPlacement(const CSprite* sprite, const Rotation& r, double ix, double iy, int32_t x, int32_t y)
      : sprite(sprite), s(r.s), c(r.c), ix(ix), iy(iy), xOrigin(sprite->xOrigin), yOrigin(sprite->yOrigin),
        width(sprite->width), height(sprite->height), x(x), y(y) {}
  TruncPosition At(int64_t X, int64_t Y) const {
    double dx = static_cast<double>(X - x), dy = static_cast<double>(Y - y);
    return {(dy * s + dx * c) * ix + xOrigin, (dy * c - dx * s) * iy + yOrigin};
  }
  bool Inside(const TruncPosition& p) const { return p.u > -1.0 && p.u < width && p.v > -1.0 && p.v < height; }
  FrameKey Key(const TruncPosition& p) const { return {TruncKey(p.u, sprite->width), TruncKey(p.v, sprite->height)}; }
  // An infinite or NaN reciprocal scale puts every pixel outside the frame.
  bool GivesPositions() const { return std::isfinite(ix) && std::isfinite(iy); }
};

// The frame pixels of two masks under one room pixel.
struct FrameKeys {
  FrameKey a, b;
  bool operator==(const FrameKeys&) const = default;
};

// Visits the runs of [first, last] over which key(p) keeps one value, in order, calling visit(runFirst,
// runLast) until it answers true. The key must move one way only along the range; a run's end is found by
// steps that double, then halve. A range of at most `direct` places is visited place by place without the
// key.
template <typename Key, typename Visit>
bool ForEachRun(int64_t first, int64_t last, int64_t direct, const Key& key, const Visit& visit) {
  if (last - first < direct) {
    for (int64_t p = first; p <= last; ++p)
      if (visit(p, p)) return true;
    return false;
  }
  for (int64_t p = first; p <= last;) {
    auto k = key(p);
    int64_t same = p, differs = last + 1;
    for (int64_t step = 1; same + step < differs; step *= 2) {
      if (!(key(same + step) == k)) {
        differs = same + step;
        break;
      }
      same += step;
    }
    while (differs - same > 1) {
      int64_t middle = same + (differs - same) / 2;
      if (key(middle) == k) same = middle;
      else differs = middle;
    }
    if (visit(p, same)) return true;
    p = same + 1;
  }
  return false;
}

// Whether hit(X, Y) holds for a pixel of the overlap, row by row: the walk where no grouping pays. False
// once the shut-down signal came.
template <typename Hit>
bool SearchPixels(const Overlap& o, const Hit& hit) {
  VMLongLoop loop(kRowsPerLook);
  for (int64_t Y = o.top; Y <= o.bottom; ++Y) {
    if (loop.Ending()) return false;
    for (int64_t X = o.left; X <= o.right; ++X)
      if (hit(X, Y)) return true;
  }
  return false;
}

// Whether hit(X, Y) holds for a block of the overlap whose pixels all have one key(X, Y), the frame pixels
// they fall on, tried at the block's pixel nearest (cx, cy). A scaled mask covers the overlap in blocks of
// one frame pixel each, so the work follows the mask's own pixels, not the overlap's. Rows go in runs of one
// key (taken at the overlap's left column), columns in runs of the key on the row's top; a side no longer
// than its direct count is walked pixel by pixel. False once the shut-down signal came.
template <typename Key, typename Hit>
bool SearchRuns(const Overlap& o, int64_t directColumns, int64_t directRows, const Key& key, int64_t cx, int64_t cy,
                const Hit& hit) {
  VMLongLoop loop(kRowsPerLook);
  bool cut = false;
  bool found = ForEachRun(
      o.top, o.bottom, directRows, [&](int64_t Y) { return key(o.left, Y); },
      [&](int64_t top, int64_t bottom) {
        if (loop.Ending()) return cut = true;
        int64_t Y = std::clamp(cy, top, bottom);
        return ForEachRun(
            o.left, o.right, directColumns, [&](int64_t X) { return key(X, top); },
            [&](int64_t left, int64_t right) { return hit(std::clamp(cx, left, right), Y); });
      });
  return found && !cut;
}

// The precise tests' search of an overlap: pixel by pixel where it is no larger than the mask, so that no
// grouping can pay, else in blocks. Turned, rows do not go in runs: a frame row depends on the room column too.
template <typename Key, typename Hit>
bool SearchBlocks(const Overlap& o, bool upright, int64_t directColumns, int64_t directRows, const Key& key,
                  int64_t cx, int64_t cy, const Hit& hit) {
  if (!upright) directRows = INT64_MAX;
  if (o.bottom - o.top < directRows && o.right - o.left < directColumns) return SearchPixels(o, hit);
  return SearchRuns(o, directColumns, directRows, key, cx, cy, hit);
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
  double ix1 = Single(1.0 / xscale), iy1 = Single(1.0 / yscale);
  double ix2 = Single(1.0 / otherXScale), iy2 = Single(1.0 / otherYScale);
  // A sprite without masks counts every pixel of its frame as solid.
  if (ix1 == 1 && iy1 == 1 && ix2 == 1 && iy2 == 1 && angle == 0 && otherAngle == 0) {
    // The common case: both read their frames at integer offsets, over the part of the overlap on both.
    WholePlacement mine(this, x, y), theirs(other, otherX, otherY);
    return SearchPixels(theirs.Over(mine.Over(o)), [&](int64_t X, int64_t Y) {
      return (mask1 == nullptr || mine.Byte(mask1, this, X, Y) != 0) &&
             (mask2 == nullptr || theirs.Byte(mask2, other, X, Y) != 0);
    });
  }
  Rotation r1 = angle == 0 && otherAngle == 0 ? Rotation{} : RotationOf(angle);
  Rotation r2 = angle == 0 && otherAngle == 0 ? Rotation{} : RotationOf(otherAngle);
  TruncPlacement mine{this, r1, ix1, iy1, x, y};
  TruncPlacement theirs{other, r2, ix2, iy2, otherX, otherY};
  if (!mine.GivesPositions() || !theirs.GivesPositions()) return false;
  auto solid = [](const TruncPlacement& p, const uint8_t* mask, int64_t X, int64_t Y) {
    TruncPosition at = p.At(X, Y);
    return p.Inside(at) && (mask == nullptr || MaskByte(mask, p.sprite, at) != 0);
  };
  int64_t directColumns =
      LongRuns(xscale, yscale) && LongRuns(otherXScale, otherYScale) ? std::max(width, other->width) : INT64_MAX;
  // Every pixel of a block decides it alike.
  return SearchBlocks(
      o, r1.s == 0 && r2.s == 0, directColumns, std::max(height, other->height),
      [&](int64_t X, int64_t Y) { return FrameKeys{mine.Key(mine.At(X, Y)), theirs.Key(theirs.At(X, Y))}; }, 0, 0,
      [&](int64_t X, int64_t Y) { return solid(mine, mask1, X, Y) && solid(theirs, mask2, X, Y); });
}

bool CSprite::PreciseCollidePoint(int32_t frame, const SpriteRect&, int32_t x, int32_t y, float xscale, float yscale,
                                  float angle, int32_t px, int32_t py) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  // Unturned, the rotation leaves both offsets as they are.
  FloorPlacement p(this, std::fabs(angle) < kNoAngle ? Rotation{} : RotationOf(angle), xscale, yscale, x, y);
  FloorPosition at = p.At(px, py);
  return p.Inside(at) && MaskByte(mask, this, at) != 0;
}

namespace {

// The shape tests' search: the room pixels of the overlap of the box and the shape's rectangle where the
// mask is set and within(X, Y) holds. within must be decided, over a block of pixels that share a frame
// pixel, by the block's pixel nearest (cx, cy). Neither scaled nor turned (whole), the mask is read straight
// off the frame.
template <typename Within>
bool SearchMask(const CSprite* sprite, const uint8_t* mask, bool whole, float angle, float xscale, float yscale,
                int32_t x, int32_t y, const Overlap& o, int64_t cx, int64_t cy, const Within& within) {
  if (whole) {
    WholePlacement p(sprite, x, y);
    return SearchPixels(p.Over(o),
                        [&](int64_t X, int64_t Y) { return p.Byte(mask, sprite, X, Y) == 1 && within(X, Y); });
  }
  if (!GivesPositions(xscale) || !GivesPositions(yscale)) return false;
  FloorPlacement p(sprite, RotationOf(angle), xscale, yscale, x, y);
  int64_t directColumns = LongRuns(xscale, yscale) ? sprite->width : INT64_MAX;
  return SearchBlocks(
      o, p.s == 0, directColumns, sprite->height, [&](int64_t X, int64_t Y) { return p.Key(p.At(X, Y)); }, cx, cy,
      [&](int64_t X, int64_t Y) {
        if (!within(X, Y)) return false;
        FloorPosition at = p.At(X, Y);
        return p.Inside(at) && MaskByte(mask, sprite, at) == 1;
      });
}

}  // namespace

bool CSprite::PreciseCollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                      float yscale, float angle, const SpriteRect& rectangle) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  bool whole = xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
  return SearchMask(this, mask, whole, angle, xscale, yscale, x, y, OverlapOf(box, rectangle), 0, 0,
                    [](int64_t, int64_t) { return true; });
}

bool CSprite::PreciseCollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                    float yscale, float angle, const SpriteEllipse& ellipse) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  // The centre and radii are single reals, whole numbers all.
  double cx = Single(ellipse.centreX), rx = Single(ellipse.halfWidth);
  double cy = Single(ellipse.centreY), ry = Single(ellipse.halfHeight);
  bool whole = xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
  // The sum of the two squared terms only grows away from the centre, so of a block the pixel nearest the
  // centre decides; a centre past the 32-bit range has the nearest pixels of the range's edge.
  auto nearest = [](double c) { return static_cast<int64_t>(std::clamp<double>(c, INT32_MIN, INT32_MAX)); };
  return SearchMask(this, mask, whole, angle, xscale, yscale, x, y, OverlapOf(box, ellipse.walked), nearest(cx),
                    nearest(cy), [&](int64_t X, int64_t Y) {
                      return WithinEllipse(static_cast<double>(X) - cx, rx, static_cast<double>(Y) - cy, ry);
                    });
}

bool CSprite::PreciseCollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                                 float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const uint8_t* mask = MaskOf(frame);
  if (mask == nullptr) return true;
  if (frameCount <= 0) return false;
  if (x1 == x2 || y1 == y2)
    return PreciseCollideRectangle(frame, box, x, y, xscale, yscale, angle,
                                   {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  if (!GivesPositions(xscale) || !GivesPositions(yscale)) return false;
  FloorPlacement p(this, RotationOf(angle), xscale, yscale, x, y);
  // Sampled at whole room pixels along the longer axis; the other coordinate keeps its fraction.
  bool steep = std::abs(static_cast<int64_t>(x2) - x1) < std::abs(static_cast<int64_t>(y2) - y1);
  int64_t xa = x1, ya = y1, xb = x2, yb = y2;
  if (steep ? y2 < y1 : x2 < x1) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  // Along the longer axis a step is a room column (row); across it the line's place, with the slope a single
  // real.
  double slope = steep ? Single(static_cast<double>(xb - xa) / static_cast<double>(yb - ya))
                       : Single(static_cast<double>(yb - ya) / static_cast<double>(xb - xa));
  int64_t start = steep ? ya : xa, origin = steep ? y : x;
  double across = static_cast<double>(steep ? xa - x : ya - y);
  auto at = [&](int64_t step) {
    double a = static_cast<double>(step - start) * slope + across, b = static_cast<double>(step - origin);
    return steep ? p.Offset(a, b) : p.Offset(b, a);
  };
  int64_t first = steep ? std::max<int64_t>(box.top, ya) : std::max<int64_t>(box.left, xa);
  int64_t last = steep ? std::min<int64_t>(box.bottom, yb) : std::min<int64_t>(box.right, xb);
  // Unturned, both frame coordinates move one way along the line: the steps go in runs of one frame pixel.
  int64_t direct = p.s == 0 && LongRuns(xscale, yscale) ? std::max(width, height) : INT64_MAX;
  VMLongLoop loop(kStepsPerLook);
  bool cut = false;
  bool found = ForEachRun(
      first, last, direct, [&](int64_t step) { return p.Key(at(step)); },
      [&](int64_t step, int64_t) {
        if (loop.Ending()) return cut = true;
        FloorPosition position = at(step);
        return p.Inside(position) && MaskByte(mask, this, position) == 1;
      });
  return found && !cut;
}
