// A skeleton state's bounding box and collision tests: each poses the skeleton first (without an
// instance), then asks its bounding polygons about a point, a segment, a rectangle's outline, another
// skeleton's outline, a sprite's mask or an ellipse.
#include <algorithm>
#include <cmath>

#include "Files/Animation/Animation_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

bool Hit(const SkeletonBounds* bounds, float x, float y) {
  return SkeletonBounds_ContainsPoint(bounds, x, y) != nullptr;
}

bool Cross(const SkeletonBounds* bounds, float x1, float y1, float x2, float y2) {
  return SkeletonBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

int32_t Trunc(double v) { return Real_TruncInt32(v); }

// The pixel tests walk the bounds box: one that is not a box of numbers (a skeleton thrown out of all
// measure by its data) is walked nowhere.
bool Measurable(const SkeletonBounds* b) {
  // One infinite or undefined edge is enough to refuse the box, before any of its edges is turned
  // into a loop bound.
  return std::isfinite(b->minX) && std::isfinite(b->minY) && std::isfinite(b->maxX) && std::isfinite(b->maxY);
}

}  // namespace

// Fills box as left, top, right, bottom in whole numbers; when it answers false, box is left
// untouched.
bool CSkeletonInstance::ComputeBoundingBox(int32_t* box, const SkeletonPose& pose) {
  if (m_bounds == nullptr || m_bounds->polygons.empty()) return false;
  Skeleton_Pose(this, pose, nullptr);
  box[0] = Trunc(m_bounds->minX + 0.5);
  box[1] = Trunc(m_bounds->minY + 0.5);
  box[2] = Trunc(m_bounds->maxX + 0.5);
  box[3] = Trunc(m_bounds->maxY + 0.5);
  return true;
}

// Init creates m_bounds along with the skeleton and Release drops both, so the test of m_skeleton
// covers both. Posing comes first because the polygons must be those of this pose; the instance
// keeps the pose afterwards.
bool CSkeletonInstance::CollisionPoint(const SkeletonPose& pose, float px, float py) {
  if (m_skeleton == nullptr) return false;
  Skeleton_Pose(this, pose, nullptr);
  return Hit(m_bounds, px, py);
}

bool CSkeletonInstance::CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
  if (m_skeleton == nullptr) return false;
  Skeleton_Pose(this, pose, nullptr);
  return Cross(m_bounds, x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
  if (m_skeleton == nullptr) return false;
  Skeleton_Pose(this, pose, nullptr);
  // The diagonal, then the four edges: a polygon wholly inside the rectangle meets none of them.
  return Cross(m_bounds, x1, y1, x2, y2) || Cross(m_bounds, x1, y1, x2, y1) || Cross(m_bounds, x2, y1, x2, y2) ||
         Cross(m_bounds, x2, y2, x1, y2) || Cross(m_bounds, x1, y2, x1, y1);
}

// Tests each edge of the other's polygons against all of this skeleton's. Both are posed before
// any edge is compared, and both keep those poses. Outlines alone count, so one lying wholly
// inside the other gives false.
bool CSkeletonInstance::CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance* other,
                                          const SkeletonPose& otherPose) {
  if (m_skeleton == nullptr || other == nullptr || other->m_skeleton == nullptr) return false;
  Skeleton_Pose(this, pose, nullptr);
  Skeleton_Pose(other, otherPose, nullptr);
  for (const std::vector<float>& p : other->m_bounds->polygons) {
    size_t n = p.size() / 2;
    for (size_t j = 0; j < n; ++j) {
      // Closes the outline: with 4 corners, the edge from corner 3 goes to corner 0.
      size_t k = (j + 1) % n;
      if (Cross(m_bounds, p[j * 2], p[j * 2 + 1], p[k * 2], p[k * 2 + 1])) return true;
    }
  }
  return false;
}

