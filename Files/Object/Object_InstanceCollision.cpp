// The instance's bounding box, computed lazily from its mask sprite, position, scale and angle, and the
// collision tests built on it: point, rectangle, ellipse, line and instance against instance, each with an
// optional precise stage that asks the sprite's mask. Every rejection by box comes before any pixel work.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Files/Animation/Animation_Main.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"

namespace {

constexpr float kPi = 3.1415927f;

inline int32_t Near(double v) { return Real_RoundInt32(v); }

// A rectangle's edge as a room pixel, cut to the range boxes lie in first: converted whole, a rectangle
// reaching far past every instance (a query of "anywhere" over +-1e10) would come to INT32_MIN and hold none.
inline int32_t NearEdge(double v) {
  return Near(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// v with the infinities taken as the largest floats, so that a line's direction and an ellipse's centre and
// half sides stay numbers.
inline double Bounded(float v) { return std::clamp(v, -FLT_MAX, FLT_MAX); }

// An ellipse's edge as a whole number of room pixels, held whole however far it lies: cut to the 32-bit range
// as the rectangle's are, a far ellipse would become the one inscribed in the cut rectangle, missing instances
// in the true one near the range's corners and holding others beside its far tips.
inline double NearWhole(float v) { return std::nearbyint(Bounded(v)); }

// A shape with a NaN corner meets nothing (the box test's comparisons, and min and max, would let some pass).
inline bool HasNaN(float x1, float y1, float x2, float y2) {
  return std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2);
}

// A box edge: v to the nearest integer; false when that lies outside the 32-bit range or v is NaN.
inline bool Edge(double v, int32_t* edge) {
  int64_t e = Real_RoundInt64(v);
  if (e < INT32_MIN || e > INT32_MAX) return false;
  *edge = static_cast<int32_t>(e);
  return true;
}

constexpr double kLowest = INT32_MIN, kHighest = INT32_MAX;

// Whether v comes to a room pixel within the 32-bit range (halves go to the even neighbour: INT32_MIN - 0.5
// does, INT32_MAX + 0.5 does not).
inline bool RoundsInRange(double v) { return v >= kLowest - 0.5 && v < kHighest + 0.5; }

// Moves each end of a segment whose coordinate p lies past the 32-bit range onto the range's edge along the
// segment, its other coordinate q following; false when both ends lie past one edge. An end moves toward the
// other end as first given, so that the cut loses nothing of the line's direction however long it is.
bool CutAxis(double* pa, double* qa, double* pb, double* qb) {
  if ((*pa < kLowest && *pb < kLowest) || (*pa > kHighest && *pb > kHighest)) return false;
  auto cut = [](double* p, double* q, double otherP, double otherQ) {
    double edge = *p < kLowest ? kLowest : kHighest;
    *q += (edge - *p) * (otherQ - *q) / (otherP - *p);
    *p = edge;
  };
  double firstP = *pa, firstQ = *qa;
  if (*pa < kLowest || *pa > kHighest) cut(pa, qa, *pb, *qb);
  if (*pb < kLowest || *pb > kHighest) cut(pb, qb, firstP, firstQ);
  return true;
}

// Cuts the segment a-b to its part within the 32-bit range on both axes, along the segment, so that the line
// keeps its direction (ends cut each on its own would tilt it); false when no part lies there. Boxes lie
// within the range, so the part cut away meets none. Out of line: lines seldom reach so far.
[[gnu::noinline]] bool CutToRange(double* ax, double* ay, double* bx, double* by) {
  if (!CutAxis(ax, ay, bx, by) || !CutAxis(ay, ax, by, bx)) return false;
  // Moved along y, an end's x stays between the ends' but for a rounding.
  *ax = std::clamp(*ax, kLowest, kHighest);
  *bx = std::clamp(*bx, kLowest, kHighest);
  return true;
}

// The box that touches nothing: it starts right of everything and ends left of everything, so that no
// box or rectangle meets it; its top and bottom span the whole range, so that none holds it either (an
// instance with it is outside the room and across its boundary).
inline void SetNowhere(int32_t* box) {
  box[0] = box[3] = INT32_MAX;
  box[1] = box[2] = INT32_MIN;
}

// The frame a precise test asks for: the image index truncated (the sprite wraps it by its masks).
inline int32_t Frame(const CInstance* instance) { return Real_TruncInt32(instance->i_imageindex); }

inline SpriteRect Box(const CInstance* instance) {
  return {instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2], instance->i_bbox[3]};
}

inline bool HasFrames(const CSprite* sprite) { return sprite != nullptr && sprite->frameCount > 0; }

// The pose a skeleton is tested at: the frame, place, scales and angle of the instance.
inline SkeletonPose PoseOf(const CInstance* instance) {
  return {Frame(instance), instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
          instance->i_imageangle};
}

// Before a test: an instance with a skeleton takes the box of its bounding polygons when they give one
// (the precise stage then asks the skeleton); then a box marked for recomputing is recomputed.
inline void Prepare(CInstance* instance) {
  if (instance->i_skeleton != nullptr && instance->i_skeleton->ComputeBoundingBox(instance->i_bbox, PoseOf(instance))) {
    instance->i_bboxdirty = 0;
    instance->i_precise = 1;
  }
  if (instance->i_bboxdirty != 0) instance->ComputeBoundingBox();
}

}  // namespace

