// The movement commands: snapping, random free places, aiming at a point, wrapping around the room, moving
// to contact or out of collisions, and bouncing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Files/Code/Code_VM.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_Random.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMoveLimit = 1000;
// Steps of a move between two looks at the shut-down signal: a game may ask for two billion.
constexpr uint32_t kMoveStepsPerLook = 1024;

inline double Radians(float degrees) { return degrees * kPi / 180.0f; }

inline bool FreeAt(CInstance* instance, double x, double y, bool againstAll) {
  auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  return againstAll ? Command_PlaceEmpty(instance, fx, fy) : Command_PlaceFree(instance, fx, fy);
}

inline int32_t StepLimit(float maxDistance) { return maxDistance <= 0 ? kMoveLimit : Real_RoundInt32(maxDistance); }

}  // namespace

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
  if (instance == nullptr) return;
  float x = instance->i_x, y = instance->i_y;
  if (hsnap > 0) x = static_cast<float>(std::nearbyint(static_cast<double>(x) / hsnap) * hsnap);
  if (vsnap > 0) y = static_cast<float>(std::nearbyint(static_cast<double>(y) / vsnap) * vsnap);
  instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
  if (instance == nullptr) return;
  instance->SetHSpeed(static_cast<float>(static_cast<double>(x) - instance->i_x));
  instance->SetVSpeed(static_cast<float>(static_cast<double>(y) - instance->i_y));
  instance->SetSpeed(speed);
}

void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
  if (instance == nullptr || g_RunRoom == nullptr) return;
  const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
  float wide = sprite != nullptr ? static_cast<float>(sprite->width) * instance->i_imagescalex : 0;
  float high = sprite != nullptr ? static_cast<float>(sprite->height) * instance->i_imagescaley : 0;
  auto width = static_cast<float>(g_RunRoom->m_width), height = static_cast<float>(g_RunRoom->m_height);
  float x = instance->i_x, y = instance->i_y;
  if (horizontal) {
    if (instance->i_hspeed < 0 && x < 0) x = width + x + wide;
    else if (instance->i_hspeed > 0 && x >= width) x = x - width - wide;
  }
  if (vertical) {
    if (instance->i_vspeed < 0 && y < 0) y = height + y + high;
    else if (instance->i_vspeed > 0 && y >= height) y = y - height - high;
  }
  instance->SetPosition(x, y);
}

void Command_MoveContact(CInstance* instance, float direction, float maxDistance, bool againstAll) {
  if (instance == nullptr) return;
  int32_t limit = StepLimit(maxDistance);
  if (!FreeAt(instance, instance->i_x, instance->i_y, againstAll)) return;
  double r = Radians(direction), dx = std::cos(r), dy = -std::sin(r);
  VMLongLoop loop(kMoveStepsPerLook);
  for (int32_t step = 0; step < limit && !loop.Ending(); ++step) {
    double x = instance->i_x + dx, y = instance->i_y + dy;
    // Far out, a step is lost in the rounding to the position's single precision: every later one would be.
    if (static_cast<float>(x) == instance->i_x && static_cast<float>(y) == instance->i_y) return;
    if (!FreeAt(instance, x, y, againstAll)) return;
    instance->SetPosition(static_cast<float>(x), static_cast<float>(y));
  }
}

bool Command_MoveOutside(CInstance* instance, float direction, float maxDistance, bool againstAll) {
  if (instance == nullptr) return false;
  int32_t limit = StepLimit(maxDistance);
  double r = Radians(direction), dx = std::cos(r), dy = -std::sin(r);
  int32_t steps = 0;
  VMLongLoop loop(kMoveStepsPerLook);
  while (!FreeAt(instance, instance->i_x, instance->i_y, againstAll) && steps < limit && !loop.Ending()) {
    instance->SetPosition(static_cast<float>(instance->i_x + dx), static_cast<float>(instance->i_y + dy));
    ++steps;
  }
  return FreeAt(instance, instance->i_x, instance->i_y, againstAll);
}