// Looks for one whole-numbered point that is both on a solid pixel of the sprite and inside a
// bounding polygon. otherBox is left, top, right, bottom in room coordinates.
bool CSkeletonInstance::CollisionSpriteMask(const SkeletonPose& pose, const CSprite* other, const int32_t* otherBox,
                                            const SkeletonPose& otherPose) {
  if (m_skeleton == nullptr || other == nullptr || other->frameCount <= 0) return false;
  Skeleton_Pose(this, pose, nullptr);
  const uint8_t* mask = other->MaskOf(otherPose.frame);
  const SkeletonBounds* b = m_bounds;
  if (!Measurable(b)) return false;
  // Walks just the overlap of the two boxes; when they do not meet, left exceeds right or top
  // exceeds bottom and the loops do not run. The 64-bit counters can step past a bound at the
  // 32-bit limit without overflowing.
  int64_t left = Trunc(std::max<double>(b->minX, otherBox[0])), right = Trunc(std::min<double>(b->maxX, otherBox[2]));
  int64_t top = Trunc(std::max<double>(b->minY, otherBox[1])), bottom = Trunc(std::min<double>(b->maxY, otherBox[3]));
  // The negative angle undoes the sprite's turn, taking a room point back to the sprite's own
  // pixels.
  float r = -otherPose.angle * kDegreesToRadians;
  float sn = std::sin(r), cs = std::cos(r);
  float inverseX = 1 / otherPose.xscale, inverseY = 1 / otherPose.yscale;
  for (int64_t y = top; y <= bottom; ++y)
    for (int64_t x = left; x <= right; ++x) {
      auto dx = static_cast<float>(x - otherPose.x), dy = static_cast<float>(y - otherPose.y);
      // The turn is undone first, then the scale, then the origin is added. Unturned at x 100 with
      // scale 2 and origin 8, room x 110 gives 10 * 0.5 + 8 = pixel 13.
      int32_t u = Trunc((sn * dy + cs * dx) * inverseX + static_cast<float>(other->xOrigin));
      int32_t v = Trunc((cs * dy - sn * dx) * inverseY + static_cast<float>(other->yOrigin));
      if (u < 0 || u >= other->width || v < 0 || v >= other->height) continue;
      // The mask holds one byte per pixel, row after row, with 0 for empty. Without a mask the
      // sprite's whole rectangle is solid.
      if (mask != nullptr &&
          mask[static_cast<size_t>(v) * static_cast<size_t>(other->width) + static_cast<size_t>(u)] == 0)
        continue;
      // The polygon test comes last because it walks every edge of a polygon, while the tests
      // above cost a few operations.
      if (Hit(b, static_cast<float>(x), static_cast<float>(y))) return true;
    }
  return false;
}

// Looks for a whole-numbered point that lies in the ellipse, in the skeleton's box and inside a
// bounding polygon.
bool CSkeletonInstance::CollisionEllipse(const SkeletonPose& pose, const SpriteEllipse& ellipse) {
  if (m_skeleton == nullptr) return false;
  Skeleton_Pose(this, pose, nullptr);
  const SkeletonBounds* b = m_bounds;
  if (!Measurable(b)) return false;
  // Walked over the part of the rectangle boxes can meet; the ellipse keeps its own centre and half sides.
  const SpriteRect& e = ellipse.walked;
  // 64-bit counters again, so that stepping past the last column or row cannot overflow.
  int64_t fromX = Trunc(std::max<double>(b->minX, e.left)), toX = Trunc(std::min<double>(b->maxX, e.right));
  int64_t fromY = Trunc(std::max<double>(b->minY, e.top)), toY = Trunc(std::min<double>(b->maxY, e.bottom));
  double cx = ellipse.centreX, cy = ellipse.centreY, rx = ellipse.halfWidth, ry = ellipse.halfHeight;
  // The half sides are divisors below; an ellipse without width or height meets nothing.
  if (rx == 0 || ry == 0) return false;
  float bw = b->maxX - b->minX, bh = b->maxY - b->minY;
  // How far the skeleton's position lies from the left and top of its bounds box.
  float ox = m_skeleton->x - b->minX, oy = m_skeleton->y - b->minY;
  bool plain = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001f;
  float r = -pose.angle * 3.14159265f / 180.0f;
  float sn = std::sin(r), cs = std::cos(r);
  for (int64_t y = fromY; y <= toY; ++y)
    for (int64_t x = fromX; x <= toX; ++x) {
      double ex = (static_cast<double>(x) - cx) / rx, ey = (static_cast<double>(y) - cy) / ry;
      // Distances are measured in half sides, so the rim is at 1 and counts as inside: with centre
      // 50 and half width 10, x = 60 on the centre line gives exactly 1.
      if (ex * ex + ey * ey > 1) continue;
      double lx, ly;
      if (plain) {
        lx = static_cast<double>(x) - Trunc(pose.x - ox - 0.5);
        ly = static_cast<double>(y) - Trunc(pose.y - oy - 0.5);
      } else {
        auto dx = static_cast<float>(x - pose.x), dy = static_cast<float>(y - pose.y);
        lx = std::floor((sn * dy + cs * dx) / pose.xscale + ox);
        ly = std::floor((cs * dy - sn * dx) / pose.yscale + oy);
      }
      // The place in the box is from 0 up to but not including its width and height, so a box
      // without an extent is not hit.
      if (lx >= 0 && lx < bw && ly >= 0 && ly < bh && Hit(b, static_cast<float>(x), static_cast<float>(y))) return true;
    }
  return false;
}
