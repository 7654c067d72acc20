// The linear and potential-field planners: straight steps toward a goal while the spot ahead is free, and
// steps that turn left and right by growing angles around obstacles, and the routes they write into paths.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Files/Code/Code_VM.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"

PotentialSettings g_PotentialSettings;

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kAllObjects = -3;
constexpr int32_t kMaxUnchangedSteps = 100;
// Steps of a route between two looks at the shut-down signal: a route of small steps may take millions, and
// the run ends in the middle of one.
constexpr uint32_t kRouteStepsPerLook = 1024;

// The instance's position and direction, put back after a path was planned.
struct SavedMotion {
  CInstance* instance;
  float x, y, direction;
  explicit SavedMotion(CInstance* i) : instance(i), x(i->i_x), y(i->i_y), direction(i->i_direction) {}
  void Restore() const {
    instance->SetDirection(direction);
    instance->SetPosition(x, y);
  }
};

void StartRoute(CPath* path) {
  path->Clear();
  path->SetKind(kPathStraight);
  path->SetClosed(false);
}

void MoveTo(CInstance* instance, float x, float y) {
  instance->SetDirection(Motion_PointDirection(instance->i_x, instance->i_y, x, y));
  instance->SetPosition(x, y);
}

bool TryDirection(float direction, CInstance* instance, float stepSize, int32_t object, bool checkAll) {
  if (Motion_AngleDifference(direction, instance->i_direction) > g_PotentialSettings.maxRotation) return false;
  float a = direction * kPi / 180.0f;
  float c = std::cos(a), s = std::sin(a);
  float ahead = stepSize * g_PotentialSettings.lookAhead;
  if (!Motion_FreeAt(instance, instance->i_x + c * ahead, instance->i_y - s * ahead, object, checkAll)) return false;
  float x = instance->i_x + c * stepSize, y = instance->i_y - s * stepSize;
  if (!Motion_FreeAt(instance, x, y, object, checkAll)) return false;
  instance->SetDirection(direction);
  instance->SetPosition(x, y);
  return true;
}

// The step toward a goal whose distance a float cannot hold (its square overflows past about 1.8e19, or
// a coordinate is infinite), worked in doubles: the target is stepSize along the unit vector, which never
// overflows. An infinite coordinate stands for the farthest float that way. False when no finite target
// comes out (a NaN coordinate or step has no line to step along): the instance stays.
bool FarTarget(const CInstance* instance, float x, float y, float stepSize, float* tx, float* ty, bool* reached) {
  constexpr double kFarthest = std::numeric_limits<float>::max();
  double dx = std::clamp<double>(x, -kFarthest, kFarthest) - instance->i_x;
  double dy = std::clamp<double>(y, -kFarthest, kFarthest) - instance->i_y;
  double dist = std::hypot(dx, dy);
  if (std::isnan(dist) || dist == 0) return false;
  *reached = stepSize >= dist;
  *tx = *reached ? x : static_cast<float>(instance->i_x + dx / dist * stepSize);
  *ty = *reached ? y : static_cast<float>(instance->i_y + dy / dist * stepSize);
  return std::isfinite(*tx) && std::isfinite(*ty);
}

}  // namespace

bool Motion_FreeAt(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
  if (object == kAllObjects) {
    return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
  }
  return !Command_PlaceMeeting(instance, x, y, object);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
  float a = std::atan2(dy, dx) * 180.0f / kPi;
  return a <= 0 ? 0.0f - a : 360.0f - a;  // 0 - a: a of 0 gives 0, never -0
}

float Motion_AngleDifference(float a, float b) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  b = std::fmod(b, 360.0f);
  if (b < 0) b += 360.0f;
  float c = std::fabs(b - a);
  return c > 180.0f ? 360.0f - c : c;
}

bool Motion_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll) {
  if (instance->i_x == x && instance->i_y == y) return true;
  float dx = x - instance->i_x, dy = y - instance->i_y;
  float dist = std::sqrt(dx * dx + dy * dy);
  bool reached = stepSize >= dist;
  float tx = x, ty = y;
  if (!reached) {
    tx = instance->i_x + dx * stepSize / dist;
    ty = instance->i_y + dy * stepSize / dist;
  }
  if (!std::isfinite(dist) || !std::isfinite(tx) || !std::isfinite(ty)) {
    if (!FarTarget(instance, x, y, stepSize, &tx, &ty, &reached)) return false;
  }
  if (Motion_FreeAt(instance, tx, ty, object, checkAll)) MoveTo(instance, tx, ty);
  return reached;
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int32_t object,
                       bool checkAll) {
  if (path == nullptr || stepSize <= 0) return false;
  SavedMotion saved(instance);
  StartRoute(path);
  VMLongLoop loop(kRouteStepsPerLook);
  while (!loop.Ending()) {
    float px = instance->i_x, py = instance->i_y;
    path->AddPoint(px, py, 100);
    if (Motion_LinearStep(instance, x, y, stepSize, object, checkAll)) {
      path->AddPoint(x, y, 100);
      saved.Restore();
      return true;
    }
    if (instance->i_x == px && instance->i_y == py) break;
  }
  saved.Restore();
  return false;
}

bool Motion_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll) {
  if (instance->i_x == x && instance->i_y == y) return true;
  float dx = x - instance->i_x, dy = y - instance->i_y;
  if (std::sqrt(dx * dx + dy * dy) <= stepSize) {
    if (Motion_FreeAt(instance, x, y, object, checkAll)) MoveTo(instance, x, y);
    return true;
  }
  float d0 = Motion_PointDirection(instance->i_x, instance->i_y, x, y);
  for (float m = 0; m < 180.0f; m += g_PotentialSettings.rotationStep) {
    if (TryDirection(d0 - m, instance, stepSize, object, checkAll)) return false;
    if (TryDirection(d0 + m, instance, stepSize, object, checkAll)) return false;
  }
  if (g_PotentialSettings.onSpot) instance->SetDirection(instance->i_direction + g_PotentialSettings.maxRotation);
  return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float factor,
                          int32_t object, bool checkAll) {
  if (path == nullptr || factor < 1 || stepSize <= 0) return false;
  SavedMotion saved(instance);
  StartRoute(path);
  path->AddPoint(instance->i_x, instance->i_y, 100);
  float dx = x - instance->i_x, dy = y - instance->i_y;
  float limit = std::sqrt(dx * dx + dy * dy) * factor;
  float previousLength = path->GetLength();
  int32_t unchanged = 0;
  VMLongLoop loop(kRouteStepsPerLook);
  while (!loop.Ending()) {
    if (Motion_PotentialStep(instance, x, y, stepSize, object, checkAll)) {
      path->AddPoint(x, y, 100);
      saved.Restore();
      return true;
    }
    path->AddPoint(instance->i_x, instance->i_y, 100);
    float length = path->GetLength();
    if (length > limit) break;
    if (length == previousLength) {
      if (++unchanged > kMaxUnchangedSteps) break;
    } else {
      unchanged = 0;
    }
    previousLength = length;
  }
  saved.Restore();
  return false;
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot) {
  g_PotentialSettings.maxRotation = std::max(maxRotation, 1.0f);
  g_PotentialSettings.rotationStep = std::max(rotationStep, 1.0f);
  g_PotentialSettings.lookAhead = std::max(lookAhead, 1.0f);
  g_PotentialSettings.onSpot = onSpot;
}