void Command_MoveBounce(CInstance* instance, bool advanced, bool againstAll) {
  if (instance == nullptr) return;
  bool blocked = false;
  if (!FreeAt(instance, instance->i_x, instance->i_y, againstAll)) {
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    blocked = true;
  }
  double x = instance->i_x, y = instance->i_y;

  if (advanced) {
    double s = instance->i_speed;
    auto freeToward = [&](double degrees) {
      double r = Radians(static_cast<float>(degrees));
      return FreeAt(instance, x + std::cos(r) * s, y - std::sin(r) * s, againstAll);
    };
    double base = std::nearbyint(instance->i_direction / 10.0) * 10;
    // The nearest free directions clockwise and counter-clockwise; the bounce leaves halfway between them,
    // turned round. A direction found free at once both ways, with nothing in the way, changes nothing.
    double a = base;
    bool found = false;
    for (int32_t k = 1; k <= 35 && !found; ++k) {
      a = base - 10.0 * k;
      found = freeToward(a);
      if (!found) blocked = true;
    }
    double b = base;
    found = false;
    for (int32_t k = 1; k <= 35 && !found; ++k) {
      b = base + 10.0 * k;
      found = freeToward(b);
      if (!found) blocked = true;
    }
    if (found && !blocked) return;
    instance->SetDirection(static_cast<float>(a + b + 180 - base));
    return;
  }

  bool h = FreeAt(instance, x + instance->i_hspeed, y, againstAll);
  bool v = FreeAt(instance, x, y + instance->i_vspeed, againstAll);
  bool d = FreeAt(instance, x + instance->i_hspeed, y + instance->i_vspeed, againstAll);
  if (!h) {
    instance->SetHSpeed(-instance->i_hspeed);
    if (!v) instance->SetVSpeed(-instance->i_vspeed);
  } else if (!v) {
    instance->SetVSpeed(-instance->i_vspeed);
  } else if (!d) {
    instance->SetHSpeed(-instance->i_hspeed);
    instance->SetVSpeed(-instance->i_vspeed);
  }
}

namespace {

constexpr float kSnapTolerance = 0.001f;

// Within the tolerance of a multiple of the snap; a snap of 0 or less accepts any value.
bool Snapped(float value, float snap) {
  return snap <= 0 || std::fabs(value - std::nearbyint(value / snap) * snap) < kSnapTolerance;
}

// A candidate along one axis: min plus a random whole number below the range, snapped down to the grid.
// An empty range (a box exactly as large as the room) draws 0 and gives min.
float RandomAlong(int32_t min, int32_t max, int32_t snap) {
  int64_t range = std::min<int64_t>(std::llabs(static_cast<int64_t>(max) - min), INT32_MAX);
  float value = static_cast<float>(static_cast<int64_t>(min) + Random_Int(static_cast<int32_t>(range)));
  if (snap > 0) value = static_cast<float>(snap) * std::floor(value / static_cast<float>(snap));
  return value;
}

}  // namespace

bool Command_PlaceSnapped(CInstance* instance, float hsnap, float vsnap) {
  return Snapped(instance->i_x, hsnap) && Snapped(instance->i_y, vsnap);
}

void Command_MoveRandom(CInstance* instance, int32_t hsnap, int32_t vsnap, int32_t tries) {
  if (instance == nullptr || g_RunRoom == nullptr) return;
  int32_t width = g_RunRoom->m_width, height = g_RunRoom->m_height;
  int32_t xmin = 0, xmax = width, ymin = 0, ymax = height;
  if (instance->GetMaskSprite() != nullptr) {
    // The whole box stays inside the room.
    if (instance->i_bboxdirty != 0) instance->ComputeBoundingBox();
    const int32_t* box = instance->i_bbox;
    xmin = Real_RoundInt32(instance->i_x - static_cast<float>(box[0]));
    xmax = Real_RoundInt32(static_cast<float>(width) + instance->i_x - static_cast<float>(box[2]));
    ymin = Real_RoundInt32(instance->i_y - static_cast<float>(box[1]));
    ymax = Real_RoundInt32(static_cast<float>(height) + instance->i_y - static_cast<float>(box[3]));
  }
  for (int32_t i = 0; i < tries; ++i) {
    float x = RandomAlong(xmin, xmax, hsnap);
    float y = RandomAlong(ymin, ymax, vsnap);
    if (Command_PlaceFree(instance, x, y)) {
      instance->SetPosition(x, y);
      return;
    }
  }
}