CSprite* CInstance::GetMaskSprite() const { return Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex); }

void CInstance::ComputeBoundingBox() {
  ProfilerScope scope(kProfileComputeBoundingBox);
  i_bboxdirty = 0;
  const CSprite* s = GetMaskSprite();
  if (s == nullptr) {
    i_precise = 0;
    int64_t x = Real_TruncInt64(i_x), y = Real_TruncInt64(i_y);
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return SetNowhere(i_bbox);
    i_bbox[0] = i_bbox[2] = static_cast<int32_t>(x);
    i_bbox[1] = i_bbox[3] = static_cast<int32_t>(y);
    return;
  }
  i_precise = s->precise;
  float xs = i_imagescalex, ys = i_imagescaley;
  int32_t left, top, right, bottom;
  bool fits;
  if (i_imageangle == 0) {
    fits = Edge(static_cast<float>(s->bboxLeft - s->xOrigin) * xs + i_x, &left) &&
           Edge(static_cast<float>(s->bboxRight - s->bboxLeft + 1) * xs + static_cast<float>(left), &right) &&
           Edge(static_cast<float>(s->bboxTop - s->yOrigin) * ys + i_y, &top) &&
           Edge(static_cast<float>(s->bboxBottom - s->bboxTop + 1) * ys + static_cast<float>(top), &bottom);
    if (fits) {
      if (right < left) std::swap(left, right);
      if (bottom < top) std::swap(top, bottom);
    }
  } else {
    // The four corners turned about the origin: the box takes the extremes of their sums.
    float x0 = static_cast<float>(std::min(s->bboxLeft, s->bboxRight) - s->xOrigin) * xs;
    float x1 = static_cast<float>(std::max(s->bboxLeft, s->bboxRight) - s->xOrigin + 1) * xs;
    float y0 = static_cast<float>(std::min(s->bboxTop, s->bboxBottom) - s->yOrigin) * ys;
    float y1 = static_cast<float>(std::max(s->bboxTop, s->bboxBottom) - s->yOrigin + 1) * ys;
    double a = i_imageangle * kPi / 180.0f;
    auto c = static_cast<float>(std::cos(a)), n = static_cast<float>(std::sin(a));
    fits = Edge(i_x + std::min(c * x0, c * x1) + std::min(n * y0, n * y1), &left) &&
           Edge(i_x + std::max(c * x0, c * x1) + std::max(n * y0, n * y1), &right) &&
           Edge(i_y + std::min(c * y0, c * y1) - std::max(n * x0, n * x1), &top) &&
           Edge(i_y + std::max(c * y0, c * y1) - std::min(n * x0, n * x1), &bottom);
  }
  // Right and bottom are inclusive: one less than the rounded far edges, which must leave room for it.
  if (!fits || right == INT32_MIN || bottom == INT32_MIN) return SetNowhere(i_bbox);
  i_bbox[0] = left;
  i_bbox[1] = top;
  i_bbox[2] = right - 1;
  i_bbox[3] = bottom - 1;
}

