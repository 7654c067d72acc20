// The instance built-ins: thin bindings over the instance commands and the room's lists.
#include "Files/Function/Function_Instance.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Argument.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

namespace {

inline void Give(ScriptValue* result, double value) { ScriptValue_InitReal(result, value); }
inline void GiveId(ScriptValue* result, const CInstance* instance) {
  Give(result, instance != nullptr ? instance->i_id : kTargetNoone);
}

}  // namespace

void F_InstanceCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Give(result, -1);
  for (int32_t i = 0; i < argc && i < 3; ++i)
    if ((args[i].kind & kValueKindMask) == kValueString) {
      Error_Runtime("instance_create( ) error: Illegal type", false);
      return;
    }
  CInstance* instance = Command_CreateInstance(Argument_Trunc(argc, args, 2), Argument_Float(argc, args, 0),
                                               Argument_Float(argc, args, 1));
  if (instance != nullptr) Give(result, instance->i_id);
}

void F_InstanceCopy(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  if (self == nullptr || g_RunRoom == nullptr) return;
  CInstance* copy = g_RunRoom->AddInstance(self->i_x, self->i_y, self->i_objindex);
  int32_t id = copy->i_id;
  copy->CopyFrom(self, true);
  copy->i_id = id;
  copy->QueueDepthChange();  // it takes its place in depth order after the pass
  if (Argument_Flag(argc, args, 0)) {
    PerformEventForInstance(copy, copy, kEventCreate, 0);
    copy->i_created = 1;
  }
  Give(result, id);
}

void F_InstanceChange(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  Command_ChangeInstance(self, Argument_Trunc(argc, args, 0), Argument_Flag(argc, args, 1));
}

void F_InstanceDestroy(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*) {
  Command_DestroyInstance(self);
}

void F_InstanceFind(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Give(result, kTargetNoone);
  int32_t target = Argument_Trunc(argc, args, 0);
  int32_t n = Argument_Trunc(argc, args, 1);
  if (n < 0) return;
  int32_t counter = -1;
  if (target == kTargetAll) {
    if (g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
      if (Instance_IsLive(instance) && ++counter == n) return GiveId(result, instance);
  } else if (target >= kTargetIdBase) {
    CInstance* instance = Instance_Get(target);
    if (n == 0 && Instance_IsLive(instance)) GiveId(result, instance);
  } else if (CObject* object = Object_Get(target)) {
    for (int32_t i = 0; i < object->descendants.count; ++i) {
      CInstance* instance = object->descendants.items[i];
      if (Instance_IsLive(instance) && ++counter == n) return GiveId(result, instance);
    }
  }
}

void F_InstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  int32_t target = Argument_Trunc(argc, args, 0);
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

void F_InstanceNumber(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  int32_t target = Argument_Round(argc, args, 0);
  if (target == kTargetSelf || target == kTargetOther)
    Give(result, Instance_IsLive(target == kTargetSelf ? self : other) ? 1 : 0);
  else
    Give(result, Command_InstanceNumber(target));
}

void F_InstanceNearest(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  GiveId(result, Command_InstanceNearest(Argument_Float(argc, args, 0), Argument_Float(argc, args, 1),
                                         Argument_Trunc(argc, args, 2)));
}

void F_InstanceFurthest(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  GiveId(result, Command_InstanceFurthest(Argument_Float(argc, args, 0), Argument_Float(argc, args, 1),
                                          Argument_Trunc(argc, args, 2)));
}

void F_InstanceDeactivateAll(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  Command_DeactivateAll(self, Argument_Flag(argc, args, 0));
}

void F_InstanceDeactivateObject(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  Command_DeactivateObject(self, other, Argument_Round(argc, args, 0));
}

void F_InstanceDeactivateRegion(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  Command_DeactivateRegion(self, Argument_Float(argc, args, 0), Argument_Float(argc, args, 1),
                           Argument_Float(argc, args, 2), Argument_Float(argc, args, 3), Argument_Flag(argc, args, 4),
                           Argument_Flag(argc, args, 5));
}

void F_InstanceActivateAll(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Command_ActivateAll(); }

void F_InstanceActivateObject(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  Command_ActivateObject(self, other, Argument_Round(argc, args, 0));
}

void F_InstanceActivateRegion(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Command_ActivateRegion(Argument_Float(argc, args, 0), Argument_Float(argc, args, 1), Argument_Float(argc, args, 2),
                         Argument_Float(argc, args, 3), Argument_Flag(argc, args, 4));
}

void Function_Instance_Init() {
  Code_Function_Add("instance_find", F_InstanceFind, 2);
  Code_Function_Add("instance_exists", F_InstanceExists, 1);
  Code_Function_Add("instance_number", F_InstanceNumber, 1);
  Code_Function_Add("instance_nearest", F_InstanceNearest, 3);
  Code_Function_Add("instance_furthest", F_InstanceFurthest, 3);
  Code_Function_Add("instance_create", F_InstanceCreate, 3);
  Code_Function_Add("instance_copy", F_InstanceCopy, 1);
  Code_Function_Add("instance_change", F_InstanceChange, 2);
  Code_Function_Add("instance_destroy", F_InstanceDestroy, 0);
  Code_Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1);
  Code_Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1);
  Code_Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6);
  Code_Function_Add("instance_activate_all", F_InstanceActivateAll, 0);
  Code_Function_Add("instance_activate_object", F_InstanceActivateObject, 1);
  Code_Function_Add("instance_activate_region", F_InstanceActivateRegion, 5);
}
