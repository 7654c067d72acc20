// The collision built-ins: shapes tested against instances, instances found by point or by place, the
// position built-ins, the calling instance's sprite and its distance to a point or to other instances.
#include <cmath>

#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;
using Self = CInstance*;

// Answers script questions about which instances lie at a point, inside a shape or near the
// caller. Handlers read arguments by position; most pass them to a Command_ function and turn its
// answer into a script number, while the distance ones work here on bounding boxes. Those boxes
// are cached on the instance, so RefreshBox must run before i_bbox is read. The table at the end
// binds each handler to its script name and argument count. The constant below is both the answer
// for "nothing found" and the starting value of the nearest-distance search.
constexpr double kNoDistance = 1000000;

// A null instance becomes kTargetNoone, so scripts receive a number they can compare whether or
// not something was hit.
void GiveId(Result r, const CInstance* instance) {
  Function_ReturnReal(r, instance != nullptr ? instance->i_id : kTargetNoone);
}

void F_CollisionPoint(Result r, Self self, Self, Args a) {
  GiveId(r, Command_CollisionPoint(self, a.Float(0), a.Float(1), a.Round(2), a.Flag(3), a.Flag(4)));
}

void F_CollisionRectangle(Result r, Self self, Self, Args a) {
  GiveId(r, Command_CollisionRectangle(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Round(4), a.Flag(5),
                                       a.Flag(6)));
}

void F_CollisionEllipse(Result r, Self self, Self, Args a) {
  GiveId(r, Command_CollisionEllipse(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Round(4), a.Flag(5),
                                     a.Flag(6)));
}

void F_CollisionCircle(Result r, Self self, Self, Args a) {
  // The circle is tested as the ellipse filling its square: centre 100,50 with radius 10 becomes
  // the box 90,40 to 110,60.
  float x = a.Float(0), y = a.Float(1), radius = a.Float(2);
  GiveId(r, Command_CollisionEllipse(self, x - radius, y - radius, x + radius, y + radius, a.Round(3), a.Flag(4),
                                     a.Flag(5)));
}

void F_CollisionLine(Result r, Self self, Self, Args a) {
  GiveId(r, Command_CollisionLine(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Round(4), a.Flag(5),
                                  a.Flag(6)));
}

void F_InstancePosition(Result r, Self, Self, Args a) {
  GiveId(r, Command_InstancePosition(a.Float(0), a.Float(1), a.Trunc(2)));
}

void F_InstancePlace(Result r, Self self, Self, Args a) {
  GiveId(r, Command_InstancePlace(self, a.Float(0), a.Float(1), a.Trunc(2)));
}

void F_InstanceSprite(Result, Self self, Self, Args a) { Command_SetSprite(self, a.Trunc(0)); }

void F_PositionEmpty(Result r, Self, Self, Args a) {
  Function_ReturnReal(r, Command_PositionOccupied(a.Float(0), a.Float(1), kTargetAll) ? 0 : 1);
}

void F_PositionMeeting(Result r, Self self, Self other, Args a) {
  // Command_PositionOccupied receives no calling instance, so the self and other keywords must
  // become concrete ids here. With a null instance the keyword is passed on unchanged.
  int32_t target = a.Trunc(2);
  if (target == kTargetSelf && self != nullptr) target = self->i_id;
  if (target == kTargetOther && other != nullptr) target = other->i_id;
  Function_ReturnReal(r, Command_PositionOccupied(a.Float(0), a.Float(1), target) ? 1 : 0);
}

void F_PositionDestroy(Result, Self, Self, Args a) { Command_PositionDestroy(a.Float(0), a.Float(1)); }

void F_PositionChange(Result, Self, Self, Args a) {
  Command_PositionChange(a.Float(0), a.Float(1), a.Trunc(2), a.Flag(3));
}

// Needs a non-null instance, and recomputes only when the box is marked dirty.
void RefreshBox(CInstance* instance) {
  if (instance->i_bboxdirty != 0) instance->ComputeBoundingBox();
}

