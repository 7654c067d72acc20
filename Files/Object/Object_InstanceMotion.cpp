// The instance's motion pair (direction and speed, always equal to hspeed and vspeed), the position, image
// and path-position setters, and the bounding box computed from the mask sprite.
#include <algorithm>
#include <cmath>

#include "Files/Code/Code_Convert.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Services.h"

namespace {

// Degrees become radians through the single-precision product, as stored games expect.
constexpr float kPi = 3.1415927f;
// The snapping tolerance: the single-precision float nearest to 0.0001.
constexpr float kSnap = 0.0001f;

inline float Radians(float degrees) { return degrees * kPi / 180.0f; }

// A value within the tolerance of a whole number becomes that number.
inline float Snap(float value) {
  float whole = std::nearbyint(value);
  return std::fabs(value - whole) < kSnap ? whole : value;
}

}  // namespace

void CInstance::ComputeHVSpeed() {
  double r = Radians(i_direction);
  i_hspeed = Snap(static_cast<float>(i_speed * std::cos(r)));
  i_vspeed = Snap(static_cast<float>(-i_speed * std::sin(r)));
}

void CInstance::ComputeDirectionSpeed() {
  float direction;
  if (i_hspeed != 0) {
    float a = static_cast<float>(std::atan2(static_cast<double>(i_vspeed), static_cast<double>(i_hspeed)) * 180.0 /
                                 static_cast<double>(kPi));
    direction = a <= 0 ? -a : 360.0f - a;
  } else {
    direction = i_vspeed > 0 ? 270.0f : i_vspeed < 0 ? 90.0f : 0.0f;
  }
  i_direction = std::fmod(Snap(direction), 360.0f);
  double h = i_hspeed, v = i_vspeed;
  i_speed = Snap(static_cast<float>(std::sqrt(h * h + v * v)));
}

void CInstance::SetDirection(float degrees) {
  double d = degrees - 360.0 * std::floor(static_cast<double>(degrees) / 360.0);
  float wrapped = static_cast<float>(d);
  if (wrapped >= 360.0f) wrapped = 0;  // a tiny negative angle rounds up to a whole turn
  i_direction = wrapped;
  ComputeHVSpeed();
}

void CInstance::SetSpeed(float speed) {
  if (speed == i_speed) return;
  i_speed = speed;
  ComputeHVSpeed();
}

void CInstance::SetHSpeed(float hspeed) {
  if (hspeed == i_hspeed) return;
  i_hspeed = hspeed;
  ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float vspeed) {
  if (vspeed == i_vspeed) return;
  i_vspeed = vspeed;
  ComputeDirectionSpeed();
}

void CInstance::SetPosition(float x, float y) {
  if (x == i_x && y == i_y) return;
  i_x = x;
  i_y = y;
  i_bboxdirty = 1;
}

void CInstance::SetImageXScale(float scale) {
  if (scale == i_imagescalex) return;
  i_imagescalex = scale;
  i_bboxdirty = 1;
}

void CInstance::SetImageYScale(float scale) {
  if (scale == i_imagescaley) return;
  i_imagescaley = scale;
  i_bboxdirty = 1;
}

void CInstance::SetImageAngle(float angle) {
  if (angle == i_imageangle) return;
  i_imageangle = angle;
  i_bboxdirty = 1;
}

void CInstance::SetPathPosition(float position) { i_pathposition = position < 0 ? 0 : position > 1 ? 1 : position; }

void CInstance::SetPathPositionPrevious(float position) {
  i_pathpositionprevious = position < 0 ? 0 : position > 1 ? 1 : position;
}

void CInstance::ComputeBoundingBox() {
  SpriteInfo s;
  bool haveMask = Sprite_GetInfo(i_maskindex >= 0 ? i_maskindex : i_spriteindex, &s);
  if (!haveMask) {
    int32_t x = Real_TruncInt32(i_x), y = Real_TruncInt32(i_y);
    i_bbox[0] = i_bbox[2] = x;
    i_bbox[1] = i_bbox[3] = y;
    i_precise = 0;
    i_bboxdirty = 0;
    return;
  }
  float xs = i_imagescalex, ys = i_imagescaley;
  int32_t left, top, right, bottom;
  if (i_imageangle == 0) {
    left = Real_RoundInt32(static_cast<float>(s.left - s.xorigin) * xs + i_x);
    right = Real_RoundInt32(static_cast<float>(s.right - s.left + 1) * xs + static_cast<float>(left));
    if (right < left) std::swap(left, right);
    top = Real_RoundInt32(static_cast<float>(s.top - s.yorigin) * ys + i_y);
    bottom = Real_RoundInt32(static_cast<float>(s.bottom - s.top + 1) * ys + static_cast<float>(top));
    if (bottom < top) std::swap(top, bottom);
    right -= 1;
    bottom -= 1;
  } else {
    float x0 = static_cast<float>(std::min(s.left, s.right) - s.xorigin) * xs;
    float x1 = static_cast<float>(std::max(s.left, s.right) - s.xorigin + 1) * xs;
    float y0 = static_cast<float>(std::min(s.top, s.bottom) - s.yorigin) * ys;
    float y1 = static_cast<float>(std::max(s.top, s.bottom) - s.yorigin + 1) * ys;
    double a = Radians(i_imageangle);
    float c = static_cast<float>(std::cos(a)), n = static_cast<float>(std::sin(a));
    left = Real_RoundInt32(i_x + std::min(c * x0, c * x1) + std::min(n * y0, n * y1));
    right = Real_RoundInt32(i_x + std::max(c * x0, c * x1) + std::max(n * y0, n * y1)) - 1;
    top = Real_RoundInt32(i_y + std::min(c * y0, c * y1) - std::max(n * x0, n * x1));
    bottom = Real_RoundInt32(i_y + std::max(c * y0, c * y1) - std::min(n * x0, n * x1)) - 1;
  }
  i_bbox[0] = left;
  i_bbox[1] = top;
  i_bbox[2] = right;
  i_bbox[3] = bottom;
  i_precise = s.precise;
  i_bboxdirty = 0;
}
