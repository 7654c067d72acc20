// The movement and motion-planning built-ins: free-spot tests, snapping, motion vectors, moving to contact
// or out of collisions, bouncing, paths, and the linear, potential-field and grid planners. Each acts on the
// calling instance and does nothing without one.
#include "Files/Function/Function_Motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;
using Self = CInstance*;

// Passed as the distance where a script gives none. The forms that take a distance hand their
// second argument to the same parameter, so -1 from a script arrives as the same value.
constexpr float kNoLimit = -1;
// The number of tries that move_random allows Command_MoveRandom.
constexpr int32_t kRandomTries = 100;

void Give(Result r, double value) { Function_ReturnReal(r, value); }

// -1 and -2 name self and other by id; other targets pass through.
int32_t ResolveTarget(int32_t target, Self self, Self other) {
  // A missing instance becomes kTargetNoone, so the caller gets a target it can pass on without
  // checking for null.
  if (target == kTargetSelf) return self != nullptr ? self->i_id : kTargetNoone;
  if (target == kTargetOther) return other != nullptr ? other->i_id : kTargetNoone;
  return target;
}

// The path a planner fills, or null after reporting that it does not exist.
CPath* PathToFill(int32_t index) {
  // The path built-ins call this before they look at the calling instance, so a bad path index is
  // reported even when there is no instance. On null they return with the result unwritten.
  if (!Path_Exists(index)) {
    Error_Runtime("Trying to assign to a non-existing path.", false);
    return nullptr;
  }
  return Path_Get(index);
}

// Placement and free-spot tests.

