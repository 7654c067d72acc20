// The instance's motion pair (direction and speed, always equal to hspeed and vspeed), the position, image
// and path-position setters, friction and gravity, and following a path.
#include <algorithm>
#include <cmath>

#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"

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
    direction = a <= 0 ? 0.0f - a : 360.0f - a;  // 0 - a: a of 0 gives 0, never -0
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

void CInstance::AddMotion(float direction, float amount) {
  double r = Radians(direction);
  i_hspeed = static_cast<float>(i_hspeed + std::cos(r) * amount);
  i_vspeed = static_cast<float>(i_vspeed - std::sin(r) * amount);
  ComputeDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
  // A speed of 0 is left as it is, but hspeed and vspeed still follow it: below the snapping tolerance they
  // give a speed of 0 and would otherwise drift on every step. An instance at rest skips the trigonometry.
  if (i_friction != 0 && (i_speed != 0 || i_hspeed != 0 || i_vspeed != 0)) {
    if (i_speed != 0) {
      float next = i_speed > 0 ? i_speed - i_friction : i_speed + i_friction;
      // Friction brings the speed to 0, never past it.
      i_speed = (i_speed > 0 && next < 0) || (i_speed < 0 && next > 0) ? 0 : next;
    }
    ComputeHVSpeed();
  }
  if (i_gravity != 0) AddMotion(i_gravitydir, i_gravity);
}

// ---------------------------------------------------------------------------------------------------------
// Paths

namespace {

constexpr int32_t kPathEndStop = 0;
constexpr int32_t kPathEndRestart = 1;
constexpr int32_t kPathEndContinue = 2;
constexpr int32_t kPathEndReverse = 3;

// The path's point at position t relative to its point at 0, turned by the orientation and scaled: the
// offset from the anchor.
void PathOffset(const CPath* path, float t, double c, double s, float scale, double* dx, double* dy) {
  PathPoint start = path->GetPosition(0), at = path->GetPosition(t);
  double px = static_cast<double>(at.x) - start.x, py = static_cast<double>(at.y) - start.y;
  *dx = (c * px + s * py) * scale;
  *dy = (c * py - s * px) * scale;
}

}  // namespace

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  i_pathindex = path;
  if (path < 0) return;
  CPath* p = Path_Get(path);
  if (p == nullptr || !(p->GetLength() > 0)) {
    i_pathindex = -1;
    return;
  }
  i_pathspeed = speed;
  i_pathposition = speed >= 0 ? 0.0f : 1.0f;
  i_pathpositionprevious = i_pathposition;
  i_pathscale = scale;
  if (scale < 0) {
    i_pathindex = -1;
    return;
  }
  i_pathorientation = orientation;
  i_pathend = endAction;
  // An absolute path moves the instance onto its point at the start position; either way the path's point
  // at 0 is anchored where the instance then stands.
  if (!relative) SetPosition(p->GetX(i_pathposition), p->GetY(i_pathposition));
  i_pathxstart = i_x;
  i_pathystart = i_y;
}

bool CInstance::AdvancePath() {
  if (i_pathindex < 0) return false;
  CPath* path = Path_Get(i_pathindex);
  if (path == nullptr || !(path->GetLength() > 0)) return false;
  double r = Radians(i_pathorientation);
  double c = std::cos(r), s = std::sin(r);

  if (i_pathscale != 0) {
    double factor = path->GetSpeed(i_pathposition);
    i_pathposition = static_cast<float>(i_pathposition + i_pathspeed * factor / (i_pathscale * 100.0) /
                                                             path->GetLength());
  } else if (i_pathspeed != 0) {
    // A path of scale 0 has no size in the room: any speed reaches the end it runs toward in one step,
    // instead of dividing by 0 (which left the position not a number at speed 0).
    i_pathposition = i_pathspeed > 0 ? 1.0f : 0.0f;
  }

  bool ended = false;
  if (i_pathposition >= 1 || i_pathposition <= 0) {
    ended = i_pathspeed != 0;
    // The end reached: the far end at 1 and beyond, else the start (exactly 0 included, where a path
    // running backwards arrives).
    bool atStart = !(i_pathposition >= 1);
    switch (i_pathend) {
      case kPathEndRestart:
        if (i_pathspeed == 0) break;  // standing still at an end is not arriving there
        i_pathposition += atStart ? 1.0f : -1.0f;
        break;
      case kPathEndContinue: {
        if (i_pathspeed == 0) break;
        double dx, dy;
        PathOffset(path, 1, c, s, i_pathscale, &dx, &dy);
        double sign = atStart ? -1 : 1;
        i_pathxstart = static_cast<float>(i_pathxstart + sign * dx);
        i_pathystart = static_cast<float>(i_pathystart + sign * dy);
        i_pathposition += atStart ? 1.0f : -1.0f;
        break;
      }
      case kPathEndReverse:
        if (i_pathspeed == 0) break;
        if (atStart) {
          i_pathposition = -i_pathposition;
          i_pathspeed = std::fabs(i_pathspeed);
        } else {
          i_pathposition = 2 - i_pathposition;
          i_pathspeed = -std::fabs(i_pathspeed);
        }
        break;
      case kPathEndStop:
        if (i_pathspeed == 0) break;
        [[fallthrough]];
      default:
        i_pathposition = atStart ? 0.0f : 1.0f;
        i_pathindex = -1;
        break;
    }
  }

  double dx, dy;
  PathOffset(path, i_pathposition, c, s, i_pathscale, &dx, &dy);
  auto x = static_cast<float>(i_pathxstart + dx), y = static_cast<float>(i_pathystart + dy);
  // The movement shows in the direction; the speeds end at 0 so that the motion pass adds nothing.
  SetHSpeed(static_cast<float>(static_cast<double>(x) - i_x));
  SetVSpeed(static_cast<float>(static_cast<double>(y) - i_y));
  SetSpeed(0);
  SetPosition(x, y);
  return ended;
}