void F_DistanceToPoint(Result r, Self self, Self, Args a) {
  // Without a calling instance the result is left untouched, not set to a distance.
  if (self == nullptr) return;
  RefreshBox(self);
  double x = a.Float(0), y = a.Float(1);
  const int32_t* box = self->i_bbox;
  // The box is ordered left, top, right, bottom. An axis on which the point lies within the box
  // adds 0. For the box 10,10,20,20 and the point 23,24, dx is 3 and dy is 4, giving 5.
  double dx = x < box[0] ? x - box[0] : x > box[2] ? x - box[2] : 0;
  double dy = y < box[1] ? y - box[1] : y > box[3] ? y - box[3] : 0;
  Function_ReturnReal(r, std::sqrt(dx * dx + dy * dy));
}

// The gap between the boxes of a target instance and the calling one; kNoDistance for none, and for a box
// that touches nothing. Gaps reach 2^32: their squares are summed as reals.
double Gap(CInstance* target, CInstance* self) {
  // Leaving out the caller itself keeps a search over all instances from answering 0 at once.
  if (target == nullptr || target == self || !Instance_IsLive(target)) return kNoDistance;
  RefreshBox(target);
  RefreshBox(self);
  if (target->BoxIsNowhere() || self->BoxIsNowhere()) return kNoDistance;
  const int32_t* a = target->i_bbox;
  const int32_t* b = self->i_bbox;
  // One side is widened to double first, because subtracting two distant int32 edges could
  // overflow. Boxes that overlap or touch on an axis give 0; a box ending at 10 beside one
  // starting at 14 gives -4, and squaring drops the sign.
  double dx = a[2] < b[0] ? a[2] - static_cast<double>(b[0]) : b[2] < a[0] ? a[0] - static_cast<double>(b[2]) : 0;
  double dy = a[3] < b[1] ? a[3] - static_cast<double>(b[1]) : b[3] < a[1] ? a[1] - static_cast<double>(b[3]) : 0;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(Result r, Self self, Self other, Args a) {
  // Stays the answer when there is no caller, no running room or no match. The two loops also cap
  // their result at it through fmin, while the single-instance branches return the gap as it is.
  double best = kNoDistance;
  int32_t target = a.Trunc(0);
  if (self != nullptr) {
    if (target == kTargetAll) {
      for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->m_Active.first : nullptr; i != nullptr; i = i->i_next)
        best = std::fmin(best, Gap(i, self));
    } else if (target == kTargetOther) {
      best = Gap(other, self);
    } else if (target >= kTargetIdBase) {
      // Numbers from kTargetIdBase upwards name one instance; lower ones that are not keywords are
      // looked up as objects.
      best = Gap(Instance_Get(target), self);
    } else if (CObject* object = Object_Get(target)) {
      // The walk ends at the first null entry, even if count has not been reached.
      for (int32_t i = 0; i < object->descendants.count && object->descendants.items[i] != nullptr; ++i)
        best = std::fmin(best, Gap(object->descendants.items[i], self));
    }
  }
  Function_ReturnReal(r, best);
}

template <BuiltInInstanceBody body>
constexpr BuiltInHandler Bind = Function_BindInstance<body>;

// The last column must cover the highest argument index its handler reads: collision_circle reads
// 0 to 5, hence 6.
const BuiltInRegistration kCollisionBuiltIns[] = {
    {"collision_point", Bind<F_CollisionPoint>, 5},
    {"collision_rectangle", Bind<F_CollisionRectangle>, 7},
    {"collision_circle", Bind<F_CollisionCircle>, 6},
    {"collision_ellipse", Bind<F_CollisionEllipse>, 7},
    {"collision_line", Bind<F_CollisionLine>, 7},
    {"instance_position", Bind<F_InstancePosition>, 3},
    {"instance_place", Bind<F_InstancePlace>, 3},
    {"instance_sprite", Bind<F_InstanceSprite>, 1},
    {"position_empty", Bind<F_PositionEmpty>, 2},
    {"position_meeting", Bind<F_PositionMeeting>, 3},
    {"position_destroy", Bind<F_PositionDestroy>, 2},
    {"position_change", Bind<F_PositionChange>, 4},
    {"distance_to_point", Bind<F_DistanceToPoint>, 2},
    {"distance_to_object", Bind<F_DistanceToObject>, 1},
};

}  // namespace

void Function_Collision_Register() { Function_RegisterTable(kCollisionBuiltIns); }