void F_PlaceFree(Result r, Self self, Self, Args a) {
  // Without a calling instance the result is left as it was, which is not the same as writing 0.
  // The other tests and planners that need an instance follow this rule too.
  if (self != nullptr) Give(r, Command_PlaceFree(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_PlaceEmpty(Result r, Self self, Self, Args a) {
  if (self != nullptr) Give(r, Command_PlaceEmpty(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_PlaceMeeting(Result r, Self self, Self other, Args a) {
  if (self == nullptr) return;
  // self is known to exist here, so -1 turns into the caller's own id. Only other can still be
  // missing and become kTargetNoone.
  int32_t target = ResolveTarget(a.Round(2), self, other);
  Give(r, Command_PlaceMeeting(self, a.Float(0), a.Float(1), target) ? 1 : 0);
}

void F_PlaceSnapped(Result r, Self self, Self, Args a) {
  if (self != nullptr) Give(r, Command_PlaceSnapped(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

void F_MoveRandom(Result, Self self, Self, Args a) {
  if (self != nullptr) Command_MoveRandom(self, a.Round(0), a.Round(1), kRandomTries);
}

void F_MoveWrap(Result, Self self, Self, Args a) {
  // Wrapping needs the size of the running room, so nothing moves while there is none.
  if (self == nullptr || g_RunRoom == nullptr) return;
  float margin = a.Float(2);
  auto width = static_cast<float>(g_RunRoom->m_width), height = static_cast<float>(g_RunRoom->m_height);
  if (a.Flag(0)) {
    // The jump is the room's width plus the margin on both sides. With width 640 and margin 16, x
    // = -17 becomes -17 + 640 + 32 = 655, which is still below the far limit of 656, so the next
    // test does not send it back.
    if (self->i_x < -margin) self->SetPosition(self->i_x + width + 2 * margin, self->i_y);
    // Reads i_x again after the possible move above. One call shifts by a single span at a time
    // and does not loop, so with the same numbers x = -2000 becomes -1328 and is still outside.
    if (self->i_x > width + margin) self->SetPosition(self->i_x - width - 2 * margin, self->i_y);
  }
  // The vertical wrap has its own flag and the same arithmetic on the room's height. It passes on
  // the current i_x, so a horizontal wrap done just before is kept.
  if (a.Flag(1)) {
    if (self->i_y < -margin) self->SetPosition(self->i_x, self->i_y + height + 2 * margin);
    if (self->i_y > height + margin) self->SetPosition(self->i_x, self->i_y - height - 2 * margin);
  }
}

void F_MoveSnap(Result, Self self, Self, Args a) {
  if (self != nullptr) Command_MoveSnap(self, a.Float(0), a.Float(1));
}

// Motion.

void F_MotionSet(Result, Self self, Self, Args a) {
  if (self == nullptr) return;
  // The direction is set before the speed, so SetSpeed acts on an instance that already has its
  // new direction.
  self->SetDirection(a.Float(0));
  self->SetSpeed(a.Float(1));
}

void F_MotionAdd(Result, Self self, Self, Args a) {
  if (self != nullptr) self->AddMotion(a.Float(0), a.Float(1));
}

void F_MoveTowardsPoint(Result, Self self, Self, Args a) {
  if (self != nullptr) Command_MoveTowardsPoint(self, a.Float(0), a.Float(1), a.Float(2));
}

void F_MoveContact(Result, Self self, Self, Args a) {
  if (self == nullptr) return;
  // The instance's present position decides which way this goes: from a free spot it moves until
  // contact, and from an occupied one it moves out of the collision. Both calls use no distance
  // limit and pass false for againstAll, as the _solid forms do.
  if (Command_PlaceFree(self, self->i_x, self->i_y))
    Command_MoveContact(self, a.Float(0), kNoLimit, false);
  else
    Command_MoveOutside(self, a.Float(0), kNoLimit, false);
}

// One body for move_contact_solid (false) and move_contact_all (true). The choice is fixed in the
// table at compile time, and the scripts give just a direction and a distance.
template <bool againstAll>
void F_MoveContactAgainst(Result, Self self, Self, Args a) {
  if (self != nullptr) Command_MoveContact(self, a.Float(0), a.Float(1), againstAll);
}

// The counterpart for leaving a collision, with the same two arguments and the same meaning of the
// template flag as the contact form.
template <bool againstAll>
void F_MoveOutsideOf(Result, Self self, Self, Args a) {
  if (self != nullptr) Command_MoveOutside(self, a.Float(0), a.Float(1), againstAll);
}

// move_bounce and move_bounce_solid are both bound to the false form, so they behave alike.
template <bool againstAll>
void F_MoveBounce(Result, Self self, Self, Args a) {
  if (self != nullptr) Command_MoveBounce(self, a.Flag(0), againstAll);
}

void F_PathStart(Result, Self self, Self, Args a) {
  // The order changes on the way: the script's third argument goes last, and its fourth is
  // inverted before it, so a true flag reaches StartPath as false. The 1 and 0 are fixed, as a
  // script cannot set them here.
  if (self != nullptr) self->StartPath(a.Round(0), a.Float(1), 1, 0, !a.Flag(3), a.Round(2));
}

void F_PathEnd(Result, Self self, Self, Args) {
  // Ending a path goes through the same method as starting one, with -1 in place of a path index.
  if (self != nullptr) self->StartPath(-1, 0, 1, 0, false, 0);
}

// Motion planning.

void F_LinearStep(Result r, Self self, Self, Args a) {
  // The plain step tests against kTargetAll and lets the script's flag fill the last parameter.
  // The _object form puts the script's target in that place and fixes the flag to true.
  if (self != nullptr)
    Give(r, Motion_LinearStep(self, a.Float(0), a.Float(1), a.Float(2), kTargetAll, a.Flag(3)) ? 1 : 0);
}

void F_PotentialStep(Result r, Self self, Self, Args a) {
  if (self != nullptr)
    Give(r, Motion_PotentialStep(self, a.Float(0), a.Float(1), a.Float(2), kTargetAll, a.Flag(3)) ? 1 : 0);
}

void F_LinearStepObject(Result r, Self self, Self, Args a) {
  if (self != nullptr)
    Give(r, Motion_LinearStep(self, a.Float(0), a.Float(1), a.Float(2), a.Round(3), true) ? 1 : 0);
}

void F_PotentialStepObject(Result r, Self self, Self, Args a) {
  if (self != nullptr)
    Give(r, Motion_PotentialStep(self, a.Float(0), a.Float(1), a.Float(2), a.Round(3), true) ? 1 : 0);
}

void F_PotentialSettings(Result, Self, Self, Args a) {
  // The instance is not handed on, so the settings are not tied to the caller and can be set
  // without one.
  Motion_PotentialSettings(a.Float(0), a.Float(1), a.Float(2), a.Flag(3));
}

void F_LinearPath(Result r, Self self, Self, Args a) {
  CPath* path = PathToFill(a.Round(0));
  if (path != nullptr && self != nullptr)
    Give(r, Motion_LinearPath(self, path, a.Float(1), a.Float(2), a.Float(3), kTargetAll, a.Flag(4)) ? 1 : 0);
}

void F_PotentialPath(Result r, Self self, Self, Args a) {
  CPath* path = PathToFill(a.Round(0));
  // The potential path takes one number more than the linear one, the step size limit of the
  // argument list aside from the goal, so its flag sits at index 5 instead of 4 and the table asks
  // for six arguments.
  if (path != nullptr && self != nullptr)
    Give(r, Motion_PotentialPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Float(4), kTargetAll, a.Flag(5))
                ? 1
                : 0);
}

void F_LinearPathObject(Result r, Self self, Self, Args a) {
  CPath* path = PathToFill(a.Round(0));
  if (path != nullptr && self != nullptr)
    Give(r, Motion_LinearPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Round(4), true) ? 1 : 0);
}

void F_PotentialPathObject(Result r, Self self, Self, Args a) {
  // As in the potential form above, the extra number moves the target to index 5, against index 4
  // for the linear _object form.
  CPath* path = PathToFill(a.Round(0));
  if (path != nullptr && self != nullptr)
    Give(r, Motion_PotentialPath(self, path, a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Round(5), true) ? 1
                                                                                                             : 0);
}

// Motion-planning grids.

void F_GridCreate(Result r, Self, Self, Args a) {
  Give(r, MotionGrid_Create(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5)));
}

void F_GridDestroy(Result, Self, Self, Args a) { MotionGrid_Destroy(a.Round(0)); }
void F_GridClearAll(Result, Self, Self, Args a) { MotionGrid_ClearAll(a.Round(0)); }
void F_GridClearCell(Result, Self, Self, Args a) { MotionGrid_ClearCell(a.Round(0), a.Round(1), a.Round(2)); }
void F_GridAddCell(Result, Self, Self, Args a) { MotionGrid_AddCell(a.Round(0), a.Round(1), a.Round(2)); }

void F_GridGetCell(Result r, Self, Self, Args a) {
  // The cell's value is returned as the grid gives it, not reduced to 0 or 1 like the results of
  // the tests.
  Give(r, MotionGrid_GetCell(a.Round(0), a.Round(1), a.Round(2)));
}

void F_GridClearRectangle(Result, Self, Self, Args a) {
  MotionGrid_ClearRectangle(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4));
}

void F_GridAddRectangle(Result, Self, Self, Args a) {
  MotionGrid_AddRectangle(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4));
}

void F_GridAddInstances(Result, Self self, Self other, Args a) {
  int32_t target = a.Round(1);
  bool precise = a.Flag(2);
  // Self and other are taken straight from the call's pointers, with no lookup by id. The return
  // stands outside the null test, so a missing other adds nothing and does not fall through to be
  // read as an object index.
  if (target == kTargetSelf || target == kTargetOther) {
    CInstance* instance = target == kTargetSelf ? self : other;
    if (instance != nullptr) MotionGrid_AddInstance(a.Round(0), instance, precise);
    return;
  }
  int32_t grid = a.Trunc(0);
  if (target == kTargetAll) {
    // Marked and deactivated instances of the list are added too.
    for (CInstance* instance = g_RunRoom != nullptr ? g_RunRoom->m_Active.first : nullptr; instance != nullptr;
         instance = instance->i_next)
      MotionGrid_AddInstance(grid, instance, precise);
  } else if (target >= kTargetIdBase) {
    CInstance* instance = Instance_Get(target);
    if (Instance_IsLive(instance)) MotionGrid_AddInstance(grid, instance, precise);
  } else if (CObject* object = Object_Get(target)) {
    // Covers the object's descendants list and stops at its count or at the first null entry,
    // whichever comes first, so entries behind a null are not added. An index without an object
    // adds nothing.
    for (int32_t i = 0; i < object->descendants.count && object->descendants.items[i] != nullptr; ++i)
      MotionGrid_AddInstance(grid, object->descendants.items[i], precise);
  }
}

void F_GridPath(Result r, Self, Self, Args a) {
  // The grid is argument 0 and the path argument 1, unlike the other path planners, where the path
  // comes first. No calling instance is needed, since both ends of the route are given as numbers.
  CPath* path = PathToFill(a.Round(1));
  if (path == nullptr) return;
  Give(r, MotionGrid_Path(a.Round(0), path, a.Round(2), a.Round(3), a.Round(4), a.Round(5), a.Flag(6)) ? 1 : 0);
}

void F_GridDraw(Result, Self, Self, Args a) { MotionGrid_Draw(a.Round(0)); }
void F_GridToDsGrid(Result, Self, Self, Args a) { MotionGrid_ToDsGrid(a.Round(0), a.Round(1)); }

// Short name for the wrapper that turns a body into a handler. The body is a template argument, so
// each table entry gets a function of its own.
template <BuiltInInstanceBody body>
constexpr BuiltInHandler Bind = Function_BindInstance<body>;

// The count must cover the highest argument index that the body reads: F_GridPath reads 0 to 6, so
// mp_grid_path asks for 7. Change the two together.
const BuiltInRegistration kMotionBuiltIns[] = {
    {"move_random", Bind<F_MoveRandom>, 2},
    {"place_free", Bind<F_PlaceFree>, 2},
    {"place_empty", Bind<F_PlaceEmpty>, 2},
    {"place_meeting", Bind<F_PlaceMeeting>, 3},
    {"place_snapped", Bind<F_PlaceSnapped>, 2},
    {"move_snap", Bind<F_MoveSnap>, 2},
    {"move_wrap", Bind<F_MoveWrap>, 3},
    {"motion_set", Bind<F_MotionSet>, 2},
    {"motion_add", Bind<F_MotionAdd>, 2},
    {"move_towards_point", Bind<F_MoveTowardsPoint>, 3},
    {"move_contact", Bind<F_MoveContact>, 1},
    {"move_contact_solid", Bind<F_MoveContactAgainst<false>>, 2},
    {"move_contact_all", Bind<F_MoveContactAgainst<true>>, 2},
    {"move_outside_solid", Bind<F_MoveOutsideOf<false>>, 2},
    {"move_outside_all", Bind<F_MoveOutsideOf<true>>, 2},
    {"move_bounce", Bind<F_MoveBounce<false>>, 1},
    {"move_bounce_solid", Bind<F_MoveBounce<false>>, 1},
    {"move_bounce_all", Bind<F_MoveBounce<true>>, 1},
    {"path_start", Bind<F_PathStart>, 4},
    {"path_end", Bind<F_PathEnd>, 0},
    {"mp_linear_step", Bind<F_LinearStep>, 4},
    {"mp_potential_step", Bind<F_PotentialStep>, 4},
    {"mp_linear_step_object", Bind<F_LinearStepObject>, 4},
    {"mp_potential_step_object", Bind<F_PotentialStepObject>, 4},
    {"mp_potential_settings", Bind<F_PotentialSettings>, 4},
    {"mp_linear_path", Bind<F_LinearPath>, 5},
    {"mp_potential_path", Bind<F_PotentialPath>, 6},
    {"mp_linear_path_object", Bind<F_LinearPathObject>, 5},
    {"mp_potential_path_object", Bind<F_PotentialPathObject>, 6},
    {"mp_grid_create", Bind<F_GridCreate>, 6},
    {"mp_grid_destroy", Bind<F_GridDestroy>, 1},
    {"mp_grid_clear_all", Bind<F_GridClearAll>, 1},
    {"mp_grid_clear_cell", Bind<F_GridClearCell>, 3},
    {"mp_grid_clear_rectangle", Bind<F_GridClearRectangle>, 5},
    {"mp_grid_add_cell", Bind<F_GridAddCell>, 3},
    {"mp_grid_get_cell", Bind<F_GridGetCell>, 3},
    {"mp_grid_add_rectangle", Bind<F_GridAddRectangle>, 5},
    {"mp_grid_add_instances", Bind<F_GridAddInstances>, 3},
    {"mp_grid_path", Bind<F_GridPath>, 7},
    {"mp_grid_draw", Bind<F_GridDraw>, 1},
    {"mp_grid_to_ds_grid", Bind<F_GridToDsGrid>, 2},
};

}  // namespace

// The table is the one way to these bodies from outside, as they sit in the unnamed namespace, so
// a new built-in needs an entry there.
void Function_Motion_Register() { Function_RegisterTable(kMotionBuiltIns); }
