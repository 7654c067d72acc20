// The instance built-ins: thin bindings over the instance commands and the room's lists.
#include "Files/Function/Function_Instance.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Function/Function_Args.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

namespace {

using Result = ScriptValue*;
using Self = CInstance*;
using Args = const BuiltInArgs&;

inline void Give(Result result, double value) { ScriptValue_InitReal(result, value); }
// A null instance becomes kTargetNoone, so callers can pass on a lookup's result without testing
// it first.
inline void GiveId(ScriptValue* result, const CInstance* instance) {
  Give(result, instance != nullptr ? instance->i_id : kTargetNoone);
}

void F_InstanceCreate(Result result, Self, Self, Args a) {
  // Set before the checks, so a refused argument or a creation that yields no instance both leave
  // -1.
  Give(result, -1);
  // Only the first three arguments are checked, and the loop also stops at the actual count, so it
  // never reads past the arguments that were passed. One text among them stops the creation.
  for (int32_t i = 0; i < a.Count() && i < 3; ++i)
    if (ScriptValue_Kind(&a.Values()[i]) == kValueString) {
      Error_Runtime("instance_create( ) error: Illegal type", false);
      return;
    }
  // The script order is x, y, object, while the command takes the object first:
  // instance_create(32, 64, 5) becomes Command_CreateInstance(5, 32, 64).
  CInstance* instance = Command_CreateInstance(a.Trunc(2), a.Float(0), a.Float(1));
  if (instance != nullptr) Give(result, instance->i_id);
}

void F_InstanceCopy(Result result, Self self, Self, Args a) {
  // Without a calling instance or a room there is nothing to copy or nowhere to put it, and the
  // result is not written.
  if (self == nullptr || g_RunRoom == nullptr) return;
  CInstance* copy = g_RunRoom->AddInstance(self->i_x, self->i_y, self->i_objindex);
  // The new instance's own id is kept aside and put back after CopyFrom, so that the copy cannot
  // end up sharing the id of the instance it was made from.
  int32_t id = copy->i_id;
  copy->CopyFrom(self, true);
  copy->i_id = id;
  copy->QueueDepthChange();  // it takes its place in depth order after the pass
  // The create event runs last, when the copy already has its variables, id and depth request.
  // With the flag off the event is skipped and i_created stays as the steps above left it.
  if (a.Flag(0)) {
    PerformEventForInstance(copy, copy, kEventCreate, 0);
    copy->i_created = 1;
  }
  Give(result, id);
}

void F_InstanceChange(Result, Self self, Self, Args a) { Command_ChangeInstance(self, a.Trunc(0), a.Flag(1)); }

void F_InstanceDestroy(Result, Self self, Self, Args) { Command_DestroyInstance(self); }

// Finds the n-th live instance, counted from 0, among all active instances, a single id or an
// object's descendants list. The result starts as kTargetNoone, so a negative n, an n past the
// end, a missing room or an unknown object all give that.
void F_InstanceFind(Result result, Self, Self, Args a) {
  Give(result, kTargetNoone);
  int32_t target = a.Trunc(0);
  int32_t n = a.Trunc(1);
  if (n < 0) return;
  // The counter starts at -1 and moves only on live instances, so dead ones take no number. With
  // live, dead, live and n = 1 it goes to 0, stays at 0, then reaches 1, and the third instance is
  // returned.
  int32_t counter = -1;
  if (target == kTargetAll) {
    if (g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
      if (Instance_IsLive(instance) && ++counter == n) return GiveId(result, instance);
  } else if (target >= kTargetIdBase) {
    CInstance* instance = Instance_Get(target);
    // An id names one instance at most, so only n = 0 can match.
    if (n == 0 && Instance_IsLive(instance)) GiveId(result, instance);
  } else if (CObject* object = Object_Get(target)) {
    for (int32_t i = 0; i < object->descendants.count; ++i) {
      CInstance* instance = object->descendants.items[i];
      if (Instance_IsLive(instance) && ++counter == n) return GiveId(result, instance);
    }
  }
}

// Self and other are handled before the id and object branches, using the instances the built-in
// was called with. Each loop has !exists in its condition and so ends at the first live instance;
// the change list is searched only when the object's own list had none.
void F_InstanceExists(Result result, Self self, Self other, Args a) {
  int32_t target = a.Trunc(0);
  bool exists = false;
  if (target == kTargetAll) {
    for (CInstance* instance = g_RunRoom != nullptr ? g_RunRoom->m_Active.first : nullptr;
         instance != nullptr && !exists; instance = instance->i_next)
      exists = Instance_IsLive(instance);
  } else if (target == kTargetSelf || target == kTargetOther) {
    exists = Instance_IsLive(target == kTargetSelf ? self : other);
  } else if (target >= kTargetIdBase) {
    exists = Instance_IsLive(Instance_Get(target));
  } else if (CObject* object = Object_Get(target)) {
    for (int32_t i = 0; i < object->descendants.count && !exists; ++i)
      exists = Instance_IsLive(object->descendants.items[i]);
    // An instance activated during this pass is not back in the object's lists yet.
    for (int32_t i = 0; i < g_ActivationChangeList.count && !exists; ++i) {
      auto* instance = static_cast<CInstance*>(g_ActivationChangeList.items[i]);
      exists = Instance_IsLive(instance) && instance->i_objindex == target;
    }
  }
  Give(result, exists ? 1 : 0);
}

void F_InstanceNumber(Result result, Self self, Self other, Args a) {
  int32_t target = a.Round(0);
  // Self and other each stand for one instance, so the answer is 1 or 0 by whether it is live.
  // Other targets are counted by the command.
  if (target == kTargetSelf || target == kTargetOther)
    Give(result, Instance_IsLive(target == kTargetSelf ? self : other) ? 1 : 0);
  else
    Give(result, Command_InstanceNumber(target));
}

void F_InstanceNearest(Result result, Self, Self, Args a) {
  // The position comes first and the target last. When the command finds no instance, GiveId turns
  // its null into kTargetNoone.
  GiveId(result, Command_InstanceNearest(a.Float(0), a.Float(1), a.Trunc(2)));
}

void F_InstanceFurthest(Result result, Self, Self, Args a) {
  GiveId(result, Command_InstanceFurthest(a.Float(0), a.Float(1), a.Trunc(2)));
}

void F_InstanceDeactivateAll(Result, Self self, Self, Args a) { Command_DeactivateAll(self, a.Flag(0)); }

void F_InstanceDeactivateObject(Result, Self self, Self other, Args a) {
  Command_DeactivateObject(self, other, a.Round(0));
}

void F_InstanceDeactivateRegion(Result, Self self, Self, Args a) {
  // Four numbers describe the region and two flags follow. The calling instance goes along too,
  // whereas the activating counterpart takes no instance and one flag.
  Command_DeactivateRegion(self, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Flag(4), a.Flag(5));
}

void F_InstanceActivateAll(Result, Self, Self, Args) { Command_ActivateAll(); }

void F_InstanceActivateObject(Result, Self self, Self other, Args a) {
  Command_ActivateObject(self, other, a.Round(0));
}

void F_InstanceActivateRegion(Result, Self, Self, Args a) {
  Command_ActivateRegion(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Flag(4));
}

// These bodies also receive the self and other instances, so they need Function_BindInstance
// rather than the plain Function_Bind. The body is a template argument, which gives each one its
// own handler at compile time.
template <BuiltInInstanceBody body>
constexpr BuiltInHandler Bind = Function_BindInstance<body>;

// The number in a row has to cover the highest argument index its body reads:
// instance_deactivate_region reads 0 to 5 and so has 6, instance_activate_region reads 0 to 4 and
// has 5. Most bodies do not check the count themselves.
const BuiltInRegistration kInstanceBuiltIns[] = {
    {"instance_find", Bind<F_InstanceFind>, 2},
    {"instance_exists", Bind<F_InstanceExists>, 1},
    {"instance_number", Bind<F_InstanceNumber>, 1},
    {"instance_nearest", Bind<F_InstanceNearest>, 3},
    {"instance_furthest", Bind<F_InstanceFurthest>, 3},
    {"instance_create", Bind<F_InstanceCreate>, 3},
    {"instance_copy", Bind<F_InstanceCopy>, 1},
    {"instance_change", Bind<F_InstanceChange>, 2},
    {"instance_destroy", Bind<F_InstanceDestroy>, 0},
    {"instance_deactivate_all", Bind<F_InstanceDeactivateAll>, 1},
    {"instance_deactivate_object", Bind<F_InstanceDeactivateObject>, 1},
    {"instance_deactivate_region", Bind<F_InstanceDeactivateRegion>, 6},
    {"instance_activate_all", Bind<F_InstanceActivateAll>, 0},
    {"instance_activate_object", Bind<F_InstanceActivateObject>, 1},
    {"instance_activate_region", Bind<F_InstanceActivateRegion>, 5},
};

}  // namespace

void Function_Instance_Init() { Function_RegisterTable(kInstanceBuiltIns); }