bool Ellipse_ContainsPoint(const SpriteEllipse& ellipse, float x, float y) {
  // A radius of 0 would divide 0 by 0 on the axis and infinity elsewhere: neither sum is at most 1.
  if (ellipse.halfWidth == 0 || ellipse.halfHeight == 0) return false;
  double a = (static_cast<double>(x) - ellipse.centreX) / ellipse.halfWidth;
  double b = (static_cast<double>(y) - ellipse.centreY) / ellipse.halfHeight;
  return a * a + b * b <= 1;
}

bool CInstance::CollisionPoint(float x, float y, bool precise) {
  Prepare(this);
  double px = x, py = y;
  // Asked as "inside", so that a NaN point is in no box.
  if (!(px >= i_bbox[0] && px < i_bbox[2] + 1.0 && py >= i_bbox[1] && py < i_bbox[3] + 1.0) || i_marked != 0)
    return false;
  const CSprite* sprite = GetMaskSprite();
  if (!HasFrames(sprite)) return false;
  if (!precise || sprite->precise == 0) return true;
  if (i_skeleton != nullptr) return i_skeleton->CollisionPoint(PoseOf(this), x, y);
  return sprite->PreciseCollidePoint(Frame(this), Box(this), Near(i_x), Near(i_y), i_imagescalex, i_imagescaley,
                                     i_imageangle, Near(x), Near(y));
}

namespace {

// The box test of the shape tests: false when the box and the rectangle (x1, y1)-(x2, y2) do not meet. The
// box that touches nothing would still meet a rectangle reaching past both ends of the 32-bit range.
inline bool BoxMeets(const CInstance* instance, double minX, double minY, double maxX, double maxY) {
  const int32_t* b = instance->i_bbox;
  return !(b[2] + 1.0 <= minX || b[0] > maxX || b[3] + 1.0 <= minY || b[1] > maxY) && !instance->BoxIsNowhere();
}

}  // namespace

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  Prepare(this);
  float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
  if (HasNaN(x1, y1, x2, y2) || !BoxMeets(this, minX, minY, maxX, maxY) || i_marked != 0) return false;
  if (!precise || i_precise != 1) return true;
  const CSprite* sprite = GetMaskSprite();
  if (!HasFrames(sprite)) return false;
  if (i_skeleton != nullptr) return i_skeleton->CollisionRectangle(PoseOf(this), x1, y1, x2, y2);
  return sprite->PreciseCollideRectangle(Frame(this), Box(this), Near(i_x), Near(i_y), i_imagescalex,
                                         i_imagescaley, i_imageangle,
                                         {NearEdge(minX), NearEdge(minY), NearEdge(maxX), NearEdge(maxY)});
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  Prepare(this);
  float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
  if (HasNaN(x1, y1, x2, y2) || !BoxMeets(this, minX, minY, maxX, maxY) || i_marked != 0) return false;
  double left = NearWhole(minX), top = NearWhole(minY), right = NearWhole(maxX), bottom = NearWhole(maxY);
  // An ellipse less than a pixel across is tested as its rectangle.
  if (left == right || top == bottom) return CollisionRectangle(x1, y1, x2, y2, precise);
  SpriteEllipse e(left, top, right, bottom);
  double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
  const int32_t* b = i_bbox;
  bool meets = (cx >= b[0] && cx <= b[2]) || (cy >= b[1] && cy <= b[3]);
  const int32_t corners[4][2] = {{b[0], b[1]}, {b[0], b[3]}, {b[2], b[1]}, {b[2], b[3]}};
  for (int32_t k = 0; k < 4 && !meets; ++k)
    meets = Ellipse_ContainsPoint(e, static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1]));
  if (!meets) return false;
  if (!precise || i_precise != 1) return true;
  if (i_skeleton != nullptr) return i_skeleton->CollisionEllipse(PoseOf(this), e);
  const CSprite* sprite = GetMaskSprite();
  if (!HasFrames(sprite)) return false;
  return sprite->PreciseCollideEllipse(Frame(this), Box(this), Near(i_x), Near(i_y), i_imagescalex, i_imagescaley,
                                       i_imageangle, e);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  Prepare(this);
  if (HasNaN(x1, y1, x2, y2) ||
      !BoxMeets(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)) || i_marked != 0)
    return false;
  double ax = Bounded(x1), ay = Bounded(y1), bx = Bounded(x2), by = Bounded(y2);
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // Clipped to the box's columns; the box test above keeps a vertical segment from being clipped (and so
  // from dividing by 0).
  double left = i_bbox[0], right = i_bbox[2] + 1.0;
  if (left > ax) {
    ay = (left - ax) * (by - ay) / (bx - ax) + ay;
    ax = left;
  }
  if (right < bx) {
    by = (right - bx) * (by - ay) / (bx - ax) + by;
    bx = right;
  }
  double top = i_bbox[1], bottom = i_bbox[3] + 1.0;
  if ((ay < top && by < top) || (ay >= bottom && by >= bottom)) return false;
  if (!precise || i_precise != 1) return true;
  const CSprite* sprite = GetMaskSprite();
  if (!HasFrames(sprite)) return false;
  if (i_skeleton != nullptr)
    return i_skeleton->CollisionLine(PoseOf(this), static_cast<float>(ax), static_cast<float>(ay),
                                     static_cast<float>(bx), static_cast<float>(by));
  // Ends past the 32-bit range (a line over "anywhere") would come to INT32_MIN: the line is cut to the range.
  if (!(RoundsInRange(ax) && RoundsInRange(ay) && RoundsInRange(bx) && RoundsInRange(by)) &&
      !CutToRange(&ax, &ay, &bx, &by))
    return false;
  return sprite->PreciseCollideLine(Frame(this), Box(this), Near(i_x), Near(i_y), i_imagescalex, i_imagescaley,
                                    i_imageangle, Near(ax), Near(ay), Near(bx), Near(by));
}

bool CInstance::CollisionInstanceMasks(CInstance* other, bool precise) {
  ProfilerScope scope(kProfileCollisionInstance);
  const CSprite* mine = GetMaskSprite();
  const CSprite* theirs = other->GetMaskSprite();
  if (!HasFrames(mine) || !HasFrames(theirs)) return false;
  if (!precise || (mine->precise == 0 && theirs->precise == 0)) return true;
  return mine->PreciseCollideSprite(Frame(this), Box(this), Near(i_x), Near(i_y), i_imagescalex, i_imagescaley,
                                    i_imageangle, theirs, Frame(other), Box(other), Near(other->i_x),
                                    Near(other->i_y), other->i_imagescalex, other->i_imagescaley,
                                    other->i_imageangle);
}

bool CInstance::CollisionSkeletonMasks(CInstance* other, bool precise) {
  ProfilerScope scope(kProfileCollisionInstance);
  Prepare(other);
  Prepare(this);
  const int32_t* a = i_bbox;
  const int32_t* b = other->i_bbox;
  if (!(b[0] < a[2] + 1ll && a[0] < b[2] + 1ll && b[1] < a[3] + 1ll && a[1] < b[3] + 1ll)) return false;
  const CSprite* theirs = other->GetMaskSprite();
  if (!HasFrames(theirs)) return false;
  const CSprite* mine = Sprite_Get(i_spriteindex);
  if (!precise || ((mine == nullptr || mine->precise == 0) && theirs->precise == 0)) return true;
  if (other->i_skeleton != nullptr)
    return i_skeleton->CollisionSkeleton(PoseOf(this), other->i_skeleton, PoseOf(other));
  return i_skeleton->CollisionSpriteMask(PoseOf(this), theirs, other->i_bbox, PoseOf(other));
}
